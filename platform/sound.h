// sound.h: playing a wave file by its path, synchronously, over SDL2 audio.
#pragma once

#include <QByteArrayView>

#include <cstdint>
#include <optional>
#include <vector>

constexpr unsigned SND_NOSTOP = 0x0010;

// Plays the wave file and returns only when it has been heard to its end, device latency
// included. A sound already playing is never cut off: the request then gives way. No device
// or damaged wave data: nothing is played. The result says whether the sound played.
bool sndPlaySoundA(const char *path, unsigned flags);

// A wave decoded for playback: samples in the device's format.
struct Wave
{
    int frequency = 0;
    std::uint16_t format = 0;
    int channels = 0;
    std::vector<std::uint8_t> samples;
    double seconds() const;
};
std::optional<Wave> loadWave(QByteArrayView data);
