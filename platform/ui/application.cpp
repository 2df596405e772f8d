// application.cpp: the application object, the guard, the error box and the stop; the end signals
// (SIGTERM, SIGHUP, SIGINT), which end the session, and the watch for a lost display, which runs
// its hook and exits.
#include "platform/ui/application.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <exception>
#include <mutex>
#include <thread>
#include <fcntl.h>
#include <unistd.h>

Application *application = nullptr;

namespace {

bool stopping = false;
std::function<void()> beforeStop;

int signalPipe[2] = {-1, -1};

extern "C" void onEndSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
    errno = saved;
}

// Closes the open modal windows, innermost first; each one's exec returns to the handler that
// opened it.
void closeModalWindows()
{
    for (int guard = 0; guard < 64; ++guard) {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
        else
            modal->close();
        if (QApplication::activeModalWidget() == modal)
            modal->hide();
    }
}

QString captionText()
{
    return application ? application->title : QStringLiteral("Velmira");
}

// After the end of the session a box may wait for nobody: the message goes to standard error.
bool noBoxes()
{
    return application && application->endRequested();
}

void printLines(const QString &message)
{
    for (const QString &line : message.split(QLatin1Char('\n')))
        std::fprintf(stderr, "%s: %s\n", captionText().toLocal8Bit().constData(), line.toLocal8Bit().constData());
}

QtMessageHandler previousMessageHandler = nullptr;
std::function<void(const char *)> onDisplayLoss;
// Taken by the thread that runs the hook; the process ends before it is released.
std::mutex displayLossRunning;
std::atomic<bool> displayLossPosted{false};

[[noreturn]] void loseDisplay(const char *kind)
{
    const std::lock_guard<std::mutex> hold(displayLossRunning);
    if (onDisplayLoss)
        onDisplayLoss(kind);
    ::_exit(1);
}

void onQtMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (previousMessageHandler)
        previousMessageHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    const char *kind = displayLossKind(message);
    if (!kind)
        return;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        loseDisplay(kind);
    // Reported on an event thread of the plug-in: the hook runs on the GUI thread, where the
    // state it saves is never half changed, unless that thread is stuck (on the display).
    if (!displayLossPosted.exchange(true))
        QMetaObject::invokeMethod(app, [kind] { loseDisplay(kind); }, Qt::QueuedConnection);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    loseDisplay(kind);
}

} // namespace

const char *displayLossKind(const QString &message)
{
    if (message.startsWith(QLatin1String("The X11 connection broke")))
        return "X11";
    if (message.startsWith(QLatin1String("The Wayland connection broke"))
        || message.startsWith(QLatin1String("The Wayland connection experienced a fatal error")))
        return "Wayland";
    return nullptr;
}

void installDisplayLossWatch(std::function<void(const char *kind)> hook)
{
    static bool watching = false;
    onDisplayLoss = std::move(hook);
    if (!watching)
        previousMessageHandler = qInstallMessageHandler(onQtMessage);
    watching = true;
}

int Application::run()
{
    running_ = true;
    const int code = QApplication::exec();
    running_ = false;
    return code;
}

void Application::terminate()
{
    if (running_)
        QCoreApplication::exit(0);
}

void Application::endSession()
{
    endRequested_ = true;
    closeModalWindows();
    terminate();
}

void installEndSignals()
{
    if (signalPipe[0] >= 0)
        return;
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
        char bytes[64];
        while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {
        }
        if (application)
            application->endSession();
    });
    struct sigaction action = {};
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGHUP, SIGINT})
        ::sigaction(signal, &action, nullptr);
}

void showErrorBox(const QString &message)
{
    if (noBoxes()) {
        application->endFailed_ = true;
        printLines(message);
        return;
    }
    QMessageBox box(QMessageBox::Critical, captionText(), message, QMessageBox::Ok,
                    QApplication::activeWindow());
    execOkBox(box);
}

void execOkBox(QMessageBox &box)
{
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
}

bool stopInProgress()
{
    return stopping;
}

void resetStopForTests()
{
    stopping = false;
}

void setBeforeStopHook(std::function<void()> hook)
{
    beforeStop = std::move(hook);
}

void stopProgram(const QString &message)
{
    if (!stopping) {
        stopping = true;
        if (beforeStop)
            beforeStop();
        QString text = message;
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        if (noBoxes()) {
            printLines(text);
        } else {
            QMessageBox box(QMessageBox::NoIcon, captionText(), text, QMessageBox::Ok);
            execOkBox(box);
        }
    }
    throw ProgramStop{};
}

void guarded(const std::function<void()> &handler) noexcept
{
    try {
        handler();
    } catch (const ProgramStop &) {
        if (application)
            application->terminate();
    } catch (const std::exception &e) {
        showErrorBox(QString::fromUtf8(e.what()));
    } catch (...) {
        showErrorBox(QStringLiteral("Váratlan hiba."));
    }
}
