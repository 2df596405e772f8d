// help.cpp: the help viewer of help.h.
#include "platform/help.h"

#include "platform/ioerror.h"
#include "platform/textfile.h"

#include <QFile>
#include <QPointer>
#include <QTextBrowser>

namespace {

QPointer<QTextBrowser> viewer;

} // namespace

QWidget *helpViewer()
{
    return viewer;
}

bool WinHelpA(QWidget *owner, const char *helpFile, unsigned command, unsigned long)
{
    const QString name = QFile::decodeName(helpFile);
    if (!viewer) {
        // A window of its own that the owner does not hold modal; deleted when closed.
        viewer = new QTextBrowser(owner);
        viewer->setWindowFlags(Qt::Window);
        viewer->setAttribute(Qt::WA_DeleteOnClose);
        viewer->setOpenLinks(false);
        viewer->resize(620, 520);
    }
    bool shown = false;
    if (command == HELP_CONTENTS) {
        try {
            viewer->setHtml(QString::fromUtf8(readWholeFile(name)));
            shown = true;
        } catch (const IoError &) {
            viewer->setHtml(QStringLiteral("<h2>Súgó</h2><p>A súgófájl (<b>%1</b>) nem található, "
                                           "vagy nem olvasható.</p>")
                                .arg(name.toHtmlEscaped()));
        }
    }
    viewer->setWindowTitle(shown && !viewer->documentTitle().isEmpty() ? viewer->documentTitle()
                                                                        : QStringLiteral("Súgó"));
    viewer->show();
    viewer->raise();
    viewer->activateWindow();
    return shown;
}
