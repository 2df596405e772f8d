// sound.cpp: sndPlaySoundA over SDL2. SDL is loaded at the first sound, not at start-up (its
// library tree is large). One device serves the whole run: opened at the first sound with a
// small buffer, paused between sounds, closed at exit. A sound is queued and waited for by the
// clock, its own length plus the device's buffer, never by how a sound server drains: what a
// server has not taken by then plays on while the game goes on, ahead of the next sound.
// Without SDL or a device there is no sound, and no error.
#include "platform/sound.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <dlfcn.h>
#include <thread>

namespace {

// The SDL functions used here, from the library loaded at the first need.
struct Sdl
{
    decltype(&SDL_SetHint) setHint;
    decltype(&SDL_InitSubSystem) initSubSystem;
    decltype(&SDL_QuitSubSystem) quitSubSystem;
    decltype(&SDL_RWFromConstMem) rwFromConstMem;
    decltype(&SDL_LoadWAV_RW) loadWavRw;
    decltype(&SDL_FreeWAV) freeWav;
    decltype(&SDL_OpenAudioDevice) openAudioDevice;
    decltype(&SDL_GetAudioDeviceStatus) getAudioDeviceStatus;
    decltype(&SDL_QueueAudio) queueAudio;
    decltype(&SDL_ClearQueuedAudio) clearQueuedAudio;
    decltype(&SDL_PauseAudioDevice) pauseAudioDevice;
    decltype(&SDL_GetQueuedAudioSize) getQueuedAudioSize;
    decltype(&SDL_CloseAudioDevice) closeAudioDevice;
    decltype(&SDL_LockAudioDevice) lockAudioDevice;
    decltype(&SDL_UnlockAudioDevice) unlockAudioDevice;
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
              && resolve(library, "SDL_QuitSubSystem", s.quitSubSystem)
              && resolve(library, "SDL_RWFromConstMem", s.rwFromConstMem)
              && resolve(library, "SDL_LoadWAV_RW", s.loadWavRw) && resolve(library, "SDL_FreeWAV", s.freeWav)
              && resolve(library, "SDL_OpenAudioDevice", s.openAudioDevice)
              && resolve(library, "SDL_GetAudioDeviceStatus", s.getAudioDeviceStatus)
              && resolve(library, "SDL_QueueAudio", s.queueAudio)
              && resolve(library, "SDL_ClearQueuedAudio", s.clearQueuedAudio)
              && resolve(library, "SDL_PauseAudioDevice", s.pauseAudioDevice)
              && resolve(library, "SDL_GetQueuedAudioSize", s.getQueuedAudioSize)
              && resolve(library, "SDL_CloseAudioDevice", s.closeAudioDevice)
              && resolve(library, "SDL_LockAudioDevice", s.lockAudioDevice)
              && resolve(library, "SDL_UnlockAudioDevice", s.unlockAudioDevice)))
            return nullptr;
        s.setHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        s.audioReady = s.initSubSystem(SDL_INIT_AUDIO) == 0;
        return &s;
    }();
    return loaded;
}

// What a sound effect can be. A rate or length outside these is a damaged header: played as
// it says, a 1 Hz wave would hold the game for hours.
constexpr int minFrequency = 8000;
constexpr int maxFrequency = 192000;
constexpr int maxChannels = 8;
constexpr double maxSeconds = 30.0;
// The largest wave file read at all: 30 s of 192 kHz stereo 32-bit samples is about 46 MB.
constexpr qint64 maxFileBytes = 48 * 1024 * 1024;

using Clock = std::chrono::steady_clock;

// A device buffer of about 3 ms: the game waits for it after every sound.
int smallBuffer(int frequency)
{
    int samples = 16;
    while (samples * 2 <= frequency * 3 / 1000)
        samples *= 2;
    return samples;
}

// Between sounds, once the server has taken all of the last one, the device is paused and also
// locked: a paused SDL device still wakes at every buffer to hand silence to the driver (some
// hundred times a second with a small buffer), a locked one holds its thread still.
struct Device
{
    SDL_AudioDeviceID id = 0;
    SDL_AudioSpec spec{};
    Clock::duration latency{};
    bool locked = false;
};

Device device;
// A sound server takes the samples in its own rhythm, now and then some milliseconds late. A
// backlog longer than this is a server that has stalled: it is dropped rather than heard late.
constexpr auto maxBacklog = std::chrono::milliseconds(50);

int opens = 0;
int late = 0;
bool playing = false;
// Counts the sounds, so that a pause check left from an earlier sound does nothing.
unsigned soundNumber = 0;

// How long the samples still queued on the device play.
Clock::duration backlog(const Sdl &api)
{
    const int frameBytes = device.spec.channels * static_cast<int>(SDL_AUDIO_BITSIZE(device.spec.format) / 8);
    if (frameBytes <= 0 || device.spec.freq <= 0)
        return {};
    const Uint32 bytes = api.getQueuedAudioSize(device.id);
    return std::chrono::microseconds(std::int64_t(bytes / Uint32(frameBytes)) * 1000000 / device.spec.freq);
}

// The queued samples are dropped: a server that stalled.
void dropBacklog(const Sdl &api)
{
    if (api.getQueuedAudioSize(device.id) > 0) {
        api.clearQueuedAudio(device.id);
        ++late;
    }
}

void unlock()
{
    if (device.locked) {
        sdl()->unlockAudioDevice(device.id);
        device.locked = false;
    }
}

void closeDevice()
{
    if (device.id != 0) {
        unlock(); // closing waits for the device's thread
        sdl()->closeAudioDevice(device.id);
        device = Device{};
    }
}

void closeAtExit()
{
    closeDevice();
    sdl()->quitSubSystem(SDL_INIT_AUDIO);
}

// The open device in the wave's format; a lost device (a sound server that went away) or one
// in another format is closed and opened anew. False when no device can be opened.
bool deviceFor(const Sdl &api, const Wave &wave)
{
    if (device.id != 0) {
        unlock();
        const bool sameFormat = device.spec.freq == wave.frequency && device.spec.format == wave.format
                                && device.spec.channels == wave.channels;
        if (sameFormat && api.getAudioDeviceStatus(device.id) != SDL_AUDIO_STOPPED)
            return true;
        closeDevice();
    }
    SDL_AudioSpec want{};
    want.freq = wave.frequency;
    want.format = wave.format;
    want.channels = static_cast<Uint8>(wave.channels);
    want.samples = static_cast<Uint16>(smallBuffer(wave.frequency));
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts, so the device plays in the wave's own format.
    const SDL_AudioDeviceID id = api.openAudioDevice(nullptr, 0, &want, &have, 0);
    if (id == 0)
        return false;
    ++opens;
    static const bool registered = std::atexit(closeAtExit) == 0;
    (void)registered;
    device.id = id;
    device.spec = have;
    const int samples = std::clamp<int>(have.samples, 1, 4096);
    device.latency = std::chrono::microseconds(std::int64_t(samples) * 1000000 / have.freq);
    return true;
}

// Reads the wave file, refusing one too large to be a sound effect before reading it.
std::optional<QByteArray> readWaveFile(const char *path)
{
    QFile file(QFile::decodeName(path));
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxFileBytes)
        return std::nullopt;
    QByteArray data = file.read(maxFileBytes + 1);
    if (file.error() != QFileDevice::NoError || data.size() > maxFileBytes)
        return std::nullopt;
    return data;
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
    if (!api || data.size() > maxFileBytes)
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
    if (wave.frequency < minFrequency || wave.frequency > maxFrequency || wave.channels < 1
        || wave.channels > maxChannels || SDL_AUDIO_BITSIZE(wave.format) == 0) {
        api->freeWav(buffer);
        return std::nullopt;
    }
    wave.samples.assign(buffer, buffer + length);
    api->freeWav(buffer);
    if (wave.seconds() > maxSeconds)
        return std::nullopt;
    return wave;
}

int soundDeviceOpens()
{
    return opens;
}

int soundsCutShort()
{
    return late;
}

namespace {

enum class Outcome { Played, Lost, Failed };

// Plays the wave on the open device, after what the device still holds from the sound before,
// and waits until it has been heard: that backlog, its own length and one device buffer after
// the start. A device lost meanwhile ends the wait at once.
Outcome playOn(const Sdl &api, const Wave &wave)
{
    const auto start = Clock::now();
    Clock::duration behind = backlog(api);
    if (behind > maxBacklog) {
        dropBacklog(api);
        behind = {};
    }
    if (api.queueAudio(device.id, wave.samples.data(), static_cast<Uint32>(wave.samples.size())) != 0)
        return Outcome::Failed;
    api.pauseAudioDevice(device.id, 0);
    const auto length = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(wave.seconds()));
    const auto due = start + behind + length + device.latency;
    const auto lost = [&] { return api.getAudioDeviceStatus(device.id) == SDL_AUDIO_STOPPED; };
    for (auto now = Clock::now(); now < due; now = Clock::now()) {
        if (lost())
            return Outcome::Lost;
        std::this_thread::sleep_until(std::min(now + std::chrono::milliseconds(2), due));
    }
    return Outcome::Played;
}

// Pauses and locks the device once the server has taken all it holds, checking every buffer;
// a backlog that outlives maxBacklog is dropped. Until then the device plays on.
void pauseWhenTaken(unsigned sound, Clock::time_point due)
{
    const Sdl *api = sdl();
    if (!api || device.id == 0 || device.locked || playing || sound != soundNumber)
        return;
    const bool taken = api->getQueuedAudioSize(device.id) == 0;
    if (!taken && Clock::now() < due + maxBacklog && QCoreApplication::instance()) {
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(device.latency) + std::chrono::milliseconds(1);
        QTimer::singleShot(wait, QCoreApplication::instance(), [sound, due] { pauseWhenTaken(sound, due); });
        return;
    }
    if (!taken)
        dropBacklog(*api);
    api->pauseAudioDevice(device.id, 1);
    api->lockAudioDevice(device.id);
    device.locked = true;
}

} // namespace

bool sndPlaySoundA(const char *path, unsigned flags)
{
    if (playing && (flags & SND_NOSTOP))
        return false;
    const std::optional<QByteArray> data = readWaveFile(path);
    if (!data)
        return false;
    const std::optional<Wave> wave = loadWave(*data);
    const Sdl *api = sdl();
    if (!wave || wave->samples.empty() || !api || !api->audioReady || !deviceFor(*api, *wave))
        return false;

    playing = true;
    const unsigned sound = ++soundNumber;
    Outcome outcome = playOn(*api, *wave);
    // A device found lost (the sound server went away while the game was idle) is opened
    // again and the sound played there, once.
    if (outcome == Outcome::Lost) {
        closeDevice();
        outcome = deviceFor(*api, *wave) ? playOn(*api, *wave) : Outcome::Failed;
    }
    playing = false;
    if (device.id != 0) {
        if (outcome != Outcome::Played)
            api->clearQueuedAudio(device.id);
        pauseWhenTaken(sound, Clock::now());
    }
    return outcome == Outcome::Played;
}
