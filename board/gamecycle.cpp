// gamecycle.cpp: the game cycle: Init, the new game, difficulty and disc colour commands,
// the clock and the completion check.
#include "app/frmlog.h"

#include "app/gamestate.h"
#include "board/timetext.h"
#include "pack/pack.h"
#include "platform/jpeg.h"
#include "platform/picturebox.h"
#include "platform/textfile.h"
#include "store/dlgwin.h"

#include <QAction>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QTimer>

namespace {

int discCountOf(int difficulty)
{
    return difficulty >= 1 && difficulty <= 5 ? difficulty + 4 : -1;
}

} // namespace

void TfrmLog::Init()
{
    cancelKeyTake();
    // The names follow the board also when a picture fails to load half-way.
    struct Renew
    {
        TfrmLog *window;
        ~Renew() { window->boardChanged(); }
    } renew{this};
    if (const int n = discCountOf(GameState.difficulty); n > 0)
        GameState.discCount = static_cast<quint8>(n);
    gameDifficulty = GameState.difficulty;
    GameState.startTime = QDateTime::currentDateTime();
    GameState.moveCount = 0;
    lblLepes->setText(QStringLiteral("0"));
    lblLepes->adjustSize();
    lblOsszlep->setText(QStringLiteral(" \\ %1").arg((1 << GameState.discCount) - 1));
    lblOsszlep->adjustSize();
    lblOsszlep->repaint();
    if (GameState.gameRunning == 1)
        t1->start();
    else
        t1->stop();
    pnlfo->repaint();
    pnlHead->repaint();
    for (const SlotTable *T : {&leftSlots, &centerSlots, &rightSlots}) {
        for (PictureBox *slot : *T)
            slot->clearPicture();
    }
    for (int i = 1; i <= GameState.discCount; ++i) {
        const QString member = QString::number(i) + (GameState.colorDiscs == 1 ? QStringLiteral("_c.jpg")
                                                                               : QStringLiteral(".jpg"));
        const QString path = Unpack(member);
        PictureBox *slot = centerSlots[i - 1];
        // A damaged picture is named as the pack's member, not by the private folder's path.
        slot->setPicture(decodeJpeg(readWholeFile(path), member));
        QFile::remove(path);
        setSlotHeight(slot, slot->picture().height());
    }
}

void TfrmLog::jjtk2Click()
{
    GameState.gameRunning = 1;
    Init();
}

void TfrmLog::N1Nagyonknny1Click()
{
    N1Nagyonknny1->setChecked(true);
    GameState.difficulty = 1;
}

void TfrmLog::Knny1Click()
{
    Knny1->setChecked(true);
    GameState.difficulty = 2;
}

void TfrmLog::Kzpes1Click()
{
    Kzpes1->setChecked(true);
    GameState.difficulty = 3;
}

void TfrmLog::NEhz1Click()
{
    NEhz1->setChecked(true);
    GameState.difficulty = 4;
}

void TfrmLog::Nagyonnehz1Click()
{
    Nagyonnehz1->setChecked(true);
    GameState.difficulty = 5;
}

void TfrmLog::Be2Click()
{
    Be2->setChecked(true);
    GameState.colorDiscs = 1;
}

void TfrmLog::Ki2Click()
{
    Ki2->setChecked(true);
    GameState.colorDiscs = 0;
}

void TfrmLog::t1Timer()
{
    elapsed = elapsedDays(GameState.startTime, QDateTime::currentDateTime());
    const QString text = timeText(elapsed);
    if (stp->text() != text) {
        stp->setText(text);
        stp->adjustSize();
        // No event: a clock that announced itself every second would drown the game.
        stp->setAccessibleDescription(text);
    }
}

void TfrmLog::checkCompletion()
{
    if (darab(leftSlots[0]) != GameState.discCount && darab(rightSlots[0]) != GameState.discCount)
        return;
    if (GameState.gameRunning == 0)
        return;
    t1->stop();
    DlgWin->endtime->setText(timeText(elapsed));
    DlgWin->endtime->adjustSize();
    DlgWin->lbllepes->setText(QString::number(GameState.moveCount));
    DlgWin->lbllepes->adjustSize();
    GameState.gameRunning = 0;
    DlgWin->exec();
}
