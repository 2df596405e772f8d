// sound.h: playing a wave file by its path, synchronously, over SDL2 audio.
#pragma once

#include <QByteArrayView>

#include <cstdint>
#include <optional>
#include <vector>

constexpr unsigned SND_NOSTOP = 0x0010;

// Plays the wave file and returns when, by the clock, it has been heard to its end: its length
// and the device's latency after it began (after the rest of the sound before, if the device
// still held some). What a lagging sound server has not taken by then plays on while the game
// goes on, and before the next sound, which never overlaps it. A sound already playing is never
// cut off: the request then gives way. No device or damaged wave data: nothing is played. The
// result says whether the sound played.
bool sndPlaySoundA(const char *path, unsigned flags);

// How many times an audio device has been opened in this process (one for the whole run,
// unless the device was lost or a wave of another format came).
int soundDeviceOpens();
// How many times samples were dropped because a sound server had not taken them 50 ms after
// their time (a stalled server): it is not heard late, and the game never waits on it.
int soundsCutShort();

// A wave decoded for playback: samples in the device's format.
struct Wave
{
    int frequency = 0;
    std::uint16_t format = 0;
    int channels = 0;
    std::vector<std::uint8_t> samples;
    double seconds() const;
};
// Nothing for data that is no wave, or a wave outside what a sound effect can be (rate,
// channels, length).
std::optional<Wave> loadWave(QByteArrayView data);
