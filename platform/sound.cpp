// sound.cpp: sndPlaySoundA over SDL2: the wave file read, and played by the run's SoundPlayer on
// an SDL device. Without SDL or a device there is no sound, and no error.
#include "platform/sound.h"

#include "platform/sdlaudio.h"
#include "platform/soundplayer.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include <future>
#include <memory>
#include <optional>
#include <thread>

namespace {

// A close of a device waits for the device's thread, which a stalled sound server holds
// (SDL's PulseAudio driver waits for the server's request for more): it runs on a thread of
// its own and is given up after this long, the device left to the kernel.
constexpr auto closeBound = std::chrono::milliseconds(200);

// An SDL audio device fed by SDL's own queue, waited for by the steady clock and checked from
// Qt's event loop.
class SdlOutput final : public AudioOutput
{
public:
    explicit SdlOutput(const SdlAudio &api) : api(api) {}

    int open(const Wave &format, int frames) override
    {
        SDL_AudioSpec want{};
        want.freq = format.frequency;
        want.format = format.format;
        want.channels = static_cast<Uint8>(format.channels);
        want.samples = static_cast<Uint16>(frames);
        SDL_AudioSpec have{};
        // No changes allowed: SDL converts, so the device plays in the wave's own format.
        id = api.openAudioDevice(nullptr, 0, &want, &have, 0);
        return id == 0 ? 0 : have.samples;
    }

    void close() override
    {
        unpark(); // SDL's close takes the device's lock
        const SDL_AudioDeviceID closing = std::exchange(id, 0);
        auto closed = std::make_shared<std::promise<void>>();
        std::future<void> done = closed->get_future();
        std::thread([api = &api, closing, closed] {
            api->closeAudioDevice(closing);
            closed->set_value();
        }).detach();
        done.wait_for(closeBound);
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
};

// Never destroyed: at exit the device is left to the kernel (see SoundPlayer).
SoundPlayer *player(bool create)
{
    static SoundPlayer *made = nullptr;
    if (!made && create) {
        if (const SdlAudio *api = sdlAudio())
            made = new SoundPlayer(*new SdlOutput(*api));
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
    const std::optional<Wave> wave = data ? loadWave(*data) : std::nullopt;
    if (!wave || wave->samples.empty())
        return false;
    SoundPlayer *p = player(true);
    return p && p->play(*wave);
}

const SoundPlayer *gameSoundPlayer()
{
    return player(false);
}
