// benchsupport.h: what the benchmark programs share: the clocks, the peak memory, the report
// lines, and an application that tells when a window's first frame has been painted.
#pragma once

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sys/resource.h>
#include <time.h>

namespace bench {

// CLOCK_MONOTONIC is system-wide: the driver's clock reading before the spawn and the
// program's reading at its first frame are on one time line.
inline qint64 monotonicNs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// User plus system time of this process.
inline qint64 cpuNs()
{
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    auto ns = [](const timeval &t) { return qint64(t.tv_sec) * 1000000000 + qint64(t.tv_usec) * 1000; };
    return ns(usage.ru_utime) + ns(usage.ru_stime);
}

// The peak resident set (VmHWM) in kB, or -1.
inline qint64 peakRssKb()
{
    FILE *status = std::fopen("/proc/self/status", "r");
    if (!status)
        return -1;
    char line[256];
    long long kb = -1;
    while (std::fgets(line, sizeof line, status)) {
        if (std::sscanf(line, "VmHWM: %lld kB", &kb) == 1)
            break;
    }
    std::fclose(status);
    return kb;
}

// For profiling a memory row: with VELMIRA_BENCH_SMAPS set, the process's memory map with each
// mapping's resident size (/proc/self/smaps) is copied to that file.
inline void dumpMemoryMap()
{
    const char *target = std::getenv("VELMIRA_BENCH_SMAPS");
    if (!target || !*target)
        return;
    FILE *in = std::fopen("/proc/self/smaps", "r");
    FILE *out = std::fopen(target, "w");
    char buffer[4096];
    size_t n;
    while (in && out && (n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
        std::fwrite(buffer, 1, n, out);
    if (in)
        std::fclose(in);
    if (out)
        std::fclose(out);
}

// The driver reads "key=value" lines from standard output.
inline void report(const char *key, qint64 value)
{
    std::printf("%s=%lld\n", key, static_cast<long long>(value));
    std::fflush(stdout);
}

// Runs the event loop for ms milliseconds.
inline void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Calls the handler once, when the outermost event whose handling painted the watched window
// has returned: by then the whole frame, children included, is painted and flushed.
class FrameWatchApplication : public QApplication
{
public:
    using QApplication::QApplication;

    void watchFirstFrame(QWidget *window, std::function<void()> handler)
    {
        watched_ = window;
        handler_ = std::move(handler);
    }

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (handler_ && receiver == watched_ && event->type() == QEvent::Paint)
            painted_ = true;
        ++depth_;
        const bool result = QApplication::notify(receiver, event);
        --depth_;
        if (depth_ == 0 && painted_ && handler_) {
            const std::function<void()> handler = std::move(handler_);
            handler_ = nullptr;
            handler();
        }
        return result;
    }

private:
    QWidget *watched_ = nullptr;
    std::function<void()> handler_;
    bool painted_ = false;
    int depth_ = 0;
};

} // namespace bench
