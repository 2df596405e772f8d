// keyplay.cpp: play without a mouse and a board that a screen reader can describe. Keys 1, 2
// and 3 stand for the left, centre and right peg: the first takes the top disc as a left press
// does, the second puts it as a drop on an empty slot of that peg does.
#include "app/frmlog.h"

#include "app/gamestate.h"
#include "pack/sound.h"
#include "platform/application.h"
#include "platform/dragengine.h"
#include "platform/picturebox.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>

#include <algorithm>
#include <vector>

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

// "az" before the numerals that begin with a vowel when read (1, 5), "a" before the others.
QString article(int n)
{
    return n == 1 || n == 5 ? QStringLiteral("az") : QStringLiteral("a");
}

void setName(QWidget *widget, const QString &name)
{
    if (widget->accessibleName() == name)
        return;
    widget->setAccessibleName(name);
    QAccessibleEvent event(widget, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

void setDescription(QWidget *widget, const QString &description)
{
    if (widget->accessibleDescription() == description)
        return;
    widget->setAccessibleDescription(description);
    QAccessibleEvent event(widget, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
}

} // namespace

void TfrmLog::setUpKeyPlay()
{
    keyMarker_ = new KeyMarker(pnlCenter);
    // Something in the window must take the focus: the menu bar, left by the keyboard (a lone
    // Alt, then Escape), gives it back to what had it, and would otherwise keep it for good
    // and eat Escape. The keys reach the window from here, and so does a click on a slot.
    centralWidget()->setFocusPolicy(Qt::StrongFocus);
    setName(pnlLeft, QStringLiteral("bal rúd"));
    setName(pnlCenter, QStringLiteral("középső rúd"));
    setName(pnlRight, QStringLiteral("jobb rúd"));
    setName(stp, QStringLiteral("Idő"));
    setName(lblLepes, QStringLiteral("Lépés"));
    setName(lblOsszlep, QStringLiteral("legkevesebb lépés"));
    stp->setAccessibleDescription(stp->text());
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
    const bool escape = event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && keyTaken;
    if (peg == 0 && !escape) {
        QMainWindow::keyPressEvent(event);
        return;
    }
    event->accept();
    // A held key would take and put back at the keyboard's repeat rate.
    if (event->isAutoRepeat() || !keyPlayAvailable())
        return;
    guarded([&] {
        if (peg)
            pegKey(peg);
        else
            cancelKeyTake();
    });
}

void TfrmLog::pegKey(int peg)
{
    const SlotTable &T = peg == 1 ? leftSlots : peg == 2 ? centerSlots : rightSlots;
    if (!keyTaken) {
        const int n = darab(T[0]);
        if (n == 0 || !van(T[n - 1]) || !F2(T[n - 1]))
            return;
        keyTaken = T[n - 1];
        updateAccessibleBoard();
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
    cancelKeyTake();
    PictureBox *target = nullptr;
    for (int i = darab(T[0]); i < 9 && !target; ++i) {
        if (!van(T[i]))
            target = T[i];
    }
    if (target && img1DragOver(target, source))
        img1DragDrop(target, source);
}

void TfrmLog::cancelKeyTake()
{
    if (!keyTaken)
        return;
    keyTaken = nullptr;
    keyMarker_->hide();
    updateAccessibleBoard();
}

void TfrmLog::boardChanged()
{
    // A demonstration step may have carried the taken disc away or covered it.
    if (keyTaken && (!van(keyTaken) || !F2(keyTaken))) {
        keyTaken = nullptr;
        keyMarker_->hide();
    }
    updateAccessibleBoard();
}

void TfrmLog::updateAccessibleBoard()
{
    // A disc is named by its size among the discs in play, 1 the widest, as the pack numbers
    // them; the board keeps nothing else of it.
    std::vector<int> widths;
    for (const SlotTable *T : {&leftSlots, &centerSlots, &rightSlots}) {
        for (const PictureBox *slot : *T) {
            if (van(slot))
                widths.push_back(slot->picture().width());
        }
    }
    const auto discNumber = [&widths](const PictureBox *slot) {
        const int width = slot->picture().width();
        return 1 + static_cast<int>(std::count_if(widths.begin(), widths.end(), [width](int w) { return w > width; }));
    };
    const std::pair<QWidget *, const SlotTable *> pegs[] = {
        {pnlLeft, &leftSlots}, {pnlCenter, &centerSlots}, {pnlRight, &rightSlots}};
    for (const auto &[panel, T] : pegs) {
        for (PictureBox *slot : *T)
            setName(slot, van(slot) ? QStringLiteral("%1. korong").arg(discNumber(slot)) : QString());
        const int n = darab((*T)[0]);
        QString description = QStringLiteral("nincs rajta korong");
        if (n > 0) {
            const int top = discNumber((*T)[n - 1]);
            description = QStringLiteral("%1 korong, legfelül %2 %3. korong, %4 %5. szinten")
                              .arg(n)
                              .arg(article(top))
                              .arg(top)
                              .arg(article(n))
                              .arg(n);
            if (keyTaken == (*T)[n - 1])
                description += QStringLiteral(", felvéve");
        }
        setDescription(panel, description);
    }
    setDescription(lblLepes, QString::number(GameState.moveCount));
    setDescription(lblOsszlep, QString::number((1 << GameState.discCount) - 1));
}
