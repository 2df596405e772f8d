// controls.h: the fonts and labels that the windows are laid out with: a sans-serif and a serif
// face at fixed pixel sizes, each with every Hungarian letter.
#pragma once

#include <QColor>
#include <QDialog>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;

// The windows draw with the machine's Liberation Sans and Serif (fonts-liberation2). Where the
// machine also has another release of them, the 2.x faces are the ones drawn (see
// beginLoadingFontConfiguration); without Liberation, DejaVu stands in.
QFont uiFont(int pixelSize, bool bold = false, bool serif = false);
// Starts reading the machine's font configuration (some milliseconds of work) on a thread of
// its own, to run while the application object connects to the display, and there hides any
// Liberation release other than 2.x from fontconfig. Called once, before the application
// object is made (Qt reads the fonts once); the first uiFont waits for it.
void beginLoadingFontConfiguration();
void awaitFontConfiguration();

// A label at (left, top) that sizes itself to its text; colour, when given, is its text colour.
QLabel *makeLabel(QWidget *parent, const char *name, const QString &text, int left, int top, const QFont &font,
                  QColor colour = {});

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
