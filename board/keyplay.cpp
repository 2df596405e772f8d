// keyplay.cpp: play without a mouse. Keys 1, 2 and 3 stand for the left, centre and right peg:
// the first takes the top disc as a left press does, the second puts it as a drop on an empty
// slot of that peg does. The focus follows the keys, so that a screen reader says the peg.
#include "app/frmlog.h"

#include "app/gamestate.h"
#include "pack/sound.h"
#include "platform/ui/application.h"
#include "platform/ui/dragengine.h"
#include "platform/ui/picturebox.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPainter>

namespace {

// A thin frame around the taken disc, drawn over the slots; the mouse goes through it.
class KeyMarker : public QWidget
{
public:
    explicit KeyMarker(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("keyMarker"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Dark inside, light outside: it shows on every background colour and every disc.
        QPainter painter(this);
        painter.setPen(QPen(Qt::white, 1));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
        painter.setPen(QPen(Qt::black, 2));
        painter.drawRect(rect().adjusted(2, 2, -2, -2));
    }
};

constexpr int markerMargin = 3;

// The peg of a key: 1 left, 2 centre, 3 right; 0 for any other key. The keypad's digits count
// too, and Shift, which some layouts need for a digit.
int pegOfKey(const QKeyEvent &event)
{
    const Qt::KeyboardModifiers others = event.modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    if (others != Qt::NoModifier)
        return 0;
    switch (event.key()) {
    case Qt::Key_1:
        return 1;
    case Qt::Key_2:
        return 2;
    case Qt::Key_3:
        return 3;
    default:
        return 0;
    }
}

// The key that has the key sentence said again: 0, beside 1 on the main row and the keypad.
bool isKeysKey(const QKeyEvent &event)
{
    const Qt::KeyboardModifiers others = event.modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    return others == Qt::NoModifier && event.key() == Qt::Key_0;
}

} // namespace

void TfrmLog::setUpKeyPlay()
{
    keyMarker_ = new KeyMarker(pnlCenter);
    // Something in the window must take the focus: the menu bar, left by the keyboard (a lone
    // Alt, then Escape), gives it back to what had it, and would otherwise keep it for good
    // and eat Escape. The keys reach the window from here, and so does a click on a slot.
    centralWidget()->setFocusPolicy(Qt::StrongFocus);
    // The pegs take the focus from the keys (and Tab), never from a click, which leaves it on
    // the board as before; they draw no focus frame.
    for (QWidget *panel : {pnlLeft, pnlCenter, pnlRight})
        panel->setFocusPolicy(Qt::TabFocus);
    setUpAccessibleBoard();
}

bool TfrmLog::keyPlayAvailable() const
{
    // An open menu or a modal window takes the keys itself. The menu bar passes on the keys it
    // has no use for: while it has an item highlighted for the keyboard they are not ours.
    const DragEngine &drag = DragEngine::instance();
    const bool menuBarActive = menuBar()->hasFocus() && menuBar()->activeAction();
    return isEnabled() && !QApplication::activePopupWidget() && !QApplication::activeModalWidget()
        && !menuBarActive && !drag.isPending() && !drag.isActive();
}

void TfrmLog::keyPressEvent(QKeyEvent *event)
{
    const int peg = pegOfKey(*event);
    const bool keys = peg == 0 && isKeysKey(*event);
    const QWidget *focus = focusWidget();
    const bool onPeg = focus == pnlLeft || focus == pnlCenter || focus == pnlRight;
    const bool escape = event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && (keyTaken || onPeg);
    if (peg == 0 && !keys && !escape) {
        // A shortcut of a disabled command comes here as a plain key: a screen reader is told
        // why nothing happened, once for each press.
        if (!event->isAutoRepeat() && keyPlayAvailable() && tellRefusedKey(*event)) {
            event->accept();
            return;
        }
        QMainWindow::keyPressEvent(event);
        return;
    }
    event->accept();
    // A held key would take and put back at the keyboard's repeat rate.
    if (event->isAutoRepeat() || !keyPlayAvailable())
        return;
    guarded([&] {
        if (peg) {
            pegKey(peg);
        } else if (keys) {
            tellKeys();
        } else {
            cancelKeyTake();
            centralWidget()->setFocus(Qt::OtherFocusReason);
        }
    });
}

void TfrmLog::pegKey(int peg)
{
    QWidget *panel = pegPanel(peg);
    const SlotTable &T = pegSlots(peg);
    // Each key renews the descriptions once, after it has done its work: a screen reader gets
    // one event per change, and the focus lands on a peg that already says the outcome.
    notePeg(nullptr, QString());
    if (!keyTaken) {
        const int n = darab(T[0]);
        if (n == 0 || !van(T[n - 1]) || !F2(T[n - 1])) {
            notePeg(panel, QStringLiteral("ezen a rúdon nincs korong"));
            updateAccessibleBoard();
            announce(panel);
            return;
        }
        keyTaken = T[n - 1];
        updateAccessibleBoard();
        announce(panel);
        keyMarker_->setParent(keyTaken->parentWidget());
        const QRect disc(keyTaken->x() + (keyTaken->width() - keyTaken->picture().width()) / 2,
                         keyTaken->y() + (keyTaken->height() - keyTaken->picture().height()) / 2,
                         keyTaken->picture().width(), keyTaken->picture().height());
        // Kept inside the peg, so that the frame shows whole around the bottom disc too.
        keyMarker_->setGeometry(disc.adjusted(-markerMargin, -markerMargin, markerMargin, markerMargin)
                                    .intersected(keyTaken->parentWidget()->rect()));
        keyMarker_->raise();
        keyMarker_->show();
        keyMarker_->repaint(); // before the click, which holds the thread
        play(QStringLiteral("klikk.wav"));
        return;
    }
    // The second key ends the take whatever it finds, as a release ends a drag.
    PictureBox *source = keyTaken;
    keyTaken = nullptr;
    keyMarker_->hide();
    PictureBox *target = nullptr;
    for (int i = darab(T[0]); i < 9 && !target; ++i) {
        if (!van(T[i]))
            target = T[i];
    }
    if (target && img1DragOver(target, source)) {
        // The drop's move and completion check, with the focus on the peg between them: the
        // completion dialog gives the focus back to it.
        move(source, target);
        announce(panel);
        checkCompletion();
        return;
    }
    if (Szulo(source) == panel->objectName())
        notePeg(panel, QStringLiteral("a korong visszakerült a helyére"));
    else if (target && van(source) && F2(source) && !F1(source, target))
        notePeg(panel, QStringLiteral("ide nem tehető: nagyobb korong nem kerülhet kisebbre"));
    else
        notePeg(panel, QStringLiteral("ide nem tehető"));
    updateAccessibleBoard();
    announce(panel);
}

void TfrmLog::cancelKeyTake()
{
    if (!keyTaken && pegNote_.isEmpty())
        return;
    keyTaken = nullptr;
    keyMarker_->hide();
    notePeg(nullptr, QString());
    updateAccessibleBoard();
}

void TfrmLog::boardChanged()
{
    // A demonstration step may have carried the taken disc away or covered it.
    if (keyTaken && (!van(keyTaken) || !F2(keyTaken))) {
        keyTaken = nullptr;
        keyMarker_->hide();
    }
    // A note speaks of the board before the change.
    notePeg(nullptr, QString());
    updateAccessibleBoard();
}
