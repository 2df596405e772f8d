// gamebench.cpp: the game's side of the benchmarks. It drives the real windows and pack code of
// velmira_core in-process and prints its measurements as key=value lines for the driver.
#include "bench/benchsupport.h"

#include "app/frmlog.h"
#include "app/gamestate.h"
#include "app/startup.h"
#include "pack/pack.h"
#include "pack/sound.h"
#include "platform/sound/sound.h"
#include "platform/sound/soundplayer.h"
#include "platform/ui/application.h"
#include "platform/ui/fonts.h"
#include "platform/ui/picturebox.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <cmath>
#include <optional>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <exception>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

// Whatever goes wrong ends the run with a message; the driver treats that as a failed run.
[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "velmira-bench: %s\n", what);
    std::fflush(stderr);
    closePack(); // removes the extraction directory
    std::_Exit(2);
}

void startWatchdog(int seconds)
{
    QTimer::singleShot(seconds * 1000, [] { fail("timed out (a modal box or a stuck loop?)"); });
}

// --- start-up and memory ---

void startupMeasure()
{
    bench::report("frame_ns", bench::monotonicNs());
    bench::report("cpu_ns", bench::cpuNs());
    bench::report("hwm_kb", bench::peakRssKb());
    bench::dumpMemoryMap();
    application->terminate();
}

// --- replay: speed 1, 9 discs, sound off; or speed 2, 5 discs, sound on ---

// The length of a sound member as the sound layer plays it, in ns.
qint64 soundLength(const char *name)
{
    const QString path = Unpack(QString::fromLatin1(name));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail("cannot read an extracted sound");
    const std::optional<Wave> wave = loadWave(file.readAll());
    file.close();
    QFile::remove(path);
    if (!wave)
        fail("a sound member does not load");
    return std::llround(wave->seconds() * 1e9);
}

// Which SDL audio driver played the sounds and how many times the device was opened: the
// sound rows are only worth their numbers when a real sound server played them.
void reportAudio()
{
    void *library = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_NOLOAD);
    using DriverName = const char *(*)();
    const auto current = library ? reinterpret_cast<DriverName>(dlsym(library, "SDL_GetCurrentAudioDriver")) : nullptr;
    const char *driver = current ? current() : nullptr;
    std::printf("audio_driver=%s\n", driver ? driver : "none");
    const SoundPlayer *player = gameSoundPlayer();
    bench::report("device_opens", player ? player->deviceOpens() : 0);
    bench::report("cut_short", player ? player->backlogsDropped() : 0);
}

// Sees the events of an object before it handles them.
class EventWatch : public QObject
{
public:
    std::function<void(QEvent *)> onEvent;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (onEvent)
            onEvent(event);
        return false;
    }
};

void replayMeasure()
{
    frmLog->Ki1->trigger();
    frmLog->N11->trigger();
    frmLog->Nagyonnehz1->trigger();
    static qint64 start = 0;
    static qint64 startCpu = 0;
    // The stop of the replay gives the start item back.
    QObject::connect(frmLog->Indt1, &QAction::enabledChanged, frmLog, [](bool enabled) {
        if (!enabled || start == 0)
            return;
        bench::report("replay_ns", bench::monotonicNs() - start);
        bench::report("cpu_ns", bench::cpuNs() - startCpu);
        bench::report("moves", GameState.moveCount);
        application->terminate();
    });
    startCpu = bench::cpuNs();
    start = bench::monotonicNs();
    frmLog->Indt1->trigger();
    if (!GameState.demoRunning)
        fail("the demonstration did not start");
}

// Speed "&2", 5 discs, sound on: from the replay timer's first tick (the first step begins) to
// the 31st move's counter painted, each step holding the game for the placing sound.
void replay2Measure()
{
    frmLog->Be1->trigger();
    frmLog->N21->trigger();
    frmLog->N1Nagyonknny1->trigger();
    bench::report("sound_ns", soundLength("korong.wav"));
    static qint64 start = 0;
    static EventWatch watch;
    static EventWatch firstTick; // its event filter sees the timer event before the game
    firstTick.onEvent = [](QEvent *event) {
        if (event->type() == QEvent::Timer && start == 0 && GameState.moveCount == 0)
            start = bench::monotonicNs();
    };
    frmLog->Tkes->installEventFilter(&firstTick);
    watch.onEvent = [](QEvent *event) {
        if (event->type() != QEvent::Paint)
            return;
        if (start == 0 || GameState.moveCount != 31)
            return;
        bench::report("replay_ns", bench::monotonicNs() - start);
        bench::report("moves", GameState.moveCount);
        reportAudio();
        start = 0;
        // Past the handler that painted: the stop and the end come from the event loop.
        QTimer::singleShot(0, [] {
            frmLog->Stop1->trigger();
            application->terminate();
        });
    };
    frmLog->lblLepes->installEventFilter(&watch);
    frmLog->Indt1->trigger();
    if (!GameState.demoRunning)
        fail("the demonstration did not start");
}

// --- a drop: release to the move counter repainted, against one repaint of the window ---

class PaintSpy : public QObject
{
public:
    bool painted = false;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

void sendMouse(QWidget *receiver, QEvent::Type type, QPoint global, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(receiver->mapFromGlobal(global)), QPointF(global), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(receiver, &event);
}

QPoint centreOf(const QWidget *w)
{
    return w->mapToGlobal(w->rect().center());
}

// Drags the disc in from onto the empty slot to as a player would: press, a move past the
// threshold, a move over the target, release. Returns the time from the release until the
// counter's paint has been handled.
qint64 dragOnce(PictureBox *from, PictureBox *to, PaintSpy &spy)
{
    const QPoint press = centreOf(from);
    const QPoint drop = centreOf(to);
    const int moves = GameState.moveCount;
    sendMouse(from, QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
    sendMouse(from, QEvent::MouseMove, press + QPoint(0, -8), Qt::NoButton, Qt::LeftButton);
    sendMouse(from, QEvent::MouseMove, drop, Qt::NoButton, Qt::LeftButton);
    spy.painted = false;
    const qint64 start = bench::monotonicNs();
    sendMouse(from, QEvent::MouseButtonRelease, drop, Qt::LeftButton, Qt::NoButton);
    // The game repaints the counter within the release; a deferred repaint would be waited for.
    while (!spy.painted && bench::monotonicNs() - start < 5'000'000'000)
        QCoreApplication::processEvents();
    const qint64 time = bench::monotonicNs() - start;
    if (!spy.painted || GameState.moveCount != moves + 1)
        fail("the drop did not move the disc and repaint the counter");
    return time;
}

void dropMeasure(int pairs, bool sound)
{
    if (sound) {
        frmLog->Be1->trigger();
        bench::report("sound_ns", soundLength("korong.wav"));
    } else {
        frmLog->Ki1->trigger();
    }
    PaintSpy spy;
    frmLog->lblLepes->installEventFilter(&spy);
    const int warmUp = 2;
    for (int i = 0; i < warmUp + pairs; ++i) {
        // The top disc of the centre goes to the left peg and comes back, so the game never ends.
        const int n = frmLog->darab(frmLog->img[0]);
        const qint64 out = dragOnce(frmLog->img[n - 1], frmLog->bal[8], spy);
        bench::settle(30);
        const qint64 back = dragOnce(frmLog->bal[0], frmLog->img[8], spy);
        bench::settle(30);
        const qint64 start = bench::monotonicNs();
        frmLog->repaint();
        const qint64 repaint = bench::monotonicNs() - start;
        bench::settle(30);
        if (i >= warmUp) {
            bench::report("drop_ns", out);
            bench::report("drop_ns", back);
            bench::report("repaint_ns", repaint);
        }
    }
    frmLog->lblLepes->removeEventFilter(&spy);
    if (sound)
        reportAudio();
    application->terminate();
}

// --- a press with sound on: press on the top disc to the drag cursor shown ---

// The press, then a move past the threshold, as a player's hand makes them: the move is
// handled once the pick-up sound has let the game go, and sets the drag cursor.
void pressMeasure(int presses)
{
    frmLog->Be1->trigger();
    bench::report("sound_ns", soundLength("klikk.wav"));
    const int warmUp = 2;
    for (int i = 0; i < warmUp + presses; ++i) {
        const int n = frmLog->darab(frmLog->img[0]);
        PictureBox *top = frmLog->img[n - 1];
        const QPoint press = centreOf(top);
        const QPoint moved = press + QPoint(0, -20); // past any drag threshold
        const qint64 start = bench::monotonicNs();
        sendMouse(top, QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
        const qint64 pressed = bench::monotonicNs() - start;
        sendMouse(top, QEvent::MouseMove, moved, Qt::NoButton, Qt::LeftButton);
        const qint64 time = bench::monotonicNs() - start;
        if (!QGuiApplication::overrideCursor())
            fail("the press did not start a drag");
        // Released over its own peg: no move.
        sendMouse(top, QEvent::MouseButtonRelease, moved, Qt::LeftButton, Qt::NoButton);
        if (QGuiApplication::overrideCursor() || GameState.moveCount != 0)
            fail("the drag did not end without a move");
        bench::settle(30);
        if (i >= warmUp) {
            bench::report("press_ns", time);
            bench::report("pressed_ns", pressed); // the press handler alone: the sound's part
        }
    }
    reportAudio();
    application->terminate();
}

// --- idle: CPU time while the clock of a running game ticks ---

void idleMeasure(int seconds, bool afterSound)
{
    if (!GameState.gameRunning || !frmLog->t1->isActive())
        fail("the game's clock is not running");
    if (afterSound) { // the audio device then stays open, paused
        frmLog->Be1->trigger();
        play(QStringLiteral("klikk.wav"));
        if (!gameSoundPlayer() || gameSoundPlayer()->deviceOpens() != 1)
            fail("no audio device");
    }
    const qint64 cpu = bench::cpuNs();
    const qint64 wall = bench::monotonicNs();
    bench::settle(seconds * 1000);
    bench::report("cpu_ns", bench::cpuNs() - cpu);
    bench::report("wall_ns", bench::monotonicNs() - wall);
    application->terminate();
}

// --- exit: after a sound, the driver may stop the sound server; then the normal teardown ---

// Plays the click, lets the device settle (paused between sounds), says so, and ends the game
// once the driver answers on standard input (after stopping the server or not). The end of the
// teardown is reported by runWindowed; the driver times from there to the end of the process.
void exitMeasure()
{
    frmLog->Be1->trigger();
    play(QStringLiteral("klikk.wav"));
    bench::settle(300);
    reportAudio();
    std::printf("sounded=1\n");
    std::fflush(stdout);
    char line[16];
    if (!std::fgets(line, sizeof line, stdin))
        fail("no answer from the driver");
    application->terminate();
}

int runWindowed(int argc, char *argv[], const QByteArray &mode, int count)
{
    beginLoadingFontConfiguration(); // as main() does
    bench::FrameWatchApplication app(argc, argv);
    initApplication();
    if (!createWindows()) {
        closePack();
        fail("the start-up failed");
    }
    app.watchFirstFrame(frmLog, [&] {
        if (mode == "startup") {
            startupMeasure();
            return;
        }
        if (mode == "show") { // timed from outside (the peer row); ends by itself
            QTimer::singleShot(500, [] { application->terminate(); });
            return;
        }
        // The measured work starts on a window that has settled after its first frame.
        QTimer::singleShot(mode.startsWith("idle") ? 1000 : 200, [&] {
            if (mode == "replay")
                replayMeasure();
            else if (mode == "replay2")
                replay2Measure();
            else if (mode == "drop" || mode == "dropsound")
                dropMeasure(count, mode == "dropsound");
            else if (mode == "press")
                pressMeasure(count);
            else if (mode == "exit")
                exitMeasure();
            else
                idleMeasure(count, mode == "idlesound");
        });
    });
    startWatchdog(mode.startsWith("idle") ? count + 60 : 120);
    showMainWindow();
    application->run();
    destroyWindows(); // the saves
    closePack(); // the extraction folder removed
    if (mode == "exit") {
        bench::report("saved_ns", bench::monotonicNs());
        std::fflush(stdout);
    }
    return 0;
}

// --- extraction of every member: Unpack against a plain read/write copy of the same bytes ---

struct Member
{
    QByteArray name;
    qint32 size;
    qint32 offset;
};

void plainCopy(const std::vector<Member> &members, const QByteArray &dir)
{
    const int pak = ::open("trvres.pak", O_RDONLY);
    if (pak < 0)
        fail("cannot open trvres.pak");
    std::vector<char> buffer;
    for (const Member &m : members) {
        buffer.resize(static_cast<size_t>(m.size));
        if (::pread(pak, buffer.data(), buffer.size(), m.offset) != static_cast<ssize_t>(buffer.size()))
            fail("short read");
        const int out = ::open((dir + '/' + m.name).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (out < 0 || ::write(out, buffer.data(), buffer.size()) != static_cast<ssize_t>(buffer.size()))
            fail("write failed");
        ::close(out);
    }
    ::close(pak);
}

int runExtract(int argc, char *argv[], int rounds)
{
    QCoreApplication app(argc, argv);
    // openPack reports missing files in a message box, which needs a GUI application.
    if (!QFile::exists(QStringLiteral("trvres.idx")) || !QFile::exists(QStringLiteral("trvres.pak")))
        fail("run in a play folder");
    try {
        openPack();
        std::vector<Member> members;
        for (const ResEntry &e : resIndex)
            members.push_back({QByteArray(e.name, static_cast<qsizetype>(strnlen(e.name, sizeof e.name))), e.size, e.offset});
        QTemporaryDir copyDir;
        const QByteArray dir = QFile::encodeName(copyDir.path());
        auto removeAll = [&](const QString &folder) {
            for (const Member &m : members)
                QFile::remove(folder + QLatin1Char('/') + QString::fromLatin1(m.name));
        };
        const int warmUp = 3;
        for (int i = 0; i < warmUp + rounds; ++i) {
            qint64 start = bench::monotonicNs();
            for (const Member &m : members)
                Unpack(QString::fromLatin1(m.name));
            const qint64 unpack = bench::monotonicNs() - start;
            start = bench::monotonicNs();
            plainCopy(members, dir);
            const qint64 copy = bench::monotonicNs() - start;
            if (i == 0) {
                for (const Member &m : members) {
                    QFile a(memberDirectory() + QLatin1Char('/') + QString::fromLatin1(m.name));
                    QFile b(copyDir.path() + QLatin1Char('/') + QString::fromLatin1(m.name));
                    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly) || a.readAll() != b.readAll())
                        fail("Unpack and the plain copy disagree");
                }
            }
            removeAll(memberDirectory());
            removeAll(copyDir.path());
            if (i >= warmUp) {
                bench::report("unpack_ns", unpack);
                bench::report("copy_ns", copy);
            }
        }
        bench::report("members", static_cast<qint64>(members.size()));
        bench::report("bytes", [&] {
            qint64 sum = 0;
            for (const Member &m : members)
                sum += m.size;
            return sum;
        }());
    } catch (const std::exception &e) {
        fail(e.what());
    } catch (const ProgramStop &) {
        fail("the pack stopped the program");
    }
    closePack();
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    const int count = argc > 2 ? std::max(1, std::atoi(argv[2])) : 0;
    if (mode == "extract")
        return runExtract(argc, argv, count ? count : 40);
    if (mode == "startup" || mode == "show" || mode == "replay" || mode == "replay2" || mode == "exit")
        return runWindowed(argc, argv, mode, 0);
    if (mode == "drop" || mode == "dropsound" || mode == "press")
        return runWindowed(argc, argv, mode, count ? count : 10);
    if (mode == "idle" || mode == "idlesound")
        return runWindowed(argc, argv, mode, count ? count : 10);
    std::fprintf(stderr, "usage: velmira-bench startup|show|replay|replay2|drop [pairs]|dropsound [pairs]|press [presses]|idle [seconds]|idlesound [seconds]|exit|extract [rounds]\n");
    return 2;
}
