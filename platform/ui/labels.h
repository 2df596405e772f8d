// labels.h: the fixed-place labels of the windows' headers and texts.
#pragma once

#include <QColor>
#include <QString>

class QFont;
class QLabel;
class QWidget;

// A label at (left, top) that sizes itself to its text; colour, when given, is its text colour.
QLabel *makeLabel(QWidget *parent, const char *name, const QString &text, int left, int top, const QFont &font,
                  QColor colour = {});
