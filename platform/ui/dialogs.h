// dialogs.h: the game's dialog windows (fixed border, no cancel by Escape, made once) and the
// placement that keeps every window on its screen.
#pragma once

#include <QDialog>
#include <QString>

class QWidget;

// A dialog that Escape never closes (it has no cancel button) and whose empty caption stays empty
// on X11, where Qt would fill in the program's name.
class FixedDialog : public QDialog
{
protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
};

// The window the reference holds, made at its first use and kept from then on.
template <typename Window>
Window *madeOnce(Window *&window)
{
    if (!window)
        window = new Window;
    return window;
}

// Moves a window about to be shown so that it lies on its screen's available area, its top-left
// corner first where it is larger: its caption and menu stay reachable.
void keepOnScreen(QWidget *window);

// A dialog window: fixed border, close box only, no caption unless given.
void setUpDialogWindow(QDialog *dialog, const char *name, int width, int height, const QString &caption = {});
