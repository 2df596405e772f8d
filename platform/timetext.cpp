// timetext.cpp: the time text and elapsed time of timetext.h.
#include "platform/timetext.h"

#include <cmath>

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

double elapsedDays(const QDateTime &start, const QDateTime &now)
{
    const qint64 ms = start.msecsTo(now);
    return ms > 0 ? double(ms) / msPerDay : 0.0;
}
