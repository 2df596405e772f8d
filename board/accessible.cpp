// accessible.cpp: the board as a screen reader meets it: the names of the pegs, discs and header
// fields, the pegs' stacks as descriptions, the notes a key leaves, the live clock, and the news
// it is told as it happens.
#include "app/frmlog.h"

#include "app/gamestate.h"
#include "app/backgrounds.h"
#include "app/levels.h"
#include "platform/ui/announcer.h"
#include "platform/ui/picturebox.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QEvent>
#include <QKeyEvent>
#include <QMenuBar>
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

// The replay's moves are said at the speeds of about a move a second or slower; a faster replay
// would leave each one cut short by the next.
constexpr qint32 slowestSaidInterval = 900;

const QString refusedInDemo = QStringLiteral("a bemutató alatt nem lehet");

// The number of a demonstration speed as its menu item and Shift+F<n> give it; 0 for none.
int speedNumber(qint32 interval)
{
    for (size_t i = 0; i < demoSpeeds.size(); ++i) {
        if (demoSpeeds[i].value == interval)
            return int(i) + 1;
    }
    return 0;
}

QString caption(const QAction *item)
{
    QString text = item->text();
    text.remove(QLatin1Char('&'));
    return text;
}

constexpr char clockName[] = "stp";
constexpr char bodyName[] = "pnlfo";

QAccessibleInterface *boardFactory(const QString &, QObject *object)
{
    auto *widget = qobject_cast<QWidget *>(object);
    if (!widget || !qobject_cast<TfrmLog *>(widget->window()))
        return nullptr;
    auto *label = qobject_cast<QLabel *>(widget);
    if (label && label->objectName() == QLatin1String(clockName))
        return new ClockAccessible(label);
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
    for (Announcer *&voice : news_)
        voice = new Announcer(centralWidget());
    // The moves' words give way to each other, never to the other news, or the other way round.
    moveAnnouncer_ = new Announcer(centralWidget());
    moveAnnouncer_->setObjectName(QStringLiteral("moveAnnouncer"));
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
    // A screen reader reads a notification's words when it comes to its event, which may be
    // after the next news: each news takes the next notification in turn.
    news_[nextNews_]->say(name, description);
    nextNews_ = (nextNews_ + 1) % news_.size();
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

void TfrmLog::tellDemoStart()
{
    QString words = QStringLiteral("bemutató: %1 korong").arg(GameState.discCount);
    if (const int speed = speedNumber(GameState.introSpeed))
        words += QStringLiteral(", %1. sebesség").arg(speed);
    say(words);
}

void TfrmLog::tellDemoMove(int from, int to)
{
    if (GameState.introSpeed < slowestSaidInterval)
        return;
    static const QString fromPeg[] = {QStringLiteral("balról"), QStringLiteral("középről"), QStringLiteral("jobbról")};
    static const QString toPeg[] = {QStringLiteral("balra"), QStringLiteral("középre"), QStringLiteral("jobbra")};
    if (from < 1 || from > 3 || to < 1 || to > 3)
        return;
    // Said in place of the last move's words if those are still pending: never a queue.
    moveAnnouncer_->say(QStringLiteral("%1. lépés, %2 %3").arg(GameState.moveCount).arg(fromPeg[from - 1], toPeg[to - 1]));
}

void TfrmLog::tellCommand(const QAction *item)
{
    if (item == Be1 || item == Ki1) {
        say(item == Be1 ? QStringLiteral("hang be") : QStringLiteral("hang ki"));
    } else if (item == Be2 || item == Ki2) {
        say(QStringLiteral("színes korong %1, a következő játéktól").arg(item == Be2 ? QStringLiteral("be") : QStringLiteral("ki")));
    } else if (const int speed = speedNumber(GameState.introSpeed); speed && item == this->*demoSpeeds[speed - 1].item) {
        say(QStringLiteral("bemutató: %1. sebesség").arg(speed));
    } else {
        for (const BackgroundColour &colour : backgroundColours) {
            if (item == this->*colour.item) {
                say(QStringLiteral("háttérszín: %1").arg(caption(item).toLower()));
                break;
            }
        }
    }
}

bool TfrmLog::tellRefusedKey(const QKeyEvent &event)
{
    const QKeySequence key(event.keyCombination());
    for (const QAction *item : menuBar()->findChildren<QAction *>()) {
        if (item->menu() || item->shortcut() != key || isCommandAvailable(item))
            continue;
        if (GameState.demoRunning)
            say(refusedInDemo);
        else if (item == Stop1)
            say(QStringLiteral("nem fut bemutató"));
        else
            continue;
        return true;
    }
    return false;
}

void TfrmLog::updateAccessibleBoard()
{
    // A fast replay's moves would flood a screen reader with the pegs' changes, and it would drop
    // the start and the end with them: the board is published once, when the replay ends.
    if (GameState.demoRunning && GameState.introSpeed < slowestSaidInterval)
        return;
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
