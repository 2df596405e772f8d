// Synthesised sound effects, returned as complete WAV files (PCM 16-bit mono 22050 Hz).
#include "sounds.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <vector>

namespace {

// Builds two short sounds out of decaying sine waves and filtered noise. Each starts as a silent
// buffer, has its partials and then a noise burst added in place, is faded and scaled, and ends up
// as WAV bytes. Because the scaling follows the mixing, the amplitudes given to the mixing steps
// set only the balance between the parts, not the loudness.
constexpr double twoPi = 2.0 * std::numbers::pi;

// xorshift32: the same noise on every run and every platform.
class Noise
{
public:
    // The seed must not be 0: the shifts and xors would keep the state at 0 and next() would
    // return -1 every time.
    explicit Noise(std::uint32_t seed) : m_state(seed) {}
    double next()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        // The 32-bit state divided by 2^31 lies between 0 and 2, so the result lies between -1 and
        // 1.
        return m_state / 2147483648.0 - 1.0;
    }

private:
    std::uint32_t m_state;
};

struct Partial
{
    double frequency;
    double amplitude;
    double decay; // seconds to fall to 1/e
    // In radians, added to the sine's argument.
    double phase;
};

std::vector<double> silence(double seconds)
{
    // Rounded to whole samples: 0.200 s gives 4410, and 0.050 s gives 1102.5, which becomes 1103.
    return std::vector<double>(std::size_t(std::lround(seconds * Sounds::sampleRate)), 0.0);
}

void addPartials(std::vector<double> &samples, const std::vector<Partial> &partials)
{
    for (std::size_t n = 0; n < samples.size(); ++n) {
        const double t = double(n) / Sounds::sampleRate;
        for (const Partial &p : partials)
            samples[n] += p.amplitude * std::exp(-t / p.decay)
                          * std::sin(twoPi * p.frequency * t + p.phase);
    }
}

// smoothing 0 keeps white noise, values towards 1 make it duller; highPass takes differences.
void addNoiseBurst(std::vector<double> &samples, std::uint32_t seed, double amplitude,
                   double decay, double smoothing, bool highPass)
{
    Noise noise(seed);
    double low = 0.0;
    double previous = 0.0;
    for (std::size_t n = 0; n < samples.size(); ++n) {
        const double t = double(n) / Sounds::sampleRate;
        // One-pole low-pass filter: each value mixes the previous output with fresh noise.
        low = smoothing * low + (1.0 - smoothing) * noise.next();
        // The difference of two values between -1 and 1 can reach 2 in size; halving it restores
        // the range.
        const double value = highPass ? (low - previous) * 0.5 : low;
        previous = low;
        samples[n] += amplitude * std::exp(-t / decay) * value;
    }
}

// 0 at x = 0 rising smoothly to 1 at x = 1.
double raisedCosine(double x)
{
    return 0.5 - 0.5 * std::cos(std::numbers::pi * x);
}

void fadeAndNormalise(std::vector<double> &samples, double fadeIn, double fadeOut, double peak)
{
    const auto inLength = std::size_t(std::lround(fadeIn * Sounds::sampleRate));
    const auto outLength = std::size_t(std::lround(fadeOut * Sounds::sampleRate));
    double maximum = 0.0;
    for (std::size_t n = 0; n < samples.size(); ++n) {
        // 0 for the last sample, so with a fade-out the sound ends at exactly zero, without a
        // click.
        const std::size_t fromEnd = samples.size() - 1 - n;
        if (n < inLength)
            samples[n] *= raisedCosine(double(n) / double(inLength));
        if (fromEnd < outLength)
            samples[n] *= raisedCosine(double(fromEnd) / double(outLength));
        // Measured after the fades, so the loudest sample that remains is the one brought to peak.
        maximum = std::max(maximum, std::abs(samples[n]));
    }
    // A silent buffer stays silent instead of dividing by zero.
    const double gain = maximum > 0.0 ? peak / maximum : 0.0;
    for (double &sample : samples)
        sample *= gain;
}

QByteArray waveFile(const std::vector<double> &samples)
{
    const auto dataBytes = quint32(samples.size() * 2);
    QByteArray file(Sounds::waveHeaderSize + qsizetype(dataBytes), '\0');
    char *out = file.data();
    auto put32 = [](char *at, quint32 value) { qToLittleEndian(value, at); };
    auto put16 = [](char *at, quint16 value) { qToLittleEndian(value, at); };
    std::memcpy(out, "RIFF", 4);
    // The size of everything after this field: 44 header bytes less 8, plus the data.
    put32(out + 4, 36 + dataBytes);
    std::memcpy(out + 8, "WAVEfmt ", 8);
    put32(out + 16, 16);
    put16(out + 20, 1); // PCM
    put16(out + 22, 1); // mono
    put32(out + 24, Sounds::sampleRate);
    put32(out + 28, Sounds::sampleRate * 2);
    // Bytes per sample frame: one channel of 16 bits.
    put16(out + 32, 2);
    put16(out + 34, 16);
    std::memcpy(out + 36, "data", 4);
    put32(out + 40, dataBytes);
    for (std::size_t n = 0; n < samples.size(); ++n) {
        // With a peak of 0.42 the largest value is about 13762, so the clamp matters only for
        // peaks above 1.
        const long value = std::clamp(std::lround(samples[n] * 32767.0), -32768L, 32767L);
        qToLittleEndian(qint16(value), out + Sounds::waveHeaderSize + 2 * n);
    }
    return file;
}

} // namespace

namespace Sounds {

QByteArray pickUpClick()
{
    // The generator accepts 0.040 to 0.060 s for this sound, so a new length may need new limits
    // there.
    std::vector<double> samples = silence(0.050);
    addPartials(samples, {
        {2350.0, 0.50, 0.0035, 0.0},
        {1320.0, 0.35, 0.0060, 0.7},
        {610.0, 0.25, 0.0110, 1.9},
    });
    addNoiseBurst(samples, 0x6b6c696bu, 0.9, 0.0022, 0.15, true);
    fadeAndNormalise(samples, 0.001, 0.006, 0.42);
    return waveFile(samples);
}

QByteArray woodenKnock()
{
    // Has to stay within the 0.150 to 0.250 s that the generator checks.
    std::vector<double> samples = silence(0.200);
    addPartials(samples, {
        {182.0, 1.00, 0.055, 0.0},
        {268.0, 0.60, 0.040, 0.9},
        {415.0, 0.45, 0.028, 2.1},
        {562.0, 0.30, 0.019, 0.4},
        {697.0, 0.22, 0.013, 1.3},
    });
    addNoiseBurst(samples, 0x6b6f726fu, 1.1, 0.0050, 0.55, false);
    fadeAndNormalise(samples, 0.002, 0.020, 0.50);
    return waveFile(samples);
}

} // namespace Sounds
