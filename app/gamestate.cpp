// gamestate.cpp: the one GameState of the process.
#include "app/gamestate.h"

TGameState GameState;
