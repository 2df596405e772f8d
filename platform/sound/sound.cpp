// sound.cpp: sndPlaySoundA over SDL2: the wave file read, and played by the run's SoundPlayer on
// an SDL device. Without SDL or a device there is no sound, and no error.
#include "platform/sound/sound.h"

#include "platform/sound/sdlaudio.h"
#include "platform/sound/soundplayer.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include <cstdio>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

namespace {

// A close of a device waits for the device's thread, which a stalled sound server holds
// (SDL's PulseAudio driver waits for the server's request for more): it runs on a thread of
// its own and is given up after this long, the device left to the kernel.
constexpr auto closeBound = std::chrono::milliseconds(200);
// SDL's start and a device's opening wait for the server's answer, which a stalled server never
// gives: each runs on a thread of its own and is given up after this long, and the run goes on
// without sound, as without a device.
constexpr auto openBound = std::chrono::seconds(2);

// Said once on standard error: the player hears nothing, and may want to know why.
void sayServerGivenUp()
{
    static bool said = false;
    if (!std::exchange(said, true))
        std::fprintf(stderr, "Velmira: a hangszerver %lld másodperc alatt sem válaszolt; a játék hang nélkül megy tovább.\n",
                     static_cast<long long>(openBound.count()));
}

// What work returns, or nothing when it has not returned within the bound: the thread is then
// left to finish, or to hang, on its own, and holds what it uses.
template <typename T, typename Work>
std::optional<T> withinBound(Work work, std::chrono::milliseconds bound)
{
    auto result = std::make_shared<std::promise<T>>();
    std::future<T> done = result->get_future();
    std::thread([work = std::move(work), result] { result->set_value(work()); }).detach();
    if (done.wait_for(bound) != std::future_status::ready)
        return std::nullopt;
    return done.get();
}

// An SDL audio device fed by SDL's own queue, waited for by the steady clock and checked from
// Qt's event loop.
class SdlOutput final : public AudioOutput
{
public:
    explicit SdlOutput(const SdlAudio &api) : api(api) {}

    int open(const Wave &format, int frames) override
    {
        // An open given up may still hold SDL's audio lock: no SDL call after it.
        if (gaveUp)
            return 0;
        SDL_AudioSpec want{};
        want.freq = format.frequency;
        want.format = format.format;
        want.channels = static_cast<Uint8>(format.channels);
        want.samples = static_cast<Uint16>(frames);
        // No changes allowed: SDL converts, so the device plays in the wave's own format.
        const auto opened = withinBound<std::pair<SDL_AudioDeviceID, int>>(
            [api = &api, want] {
                SDL_AudioSpec have{};
                const SDL_AudioDeviceID device = api->openAudioDevice(nullptr, 0, &want, &have, 0);
                return std::pair<SDL_AudioDeviceID, int>(device, have.samples);
            },
            openBound);
        gaveUp = !opened;
        if (gaveUp)
            sayServerGivenUp();
        id = opened ? opened->first : 0;
        return id == 0 ? 0 : opened->second;
    }

    void close() override
    {
        unpark(); // SDL's close takes the device's lock
        const SDL_AudioDeviceID closing = std::exchange(id, 0);
        withinBound<bool>(
            [api = &api, closing] {
                api->closeAudioDevice(closing);
                return true;
            },
            closeBound);
    }

    bool queue(const std::vector<std::uint8_t> &samples) override
    {
        return api.queueAudio(id, samples.data(), static_cast<Uint32>(samples.size())) == 0;
    }

    std::size_t queuedBytes() override { return api.getQueuedAudioSize(id); }
    void clearQueue() override { api.clearQueuedAudio(id); }
    bool lost() override { return api.getAudioDeviceStatus(id) == SDL_AUDIO_STOPPED; }

    void resume() override
    {
        unpark();
        api.pauseAudioDevice(id, 0);
    }

    void park() override
    {
        api.pauseAudioDevice(id, 1);
        if (!locked) {
            api.lockAudioDevice(id);
            locked = true;
        }
    }

    Clock::time_point now() override { return Clock::now(); }
    void sleepUntil(Clock::time_point when) override { std::this_thread::sleep_until(when); }

    bool later(Clock::duration delay, std::function<void()> check) override
    {
        if (!QCoreApplication::instance())
            return false;
        QTimer::singleShot(std::chrono::ceil<std::chrono::milliseconds>(delay), QCoreApplication::instance(),
                           std::move(check));
        return true;
    }

private:
    void unpark()
    {
        if (locked) {
            api.unlockAudioDevice(id);
            locked = false;
        }
    }

    const SdlAudio &api;
    SDL_AudioDeviceID id = 0;
    bool locked = false;
    bool gaveUp = false;
};

// Never destroyed: at exit the device is left to the kernel (see SoundPlayer).
SoundPlayer *player(bool create)
{
    static SoundPlayer *made = nullptr;
    // SDL is started once: a start given up still runs sdlAudio()'s one-time set-up.
    static bool started = false;
    if (!made && create && !std::exchange(started, true)) {
        const std::optional<const SdlAudio *> api = withinBound<const SdlAudio *>(sdlAudio, openBound);
        if (!api)
            sayServerGivenUp();
        else if (*api)
            made = new SoundPlayer(*new SdlOutput(**api));
    }
    return made;
}

// Reads the wave file, refusing one too large to be a sound effect before reading it.
std::optional<QByteArray> readWaveFile(const char *path)
{
    QFile file(QFile::decodeName(path));
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxWaveFileBytes)
        return std::nullopt;
    QByteArray data = file.read(maxWaveFileBytes + 1);
    if (file.error() != QFileDevice::NoError || data.size() > maxWaveFileBytes)
        return std::nullopt;
    return data;
}

} // namespace

bool sndPlaySoundA(const char *path, unsigned flags)
{
    (void)flags; // SND_NOSTOP always holds: see SoundPlayer
    const std::optional<QByteArray> data = readWaveFile(path);
    return data && playWaveBytes(*data);
}

bool playWaveBytes(const QByteArray &data)
{
    const std::optional<Wave> wave = data.size() <= maxWaveFileBytes ? loadWave(data) : std::nullopt;
    if (!wave || wave->samples.empty())
        return false;
    SoundPlayer *p = player(true);
    return p && p->play(*wave);
}

const SoundPlayer *gameSoundPlayer()
{
    return player(false);
}
