// controls.h: the fonts and labels that the windows are laid out with: a sans-serif and a serif
// face at fixed pixel sizes, each with every Hungarian letter.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QDialog;
class QLabel;
class QWidget;

// Liberation Sans and Serif are compiled into the program; the first uiFont registers them, so
// that no font of the machine stands in for them.
QFont uiFont(int pixelSize, bool bold = false, bool serif = false);
// The built-in faces registered with the application's font database, once; false if any failed.
bool registerUiFonts();

// A label at (left, top) that sizes itself to its text; colour, when given, is its text colour.
QLabel *makeLabel(QWidget *parent, const char *name, const QString &text, int left, int top, const QFont &font,
                  QColor colour = {});

// A dialog window: fixed border, close box only, no caption unless given.
void setUpDialogWindow(QDialog *dialog, const char *name, int width, int height, const QString &caption = {});
