// aboutbox.cpp: the about box's layout.
#include "app/aboutbox.h"

#include "platform/pictures/jpeg.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/fonts.h"
#include "platform/ui/labels.h"
#include "platform/ui/picturebox.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

TAboutBox *AboutBox = nullptr;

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
    makeLabel(outer, "Credit2", QStringLiteral("Készítették:"), 184, 120, plain);
    makeLabel(outer, "Credit3", QStringLiteral("a Velmira fejlesztői"), 192, 133, plain);
    makeLabel(outer, "Credit4", QStringLiteral("Qt 6, libjpeg, SDL2"), 192, 149, plain);
    // A screen reader reads every label as the box opens, each by its own text: a name that
    // also said a neighbour's words would have them said twice.

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setGeometry(127, 188, 75, 25);
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, [this] { OKButtonClick(); });
}

void TAboutBox::OKButtonClick()
{
    accept();
}

