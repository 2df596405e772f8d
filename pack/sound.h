// sound.h: the two sound effects, each extracted from the pack, played to its end and deleted.
#pragma once

#include <QString>

// Returns when the sound has ended, or at once with sound off (the pack is not touched then).
void play(const QString &name);
