// gamestate.h: the settings and the state of the current game, one for the process. Every
// field is zero or empty at process start; it outlives every window.
#pragma once

#include "platform/clock/timetext.h"

#include <QString>

struct TGameState
{
    quint8 difficulty = 0;  // 1..5; 0 until a difficulty command has run
    quint8 discCount = 0;   // 5..9, set from difficulty by each new game
    quint8 soundOn = 0;
    quint8 colorDiscs = 0;
    QString bgColor;        // "clGray", "clWhite", "clAqua", "clYellow", "clGreen" or empty
    qint32 introSpeed = 0;  // replay interval in ms; 0 until a speed command has run
    qint32 moveCount = 0;
    GameClock::time_point startTime; // on the game's clock, not the time of day
    quint8 gameRunning = 0; // a scored game: the clock runs and completion is reported
    quint8 demoRunning = 0;
};

extern TGameState GameState;
