// dlgwin.cpp: the completion dialog's layout and its OK chain.
#include "store/dlgwin.h"

#include "platform/application.h"
#include "store/frmed.h"

#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

TDlgWin *DlgWin = nullptr;

void setUpDialogWindow(QDialog *dialog, const char *name, int width, int height, const QString &caption)
{
    dialog->setObjectName(QLatin1String(name));
    dialog->setWindowTitle(caption);
    dialog->setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint
                           | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    dialog->setFixedSize(width, height);
}

QFont dialogFont(int pixelSize, bool bold)
{
    QFont font;
    font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

namespace {

QLabel *makeLabel(QWidget *parent, const char *name, const QString &text, int left, int top,
                  const QFont &font, QColor colour = {})
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setFont(font);
    if (colour.isValid()) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, colour);
        label->setPalette(palette);
    }
    label->move(left, top);
    label->adjustSize();
    return label;
}

} // namespace

TDlgWin::TDlgWin()
{
    setUpDialogWindow(this, "DlgWin", 281, 184);
    auto *bevel = new QFrame(this);
    bevel->setObjectName(QStringLiteral("Bevel1"));
    bevel->setGeometry(8, 8, 265, 137);
    bevel->setFrameStyle(QFrame::Box | QFrame::Sunken);
    makeLabel(this, "Label1", QStringLiteral("Gratulálok !!!"), 80, 32, dialogFont(19, true), Qt::red);
    makeLabel(this, "Label2", QStringLiteral("Végeredmény:"), 88, 72, dialogFont(13, false));
    makeLabel(this, "Label3", QStringLiteral("idő:"), 96, 98, font());
    endtime = makeLabel(this, "endtime", QStringLiteral("endtime"), 120, 96, dialogFont(13, true));
    makeLabel(this, "Label4", QStringLiteral("lépések száma:"), 40, 113, font());
    lbllepes = makeLabel(this, "lbllepes", QStringLiteral("osszlepes"), 120, 112, dialogFont(13, true));
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setGeometry(103, 156, 75, 25);
    OKBtn->setDefault(true);
    connect(OKBtn, &QPushButton::clicked, this, [this] { guarded([this] { OKBtnClick(); }); });
}

void TDlgWin::OKBtnClick()
{
    hide();
    QMessageBox question(QMessageBox::Question, QStringLiteral("Confirm"),
                         QStringLiteral("Be szeretné írni magát az eredménytáblába ?"));
    question.setObjectName(QStringLiteral("confirmEntry"));
    QPushButton *yes = question.addButton(QStringLiteral("&Yes"), QMessageBox::YesRole);
    QPushButton *no = question.addButton(QStringLiteral("&No"), QMessageBox::NoRole);
    question.setDefaultButton(yes);
    question.setEscapeButton(no);
    question.exec();
    if (question.clickedButton() == yes)
        frmED->exec();
    done(QDialog::Accepted);
}
