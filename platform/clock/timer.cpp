// timer.cpp: the timer of timer.h, on the object's own timer events.
#include "platform/clock/timer.h"

#include <QTimerEvent>

// Keeps at most one Qt timer alive and turns its events into timeout. An interval of 5 becomes 10,
// while 0 passes unchanged.
void PlatformTimer::setInterval(int msec)
{
    interval_ = msec > 0 && msec < minimumInterval ? minimumInterval : msec;
    if (isActive())
        start();
}

void PlatformTimer::start()
{
    // Without this the old timer would keep running with its id lost.
    stop();
    id_ = startTimer(interval_, type_);
}

void PlatformTimer::start(int msec)
{
    setInterval(msec);
    start();
}

void PlatformTimer::stop()
{
    if (id_ != 0)
        killTimer(id_);
    id_ = 0;
}

void PlatformTimer::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == id_)
        emit timeout();
    else
        QObject::timerEvent(event);
}
