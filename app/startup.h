// startup.h: the life of the process: the five windows created in order, the event loop, the
// teardown in reverse order.
#pragma once

#include <QStringList>

class QApplication;
class QSessionManager;

// Sets up the application object (title, help file, fonts). Call once, after QApplication.
void initApplication();

// Creates the five windows; the main window's creation step loads everything and lays out
// the first game. Returns false after a stop or a failure of the creation step, which has
// been reported; nothing was saved then and the process should end.
bool createWindows();
void showMainWindow();
// Destroys the windows in reverse order; the main window's destruction runs the shutdown save.
void destroyWindows();

// One copy per play folder: a lock on the current directory, held until the process ends.
// Owned also removes the hidden save temporaries that a killed run left. Unavailable (no lock
// can be taken there) lets the game start.
enum class PlayFolderLock { Owned, Busy, Unavailable };
PlayFolderLock lockPlayFolder();
// The settings and results saves, the game going on; a failure is shown in the error box.
void saveForSession();
// The session manager's quit and save requests run answerSessionRequest.
void installSessionSave();
// How the session manager restores the game: in folder (the CurrentDirectory property), the
// program (the Program property and the restart command's first word) with the session
// arguments of Qt's restart command, so that each request gives the same command. Empty where
// that cannot be carried exactly: the session manager then must not restart the game.
struct SessionRestart
{
    QString folder;
    QStringList command;
};
SessionRestart sessionRestart(const QByteArray &folder, const QString &program, const QStringList &qtCommand);
// Either request: the restart in the play folder (or no restart at all), then saveForSession.
void answerSessionRequest(QSessionManager &manager);

// The end of the process when the display is gone: the settings and results saved (as the
// close box would, without a window), the extraction folder removed, and one line on
// standard error that says so. Before the creation step has finished (a box of start-up may
// be open) nothing is saved: what is in memory was never wholly loaded. Makes no GUI call.
void saveOnDisplayLoss(const char *kind);

// The whole program: start-up, event loop, teardown. Returns the exit code.
int runVelmira();
