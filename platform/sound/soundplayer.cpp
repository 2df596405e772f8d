// soundplayer.cpp: SoundPlayer, the states of the run's audio device and the waits by the clock.
#include "platform/sound/soundplayer.h"

#include <algorithm>

using Clock = AudioOutput::Clock;

namespace {

// A device buffer of about 3 ms: the game waits for it after every sound.
int smallBuffer(int frequency)
{
    int frames = 16;
    while (frames * 2 <= frequency * 3 / 1000)
        frames *= 2;
    return frames;
}

bool sameFormat(const Wave &a, const Wave &b)
{
    return a.frequency == b.frequency && a.format == b.format && a.channels == b.channels;
}

} // namespace

SoundPlayer::SoundPlayer(AudioOutput &output) : output_(output) {}

bool SoundPlayer::play(const Wave &wave)
{
    if (wave.samples.empty() || !deviceFor(wave))
        return false;
    state_ = State::Playing;
    const unsigned sound = ++sound_;
    Outcome outcome = playOnce(wave);
    if (outcome == Outcome::Lost) {
        close();
        outcome = deviceFor(wave) ? playOnce(wave) : Outcome::Failed;
    }
    if (state_ == State::Closed)
        return false;
    if (outcome != Outcome::Played)
        output_.clearQueue();
    state_ = State::Draining;
    checkDrained(sound);
    return outcome == Outcome::Played;
}

// Closed -> an open device in the wave's format; Draining or Parked -> the same device when
// the format is the same and the device not lost, else closed first. False: left Closed.
bool SoundPlayer::deviceFor(const Wave &wave)
{
    if (state_ != State::Closed) {
        if (sameFormat(format_, wave) && !output_.lost())
            return true;
        close();
    }
    const int frames = output_.open(wave, smallBuffer(wave.frequency));
    if (frames <= 0)
        return false;
    ++opens_;
    format_ = Wave{wave.frequency, wave.format, wave.channels, {}};
    latency_ = std::chrono::microseconds(std::int64_t(std::clamp(frames, 1, 4096)) * 1000000 / wave.frequency);
    state_ = State::Parked; // open and stopped
    return true;
}

void SoundPlayer::close()
{
    output_.close();
    state_ = State::Closed;
}

// Queues the wave after what the device still holds and waits until it has been heard: that
// backlog (at most maxBacklog of it), its own length and one device buffer after the start. A
// device lost meanwhile ends the wait at once.
SoundPlayer::Outcome SoundPlayer::playOnce(const Wave &wave)
{
    const auto start = output_.now();
    Clock::duration behind = backlog();
    if (behind > Clock::duration{} && stalled()) {
        dropBacklog();
        behind = {};
    }
    behind = std::min<Clock::duration>(behind, maxBacklog);
    if (!output_.queue(wave.samples))
        return Outcome::Failed;
    lastQueued_ = output_.queuedBytes();
    lastTaken_ = start;
    output_.resume();
    const auto length = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(wave.seconds()));
    const auto due = start + behind + length + latency_;
    for (auto now = output_.now(); now < due; now = output_.now()) {
        if (output_.lost())
            return Outcome::Lost;
        output_.sleepUntil(std::min(now + std::chrono::milliseconds(2), due));
    }
    return Outcome::Played;
}

// How long the samples still queued on the device play.
Clock::duration SoundPlayer::backlog()
{
    const int frame = frameBytes(format_.format, format_.channels);
    if (frame <= 0 || format_.frequency <= 0)
        return {};
    const auto frames = std::int64_t(output_.queuedBytes() / std::size_t(frame));
    return std::chrono::microseconds(frames * 1000000 / format_.frequency);
}

// The queued samples are dropped: a server that stalled.
void SoundPlayer::dropBacklog()
{
    if (output_.queuedBytes() > 0) {
        output_.clearQueue();
        ++drops_;
    }
}

// Whether the server has taken nothing for maxStall; each look notes what it took.
bool SoundPlayer::stalled()
{
    const std::size_t queued = output_.queuedBytes();
    const auto now = output_.now();
    if (queued < lastQueued_)
        lastTaken_ = now;
    lastQueued_ = queued;
    return now - lastTaken_ >= maxStall;
}

// Draining -> Parked once the server has taken all the device holds, checking every buffer;
// the backlog of a server that has stalled is dropped first.
void SoundPlayer::checkDrained(unsigned sound)
{
    if (state_ != State::Draining || sound != sound_)
        return;
    const bool taken = output_.queuedBytes() == 0;
    if (!taken && !stalled()) {
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(latency_) + std::chrono::milliseconds(1);
        if (output_.later(wait, [this, sound] { checkDrained(sound); }))
            return;
    }
    if (!taken)
        dropBacklog();
    output_.park();
    state_ = State::Parked;
}
