// tst_keyplay.cpp: play with the keys 1, 2, 3 and the board as the accessibility interfaces
// show it: whole games by key, the refusals, the marker, when the keys do nothing, the sounds,
// the names and descriptions before and after a move, where the focus goes and what it says.
#include "support.h"

#include "app/aboutbox.h"
#include "app/frmlog.h"
#include "app/gamestate.h"
#include "pack/sound.h"
#include "platform/sound/sound.h"
#include "platform/ui/dragengine.h"
#include "platform/ui/picturebox.h"
#include "store/dlgwin.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>

namespace {

QByteArray settings(const QByteArray &sound, int difficulty = 1)
{
    return settingsFile({{"sound", sound}, {"game_difficulty", QByteArray::number(difficulty)}});
}

// The board as picture widths, slot by slot; 0 for an empty slot.
QList<int> board()
{
    QList<int> widths;
    for (int p = 1; p <= 3; ++p) {
        for (const PictureBox *slot : pegSlots(p))
            widths << (slot->isEmptyPicture() ? 0 : slot->picture().width());
    }
    return widths;
}

void pressPeg(int number, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(frmLog, Qt::Key(Qt::Key_1 + number - 1), modifiers);
}

QWidget *marker()
{
    return frmLog->findChild<QWidget *>(QStringLiteral("keyMarker"));
}

// Depth first through the accessible tree from the main window.
QAccessibleInterface *findAccessible(QAccessibleInterface *node, const QString &name)
{
    if (!node)
        return nullptr;
    if (node->text(QAccessible::Name) == name)
        return node;
    for (int i = 0; i < node->childCount(); ++i) {
        if (QAccessibleInterface *found = findAccessible(node->child(i), name))
            return found;
    }
    return nullptr;
}

QString describe(const QString &name)
{
    QAccessibleInterface *node = findAccessible(QAccessible::queryAccessibleInterface(frmLog), name);
    return node ? node->text(QAccessible::Description) : QStringLiteral("<%1 not in the tree>").arg(name);
}

// The names of a peg's children in the accessible tree that name a disc, bottom slot first.
QStringList discNames(const QString &pegName)
{
    QStringList names;
    QAccessibleInterface *panel = findAccessible(QAccessible::queryAccessibleInterface(frmLog), pegName);
    if (!panel)
        return {QStringLiteral("<%1 not in the tree>").arg(pegName)};
    for (int i = 0; i < panel->childCount(); ++i) {
        const QString name = panel->child(i)->text(QAccessible::Name);
        if (!name.isEmpty())
            names << name;
    }
    return names;
}

// What the game tells a screen reader wherever the focus is: each showing of one of its news
// announcers (they take turns) is one piece of news, its name and, after " | ", its description.
class Announcements : public QObject
{
public:
    Announcements()
    {
        for (QWidget *w : announcers())
            w->installEventFilter(this);
    }

    static QList<QWidget *> announcers()
    {
        return frmLog->findChildren<QWidget *>(QStringLiteral("announcer"));
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            const auto *w = static_cast<QWidget *>(watched);
            said << w->accessibleName()
                        + (w->accessibleDescription().isEmpty() ? QString() : QStringLiteral(" | ") + w->accessibleDescription());
        }
        return false;
    }

    QStringList said;
};

} // namespace

class TestKeyPlay : public QObject
{
    Q_OBJECT

private slots:
    void refusalsLeaveBoardAndCounter_data();
    void refusalsLeaveBoardAndCounter();
    void markerOnlyWhileTaken();
    void keysDoNothingWhileMenuModalOrDrag();
    void keysDuringDemonstration();
    void soundsAsWithTheMouse();
    void accessibleTreeFollowsTheMoves();
    void focusFollowsTheKeysAndSaysTheOutcome_data();
    void focusFollowsTheKeysAndSaysTheOutcome();
    void newGameAndLevelAreTold();
    void lastMoveOfTheHardestGameByKeys();
};

void TestKeyPlay::refusalsLeaveBoardAndCounter_data()
{
    // Set up by two moves: left, disc 5 (the smallest); right, disc 4; centre, discs 1 to 3.
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to"); // 0: Escape
    QTest::newRow("wider onto narrower") << 3 << 1;
    QTest::newRow("wider onto narrower, from the centre") << 2 << 3;
    QTest::newRow("the same peg") << 2 << 2;
    QTest::newRow("the same peg, a one-disc peg") << 1 << 1;
    QTest::newRow("Escape") << 2 << 0;
}

void TestKeyPlay::refusalsLeaveBoardAndCounter()
{
    QFETCH(int, from);
    QFETCH(int, to);
    PlayFolder folder;
    folder.write("trv.ini", settings("off"));
    RunningGame game;
    QVERIFY(game.start());
    // A key for an empty peg takes nothing, so the next key is a first key again.
    const QList<int> start = board();
    for (int empty : {1, 3}) {
        pressPeg(empty);
        QVERIFY(!frmLog->keyTaken);
        QVERIFY(!marker()->isVisible());
    }
    QCOMPARE(board(), start);
    QCOMPARE(GameState.moveCount, 0);

    pressPeg(2);
    pressPeg(1);
    pressPeg(2);
    pressPeg(3);
    QCOMPARE(GameState.moveCount, 2);
    QCOMPARE(discsOnPeg(1), 1);
    QCOMPARE(discsOnPeg(3), 1);

    const QList<int> before = board();
    PictureBox *moving = topDiscOf(from);
    pressPeg(from);
    QVERIFY(frmLog->keyTaken == moving);
    if (to)
        pressPeg(to);
    else
        QTest::keyClick(frmLog, Qt::Key_Escape);
    QVERIFY(!frmLog->keyTaken);
    QVERIFY(!marker()->isVisible());
    QVERIFY(board() == before);
    QVERIFY(GameState.moveCount == 2);
    QCOMPARE(frmLog->lblLepes->text(), QStringLiteral("2"));
    // The refused drag of the same move leaves the same board and counter.
    if (to && from != to) {
        dragDisc(topDiscOf(from), pegSlots(to)[discsOnPeg(to)]);
        QVERIFY(board() == before && GameState.moveCount == 2);
    }
    // After a refusal the next key takes again, and an allowed put still works.
    pressPeg(1);
    pressPeg(3);
    QCOMPARE(GameState.moveCount, 3);
    QCOMPARE(discsOnPeg(3), 2);
    QVERIFY(boardIsSound());
    game.end();
}

void TestKeyPlay::markerOnlyWhileTaken()
{
    PlayFolder folder;
    folder.write("trv.ini", settings("off"));
    RunningGame game;
    QVERIFY(game.start());
    QVERIFY(!marker()->isVisible());
    PictureBox *top = topDiscOf(2);
    pressPeg(2);
    QVERIFY(marker()->isVisible());
    // A thin frame around the disc's picture, on the disc's own peg.
    const QRect disc(top->mapTo(frmLog, QPoint((top->width() - top->picture().width()) / 2, 0)),
                     top->picture().size());
    const QRect frame(marker()->mapTo(frmLog, QPoint(0, 0)), marker()->size());
    QVERIFY(frame.contains(disc));
    QVERIFY(frame.width() - disc.width() <= 8 && frame.height() - disc.height() <= 8);
    // The mouse goes through it to the slot below.
    QCOMPARE(QApplication::widgetAt(top->mapToGlobal(top->rect().center())), top);
    pressPeg(1);
    QVERIFY(!marker()->isVisible());

    // It follows the taken disc to another peg, and goes with a new game.
    PictureBox *onLeft = topDiscOf(1);
    pressPeg(1);
    QCOMPARE(marker()->parentWidget(), frmLog->pnlLeft);
    QVERIFY(QRect(marker()->mapTo(frmLog, QPoint(0, 0)), marker()->size())
                .contains(QRect(onLeft->mapTo(frmLog, QPoint(0, 0)), onLeft->size()).center()));
    frmLog->Indt2->trigger();
    QVERIFY(!frmLog->keyTaken && !marker()->isVisible());
    QCOMPARE(discsOnPeg(2), 5);
    // Also when the new game's stack has a top disc in the very slot that was taken.
    pressPeg(2);
    frmLog->Indt2->trigger();
    QVERIFY(!frmLog->keyTaken && !marker()->isVisible());

    // A mouse press that picks a disc up drops a key take: one disc in hand at a time.
    pressPeg(2);
    PictureBox *mouseTop = topDiscOf(2);
    const QPoint at = mouseTop->mapToGlobal(mouseTop->rect().center());
    sendMouse(mouseTop, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    QVERIFY(!frmLog->keyTaken && !marker()->isVisible());
    sendMouse(mouseTop, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    // A mouse game never shows it.
    dragDisc(topDiscOf(2), pegSlots(1)[0]);
    QVERIFY(!marker()->isVisible());
    QCOMPARE(GameState.moveCount, 1);
    game.end();
}

void TestKeyPlay::keysDoNothingWhileMenuModalOrDrag()
{
    PlayFolder folder;
    folder.write("trv.ini", settings("off"));
    RunningGame game;
    QVERIFY(game.start());
    // No menu command answers to these keys, with or without the keypad.
    for (QAction *action : frmLog->findChildren<QAction *>()) {
        for (int key : {Qt::Key_1, Qt::Key_2, Qt::Key_3}) {
            for (auto modifier : {Qt::NoModifier, Qt::KeypadModifier, Qt::ShiftModifier}) {
                QVERIFY2(action->shortcut() != QKeySequence(key | modifier), qPrintable(action->objectName()));
            }
        }
    }
    const QList<int> start = board();
    auto nothingHappened = [&] { return !frmLog->keyTaken && board() == start && GameState.moveCount == 0; };

    // An open menu.
    frmLog->jjtk1->popup(frmLog->mapToGlobal(QPoint(10, 10)));
    QTRY_VERIFY(QApplication::activePopupWidget());
    pressPeg(2);
    QVERIFY(nothingHappened());
    frmLog->jjtk1->close();
    QTRY_VERIFY(!QApplication::activePopupWidget());

    // A lone Alt puts the menu bar in keyboard mode, where the keys are not ours; Escape leaves
    // it and gives the focus back to the board, and the keys play again.
    QMenuBar *bar = frmLog->menuBar();
    QTRY_VERIFY(frmLog->centralWidget()->hasFocus());
    QTest::keyClick(frmLog->centralWidget(), Qt::Key_Alt);
    QVERIFY(bar->hasFocus() && bar->activeAction());
    QTest::keyClick(bar, Qt::Key_2);
    QVERIFY(nothingHappened());
    QTest::keyClick(bar, Qt::Key_Escape);
    QVERIFY(frmLog->centralWidget()->hasFocus());
    QTest::keyClick(frmLog->centralWidget(), Qt::Key_2);
    QVERIFY(frmLog->keyTaken);
    QTest::keyClick(frmLog->centralWidget(), Qt::Key_Escape);
    QVERIFY(nothingHappened());

    // A modal window.
    bool duringModal = false;
    ModalScript script;
    script.then(dialogNamed("AboutBox", [&](QWidget *w) {
        pressPeg(2);
        duringModal = nothingHappened();
        w->close();
    }));
    script.start();
    frmLog->Nvjegy1->trigger();
    QVERIFY(script.done());
    QVERIFY(duringModal);

    // A mouse drag, pending and active; Escape then belongs to the drag.
    PictureBox *top = topDiscOf(2);
    const QPoint at = top->mapToGlobal(top->rect().center());
    sendMouse(top, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    QVERIFY(DragEngine::instance().isPending());
    pressPeg(2);
    QVERIFY(nothingHappened());
    sendMouse(top, QEvent::MouseMove, at + QPoint(0, -10), Qt::NoButton, Qt::LeftButton);
    QVERIFY(DragEngine::instance().isActive());
    pressPeg(2);
    pressPeg(1);
    QVERIFY(nothingHappened());
    QTest::keyClick(frmLog, Qt::Key_Escape);
    QVERIFY(!DragEngine::instance().isActive());
    sendMouse(top, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);

    // A held key repeats: only its first press counts. Other modifiers are not peg keys.
    QKeyEvent repeated(QEvent::KeyPress, Qt::Key_2, Qt::NoModifier, QStringLiteral("2"), true);
    QApplication::sendEvent(frmLog, &repeated);
    pressPeg(2, Qt::ControlModifier);
    pressPeg(2, Qt::AltModifier);
    QVERIFY(nothingHappened());
    pressPeg(2);
    QVERIFY(frmLog->keyTaken);
    game.end();
}

void TestKeyPlay::keysDuringDemonstration()
{
    PlayFolder folder;
    folder.write("trv.ini", settings("off"));
    RunningGame game;
    QVERIFY(game.start());
    frmLog->Indt1->trigger();
    frmLog->Tkes->stop(); // ticked by hand
    QVERIFY(!isCommandAvailable(frmLog->Indt2));
    // The keys stay available, as dragging does: a move by key counts.
    pressPeg(2);
    pressPeg(1);
    QCOMPARE(discsOnPeg(1), 1);
    QCOMPARE(GameState.moveCount, 1);
    pressPeg(1);
    pressPeg(2);
    QCOMPARE(GameState.moveCount, 2);
    // The first line of the script carries the centre's top disc away: the take goes with it.
    pressPeg(2);
    QVERIFY(frmLog->keyTaken);
    frmLog->TkesTimer();
    QCOMPARE(GameState.moveCount, 3);
    QVERIFY(!frmLog->keyTaken);
    QVERIFY(!marker()->isVisible());
    QVERIFY(boardIsSound());
    frmLog->Stop1->trigger();
    game.end();
}

void TestKeyPlay::soundsAsWithTheMouse()
{
    if (recordingPath().isEmpty())
        QSKIP("needs SDL_AUDIODRIVER=disk and SDL_DISKAUDIOFILE");
    PlayFolder folder;
    folder.write("trv.ini", settings("on"));
    RunningGame game;
    QVERIFY(game.start());
    const QByteArray klikk = samplesOf(packSound("klikk.wav"));
    const QByteArray korong = samplesOf(packSound("korong.wav"));
    qint64 from = quietRecordingMark();
    pressPeg(1); // an empty peg: no click
    QVERIFY(!heardSince(from, klikk));
    from = quietRecordingMark();
    pressPeg(2);
    QVERIFY(heardSince(from, klikk));
    QVERIFY(!heardSince(from, korong));
    from = quietRecordingMark();
    pressPeg(2); // refused: silent, as a refused drag
    QVERIFY(!heardSince(from, klikk));
    QVERIFY(!heardSince(from, korong));
    pressPeg(2);
    from = quietRecordingMark();
    pressPeg(3);
    QVERIFY(heardSince(from, korong));
    QCOMPARE(GameState.moveCount, 1);
    game.end();
}

void TestKeyPlay::accessibleTreeFollowsTheMoves()
{
    PlayFolder folder;
    folder.write("trv.ini", settings("off"));
    RunningGame game;
    QVERIFY(game.start());
    const auto name = [](QWidget *w) { return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name); };

    QCOMPARE(describe(QStringLiteral("bal rúd")), QStringLiteral("nincs rajta korong"));
    QCOMPARE(describe(QStringLiteral("középső rúd")), QStringLiteral("5 korong, legfelül a legkisebb, az 5. szinten"));
    QCOMPARE(describe(QStringLiteral("jobb rúd")), QStringLiteral("nincs rajta korong"));
    // A disc by its size from the smallest; the hover hint's "N. korong" counts levels.
    QCOMPARE(discNames(QStringLiteral("középső rúd")),
             (QStringList{"5. legkisebb korong", "4. legkisebb korong", "3. legkisebb korong", "2. legkisebb korong",
                          "legkisebb korong"}));
    QCOMPARE(discNames(QStringLiteral("bal rúd")), QStringList());
    // The header's values are names, as a label's text is: what a screen reader reads.
    QTRY_VERIFY(frmLog->stp->text() != QStringLiteral("0:00:00"));
    QCOMPARE(name(frmLog->stp), frmLog->stp->text());
    QCOMPARE(name(frmLog->lblLepes), QStringLiteral("0"));
    QCOMPARE(name(frmLog->lblOsszlep), QStringLiteral("legkevesebb: 31"));

    pressPeg(2);
    QCOMPARE(describe(QStringLiteral("középső rúd")),
             QStringLiteral("5 korong, legfelül a legkisebb, az 5. szinten, felvéve"));
    pressPeg(1);
    // The landing peg says the move's number, until the next move.
    QCOMPARE(describe(QStringLiteral("bal rúd")),
             QStringLiteral("1 korong, legfelül a legkisebb, az 1. szinten, 1. lépés"));
    QCOMPARE(describe(QStringLiteral("középső rúd")), QStringLiteral("4 korong, legfelül a 2. legkisebb, a 4. szinten"));
    QCOMPARE(discNames(QStringLiteral("bal rúd")), QStringList{"legkisebb korong"});
    QCOMPARE(discNames(QStringLiteral("középső rúd")).size(), 4);
    QCOMPARE(name(frmLog->lblLepes), QStringLiteral("1"));
    // A mouse move is described the same way.
    dragDisc(topDiscOf(2), pegSlots(3)[0]);
    QCOMPARE(describe(QStringLiteral("jobb rúd")),
             QStringLiteral("1 korong, legfelül a 2. legkisebb, az 1. szinten, 2. lépés"));
    QCOMPARE(describe(QStringLiteral("bal rúd")), QStringLiteral("1 korong, legfelül a legkisebb, az 1. szinten"));
    QCOMPARE(name(frmLog->lblLepes), QStringLiteral("2"));

    // A new game names the fresh stack again; a 9-disc game counts from the smallest too.
    frmLog->NEhz1->trigger();
    frmLog->Nagyonnehz1->trigger();
    frmLog->Indt2->trigger();
    QCOMPARE(describe(QStringLiteral("bal rúd")), QStringLiteral("nincs rajta korong"));
    QCOMPARE(describe(QStringLiteral("középső rúd")), QStringLiteral("9 korong, legfelül a legkisebb, a 9. szinten"));
    QCOMPARE(name(frmLog->lblLepes), QStringLiteral("0"));
    QCOMPARE(name(frmLog->lblOsszlep), QStringLiteral("legkevesebb: 511"));
    QCOMPARE(discNames(QStringLiteral("középső rúd")).first(), QStringLiteral("9. legkisebb korong"));
    game.end();
}

void TestKeyPlay::focusFollowsTheKeysAndSaysTheOutcome_data()
{
    // After the first move (the smallest disc onto the left), the peg the keys meant says why,
    // first; the rest of its description stays. A screen reader says a peg when the focus
    // comes to it; where the focus stayed on the peg, what the key did there is told as news.
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<int>("peg");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QStringList>("news");
    QTest::newRow("wider onto narrower")
        << QList<int>{2, 1} << 1
        << QStringLiteral("ide nem tehető: nagyobb korong nem kerülhet kisebbre; 1 korong, legfelül a legkisebb, az 1. "
                          "szinten, 1. lépés")
        << QStringList();
    QTest::newRow("the same peg")
        << QList<int>{2, 2} << 2
        << QStringLiteral("a korong visszakerült a helyére; 4 korong, legfelül a 2. legkisebb, a 4. szinten")
        << QStringList{"középső rúd | a korong visszakerült a helyére; 4 korong, legfelül a 2. legkisebb, a 4. szinten"};
    QTest::newRow("an empty peg") << QList<int>{3} << 3 << QStringLiteral("ezen a rúdon nincs korong") << QStringList();
}

void TestKeyPlay::focusFollowsTheKeysAndSaysTheOutcome()
{
    QFETCH(QList<int>, keys);
    QFETCH(int, peg);
    QFETCH(QString, description);
    QFETCH(QStringList, news);
    PlayFolder folder;
    folder.write("trv.ini", settings("off"));
    RunningGame game;
    QVERIFY(game.start());
    Announcements told;
    // The events each change sends are counted over a real accessibility bus (tests/e2e/test_atspi.py),
    // and what a screen reader says of them by Orca (tests/e2e/test_orca.py): the offscreen
    // platform has neither.
    QWidget *board = frmLog->centralWidget();
    QTRY_VERIFY(board->hasFocus());
    QVERIFY(board->accessibleDescription().startsWith(QStringLiteral("az 1, 2 és 3 billentyű")));
    pressPeg(2);
    QCOMPARE(frmLog->focusWidget(), frmLog->pnlCenter);
    QVERIFY(describe(QStringLiteral("középső rúd")).endsWith(QStringLiteral(", felvéve")));
    // The key sentence is said on the board's first focus only.
    QCOMPARE(board->accessibleDescription(), QString());
    pressPeg(1);
    QCOMPARE(frmLog->focusWidget(), frmLog->pnlLeft);
    QCOMPARE(describe(QStringLiteral("bal rúd")), QStringLiteral("1 korong, legfelül a legkisebb, az 1. szinten, 1. lépés"));

    QWidget *const pegs[] = {frmLog->pnlLeft, frmLog->pnlCenter, frmLog->pnlRight};
    for (int key : keys)
        pressPeg(key);
    QCOMPARE(frmLog->focusWidget(), pegs[peg - 1]);
    QCOMPARE(pegs[peg - 1]->accessibleDescription(), description);
    QCOMPARE(told.said, news);
    // Escape takes the focus back to the board and the note away; 0 has the keys said again.
    QTest::keyClick(frmLog, Qt::Key_Escape);
    QCOMPARE(frmLog->focusWidget(), board);
    QCOMPARE(frmLog->pnlRight->accessibleDescription(), QStringLiteral("nincs rajta korong"));
    QCOMPARE(board->accessibleDescription(), QString());
    QTest::keyClick(frmLog, Qt::Key_0);
    QCOMPARE(told.said.size(), news.size() + 1);
    QVERIFY(told.said.last().startsWith(QStringLiteral("az 1, 2 és 3 billentyű a bal, a középső és a jobb rúd")));

    // A peg draws nothing for its focus, and a mouse press puts the focus back on the board.
    const QImage before = frmLog->grab().toImage();
    pressPeg(3);
    QCOMPARE(frmLog->focusWidget(), frmLog->pnlRight);
    QCOMPARE(frmLog->grab().toImage(), before);
    PictureBox *top = topDiscOf(2);
    QTest::mousePress(top, Qt::LeftButton, Qt::NoModifier, top->rect().center());
    QTest::mouseRelease(top, Qt::LeftButton, Qt::NoModifier, top->rect().center());
    QCOMPARE(frmLog->focusWidget(), board);
    game.end();
}

void TestKeyPlay::newGameAndLevelAreTold()
{
    PlayFolder folder;
    folder.write("trv.ini", settings("off"));
    RunningGame game;
    QVERIFY(game.start());
    Announcements news;
    // Each once, and again when it happens again; the stored level applied at the start is not
    // news, nor the new game a demonstration starts with: the demonstration's own words are.
    QVERIFY(!Announcements::announcers().isEmpty());
    for (const QWidget *w : Announcements::announcers())
        QVERIFY(!w->isVisible());
    frmLog->Indt2->trigger();
    frmLog->Indt2->trigger();
    frmLog->Kzpes1->trigger();
    frmLog->Indt1->trigger();
    frmLog->Stop1->trigger();
    QCOMPARE(news.said, (QStringList{"új játék, 5 korong, legkevesebb 31 lépés", "új játék, 5 korong, legkevesebb 31 lépés",
                                     "3 Közepes fokozat: a következő játékban 7 korong, legkevesebb 127 lépés",
                                     "bemutató: 7 korong, 3. sebesség", "bemutató leállítva"}));
    frmLog->Indt2->trigger();
    QCOMPARE(news.said.last(), QStringLiteral("új játék, 7 korong, legkevesebb 127 lépés"));
    game.end();
}

void TestKeyPlay::lastMoveOfTheHardestGameByKeys()
{
    PlayFolder folder;
    folder.write("trv.ini", settings("off", 5));
    RunningGame game;
    QVERIFY(game.start());
    QCOMPARE(GameState.discCount, 9);
    int dialogs = 0;
    ModalScript script;
    script.then(dialogNamed("DlgWin", [&](QWidget *) {
        ++dialogs;
        DlgWin->reject();
    }));
    script.start();
    QCOMPARE(playWholeGame(9, 3, PlayBy::keys), QString());
    // The last disc goes onto the eight on the right: into the peg's ninth, topmost slot.
    QVERIFY(script.done());
    QCOMPARE(dialogs, 1);
    QCOMPARE(discsOnPeg(3), 9);
    QVERIFY(!pegSlots(3)[8]->isEmptyPicture());
    QCOMPARE(GameState.moveCount, 511);
    QCOMPARE(frmLog->focusWidget(), frmLog->pnlRight);
    game.end();
}

QTEST_MAIN(TestKeyPlay)
#include "tst_keyplay.moc"
