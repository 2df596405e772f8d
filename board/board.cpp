// board.cpp: the board model. The board's state is the pictures in the 27 slots; a disc is
// the picture in a slot, and discs are told apart only by their pictures' pixel widths.
#include "app/frmlog.h"

#include "app/gamestate.h"
#include "board/moverule.h"
#include "pack/sound.h"
#include "platform/ui/picturebox.h"

#include <QFrame>
#include <QLabel>

QString TfrmLog::Szulo(const PictureBox *slot) const
{
    return slot->parentWidget()->objectName();
}

bool TfrmLog::van(const PictureBox *slot) const
{
    return !slot->isEmptyPicture();
}

namespace {

// The three pegs in their numbers' order; a slot's peg is known by its panel's name.
struct Peg
{
    QWidget *TfrmLog::*panel;
    SlotTable TfrmLog::*table;
};
constexpr Peg pegs[] = {
    {&TfrmLog::pnlLeft, &TfrmLog::leftSlots},
    {&TfrmLog::pnlCenter, &TfrmLog::centerSlots},
    {&TfrmLog::pnlRight, &TfrmLog::rightSlots},
};

} // namespace

const SlotTable &TfrmLog::pegSlots(int peg) const
{
    return this->*pegs[peg - 1].table;
}

QWidget *TfrmLog::pegPanel(int peg) const
{
    return this->*pegs[peg - 1].panel;
}

const SlotTable &TfrmLog::slotTableOf(const PictureBox *slot) const
{
    const QString name = Szulo(slot);
    for (const Peg &peg : pegs) {
        if ((this->*peg.panel)->objectName() == name)
            return this->*peg.table;
    }
    return rightSlots;
}

int TfrmLog::darab(const PictureBox *slot) const
{
    const SlotTable &T = slotTableOf(slot);
    int count = 0;
    for (int i = 0; i < GameState.discCount && i < 9; ++i) {
        if (van(T[i]))
            ++count;
    }
    return count;
}

bool TfrmLog::F2(const PictureBox *slot) const
{
    const int n = darab(slot);
    return n >= 1 && slotTableOf(slot)[n - 1] == slot;
}

bool TfrmLog::F1(const PictureBox *moving, const PictureBox *target) const
{
    const SlotTable &T = slotTableOf(target);
    PegWidths widths{};
    for (size_t i = 0; i < T.size(); ++i)
        widths[i] = van(T[i]) ? T[i]->picture().width() : 0;
    return mayPlace(moving->picture().width(), widths, GameState.discCount);
}

void TfrmLog::setSlotHeight(PictureBox *slot, int height)
{
    const SlotTable &T = slotTableOf(slot);
    slot->resize(slot->width(), height);
    // Slot 1 stands on the panel's bottom; each slot sits on the one below.
    int bottom = slot->parentWidget()->height();
    for (PictureBox *s : T) {
        s->move(s->x(), bottom - s->height());
        bottom -= s->height();
    }
}

void TfrmLog::Csere(PictureBox *moving, const SlotTable &T)
{
    const int n = darab(T[0]);
    PictureBox *receiving = nullptr;
    if (!van(T[0]))
        receiving = T[0];
    else if (n >= 1 && n < 9 && van(T[n - 1]) && T[n - 1]->picture().width() > moving->picture().width())
        receiving = T[n];
    if (receiving) {
        receiving->setPicture(moving->picture());
        moving->clearPicture();
        setSlotHeight(receiving, receiving->picture().height());
        landedPeg_ = receiving->parentWidget();
    }
    pnlfo->repaint();
    if (!(GameState.demoRunning && GameState.introSpeed == 1))
        play(QStringLiteral("korong.wav"));
    ++GameState.moveCount;
    lblLepes->setText(QString::number(GameState.moveCount));
    lblLepes->adjustSize();
    lblLepes->repaint();
    boardChanged();
}

void TfrmLog::move(PictureBox *moving, const PictureBox *target)
{
    Csere(moving, slotTableOf(target));
}
