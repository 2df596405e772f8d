// wave.h: the wave reader: the bytes of a wave file to samples a sound device plays, within
// what a sound effect can be. A pure function: no library, no device, no file.
#pragma once

#include <QByteArrayView>

#include <cstdint>
#include <optional>
#include <vector>

// What a sound effect can be. A rate or length outside these is a damaged header: played as
// it says, a 1 Hz wave would hold the game for hours.
constexpr int minWaveFrequency = 8000;
constexpr int maxWaveFrequency = 192000;
constexpr int maxWaveChannels = 8;
constexpr double maxWaveSeconds = 30.0;
// The largest wave file read at all: 30 s of 192 kHz stereo 32-bit samples is about 46 MB.
constexpr qint64 maxWaveFileBytes = 48 * 1024 * 1024;

// The bytes of one frame (a sample of every channel) in an SDL audio format; 0 for no format.
int frameBytes(std::uint16_t format, int channels);

// A wave decoded for playback: interleaved samples in `format`, an SDL audio format
// (unsigned 8-bit, or little-endian signed 16- or 32-bit, or 32-bit float), whole frames only.
struct Wave
{
    int frequency = 0;
    std::uint16_t format = 0;
    int channels = 0;
    std::vector<std::uint8_t> samples;
    double seconds() const;
};

// Reads a RIFF WAVE file of integer PCM (8, 16, 24 or 32 bits; 24 is widened to 32) or
// 32-bit float samples. Nothing for data that is no such wave, or a wave outside the limits
// above. A data chunk longer than the file keeps the whole frames that are there.
std::optional<Wave> loadWave(QByteArrayView data);
