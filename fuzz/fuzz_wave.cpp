// fuzz_wave.cpp: libFuzzer harness of loadWave: any data gives a wave within the limits of a
// sound effect, in whole frames, or nothing.
#include "fuzz/harness.h"

#include "platform/sound/wave.h"

#include <cmath>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::quietQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::optional<Wave> wave = loadWave(QByteArrayView(data, qsizetype(size)));
    if (!wave) {
        fuzz::markOutcome("refused");
        return 0;
    }
    FUZZ_CHECK(wave->frequency >= minWaveFrequency && wave->frequency <= maxWaveFrequency);
    FUZZ_CHECK(wave->channels >= 1 && wave->channels <= maxWaveChannels);
    const int frame = frameBytes(wave->format, wave->channels);
    FUZZ_CHECK(frame > 0 && wave->samples.size() % std::size_t(frame) == 0);
    // 24-bit samples are widened by a third: never more than that over the input.
    FUZZ_CHECK(wave->samples.size() <= size * 4 / 3);
    const double seconds = wave->seconds();
    FUZZ_CHECK(std::isfinite(seconds) && seconds >= 0 && seconds <= maxWaveSeconds);
    const char kind[] = {'w', char('a' + wave->format % 26), char('a' + (wave->format >> 8) % 26),
                         char('a' + wave->channels % 26), char(wave->samples.empty() ? 'e' : 'n')};
    fuzz::markOutcome(QByteArrayView(kind, sizeof kind));
    return 0;
}
