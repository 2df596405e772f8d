// dlgwin.h: TDlgWin, the completion dialog: congratulation, the time and the moves; its OK
// leads through the question to the name entry.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

class TDlgWin : public QDialog
{
    Q_OBJECT

public:
    TDlgWin();

    QLabel *endtime = nullptr;
    QLabel *lbllepes = nullptr;
    QPushButton *OKBtn = nullptr;

    void OKBtnClick();
};

extern TDlgWin *DlgWin;

// Dialog windows of the results path: fixed border, close box only, no caption unless given.
void setUpDialogWindow(QDialog *dialog, const char *name, int width, int height, const QString &caption = {});
QFont dialogFont(int pixelSize, bool bold);
