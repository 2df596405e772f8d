// dlgwin.cpp: the completion dialog's layout and its OK chain.
#include "store/dlgwin.h"

#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/fonts.h"
#include "platform/ui/labels.h"
#include "store/frmed.h"

#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

// Lays out the completion dialog once, then runs what follows a won game from its OK button. The
// constructor gives endtime and lbllepes placeholder texts, so the real values have to be set
// before the dialog is shown: showEvent() copies them into the accessible description. OK asks
// whether to enter the name, runs the name entry on yes, and ends the dialog after that.
TDlgWin *DlgWin = nullptr;

TDlgWin *completionDialog()
{
    return madeOnce(DlgWin);
}

TDlgWin::TDlgWin()
{
    setUpDialogWindow(this, "DlgWin", 281, 184);
    auto *bevel = new QFrame(this);
    bevel->setObjectName(QStringLiteral("Bevel1"));
    bevel->setGeometry(8, 8, 265, 137);
    bevel->setFrameStyle(QFrame::Box | QFrame::Sunken);
    makeLabel(this, "Label1", QStringLiteral("Gratulálok !!!"), 80, 32, uiFont(19, true), Qt::red);
    makeLabel(this, "Label2", QStringLiteral("Végeredmény:"), 88, 72, uiFont(13, false));
    makeLabel(this, "Label3", QStringLiteral("idő:"), 96, 98, font());
    endtime = makeLabel(this, "endtime", QStringLiteral("endtime"), 120, 96, uiFont(13, true));
    makeLabel(this, "Label4", QStringLiteral("lépések száma:"), 40, 113, font());
    lbllepes = makeLabel(this, "lbllepes", QStringLiteral("osszlepes"), 120, 112, uiFont(13, true));
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setGeometry(103, 156, 75, 25);
    OKBtn->setDefault(true);
    connect(OKBtn, &QPushButton::clicked, this, [this] { guarded([this] { OKBtnClick(); }); });
    // A screen reader reads a dialog's labels of three words or more when it opens; these are
    // shorter, so the dialog's name and description say them.
    setAccessibleName(QStringLiteral("Gratulálok!"));
}

void TDlgWin::showEvent(QShowEvent *event)
{
    // Composed at every showing, since the one kept dialog carries different results from game to
    // game.
    setAccessibleDescription(QStringLiteral("Végeredmény: idő: %1, lépések száma: %2").arg(endtime->text(), lbllepes->text()));
    FixedDialog::showEvent(event);
}

void TDlgWin::OKBtnClick()
{
    // Takes the congratulation off the screen while the question and the name entry run; both
    // block in exec(), so done() below comes last.
    hide();
    QMessageBox question(QMessageBox::Question, QStringLiteral("Confirm"),
                         QStringLiteral("Be szeretné írni magát az eredménytáblába ?"));
    question.setObjectName(QStringLiteral("confirmEntry"));
    QPushButton *yes = question.addButton(QStringLiteral("&Yes"), QMessageBox::YesRole);
    QPushButton *no = question.addButton(QStringLiteral("&No"), QMessageBox::NoRole);
    question.setDefaultButton(yes);
    // Escape counts as No and skips the name entry.
    question.setEscapeButton(no);
    question.exec();
    if (question.clickedButton() == yes)
        nameEntry()->exec();
    // Both answers end in Accepted, so the caller cannot tell from the result whether a name was
    // entered.
    done(QDialog::Accepted);
}
