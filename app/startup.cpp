// startup.cpp: start-up and shutdown of startup.h.
#include "app/startup.h"

#include "app/aboutbox.h"
#include "app/frmlog.h"
#include "pack/pack.h"
#include "platform/application.h"
#include "platform/controls.h"
#include "platform/folder.h"
#include "store/dlgwin.h"
#include "store/frmed.h"
#include "store/frmered.h"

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
#include <iterator>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

Application theApplication;

// Held open for the life of the process; the kernel drops the lock when the process ends,
// however it ends.
int playFolderLock = -1;

const QByteArrayView savedFiles[] = {".trv.ini.", ".eredm.dat."};

// The hidden temporaries of a save that a killed run left behind: ".trv.ini.XXXXXX" and
// ".eredm.dat.XXXXXX", plain files only.
void removeStaleSaveTemporaries()
{
    for (const QByteArray &name : folderEntries(".")) {
        const bool ours = std::any_of(std::begin(savedFiles), std::end(savedFiles), [&](QByteArrayView prefix) {
            return name.startsWith(prefix) && isTemporarySuffix(QByteArrayView(name).sliced(prefix.size()));
        });
        struct stat st;
        if (ours && ::lstat(name.constData(), &st) == 0 && S_ISREG(st.st_mode))
            ::unlink(name.constData());
    }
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

void installSessionSave()
{
#ifndef QT_NO_SESSIONMANAGER
    const auto save = [](QSessionManager &) { saveForSession(); };
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, qApp, save);
    QObject::connect(qApp, &QGuiApplication::saveStateRequest, qApp, save);
#endif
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
        if (raw.isValid() && raw.compressionAlgorithm() == QResource::NoCompression && raw.size() == qint64(size) * size * 4)
            icon.addPixmap(QPixmap::fromImage(
                QImage(raw.data(), size, size, size * 4, QImage::Format_ARGB32_Premultiplied)));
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
        box.exec();
        return 1;
    }
    installEndSignals();
    if (!createWindows()) {
        closePack();
        return 1;
    }
    installSessionSave();
    if (!application->endRequested()) {
        showMainWindow();
        application->run();
    }
    destroyWindows();
    closePack();
    return 0;
}
