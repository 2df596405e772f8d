// timer.h: the platform's timer. It never fires more often than every 10 ms: a shorter interval
// runs at 10 ms, so that the fastest replay still paints every step for the eye.
#pragma once

#include <QTimer>

class PlatformTimer : public QTimer
{
public:
    static constexpr int minimumInterval = 10;

    using QTimer::QTimer;

    // Hides QTimer::setInterval: callers that hold a PlatformTimer get the floor. interval()
    // answers the interval in effect. 0 stays 0 (no interval at all).
    void setInterval(int msec) { QTimer::setInterval(msec > 0 && msec < minimumInterval ? minimumInterval : msec); }
    using QTimer::start;
    void start(int msec)
    {
        setInterval(msec);
        QTimer::start();
    }
};
