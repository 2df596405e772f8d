// startup.cpp: start-up and shutdown of startup.h.
#include "app/startup.h"

#include "app/aboutbox.h"
#include "app/frmlog.h"
#include "pack/pack.h"
#include "platform/application.h"
#include "platform/controls.h"
#include "store/dlgwin.h"
#include "store/frmed.h"
#include "store/frmered.h"

#include <QApplication>
#include <QLayout>
#include <QScreen>

namespace {

Application theApplication;

} // namespace

void initApplication()
{
    application = &theApplication;
    application->title = QStringLiteral("Velmira");
    application->helpFile = QStringLiteral("tarvohelp.hlp");
    QApplication::setApplicationName(QStringLiteral("velmira"));
    // The small sizes only: the window icon needs no more, and each size is decoded when used.
    QIcon icon;
    for (int size : {16, 32, 48})
        icon.addFile(QStringLiteral(":/icon-%1.png").arg(size), QSize(size, size));
    QApplication::setWindowIcon(icon);
    QApplication::setFont(uiFont(11));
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
    DlgWin = new TDlgWin;
    frmEred = new TfrmEred;
    frmED = new TfrmED;
    AboutBox = new TAboutBox;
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
    if (!createWindows()) {
        closePack();
        return 1;
    }
    showMainWindow();
    application->run();
    destroyWindows();
    closePack();
    return 0;
}
