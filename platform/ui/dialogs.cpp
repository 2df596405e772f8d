// dialogs.cpp: the dialog windows and the on-screen placement of dialogs.h.
#include "platform/ui/dialogs.h"

#include "platform/ui/caption.h"

#include <QKeyEvent>
#include <QScreen>

#include <algorithm>

void FixedDialog::keyPressEvent(QKeyEvent *event)
{
    // QDialog would reject the dialog on Escape, so the key stops here; other keys, Enter among
    // them, keep their QDialog meaning.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void FixedDialog::showEvent(QShowEvent *event)
{
    // After Qt has centred it: a move before would keep Qt from placing it at all.
    QDialog::showEvent(event);
    keepOnScreen(this);
    if (windowTitle().isEmpty())
        clearNativeCaption(this);
}

void keepOnScreen(QWidget *window)
{
    const QScreen *screen = window->screen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QRect frame = window->frameGeometry();
    // right() is the last column inside, hence the + 1. In an area from 0 to 1919 a frame 400 wide
    // at 1700 goes to 1520; one 2000 wide would get -80, and the outer max brings it back to 0.
    const int x = std::max(area.left(), std::min(frame.left(), area.right() + 1 - frame.width()));
    const int y = std::max(area.top(), std::min(frame.top(), area.bottom() + 1 - frame.height()));
    if (x != frame.left() || y != frame.top())
        window->move(x, y);
}

void setUpDialogWindow(QDialog *dialog, const char *name, int width, int height, const QString &caption)
{
    dialog->setObjectName(QLatin1String(name));
    dialog->setWindowTitle(caption);
    // CustomizeWindowHint drops the default title bar buttons, leaving those listed. Changing
    // flags hides a visible window, so this belongs before the first show.
    dialog->setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint
                           | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    dialog->setFixedSize(width, height);
}
