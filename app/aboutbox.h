// aboutbox.h: TAboutBox, the about box, created once and shown modally again each time.
#pragma once

#include "platform/ui/dialogs.h"

class QLabel;
class QPushButton;
class PictureBox;

class TAboutBox : public FixedDialog
{
    Q_OBJECT

public:
    TAboutBox();

    QWidget *Panel1 = nullptr;
    PictureBox *ProgramIcon = nullptr;
    QLabel *ProductName = nullptr, *Version = nullptr, *Label1 = nullptr;
    QPushButton *OKButton = nullptr;

    void OKButtonClick();

};

// Made at its first showing, then kept and shown again to the end of the run.
extern TAboutBox *AboutBox;
TAboutBox *aboutBox();
