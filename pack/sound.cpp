// sound.cpp: play and the sound commands Be1Click and Ki1Click.
#include "pack/sound.h"

#include "app/frmlog.h"
#include "app/gamestate.h"
#include "pack/pack.h"
#include "platform/files/ioerror.h"
#include "platform/sound/sound.h"

#include <QAction>

void play(const QString &name)
{
    if (GameState.soundOn == 0)
        return;
    const QString path = Unpack(name);
    // A member that cannot be read plays nothing, as a damaged wave plays nothing.
    QByteArray data;
    try {
        data = readMember(path, maxWaveFileBytes);
    } catch (const IoError &) {
    }
    removeMember(path);
    playWaveBytes(data);
}

void TfrmLog::Be1Click()
{
    Be1->setChecked(true);
    GameState.soundOn = 1;
}

void TfrmLog::Ki1Click()
{
    Ki1->setChecked(true);
    GameState.soundOn = 0;
}
