// sound.cpp: sndPlaySoundA over SDL2. SDL is loaded at the first sound, not at start-up (its
// library tree is large); each sound opens the device with a small buffer, queues the
// samples, waits until the queue has drained and the last buffer has been heard, and closes
// the device. Without SDL or a device there is no sound, and no error.
#include "platform/sound.h"

#include "platform/textfile.h"

#include <QFile>

#include <SDL.h>

#include <chrono>
#include <dlfcn.h>
#include <thread>

namespace {

// The SDL functions used here, from the library loaded at the first need.
struct Sdl
{
    decltype(&SDL_SetHint) setHint;
    decltype(&SDL_InitSubSystem) initSubSystem;
    decltype(&SDL_RWFromConstMem) rwFromConstMem;
    decltype(&SDL_LoadWAV_RW) loadWavRw;
    decltype(&SDL_FreeWAV) freeWav;
    decltype(&SDL_OpenAudioDevice) openAudioDevice;
    decltype(&SDL_QueueAudio) queueAudio;
    decltype(&SDL_PauseAudioDevice) pauseAudioDevice;
    decltype(&SDL_GetQueuedAudioSize) getQueuedAudioSize;
    decltype(&SDL_CloseAudioDevice) closeAudioDevice;
    bool audioReady = false;
};

template <typename F>
bool resolve(void *library, const char *name, F &function)
{
    function = reinterpret_cast<F>(dlsym(library, name));
    return function != nullptr;
}

// Null when SDL cannot be loaded.
const Sdl *sdl()
{
    static const Sdl *loaded = [] () -> const Sdl * {
        void *library = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return nullptr;
        static Sdl s;
        if (!(resolve(library, "SDL_SetHint", s.setHint) && resolve(library, "SDL_InitSubSystem", s.initSubSystem)
              && resolve(library, "SDL_RWFromConstMem", s.rwFromConstMem)
              && resolve(library, "SDL_LoadWAV_RW", s.loadWavRw) && resolve(library, "SDL_FreeWAV", s.freeWav)
              && resolve(library, "SDL_OpenAudioDevice", s.openAudioDevice)
              && resolve(library, "SDL_QueueAudio", s.queueAudio)
              && resolve(library, "SDL_PauseAudioDevice", s.pauseAudioDevice)
              && resolve(library, "SDL_GetQueuedAudioSize", s.getQueuedAudioSize)
              && resolve(library, "SDL_CloseAudioDevice", s.closeAudioDevice)))
            return nullptr;
        s.setHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        s.audioReady = s.initSubSystem(SDL_INIT_AUDIO) == 0;
        return &s;
    }();
    return loaded;
}

bool playing = false;

using Clock = std::chrono::steady_clock;

void sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace

double Wave::seconds() const
{
    const int frameBytes = channels * static_cast<int>(SDL_AUDIO_BITSIZE(format) / 8);
    return frameBytes > 0 && frequency > 0 ? double(samples.size()) / frameBytes / frequency : 0.0;
}

std::optional<Wave> loadWave(QByteArrayView data)
{
    const Sdl *api = sdl();
    if (!api)
        return std::nullopt;
    SDL_RWops *rw = api->rwFromConstMem(data.data(), static_cast<int>(data.size()));
    if (!rw)
        return std::nullopt;
    SDL_AudioSpec spec;
    Uint8 *buffer = nullptr;
    Uint32 length = 0;
    if (!api->loadWavRw(rw, 1, &spec, &buffer, &length))
        return std::nullopt;
    Wave wave;
    wave.frequency = spec.freq;
    wave.format = spec.format;
    wave.channels = spec.channels;
    wave.samples.assign(buffer, buffer + length);
    api->freeWav(buffer);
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
    const Sdl *api = sdl();
    if (!wave || wave->samples.empty() || !api || !api->audioReady)
        return false;

    SDL_AudioSpec want{};
    want.freq = wave->frequency;
    want.format = wave->format;
    want.channels = static_cast<Uint8>(wave->channels);
    want.samples = 512;
    SDL_AudioSpec have{};
    const SDL_AudioDeviceID device = api->openAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0)
        return false;
    playing = true;
    api->queueAudio(device, wave->samples.data(), static_cast<Uint32>(wave->samples.size()));
    api->pauseAudioDevice(device, 0);
    const auto start = Clock::now();
    const auto length = std::chrono::milliseconds(static_cast<int>(wave->seconds() * 1000.0) + 1);
    while (api->getQueuedAudioSize(device) > 0 && Clock::now() - start < length + std::chrono::seconds(2))
        sleepMs(2);
    // The queue is empty once the last buffer was handed to the device; wait until it has been
    // heard, and in any case not less than the sound's own length.
    const auto buffer = std::chrono::milliseconds(have.freq > 0 ? have.samples * 1000 / have.freq + 1 : 30);
    const auto until = std::max(start + length, Clock::now() + buffer);
    while (Clock::now() < until)
        sleepMs(1);
    api->closeAudioDevice(device);
    playing = false;
    return true;
}
