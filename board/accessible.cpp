// accessible.cpp: the board as a screen reader meets it: the names of the pegs, discs and header
// fields, the pegs' stacks as descriptions, the notes a refused key leaves, and the live clock.
#include "app/frmlog.h"

#include "app/gamestate.h"
#include "platform/ui/picturebox.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>

#include <algorithm>
#include <vector>

namespace {

// "az" before the numerals that begin with a vowel when read (1, 5), "a" before the others.
QString article(int n)
{
    return n == 1 || n == 5 ? QStringLiteral("az") : QStringLiteral("a");
}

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

// The clock reads its time when asked and sends no event: one a second would be read out over
// everything else.
class ClockAccessible : public QAccessibleWidget
{
public:
    explicit ClockAccessible(QLabel *label)
        : QAccessibleWidget(label, QAccessible::StaticText)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Description)
            return static_cast<const QLabel *>(widget())->text();
        return QAccessibleWidget::text(t);
    }
};

constexpr char clockName[] = "stp";

QAccessibleInterface *clockFactory(const QString &, QObject *object)
{
    auto *label = qobject_cast<QLabel *>(object);
    if (label && label->objectName() == QLatin1String(clockName) && qobject_cast<TfrmLog *>(label->window()))
        return new ClockAccessible(label);
    return nullptr;
}

} // namespace

void TfrmLog::setUpAccessibleBoard()
{
    static const bool installed = (QAccessible::installFactory(clockFactory), true);
    Q_UNUSED(installed);
    Q_ASSERT(stp->objectName() == QLatin1String(clockName));
    // The label got its interface when it was made, before it had its name: the next query
    // makes the clock's own.
    QAccessibleInterface *made = QAccessible::queryAccessibleInterface(stp);
    if (made && !dynamic_cast<ClockAccessible *>(made))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    centralWidget()->setAccessibleName(QStringLiteral("játéktábla"));
    centralWidget()->setAccessibleDescription(
        QStringLiteral("az 1, 2 és 3 billentyű a bal, a középső és a jobb rúd: az első felveszi a felső "
                       "korongot, a második leteszi"));
    setName(pnlLeft, QStringLiteral("bal rúd"));
    setName(pnlCenter, QStringLiteral("középső rúd"));
    setName(pnlRight, QStringLiteral("jobb rúd"));
    setName(stp, QStringLiteral("Idő"));
    setName(lblLepes, QStringLiteral("Lépés"));
    setName(lblOsszlep, QStringLiteral("legkevesebb lépés"));
}

void TfrmLog::notePeg(QWidget *panel, const QString &note)
{
    notedPeg_ = panel;
    pegNote_ = note;
}

void TfrmLog::updateAccessibleBoard()
{
    // A disc is named by its size among the discs in play, 1 the widest, as the pack numbers
    // them; the board keeps nothing else of it.
    std::vector<int> widths;
    for (int peg = 1; peg <= 3; ++peg) {
        for (const PictureBox *slot : pegSlots(peg)) {
            if (van(slot))
                widths.push_back(slot->picture().width());
        }
    }
    const auto discNumber = [&widths](const PictureBox *slot) {
        const int width = slot->picture().width();
        return 1 + static_cast<int>(std::count_if(widths.begin(), widths.end(), [width](int w) { return w > width; }));
    };
    for (int peg = 1; peg <= 3; ++peg) {
        QWidget *const panel = pegPanel(peg);
        const SlotTable *const T = &pegSlots(peg);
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
        // The note comes first, as it is what the key just did; on an empty peg it says it all.
        if (panel == notedPeg_ && !pegNote_.isEmpty())
            description = n > 0 ? pegNote_ + QStringLiteral("; ") + description : pegNote_;
        setDescription(panel, description);
    }
    setDescription(lblLepes, QString::number(GameState.moveCount));
    setDescription(lblOsszlep, QString::number((1 << GameState.discCount) - 1));
}
