// accessible.cpp: the board as a screen reader meets it: the names of the pegs, discs and header
// fields, the pegs' stacks as descriptions, the notes a key leaves, the live clock, and the news
// it is told as it happens.
#include "app/frmlog.h"

#include "app/gamestate.h"
#include "app/levels.h"
#include "platform/ui/picturebox.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QEvent>
#include <QLabel>

#include <algorithm>
#include <vector>

namespace {

// "az" before the numerals that begin with a vowel when read (1, 5), "a" before the others.
QString article(int n)
{
    return n == 1 || n == 5 ? QStringLiteral("az") : QStringLiteral("a");
}

// A disc by its size among the discs in play, counted from the smallest. The hover hint's
// "3. korong" counts levels, which the board calls "szint".
QString sizeWords(int fromSmallest)
{
    return fromSmallest == 1 ? QStringLiteral("legkisebb") : QStringLiteral("%1. legkisebb").arg(fromSmallest);
}

QString withArticle(int fromSmallest)
{
    return (fromSmallest == 1 ? QStringLiteral("a") : article(fromSmallest)) + QLatin1Char(' ') + sizeWords(fromSmallest);
}

const QString keySentence = QStringLiteral(
    "az 1, 2 és 3 billentyű a bal, a középső és a jobb rúd: az első felveszi a felső korongot, a második "
    "leteszi; a 0 ezt újra elmondja");

// Qt sends the change event itself, for every call.
void setName(QWidget *widget, const QString &name)
{
    if (widget->accessibleName() != name)
        widget->setAccessibleName(name);
}

void setDescription(QWidget *widget, const QString &description)
{
    if (widget->accessibleDescription() != description)
        widget->setAccessibleDescription(description);
}

// The clock's name is the time it shows, read afresh when asked; it sends no event: one a
// second would be read out over everything else. (A label whose own accessible name is empty
// sends one with every new text, so it keeps one that nobody reads.)
class ClockAccessible : public QAccessibleWidget
{
public:
    explicit ClockAccessible(QLabel *label)
        : QAccessibleWidget(label, QAccessible::StaticText)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return static_cast<const QLabel *>(widget())->text();
        return QAccessibleWidget::text(t);
    }
};

// Says what it is named when it is shown: a screen reader reads a notification as it appears,
// wherever the focus is.
class AnnouncerAccessible : public QAccessibleWidget
{
public:
    explicit AnnouncerAccessible(QWidget *widget)
        : QAccessibleWidget(widget, QAccessible::Notification)
    {
    }
};

// The body's bevel is a frame to Qt, and a screen reader takes a frame for the window: its
// review of the screen from a peg would end at the bevel, short of the header.
class BodyAccessible : public QAccessibleWidget
{
public:
    explicit BodyAccessible(QWidget *widget)
        : QAccessibleWidget(widget, QAccessible::Client)
    {
    }
};

constexpr char clockName[] = "stp";
constexpr char announcerName[] = "announcer";
constexpr char bodyName[] = "pnlfo";

QAccessibleInterface *boardFactory(const QString &, QObject *object)
{
    auto *widget = qobject_cast<QWidget *>(object);
    if (!widget || !qobject_cast<TfrmLog *>(widget->window()))
        return nullptr;
    auto *label = qobject_cast<QLabel *>(widget);
    if (label && label->objectName() == QLatin1String(clockName))
        return new ClockAccessible(label);
    if (widget->objectName() == QLatin1String(announcerName))
        return new AnnouncerAccessible(widget);
    if (widget->objectName() == QLatin1String(bodyName))
        return new BodyAccessible(widget);
    return nullptr;
}

// A widget gets its interface when it is made, before it has its name: the next query after
// this makes the board's own.
template <typename Accessible>
void renewInterface(QWidget *widget)
{
    QAccessibleInterface *made = QAccessible::queryAccessibleInterface(widget);
    if (made && !dynamic_cast<Accessible *>(made))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

// What the board says on its focus is said once: it is gone when the focus leaves it.
class BoardNoteEraser : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::FocusOut)
            static_cast<QWidget *>(watched)->setAccessibleDescription(QString());
        return false;
    }
};

} // namespace

void TfrmLog::setUpAccessibleBoard()
{
    static const bool installed = (QAccessible::installFactory(boardFactory), true);
    Q_UNUSED(installed);
    Q_ASSERT(stp->objectName() == QLatin1String(clockName));
    renewInterface<ClockAccessible>(stp);
    Q_ASSERT(pnlfo->objectName() == QLatin1String(bodyName));
    renewInterface<BodyAccessible>(pnlfo);
    stp->setAccessibleName(QStringLiteral("Idő"));
    announcer_ = new QWidget(centralWidget());
    announcer_->setObjectName(QLatin1String(announcerName));
    announcer_->setGeometry(0, 0, 0, 0);
    announcer_->setHidden(true);
    renewInterface<AnnouncerAccessible>(announcer_);
    centralWidget()->setAccessibleName(QStringLiteral("játéktábla"));
    centralWidget()->setAccessibleDescription(keySentence);
    centralWidget()->installEventFilter(new BoardNoteEraser(centralWidget()));
    setName(pnlLeft, QStringLiteral("bal rúd"));
    setName(pnlCenter, QStringLiteral("középső rúd"));
    setName(pnlRight, QStringLiteral("jobb rúd"));
}

void TfrmLog::notePeg(QWidget *panel, const QString &note)
{
    notedPeg_ = panel;
    pegNote_ = note;
}

void TfrmLog::say(const QString &name, const QString &description)
{
    // Each showing is read once, so a word said again is shown again.
    announcer_->hide();
    announcer_->setAccessibleName(name);
    announcer_->setAccessibleDescription(description);
    announcer_->show();
}

void TfrmLog::announce(QWidget *widget)
{
    // A screen reader says an object's words when the focus comes to it, and not again while
    // it stays: what changed there is said as news.
    if (widget->hasFocus())
        say(widget->accessibleName(), widget->accessibleDescription());
    else
        widget->setFocus(Qt::OtherFocusReason);
}

void TfrmLog::tellKeys()
{
    say(keySentence);
}

void TfrmLog::tellNewGame()
{
    say(QStringLiteral("új játék, %1 korong, legkevesebb %2 lépés")
            .arg(GameState.discCount)
            .arg((1 << GameState.discCount) - 1));
}

void TfrmLog::tellLevel(int difficulty)
{
    const DifficultyLevel *level = levelOf(difficultyLevels, difficulty);
    if (!level)
        return;
    QString name = (this->*level->item)->text();
    name.remove(QLatin1Char('&'));
    say(QStringLiteral("%1 fokozat: a következő játékban %2 korong, legkevesebb %3 lépés")
            .arg(name)
            .arg(level->discCount)
            .arg((1 << level->discCount) - 1));
}

void TfrmLog::updateAccessibleBoard()
{
    // A disc is named by its size among the discs in play, counted from the smallest; the board
    // keeps nothing else of it.
    std::vector<int> widths;
    for (int peg = 1; peg <= 3; ++peg) {
        for (const PictureBox *slot : pegSlots(peg)) {
            if (van(slot))
                widths.push_back(slot->picture().width());
        }
    }
    const auto fromSmallest = [&widths](const PictureBox *slot) {
        const int width = slot->picture().width();
        return 1 + static_cast<int>(std::count_if(widths.begin(), widths.end(), [width](int w) { return w < width; }));
    };
    for (int peg = 1; peg <= 3; ++peg) {
        QWidget *const panel = pegPanel(peg);
        const SlotTable *const T = &pegSlots(peg);
        for (PictureBox *slot : *T)
            setName(slot, van(slot) ? sizeWords(fromSmallest(slot)) + QStringLiteral(" korong") : QString());
        const int n = darab((*T)[0]);
        QString description = QStringLiteral("nincs rajta korong");
        if (n > 0) {
            description = QStringLiteral("%1 korong, legfelül %2, %3 %4. szinten")
                              .arg(n)
                              .arg(withArticle(fromSmallest((*T)[n - 1])))
                              .arg(article(n))
                              .arg(n);
            if (keyTaken == (*T)[n - 1])
                description += QStringLiteral(", felvéve");
        }
        // The move is counted where it landed, until the next move or key.
        if (panel == landedPeg_)
            description += QStringLiteral(", %1. lépés").arg(GameState.moveCount);
        // The note comes first, as it is what the key just did; on an empty peg it says it all.
        if (panel == notedPeg_ && !pegNote_.isEmpty())
            description = n > 0 ? pegNote_ + QStringLiteral("; ") + description : pegNote_;
        setDescription(panel, description);
    }
    setName(lblOsszlep, QStringLiteral("legkevesebb: %1").arg((1 << GameState.discCount) - 1));
}
