// application.h: the application object (title, help file, terminate request),
// the guard through which every handler is entered, the error box and the stop.
#pragma once

#include <QString>

#include <functional>

class QMessageBox;

class Application
{
public:
    QString title;
    QString helpFile;

    // Runs the event loop until a terminate request.
    int run();
    // Asks the event loop to end, leaving every nested loop too; no effect when no loop runs.
    void terminate();

    // The end of the session (SIGTERM, SIGHUP, SIGINT): the open modal windows are closed, then
    // the terminate request is made; before the event loop runs it is remembered instead.
    void endSession();
    bool endRequested() const { return endRequested_; }
    // Whether an error was reported on standard error after the end of the session (the exit
    // code is then 1).
    bool endFailed() const { return endFailed_; }

private:
    friend void showErrorBox(const QString &message);
    bool running_ = false;
    bool endRequested_ = false;
    bool endFailed_ = false;
};

// Routes SIGTERM, SIGHUP and SIGINT to Application::endSession through a pipe that the event
// loop watches; the handler itself only writes a byte. Call once, after QApplication.
void installEndSignals();

extern Application *application;

// Thrown by stopProgram to leave the handler that asked for the stop. Not a std::exception,
// so that no ordinary catch takes it for an error.
struct ProgramStop
{
};

// The application's default error box: critical icon, caption the title, the message. After
// the end of the session nobody may be there to answer a box: the message goes to standard
// error instead, one line per line of it, and the run counts as failed.
void showErrorBox(const QString &message);

// Runs a message box of one OK button with the focus on it, where a screen reader names it as
// it names any dialog's button (left to itself, the focus stays on the box's button row).
void execOkBox(QMessageBox &box);

// The loss of the display: the platform plug-in reports a broken connection (X11 or Wayland)
// in a warning and then ends the process itself. The hook runs in its place, before that, with
// the kind of display ("X11", "Wayland"); it must make no GUI call, and the process then ends
// with code 1, whatever Qt meant to do. Call once, after QApplication.
void installDisplayLossWatch(std::function<void(const char *kind)> hook);
// Whether the message is the platform plug-in's report of a broken display connection; the
// kind of display, or nullptr.
const char *displayLossKind(const QString &message);

// The stop: the message in a box with one OK button, captioned with the title, then the end.
// Before the event loop runs (start-up) the caller of the creation step ends the process at
// once; afterwards the guard makes the terminate request and teardown saves as usual. One stop
// shows one message: a second stop while the first is under way shows nothing. A CR in the
// message starts a new line.
[[noreturn]] void stopProgram(const QString &message);
bool stopInProgress();
// A process has one stop; tests that stop many times begin each anew.
void resetStopForTests();
// Run before the stop's message is shown; the main window stops its timers here.
void setBeforeStopHook(std::function<void()> hook);

// Runs a handler: an exception shows the error box and the program goes on; a stop makes the
// terminate request. Nothing escapes into Qt's frames.
void guarded(const std::function<void()> &handler) noexcept;
