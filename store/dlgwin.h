// dlgwin.h: TDlgWin, the completion dialog: congratulation, the time and the moves; its OK
// leads through the question to the name entry.
#pragma once

#include "platform/ui/dialogs.h"

class QLabel;
class QPushButton;

class TDlgWin : public FixedDialog
{
    Q_OBJECT

public:
    TDlgWin();

    QLabel *endtime = nullptr;
    QLabel *lbllepes = nullptr;
    QPushButton *OKBtn = nullptr;

    void OKBtnClick();

protected:
    void showEvent(QShowEvent *event) override;
};

// Made at its first showing, then kept and shown again to the end of the run: a run that wins
// no game never pays for it at start-up.
extern TDlgWin *DlgWin;
TDlgWin *completionDialog();
