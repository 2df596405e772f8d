// wave.cpp: loadWave, the RIFF WAVE reader, and the frame size every wait on a device is
// reckoned from.
#include "platform/sound/wave.h"

#include <SDL_audio.h>

#include <QtEndian>

namespace {

constexpr std::uint16_t tagPcm = 1;
constexpr std::uint16_t tagFloat = 3;
constexpr std::uint16_t tagExtensible = 0xFFFE;

struct Chunk
{
    qsizetype at = -1; // where its body begins, -1: not found
    qsizetype size = 0; // what of its body the data holds
};

std::uint16_t u16(QByteArrayView data, qsizetype at)
{
    return qFromLittleEndian<std::uint16_t>(data.data() + at);
}

std::uint32_t u32(QByteArrayView data, qsizetype at)
{
    return qFromLittleEndian<std::uint32_t>(data.data() + at);
}

// The SDL format of the samples as the device gets them; 0 for a kind this reader refuses.
std::uint16_t deviceFormat(std::uint16_t tag, int bits)
{
    if (tag == tagFloat)
        return bits == 32 ? AUDIO_F32LSB : 0;
    if (tag != tagPcm)
        return 0;
    switch (bits) {
    case 8:
        return AUDIO_U8;
    case 16:
        return AUDIO_S16LSB;
    case 24: // widened
    case 32:
        return AUDIO_S32LSB;
    default:
        return 0;
    }
}

} // namespace

int frameBytes(std::uint16_t format, int channels)
{
    return channels * static_cast<int>(SDL_AUDIO_BITSIZE(format) / 8);
}

double Wave::seconds() const
{
    const int frame = frameBytes(format, channels);
    return frame > 0 && frequency > 0 ? double(samples.size()) / frame / frequency : 0.0;
}

std::optional<Wave> loadWave(QByteArrayView data)
{
    if (data.size() < 12 || data.size() > maxWaveFileBytes || data.first(4) != "RIFF"
        || data.sliced(8, 4) != "WAVE")
        return std::nullopt;
    // The chunks, each an even number of bytes apart; the first fmt and data chunks count.
    Chunk fmt, body;
    for (qsizetype at = 12; at + 8 <= data.size();) {
        const QByteArrayView id = data.sliced(at, 4);
        const qint64 size = u32(data, at + 4); // beyond a 32-bit qsizetype
        const qsizetype there = qsizetype(std::min<qint64>(size, data.size() - at - 8));
        if (id == "fmt " && fmt.at < 0)
            fmt = {at + 8, there};
        else if (id == "data" && body.at < 0)
            body = {at + 8, there};
        if (size > data.size() - at - 8)
            break;
        at += qsizetype(8 + size + (size & 1)); // size is now at most what is left
    }
    if (fmt.at < 0 || fmt.size < 16 || body.at < 0)
        return std::nullopt;
    std::uint16_t tag = u16(data, fmt.at);
    const int channels = u16(data, fmt.at + 2);
    const std::uint32_t rate = u32(data, fmt.at + 4);
    const int blockAlign = u16(data, fmt.at + 12);
    const int bits = u16(data, fmt.at + 14);
    if (tag == tagExtensible && fmt.size >= 26)
        tag = u16(data, fmt.at + 24); // the first two bytes of the sub-format's GUID
    const std::uint16_t format = deviceFormat(tag, bits);
    if (format == 0 || channels < 1 || channels > maxWaveChannels || rate < std::uint32_t(minWaveFrequency)
        || rate > std::uint32_t(maxWaveFrequency))
        return std::nullopt;
    const int fileFrame = channels * bits / 8; // only now known to be small
    if (blockAlign != fileFrame)
        return std::nullopt;
    const qsizetype frames = body.size / fileFrame;
    if (double(frames) / rate > maxWaveSeconds)
        return std::nullopt;

    Wave wave;
    wave.frequency = int(rate);
    wave.format = format;
    wave.channels = channels;
    const auto *from = reinterpret_cast<const std::uint8_t *>(data.data() + body.at);
    if (bits == 24) {
        // Each sample into the top three bytes of a 32-bit one.
        wave.samples.reserve(std::size_t(frames * channels * 4));
        for (qsizetype i = 0; i < frames * channels; ++i) {
            wave.samples.push_back(0);
            wave.samples.insert(wave.samples.end(), from + 3 * i, from + 3 * i + 3);
        }
    } else {
        wave.samples.assign(from, from + frames * fileFrame);
    }
    return wave;
}
