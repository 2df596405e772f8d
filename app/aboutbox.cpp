// aboutbox.cpp: the about box's layout.
#include "app/aboutbox.h"

#include "platform/pictures/jpeg.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/fonts.h"
#include "platform/ui/labels.h"
#include "platform/ui/picturebox.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

// Lays out the about dialog and arranges how a screen reader hears it. The constructor places the
// picture, the labels and the OK button, gives two labels longer spoken names, and marks the three
// labels whose words those names already contain. The mark is a dynamic property: a factory
// registered with QAccessible looks for it whenever an interface is requested for a label, and
// answers with one that reports itself invisible. aboutBox() hands out the single instance, and
// OKButtonClick ends its modal run.
TAboutBox *AboutBox = nullptr;

namespace {

constexpr char saidElsewhereProperty[] = "velmiraSaidElsewhere";

// A label that a neighbour's name says: present to a screen reader, but not shown to it.
class SaidElsewhere : public QAccessibleWidget
{
public:
    explicit SaidElsewhere(QWidget *label)
        : QAccessibleWidget(label, QAccessible::StaticText)
    {
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.invisible = true;
        return state;
    }

    // QAccessibleWidget does not know a QLabel's text, so the name is taken from the label here.
    // The cast holds because the factory creates this class for a QLabel only.
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return static_cast<const QLabel *>(widget())->text();
        return QAccessibleWidget::text(t);
    }
};

// A null result lets Qt try its other factories, so unmarked labels and all other objects keep
// their usual interfaces. An unset property reads as false.
QAccessibleInterface *saidElsewhereFactory(const QString &, QObject *object)
{
    auto *label = qobject_cast<QLabel *>(object);
    if (label && label->property(saidElsewhereProperty).toBool())
        return new SaidElsewhere(label);
    return nullptr;
}

void markSaidElsewhere(QLabel *label)
{
    // The static local registers the factory once, however many labels are marked.
    static const bool installed = (QAccessible::installFactory(saidElsewhereFactory), true);
    Q_UNUSED(installed);
    // The mark must come before the query below: the query itself may create the interface through
    // the factory, and Qt keeps what it creates.
    label->setProperty(saidElsewhereProperty, true);
    // An interface made before the mark is a plain label's.
    QAccessibleInterface *made = QAccessible::queryAccessibleInterface(label);
    if (made && !dynamic_cast<SaidElsewhere *>(made))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

} // namespace

TAboutBox *aboutBox()
{
    return madeOnce(AboutBox);
}

TAboutBox::TAboutBox()
{
    setUpDialogWindow(this, "AboutBox", 340, 218, QStringLiteral("About"));

    auto *outer = new QFrame(this);
    outer->setObjectName(QStringLiteral("Panel1"));
    outer->setGeometry(8, 8, 330, 169);
    outer->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto *inner = new QFrame(outer);
    inner->setGeometry(1, 1, 328, 167);
    inner->setFrameStyle(QFrame::Panel | QFrame::Raised);
    // This frame covers the panel except for a one-pixel rim, so it lets the mouse through to the
    // panel.
    inner->setAttribute(Qt::WA_TransparentForMouseEvents);
    Panel1 = outer;

    ProgramIcon = new PictureBox(outer, PictureBox::Mode::Stretch);
    ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
    ProgramIcon->setGeometry(8, 8, 162, 155);
    ProgramIcon->setPicture(decodeJpegFile(QStringLiteral(":/about.jpg")));

    const QFont plain = font();
    ProductName = makeLabel(outer, "ProductName", QStringLiteral("Velmira"), 184, 16, uiFont(16, true, true));
    Version = makeLabel(outer, "Version", QStringLiteral("1.0"), 184, 40, uiFont(15, true));
    Label1 = makeLabel(outer, "Label1", QStringLiteral("Logikai Játék"), 184, 58, plain);
    makeLabel(outer, "Credit1", QStringLiteral("Három rúd, 5–9 korong."), 184, 96, plain);
    QLabel *credit2 = makeLabel(outer, "Credit2", QStringLiteral("Készítették:"), 184, 120, plain);
    QLabel *credit3 = makeLabel(outer, "Credit3", QStringLiteral("a Velmira fejlesztői"), 192, 133, plain);
    makeLabel(outer, "Credit4", QStringLiteral("Qt 6, libjpeg, SDL2"), 192, 149, plain);
    // A screen reader reads the labels of three words or more when the box opens: the shorter
    // ones are said with their longer neighbours, and are hidden from it so that its review of
    // the box does not say them twice.
    ProductName->setAccessibleName(QStringLiteral("Velmira 1.0, Logikai Játék"));
    // Only the spoken name changes. It repeats the text of credit2 by hand, so the two must be
    // changed together, as must ProductName's name with Version and Label1.
    credit3->setAccessibleName(QStringLiteral("Készítették: a Velmira fejlesztői"));
    for (QLabel *label : {Version, Label1, credit2})
        markSaidElsewhere(label);

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setGeometry(127, 188, 75, 25);
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, [this] { OKButtonClick(); });
}

void TAboutBox::OKButtonClick()
{
    // Hides the dialog and ends exec(); the object itself stays alive for the next showing.
    accept();
}

