// tst_board.cpp: the main window and play: layout and menu, whole games by mouse, the move
// rule's refusals, the drag threshold, hover hints, and the game cycle's commands.
#include "support.h"

#include "app/aboutbox.h"
#include "app/frmlog.h"
#include "app/gamestate.h"
#include "platform/pictures/jpeg.h"
#include "platform/ui/dragengine.h"
#include "platform/ui/help.h"
#include "platform/ui/picturebox.h"
#include "store/dlgwin.h"
#include "store/results.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>

namespace {

// Slots are indexed from 0 at the bottom and a peg's discs leave no gap, so the number of discs on
// a peg is also the index of its lowest empty slot: with 3 discs it is slot 3, the fourth one up.
// The peg must have room, since nine discs would index past the nine slots.
PictureBox *firstFree(int number)
{
    return pegSlots(number)[discsOnPeg(number)];
}

} // namespace

// Drives the real main window through mouse events, key presses and menu actions, then checks the
// window's widgets against the global GameState. Each test stands alone: it makes a PlayFolder,
// writes settings or a changed pack if it needs them, and only then starts the game, because both
// have to be there when the game starts. Tests with a _data partner run once per row. A failed
// check returns from the test function at once, and the local objects then clean up.
class TestBoard : public QObject
{
    Q_OBJECT

private slots:
    void layoutAndMenu();
    void colourCommandsChangeOnlyHeaderAndPegs();
    void wholeGame_data();
    void wholeGame();
    void centreStackIsNoCompletion();
    void clockShowsTimeSinceStart();
    void clockIgnoresTheSystemClock();
    void refusals();
    void pressesThatPickNothingUp();
    void dragThreshold();
    void unplaceableMoveStillCounts();
    void hoverHint();
    void newGameAndDifficulty();
    void difficulties_data();
    void difficulties();
    void discOfAnotherHeight();
    void handlerFailureShowsErrorBoxAndGoesOn();
    void helpAndAbout();
};

// No trv.ini is written here, so the window comes up with the values of a new settings file: seven
// discs, grey, sound on. The ticks expected in the table below depend on that.
void TestBoard::layoutAndMenu()
{
    PlayFolder folder;
    RunningGame game;
    QVERIFY(game.start());
    QCOMPARE(frmLog->windowTitle(), QStringLiteral("Velmira"));
    QCOMPARE(frmLog->centralWidget()->size(), QSize(790, 428));
    // The menu bar's height depends on style and font, so it is added as measured; only the area
    // below it has a fixed size.
    QCOMPARE(frmLog->size(), QSize(790, 428 + frmLog->menuBar()->height()));
    QCOMPARE(frmLog->stp->text(), QStringLiteral("0:00:00"));
    // The least number of moves for n discs is 2^n - 1; seven discs give 128 - 1 = 127.
    QCOMPARE(frmLog->lblOsszlep->text(), QStringLiteral(" \\ 127"));
    // Slot 1 is lowest; the stack of seven stands on the centre peg's bottom.
    QCOMPARE(frmLog->img[0]->geometry(), QRect(0, 312, 265, 25));
    // Empty slots are 25 pixels high like the discs, so the ninth lies eight slots above the
    // first: 312 - 8 * 25 = 112.
    QCOMPARE(frmLog->img[8]->geometry(), QRect(0, 112, 265, 25));

    // One expected menu command. The name is the action's object name, the caption is UTF-8 with
    // its & marks, and an empty shortcut means that the command has none.
    struct Item
    {
        const char *name, *caption, *shortcut;
        bool checked, enabled;
    };
    const Item items[] = {
        {"N1Nagyonknny1", "&1 Nagyon könnyű", "Ctrl+F1", false, true},
        {"Knny1", "&2 Könnyű", "Ctrl+F2", false, true},
        {"Kzpes1", "&3 Közepes", "Ctrl+F3", true, true},
        {"NEhz1", "&4 Nehéz", "Ctrl+F4", false, true},
        {"Nagyonnehz1", "5 &Nagyon nehéz", "Ctrl+F5", false, true},
        {"Be2", "&Be", "Ctrl+B", false, true},
        {"Ki2", "&Ki", "Ctrl+K", true, true},
        {"Indt2", "&Indít", "F2", false, true},
        {"Kilps1", "&Kilépés", "F10", false, true},
        {"N11", "&1", "Shift+F1", false, true},
        {"N21", "&2", "Shift+F2", false, true},
        {"N31", "&3", "Shift+F3", true, true},
        {"N41", "&4", "Shift+F4", false, true},
        {"N51", "&5", "Shift+F5", false, true},
        {"N61", "&6", "Shift+F6", false, true},
        {"Indt1", "&Indít", "F3", false, true},
        {"Stop1", "&Stop", "F4", false, false},
        {"Eredmnyek1", "&Eredmények", "F5", false, true},
        {"Szrke1", "&Szürke", "", true, true},
        {"Fehr1", "&Fehér", "", false, true},
        {"Kk1", "&Kék", "", false, true},
        {"Srga1", "&Sárga", "", false, true},
        {"Zld1", "&Zöld", "", false, true},
        {"Be1", "&Be", "F6", true, true},
        {"Ki1", "&Ki", "F7", false, true},
        {"Seg1", "&Játékszabály", "F1", false, true},
        {"Nvjegy1", "&Névjegy", "F12", false, true},
    };
    // The lookup goes by object name, and the null check comes first so that a renamed action
    // fails with its name instead of crashing on the next line.
    for (const Item &item : items) {
        auto *action = frmLog->findChild<QAction *>(QLatin1String(item.name));
        QVERIFY2(action, item.name);
        QCOMPARE(action->text(), QString::fromUtf8(item.caption));
        QCOMPARE(action->shortcut().toString(), QString::fromLatin1(item.shortcut));
        QCOMPARE(action->isChecked(), item.checked);
        QCOMPARE(action->isEnabled(), item.enabled);
    }
    // The menu bar's own entries, in order; "&Eredmények" is a command with no submenu.
    QStringList bar;
    // The texts are gathered and compared as one list, so an extra, missing or misplaced entry
    // fails as well as a wrong caption.
    for (QAction *a : frmLog->menuBar()->actions())
        bar << a->text();
    QCOMPARE(bar, (QStringList{"&Játék", "&Bemutató", "&Eredmények", "&Háttérszín", "H&ang", "&Súgó"}));
    QVERIFY(!frmLog->Eredmnyek1->menu());
    QCOMPARE(frmLog->Fokozat1->title(), QStringLiteral("&Fokozat"));
    QCOMPARE(frmLog->Szneskorong1->title(), QStringLiteral("&Színes korong"));
    QCOMPARE(frmLog->jjtk2->title(), QStringLiteral("&Új játék"));
    QCOMPARE(frmLog->Sebessg1->title(), QStringLiteral("&Sebesség"));
    // The pegs' numbers, which the keys, the move script and these tests go by: 1 the left.
    const std::pair<QWidget *, PictureBox *> pegs[] = {
        {frmLog->pnlLeft, frmLog->bal[0]}, {frmLog->pnlCenter, frmLog->img[0]}, {frmLog->pnlRight, frmLog->jobb[0]}};
    // Pegs are numbered from 1 and the table from 0, hence peg - 1. The parent check ties each
    // lowest slot to the panel it is drawn in, so slots and panels cannot be swapped separately.
    for (int peg = 1; peg <= 3; ++peg) {
        QCOMPARE(frmLog->pegPanel(peg), pegs[peg - 1].first);
        QCOMPARE(frmLog->pegSlots(peg)[0], pegs[peg - 1].second);
        QCOMPARE(frmLog->pegSlots(peg)[0]->parentWidget(), pegs[peg - 1].first);
    }
}

void TestBoard::colourCommandsChangeOnlyHeaderAndPegs()
{
    PlayFolder folder;
    RunningGame game;
    QVERIFY(game.start());
    // Remembered before the command, because the body panel has to keep whatever colour it had,
    // not a particular one.
    const QColor bodyBefore = frmLog->pnlfo->palette().color(QPalette::Window);
    frmLog->Kk1->trigger();
    for (QWidget *panel : {frmLog->pnlLeft, frmLog->pnlCenter, frmLog->pnlRight, frmLog->pnlHead})
        QCOMPARE(panel->palette().color(QPalette::Window), QColor(0, 255, 255));
    QCOMPARE(frmLog->pnlfo->palette().color(QPalette::Window), bodyBefore);
    QVERIFY(frmLog->Kk1->isChecked() && !frmLog->Szrke1->isChecked());
    QCOMPARE(GameState.bgColor, QStringLiteral("clAqua"));
    frmLog->Kk1->trigger(); // the ticked colour again: the same colour and name
    QVERIFY(frmLog->Kk1->isChecked());
    QCOMPARE(GameState.bgColor, QStringLiteral("clAqua"));
    // The settings are saved as the windows are destroyed, so the game must be ended before the
    // file is read. Matching up to the line end also rules out a longer value that merely begins
    // with clAqua.
    game.end();
    QVERIFY(folder.read("trv.ini").contains("bg_color=clAqua\r\n"));
}

// Both outer pegs complete a game, so each is played by mouse and by keys; the key rows also tell
// the main row's digits from the keypad's.
void TestBoard::wholeGame_data()
{
    QTest::addColumn<int>("target");
    QTest::addColumn<PlayBy>("by");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    // The modifiers are wrapped in the flags type because Qt Test checks each value's type against
    // its column, and a bare Qt::NoModifier is of the enum type instead.
    QTest::newRow("left peg, mouse") << 1 << PlayBy::mouse << Qt::KeyboardModifiers(Qt::NoModifier);
    QTest::newRow("right peg, mouse") << 3 << PlayBy::mouse << Qt::KeyboardModifiers(Qt::NoModifier);
    QTest::newRow("left peg, keys of the main row") << 1 << PlayBy::keys << Qt::KeyboardModifiers(Qt::NoModifier);
    QTest::newRow("right peg, keypad") << 3 << PlayBy::keys << Qt::KeyboardModifiers(Qt::KeypadModifier);
}

// Plays the five-disc game to its end in the fewest moves, 2^5 - 1 = 31, and checks what the
// completion dialog and the header show, then that play after completion does not complete the
// game again.
void TestBoard::wholeGame()
{
    QFETCH(int, target);
    QFETCH(PlayBy, by);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    PlayFolder folder;
    folder.write("trv.ini", quietSettings(1));
    RunningGame game;
    QVERIFY(game.start());
    QCOMPARE(GameState.discCount, quint8(5));
    QVERIFY(frmLog->t1->isActive());

    // The script's step writes to these by reference from inside the dialog. They are declared
    // before the script so that they outlive it.
    QString dialogTime, dialogMoves;
    int dialogs = 0;
    ModalScript script;
    script.then(dialogNamed("DlgWin", [&](QWidget *) {
        ++dialogs;
        dialogTime = DlgWin->endtime->text();
        dialogMoves = DlgWin->lbllepes->text();
        // A disc taken by a key has been put before the dialog opens.
        QVERIFY(!frmLog->findChild<QWidget *>(QStringLiteral("keyMarker"))->isVisible());
        DlgWin->reject(); // its close box: nothing is entered
    }));
    // Started before the moves: the dialog is modal and opens inside the last one, so
    // playWholeGame() cannot return until the script has closed it.
    script.start();
    // An empty string means that every move went as expected. Comparing, not just testing for
    // emptiness, prints the reason when one did not.
    QCOMPARE(playWholeGame(5, target, by, modifiers), QString());
    QVERIFY(script.done());
    QCOMPARE(dialogs, 1);
    QCOMPARE(discsOnPeg(target), 5);
    // Either way 31 moves, in the dialog and in the header.
    QCOMPARE(dialogMoves, QStringLiteral("31"));
    QCOMPARE(frmLog->lblLepes->text(), QStringLiteral("31"));
    QCOMPARE(dialogTime, frmLog->stp->text()); // the clock's own last reading
    QVERIFY(!frmLog->t1->isActive());
    QCOMPARE(GameState.gameRunning, quint8(0));

    // After completion moves still count, the clock stays stopped, no second dialog.
    const int other = target == 1 ? 3 : 1;
    // The smallest disc leaves the target and comes back, so the full stack stands there a second
    // time. That makes 31 + 2 = 33 moves, while the count of dialogs must stay at 1.
    dragDisc(topDiscOf(target), firstFree(other));
    dragDisc(topDiscOf(other), firstFree(target));
    QCOMPARE(GameState.moveCount, 33);
    QVERIFY(!frmLog->t1->isActive());
    QCOMPARE(dialogs, 1);
}

// All discs on one peg end the game only on an outer peg. The centre, where they start, must not
// count even when a move completes the stack there.
void TestBoard::centreStackIsNoCompletion()
{
    PlayFolder folder;
    folder.write("trv.ini", quietSettings(1));
    RunningGame game;
    QVERIFY(game.start());
    bool opened = false;
    ModalScript script;
    // This step accepts any modal window and closes it, so a dialog opened by mistake is noted
    // instead of blocking the test. The step is meant to stay unused, which is why done() is not
    // checked.
    script.then({[](QWidget *) { return true; }, [&](QWidget *w) { opened = true; w->close(); }});
    script.start();
    dragDisc(topDiscOf(2), firstFree(1));
    dragDisc(topDiscOf(1), firstFree(2)); // the whole stack back on the centre peg
    QCOMPARE(discsOnPeg(2), 5);
    QCOMPARE(GameState.moveCount, 2);
    QVERIFY(!opened); // the dialog would have opened, modal, inside the last drop
    QVERIFY(frmLog->t1->isActive());
}

void TestBoard::clockShowsTimeSinceStart()
{
    PlayFolder folder;
    folder.write("trv.ini", quietSettings(1));
    RunningGame game;
    QVERIFY(game.start());
    QVERIFY(frmLog->t1->isActive());
    // As if the game had begun an hour, two minutes and five seconds ago: the next tick shows it.
    GameState.startTime = GameClock::now() - std::chrono::seconds(3725);
    // 3725 seconds are 3600 + 2 * 60 + 5, or 1:02:05. Leaving out the last digit allows for a tick
    // that comes up to four seconds late.
    QTRY_VERIFY(frmLog->stp->text().startsWith(QStringLiteral("1:02:0")));
    frmLog->Indt2->trigger(); // a new game's clock starts from nought
    // The label still shows over an hour until it is reset, so reaching nought proves that the new
    // game took a new start time.
    QTRY_COMPARE(frmLog->stp->text(), QStringLiteral("0:00:00"));
}

// Run as tst_board_systemclock, under libfaketime: the system clock is set through the file it
// reads at every call, while the machine's own clocks run on.
void TestBoard::clockIgnoresTheSystemClock()
{
    // Without the variable there is no file through which to shift the system clock, and the test
    // is skipped, not failed.
    const QByteArray offsetFile = qgetenv("FAKETIME_TIMESTAMP_FILE");
    if (offsetFile.isEmpty())
        QSKIP("needs libfaketime; run as tst_board_systemclock");
    // The file is closed when the lambda returns, so the new offset is on disk before the next
    // reading of the clock. A failed check in here leaves only the lambda, not the test.
    auto setSystemClock = [&](const char *offset) {
        QFile file(QString::fromLocal8Bit(offsetFile));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QVERIFY(file.write(offset) > 0);
    };
    // The file may still hold an offset from before, so the test begins from none.
    setSystemClock("+0\n");
    PlayFolder folder;
    folder.write("trv.ini", quietSettings(1));
    RunningGame game;
    QVERIFY(game.start());
    const QDateTime before = QDateTime::currentDateTime();
    setSystemClock("+3h\n");
    // Proves that the shift took effect. Otherwise the checks below would pass without having
    // tested anything.
    QVERIFY2(before.secsTo(QDateTime::currentDateTime()) >= 3 * 3600, "libfaketime is not in effect");
    // Waits for a first tick after the shift. A clock following system time would now show about
    // three hours; the prefix allows only the first minute.
    QTRY_VERIFY(frmLog->stp->text() != QStringLiteral("0:00:00"));
    QVERIFY2(frmLog->stp->text().startsWith(QStringLiteral("0:00:")), qPrintable(frmLog->stp->text()));
    setSystemClock("-1d\n"); // set back before the game began
    // With the system clock now behind the game's start, the display must still change and must
    // not be nought. That catches a clock that stops as well as one that falls back to zero.
    const QString shown = frmLog->stp->text();
    QTRY_VERIFY(frmLog->stp->text() != shown);
    QVERIFY2(frmLog->stp->text().startsWith(QStringLiteral("0:00:")) && frmLog->stp->text() != QStringLiteral("0:00:00"),
             qPrintable(frmLog->stp->text()));
    setSystemClock("+0\n");
}

// Tries each kind of forbidden drop on one fixed board: discs 1 to 3 on the centre, 5 on the left,
// 4 on the right. A refused drop must change neither the move count nor any peg.
void TestBoard::refusals()
{
    PlayFolder folder;
    folder.write("trv.ini", quietSettings(1));
    RunningGame game;
    QVERIFY(game.start());
    // Left: disc 5 (the smallest); right: disc 4.
    dragDisc(topDiscOf(2), firstFree(1));
    dragDisc(topDiscOf(2), firstFree(3));
    QCOMPARE(GameState.moveCount, 2);
    // A null target stands for a release away from every slot.
    struct Case
    {
        const char *what;
        PictureBox *from, *to;
    };
    // The top discs are looked up once, while the table is built. They stay right for all cases
    // because no refused drop moves a disc.
    const Case cases[] = {
        {"same peg", topDiscOf(2), frmLog->centerSlots[4]},
        {"occupied slot of another peg", topDiscOf(2), frmLog->rightSlots[0]},
        {"wider onto narrower", topDiscOf(3), firstFree(1)},
        {"wider onto narrower, a higher empty slot", topDiscOf(3), frmLog->leftSlots[7]},
        {"onto the pole's peg panel, not a slot", topDiscOf(2), nullptr},
    };
    for (const Case &c : cases) {
        PictureBox *to = c.to ? c.to : frmLog->rightSlots[8];
        if (!c.to) {
            // Release over the pole: no slot there.
            const QPoint pole = frmLog->Image3->mapToGlobal(QPoint(11, 20));
            const QPoint start = c.from->mapToGlobal(c.from->rect().center());
            // dragDisc() needs a slot to drop on, so the drag is sent by hand here. A move event
            // names no button of its own and carries the held left button in the last argument;
            // after the release nothing is held.
            sendMouse(c.from, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
            sendMouse(c.from, QEvent::MouseMove, pole, Qt::NoButton, Qt::LeftButton);
            sendMouse(c.from, QEvent::MouseButtonRelease, pole, Qt::LeftButton, Qt::NoButton);
        } else {
            // The drag-over rule is asked directly first, then the same drop is tried with the
            // mouse, so both the rule and the handling of its answer are covered.
            QVERIFY2(!frmLog->img1DragOver(to, c.from), c.what);
            dragDisc(c.from, to);
        }
        // The count is still the 2 from setting up the board. The pegs are checked one by one too,
        // since 1 + 3 + 1 discs could stay five in all while one had changed its peg.
        QVERIFY2(GameState.moveCount == 2, c.what);
        QCOMPARE(discsOnPeg(1), 1);
        QCOMPARE(discsOnPeg(2), 3);
        QCOMPARE(discsOnPeg(3), 1);
    }
    // Any empty slot of an allowed peg accepts, not just the one above the top disc, and the
    // disc still lands right above the top disc.
    QVERIFY(frmLog->img1DragOver(frmLog->rightSlots[6], topDiscOf(1)));
    // Dropped on index 6, the disc must come to rest at index 1, above disc 4. boardIsSound()
    // would fail if it stayed where it was released.
    dragDisc(topDiscOf(1), frmLog->rightSlots[6]);
    QCOMPARE(discsOnPeg(3), 2);
    QVERIFY(boardIsSound());

    // Equal widths never stack; one pixel narrower does.
    PictureBox *probe = frmLog->leftSlots[0];
    // The left peg is empty by now, so its lowest slot can carry a made-up picture without
    // covering a disc of the game. Only the width varies between the two checks; the height stays
    // at 25.
    const int topWidth = topDiscOf(3)->picture().width();
    probe->setPicture(QImage(topWidth, 25, QImage::Format_RGB32));
    QVERIFY(!frmLog->F1(probe, frmLog->rightSlots[5]));
    probe->setPicture(QImage(topWidth - 1, 25, QImage::Format_RGB32));
    QVERIFY(frmLog->F1(probe, frmLog->rightSlots[5]));
}

// Only a left press on a peg's top disc may begin a drag. The engine is a single shared object, so
// every press here is followed by its release and nothing carries over into the next step.
void TestBoard::pressesThatPickNothingUp()
{
    PlayFolder folder;
    folder.write("trv.ini", quietSettings(1));
    RunningGame game;
    QVERIFY(game.start());
    DragEngine &engine = DragEngine::instance();
    PictureBox *top = topDiscOf(2);
    const QPoint at = top->mapToGlobal(top->rect().center());
    for (Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
        sendMouse(top, QEvent::MouseButtonPress, at, button, button);
        QVERIFY(!engine.isPending());
        sendMouse(top, QEvent::MouseButtonRelease, at, button, Qt::NoButton);
    }
    for (PictureBox *slot : {frmLog->centerSlots[0], frmLog->leftSlots[0]}) { // below the top; empty
        // The point (130, 12) is about the middle of a slot 265 wide and 25 high.
        sendMouse(slot, QEvent::MouseButtonPress, slot->mapToGlobal(QPoint(130, 12)), Qt::LeftButton, Qt::LeftButton);
        QVERIFY(!engine.isPending());
        sendMouse(slot, QEvent::MouseButtonRelease, slot->mapToGlobal(QPoint(130, 12)), Qt::LeftButton, Qt::NoButton);
    }
    // A press and a release without moving: nothing moves, nothing counts.
    sendMouse(top, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    // A press on the top disc is pending at once, before any movement. That also shows that the
    // checks above failed to find a pending drag for the right reason, not because presses never
    // arrive.
    QVERIFY(engine.isPending());
    sendMouse(top, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    QVERIFY(!engine.isPending());
    QCOMPARE(GameState.moveCount, 0);
    QCOMPARE(discsOnPeg(2), 5);
}

// A drag begins once the mouse has gone 5 pixels along one axis. Moving by (4, 4) stays a mere
// press although its length is about 5.7, so the axes are measured separately and not added up.
void TestBoard::dragThreshold()
{
    PlayFolder folder;
    folder.write("trv.ini", quietSettings(1));
    RunningGame game;
    QVERIFY(game.start());
    DragEngine &engine = DragEngine::instance();
    PictureBox *top = topDiscOf(2);
    const QPoint at = top->mapToGlobal(top->rect().center());
    sendMouse(top, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    sendMouse(top, QEvent::MouseMove, at + QPoint(4, 4), Qt::NoButton, Qt::LeftButton);
    QVERIFY(engine.isPending() && !engine.isActive());
    sendMouse(top, QEvent::MouseButtonRelease, at + QPoint(4, 4), Qt::LeftButton, Qt::NoButton);
    QVERIFY(!engine.isPending() && !engine.isActive());
    QCOMPARE(GameState.moveCount, 0);

    // One step sideways and one upwards, so that both axes and a negative distance are covered.
    for (QPoint step : {QPoint(5, 0), QPoint(0, -5)}) {
        sendMouse(top, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        sendMouse(top, QEvent::MouseMove, at + step, Qt::NoButton, Qt::LeftButton);
        QVERIFY(engine.isActive());
        // Five pixels from the centre the mouse is still over the disc's own slot, which refuses
        // it, hence the forbidden cursor.
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::ForbiddenCursor);
        // Over an accepting slot the drag cursor shows; Escape cancels without a drop.
        const QPoint over = firstFree(1)->mapToGlobal(QPoint(130, 12));
        sendMouse(top, QEvent::MouseMove, over, Qt::NoButton, Qt::LeftButton);
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::DragMoveCursor);
        QTest::keyClick(frmLog, Qt::Key_Escape);
        QVERIFY(!engine.isActive());
        // An override cursor holds for the whole application, so one left behind would show over
        // every window after the drag.
        QVERIFY(!QGuiApplication::overrideCursor());
        // The button is still down after Escape. Its release over a slot that would have accepted
        // the disc must not drop it after all.
        sendMouse(top, QEvent::MouseButtonRelease, over, Qt::LeftButton, Qt::NoButton);
        QCOMPARE(GameState.moveCount, 0);
    }
}

void TestBoard::unplaceableMoveStillCounts()
{
    PlayFolder folder;
    folder.write("trv.ini", quietSettings(1));
    RunningGame game;
    QVERIFY(game.start());
    dragDisc(topDiscOf(2), firstFree(1)); // smallest disc on the left
    PictureBox *wide = topDiscOf(2);
    // Called directly because a mouse drag would be refused before getting this far. The count
    // goes from 1 to 2 although both pegs keep their discs.
    frmLog->Csere(wide, frmLog->leftSlots); // the wider disc cannot go there
    QCOMPARE(GameState.moveCount, 2);
    QCOMPARE(frmLog->lblLepes->text(), QStringLiteral("2"));
    QCOMPARE(discsOnPeg(1), 1);
    QCOMPARE(discsOnPeg(2), 4);
    QVERIFY(boardIsSound());
}

void TestBoard::hoverHint()
{
    PlayFolder folder;
    folder.write("trv.ini", quietSettings(1));
    RunningGame game;
    QVERIFY(game.start());
    dragDisc(topDiscOf(2), firstFree(1));
    dragDisc(topDiscOf(2), firstFree(3));
    // Three discs on the centre: the top one is at level 3.
    PictureBox *top = topDiscOf(2);
    // A move with no button held is plain hovering, which sets the cursor and the hint but starts
    // no drag.
    sendMouse(top, QEvent::MouseMove, top->mapToGlobal(QPoint(130, 12)), Qt::NoButton, Qt::NoButton);
    QCOMPARE(top->cursor().shape(), Qt::PointingHandCursor);
    // The number is the disc's level from the bottom, not the disc's own number: disc 4, alone on
    // the right peg, gets "1. korong" further down.
    QCOMPARE(top->toolTip(), QStringLiteral("3. korong"));
    PictureBox *below = frmLog->centerSlots[1];
    sendMouse(below, QEvent::MouseMove, below->mapToGlobal(QPoint(130, 12)), Qt::NoButton, Qt::NoButton);
    QCOMPARE(below->cursor().shape(), Qt::ArrowCursor);
    QVERIFY(below->toolTip().isEmpty());
    // A slot that was a top disc loses its hint once it is empty.
    frmLog->img1MouseMove(firstFree(3));
    frmLog->img1MouseMove(topDiscOf(3));
    QCOMPARE(topDiscOf(3)->toolTip(), QStringLiteral("1. korong"));
    // Disc 4 goes onto the wider disc 3 and leaves the right peg empty. Its lowest slot still
    // carries the hint from before, which the next hover has to clear.
    dragDisc(topDiscOf(3), frmLog->centerSlots[6]);
    sendMouse(frmLog->rightSlots[0], QEvent::MouseMove, frmLog->rightSlots[0]->mapToGlobal(QPoint(1, 1)),
              Qt::NoButton, Qt::NoButton);
    QVERIFY(frmLog->rightSlots[0]->toolTip().isEmpty());
}

// Difficulty and disc colouring chosen in mid-game leave the board alone until a new game starts,
// which then takes both, clears the pegs and sets the count back to 0.
void TestBoard::newGameAndDifficulty()
{
    PlayFolder folder;
    folder.write("trv.ini", quietSettings(3));
    RunningGame game;
    QVERIFY(game.start());
    QCOMPARE(discsOnPeg(2), 7);
    dragDisc(topDiscOf(2), firstFree(1));
    // A difficulty chosen during a game waits for the next game.
    frmLog->Nagyonnehz1->trigger();
    QCOMPARE(discsOnPeg(1), 1);
    // Still the value for seven discs; nine discs, from the new game on, make it 2^9 - 1 = 511.
    QCOMPARE(frmLog->lblOsszlep->text(), QStringLiteral(" \\ 127"));
    frmLog->Be2->trigger(); // coloured discs
    frmLog->Indt2->trigger();
    QCOMPARE(discsOnPeg(2), 9);
    QCOMPARE(discsOnPeg(1), 0);
    QCOMPARE(GameState.moveCount, 0);
    QCOMPARE(frmLog->lblLepes->text(), QStringLiteral("0"));
    QCOMPARE(frmLog->lblOsszlep->text(), QStringLiteral(" \\ 511"));
    QVERIFY(boardIsSound());
    // The coloured set, not the plain one.
    const PackMembers members = generatedMembers();
    // Decodes a member of the generated pack for comparison with a slot's picture. An unknown name
    // gives a null image, which equals no real picture, so a misspelt name fails the check.
    auto memberPicture = [&](const QByteArray &name) {
        for (const auto &[memberName, bytes] : members) {
            if (memberName == name)
                return decodeJpeg(bytes, QString::fromLatin1(name));
        }
        return QImage();
    };
    // Index 0 holds disc 1, the widest, and index 8 holds disc 9, so both ends of the stack are
    // compared.
    QCOMPARE(frmLog->centerSlots[0]->picture(), memberPicture("1_c.jpg"));
    QCOMPARE(frmLog->centerSlots[8]->picture(), memberPicture("9_c.jpg"));
    // Were the plain and coloured pictures alike, the two comparisons above would prove nothing.
    QVERIFY(frmLog->centerSlots[0]->picture() != memberPicture("1.jpg"));
    QVERIFY(frmLog->t1->isActive());
    QCOMPARE(GameState.gameRunning, quint8(1));
}

// A difficulty d plays with d + 4 discs, and the least moves follow as 2^discs - 1: difficulty 4
// has 8 discs and 255 moves.
void TestBoard::difficulties_data()
{
    QTest::addColumn<int>("difficulty");
    QTest::addColumn<QString>("item");
    QTest::addColumn<int>("shortcut"); // QKeyCombination::toCombined()
    QTest::addColumn<int>("discs");
    QTest::addColumn<QString>("leastMoves");
    QTest::addColumn<QString>("level");
    QTest::newRow("1") << 1 << "N1Nagyonknny1" << (Qt::CTRL | Qt::Key_F1).toCombined() << 5 << " \\ 31"
                       << "Nagyon Könnyű";
    QTest::newRow("2") << 2 << "Knny1" << (Qt::CTRL | Qt::Key_F2).toCombined() << 6 << " \\ 63" << "Könnyű";
    QTest::newRow("3") << 3 << "Kzpes1" << (Qt::CTRL | Qt::Key_F3).toCombined() << 7 << " \\ 127" << "Közepes";
    QTest::newRow("4") << 4 << "NEhz1" << (Qt::CTRL | Qt::Key_F4).toCombined() << 8 << " \\ 255" << "Nehéz";
    QTest::newRow("5") << 5 << "Nagyonnehz1" << (Qt::CTRL | Qt::Key_F5).toCombined() << 9 << " \\ 511"
                       << "Nagyon Nehéz";
}

// Reaches each difficulty in two ways, from the settings file and by its shortcut, and expects the
// same game from both.
void TestBoard::difficulties()
{
    QFETCH(int, difficulty);
    QFETCH(QString, item);
    QFETCH(int, shortcut);
    QFETCH(int, discs);
    QFETCH(QString, leastMoves);
    QFETCH(QString, level);
    const QKeyCombination keys = QKeyCombination::fromCombined(shortcut);
    // Shared by both ways. A failed check inside is recorded but ends only the lambda, so the test
    // function itself runs on after it.
    auto checkGame = [&] {
        QVERIFY(frmLog->findChild<QAction *>(item)->isChecked());
        QCOMPARE(discsOnPeg(2), discs);
        QCOMPARE(GameState.discCount, quint8(discs));
        QCOMPARE(frmLog->lblOsszlep->text(), leastMoves);
        QCOMPARE(levelName(frmLog->gameDifficulty), level);
        QVERIFY(boardIsSound());
    };
    PlayFolder folder;
    // Loaded from the file.
    folder.write("trv.ini", quietSettings(difficulty));
    RunningGame game;
    QVERIFY(game.start());
    checkGame();
    game.end();
    // The line breaks on both sides pin down the whole line, so neither a longer key nor a longer
    // number can match.
    QVERIFY(folder.read("trv.ini").contains("\r\ngame_difficulty=" + QByteArray::number(difficulty) + "\r\n"));

    // Chosen by its shortcut, from a file that stored another difficulty; the next game has it.
    folder.write("trv.ini", quietSettings(difficulty == 3 ? 1 : 3));
    QVERIFY(game.start());
    QTest::keyClick(frmLog, keys.key(), keys.keyboardModifiers());
    // The setting changes as soon as the shortcut is pressed, but the discs follow only with the
    // new game that F2 starts.
    QCOMPARE(GameState.difficulty, quint8(difficulty));
    QTest::keyClick(frmLog, Qt::Key_F2);
    checkGame();
}

void TestBoard::discOfAnotherHeight()
{
    // A hand-made pack whose smallest disc is 40 pixels high: its slot takes the picture's
    // height wherever the disc goes, and the slots above it move up.
    PlayFolder folder;
    PackMembers members = generatedMembers();
    // 100 pixels wide, so that it is narrower than disc 4, onto which it is moved at the end. JPEG
    // may alter the colour slightly but keeps the size, and only the size matters here.
    QImage tall(100, 40, QImage::Format_RGB32);
    tall.fill(Qt::darkRed);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(tall.save(&buffer, "JPG"));
    // The bytes are replaced in place, which keeps the members in their index order.
    for (auto &member : members) {
        if (member.first == "5.jpg")
            member.second = jpeg;
    }
    // The current directory is the play folder, so this puts the changed pack where the game looks
    // for it. It has to happen before the start.
    writePack(QDir::currentPath(), members);
    folder.write("trv.ini", quietSettings(1));
    RunningGame game;
    QVERIFY(game.start());
    // A slot's top is the peg's bottom edge, 337, less all the heights up to and including its
    // own. Four discs of 25 and the tall one give 337 - 100 - 40 = 197; the empty slot above lies
    // at 172.
    QCOMPARE(frmLog->centerSlots[4]->geometry(), QRect(0, 337 - 4 * 25 - 40, 265, 40));
    QCOMPARE(frmLog->centerSlots[5]->geometry(), QRect(0, 337 - 5 * 25 - 40, 265, 25));
    dragDisc(topDiscOf(2), firstFree(1));
    // On an empty peg the tall disc's top is at 337 - 40 = 297, and the eight slots above it, 25
    // high each, reach up to 297 - 200 = 97.
    QCOMPARE(frmLog->leftSlots[0]->geometry(), QRect(0, 297, 265, 40));
    QCOMPARE(frmLog->leftSlots[1]->geometry(), QRect(0, 272, 265, 25));
    QCOMPARE(frmLog->leftSlots[8]->y(), 297 - 8 * 25);
    QVERIFY(boardIsSound());
    dragDisc(topDiscOf(2), firstFree(3));
    dragDisc(topDiscOf(1), firstFree(3)); // onto the wider disc 4 on the right
    // Disc 4 lies underneath with its usual 25 pixels, so the tall disc's top is at 337 - 25 - 40
    // = 272 and the next slot's at 247.
    QCOMPARE(frmLog->rightSlots[1]->geometry(), QRect(0, 337 - 25 - 40, 265, 40));
    QCOMPARE(frmLog->rightSlots[2]->y(), 337 - 25 - 40 - 25);
    QVERIFY(boardIsSound());
}

// An error thrown up by a menu command must end in a message box that names the bad picture, with
// the program still usable afterwards.
void TestBoard::handlerFailureShowsErrorBoxAndGoesOn()
{
    // Disc 9 is not a picture: only a new game at the highest difficulty asks for it.
    PlayFolder folder;
    PackMembers members = generatedMembers();
    for (auto &member : members) {
        if (member.first == "9.jpg")
            member.second = "this is no picture";
    }
    writePack(QDir::currentPath(), members);
    // Five discs at the start, so the broken picture is not needed yet and the game comes up
    // normally.
    folder.write("trv.ini", quietSettings(1));
    RunningGame game;
    QVERIFY(game.start());
    frmLog->Nagyonnehz1->trigger();
    // The box is modal and opens inside the command, so the answer has to be arranged around the
    // call. If no box opened, the result would be a null string and the next check would fail.
    const QString box = answerMessageBox([&] { frmLog->Indt2->trigger(); });
    QVERIFY2(box.contains(QStringLiteral("9.jpg")), qPrintable(box));
    // The program goes on: the menu works, the window is there.
    frmLog->Fehr1->trigger();
    QCOMPARE(GameState.bgColor, QStringLiteral("clWhite"));
    QVERIFY(frmLog->isVisible());
    // Six discs do not need disc 9. A full stack of six shows that the failed new game left
    // nothing behind that hinders the next one.
    frmLog->Knny1->trigger();
    frmLog->Indt2->trigger();
    QCOMPARE(discsOnPeg(2), 6);
}

void TestBoard::helpAndAbout()
{
    PlayFolder folder;
    folder.write("trv.ini", quietSettings(1));
    RunningGame game;
    QVERIFY(game.start());
    frmLog->Seg1->trigger();
    QVERIFY(helpViewer() && helpViewer()->isVisible());
    // The help window must not be modal, so that the game can be played while it is open.
    QVERIFY(!helpViewer()->isModal());
    QVERIFY(helpViewer()->windowTitle().contains(QStringLiteral("Velmira")));
    helpViewer()->close();
    // The name is relative and the current directory is the play folder, so only the test's own
    // copy is removed.
    QFile::remove(QStringLiteral("tarvohelp.hlp"));
    frmLog->Seg1->trigger(); // a missing file gets the viewer's own message
    QTRY_VERIFY(helpViewer() && helpViewer()->isVisible());
    helpViewer()->close();

    // The about box is made at its first showing and shown again after that, the same box.
    QVERIFY(!AboutBox);
    const TAboutBox *first = nullptr;
    // Two showings: the first creates the box, the second must find the same object again.
    for (int showing = 0; showing < 2; ++showing) {
        ModalScript script;
        script.then(dialogNamed("AboutBox", [](QWidget *w) {
            QCOMPARE(w->windowTitle(), QStringLiteral("About"));
            QTest::keyClick(w, Qt::Key_Return); // the OK button is the default
        }));
        // Started before the command, which does not return until the modal box has been closed.
        script.start();
        frmLog->Nvjegy1->trigger();
        QVERIFY(script.done());
        // Closing only hides the box. The pointer must stay valid, or the second showing could not
        // use it again.
        QVERIFY(AboutBox && !AboutBox->isVisible());
        if (!first)
            first = AboutBox;
        QCOMPARE(AboutBox, first);
    }
}

// Supplies main() with a QApplication and runs the private slots. The class is defined in this
// source file, so its moc output has to be included below it, or the program would not link.
QTEST_MAIN(TestBoard)
#include "tst_board.moc"
