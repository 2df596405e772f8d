// soundplayer.h: SoundPlayer, the one audio device of the run and its states, and AudioOutput,
// what it needs of a device and of the clock it is waited by.
#pragma once

#include "platform/sound/wave.h"

#include <chrono>
#include <cstddef>
#include <functional>

// An audio device and the clock its sounds are waited by: SDL's device and the steady clock
// in the game; in a test, a device that takes samples at a pace the test sets, on a clock
// that moves only when the player waits.
class AudioOutput
{
public:
    using Clock = std::chrono::steady_clock;
    virtual ~AudioOutput() = default;

    // Opens a device in the wave's format with a buffer of about `frames` frames, stopped;
    // returns the frames of the buffer it got, 0 when no device opens.
    virtual int open(const Wave &format, int frames) = 0;
    // Never waits longer than a bound of its own on the device.
    virtual void close() = 0;
    virtual bool queue(const std::vector<std::uint8_t> &samples) = 0;
    // What the device and the server behind it have not taken yet.
    virtual std::size_t queuedBytes() = 0;
    virtual void clearQueue() = 0;
    // A device that a sound server gave up (it went away): it plays nothing more.
    virtual bool lost() = 0;
    virtual void resume() = 0;
    // Stops the device and holds its thread still (a paused SDL device still wakes at every
    // buffer to hand silence to the server); any other call but close lets it go first.
    virtual void park() = 0;

    virtual Clock::time_point now() = 0;
    virtual void sleepUntil(Clock::time_point when) = 0;
    // Calls `check` after `delay` from the event loop; false when there is no event loop.
    virtual bool later(Clock::duration delay, std::function<void()> check) = 0;
};

// Plays waves on one device opened at the first sound and kept for the run.
//
// States, and what moves between them:
// - Closed: no device. play() opens one in the wave's format (-> Playing); when none opens,
//   nothing is played and the state stays.
// - Playing: inside play() only. The wave is queued after what the device still holds (the
//   backlog of a stalled server is dropped first) and play() waits by the clock: that backlog
//   up to maxBacklog, the wave's length and one device buffer. A device found lost meanwhile is closed and
//   opened again, and the wave played there once. Then -> Draining, or -> Closed when no
//   device opens again.
// - Draining: play() has returned and the server may still be taking the tail: what a
//   lagging server has not taken plays on while the game goes on, and before the next sound,
//   which never overlaps it. Checked every device buffer from the event loop: all taken ->
//   Parked; nothing taken for maxStall (a stalled server) -> dropped -> Parked. play() here
//   queues after the tail (-> Playing).
// - Parked: the device stopped and its thread held still until the next sound (-> Playing).
//   A wave of another format, or a lost device, closes it first (-> Closed -> Playing).
// - The exit, from any state: nothing. The player is never destroyed and never closes its
//   device at exit: a stalled sound server would hold a close (SDL waits for the device's
//   thread, which waits for the server) and with it the end of the process; the kernel frees
//   the device and the server sees its client go.
//
// One caller only, on the GUI thread, which handles no event while a sound plays: no second
// sound can begin while one plays, and the tail of a lagging server is queued before the next
// sound, never cut. So SND_NOSTOP always holds.
class SoundPlayer
{
public:
    enum class State { Closed, Playing, Draining, Parked };

    // A sound server takes the samples in its own rhythm, now and then late: on a busy machine
    // the scheduler holds its thread back for a while. One that took nothing for this long has
    // stalled: what it holds is dropped, not heard late. One that goes on taking samples lags,
    // however far behind, and its backlog is heard.
    static constexpr auto maxStall = std::chrono::milliseconds(500);
    // Of a lagging server's backlog, a call waits this much at most before its own sound.
    static constexpr auto maxBacklog = std::chrono::milliseconds(50);

    explicit SoundPlayer(AudioOutput &output);
    SoundPlayer(const SoundPlayer &) = delete;
    SoundPlayer &operator=(const SoundPlayer &) = delete;

    // Plays the wave and returns when, by the clock, it has been heard to its end. False when
    // nothing was played (no device, no samples, a device lost twice).
    bool play(const Wave &wave);

    State state() const { return state_; }
    // For the benchmarks' sound rows: they are worth their numbers only when the device was
    // opened once for the run and no backlog was dropped.
    int deviceOpens() const { return opens_; }
    int backlogsDropped() const { return drops_; }

private:
    enum class Outcome { Played, Lost, Failed };
    bool deviceFor(const Wave &wave);
    void close();
    Outcome playOnce(const Wave &wave);
    AudioOutput::Clock::duration backlog();
    void dropBacklog();
    bool stalled();
    void checkDrained(unsigned sound);

    AudioOutput &output_;
    State state_ = State::Closed;
    Wave format_; // the open device's format; its samples stay empty
    AudioOutput::Clock::duration latency_{}; // one device buffer
    // Counts the sounds, so that a check left from an earlier sound does nothing.
    unsigned sound_ = 0;
    int opens_ = 0;
    int drops_ = 0;
    // What the device held at the last look, and when the server last took samples.
    std::size_t lastQueued_ = 0;
    AudioOutput::Clock::time_point lastTaken_{};
};
