// controls.h: the fonts and labels that the windows are laid out with: a sans-serif and a serif
// face at fixed pixel sizes, each with every Hungarian letter.
#pragma once

#include <QColor>
#include <QDialog>
#include <QFont>
#include <QString>
#include <QStringList>

class QLabel;
class QWidget;

// Liberation Sans and Serif are compiled into the program; the first uiFont registers them, so
// that no other font of the machine stands in for them. A face the machine has as the very same
// font file is left to the machine's font configuration, which draws it the same.
QFont uiFont(int pixelSize, bool bold = false, bool serif = false);
// The built-in faces available to the application's font database, once; false if any failed.
bool registerUiFonts();
// Starts reading the machine's font configuration (some milliseconds of work) on a thread of
// its own, to run while the application object connects to the display; registerUiFonts
// waits for it. Called once, before the application object is made.
void beginLoadingFontConfiguration();
// The faces that came from the program's own copies, by file name ("LiberationSans-Bold").
QStringList uiFacesFromProgram();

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
