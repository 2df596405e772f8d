// play.cpp: drag-and-drop play, the four handlers that all 27 slots share.
#include "app/frmlog.h"

#include "pack/sound.h"
#include "platform/ui/dragengine.h"
#include "platform/ui/picturebox.h"

void TfrmLog::img1MouseDown(PictureBox *sender, Qt::MouseButton button, QPoint globalPos)
{
    if (button != Qt::LeftButton || !sender || !van(sender) || !F2(sender))
        return;
    cancelKeyTake(); // one disc in hand at a time
    DragEngine::instance().beginDrag(sender, globalPos);
    play(QStringLiteral("klikk.wav"));
}

bool TfrmLog::img1DragOver(PictureBox *sender, QWidget *source)
{
    auto *from = qobject_cast<PictureBox *>(source);
    if (!from || sender == from || van(sender) || Szulo(sender) == Szulo(from))
        return false;
    // A demonstration step or a new game may have changed the source's peg since the press:
    // only the top disc of a peg may still go, so no peg ever gets a gap.
    if (!van(from) || !F2(from))
        return false;
    return F1(from, sender);
}

void TfrmLog::img1DragDrop(PictureBox *sender, QWidget *source)
{
    move(static_cast<PictureBox *>(source), sender);
    checkCompletion();
}

void TfrmLog::img1MouseMove(PictureBox *sender)
{
    sender->setToolTip(QString());
    sender->unsetCursor();
    if (van(sender) && F2(sender)) {
        sender->setCursor(Qt::PointingHandCursor);
        const QChar level = sender->objectName().back();
        sender->setToolTip(QStringLiteral("%1. korong").arg(level));
    }
}
