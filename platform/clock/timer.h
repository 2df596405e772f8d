// timer.h: the platform's timer. It never fires more often than every 10 ms: a shorter interval
// runs at 10 ms, so that the fastest replay still paints every step for the eye.
#pragma once

#include <QObject>

// Not a QTimer: a timer reached as one could be given an interval below the floor.
class PlatformTimer : public QObject
{
    Q_OBJECT

public:
    static constexpr int minimumInterval = 10;

    using QObject::QObject;

    // interval() answers the interval in effect. 0 stays 0 (no interval at all). A running
    // timer starts again with the new interval.
    void setInterval(int msec);
    int interval() const { return interval_; }
    void setTimerType(Qt::TimerType type) { type_ = type; }
    void start();
    void start(int msec);
    void stop();
    bool isActive() const { return id_ != 0; }

signals:
    void timeout();

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    int interval_ = 0;
    int id_ = 0;
    Qt::TimerType type_ = Qt::CoarseTimer;
};
