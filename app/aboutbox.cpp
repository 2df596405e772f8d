// aboutbox.cpp: the about box's layout.
#include "app/aboutbox.h"

#include "platform/jpeg.h"
#include "platform/picturebox.h"

#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

TAboutBox *AboutBox = nullptr;

namespace {

QLabel *makeLabel(QWidget *parent, const char *name, const QString &text, int left, int top, const QFont &font)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setFont(font);
    label->move(left, top);
    label->adjustSize();
    return label;
}

} // namespace

TAboutBox::TAboutBox()
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("About"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    setFixedSize(340, 218);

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
    QFile picture(QStringLiteral(":/about.jpg"));
    if (picture.open(QIODevice::ReadOnly))
        ProgramIcon->setPicture(decodeJpeg(picture.readAll(), picture.fileName()));

    QFont title;
    title.setFamilies({QStringLiteral("Liberation Serif"), QStringLiteral("DejaVu Serif")});
    title.setStyleHint(QFont::Serif);
    title.setPixelSize(16);
    title.setBold(true);
    QFont bold;
    bold.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    bold.setStyleHint(QFont::SansSerif);
    bold.setPixelSize(15);
    bold.setBold(true);
    const QFont plain = font();
    ProductName = makeLabel(outer, "ProductName", QStringLiteral("Velmira"), 184, 16, title);
    Version = makeLabel(outer, "Version", QStringLiteral("1.0"), 184, 40, bold);
    Label1 = makeLabel(outer, "Label1", QStringLiteral("Logikai Játék"), 184, 58, plain);
    makeLabel(outer, "Credit1", QStringLiteral("Három rúd, 5–9 korong."), 184, 96, plain);
    makeLabel(outer, "Credit2", QStringLiteral("Készítették:"), 184, 120, plain);
    makeLabel(outer, "Credit3", QStringLiteral("a Velmira fejlesztői"), 192, 133, plain);
    makeLabel(outer, "Credit4", QStringLiteral("Qt 6, libjpeg, SDL2"), 192, 149, plain);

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
