// startup.cpp: start-up and shutdown of startup.h.
#include "app/startup.h"

#include "app/aboutbox.h"
#include "app/frmlog.h"
#include "pack/pack.h"
#include "platform/files/safesave.h"
#include "platform/ui/application.h"
#include "platform/ui/fonts.h"
#include "store/dlgwin.h"
#include "store/frmed.h"
#include "store/frmered.h"
#include "store/results.h"
#include "store/settings.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QLayout>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPixmap>
#include <QResource>
#include <QScreen>
#include <QSessionManager>
#include <QTranslator>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

Application theApplication;

// Held open for the life of the process; the kernel drops the lock when the process ends,
// however it ends.
int playFolderLock = -1;

// Set once the creation step has loaded everything: from then on a save writes back what was
// loaded.
bool gameLoaded = false;

// The hidden temporaries of a save that a killed run left behind, wherever a save writes them.
void removeStaleSaveTemporaries()
{
    for (const QString &name : {settingsFileName, resultsFileName})
        removeStaleTemporariesOf(name);
}

} // namespace

PlayFolderLock lockPlayFolder()
{
    const int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return PlayFolderLock::Unavailable;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        playFolderLock = fd;
        removeStaleSaveTemporaries();
        return PlayFolderLock::Owned;
    }
    const int err = errno;
    ::close(fd);
    return err == EWOULDBLOCK ? PlayFolderLock::Busy : PlayFolderLock::Unavailable;
}

void saveForSession()
{
    guarded([] {
        if (frmLog)
            frmLog->saveSettingsAndResults();
    });
}

SessionRestart sessionRestart(const QByteArray &folder, const QString &program, const QStringList &qtCommand)
{
    // Qt hands each word of the command to the session manager cut to its length in UTF-16
    // units, so a word beyond ASCII would arrive cut short; and the session file keeps a value a
    // line, so no control character either. The folder is held to the same rule.
    const auto plain = [](const QString &word) {
        return !word.isEmpty() && std::all_of(word.begin(), word.end(), [](QChar c) {
            return c.unicode() >= 0x20 && c.unicode() < 0x7f;
        });
    };
    const QString folderText = QString::fromLatin1(folder);
    if (qtCommand.isEmpty() || !folder.startsWith('/') || !plain(folderText) || !program.startsWith(QLatin1Char('/')))
        return {};
    // Qt's first word is the program as it was started; its session arguments follow.
    const QStringList command = QStringList{program} + qtCommand.mid(1);
    if (!std::all_of(command.begin(), command.end(), plain))
        return {};
    return {folderText, command};
}

void answerSessionRequest(QSessionManager &manager)
{
#ifndef QT_NO_SESSIONMANAGER
    QByteArray folder(4096, '\0');
    const SessionRestart restart = ::getcwd(folder.data(), size_t(folder.size()))
        ? sessionRestart(QByteArray(folder.constData()), QCoreApplication::applicationFilePath(),
                         manager.restartCommand())
        : SessionRestart{};
    if (restart.command.isEmpty()) {
        manager.setRestartHint(QSessionManager::RestartNever);
    } else {
        // A restored client is started by chdir(CurrentDirectory) and execvp(Program,
        // RestartCommand). Qt's Program would be the name the game was started by, which need
        // not lead back to it; both are set here to the program's absolute path.
        manager.setManagerProperty(QStringLiteral("CurrentDirectory"), restart.folder);
        manager.setManagerProperty(QStringLiteral("Program"), restart.command.first());
        manager.setRestartCommand(restart.command);
    }
#endif
    saveForSession();
}

void installSessionSave()
{
#ifndef QT_NO_SESSIONMANAGER
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, qApp, answerSessionRequest);
    QObject::connect(qApp, &QGuiApplication::saveStateRequest, qApp, answerSessionRequest);
#endif
}

void saveOnDisplayLoss(const char *kind)
{
    QStringList saved, failed;
    const auto attempt = [&](const char *name, void (*save)()) {
        try {
            save();
            saved << QLatin1String(name);
        } catch (const std::exception &e) {
            failed << QString::fromUtf8(e.what()).replace(QLatin1Char('\n'), QLatin1String("; "));
        }
    };
    if (gameLoaded && frmLog) {
        attempt("trv.ini", [] { frmLog->saveSettings(); });
        if (!resultsFileKept())
            attempt("eredm.dat", saveResults);
    }
    closePack();
    QString line = QStringLiteral("Velmira: megszakadt a kapcsolat a képernyővel (%1); ").arg(QLatin1String(kind));
    line += saved.isEmpty() ? QStringLiteral("semmi sem lett mentve") : QStringLiteral("mentve: ") + saved.join(QLatin1String(", "));
    if (!failed.isEmpty())
        line += QStringLiteral("; nem sikerült: ") + failed.join(QLatin1String("; "));
    line += QLatin1Char('.');
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
}

void initApplication()
{
    application = &theApplication;
    application->title = QStringLiteral("Velmira");
    application->helpFile = QStringLiteral("tarvohelp.hlp");
    QApplication::setApplicationName(QStringLiteral("velmira"));
    // The small sizes only: the window icon needs no more. They are raw pixels in the program
    // (assets/generator.cpp): no picture decoder or image format plug-in is loaded for them.
    QIcon icon;
    for (int size : {VELMIRA_WINDOW_ICON_SIZES}) {
        const QResource raw(QStringLiteral(":/icon-%1.argb").arg(size));
        if (!raw.isValid() || raw.compressionAlgorithm() != QResource::NoCompression || raw.size() != qint64(size) * size * 4)
            continue;
        // Copied: a resource lies at any byte offset, and QImage needs its words aligned.
        QImage picture(size, size, QImage::Format_ARGB32_Premultiplied);
        if (picture.sizeInBytes() != raw.size())
            continue;
        std::memcpy(picture.bits(), raw.data(), size_t(raw.size()));
        icon.addPixmap(QPixmap::fromImage(picture));
    }
    QApplication::setWindowIcon(icon);
    QApplication::setFont(uiFont(11));
    // Qt's own texts (context menus, standard buttons) in Hungarian. The game's texts are its
    // own literals and stay as they are written.
    auto *qtTexts = new QTranslator(qApp);
    if (qtTexts->load(QLocale(QLocale::Hungarian, QLocale::Hungary), QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qtTexts);
    else
        delete qtTexts;
}

bool createWindows()
{
    try {
        new TfrmLog;
    } catch (const ProgramStop &) {
        frmLog = nullptr;
        setBeforeStopHook(nullptr);
        return false;
    } catch (const std::exception &e) {
        // A failure inside the creation step: reported, then the start-up ends with nothing
        // saved, so no save can write back settings or results that were never loaded.
        frmLog = nullptr;
        setBeforeStopHook(nullptr);
        showErrorBox(QString::fromUtf8(e.what()));
        return false;
    }
    // The other four windows are made at their first showing.
    return true;
}

void showMainWindow()
{
    frmLog->layout()->setSizeConstraint(QLayout::SetFixedSize);
    frmLog->adjustSize();
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        frmLog->move(screen->availableGeometry().center() - frmLog->rect().center());
    frmLog->show();
}

void destroyWindows()
{
    delete AboutBox;
    AboutBox = nullptr;
    delete frmED;
    frmED = nullptr;
    delete frmEred;
    frmEred = nullptr;
    delete DlgWin;
    DlgWin = nullptr;
    delete frmLog;
}

int runVelmira()
{
    initApplication();
    if (lockPlayFolder() == PlayFolderLock::Busy) {
        QMessageBox box(QMessageBox::Warning, application->title,
                        QStringLiteral("A játék ebben a mappában már fut.\n"
                                       "Egy mappában egyszerre csak egy játék futhat: kérem, "
                                       "a már futó játékot használja."),
                        QMessageBox::Ok);
        execOkBox(box);
        return 1;
    }
    installEndSignals();
    installDisplayLossWatch(saveOnDisplayLoss);
    if (!createWindows()) {
        closePack();
        return 1;
    }
    gameLoaded = true;
    installSessionSave();
    if (!application->endRequested()) {
        showMainWindow();
        application->run();
    }
    destroyWindows();
    closePack();
    // A save that failed after the end of the session was told on standard error, not in a box.
    return application->endFailed() ? 1 : 0;
}
