// frmed.h: TfrmED, the name entry. Its text is never cleared: the next showing offers the
// name entered last.
#pragma once

#include "platform/ui/dialogs.h"

class QLabel;
class QLineEdit;
class QPushButton;

class TfrmED : public FixedDialog
{
    Q_OBJECT

public:
    TfrmED();

    QLineEdit *Edit1 = nullptr;
    QPushButton *BitBtn1 = nullptr;

    void BitBtn1Click();

};

// Made at its first showing, then kept and shown again to the end of the run, so the name entered
// last is offered again.
extern TfrmED *frmED;
TfrmED *nameEntry();
