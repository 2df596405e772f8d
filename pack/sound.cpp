// sound.cpp: play and the sound commands Be1Click and Ki1Click.
#include "pack/sound.h"

#include "app/frmlog.h"
#include "app/gamestate.h"
#include "pack/pack.h"
#include "platform/sound/sound.h"

#include <QAction>
#include <QFile>

void play(const QString &name)
{
    if (GameState.soundOn == 0)
        return;
    const QString path = Unpack(name);
    sndPlaySoundA(QFile::encodeName(path).constData(), SND_NOSTOP);
    removeMember(path);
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
