// sound.cpp: sndPlaySoundA over SDL2. The audio subsystem starts at the first sound, not at
// start-up; each sound opens the device with a small buffer, queues the samples, waits until
// the queue has drained and the last buffer has been heard, and closes the device.
#include "platform/sound.h"

#include "platform/textfile.h"

#include <QFile>

#include <SDL.h>

namespace {

bool playing = false;

int audioState() // 0 untried, 1 ready, -1 unavailable
{
    static int state = 0;
    if (state == 0) {
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        state = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0 ? 1 : -1;
    }
    return state;
}

} // namespace

double Wave::seconds() const
{
    const int frameBytes = channels * static_cast<int>(SDL_AUDIO_BITSIZE(format) / 8);
    return frameBytes > 0 && frequency > 0 ? double(samples.size()) / frameBytes / frequency : 0.0;
}

std::optional<Wave> loadWave(QByteArrayView data)
{
    SDL_RWops *rw = SDL_RWFromConstMem(data.data(), static_cast<int>(data.size()));
    if (!rw)
        return std::nullopt;
    SDL_AudioSpec spec;
    Uint8 *buffer = nullptr;
    Uint32 length = 0;
    if (!SDL_LoadWAV_RW(rw, 1, &spec, &buffer, &length))
        return std::nullopt;
    Wave wave;
    wave.frequency = spec.freq;
    wave.format = spec.format;
    wave.channels = spec.channels;
    wave.samples.assign(buffer, buffer + length);
    SDL_FreeWAV(buffer);
    if (wave.frequency <= 0 || wave.channels <= 0)
        return std::nullopt;
    return wave;
}

bool sndPlaySoundA(const char *path, unsigned flags)
{
    if (playing && (flags & SND_NOSTOP))
        return false;
    QByteArray data;
    try {
        data = readWholeFile(QFile::decodeName(path));
    } catch (...) {
        return false;
    }
    const std::optional<Wave> wave = loadWave(data);
    if (!wave || wave->samples.empty() || audioState() < 0)
        return false;

    SDL_AudioSpec want{};
    want.freq = wave->frequency;
    want.format = wave->format;
    want.channels = static_cast<Uint8>(wave->channels);
    want.samples = 512;
    SDL_AudioSpec have{};
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0)
        return false;
    playing = true;
    SDL_QueueAudio(device, wave->samples.data(), static_cast<Uint32>(wave->samples.size()));
    SDL_PauseAudioDevice(device, 0);
    const Uint64 start = SDL_GetTicks64();
    const Uint64 length = static_cast<Uint64>(wave->seconds() * 1000.0) + 1;
    while (SDL_GetQueuedAudioSize(device) > 0 && SDL_GetTicks64() - start < length + 2000)
        SDL_Delay(2);
    // The queue is empty once the last buffer was handed to the device; wait until it has been
    // heard, and in any case not less than the sound's own length.
    const Uint64 bufferMs = have.freq > 0 ? Uint64(have.samples) * 1000 / Uint64(have.freq) + 1 : 30;
    const Uint64 until = std::max(start + length, SDL_GetTicks64() + bufferMs);
    while (SDL_GetTicks64() < until)
        SDL_Delay(1);
    SDL_CloseAudioDevice(device);
    playing = false;
    return true;
}
