// frmlog.h: TfrmLog, the main window: the whole visible game. Its members are defined in the
// folder of the subsystem they belong to; this header groups them the same way.
#pragma once

#include <QMainWindow>

#include "platform/clock/timer.h"

#include <array>
#include <memory>

class Announcer;
class QAction;
class QFile;
class QFrame;
class QKeyEvent;
class QLabel;
class QMenu;
class PictureBox;
class TextReader;
struct BackgroundColour;

using SlotTable = std::array<PictureBox *, 9>;

class TfrmLog : public QMainWindow
{
    Q_OBJECT

public:
    TfrmLog();
    ~TfrmLog() override;

    // --- Components (app/frmlog.cpp, app/menu.cpp) ---
    QWidget *pnlHead = nullptr;
    QLabel *Label2 = nullptr, *stp = nullptr, *Label3 = nullptr, *lblLepes = nullptr, *lblOsszlep = nullptr;
    QFrame *pnlfo = nullptr;
    PictureBox *Image4 = nullptr;
    QWidget *pnlLeft = nullptr, *pnlCenter = nullptr, *pnlRight = nullptr;
    PictureBox *Image1 = nullptr, *Image2 = nullptr, *Image3 = nullptr;
    SlotTable bal{}, img{}, jobb{}; // bal1..bal9, img1..img9, jobb1..jobb9
    PlatformTimer *t1 = nullptr, *Tkes = nullptr;

    QMenu *jjtk1 = nullptr, *jjtk2 = nullptr, *Fokozat1 = nullptr, *Szneskorong1 = nullptr;
    QMenu *Bemutat1 = nullptr, *Sebessg1 = nullptr, *Httrszn1 = nullptr, *Hang1 = nullptr, *Sg1 = nullptr;
    QAction *N1Nagyonknny1 = nullptr, *Knny1 = nullptr, *Kzpes1 = nullptr, *NEhz1 = nullptr, *Nagyonnehz1 = nullptr;
    QAction *Be2 = nullptr, *Ki2 = nullptr, *Indt2 = nullptr, *Kilps1 = nullptr;
    QAction *N11 = nullptr, *N21 = nullptr, *N31 = nullptr, *N41 = nullptr, *N51 = nullptr, *N61 = nullptr;
    QAction *Indt1 = nullptr, *Stop1 = nullptr, *Eredmnyek1 = nullptr;
    QAction *Szrke1 = nullptr, *Fehr1 = nullptr, *Kk1 = nullptr, *Srga1 = nullptr, *Zld1 = nullptr;
    QAction *Be1 = nullptr, *Ki1 = nullptr, *Seg1 = nullptr, *Nvjegy1 = nullptr;

    // --- Slot tables (board/board.cpp), index 0 the bottom slot ---
    SlotTable leftSlots{}, centerSlots{}, rightSlots{};

    // Time from startTime to the last clock tick, in days.
    double elapsed = 0.0;
    // The difficulty the current game was laid out with; the level a result records.
    quint8 gameDifficulty = 0;

    // --- Life (app/frmlog.cpp) ---
    void FormCreate();
    void Kilps1Click();
    // Kilps1Click's two saves without its terminate request.
    void saveSettingsAndResults();

    // --- Appearance commands (app/frmlog.cpp) ---
    void Szrke1Click();
    void Fehr1Click();
    void Kk1Click();
    void Srga1Click();
    void Zld1Click();
    void Seg1Click();
    void Nvjegy1Click();

    // --- Board model (board/board.cpp) ---
    QString Szulo(const PictureBox *slot) const;
    bool van(const PictureBox *slot) const;
    int darab(const PictureBox *slot) const;
    bool F2(const PictureBox *slot) const;
    bool F1(const PictureBox *moving, const PictureBox *target) const;
    void Csere(PictureBox *moving, const SlotTable &T);
    void move(PictureBox *moving, const PictureBox *target);
    using QMainWindow::move; // the window's own move stays reachable
    // Sets a slot's height and closes its peg's stack again.
    void setSlotHeight(PictureBox *slot, int height);
    const SlotTable &slotTableOf(const PictureBox *slot) const;
    // The pegs by number: 1 the left, 2 the centre, 3 the right, as the keys and the move
    // script number them.
    const SlotTable &pegSlots(int peg) const;
    QWidget *pegPanel(int peg) const;

    // --- Drag-and-drop play (board/play.cpp) ---
    void img1MouseDown(PictureBox *sender, Qt::MouseButton button, QPoint globalPos);
    bool img1DragOver(PictureBox *sender, QWidget *source);
    void img1DragDrop(PictureBox *sender, QWidget *source);
    void img1MouseMove(PictureBox *sender);

    // --- Keyboard play (board/keyplay.cpp) ---
    // Keys 1, 2, 3: the first takes the top disc of that peg, the second puts it there; either
    // moves the focus to that peg.
    void pegKey(int peg);
    // Drops a key take and a refusal note.
    void cancelKeyTake();
    // After every change of the board: drops a key take whose disc is gone, renews the names.
    void boardChanged();
    PictureBox *keyTaken = nullptr; // the slot whose disc a peg key has taken

    // --- What a screen reader is told when it happens (board/accessible.cpp) ---
    void tellKeys();                // the keys of key play (key 0)
    void tellNewGame();             // after a new game by the player
    void tellLevel(int difficulty); // after a level chosen by the player
    void tellDemoStart();           // after the demonstration has started
    // A replayed move, at the speeds slow enough to follow; pegs numbered as the keys number them.
    void tellDemoMove(int from, int to);
    // After a menu command chosen by the player that changed what is seen: its outcome.
    void tellCommand(const QAction *item);
    // A key of a menu command that cannot run now: says why, and returns whether it did.
    bool tellRefusedKey(const QKeyEvent &event);

    // --- Game cycle (board/gamecycle.cpp) ---
    void Init();
    void jjtk2Click();
    void N1Nagyonknny1Click();
    void Knny1Click();
    void Kzpes1Click();
    void NEhz1Click();
    void Nagyonnehz1Click();
    void Be2Click();
    void Ki2Click();
    void t1Timer();
    void checkCompletion();

    // --- Sound commands (pack/sound.cpp) ---
    void Be1Click();
    void Ki1Click();

    // --- Settings and results (store/settings.cpp; Eredmnyek1Click in store/frmered.cpp) ---
    void loadSettings();
    void saveSettings();
    static QByteArray key(const QByteArray &line);
    static QByteArray value(const QByteArray &line);
    void Eredmnyek1Click();

    // --- Demonstration (demo/demo.cpp) ---
    void Bemutat1Click();
    void Stop1Click();
    void TkesTimer();
    void rekurziv_csere(qint16 count, quint8 source, quint8 target, quint8 spare);
    void N11Click();
    void N21Click();
    void N31Click();
    void N41Click();
    void N51Click();
    void N61Click();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void createComponents();
    void createMenu();
    void setBackground(const BackgroundColour &row);
    void setDemoMenuState(bool running);
    // The one switch of the demonstration's running state: the flag, the menu and, when it
    // ends, the replay timer.
    void setDemoRunning(bool running);
    // Stops the replay and erases its script; the words, if any, are said once it is over.
    void endDemo(const QString &words);
    void setUpKeyPlay();
    bool keyPlayAvailable() const;

    // --- Accessible names and descriptions (board/accessible.cpp) ---
    void setUpAccessibleBoard();
    // What the last peg key could not do, said first in that peg's description until the next
    // key or board change; nullptr for none. Takes effect at the next updateAccessibleBoard.
    void notePeg(QWidget *panel, const QString &note);
    void updateAccessibleBoard();
    // A screen reader says these words now, wherever the focus is.
    void say(const QString &name, const QString &description = {});
    // Gives the focus to the widget, whose words a screen reader then says; where it has the
    // focus already, says them.
    void announce(QWidget *widget);

    // The move script "dat.txt": written by the solver, then read by the replay.
    std::unique_ptr<QFile> script_;
    std::unique_ptr<TextReader> scriptReader_;
    QWidget *keyMarker_ = nullptr; // shows the key-taken disc, hidden otherwise
    QWidget *notedPeg_ = nullptr;
    QString pegNote_;
    std::array<Announcer *, 4> news_{}; // see say
    size_t nextNews_ = 0;
    Announcer *moveAnnouncer_ = nullptr; // the replayed moves' words
    QWidget *landedPeg_ = nullptr;  // where the last move put its disc; says the count
};

extern TfrmLog *frmLog;

// Whether a menu command may run: its item and every submenu above it are enabled. A
// shortcut of an item in a disabled submenu would otherwise still fire.
bool isCommandAvailable(const QAction *item);
