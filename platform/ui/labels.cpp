// labels.cpp: the labels of labels.h.
#include "platform/ui/labels.h"

#include <QFont>
#include <QLabel>
#include <QPalette>

// Builds a label whose size follows its text; the font is set before adjustSize() because the
// measured size depends on it. An invalid colour, the default argument, leaves the inherited
// palette alone.
QLabel *makeLabel(QWidget *parent, const char *name, const QString &text, int left, int top, const QFont &font,
                  QColor colour)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setFont(font);
    if (colour.isValid()) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, colour);
        label->setPalette(palette);
    }
    label->move(left, top);
    label->adjustSize();
    return label;
}
