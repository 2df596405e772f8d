// tst_sound.cpp: the sounds through SDL's disk audio driver, which records what is played:
// a sound is heard whole and the call waits for it; sound off plays and extracts nothing.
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
#include <QTimer>

namespace {

const QString recording = QString::fromLocal8Bit(qgetenv("SDL_DISKAUDIOFILE"));

QByteArray settingsWith(const QByteArray &sound, const QByteArray &speed)
{
    return "[tarvo]\r\nsound=" + sound + "\r\nbg_color=clGray\r\ndisk_color=off\r\ngame_difficulty=1\r\nintro_speed="
           + speed + "\r\n";
}

QByteArray recorded()
{
    QFile file(recording);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

Wave member(const QByteArray &name)
{
    for (const auto &[n, bytes] : generatedMembers()) {
        if (n == name)
            return *loadWave(bytes);
    }
    return {};
}

} // namespace

class TestSound : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void soundIsHeardWholeAndWaitedFor();
    void soundOffTouchesNothing();
    void demonstrationSoundsEveryStepButAtTheFastestSpeed();
    void pickUpClicks();
    void damagedWaveIsSilentAndCleanedUp();
};

void TestSound::initTestCase()
{
    QVERIFY2(!recording.isEmpty(), "run with SDL_AUDIODRIVER=disk and SDL_DISKAUDIOFILE set");
}

void TestSound::soundIsHeardWholeAndWaitedFor()
{
    PlayFolder folder;
    folder.write("trv.ini", settingsWith("on", "500"));
    QVERIFY(startGame());
    const Wave korong = member("korong.wav");
    QFile::remove(recording);
    QElapsedTimer timer;
    timer.start();
    play(QStringLiteral("korong.wav"));
    const qint64 took = timer.elapsed();
    QVERIFY2(took >= qint64(korong.seconds() * 1000) - 1, qPrintable(QString::number(took)));
    // The device may put out a buffer of silence before the sound: the sound is found whole.
    const QByteArray heard = recorded();
    QVERIFY(heard.contains(QByteArray(reinterpret_cast<const char *>(korong.samples.data()), korong.samples.size())));
    QVERIFY(QDir(memberDirectory()).entryList(QDir::Files).isEmpty());
    QVERIFY(!folder.exists("korong.wav"));
    endGame();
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
    QFile::remove(recording);
    dragDisc(frmLog->centerSlots[4], frmLog->leftSlots[0]);
    QCOMPARE(GameState.moveCount, 1);
    QVERIFY(!QFile::exists(recording));
    endGame();
}

void TestSound::demonstrationSoundsEveryStepButAtTheFastestSpeed()
{
    PlayFolder folder;
    folder.write("trv.ini", settingsWith("on", "200"));
    QVERIFY(startGame());
    frmLog->Indt1->trigger();
    frmLog->Tkes->stop(); // ticked by hand
    for (int step = 1; step <= 3; ++step) {
        QFile::remove(recording);
        frmLog->TkesTimer();
        QCOMPARE(GameState.moveCount, step);
        QVERIFY2(QFile::exists(recording), "a replay step at 200 ms sounds");
    }
    frmLog->Stop1->trigger();
    frmLog->N11->trigger();
    frmLog->Indt1->trigger();
    frmLog->Tkes->stop();
    QFile::remove(recording);
    for (int step = 1; step <= 3; ++step)
        frmLog->TkesTimer();
    QCOMPARE(GameState.moveCount, 3);
    QVERIFY2(!QFile::exists(recording), "the fastest replay is silent");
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
    QFile::remove(recording);
    sendMouse(top, QEvent::MouseButtonPress, at, Qt::RightButton, Qt::RightButton);
    sendMouse(top, QEvent::MouseButtonRelease, at, Qt::RightButton, Qt::NoButton);
    QVERIFY(!QFile::exists(recording));
    sendMouse(top, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    sendMouse(top, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    QVERIFY(recorded().contains(QByteArray(reinterpret_cast<const char *>(klikk.samples.data()), klikk.samples.size())));
    endGame();
}

void TestSound::damagedWaveIsSilentAndCleanedUp()
{
    PlayFolder folder;
    PackMembers members = generatedMembers();
    for (auto &m : members) {
        if (m.first == "korong.wav")
            m.second = "RIFF\x10\0\0\0WAVEbroken";
    }
    writePack(QDir::currentPath(), members);
    folder.write("trv.ini", settingsWith("on", "500"));
    QVERIFY(startGame());
    QFile::remove(recording);
    play(QStringLiteral("korong.wav"));
    QVERIFY(!QFile::exists(recording));
    QVERIFY(QDir(memberDirectory()).entryList(QDir::Files).isEmpty());
    endGame();
}

QTEST_MAIN(TestSound)
#include "tst_sound.moc"
