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

// How many times an audio device has been opened in this process (one for the whole run,
// unless the device was lost or a wave of another format came).
int soundDeviceOpens();
// How many sounds the device had not taken whole when their time was up (a sound server that
// fell behind); their rest was dropped.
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
