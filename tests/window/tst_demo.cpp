// tst_demo.cpp: the demonstration on the real window: a whole replay, the stop, the commands
// that must do nothing meanwhile, player moves during the replay, and the failure paths.
#include "support.h"

#include "app/frmlog.h"
#include "app/gamestate.h"
#include "demo/demo.h"
#include "demo/solver.h"
#include "platform/ui/picturebox.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

namespace {

QByteArray settingsWith(const QByteArray &difficulty, const QByteArray &speed)
{
    return settingsFile({{"sound", "off"}, {"game_difficulty", difficulty}, {"intro_speed", speed}});
}

int discsOn(const SlotTable &peg)
{
    return frmLog->darab(peg[0]);
}

// What a screen reader has of the pegs: their descriptions, left to right.
QStringList pegDescriptions()
{
    QStringList descriptions;
    for (int peg = 1; peg <= 3; ++peg)
        descriptions << frmLog->pegPanel(peg)->accessibleDescription();
    return descriptions;
}

// Whether each peg's description counts the discs it holds.
bool pegsDescribed()
{
    for (int peg = 1; peg <= 3; ++peg) {
        const int n = discsOn(frmLog->pegSlots(peg));
        const QString count = n ? QStringLiteral("%1 korong,").arg(n) : QStringLiteral("nincs rajta korong");
        if (!frmLog->pegPanel(peg)->accessibleDescription().startsWith(count))
            return false;
    }
    return true;
}

ino_t inodeOf(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// What the game tells a screen reader wherever the focus is: each showing of its notifications,
// the moves' and the other news'.
class Said : public QObject
{
public:
    Said()
    {
        for (QWidget *voice : frmLog->findChildren<QWidget *>(QStringLiteral("announcer")))
            voice->installEventFilter(this);
        frmLog->findChild<QWidget *>(QStringLiteral("moveAnnouncer"))->installEventFilter(this);
    }

    // The words a screen reader can still read from the news' notifications.
    static QStringList newsHeld()
    {
        QStringList held;
        for (const QWidget *voice : frmLog->findChildren<QWidget *>(QStringLiteral("announcer")))
            held << voice->accessibleName();
        return held;
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            words << static_cast<QWidget *>(watched)->accessibleName();
        return false;
    }

    QStringList words;
};

// The words of a replayed move from its script line, e.g. "21" is "középről balra".
QString moveWords(int number, const QByteArray &line)
{
    static const char *const from[] = {"balról", "középről", "jobbról"};
    static const char *const to[] = {"balra", "középre", "jobbra"};
    return QStringLiteral("%1. lépés, %2 %3")
        .arg(number)
        .arg(QString::fromUtf8(from[line[0] - '1']), QString::fromUtf8(to[line[1] - '1']));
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
    void speeds_data();
    void speeds();
    void stopInTheMiddle();
    void disabledCommandsDoNothing();
    void replayIsHeard_data();
    void replayIsHeard();
    void openMenuStaysOpenDuringReplay();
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
    QTest::addColumn<QByteArray>("leftOver"); // a script that lies in the folder before the start
    QByteArray nineDiscs;
    for (const PegMove &m : solverMoves(9, 2, 1, 3))
        nineDiscs += scriptLine(m);
    QTest::newRow("5 discs") << QByteArray("1") << 5 << QByteArray();
    QTest::newRow("9 discs") << QByteArray("5") << 9 << QByteArray();
    // A window closed during a 9-disc demonstration leaves its script behind.
    QTest::newRow("5 discs over a 9-disc script") << QByteArray("1") << 5 << nineDiscs;
}

void TestDemo::replayRunsToItsEnd()
{
    QFETCH(QByteArray, difficulty);
    QFETCH(int, discs);
    QFETCH(QByteArray, leftOver);
    PlayFolder folder;
    folder.write("trv.ini", settingsWith(difficulty, "1"));
    if (!leftOver.isEmpty())
        folder.write(demoScriptName, leftOver);
    RunningGame game;
    QVERIFY(game.start());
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
}

void TestDemo::bothSidesAreChosen()
{
    PlayFolder folder;
    folder.write("trv.ini", settingsWith("1", "0"));
    RunningGame game;
    QVERIFY(game.start());
    auto firstLineWith = [&](quint32 seed) {
        setDemoSeed(seed);
        frmLog->Indt1->trigger();
        const QByteArray line = folder.read(demoScriptName).left(4);
        frmLog->Stop1->trigger();
        return line;
    };
    // The side follows the seed alone, and some seed sends the stack to each side.
    QSet<QByteArray> firstLines;
    for (quint32 seed = 0; seed < 16; ++seed) {
        const QByteArray line = firstLineWith(seed);
        QCOMPARE(firstLineWith(seed), line);
        firstLines.insert(line);
    }
    setDemoSeed(std::nullopt);
    QCOMPARE(firstLines, (QSet<QByteArray>{"21\r\n", "23\r\n"}));
}

void TestDemo::speeds_data()
{
    QTest::addColumn<int>("speed"); // the stored value
    QTest::addColumn<QString>("item");
    QTest::addColumn<int>("shortcut"); // QKeyCombination::toCombined()
    QTest::addColumn<int>("interval"); // the replay timer's, in ms: never under the 10 ms floor
    QTest::newRow("1") << 1 << "N11" << (Qt::SHIFT | Qt::Key_F1).toCombined() << 10;
    QTest::newRow("2") << 200 << "N21" << (Qt::SHIFT | Qt::Key_F2).toCombined() << 200;
    QTest::newRow("3") << 500 << "N31" << (Qt::SHIFT | Qt::Key_F3).toCombined() << 500;
    QTest::newRow("4") << 700 << "N41" << (Qt::SHIFT | Qt::Key_F4).toCombined() << 700;
    QTest::newRow("5") << 900 << "N51" << (Qt::SHIFT | Qt::Key_F5).toCombined() << 900;
    QTest::newRow("6") << 1200 << "N61" << (Qt::SHIFT | Qt::Key_F6).toCombined() << 1200;
}

void TestDemo::speeds()
{
    QFETCH(int, speed);
    QFETCH(QString, item);
    QFETCH(int, shortcut);
    QFETCH(int, interval);
    const QKeyCombination keys = QKeyCombination::fromCombined(shortcut);
    auto action = [&] { return frmLog->findChild<QAction *>(item); };
    auto replayInterval = [] {
        frmLog->Indt1->trigger();
        const int interval = frmLog->Tkes->isActive() ? frmLog->Tkes->interval() : -1;
        frmLog->Stop1->trigger();
        return interval;
    };
    PlayFolder folder;
    // Loaded from the file.
    folder.write("trv.ini", settingsWith("1", QByteArray::number(speed)));
    RunningGame game;
    QVERIFY(game.start());
    QCOMPARE(GameState.introSpeed, speed);
    QVERIFY(action()->isChecked());
    QCOMPARE(replayInterval(), interval);
    game.end();
    QVERIFY(folder.read("trv.ini").endsWith("intro_speed=" + QByteArray::number(speed) + "\r\n"));

    // Chosen by its shortcut, from a file that stored another speed.
    folder.write("trv.ini", settingsWith("1", speed == 500 ? "200" : "500"));
    QVERIFY(game.start());
    QTest::keyClick(frmLog, keys.key(), keys.keyboardModifiers());
    QCOMPARE(GameState.introSpeed, speed);
    QVERIFY(action()->isChecked());
    QCOMPARE(replayInterval(), interval);
}

void TestDemo::stopInTheMiddle()
{
    PlayFolder folder;
    folder.write("trv.ini", settingsWith("3", "200"));
    RunningGame game;
    QVERIFY(game.start());
    frmLog->Indt1->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(GameState.moveCount >= 2, 20000);
    QTest::keyClick(frmLog, Qt::Key_F4);
    QVERIFY(GameState.demoRunning == 0);
    const int moves = GameState.moveCount;
    const int centre = discsOn(frmLog->centerSlots);
    QVERIFY(centre < 7);
    QVERIFY(!frmLog->Tkes->isActive());
    QCoreApplication::processEvents(); // a tick already queued must not move a disc either
    QCOMPARE(GameState.moveCount, moves); // the board keeps its position
    QCOMPARE(discsOn(frmLog->centerSlots), centre);
    QVERIFY(!folder.exists(demoScriptName));
    QVERIFY(idleMenu());
    QCOMPARE(GameState.gameRunning, quint8(0));
}

void TestDemo::disabledCommandsDoNothing()
{
    PlayFolder folder;
    folder.write("trv.ini", settingsWith("1", "0"));
    RunningGame game;
    QVERIFY(game.start());
    frmLog->Indt1->trigger();
    // A save replaces the file, so an exit save would give it a new inode.
    const ino_t iniBefore = inodeOf(folder.path("trv.ini"));
    const QByteArray script = folder.read(demoScriptName);
    QVERIFY(frmLog->isActiveWindow());
    const QKeyCombination keys[] = {
        Qt::CTRL | Qt::Key_F1, Qt::CTRL | Qt::Key_F2, Qt::CTRL | Qt::Key_F3, Qt::CTRL | Qt::Key_F4,
        Qt::CTRL | Qt::Key_F5, Qt::CTRL | Qt::Key_B, Qt::CTRL | Qt::Key_K, QKeyCombination(Qt::Key_F2),
        Qt::SHIFT | Qt::Key_F1, Qt::SHIFT | Qt::Key_F2, Qt::SHIFT | Qt::Key_F6, QKeyCombination(Qt::Key_F10),
        QKeyCombination(Qt::Key_F3),
    };
    Said said;
    for (const QKeyCombination key : keys) {
        QTest::keyClick(frmLog, key.key(), key.keyboardModifiers());
        // Each refused key says why, once.
        QCOMPARE(said.words, QStringList{QStringLiteral("a bemutató alatt nem lehet")});
        said.words.clear();
    }
    QCOMPARE(GameState.difficulty, quint8(1));
    QCOMPARE(GameState.colorDiscs, quint8(0));
    QCOMPARE(GameState.introSpeed, 0);
    QVERIFY(frmLog->N1Nagyonknny1->isChecked() && frmLog->Ki2->isChecked() && frmLog->N31->isChecked());
    QCOMPARE(GameState.demoRunning, quint8(1));
    QCOMPARE(inodeOf(folder.path("trv.ini")), iniBefore); // no exit save ran
    QCOMPARE(folder.read(demoScriptName), script);  // no new start
    // Still available, and each says what it did: the colours, the sound commands and the stop.
    QTest::keyClick(frmLog, Qt::Key_F7);
    QCOMPARE(GameState.soundOn, quint8(0));
    QTest::keyClick(frmLog, Qt::Key_F6);
    QCOMPARE(GameState.soundOn, quint8(1));
    QTest::keyClick(frmLog, Qt::Key_F7);
    frmLog->Srga1->trigger();
    QCOMPARE(GameState.bgColor, QStringLiteral("clYellow"));
    QTest::keyClick(frmLog, Qt::Key_F4);
    QCOMPARE(GameState.demoRunning, quint8(0));
    // Enabled again: the shortcuts work.
    QTest::keyClick(frmLog, Qt::Key_F5, Qt::ShiftModifier);
    QCOMPARE(GameState.introSpeed, 900);
    QTest::keyClick(frmLog, Qt::Key_F5, Qt::ControlModifier);
    QCOMPARE(GameState.difficulty, quint8(5));
    QTest::keyClick(frmLog, Qt::Key_B, Qt::ControlModifier);
    QTest::keyClick(frmLog, Qt::Key_F4); // no demonstration to stop
    QCOMPARE(said.words, (QStringList{"hang ki", "hang be", "hang ki", "háttérszín: sárga", "bemutató leállítva",
                                      "bemutató: 5. sebesség",
                                      "5 Nagyon nehéz fokozat: a következő játékban 9 korong, legkevesebb 511 lépés",
                                      "színes korong be, a következő játéktól", "nem fut bemutató"}));
}

// The start says what the replay shows, the moves are said at the slow speeds only, and the end
// is told apart from a stop by the player. Ticked by hand: the timer's pace is not the point.
void TestDemo::replayIsHeard_data()
{
    QTest::addColumn<QByteArray>("speed");
    QTest::addColumn<QString>("start");
    QTest::addColumn<bool>("movesSaid");
    QTest::addColumn<bool>("stopped"); // by the player after three moves, or run to the end
    QTest::newRow("speed 6, to the end") << QByteArray("1200") << "bemutató: 5 korong, 6. sebesség" << true << false;
    QTest::newRow("speed 5, stopped") << QByteArray("900") << "bemutató: 5 korong, 5. sebesség" << true << true;
    QTest::newRow("speed 4, to the end") << QByteArray("700") << "bemutató: 5 korong, 4. sebesség" << false << false;
    QTest::newRow("speed 1, stopped") << QByteArray("1") << "bemutató: 5 korong, 1. sebesség" << false << true;
}

void TestDemo::replayIsHeard()
{
    QFETCH(QByteArray, speed);
    QFETCH(QString, start);
    QFETCH(bool, movesSaid);
    QFETCH(bool, stopped);
    PlayFolder folder;
    folder.write("trv.ini", settingsWith("1", speed));
    RunningGame game;
    QVERIFY(game.start());
    Said said;
    frmLog->Indt1->trigger();
    frmLog->Tkes->stop();
    const QList<QByteArray> script = folder.read(demoScriptName).split('\n');
    QStringList expected{start};
    const QStringList startBoard = pegDescriptions();
    const int ticks = stopped ? 3 : 31;
    for (int i = 0; i < ticks; ++i) {
        frmLog->TkesTimer();
        if (movesSaid)
            expected << moveWords(i + 1, script[i]);
    }
    // The moves' words never take the place of the start's.
    QVERIFY(Said::newsHeld().contains(start));
    // Where the moves go unsaid, the pegs keep their words until the end, or their changes
    // would flood the screen reader; where they are said, the pegs follow.
    if (movesSaid)
        QVERIFY(pegsDescribed());
    else
        QCOMPARE(pegDescriptions(), startBoard);
    if (stopped) {
        frmLog->Stop1->trigger();
        expected << QStringLiteral("bemutató leállítva");
    } else {
        frmLog->TkesTimer();
        expected << QStringLiteral("bemutató vége");
    }
    QCOMPARE(GameState.demoRunning, quint8(0));
    QCOMPARE(said.words, expected);
    QVERIFY(pegsDescribed());
    // Nor do the other news: the end leaves the start readable.
    QVERIFY(Said::newsHeld().contains(start));
}

// A menu opened during the replay stays open while moves are made and said, and its item
// still stops the replay.
void TestDemo::openMenuStaysOpenDuringReplay()
{
    PlayFolder folder;
    folder.write("trv.ini", settingsWith("1", "1200"));
    RunningGame game;
    QVERIFY(game.start());
    frmLog->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(frmLog));
    frmLog->Indt1->trigger();
    frmLog->Tkes->stop();
    Said said;
    QTest::keyClick(frmLog, Qt::Key_B, Qt::AltModifier);
    QTRY_VERIFY(frmLog->Bemutat1->isVisible());
    for (int i = 0; i < 3; ++i) {
        frmLog->TkesTimer();
        QCoreApplication::processEvents();
    }
    QCOMPARE(said.words.size(), 3);
    QVERIFY(frmLog->Bemutat1->isVisible());
    QCOMPARE(QApplication::activePopupWidget(), frmLog->Bemutat1);
    frmLog->Bemutat1->setActiveAction(frmLog->Stop1);
    QTest::keyClick(frmLog->Bemutat1, Qt::Key_Return);
    QCOMPARE(GameState.demoRunning, quint8(0));
    QVERIFY(!frmLog->Bemutat1->isVisible());
}

void TestDemo::playerMovesDuringReplay()
{
    PlayFolder folder;
    folder.write("trv.ini", settingsWith("1", "0"));
    RunningGame game;
    QVERIFY(game.start());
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
}

void TestDemo::noSpeedNoTicks()
{
    PlayFolder folder;
    folder.write("trv.ini", settingsWith("1", "250"));
    RunningGame game;
    QVERIFY(game.start());
    QCOMPARE(GameState.introSpeed, 0);
    frmLog->Indt1->trigger();
    QVERIFY(!frmLog->Tkes->isActive());
    QCoreApplication::processEvents();
    QCOMPARE(GameState.moveCount, 0);
    QCOMPARE(discsOn(frmLog->centerSlots), 5);
    frmLog->Stop1->trigger();
    QVERIFY(idleMenu());
}

void TestDemo::noDifficultyNoSolver()
{
    PlayFolder folder;
    folder.write("trv.ini", settingsWith("0", "1"));
    RunningGame game;
    QVERIFY(game.start());
    QCOMPARE(GameState.discCount, quint8(0));
    frmLog->Indt1->trigger();
    QCOMPARE(folder.read(demoScriptName), QByteArray());
    QTRY_VERIFY_WITH_TIMEOUT(GameState.demoRunning == 0, 10000);
    QCOMPARE(GameState.moveCount, 0);
    QVERIFY(idleMenu());
}

void TestDemo::scriptThatCannotBeWrittenLeavesNoDemo()
{
    PlayFolder folder;
    folder.write("trv.ini", settingsWith("1", "1"));
    RunningGame game;
    QVERIFY(game.start());
    QDir().mkdir(demoScriptName); // a folder where the script should go
    const QString box = answerMessageBox([&] { frmLog->Indt1->trigger(); });
    QVERIFY(box.contains(demoScriptName));
    QCOMPARE(GameState.demoRunning, quint8(0));
    QVERIFY(!frmLog->Tkes->isActive());
    QVERIFY(idleMenu());
    QDir().rmdir(demoScriptName);
    frmLog->Indt1->trigger(); // works again once the way is clear
    QCOMPARE(GameState.demoRunning, quint8(1));
    frmLog->Stop1->trigger();
}

void TestDemo::scriptThatCannotBeErasedStillStops()
{
    PlayFolder folder;
    folder.write("trv.ini", settingsWith("1", "0"));
    RunningGame game;
    QVERIFY(game.start());
    frmLog->Indt1->trigger();
    // Replace the script by a non-empty folder of its name: erasing it fails.
    QFile::remove(demoScriptName);
    QDir().mkpath(demoScriptName + QStringLiteral("/inside"));
    const QString box = answerMessageBox([&] { frmLog->Stop1->trigger(); });
    QVERIFY(!box.isNull());
    QCOMPARE(GameState.demoRunning, quint8(0));
    QVERIFY(idleMenu());
    QDir(folder.path(demoScriptName)).removeRecursively();
}

QTEST_MAIN(TestDemo)
#include "tst_demo.moc"
