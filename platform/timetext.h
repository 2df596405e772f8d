// timetext.h: the time text of a duration, H:MM:SS on a 24-hour clock, whole days and
// milliseconds dropped; and the elapsed time of a game in days.
#pragma once

#include <QDateTime>
#include <QString>

QString timeText(double days);
// Real time passed between two moments, midnight and daylight-saving changes included;
// never negative.
double elapsedDays(const QDateTime &start, const QDateTime &now);
