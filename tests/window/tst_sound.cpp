// tst_sound.cpp: the sounds through SDL's disk audio driver, which records what is played
// (silence while the device is idle): a sound is heard whole and the call waits for it, one
// device serves the run, a lost device is opened again, sound off and damaged or absurd waves
// play nothing.
#include "support.h"

#include "app/frmlog.h"
#include "app/gamestate.h"
#include "pack/pack.h"
#include "pack/sound.h"
#include "platform/picturebox.h"
#include "platform/sound.h"

#include <QAction>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>

namespace {

const QByteArray recording = qgetenv("SDL_DISKAUDIOFILE");

QByteArray settingsWith(const QByteArray &sound, const QByteArray &speed)
{
    return "[tarvo]\r\nsound=" + sound + "\r\nbg_color=clGray\r\ndisk_color=off\r\ngame_difficulty=1\r\nintro_speed="
           + speed + "\r\n";
}

// The device keeps the recording open for the run and appends to it: what a step played is
// what the recording gained since a mark taken before it.
qint64 mark()
{
    return QFileInfo(QString::fromLocal8Bit(recording)).size();
}

QByteArray heardSince(qint64 from)
{
    QFile file(QString::fromLocal8Bit(recording));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Shorter than the mark: a device opened since has begun the recording anew.
    file.seek(file.size() < from ? 0 : from);
    return file.readAll();
}

QByteArray waveFile(quint32 rate, quint16 channels, quint16 bits, quint32 dataBytes, char fill = '\x11');

// The driver writes through a stdio buffer, and between sounds the device stands still: what
// was played reaches the file when more follows. A sound of silence in the same format (so on
// the same device) pushes it out.
void flush(quint32 rate = 22050)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("silence%1.wav").arg(rate));
    if (!QFile::exists(path)) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(waveFile(rate, 1, 16, 16384, '\0'));
    }
    QVERIFY(sndPlaySoundA(QFile::encodeName(path).constData(), SND_NOSTOP));
}

bool heard(qint64 from, const QByteArray &sound, quint32 rate = 22050)
{
    flush(rate);
    return heardSince(from).contains(sound);
}

QByteArray settled(qint64 from)
{
    flush();
    return heardSince(from);
}

// A mark behind which nothing played earlier can still be waiting in the driver's buffer.
qint64 quietMark()
{
    flush();
    return mark();
}

bool silent(const QByteArray &heard)
{
    return heard.count('\0') == heard.size(); // 16-bit signed samples: silence is zero
}

QByteArray bytesOf(const Wave &wave)
{
    return QByteArray(reinterpret_cast<const char *>(wave.samples.data()), qsizetype(wave.samples.size()));
}

Wave member(const QByteArray &name)
{
    for (const auto &[n, bytes] : generatedMembers()) {
        if (n == name)
            return *loadWave(bytes);
    }
    return {};
}

// A PCM wave file with the header's numbers as given and dataBytes of a quiet tone.
QByteArray waveFile(quint32 rate, quint16 channels, quint16 bits, quint32 dataBytes, char fill)
{
    QByteArray file(44 + qsizetype(dataBytes), fill);
    char *h = file.data();
    auto put32 = [&](int at, quint32 v) { qToLittleEndian(v, h + at); };
    auto put16 = [&](int at, quint16 v) { qToLittleEndian(v, h + at); };
    memcpy(h, "RIFF", 4);
    put32(4, 36 + dataBytes);
    memcpy(h + 8, "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, 1);
    put16(22, channels);
    put32(24, rate);
    put32(28, rate * channels * bits / 8);
    put16(32, quint16(channels * bits / 8));
    put16(34, bits);
    memcpy(h + 36, "data", 4);
    put32(40, dataBytes);
    return file;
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
    void badWaveIsSilentAndCleanedUp_data();
    void badWaveIsSilentAndCleanedUp();
};

void TestSound::initTestCase()
{
    QVERIFY2(!recording.isEmpty(), "run with SDL_AUDIODRIVER=disk and SDL_DISKAUDIOFILE set");
    QFile::remove(QString::fromLocal8Bit(recording));
}

void TestSound::soundIsHeardWholeAndWaitedFor()
{
    PlayFolder folder;
    folder.write("trv.ini", settingsWith("on", "500"));
    QVERIFY(startGame());
    const Wave korong = member("korong.wav");
    const qint64 from = mark();
    QElapsedTimer timer;
    timer.start();
    play(QStringLiteral("korong.wav"));
    const qint64 took = timer.elapsed();
    QVERIFY2(took >= qint64(korong.seconds() * 1000) - 1, qPrintable(QString::number(took)));
    QVERIFY(heard(from, bytesOf(korong)));
    QVERIFY(QDir(memberDirectory()).entryList(QDir::Files).isEmpty());
    QVERIFY(!folder.exists("korong.wav"));
    endGame();
}

void TestSound::tenSoundsOneDeviceEachWaitedFor()
{
    PlayFolder folder;
    folder.write("trv.ini", settingsWith("on", "500"));
    QVERIFY(startGame());
    const Wave sounds[2] = {member("klikk.wav"), member("korong.wav")};
    const int opensBefore = soundDeviceOpens();
    const qint64 from = mark();
    for (int i = 0; i < 10; ++i) {
        QElapsedTimer timer;
        timer.start();
        play(QString::fromLatin1(i % 2 ? "korong.wav" : "klikk.wav"));
        const qint64 took = timer.nsecsElapsed();
        QVERIFY2(took >= qint64(sounds[i % 2].seconds() * 1e9), qPrintable(QString::number(took)));
    }
    // The device is opened by the first sound of the run and only then.
    QCOMPARE(soundDeviceOpens(), opensBefore == 0 ? 1 : opensBefore);
    // Each sound is heard whole, one after the other, never over the one before.
    QVERIFY(heard(from, bytesOf(sounds[1])));
    const QByteArray heard = settled(from);
    qsizetype at = 0;
    for (int i = 0; i < 10; ++i) {
        const QByteArray expected = bytesOf(sounds[i % 2]);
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
    // while the tone plays, opened again at once and lost again.
    qputenv("SDL_DISKAUDIOFILE", "/dev/full");
    const auto restore = qScopeGuard([] { qputenv("SDL_DISKAUDIOFILE", recording); });
    const int opens = soundDeviceOpens();
    QVERIFY(!sndPlaySoundA(tonePath.constData(), SND_NOSTOP));
    QCOMPARE(soundDeviceOpens(), opens + 2);
    // Back to a working device: the next sound opens it, is heard and waited for.
    qputenv("SDL_DISKAUDIOFILE", recording);
    QElapsedTimer timer;
    timer.start();
    QVERIFY(sndPlaySoundA(tonePath.constData(), SND_NOSTOP));
    QVERIFY(timer.elapsed() >= 500);
    QCOMPARE(soundDeviceOpens(), opens + 3);
    QVERIFY(heard(0, tone.mid(44), 11025)); // a reopened recording starts anew
    // The pack's sounds take the device back to their format.
    play(QStringLiteral("klikk.wav"));
    QCOMPARE(soundDeviceOpens(), opens + 4);
    QVERIFY(heard(0, bytesOf(member("klikk.wav"))));
    endGame();
}

void TestSound::laggingServerIsHeardWholeStalledOneDropped()
{
    PlayFolder folder;
    folder.write("trv.ini", settingsWith("on", "500"));
    RunningGame game;
    QVERIFY(game.start());
    // Tones at 16 kHz, a format of their own, so each delay below gets a device of its own. The
    // device's buffer is 32 frames, 2 ms; the disk driver takes one every SDL_DISKAUDIODELAY ms.
    const QByteArray first = waveFile(16000, 1, 16, 3200, '\x21'); // 100 ms
    const QByteArray second = waveFile(16000, 1, 16, 3200, '\x42');
    folder.write("first.wav", first);
    folder.write("second.wav", second);
    const QByteArray firstPath = QFile::encodeName(folder.path("first.wav"));
    const QByteArray secondPath = QFile::encodeName(folder.path("second.wav"));
    const auto restore = qScopeGuard([] { qunsetenv("SDL_DISKAUDIODELAY"); });

    // A server that takes the samples at two thirds of their pace: what it has not taken when a
    // call returns plays on before the next sound, and nothing is cut.
    qputenv("SDL_DISKAUDIODELAY", "3");
    const int cut = soundsCutShort();
    QElapsedTimer timer;
    timer.start();
    QVERIFY(sndPlaySoundA(firstPath.constData(), SND_NOSTOP));
    QVERIFY2(timer.elapsed() >= 100, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(sndPlaySoundA(secondPath.constData(), SND_NOSTOP));
    flush(16000);
    const QByteArray lagged = heardSince(0); // the new device began the recording anew
    const qsizetype firstAt = lagged.indexOf(first.mid(44));
    QVERIFY2(firstAt >= 0, "the first tone was cut");
    QVERIFY2(lagged.indexOf(second.mid(44), firstAt + 3200) >= 0, "the second tone was cut or overlapped the first");
    QCOMPARE(soundsCutShort(), cut);

    // A server that has stalled (a tone at 12 kHz, so a device of its own): the call is not
    // held up by it, and what the server did not take goes. Taking the tone's 50 buffers at
    // 400 ms each would take 20 s.
    folder.write("third.wav", waveFile(12000, 1, 16, 2400, '\x63')); // 100 ms
    const QByteArray thirdPath = QFile::encodeName(folder.path("third.wav"));
    qputenv("SDL_DISKAUDIODELAY", "400");
    const int opens = soundDeviceOpens();
    timer.restart();
    QVERIFY(sndPlaySoundA(thirdPath.constData(), SND_NOSTOP));
    QVERIFY2(timer.elapsed() < 10000, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(soundDeviceOpens(), opens + 1);
    QCOMPARE(soundsCutShort(), cut);
    QTRY_COMPARE(soundsCutShort(), cut + 1);
    game.end();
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
    const qint64 from = quietMark();
    const int opens = soundDeviceOpens();
    dragDisc(frmLog->centerSlots[4], frmLog->leftSlots[0]);
    QCOMPARE(GameState.moveCount, 1);
    QVERIFY(silent(settled(from)));
    QCOMPARE(soundDeviceOpens(), opens);
    endGame();
}

void TestSound::demonstrationSoundsEveryStepButAtTheFastestSpeed()
{
    PlayFolder folder;
    folder.write("trv.ini", settingsWith("on", "200"));
    QVERIFY(startGame());
    const QByteArray korong = bytesOf(member("korong.wav"));
    frmLog->Indt1->trigger();
    frmLog->Tkes->stop(); // ticked by hand
    for (int step = 1; step <= 3; ++step) {
        const qint64 from = mark();
        frmLog->TkesTimer();
        QCOMPARE(GameState.moveCount, step);
        QVERIFY2(heard(from, korong), "a replay step at 200 ms sounds");
    }
    frmLog->Stop1->trigger();
    frmLog->N11->trigger();
    frmLog->Indt1->trigger();
    frmLog->Tkes->stop();
    const qint64 from = quietMark();
    for (int step = 1; step <= 3; ++step)
        frmLog->TkesTimer();
    QCOMPARE(GameState.moveCount, 3);
    QVERIFY2(silent(settled(from)), "the fastest replay is silent");
    frmLog->Stop1->trigger();
    endGame();
}

void TestSound::pickUpClicks()
{
    PlayFolder folder;
    folder.write("trv.ini", settingsWith("on", "500"));
    QVERIFY(startGame());
    const Wave klikk = member("klikk.wav");
    PictureBox *top = frmLog->centerSlots[4];
    const QPoint at = top->mapToGlobal(QPoint(130, 12));
    qint64 from = quietMark();
    sendMouse(top, QEvent::MouseButtonPress, at, Qt::RightButton, Qt::RightButton);
    sendMouse(top, QEvent::MouseButtonRelease, at, Qt::RightButton, Qt::NoButton);
    QVERIFY(silent(settled(from)));
    from = mark();
    sendMouse(top, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    sendMouse(top, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    QVERIFY(heard(from, bytesOf(klikk)));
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
}

void TestSound::waveLimits()
{
    QFETCH(QByteArray, wave);
    QFETCH(bool, accepted);
    QCOMPARE(loadWave(wave).has_value(), accepted);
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
    const qint64 from = quietMark();
    const int opens = soundDeviceOpens();
    play(QStringLiteral("korong.wav"));
    QVERIFY(silent(settled(from)));
    QCOMPARE(soundDeviceOpens(), opens);
    QVERIFY(QDir(memberDirectory()).entryList(QDir::Files).isEmpty());
    endGame();
}

QTEST_MAIN(TestSound)
#include "tst_sound.moc"
