// tst_controls.cpp: every window answers keys and clicks as the game's controls do, not as Qt's
// defaults would: one table per window, each row an action and what it must (not) do.
#include "support.h"

#include "app/aboutbox.h"
#include "app/frmlog.h"
#include "app/gamestate.h"
#include "platform/ui/application.h"
#include "platform/ui/help.h"
#include "platform/ui/picturebox.h"
#include "store/dlgwin.h"
#include "store/frmed.h"
#include "store/frmered.h"
#include "store/results.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProxyStyle>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QTableWidget>
#include <QTextEdit>
#include <QTest>

#include <functional>

namespace {

// Raw text of a trv.ini that the tests write before startGame(). Difficulty 1 gives the five-disc
// game that the main window rows and the replay count on, and intro_speed 1 asks for a replay step
// below the 10 ms floor.
const QByteArray easy = settingsFile({{"sound", "off"}, {"game_difficulty", "1"}, {"intro_speed", "1"}});

// Builds one fixed-width record of eredm.dat: 30 bytes of name, then 15 each for time, moves and
// difficulty, 75 in all. leftJustified() pads but does not cut, so a name over 30 bytes would
// shift the later fields. The difficulty is spelled in single bytes, \xF6 for ö and \xFB for ű, so
// it keeps one byte per letter.
QByteArray record(const QByteArray &name)
{
    return name.leftJustified(30, ' ') + QByteArray("0:00:01").leftJustified(15, ' ')
           + QByteArray("31").leftJustified(15, ' ') + QByteArray("Nagyon K\xF6nny\xFB").leftJustified(15, ' ');
}

// Sums up the result table in memory as the first letters of its names, in table order. With
// one-letter names, "abde" therefore says both that "c" has gone and that the rest kept their
// order.
QByteArray names()
{
    QByteArray n;
    for (int i = 0; i < resultCount; ++i)
        n += results[i].playerName[0];
    return n;
}

// Keys go where the focus is, as the keyboard's do.
void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // With no focused widget there is nothing to send to. QVERIFY then records a failure but
    // returns from this helper alone, so the calling action still runs on to its next step.
    QWidget *target = QApplication::focusWidget();
    QVERIFY(target);
    QTest::keyClick(target, k, modifiers);
}

// Types a character where the focus is. It is apart from key() because the char overload of
// keyClick gives the event its text as well, which typed input such as a table's search by letter
// depends on.
void letter(char c)
{
    QWidget *target = QApplication::focusWidget();
    QVERIFY(target);
    QTest::keyClick(target, c);
}

// The point is in the coordinates of the grid's viewport, so mouse events that use it must go to
// grid->viewport(), not to the grid, whose origin also takes in the headings.
QPoint cellCentre(int row, int column)
{
    return frmEred->grid->visualRect(frmEred->grid->model()->index(row, column)).center();
}

// Null both when no modal window is active and when the active one is of another kind, so a null
// result does not mean that all dialogs are closed.
QMessageBox *messageBoxShown()
{
    return qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
}

// One named action. The name joins it to a row of the matching _data function, which holds what is
// expected; a new case needs an entry in both places.
struct Row
{
    // Compared as UTF-8 with the current data tag, so names such as "Enter on Töröl" must be
    // spelled alike in both tables.
    const char *name;
    std::function<void()> act;
};

// The table's rows are named in _data and looked up here; a row's expectation is its columns.
template <size_t N>
const Row &rowNamed(const Row (&rows)[N], const QString &name)
{
    // The first match wins, so a name repeated within one table would hide the later action.
    for (const Row &row : rows)
        if (name == QString::fromUtf8(row.name))
            return row;
    // A tag without an action is a mistake in the tables, not in the game: qFatal() ends the whole
    // run. It does not return, which is why no value follows.
    qFatal("no row %s", qPrintable(name));
}

// ---- results window: five records a..e, the current cell on "c" (table row 2), last column ----

const Row resultsRows[] = {
    {"heading click, Delete", [] {
         QHeaderView *heading = frmEred->grid->horizontalHeader();
         QTest::mouseClick(heading->viewport(), Qt::LeftButton, {}, QPoint(heading->sectionViewportPosition(0) + 20, 12));
         // In a plain Qt table a click on a heading selects the column and can move the current
         // cell to the top. Here row 2 must stay current, so that Delete takes "c" and leaves
         // "abde".
         QCOMPARE(frmEred->grid->currentRow(), 2);
         key(Qt::Key_Delete);
     }},
    {"heading double-click, Delete", [] {
         QHeaderView *heading = frmEred->grid->horizontalHeader();
         // The second heading is used here, and the row is not checked before Delete: "abde" with
         // row 2 current afterwards shows that the double-click moved nothing.
         QTest::mouseDClick(heading->viewport(), Qt::LeftButton, {}, QPoint(heading->sectionViewportPosition(1) + 10, 12));
         key(Qt::Key_Delete);
     }},
    {"Tab leaves the grid, Delete", [] {
         key(Qt::Key_Tab);
         // Qt's tables by default take Tab to step from cell to cell; here it must go on to the
         // Bezár button. Delete is then pressed with that button focused and must still remove the
         // current record.
         QCOMPARE(QApplication::focusWidget(), frmEred->BitBtn1);
         key(Qt::Key_Delete);
     }},
    {"Shift+Tab leaves the grid, Delete", [] {
         key(Qt::Key_Backtab, Qt::ShiftModifier);
         // Going backwards from the grid reaches the other button, Töröl; Delete from there has
         // the same effect as from the grid.
         QCOMPARE(QApplication::focusWidget(), frmEred->BitBtn2);
         key(Qt::Key_Delete);
     }},
    {"a letter, Delete", [] {
         // Column 0 holds the names, so Qt's search by typed letter could find "e" in row 4 from
         // here. If it did, Delete would leave "abcd" instead of the expected "abde".
         frmEred->grid->setCurrentCell(2, 0);
         letter('e');
         key(Qt::Key_Delete);
     }},
    {"Space on a range, Delete", [] {
         // Starts on "b" and reaches down two rows with Shift, to where "d" stands. Just "b" may
         // go, leaving "acde": neither the range nor Space may make Delete take several records.
         frmEred->grid->setCurrentCell(1, 0);
         key(Qt::Key_Down, Qt::ShiftModifier);
         key(Qt::Key_Down, Qt::ShiftModifier);
         key(Qt::Key_Space);
         key(Qt::Key_Delete);
     }},
    {"Ctrl+A, Delete", [] {
         // Qt's select-all would mark the five records, yet Delete must still remove just the
         // current one, "c".
         key(Qt::Key_A, Qt::ControlModifier);
         key(Qt::Key_Delete);
     }},
    {"right-click on a row, Delete", [] {
         // The right button is pressed over "a", but the current row must stay on "c", which is
         // the record Delete then takes.
         QTest::mouseClick(frmEred->grid->viewport(), Qt::RightButton, {}, cellCentre(0, 0));
         key(Qt::Key_Delete);
     }},
    {"press below the rows, drag onto a row, Delete", [] {
         QWidget *cells = frmEred->grid->viewport();
         // Three pixels above the viewport's lower edge, in the blank space under the last row.
         // The next check proves that no cell lies there; otherwise the press would be an ordinary
         // click on a row.
         const QPoint below(cellCentre(5, 1).x(), cells->height() - 3);
         QVERIFY(!frmEred->grid->indexAt(below).isValid());
         QTest::mousePress(cells, Qt::LeftButton, {}, below);
         // Built by hand so that it states the left button as held, which is what makes the move a
         // drag. A move is not caused by a button, hence NoButton as the first of the two.
         QMouseEvent move(QEvent::MouseMove, QPointF(cellCentre(0, 0)), QPointF(cells->mapToGlobal(cellCentre(0, 0))),
                          Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
         QApplication::sendEvent(cells, &move);
         QTest::mouseRelease(cells, Qt::LeftButton, {}, cellCentre(0, 0));
         key(Qt::Key_Delete);
     }},
    {"wheel, Delete", [] {
         // An angle of -120 is one notch of a usual wheel, turned downwards. The event goes to the
         // viewport over row 0 and must not change the current row.
         QWheelEvent wheel(QPointF(cellCentre(0, 0)), QPointF(frmEred->grid->viewport()->mapToGlobal(cellCentre(0, 0))),
                           QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
         QApplication::sendEvent(frmEred->grid->viewport(), &wheel);
         key(Qt::Key_Delete);
     }},
    {"Enter on the grid", [] { key(Qt::Key_Return); }},
    {"Enter on Töröl", [] {
         // Töröl deletes the current record and leaves the window open. This row uses the Enter of
         // the number pad, which Qt reports as a key apart from Return.
         frmEred->BitBtn2->setFocus();
         key(Qt::Key_Enter, Qt::KeypadModifier);
     }},
    {"Enter on Bezár", [] {
         frmEred->BitBtn1->setFocus();
         key(Qt::Key_Return);
     }},
    {"Space on Bezár", [] {
         frmEred->BitBtn1->setFocus();
         key(Qt::Key_Space);
     }},
    {"Escape on the grid", [] { key(Qt::Key_Escape); }},
    // A mnemonic presses its button as a short animation: the click comes when it lets go,
    // however long a busy machine takes to get there.
    {"Alt+T", [] {
         key(Qt::Key_T, Qt::AltModifier);
         // Proves that the mnemonic reached the button before the wait begins; without it, a key
         // that did nothing would pass the wait at once.
         QVERIFY(frmEred->BitBtn2->isDown());
         QTRY_VERIFY_WITH_TIMEOUT(!frmEred->BitBtn2->isDown(), 30000);
     }},
    {"Alt+B", [] {
         key(Qt::Key_B, Qt::AltModifier);
         // The same wait as for Alt+T, but here the click that follows closes the window and
         // leaves all five records.
         QVERIFY(frmEred->BitBtn1->isDown());
         QTRY_VERIFY_WITH_TIMEOUT(!frmEred->BitBtn1->isDown(), 30000);
     }},
    {"click on a row, Delete", [] {
         // A left click does move the current row, unlike the right click above: row 4 is "e", so
         // "abcd" remains.
         QTest::mouseClick(frmEred->grid->viewport(), Qt::LeftButton, {}, cellCentre(4, 1));
         key(Qt::Key_Delete);
     }},
    {"double-click on a row, Delete", [] {
         // Row 3 is "d". The double-click must select it and no more, so that Delete still reaches
         // the grid rather than a cell's editor.
         QTest::mouseDClick(frmEred->grid->viewport(), Qt::LeftButton, {}, cellCentre(3, 1));
         key(Qt::Key_Delete);
     }},
    {"arrow down, Delete", [] {
         // From "c" to "d", so Delete leaves "abce" with row 3 current, now holding "e".
         key(Qt::Key_Down);
         key(Qt::Key_Delete);
     }},
    {"close box", [] { frmEred->close(); }},
};

// ---- completion dialog, question box, name entry, about box ----

const Row completionRows[] = {
    {"Escape", [] { key(Qt::Key_Escape); }},
    {"a letter", [] { letter('o'); }},
    {"Enter", [] { key(Qt::Key_Return); }},
    {"Space on OK", [] { key(Qt::Key_Space); }},
    {"close box", [] { DlgWin->close(); }},
};

// Answers to the question box. The close box goes through activeModalWidget() because the question
// has no global pointer of its own, as the game's dialogs have.
const Row questionRows[] = {
    {"Enter", [] { key(Qt::Key_Return); }},
    {"Escape", [] { key(Qt::Key_Escape); }},
    {"letter y", [] { letter('y'); }},
    {"letter n", [] { letter('n'); }},
    {"close box", [] { QApplication::activeModalWidget()->close(); }},
};

// Actions in the name entry, which start with the focus in Edit1. One Tab must reach BitBtn1, so
// that Space presses it rather than typing a blank into the name.
const Row entryRows[] = {
    {"Escape", [] { key(Qt::Key_Escape); }},
    {"Enter", [] { key(Qt::Key_Return); }},
    {"Tab, Space", [] {
         key(Qt::Key_Tab);
         QCOMPARE(QApplication::focusWidget(), frmED->BitBtn1);
         key(Qt::Key_Space);
     }},
    {"close box", [] { frmED->close(); }},
};

// Actions in the about box, starting from its OK button. Escape and a letter must leave it open,
// while Enter, Space and the close box end it.
const Row aboutRows[] = {
    {"Escape", [] { key(Qt::Key_Escape); }},
    {"a letter", [] { letter('o'); }},
    {"Enter", [] { key(Qt::Key_Return); }},
    {"Space", [] { key(Qt::Key_Space); }},
    {"close box", [] { AboutBox->close(); }},
};

// ---- the main window: a new 5-disc game ----

PictureBox *slot(const SlotTable &peg, int level)
{
    // Levels count from 1 at the bottom, the table's indexes from 0. With five discs on the centre
    // peg, level 5 is its top disc, at index 4.
    return peg[level - 1];
}

// Presses at the middle of a disc or slot. The type can be changed because Qt delivers the second
// of two quick presses as a double-click event in place of a press.
void press(PictureBox *at, Qt::MouseButton button, QEvent::Type type = QEvent::MouseButtonPress)
{
    sendMouse(at, type, at->mapToGlobal(at->rect().center()), button, button);
}

// The event goes to the box that took the press, as Qt's mouse grab would have it, while its
// position lies over the other box. No button is held any more, hence NoButton at the end.
void release(PictureBox *pressed, PictureBox *over, Qt::MouseButton button)
{
    sendMouse(pressed, QEvent::MouseButtonRelease, over->mapToGlobal(over->rect().center()), button, Qt::NoButton);
}

// Like release(), sent to the box that was pressed wherever the pointer now is. The buttons still
// held go in the last argument, which tells a drag from plain hovering.
void moveTo(PictureBox *pressed, QPoint global, Qt::MouseButtons buttons)
{
    sendMouse(pressed, QEvent::MouseMove, global, Qt::NoButton, buttons);
}

// A click on the top disc, then a second press within the double-click interval, dragged.
void clickThenDrag(Qt::MouseButton button)
{
    // Five discs stand on the centre peg, so level 5 is the one that can move; the empty left peg
    // takes it at level 1.
    PictureBox *top = slot(frmLog->centerSlots, 5);
    PictureBox *target = slot(frmLog->leftSlots, 1);
    press(top, button);
    release(top, top, button);
    // The second press arrives as a double-click and must still begin a drag. With the left button
    // the result is one disc on the left peg and one move; with the right button, none of either.
    press(top, button, QEvent::MouseButtonDblClick);
    // A short step comes first and the long one to the other peg after it, as a hand would move
    // the mouse, before the button is let go over the target.
    moveTo(top, top->mapToGlobal(top->rect().center()) + QPoint(8, -8), button);
    moveTo(top, target->mapToGlobal(target->rect().center()), button);
    release(top, target, button);
}

const Row mainRows[] = {
    {"click, second press drags", [] { clickThenDrag(Qt::LeftButton); }},
    {"right click, second right press", [] { clickThenDrag(Qt::RightButton); }},
    {"Escape during the drag", [] {
         // Escape falls between the drag and the release. The release over the left peg must then
         // drop nothing: no disc there and a move count of 0.
         PictureBox *top = slot(frmLog->centerSlots, 5);
         PictureBox *target = slot(frmLog->leftSlots, 1);
         press(top, Qt::LeftButton);
         moveTo(top, target->mapToGlobal(target->rect().center()), Qt::LeftButton);
         QTest::keyClick(frmLog, Qt::Key_Escape);
         release(top, target, Qt::LeftButton);
     }},
    {"keys Enter Space Tab a Escape", [] {
         // Sent to the main window itself instead of through key(), so these rows do not depend on
         // which widget has the focus. The keys may neither open a window nor count a move.
         for (Qt::Key k : {Qt::Key_Return, Qt::Key_Space, Qt::Key_Tab, Qt::Key_A, Qt::Key_Escape, Qt::Key_Down})
             QTest::keyClick(frmLog, k);
     }},
    {"wheel on the top disc", [] {
         // The notch is sent to the disc's own box rather than to the window, since that is the
         // widget under the pointer.
         PictureBox *top = slot(frmLog->centerSlots, 5);
         QWheelEvent wheel(QPointF(top->rect().center()), QPointF(top->mapToGlobal(top->rect().center())), QPoint(),
                           QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
         QApplication::sendEvent(top, &wheel);
     }},
    {"Alt+E", [] { QTest::keyClick(frmLog, Qt::Key_E, Qt::AltModifier); }},
};

} // namespace

// Qt Test runs the private slots in the order declared here, and a slot with a partner ending in
// _data once for each row of that partner. Several slots share their name with a function that
// hands out a window, such as completionDialog(); inside the class the plain name means the slot,
// so the window needs the leading "::".
class TestControls : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void resultsWindow_data();
    void resultsWindow();
    void headingsStandWhereTheCellsStand();
    void completionDialog_data();
    void completionDialog();
    void question_data();
    void question();
    void nameEntry_data();
    void nameEntry();
    void aboutBox_data();
    void aboutBox();
    void windowsReadWhenTheyOpen();
    void resultsTableIsReadOnEntry();
    void helpKeysScrollTheView();
    void errorBox_data();
    void errorBox();
    void mainWindow_data();
    void mainWindow();
    void qtTextsAreHungarian();
    void replayAtTheFastestSpeedKeepsTheTimerFloor();
    void windowsOpenOnTheScreen();
    void dialogsAreCentredOnAScreenAwayFromTheOrigin();
};

// Qt Test calls this after each test function and after each data row, also when a check failed or
// the test was skipped. It also follows helpKeysScrollTheView(), which starts no game, so
// endGame() has to cope with that.
void TestControls::cleanup()
{
    endGame();
}

// Where "c" is deleted, the current row stays 2 and now holds "d". The values of a row must follow
// the order of the columns added here.
void TestControls::resultsWindow_data()
{
    QTest::addColumn<QByteArray>("left"); // the records that remain
    QTest::addColumn<bool>("open");       // the window still open after the action
    QTest::addColumn<int>("current");     // the current row afterwards, -1 unchecked
    // Turns the plain text into a QByteArray, since the streamed types must match those of the
    // columns exactly.
    auto row = [](const char *name, const char *left, bool open, int current) {
        QTest::newRow(name) << QByteArray(left) << open << current;
    };
    row("heading click, Delete", "abde", true, 2);
    row("heading double-click, Delete", "abde", true, 2);
    row("Tab leaves the grid, Delete", "abde", true, 2);
    row("Shift+Tab leaves the grid, Delete", "abde", true, 2);
    row("a letter, Delete", "abde", true, 2);
    // The range leaves open where the current cell ends up, so -1 turns off that check and the
    // remaining names alone decide.
    row("Space on a range, Delete", "acde", true, -1);
    row("Ctrl+A, Delete", "abde", true, 2);
    row("right-click on a row, Delete", "abde", true, 2);
    row("press below the rows, drag onto a row, Delete", "abde", true, 2);
    row("wheel, Delete", "abde", true, 2);
    // Enter on the grid must do nothing: no record goes, and the window does not close as it would
    // if a default button took the key.
    row("Enter on the grid", "abcde", true, 2);
    row("Enter on Töröl", "abde", true, 2);
    row("Enter on Bezár", "abcde", false, 2);
    row("Space on Bezár", "abcde", false, 2);
    row("Escape on the grid", "abcde", false, 2);
    row("Alt+T", "abde", true, 2);
    row("Alt+B", "abcde", false, 2);
    // The last record is the one removed, so no row is named as current afterwards.
    row("click on a row, Delete", "abcd", true, -1);
    row("double-click on a row, Delete", "abce", true, 3);
    row("arrow down, Delete", "abce", true, 3);
    row("close box", "abcde", false, 2);
}

// Opens the results over five records, does one action and compares what remains. What the dialog
// shows is copied into locals inside the script's step and checked after the window has closed.
void TestControls::resultsWindow()
{
    QFETCH(QByteArray, left);
    QFETCH(bool, open);
    QFETCH(int, current);
    const Row &action = rowNamed(resultsRows, QString::fromUtf8(QTest::currentDataTag()));
    PlayFolder folder;
    // Both files must be in place before startGame(), so that the game finds the difficulty and
    // the five records.
    folder.write("trv.ini", easy);
    folder.write("eredm.dat", record("a") + record("b") + record("c") + record("d") + record("e"));
    QVERIFY(startGame());
    bool stayedOpen = false;
    int currentAfter = -1;
    ModalScript script;
    script.then(dialogNamed("frmEred", [&](QWidget *) {
        QTableWidget *grid = frmEred->grid;
        // Row 2 is "c" and column 3 the last one. This is the common starting point of the table's
        // actions; those that need another cell set it themselves.
        grid->setCurrentCell(2, 3);
        grid->setFocus();
        // Focus may come only after some turns of the event loop, and the actions send their keys
        // to whatever has it, so this waits until it is on the grid.
        QTRY_COMPARE(QApplication::focusWidget(), grid);
        action.act();
        // Lets events already posted by the action take effect before the window's state is read.
        QApplication::processEvents();
        stayedOpen = frmEred->isVisible();
        currentAfter = grid->currentRow();
        // An action that leaves the window open would also leave the menu call below waiting, so
        // the step closes it with Bezár.
        if (stayedOpen)
            frmEred->BitBtn1->click();
    }));
    // The script must be running before the menu action, because the lines after the trigger are
    // reached only once the window has closed.
    script.start(10000);
    frmLog->Eredmnyek1->trigger();
    QVERIFY(script.done());
    QCOMPARE(names(), left);
    QCOMPARE(stayedOpen, open);
    if (current >= 0)
        QCOMPARE(currentAfter, current);
}

// The heading row's texts begin at the left of their column, as the cells' texts do.
void TestControls::headingsStandWhereTheCellsStand()
{
    PlayFolder folder;
    folder.write("trv.ini", easy);
    folder.write("eredm.dat", record("W"));
    QVERIFY(startGame());
    int headingInk = -1, cellInk = -1;
    // Finds how far from an area's left edge its text begins. It goes through the pixel columns
    // from left to right and returns the first that holds a pixel more than 80 grey levels darker
    // than the background: on a background of 240, anything below 160. It gives -1 if there is
    // none.
    auto firstInk = [](const QImage &image, QRect area) {
        // The background is sampled near the right edge at mid-height, which works as long as the
        // text stands to the left and does not fill the column.
        const QRgb background = image.pixel(area.right() - 2, area.center().y());
        // One pixel is left out at each side, and three above and below in the inner loop, so that
        // grid lines and borders do not count as text.
        for (int x = area.left() + 1; x < area.right() - 1; ++x)
            for (int y = area.top() + 3; y < area.bottom() - 3; ++y)
                if (qGray(image.pixel(x, y)) + 80 < qGray(background))
                    return x - area.left();
        return -1;
    };
    ModalScript script;
    script.then(dialogNamed("frmEred", [&](QWidget *) {
        QHeaderView *heading = frmEred->grid->horizontalHeader();
        // The second column: the first one's cell is the selected current cell.
        const QImage headingImage = heading->grab().toImage();
        headingInk = firstInk(headingImage, QRect(heading->sectionViewportPosition(1), 0, heading->sectionSize(1),
                                                   heading->height()));
        const QImage cells = frmEred->grid->viewport()->grab().toImage();
        // The index (0, 1) is the time of the only record. visualRect() uses viewport coordinates,
        // which is why the viewport is grabbed and not the whole grid.
        cellInk = firstInk(cells, frmEred->grid->visualRect(frmEred->grid->model()->index(0, 1)));
        frmEred->BitBtn1->click();
    }));
    script.start(10000);
    frmLog->Eredmnyek1->trigger();
    QVERIFY(script.done());
    // Comes before the comparison because two failed searches, -1 and -1, would differ by 0 and
    // pass it.
    QVERIFY2(headingInk >= 0 && cellInk >= 0, "no text drawn");
    // Up to six pixels of difference are allowed, as a heading and a cell may have different
    // margins: 5 and 9 pass, 4 and 12 do not.
    QVERIFY2(qAbs(headingInk - cellInk) <= 6, qPrintable(QStringLiteral("heading text at %1, cell text at %2")
                                                             .arg(headingInk).arg(cellInk)));
}

// Pressing OK by Enter or Space leads on to the question; the close box ends the dialog without
// asking. Escape and a letter do neither.
void TestControls::completionDialog_data()
{
    QTest::addColumn<bool>("open");     // the dialog still open after the action
    QTest::addColumn<bool>("question"); // the question was asked
    QTest::newRow("Escape") << true << false;
    QTest::newRow("a letter") << true << false;
    QTest::newRow("Enter") << false << true;
    QTest::newRow("Space on OK") << false << true;
    QTest::newRow("close box") << false << false;
}

// Runs two scripts side by side: one that must meet the dialog, and one for the question, which
// comes up in some rows only. That is why just the first is checked with done().
void TestControls::completionDialog()
{
    QFETCH(bool, open);
    QFETCH(bool, question);
    const Row &action = rowNamed(completionRows, QString::fromUtf8(QTest::currentDataTag()));
    PlayFolder folder;
    folder.write("trv.ini", easy);
    QVERIFY(startGame());
    bool stayedOpen = false, asked = false;
    ModalScript script;
    script.then(dialogNamed("DlgWin", [&](QWidget *) {
        // The Enter and Space rows rely on the OK button having the focus from the start, so this
        // is itself a requirement on the dialog.
        QTRY_COMPARE(QApplication::focusWidget(), DlgWin->OKBtn);
        action.act();
        QApplication::processEvents();
        stayedOpen = DlgWin->isVisible();
        if (stayedOpen)
            DlgWin->close();
    }));
    ModalScript questions;
    questions.then({[](QWidget *w) { return qobject_cast<QMessageBox *>(w) != nullptr; }, [&](QWidget *w) {
                        asked = true;
                        // Answers as Escape would, which question_data() shows to open no name
                        // entry, so no further window holds up the return from exec().
                        static_cast<QMessageBox *>(w)->escapeButton()->click();
                    }});
    script.start(10000);
    questions.start(10000);
    ::completionDialog()->exec();
    QVERIFY(script.done());
    QCOMPARE(stayedOpen, open);
    QCOMPARE(asked, question);
    QCOMPARE(DlgWin->windowTitle(), QString());
}

// Besides Enter, the bare letters y and n must answer without Alt; Escape and the close box count
// as No.
void TestControls::question_data()
{
    QTest::addColumn<bool>("entry"); // the name entry opened
    QTest::newRow("Enter") << true;
    QTest::newRow("Escape") << false;
    QTest::newRow("letter y") << true;
    QTest::newRow("letter n") << false;
    QTest::newRow("close box") << false;
}

// Goes through the completion dialog to reach the question, gives one answer and watches whether
// the name entry follows. A second script handles the entry, since in three of the five rows it
// must not appear.
void TestControls::question()
{
    QFETCH(bool, entry);
    const Row &action = rowNamed(questionRows, QString::fromUtf8(QTest::currentDataTag()));
    PlayFolder folder;
    folder.write("trv.ini", easy);
    QVERIFY(startGame());
    bool entryShown = false;
    QStringList texts;
    ModalScript script;
    script.then(dialogNamed("DlgWin", [](QWidget *) { DlgWin->OKBtn->click(); }))
        .then({[](QWidget *w) { return qobject_cast<QMessageBox *>(w) != nullptr; }, [&](QWidget *w) {
                   auto *box = static_cast<QMessageBox *>(w);
                   // Collects the caption and then the button texts, in the order in which the box
                   // lists them, for the single comparison at the end.
                   texts << box->windowTitle();
                   for (QAbstractButton *b : box->buttons())
                       texts << b->text();
                   // The question has just opened and key() needs a focused widget, so wait until
                   // the focus is somewhere inside this box and not in the dialog before it.
                   QTRY_VERIFY(QApplication::focusWidget() && QApplication::focusWidget()->window() == box);
                   action.act();
               }});
    ModalScript entries;
    entries.then(dialogNamed("frmED", [&](QWidget *) {
        entryShown = true;
        // Closed without a name being confirmed, so even the Yes rows must end with no result
        // stored.
        frmED->close();
    }));
    script.start(10000);
    entries.start(10000);
    ::completionDialog()->exec();
    QVERIFY(script.done());
    QTRY_VERIFY(!messageBoxShown());
    QCOMPARE(entryShown, entry);
    // These are the game's own texts and stay English, although the texts that come from Qt are
    // Hungarian.
    QCOMPARE(texts, QStringList({QStringLiteral("Confirm"), QStringLiteral("&Yes"), QStringLiteral("&No")}));
    QCOMPARE(resultCount, 0);
}

// Escape must not close the entry. Enter and the button store a result and show the table; the
// close box drops the result.
void TestControls::nameEntry_data()
{
    QTest::addColumn<bool>("open");    // the entry still open after the action
    QTest::addColumn<bool>("entered"); // a result appended and the results window shown
    QTest::newRow("Escape") << true << false;
    QTest::newRow("Enter") << false << true;
    QTest::newRow("Tab, Space") << false << true;
    QTest::newRow("close box") << false << false;
}

// The results window is met by a script of its own because it follows only a confirmed name. Both
// scripts run before exec(), which returns when the entry has closed.
void TestControls::nameEntry()
{
    QFETCH(bool, open);
    QFETCH(bool, entered);
    const Row &action = rowNamed(entryRows, QString::fromUtf8(QTest::currentDataTag()));
    PlayFolder folder;
    folder.write("trv.ini", easy);
    QVERIFY(startGame());
    bool stayedOpen = false, tableShown = false;
    ModalScript script;
    script.then(dialogNamed("frmED", [&](QWidget *) {
        // Begins with a plain ASCII letter, so names() can compare one byte whatever encoding the
        // rest of the name is stored in.
        frmED->Edit1->setText(QStringLiteral("Xénia"));
        frmED->Edit1->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), frmED->Edit1);
        action.act();
        QApplication::processEvents();
        stayedOpen = frmED->isVisible();
        if (stayedOpen)
            frmED->close();
    }));
    ModalScript tables;
    tables.then(dialogNamed("frmEred", [&](QWidget *) {
        tableShown = true;
        frmEred->close();
    }));
    script.start(10000);
    tables.start(10000);
    ::nameEntry()->exec();
    QVERIFY(script.done());
    QCOMPARE(stayedOpen, open);
    QCOMPARE(tableShown, entered);
    // The folder holds no eredm.dat, so the table starts empty and a confirmed entry leaves
    // exactly "X".
    QCOMPARE(names(), entered ? QByteArray("X") : QByteArray());
    QCOMPARE(frmED->windowTitle(), QString());
}

void TestControls::aboutBox_data()
{
    QTest::addColumn<bool>("open");
    QTest::newRow("Escape") << true;
    QTest::newRow("a letter") << true;
    QTest::newRow("Enter") << false;
    QTest::newRow("Space") << false;
    QTest::newRow("close box") << false;
}

// Same course as the other dialogs, but opened through the menu. The focus must start on OK, or
// Enter and Space would test another widget.
void TestControls::aboutBox()
{
    QFETCH(bool, open);
    const Row &action = rowNamed(aboutRows, QString::fromUtf8(QTest::currentDataTag()));
    PlayFolder folder;
    folder.write("trv.ini", easy);
    QVERIFY(startGame());
    bool stayedOpen = false;
    ModalScript script;
    script.then(dialogNamed("AboutBox", [&](QWidget *) {
        QTRY_COMPARE(QApplication::focusWidget(), AboutBox->OKButton);
        action.act();
        QApplication::processEvents();
        stayedOpen = AboutBox->isVisible();
        if (stayedOpen)
            AboutBox->close();
    }));
    script.start(10000);
    frmLog->Nvjegy1->trigger();
    QVERIFY(script.done());
    QCOMPARE(stayedOpen, open);
}

// What a screen reader reads of a window as it opens: a dialog's name and description, and of
// its labels only those of three words or more (shorter ones it takes for parts of a control),
// while its review of the window reads every label it is shown, so none may be said twice; the
// help as a read-only text with a caret. What Orca says of them: tests/e2e/test_orca.py.
void TestControls::windowsReadWhenTheyOpen()
{
    PlayFolder folder;
    folder.write("trv.ini", easy);
    QVERIFY(startGame());
    // Joins a window's accessible name and description with a blank, so the expected sentence can
    // be compared whole, however it is divided between the two.
    const auto words = [](QWidget *w) {
        return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name) + QLatin1Char(' ')
               + QAccessible::queryAccessibleInterface(w)->text(QAccessible::Description);
    };
    QString said;
    ModalScript script;
    // The steps run in order: the completion dialog first, then the about box. Both write to said,
    // which is cleared between the two windows.
    script.then(dialogNamed("DlgWin", [&](QWidget *) {
        said = words(DlgWin);
        DlgWin->close();
    }));
    QStringList reviewed; // every label a screen reader shows, as its review of the box reads them
    script.then(dialogNamed("AboutBox", [&](QWidget *) {
        for (QLabel *label : AboutBox->findChildren<QLabel *>()) {
            const QAccessibleInterface *read = QAccessible::queryAccessibleInterface(label);
            const QString name = read->text(QAccessible::Name);
            // Shorter labels are left out, so "Logikai Játék", with two words, is found in said
            // only if it is part of a longer label's name.
            if (name.split(QLatin1Char(' '), Qt::SkipEmptyParts).size() >= 3)
                said += QLatin1Char('|') + name;
            // A label marked invisible to assistive tools may still count above, but the review
            // skips it. This lets a long label for reading aloud exist beside short ones without
            // the same words being reviewed twice.
            if (!read->state().invisible)
                reviewed << name;
        }
        AboutBox->close();
    }));
    script.start(10000);
    ::completionDialog()->endtime->setText(QStringLiteral("0:01:05"));
    // The dialog's fields are filled by hand here, in place of a finished game, so the whole
    // sentence is known beforehand.
    DlgWin->lbllepes->setText(QStringLiteral("42"));
    DlgWin->exec();
    QCOMPARE(said, QStringLiteral("Gratulálok! Végeredmény: idő: 0:01:05, lépések száma: 42"));
    said.clear();
    frmLog->Nvjegy1->trigger();
    QVERIFY(script.done());
    for (const char *text : {"Velmira", "1.0", "Logikai Játék", "Három rúd, 5–9 korong.", "Készítették:",
                             "a Velmira fejlesztői", "Qt 6, libjpeg, SDL2"})
        QVERIFY2(said.contains(QString::fromUtf8(text)), text);
    // The review says each line once.
    for (const char *text : {"1.0", "Logikai Játék", "Készítették:"})
        QVERIFY2(reviewed.join(QLatin1Char('|')).count(QString::fromUtf8(text)) == 1, text);

    // The help is not modal: trigger() returns with the viewer open, so it is examined directly,
    // without a script.
    frmLog->Seg1->trigger();
    QAccessibleInterface *help = QAccessible::queryAccessibleInterface(helpViewer());
    QCOMPARE(help->role(), QAccessible::EditableText);
    QVERIFY(help->state().readOnly);
    QVERIFY(help->textInterface());
    // The caret starts at the beginning of the text, and Down must move it, as a screen reader
    // follows the caret and not the scroll position.
    QCOMPARE(help->textInterface()->cursorPosition(), 0);
    QTest::keyClick(helpViewer(), Qt::Key_Down);
    QVERIFY(help->textInterface()->cursorPosition() > 0);
    helpViewer()->close();
}

// Entering the table says its current row whole, with the headings; the blank row is named for
// what it is for, and Up in the first row says that the table begins there.
void TestControls::resultsTableIsReadOnEntry()
{
    PlayFolder folder;
    folder.write("trv.ini", easy);
    folder.write("eredm.dat", record("Anna") + record("Béla"));
    QVERIFY(startGame());
    QStringList said;
    QString blankName;
    ModalScript script;
    script.then(dialogNamed("frmEred", [&](QWidget *) {
        auto *announcer = frmEred->findChild<QWidget *>(QStringLiteral("announcer"));
        QTableWidget *grid = frmEred->grid;
        QVERIFY(announcer);
        // The reason matters as well as the focus itself: it stands for arriving by Tab, which is
        // the entry that must be announced.
        grid->setFocus(Qt::TabFocusReason); // from the buttons into the table
        QTRY_COMPARE(QApplication::focusWidget(), grid);
        QTRY_VERIFY(announcer->isVisible());
        said << announcer->accessibleName();
        // Already in the first row, so Up cannot move. The announcement must be the table's
        // beginning, not the same row again.
        grid->setCurrentCell(0, 2);
        QTest::keyClick(grid, Qt::Key_Up);
        said << announcer->accessibleName();
        // Two steps down from row 0: over the second record and onto the blank row.
        QTest::keyClick(grid, Qt::Key_Down);
        QTest::keyClick(grid, Qt::Key_Down);
        // A screen reader reads the row's cells' names, then the focused cell's description.
        QAccessibleTableInterface *table = QAccessible::queryAccessibleInterface(grid)->tableInterface();
        QStringList words;
        // Empty cell names are skipped because a reader has nothing to say for them. The blank row
        // must give one name, "üres sor", and the current cell's description then follows it.
        for (int c = 0; c < grid->columnCount(); ++c) {
            if (const QString name = table->cellAt(grid->currentRow(), c)->text(QAccessible::Name); !name.isEmpty())
                words << name;
        }
        words << table->cellAt(grid->currentRow(), grid->currentColumn())->text(QAccessible::Description);
        blankName = words.join(QStringLiteral(" | "));
        // The blank row is the last, so this step stays where it is and must announce the end of
        // the table.
        QTest::keyClick(grid, Qt::Key_Down);
        said << announcer->accessibleName();
        frmEred->BitBtn1->click();
    }));
    script.start(10000);
    frmLog->Eredmnyek1->trigger();
    QVERIFY(script.done());
    QCOMPARE(said, (QStringList{"1. eredmény: Név: Anna, Idő: 0:00:01, Lépésszám: 31, Fokozat: Nagyon Könnyű",
                                "a táblázat eleje", "a táblázat vége"}));
    QCOMPARE(blankName, QStringLiteral("üres sor | ide kerül a következő eredmény"));
}

// The help viewer's keys move the view as a reader's do, each line's step bringing the caret,
// which no one sees, to the line a screen reader then says; after a scroll by the scroll bar or
// the wheel the keys go on from the view.
void TestControls::helpKeysScrollTheView()
{
    PlayFolder folder;
    QByteArray text = "<html><body>";
    for (int i = 1; i <= 200; ++i)
        text += "<p>sor " + QByteArray::number(i) + "</p>";
    folder.write("help.htm", text + "</body></html>");
    WinHelpA(nullptr, QFile::encodeName(folder.path("help.htm")).constData(), HELP_CONTENTS, 0);
    auto *viewer = qobject_cast<QTextEdit *>(helpViewer());
    QVERIFY(viewer);
    QScrollBar *bar = viewer->verticalScrollBar();
    // The scroll range stays 0 until the text has been laid out, and the comparisons of scroll
    // positions below would mean nothing before that.
    QTRY_VERIFY(bar->maximum() > 0);
    QAccessibleTextInterface *reader = QAccessible::queryAccessibleInterface(viewer)->textInterface();
    // The line at the caret as a screen reader would fetch it; trimmed() drops the line end that
    // belongs to its text.
    const auto line = [reader] {
        int start = 0, end = 0;
        return reader->textAtOffset(reader->cursorPosition(), QAccessible::LineBoundary, &start, &end).trimmed();
    };
    // Only the height is checked: the caret's whole rectangle must lie between the viewport's
    // upper and lower edges.
    const auto caretInView = [viewer] {
        const QRect caret = viewer->cursorRect();
        return caret.top() >= 0 && caret.bottom() < viewer->viewport()->height();
    };
    // A width of 0 keeps the caret out of sight, while it still has a position that a reader can
    // follow.
    QCOMPARE(viewer->cursorWidth(), 0);
    QCOMPARE(bar->value(), 0);
    QCOMPARE(line(), QStringLiteral("sor 1"));
    // Five steps, from "sor 2" to "sor 6". Each must scroll at once, unlike in a usual text box,
    // where the view stays put until the caret reaches its edge.
    for (int i = 2; i <= 6; ++i) {
        const int before = bar->value();
        QTest::keyClick(viewer, Qt::Key_Down);
        QVERIFY2(bar->value() > before, "Down scrolls by a line");
        QCOMPARE(line(), QStringLiteral("sor %1").arg(i));
        QVERIFY(caretInView());
    }
    QTest::keyClick(viewer, Qt::Key_Up);
    QCOMPARE(line(), QStringLiteral("sor 5"));
    const int afterLines = bar->value();
    QTest::keyClick(viewer, Qt::Key_PageDown);
    // Half a page is the least accepted, which leaves room for some lines to be repeated from one
    // page to the next.
    QVERIFY(bar->value() >= afterLines + bar->pageStep() / 2);
    QVERIFY(caretInView());
    const int afterPage = bar->value();
    QTest::keyClick(viewer, Qt::Key_Space);
    QVERIFY(bar->value() > afterPage);
    QTest::keyClick(viewer, Qt::Key_PageUp);
    // Space goes one page on and PageUp exactly one page back, so the two steps must be equal in
    // size.
    QCOMPARE(bar->value(), afterPage);
    // A scroll by the bar, then a key: on from the view, not back to the caret.
    bar->setValue(bar->maximum() / 2);
    // Read back from the bar rather than reckoned, so the comparison starts from the position
    // really taken.
    const int scrolled = bar->value();
    QTest::keyClick(viewer, Qt::Key_Down);
    QVERIFY(bar->value() > scrolled);
    QVERIFY(caretInView());
    struct End
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool toEnd;
    };
    // Home and End go to the ends of the whole text with or without Ctrl, whereas Qt's text boxes
    // by default keep the bare keys for the ends of a line.
    for (const End &end : {End{Qt::Key_End, Qt::ControlModifier, true}, End{Qt::Key_Home, Qt::ControlModifier, false},
                           End{Qt::Key_End, Qt::NoModifier, true}, End{Qt::Key_Home, Qt::NoModifier, false}}) {
        QTest::keyClick(viewer, end.key, end.modifiers);
        QCOMPARE(bar->value(), end.toEnd ? bar->maximum() : 0);
        // The caret must move along with the view, or a reader would go on from the old line.
        QCOMPARE(line(), end.toEnd ? QStringLiteral("sor 200") : QStringLiteral("sor 1"));
    }
    // At the end the view goes no further, but the lines are still read on, one by one.
    QTest::keyClick(viewer, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(viewer, Qt::Key_Up);
    QCOMPARE(line(), QStringLiteral("sor 199"));
    QTest::keyClick(viewer, Qt::Key_Down);
    QCOMPARE(line(), QStringLiteral("sor 200"));
    // Shift with a key still selects, as in any text, for a copy.
    QTest::keyClick(viewer, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(viewer, Qt::Key_Down, Qt::ShiftModifier);
    // From the top, Shift+Down selects the first line up to the start of the second, including the
    // paragraph separator that trimmed() takes off.
    QCOMPARE(viewer->textCursor().selectedText().trimmed(), QStringLiteral("sor 1"));
    viewer->close();
}

namespace {

// A style under which a box's message can be selected by keys, as some desktops' styles make it:
// the message then takes the focus first, unless the box gives it to its button.
class KeyboardSelectableMessages : public QProxyStyle
{
public:
    // Changes the one hint about message boxes and hands the others on to the base style, so the
    // rest looks and behaves as before.
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returned) const override
    {
        if (hint == SH_MessageBox_TextInteractionFlags)
            return Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }
};

} // namespace

// The error box has one button, "OK" also in Hungarian: Enter, Escape and Space close it, a
// letter does not. The focus is on the button whatever the style does with the message.
void TestControls::errorBox_data()
{
    // The key is stored as an int and cast back where it is pressed, so the column needs no type
    // of its own.
    QTest::addColumn<int>("pressed");
    QTest::addColumn<bool>("open");
    QTest::addColumn<bool>("selectableMessage");
    QTest::newRow("Enter") << int(Qt::Key_Return) << false << false;
    QTest::newRow("Escape") << int(Qt::Key_Escape) << false << false;
    QTest::newRow("Space") << int(Qt::Key_Space) << false << false;
    QTest::newRow("a letter") << int(Qt::Key_X) << true << false;
    QTest::newRow("Space, message selectable by keys") << int(Qt::Key_Space) << false << true;
}

// Shows the box under the style that the row asks for, presses one key and checks the focus, the
// caption and the single button.
void TestControls::errorBox()
{
    QFETCH(int, pressed);
    QFETCH(bool, open);
    QFETCH(bool, selectableMessage);
    // The name has to be kept, not the pointer: setStyle() takes over the new style and deletes
    // the one before it.
    const QString styleName = QApplication::style()->name();
    if (selectableMessage)
        QApplication::setStyle(new KeyboardSelectableMessages);
    // A failed check returns from the function early; the guard still puts the style back then, so
    // the tests after it do not run under the altered one.
    const auto restoreStyle = qScopeGuard([&] {
        if (selectableMessage)
            QApplication::setStyle(styleName);
    });
    PlayFolder folder;
    folder.write("trv.ini", easy);
    QVERIFY(startGame());
    bool stayedOpen = false;
    bool focusOnOk = false;
    QString caption;
    QStringList buttons;
    ModalScript script;
    script.then({[](QWidget *w) { return qobject_cast<QMessageBox *>(w) != nullptr; }, [&](QWidget *w) {
                     caption = w->windowTitle();
                     for (QAbstractButton *b : static_cast<QMessageBox *>(w)->buttons())
                         buttons << b->text();
                     QTRY_VERIFY(QApplication::focusWidget() && QApplication::focusWidget()->window() == w);
                     // On the button, which a screen reader names, not on the row that holds it.
                     focusOnOk = QApplication::focusWidget() == static_cast<QMessageBox *>(w)->button(QMessageBox::Ok);
                     key(Qt::Key(pressed));
                     QApplication::processEvents();
                     stayedOpen = w->isVisible();
                     // A letter leaves the box open, and showErrorBox() returns only when it has
                     // closed, so the step closes it itself.
                     if (stayedOpen)
                         w->close();
                 }});
    script.start(10000);
    showErrorBox(QStringLiteral("Hiba."));
    QVERIFY(script.done());
    QVERIFY(focusOnOk);
    QCOMPARE(stayedOpen, open);
    QCOMPARE(caption, QStringLiteral("Velmira"));
    QCOMPARE(buttons, QStringList{QStringLiteral("OK")});
}

// One action counts as a move, the drag with the left button: one disc on the left peg, move count
// 1. The others leave the game as it began.
void TestControls::mainWindow_data()
{
    QTest::addColumn<int>("onLeft");      // discs on the left peg afterwards
    QTest::addColumn<int>("moves");       // the move count afterwards
    QTest::addColumn<QString>("opened"); // the window the action opened, empty for none
    QTest::newRow("click, second press drags") << 1 << 1 << QString();
    QTest::newRow("right click, second right press") << 0 << 0 << QString();
    QTest::newRow("Escape during the drag") << 0 << 0 << QString();
    QTest::newRow("keys Enter Space Tab a Escape") << 0 << 0 << QString();
    QTest::newRow("wheel on the top disc") << 0 << 0 << QString();
    QTest::newRow("Alt+E") << 0 << 0 << QStringLiteral("frmEred");
}

// Plays one action on a new game and checks the pegs, the count and any window that came up.
void TestControls::mainWindow()
{
    QFETCH(int, onLeft);
    QFETCH(int, moves);
    QFETCH(QString, opened);
    const Row &action = rowNamed(mainRows, QString::fromUtf8(QTest::currentDataTag()));
    PlayFolder folder;
    folder.write("trv.ini", easy);
    QVERIFY(startGame());
    QString seen;
    ModalScript script;
    // Accepts whatever modal window appears and notes its name, so an unexpected one fails the
    // comparison below instead of blocking the test. In most rows none comes, so done() is not
    // asked.
    script.then({[](QWidget *) { return true; }, [&](QWidget *w) {
                     seen = w->objectName();
                     w->close();
                 }});
    script.start(10000);
    action.act();
    // Gives the event loop a moment, so that a window which opens with a delay is still noticed
    // before the name is compared.
    QTest::qWait(50);
    QCOMPARE(seen, opened);
    QCOMPARE(frmLog->darab(frmLog->leftSlots[0]), onLeft);
    // Together with the line above, this shows that a disc which reached the left peg also left
    // the centre one: 1 and 4, or 0 and 5.
    QCOMPARE(frmLog->darab(frmLog->centerSlots[0]), 5 - onLeft);
    QCOMPARE(GameState.moveCount, moves);
}

// Qt's own texts (here the edit box's context menu) come in Hungarian; the game's stay its own.
void TestControls::qtTextsAreHungarian()
{
    PlayFolder folder;
    folder.write("trv.ini", easy);
    QVERIFY(startGame());
    // The caller owns the menu that createStandardContextMenu() returns. It is never shown; its
    // texts are copied before it is deleted.
    QMenu *menu = ::nameEntry()->Edit1->createStandardContextMenu();
    QStringList texts;
    for (QAction *a : menu->actions())
        if (!a->isSeparator())
            texts << a->text();
    delete menu;
    // With an empty list the loop below would find no English text and pass without having checked
    // anything.
    QVERIFY(!texts.isEmpty());
    for (const char *english : {"&Undo", "&Redo", "Cu&t", "&Copy", "&Paste", "Delete", "Select All"})
        QVERIFY2(!texts.contains(QLatin1String(english)), qPrintable(texts.join(QLatin1Char('|'))));
    QCOMPARE(::resultsWindow()->BitBtn1->text(), QStringLiteral("&Bezár"));
}

// The platform's timers fire at most every 10 ms, so the "&1" replay of 31 moves shows each.
void TestControls::replayAtTheFastestSpeedKeepsTheTimerFloor()
{
    PlayFolder folder;
    folder.write("trv.ini", easy); // 5 discs, speed 1 ms
    QVERIFY(startGame());
    QElapsedTimer clock;
    // Started before the replay, so the measured time covers the whole of it.
    clock.start();
    frmLog->Indt1->trigger();
    QCOMPARE(GameState.demoRunning, quint8(1));
    // The settings ask for 1 ms, but the timer must have been raised to 10.
    QCOMPARE(frmLog->Tkes->interval(), 10);
    QTRY_VERIFY_WITH_TIMEOUT(GameState.demoRunning == 0, 60000);
    const qint64 took = clock.elapsed();
    // Five discs need 2^5 - 1 = 31 moves, and at 10 ms each the replay cannot end in under 310 ms.
    QCOMPARE(GameState.moveCount, 31);
    QVERIFY2(took >= 31 * 10, qPrintable(QStringLiteral("31 steps took %1 ms").arg(took)));
}

// Wherever a window was left, it opens on the screen's available area: fully where it fits.
void TestControls::windowsOpenOnTheScreen()
{
    PlayFolder folder;
    folder.write("trv.ini", easy);
    QVERIFY(startGame());
    const QRect area = frmLog->screen()->availableGeometry();
    const std::pair<const char *, QWidget *> windows[] = {
        {"main window", frmLog},        {"completion", ::completionDialog()}, {"name entry", ::nameEntry()},
        {"results", ::resultsWindow()}, {"about", ::aboutBox()},
    };
    for (const auto &[what, window] : windows) {
        // One place lies far beyond the upper left of the screen, the other 3000 pixels past the
        // lower right corner of the area, so correction is needed in both directions.
        for (const QPoint away : {QPoint(-3000, -3000), area.bottomRight() + QPoint(3000, 3000)}) {
            // The window must be hidden first, because it is the showing that has to bring it back
            // onto the screen.
            window->hide();
            window->move(away);
            window->show();
            // frameGeometry() includes the title bar and the borders, so the window has to be
            // within reach as a whole, not just its contents.
            QVERIFY2(area.contains(window->frameGeometry()), what);
        }
        // The main window stays shown, while the other windows are put away before the next one is
        // tried.
        if (window != frmLog)
            window->hide();
    }
}

// Run as tst_controls_screenoffset, on a screen whose area begins at (100, 60), as where a panel
// takes the top and the left: a dialog not yet shown stands at (0, 0), off that area.
void TestControls::dialogsAreCentredOnAScreenAwayFromTheOrigin()
{
    PlayFolder folder;
    folder.write("trv.ini", easy);
    QVERIFY(startGame());
    const QRect area = frmLog->screen()->availableGeometry();
    // With the area at (0, 0), a dialog not yet shown already stands inside it, and the case this
    // is about cannot arise.
    if (area.topLeft() == QPoint(0, 0))
        QSKIP("needs a screen away from the origin; run as tst_controls_screenoffset");
    const std::pair<const char *, QWidget *> dialogs[] = {
        {"completion", ::completionDialog()}, {"name entry", ::nameEntry()},
        {"results", ::resultsWindow()}, {"about", ::aboutBox()},
    };
    for (const auto &[what, dialog] : dialogs) {
        // show() and not exec(), so the call returns and the position can be read at once, without
        // a script.
        dialog->show();
        // The two frame centres may differ by four pixels in all, across plus down, which covers
        // the rounding of halved sizes: 2 across and 1 down make 3 and pass.
        const QRect frame = dialog->frameGeometry();
        QVERIFY2(area.contains(frame), what);
        // Qt's own placement, centred on the game; not pushed into the area's corner.
        QVERIFY2((frame.center() - frmLog->frameGeometry().center()).manhattanLength() <= 4, what);
        dialog->hide();
    }
}

// Supplies main() with a QApplication, which widgets need. The generated .moc file has to be
// included after it because the class with Q_OBJECT is defined in this source and not in a header.
QTEST_MAIN(TestControls)
#include "tst_controls.moc"
