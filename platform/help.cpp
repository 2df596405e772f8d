// help.cpp: the help viewer of help.h.
#include "platform/help.h"

#include "platform/ioerror.h"
#include "platform/textfile.h"

#include <QFile>
#include <QPointer>
#include <QTextBrowser>

namespace {

QPointer<QTextBrowser> viewer;
// The help text is a few kilobytes; a file beyond this is not a help file.
constexpr qint64 maxHelpFileSize = 4 << 20;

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
            viewer->setHtml(QString::fromUtf8(readWholeFile(name, maxHelpFileSize)));
            shown = true;
        } catch (const IoError &e) {
            viewer->setHtml(QStringLiteral("<h2>Súgó</h2><p>A súgófájl (<b>%1</b>) nem található, "
                                           "vagy nem olvasható.</p><p>%2</p>")
                                .arg(name.toHtmlEscaped(), QString::fromUtf8(e.what()).toHtmlEscaped()));
        }
    }
    viewer->setWindowTitle(shown && !viewer->documentTitle().isEmpty() ? viewer->documentTitle()
                                                                        : QStringLiteral("Súgó"));
    viewer->show();
    viewer->raise();
    viewer->activateWindow();
    return shown;
}
