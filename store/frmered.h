// frmered.h: TfrmEred, the results window: the table in a grid with one blank row below the
// last record, closing and deleting by buttons and keys.
#pragma once

#include <QDialog>

class Announcer;
class QPushButton;
class QTableWidget;

class TfrmEred : public QDialog
{
    Q_OBJECT

public:
    TfrmEred();

    QPushButton *BitBtn1 = nullptr; // "&Bezár"
    QPushButton *BitBtn2 = nullptr; // "&Töröl"
    // Row r shows record r + 1 (results[r]) and one blank row follows the last; the headings
    // are the header above the rows, not a row.
    QTableWidget *grid = nullptr;

    void FormCreate();
    void FormShow();
    void gridfeltolt();
    void BitBtn1Click();
    void BitBtn2Click();
    // The key handling of the grid and both buttons.
    void gridKeyDown(int key);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // What a screen reader is told of a row as the table is entered: the record with its
    // headings, or what the blank row is for.
    QString rowWords(int row) const;

    bool pressOutsideCells_ = false;
    Announcer *announcer_ = nullptr;
};

// Made at its first showing, then kept and shown again to the end of the run; the table it shows
// is loaded at start-up all the same (results.h).
extern TfrmEred *frmEred;
TfrmEred *resultsWindow();
