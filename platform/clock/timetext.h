// timetext.h: the time text of a duration, H:MM:SS on a 24-hour clock, whole days and
// milliseconds dropped; and the game's clock with the elapsed time of a game in days.
#pragma once

#include <QString>

#include <chrono>

QString timeText(double days);

// The time since the machine started, its sleeps included: real time passes on it, while
// setting the system clock or a daylight-saving change does not move it.
struct GameClock
{
    using duration = std::chrono::nanoseconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<GameClock>;
    static constexpr bool is_steady = true;
    static time_point now() noexcept;
};

// The time passed between two readings of the game's clock; never negative.
double elapsedDays(GameClock::time_point start, GameClock::time_point now);
