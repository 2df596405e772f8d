// aboutbox.h: TAboutBox, the about box, created once and shown modally again each time.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class PictureBox;

class TAboutBox : public QDialog
{
    Q_OBJECT

public:
    TAboutBox();

    QWidget *Panel1 = nullptr;
    PictureBox *ProgramIcon = nullptr;
    QLabel *ProductName = nullptr, *Version = nullptr, *Label1 = nullptr;
    QPushButton *OKButton = nullptr;

    void OKButtonClick();

protected:
    // Escape does nothing: OK is no cancel button.
    void keyPressEvent(QKeyEvent *event) override;
};

// Made at its first showing, then kept and shown again to the end of the run.
extern TAboutBox *AboutBox;
TAboutBox *aboutBox();
