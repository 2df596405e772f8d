// timetext.cpp: the time text and elapsed time of timetext.h.
#include "platform/clock/timetext.h"

#include <cmath>

#include <time.h>

namespace {

constexpr qint64 msPerDay = 24LL * 60 * 60 * 1000;

} // namespace

QString timeText(double days)
{
    if (!(days >= 0.0) || !std::isfinite(days))
        days = 0.0;
    // Round to the millisecond first: a whole second must not read as the one before it.
    const qint64 ms = std::llround(std::fmod(days, 1.0) * msPerDay) % msPerDay;
    const qint64 seconds = ms / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

GameClock::time_point GameClock::now() noexcept
{
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return time_point(std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec));
}

double elapsedDays(GameClock::time_point start, GameClock::time_point now)
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count();
    return ms > 0 ? double(ms) / msPerDay : 0.0;
}
