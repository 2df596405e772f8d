// gamecycle.cpp: the game cycle: Init, the new game, difficulty and disc colour commands,
// the clock and the completion check.
#include "app/frmlog.h"

#include "app/gamestate.h"
#include "app/levels.h"
#include "pack/pack.h"
#include "platform/clock/timetext.h"
#include "platform/pictures/jpeg.h"
#include "platform/ui/picturebox.h"
#include "store/dlgwin.h"

#include <QAction>
#include <QFile>
#include <QFrame>
#include <QLabel>

namespace {

void chooseDifficulty(TfrmLog &window, const DifficultyLevel &level)
{
    (window.*level.item)->setChecked(true);
    // Only the choice is stored: the disc count follows it at the next Init, so the game on the
    // board keeps its discs.
    GameState.difficulty = level.value;
    // The start-up applies the stored level before anything is shown.
    if (window.isVisible())
        window.tellLevel(level.value);
}

} // namespace

// Needs gameRunning set beforehand: a new game sets 1, the demonstration 0, and the clock runs
// only for 1.
void TfrmLog::Init()
{
    cancelKeyTake();
    landedPeg_ = nullptr;
    // The names follow the board also when a picture fails to load half-way.
    struct Renew
    {
        TfrmLog *window;
        ~Renew() { window->boardChanged(); }
    } renew{this};
    // A stored value with no row in the table leaves discCount as it was.
    if (const DifficultyLevel *level = levelOf(difficultyLevels, GameState.difficulty))
        GameState.discCount = level->discCount;
    // Keeps the level this board was laid out with, since the menu can change GameState.difficulty
    // in mid-game.
    gameDifficulty = GameState.difficulty;
    GameState.startTime = GameClock::now();
    GameState.moveCount = 0;
    lblLepes->setText(QStringLiteral("0"));
    lblLepes->adjustSize();
    // The fewest moves that carry n discs are 2^n - 1: for 3 discs, (1 << 3) - 1 shows 7.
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
    // Picture 1 goes to the bottom slot, so the pictures must get narrower as the number rises:
    // Csere stacks only on a strictly wider disc, and the solver's moves count on that.
    for (int i = 1; i <= GameState.discCount; ++i) {
        const QString member = QString::number(i) + (GameState.colorDiscs == 1 ? QStringLiteral("_c.jpg")
                                                                               : QStringLiteral(".jpg"));
        const QString path = Unpack(member);
        PictureBox *slot = centerSlots[i - 1];
        // A damaged picture is named as the pack's member, not by the private folder's path.
        slot->setPicture(decodeJpeg(readMember(path), member));
        removeMember(path);
        setSlotHeight(slot, slot->picture().height());
    }
}

void TfrmLog::jjtk2Click()
{
    GameState.gameRunning = 1;
    Init();
    tellNewGame();
}

void TfrmLog::N1Nagyonknny1Click()
{
    chooseDifficulty(*this, rowOf<difficultyLevels, &TfrmLog::N1Nagyonknny1Click>());
}

void TfrmLog::Knny1Click()
{
    chooseDifficulty(*this, rowOf<difficultyLevels, &TfrmLog::Knny1Click>());
}

void TfrmLog::Kzpes1Click()
{
    chooseDifficulty(*this, rowOf<difficultyLevels, &TfrmLog::Kzpes1Click>());
}

void TfrmLog::NEhz1Click()
{
    chooseDifficulty(*this, rowOf<difficultyLevels, &TfrmLog::NEhz1Click>());
}

void TfrmLog::Nagyonnehz1Click()
{
    chooseDifficulty(*this, rowOf<difficultyLevels, &TfrmLog::Nagyonnehz1Click>());
}

void TfrmLog::Be2Click()
{
    Be2->setChecked(true);
    // Read when Init picks the member names, so discs already on the board keep their look.
    GameState.colorDiscs = 1;
}

void TfrmLog::Ki2Click()
{
    Ki2->setChecked(true);
    GameState.colorDiscs = 0;
}

void TfrmLog::t1Timer()
{
    elapsed = elapsedDays(GameState.startTime, GameClock::now());
    const QString text = timeText(elapsed);
    if (stp->text() != text) {
        stp->setText(text);
        stp->adjustSize();
    }
}

void TfrmLog::checkCompletion()
{
    // darab counts the whole peg of the slot it is given. The centre peg is left out because the
    // discs start there.
    if (darab(leftSlots[0]) != GameState.discCount && darab(rightSlots[0]) != GameState.discCount)
        return;
    // After a finished game or during a demonstration this is 0, so further moves by hand bring no
    // dialog.
    if (GameState.gameRunning == 0)
        return;
    // Stopped before exec, whose event loop would otherwise let ticks go on changing elapsed
    // behind the dialog.
    t1->stop();
    TDlgWin *dialog = completionDialog();
    dialog->endtime->setText(timeText(elapsed));
    dialog->endtime->adjustSize();
    dialog->lbllepes->setText(QString::number(GameState.moveCount));
    dialog->lbllepes->adjustSize();
    GameState.gameRunning = 0;
    dialog->exec();
}
