// application.cpp: the application object, the guard, the error box and the stop.
#include "platform/application.h"

#include <QApplication>
#include <QMessageBox>

#include <exception>

// Holds the application pointer, runs the event loop and gives two ways out of a failure: an error
// box after which the program goes on, and a stop that unwinds by exception. stopProgram throws
// ProgramStop; guarded, wrapped around a handler, catches it and ends the event loop.
Application *application = nullptr;

namespace {

bool stopping = false;
std::function<void()> beforeStop;

QString captionText()
{
    return application ? application->title : QStringLiteral("Velmira");
}

} // namespace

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

void showErrorBox(const QString &message)
{
    QMessageBox box(QMessageBox::Critical, captionText(), message, QMessageBox::Ok,
                    QApplication::activeWindow());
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
        // Set before the hook and the box run: a stop raised during either goes straight to the
        // throw, with no second box.
        stopping = true;
        if (beforeStop)
            beforeStop();
        QString text = message;
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        QMessageBox box(QMessageBox::NoIcon, captionText(), text, QMessageBox::Ok);
        box.exec();
    }
    throw ProgramStop{};
}

void guarded(const std::function<void()> &handler) noexcept
{
    try {
        handler();
    } catch (const ProgramStop &) {
        // No box here, as stopProgram has already shown its own.
        if (application)
            application->terminate();
    } catch (const std::exception &e) {
        showErrorBox(QString::fromUtf8(e.what()));
    } catch (...) {
        showErrorBox(QStringLiteral("Váratlan hiba."));
    }
}
