// tst_demo.cpp: the demonstration on the real window: a whole replay, the stop, the commands
// that must do nothing meanwhile, player moves during the replay, and the failure paths.
#include "support.h"

#include "app/frmlog.h"
#include "app/gamestate.h"
#include "demo/demo.h"
#include "platform/picturebox.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QTimer>

namespace {

QByteArray settingsWith(const QByteArray &difficulty, const QByteArray &speed)
{
    return "[tarvo]\r\nsound=off\r\nbg_color=clGray\r\ndisk_color=off\r\ngame_difficulty=" + difficulty
           + "\r\nintro_speed=" + speed + "\r\n";
}

int discsOn(const SlotTable &peg)
{
    return frmLog->darab(peg[0]);
}

bool idleMenu()
{
    for (QAction *a : {frmLog->Fokozat1->menuAction(), frmLog->Sebessg1->menuAction(), frmLog->jjtk2->menuAction(),
                       frmLog->Kilps1, frmLog->Indt1, frmLog->N1Nagyonknny1, frmLog->Be2, frmLog->N11})
        if (!a->isEnabled())
            return false;
    return !frmLog->Stop1->isEnabled();
}

} // namespace

class TestDemo : public QObject
{
    Q_OBJECT

private slots:
    void replayRunsToItsEnd_data();
    void replayRunsToItsEnd();
    void bothSidesAreChosen();
    void stopInTheMiddle();
    void disabledCommandsDoNothing();
    void playerMovesDuringReplay();
    void noSpeedNoTicks();
    void noDifficultyNoSolver();
    void scriptThatCannotBeWrittenLeavesNoDemo();
    void scriptThatCannotBeErasedStillStops();
};

void TestDemo::replayRunsToItsEnd_data()
{
    QTest::addColumn<QByteArray>("difficulty");
    QTest::addColumn<int>("discs");
    QTest::newRow("5 discs") << QByteArray("1") << 5;
    QTest::newRow("9 discs") << QByteArray("5") << 9;
}

void TestDemo::replayRunsToItsEnd()
{
    QFETCH(QByteArray, difficulty);
    QFETCH(int, discs);
    PlayFolder folder;
    folder.write("trv.ini", settingsWith(difficulty, "1"));
    QVERIFY(startGame());
    frmLog->Indt1->trigger();
    QCOMPARE(GameState.demoRunning, quint8(1));
    QCOMPARE(GameState.gameRunning, quint8(0));
    QVERIFY(!frmLog->t1->isActive());
    QVERIFY(folder.exists(demoScriptName));
    QCOMPARE(folder.read(demoScriptName).size(), ((1 << discs) - 1) * 4);
    QVERIFY(!idleMenu());
    QTRY_VERIFY_WITH_TIMEOUT(GameState.demoRunning == 0, 60000);
    QCOMPARE(GameState.moveCount, (1 << discs) - 1);
    QCOMPARE(frmLog->lblLepes->text(), QString::number((1 << discs) - 1));
    QVERIFY(discsOn(frmLog->leftSlots) == discs || discsOn(frmLog->rightSlots) == discs);
    QVERIFY(!folder.exists(demoScriptName));
    QVERIFY(idleMenu());
    QVERIFY(!frmLog->t1->isActive()); // never scored
    endGame();
}

void TestDemo::bothSidesAreChosen()
{
    PlayFolder folder;
    folder.write("trv.ini", settingsWith("1", "0"));
    QVERIFY(startGame());
    // The side is drawn from the time of day to the millisecond; forty starts see both.
    QSet<QByteArray> firstLines;
    for (int i = 0; i < 40 && firstLines.size() < 2; ++i) {
        frmLog->Indt1->trigger();
        firstLines.insert(folder.read(demoScriptName).left(4));
        frmLog->Stop1->trigger();
        QTest::qWait(3);
    }
    QCOMPARE(firstLines, (QSet<QByteArray>{"21\r\n", "23\r\n"}));
    endGame();
}

void TestDemo::stopInTheMiddle()
{
    PlayFolder folder;
    folder.write("trv.ini", settingsWith("3", "200"));
    QVERIFY(startGame());
    frmLog->Indt1->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(GameState.moveCount >= 2, 20000);
    QTest::keyClick(frmLog, Qt::Key_F4);
    QVERIFY(GameState.demoRunning == 0);
    const int moves = GameState.moveCount;
    const int centre = discsOn(frmLog->centerSlots);
    QVERIFY(centre < 7);
    QTest::qWait(450);
    QCOMPARE(GameState.moveCount, moves); // the board keeps its position
    QCOMPARE(discsOn(frmLog->centerSlots), centre);
    QVERIFY(!folder.exists(demoScriptName));
    QVERIFY(idleMenu());
    QCOMPARE(GameState.gameRunning, quint8(0));
    endGame();
}

void TestDemo::disabledCommandsDoNothing()
{
    PlayFolder folder;
    folder.write("trv.ini", settingsWith("1", "0"));
    QVERIFY(startGame());
    frmLog->Indt1->trigger();
    const QByteArray iniBefore = folder.read("trv.ini");
    const QByteArray script = folder.read(demoScriptName);
    QVERIFY(frmLog->isActiveWindow());
    const QKeyCombination keys[] = {
        Qt::CTRL | Qt::Key_F1, Qt::CTRL | Qt::Key_F2, Qt::CTRL | Qt::Key_F3, Qt::CTRL | Qt::Key_F4,
        Qt::CTRL | Qt::Key_F5, Qt::CTRL | Qt::Key_B, Qt::CTRL | Qt::Key_K, QKeyCombination(Qt::Key_F2),
        Qt::SHIFT | Qt::Key_F1, Qt::SHIFT | Qt::Key_F2, Qt::SHIFT | Qt::Key_F6, QKeyCombination(Qt::Key_F10),
        QKeyCombination(Qt::Key_F3),
    };
    for (const QKeyCombination key : keys)
        QTest::keyClick(frmLog, key.key(), key.keyboardModifiers());
    QCOMPARE(GameState.difficulty, quint8(1));
    QCOMPARE(GameState.colorDiscs, quint8(0));
    QCOMPARE(GameState.introSpeed, 0);
    QVERIFY(frmLog->N1Nagyonknny1->isChecked() && frmLog->Ki2->isChecked() && frmLog->N31->isChecked());
    QCOMPARE(GameState.demoRunning, quint8(1));
    QCOMPARE(folder.read("trv.ini"), iniBefore); // no exit save ran
    QCOMPARE(folder.read(demoScriptName), script);  // no new start
    // Still available: the colours, the sound commands and the stop.
    QTest::keyClick(frmLog, Qt::Key_F7);
    QCOMPARE(GameState.soundOn, quint8(0));
    frmLog->Srga1->trigger();
    QCOMPARE(GameState.bgColor, QStringLiteral("clYellow"));
    QTest::keyClick(frmLog, Qt::Key_F4);
    QCOMPARE(GameState.demoRunning, quint8(0));
    // Enabled again: the shortcuts work.
    QTest::keyClick(frmLog, Qt::Key_F5, Qt::ShiftModifier);
    QCOMPARE(GameState.introSpeed, 900);
    QTest::keyClick(frmLog, Qt::Key_F5, Qt::ControlModifier);
    QCOMPARE(GameState.difficulty, quint8(5));
    endGame();
}

void TestDemo::playerMovesDuringReplay()
{
    PlayFolder folder;
    folder.write("trv.ini", settingsWith("1", "0"));
    QVERIFY(startGame());
    frmLog->Indt1->trigger(); // no speed chosen: the test ticks by hand
    // The replay reads the script it has open; rewrite that same file in place.
    QFile script(folder.path(demoScriptName));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("13\r\nxx\r\n21\r\n12\r\n31\r\n");
    script.close();

    frmLog->TkesTimer(); // "13": the left peg is empty, passed over without a count
    QCOMPARE(GameState.moveCount, 0);
    frmLog->TkesTimer(); // not a move code
    QCOMPARE(GameState.moveCount, 0);
    frmLog->TkesTimer(); // "21"
    QCOMPARE(discsOn(frmLog->leftSlots), 1);
    QCOMPARE(GameState.moveCount, 1);
    // The player puts a wider disc... cannot; puts the smallest back instead; "12" then
    // finds the left peg empty.
    dragDisc(frmLog->leftSlots[0], frmLog->centerSlots[4]);
    QCOMPARE(GameState.moveCount, 2);
    frmLog->TkesTimer();
    QCOMPARE(GameState.moveCount, 2);
    frmLog->TkesTimer(); // "31": the right peg is empty
    QCOMPARE(GameState.moveCount, 2);
    QCOMPARE(GameState.demoRunning, quint8(1));
    frmLog->TkesTimer(); // the end of the script: the stop
    QCOMPARE(GameState.demoRunning, quint8(0));
    QVERIFY(!folder.exists(demoScriptName));
    QVERIFY(idleMenu());
    endGame();
}

void TestDemo::noSpeedNoTicks()
{
    PlayFolder folder;
    folder.write("trv.ini", settingsWith("1", "250"));
    QVERIFY(startGame());
    QCOMPARE(GameState.introSpeed, 0);
    frmLog->Indt1->trigger();
    QVERIFY(!frmLog->Tkes->isActive());
    QTest::qWait(50);
    QCOMPARE(GameState.moveCount, 0);
    QCOMPARE(discsOn(frmLog->centerSlots), 5);
    frmLog->Stop1->trigger();
    QVERIFY(idleMenu());
    endGame();
}

void TestDemo::noDifficultyNoSolver()
{
    PlayFolder folder;
    folder.write("trv.ini", settingsWith("0", "1"));
    QVERIFY(startGame());
    QCOMPARE(GameState.discCount, quint8(0));
    frmLog->Indt1->trigger();
    QCOMPARE(folder.read(demoScriptName), QByteArray());
    QTRY_VERIFY_WITH_TIMEOUT(GameState.demoRunning == 0, 10000);
    QCOMPARE(GameState.moveCount, 0);
    QVERIFY(idleMenu());
    endGame();
}

void TestDemo::scriptThatCannotBeWrittenLeavesNoDemo()
{
    PlayFolder folder;
    folder.write("trv.ini", settingsWith("1", "1"));
    QVERIFY(startGame());
    QDir().mkdir(demoScriptName); // a folder where the script should go
    ModalScript script;
    script.then(messageBox(QStringLiteral("OK")));
    script.start();
    frmLog->Indt1->trigger();
    QVERIFY(script.done());
    QVERIFY(script.texts.value(0).contains(demoScriptName));
    QCOMPARE(GameState.demoRunning, quint8(0));
    QVERIFY(!frmLog->Tkes->isActive());
    QVERIFY(idleMenu());
    QDir().rmdir(demoScriptName);
    frmLog->Indt1->trigger(); // works again once the way is clear
    QCOMPARE(GameState.demoRunning, quint8(1));
    frmLog->Stop1->trigger();
    endGame();
}

void TestDemo::scriptThatCannotBeErasedStillStops()
{
    PlayFolder folder;
    folder.write("trv.ini", settingsWith("1", "0"));
    QVERIFY(startGame());
    frmLog->Indt1->trigger();
    // Replace the script by a non-empty folder of its name: erasing it fails.
    QFile::remove(demoScriptName);
    QDir().mkpath(demoScriptName + QStringLiteral("/inside"));
    ModalScript script;
    script.then(messageBox(QStringLiteral("OK")));
    script.start();
    frmLog->Stop1->trigger();
    QVERIFY(script.done());
    QCOMPARE(GameState.demoRunning, quint8(0));
    QVERIFY(idleMenu());
    QDir(folder.path(demoScriptName)).removeRecursively();
    endGame();
}

QTEST_MAIN(TestDemo)
#include "tst_demo.moc"
