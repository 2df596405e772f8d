// sound.h: playing a wave file by its path, synchronously, over SDL2 audio.
#pragma once

#include "platform/sound/wave.h" // what sndPlaySoundA plays: a test reads a sound as the game plays it

#include <QByteArray>

class SoundPlayer;

constexpr unsigned SND_NOSTOP = 0x0010;

// Plays the wave file and returns when, by the clock, it has been heard to its end: its length
// and the device's latency after it began (after the rest of the sound before, if the device
// still held some). What a lagging sound server has not taken by then plays on while the game
// goes on, and before the next sound, which never overlaps it. A sound already playing is never
// cut off (SND_NOSTOP). No device or damaged wave data: nothing is played. The result says
// whether the sound played.
bool sndPlaySoundA(const char *path, unsigned flags);
// The same for a wave file's bytes, read by the caller (a member through its folder's
// descriptor).
bool playWaveBytes(const QByteArray &data);

// The player behind sndPlaySoundA; null until the first sound, or without SDL audio.
const SoundPlayer *gameSoundPlayer();
