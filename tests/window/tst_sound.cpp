// tst_sound.cpp: the sounds through SDL's disk audio driver, which records what is played
// (silence while the device is idle): a sound is heard whole and the call waits for it, one
// device serves the run, a lost device is opened again, sound off and damaged or absurd waves
// play nothing. A lagging or stalled server on a device of the test's own pace; the wave reader.
#include "support.h"

#include "app/frmlog.h"
#include "app/gamestate.h"
#include "pack/pack.h"
#include "pack/sound.h"
#include "platform/sound/sound.h"
#include "platform/sound/soundplayer.h"
#include "platform/ui/picturebox.h"

#include <QAction>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <QScopeGuard>
#include <QTimer>

namespace {

QByteArray settingsWith(const QByteArray &sound, const QByteArray &speed)
{
    return settingsFile({{"sound", sound}, {"game_difficulty", "1"}, {"intro_speed", speed}});
}

// A device on a clock of the test's own: time moves only when the player waits, and the
// server behind the device takes the samples at `pace` times their speed (0: stalled). What
// it took is `heard`; the player's checks from the event loop run in runEvents(). The clock
// starts where it is given, by default weeks from its epoch, as a machine's steady clock
// stands after weeks of uptime: a time the player never set reads as long ago there.
class PacedOutput final : public AudioOutput
{
public:
    explicit PacedOutput(double pace, Clock::time_point start = Clock::time_point{} + std::chrono::hours(24 * 40))
        : start(start), pace(pace), clock(start)
    {
    }

    int open(const Wave &format, int frames) override
    {
        ++opens;
        bytesPerSecond = double(frameBytes(format.format, format.channels)) * format.frequency;
        return frames;
    }
    void close() override {}
    bool queue(const std::vector<std::uint8_t> &samples) override
    {
        queued.append(reinterpret_cast<const char *>(samples.data()), qsizetype(samples.size()));
        return true;
    }
    std::size_t queuedBytes() override { return std::size_t(queued.size()); }
    void clearQueue() override { queued.clear(); }
    bool lost() override { return false; }
    void resume() override { running = true; }
    void park() override { running = false; }
    Clock::time_point now() override { return clock; }
    void sleepUntil(Clock::time_point when) override { advance(when); }
    bool later(Clock::duration delay, std::function<void()> check) override
    {
        checks.push_back({clock + delay, std::move(check)});
        return true;
    }

    // Runs the checks in the order of their time, the clock moving to each.
    void runEvents()
    {
        while (!checks.empty()) {
            const auto next = std::min_element(checks.begin(), checks.end(),
                                               [](const auto &a, const auto &b) { return a.first < b.first; });
            const auto [when, check] = *next;
            checks.erase(next);
            advance(std::max(when, clock));
            check();
        }
    }

    const Clock::time_point start;
    double pace;
    QByteArray heard;
    int opens = 0;

private:
    void advance(Clock::time_point to)
    {
        if (running) {
            credit += pace * bytesPerSecond * std::chrono::duration<double>(to - clock).count();
            const qsizetype taken = std::min(queued.size(), qsizetype(credit));
            heard += queued.first(taken);
            queued.remove(0, taken);
            credit = queued.isEmpty() ? 0.0 : credit - double(taken);
        }
        clock = to;
    }

    Clock::time_point clock;
    double bytesPerSecond = 0;
    double credit = 0;
    bool running = false;
    QByteArray queued;
    std::vector<std::pair<Clock::time_point, std::function<void()>>> checks;
};

// Mono 16-bit samples of one value, `ms` long.
Wave tone(quint32 rate, quint32 ms, char fill)
{
    return *loadWave(waveFile(rate, 1, 16, rate * ms / 1000 * 2, fill));
}

int deviceOpens()
{
    const SoundPlayer *player = gameSoundPlayer();
    return player ? player->deviceOpens() : 0;
}

} // namespace

class TestSound : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void soundIsHeardWholeAndWaitedFor();
    void tenSoundsOneDeviceEachWaitedFor();
    void lostDeviceIsOpenedAgain();
    void laggingServerIsHeardWholeStalledOneDropped();
    void soundOffTouchesNothing();
    void demonstrationSoundsEveryStepButAtTheFastestSpeed();
    void pickUpClicks();
    void waveLimits_data();
    void waveLimits();
    void waveReader_data();
    void waveReader();
    void badWaveIsSilentAndCleanedUp_data();
    void badWaveIsSilentAndCleanedUp();
};

void TestSound::initTestCase()
{
    QVERIFY2(!recordingPath().isEmpty(), "run with SDL_AUDIODRIVER=disk and SDL_DISKAUDIOFILE set");
    QFile::remove(recordingPath());
}

void TestSound::soundIsHeardWholeAndWaitedFor()
{
    PlayFolder folder;
    folder.write("trv.ini", settingsWith("on", "500"));
    QVERIFY(startGame());
    const Wave korong = packSound("korong.wav");
    const qint64 from = recordingMark();
    QElapsedTimer timer;
    timer.start();
    play(QStringLiteral("korong.wav"));
    const qint64 took = timer.elapsed();
    QVERIFY2(took >= qint64(korong.seconds() * 1000) - 1, qPrintable(QString::number(took)));
    QVERIFY(heardSince(from, samplesOf(korong)));
    QVERIFY(QDir(memberDirectory()).entryList(QDir::Files).isEmpty());
    QVERIFY(!folder.exists("korong.wav"));
    endGame();
}

void TestSound::tenSoundsOneDeviceEachWaitedFor()
{
    PlayFolder folder;
    folder.write("trv.ini", settingsWith("on", "500"));
    QVERIFY(startGame());
    const Wave sounds[2] = {packSound("klikk.wav"), packSound("korong.wav")};
    const int opensBefore = deviceOpens();
    const qint64 from = recordingMark();
    for (int i = 0; i < 10; ++i) {
        QElapsedTimer timer;
        timer.start();
        play(QString::fromLatin1(i % 2 ? "korong.wav" : "klikk.wav"));
        const qint64 took = timer.nsecsElapsed();
        QVERIFY2(took >= qint64(sounds[i % 2].seconds() * 1e9), qPrintable(QString::number(took)));
    }
    // The device is opened by the first sound of the run and only then.
    QCOMPARE(deviceOpens(), opensBefore == 0 ? 1 : opensBefore);
    // Each sound is heard whole, one after the other, never over the one before.
    QVERIFY(heardSince(from, samplesOf(sounds[1])));
    const QByteArray heard = settledSince(from);
    qsizetype at = 0;
    for (int i = 0; i < 10; ++i) {
        const QByteArray expected = samplesOf(sounds[i % 2]);
        const qsizetype found = heard.indexOf(expected, at);
        QVERIFY2(found >= 0, qPrintable(QStringLiteral("sound %1 not heard whole after the one before").arg(i + 1)));
        at = found + expected.size();
    }
    endGame();
}

void TestSound::lostDeviceIsOpenedAgain()
{
    PlayFolder folder;
    folder.write("trv.ini", settingsWith("on", "500"));
    QVERIFY(startGame());
    // Half a second in another format than the pack's sounds: the device is opened anew for it.
    // (At 11025 Hz the disk driver, which sleeps whole milliseconds, keeps ahead of the clock.)
    const QByteArray tone = waveFile(11025, 1, 16, 11026);
    folder.write("tone.wav", tone);
    const QByteArray tonePath = QFile::encodeName(folder.path("tone.wav"));
    // A file that refuses every write once the driver's buffer is full: the device is lost
    // while a tone plays, opened again at once and lost again. Ten seconds of it in the same
    // format: the driver fills its buffer within a small part of that however long a busy
    // machine holds its thread back, and the call ends at the second loss.
    folder.write("long.wav", waveFile(11025, 1, 16, 11025 * 2 * 10));
    const QByteArray recording = qgetenv("SDL_DISKAUDIOFILE");
    qputenv("SDL_DISKAUDIOFILE", "/dev/full");
    const auto restore = qScopeGuard([recording] { qputenv("SDL_DISKAUDIOFILE", recording); });
    const int opens = deviceOpens();
    QVERIFY(!sndPlaySoundA(QFile::encodeName(folder.path("long.wav")).constData(), SND_NOSTOP));
    QCOMPARE(deviceOpens(), opens + 2);
    // Back to a working device: the next sound opens it, is heard and waited for.
    qputenv("SDL_DISKAUDIOFILE", recording);
    QElapsedTimer timer;
    timer.start();
    QVERIFY(sndPlaySoundA(tonePath.constData(), SND_NOSTOP));
    QVERIFY(timer.elapsed() >= 500);
    QCOMPARE(deviceOpens(), opens + 3);
    QVERIFY(heardSince(0, tone.mid(44), 11025)); // a reopened recording starts anew
    // The pack's sounds take the device back to their format.
    play(QStringLiteral("klikk.wav"));
    QCOMPARE(deviceOpens(), opens + 4);
    QVERIFY(heardSince(0, samplesOf(packSound("klikk.wav"))));
    endGame();
}

void TestSound::laggingServerIsHeardWholeStalledOneDropped()
{
    const Wave first = tone(16000, 100, 0x21);
    const Wave second = tone(16000, 100, 0x42);
    const auto buffer = std::chrono::microseconds(2000); // 32 frames at 16 kHz

    // A server that takes the samples at four fifths of their pace: what it has not taken when
    // a call returns plays on before the next sound, and nothing is cut.
    PacedOutput lagging(0.8);
    SoundPlayer player(lagging);
    QVERIFY(player.play(first));
    QCOMPARE(lagging.now() - lagging.start, std::chrono::milliseconds(100) + buffer);
    QVERIFY(lagging.queuedBytes() > 0);
    QCOMPARE(player.state(), SoundPlayer::State::Draining);
    // The second call waits for the first one's tail too: it is heard to its end on return.
    const auto tail = std::chrono::microseconds(std::int64_t(lagging.queuedBytes() / 2) * 1000000 / 16000);
    const auto before = lagging.now();
    QVERIFY(player.play(second));
    QCOMPARE(lagging.now() - before, tail + std::chrono::milliseconds(100) + buffer);
    lagging.runEvents();
    QCOMPARE(lagging.heard, samplesOf(first) + samplesOf(second));
    QCOMPARE(player.state(), SoundPlayer::State::Parked);
    QCOMPARE(player.backlogsDropped(), 0);
    QCOMPARE(lagging.opens, 1);

    // A server far behind (a tenth of the pace) that goes on taking samples: its tail plays on
    // for longer than maxStall, and is heard whole.
    PacedOutput slow(0.1);
    SoundPlayer crawling(slow);
    QVERIFY(crawling.play(first));
    slow.runEvents();
    QCOMPARE(slow.heard, samplesOf(first));
    QVERIFY(slow.now() - slow.start > SoundPlayer::maxStall);
    QCOMPARE(crawling.backlogsDropped(), 0);

    // A server that has stalled: the call is not held up by it, and what the server did not
    // take goes once it has taken nothing for maxStall; the next sound plays on its own once
    // the server wakes.
    PacedOutput stalled(0.0);
    SoundPlayer stuck(stalled);
    QVERIFY(stuck.play(first));
    QCOMPARE(stalled.now() - stalled.start, std::chrono::milliseconds(100) + buffer);
    stalled.runEvents();
    QCOMPARE(stuck.backlogsDropped(), 1);
    QCOMPARE(stuck.state(), SoundPlayer::State::Parked);
    QCOMPARE(stalled.queuedBytes(), std::size_t(0));
    QVERIFY(stalled.now() - stalled.start >= SoundPlayer::maxStall);
    stalled.pace = 1.0;
    QVERIFY(stuck.play(second));
    stalled.runEvents();
    QCOMPARE(stalled.heard, samplesOf(second));

    // A server held back for a while (a busy machine's scheduler holds its thread) that then
    // takes samples again: its backlog is heard before the next sound, whose call waits for
    // maxBacklog of it; nothing is dropped.
    PacedOutput held(0.0);
    SoundPlayer busy(held);
    QVERIFY(busy.play(first));
    held.sleepUntil(held.now() + std::chrono::milliseconds(200));
    held.pace = 1.0;
    auto start = held.now();
    QVERIFY(busy.play(second));
    QCOMPARE(held.now() - start, SoundPlayer::maxBacklog + std::chrono::milliseconds(100) + buffer);
    held.runEvents();
    QCOMPARE(held.heard, samplesOf(first) + samplesOf(second));
    QCOMPARE(busy.backlogsDropped(), 0);

    // The backlog of a server that has taken nothing for maxStall when the next sound comes is
    // dropped then, and the next sound waits only for itself.
    PacedOutput late(0.0);
    SoundPlayer behind(late);
    QVERIFY(behind.play(first));
    late.sleepUntil(late.now() + SoundPlayer::maxStall);
    late.pace = 1.0;
    start = late.now();
    QVERIFY(behind.play(second));
    QCOMPARE(late.now() - start, std::chrono::milliseconds(100) + buffer);
    QCOMPARE(behind.backlogsDropped(), 1);
    late.runEvents();
    QCOMPARE(late.heard, samplesOf(second));
    QCOMPARE(late.opens, 1);
}

void TestSound::soundOffTouchesNothing()
{
    PlayFolder folder;
    // Without sound members the pack goes unnoticed while sound is off.
    PackMembers members = generatedMembers();
    members.removeIf([](const auto &m) { return m.first.endsWith(".wav"); });
    writePack(QDir::currentPath(), members);
    folder.write("trv.ini", settingsWith("off", "500"));
    QVERIFY(startGame());
    const qint64 from = quietRecordingMark();
    const int opens = deviceOpens();
    dragDisc(frmLog->centerSlots[4], frmLog->leftSlots[0]);
    QCOMPARE(GameState.moveCount, 1);
    QVERIFY(isSilence(settledSince(from)));
    QCOMPARE(deviceOpens(), opens);
    endGame();
}

void TestSound::demonstrationSoundsEveryStepButAtTheFastestSpeed()
{
    PlayFolder folder;
    folder.write("trv.ini", settingsWith("on", "200"));
    QVERIFY(startGame());
    const QByteArray korong = samplesOf(packSound("korong.wav"));
    frmLog->Indt1->trigger();
    frmLog->Tkes->stop(); // ticked by hand
    for (int step = 1; step <= 3; ++step) {
        const qint64 from = recordingMark();
        frmLog->TkesTimer();
        QCOMPARE(GameState.moveCount, step);
        QVERIFY2(heardSince(from, korong), "a replay step at 200 ms sounds");
    }
    frmLog->Stop1->trigger();
    frmLog->N11->trigger();
    frmLog->Indt1->trigger();
    frmLog->Tkes->stop();
    const qint64 from = quietRecordingMark();
    for (int step = 1; step <= 3; ++step)
        frmLog->TkesTimer();
    QCOMPARE(GameState.moveCount, 3);
    QVERIFY2(isSilence(settledSince(from)), "the fastest replay is silent");
    frmLog->Stop1->trigger();
    endGame();
}

void TestSound::pickUpClicks()
{
    PlayFolder folder;
    folder.write("trv.ini", settingsWith("on", "500"));
    QVERIFY(startGame());
    const Wave klikk = packSound("klikk.wav");
    PictureBox *top = frmLog->centerSlots[4];
    const QPoint at = top->mapToGlobal(QPoint(130, 12));
    qint64 from = quietRecordingMark();
    sendMouse(top, QEvent::MouseButtonPress, at, Qt::RightButton, Qt::RightButton);
    sendMouse(top, QEvent::MouseButtonRelease, at, Qt::RightButton, Qt::NoButton);
    QVERIFY(isSilence(settledSince(from)));
    from = recordingMark();
    sendMouse(top, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    sendMouse(top, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    QVERIFY(heardSince(from, samplesOf(klikk)));
    endGame();
}

void TestSound::waveLimits_data()
{
    QTest::addColumn<QByteArray>("wave");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("8 kHz") << waveFile(8000, 1, 16, 1600) << true;
    QTest::newRow("192 kHz, 8 channels, 8-bit") << waveFile(192000, 8, 8, 8 * 1920) << true;
    QTest::newRow("30 s") << waveFile(8000, 1, 8, 8000 * 30) << true;
    QTest::newRow("1 Hz") << waveFile(1, 1, 16, 4000) << false;
    QTest::newRow("7999 Hz") << waveFile(7999, 1, 16, 1600) << false;
    QTest::newRow("192001 Hz") << waveFile(192001, 1, 16, 1600) << false;
    QTest::newRow("no channels") << waveFile(22050, 0, 16, 1600) << false;
    QTest::newRow("9 channels") << waveFile(22050, 9, 16, 9 * 2 * 100) << false;
    QTest::newRow("longer than 30 s") << waveFile(8000, 1, 8, 8000 * 30 + 8) << false;
    // The frame size of such a header overflows an int; judged only once both are known small.
    QTest::newRow("65535 channels of 65535 bits") << waveFile(22050, 65535, 65535, 1600) << false;
}

void TestSound::waveLimits()
{
    QFETCH(QByteArray, wave);
    QFETCH(bool, accepted);
    QCOMPARE(loadWave(wave).has_value(), accepted);
}

namespace {

QByteArray le(quint32 value, int bytes)
{
    QByteArray out(bytes, '\0');
    for (int i = 0; i < bytes; ++i)
        out[i] = char(value >> (8 * i));
    return out;
}

QByteArray chunk(const char *id, const QByteArray &body, quint32 size = 0)
{
    const QByteArray padded = body.size() % 2 ? body + '\0' : body;
    return QByteArray(id) + le(size ? size : quint32(body.size()), 4) + padded;
}

QByteArray fmtChunk(quint16 tag, quint16 channels, quint32 rate, quint16 bits, const QByteArray &extension = {})
{
    const quint16 frame = quint16(channels * bits / 8);
    return chunk("fmt ", le(tag, 2) + le(channels, 2) + le(rate, 4) + le(rate * frame, 4) + le(frame, 2) + le(bits, 2)
                             + extension);
}

QByteArray riff(const QByteArray &chunks)
{
    return "RIFF" + le(quint32(4 + chunks.size()), 4) + "WAVE" + chunks;
}

} // namespace

void TestSound::waveReader_data()
{
    // SDL's format numbers: AUDIO_S16LSB, AUDIO_S32LSB, AUDIO_F32LSB; 0: refused.
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("format");
    QTest::addColumn<QByteArray>("samples");
    const QByteArray six("\x01\x02\x03\x04\x05\x06", 6);
    QTest::newRow("24-bit, widened to 32") << riff(fmtChunk(1, 1, 8000, 24) + chunk("data", six)) << 0x8020
                                           << QByteArray("\0\x01\x02\x03\0\x04\x05\x06", 8);
    QTest::newRow("float") << riff(fmtChunk(3, 1, 8000, 32) + chunk("data", six.left(4))) << 0x8120 << six.left(4);
    const QByteArray pcmGuid = le(1, 2) + QByteArray::fromHex("000000001000800000aa00389b71");
    QTest::newRow("extensible PCM") << riff(fmtChunk(0xFFFE, 1, 8000, 16, le(22, 2) + le(16, 2) + le(4, 4) + pcmGuid)
                                            + chunk("data", six))
                                    << 0x8010 << six;
    QTest::newRow("odd chunk before fmt") << riff(chunk("LIST", "abc") + fmtChunk(1, 1, 8000, 16) + chunk("data", six))
                                          << 0x8010 << six;
    QTest::newRow("data longer than the file: whole frames")
        << riff(fmtChunk(1, 2, 8000, 16) + chunk("data", six, 400)).chopped(1) << 0x8010 << six.left(4);
    QTest::newRow("block size not a frame") << riff(fmtChunk(1, 1, 8000, 16).replace(20, 1, "\x04") /* block align */ + chunk("data", six))
                                            << 0 << QByteArray();
    QTest::newRow("A-law") << riff(fmtChunk(6, 1, 8000, 8) + chunk("data", six)) << 0 << QByteArray();
    QTest::newRow("no data chunk") << riff(fmtChunk(1, 1, 8000, 16)) << 0 << QByteArray();
}

void TestSound::waveReader()
{
    QFETCH(QByteArray, file);
    QFETCH(int, format);
    QFETCH(QByteArray, samples);
    const std::optional<Wave> wave = loadWave(file);
    QCOMPARE(wave.has_value(), format != 0);
    if (wave) {
        QCOMPARE(int(wave->format), format);
        QCOMPARE(samplesOf(*wave), samples);
    }
}

void TestSound::badWaveIsSilentAndCleanedUp_data()
{
    QTest::addColumn<QByteArray>("wave");
    static const char damaged[] = "RIFF\x10\0\0\0WAVEbroken";
    QTest::newRow("damaged") << QByteArray(damaged, sizeof damaged - 1);
    // 4000 bytes at 1 Hz: over half an hour as the header says.
    QTest::newRow("1 Hz") << waveFile(1, 1, 16, 4000);
}

void TestSound::badWaveIsSilentAndCleanedUp()
{
    QFETCH(QByteArray, wave);
    PlayFolder folder;
    PackMembers members = generatedMembers();
    for (auto &m : members) {
        if (m.first == "korong.wav")
            m.second = wave;
    }
    writePack(QDir::currentPath(), members);
    folder.write("trv.ini", settingsWith("on", "500"));
    QVERIFY(startGame());
    const qint64 from = quietRecordingMark();
    const int opens = deviceOpens();
    play(QStringLiteral("korong.wav"));
    QVERIFY(isSilence(settledSince(from)));
    QCOMPARE(deviceOpens(), opens);
    QVERIFY(QDir(memberDirectory()).entryList(QDir::Files).isEmpty());
    endGame();
}

QTEST_MAIN(TestSound)
#include "tst_sound.moc"
