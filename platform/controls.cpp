// controls.cpp: the fonts and labels of controls.h.
#include "platform/controls.h"

#include <QDialog>
#include <QFontDatabase>
#include <QLabel>
#include <QResource>

bool registerUiFonts()
{
    static const bool registered = [] {
        bool all = true;
        for (const char *face : {"LiberationSans-Regular", "LiberationSans-Bold", "LiberationSerif-Regular",
                                 "LiberationSerif-Bold"}) {
            // Read where the resource lies in the program: no copy of the font on the heap.
            const QResource font(QStringLiteral(":/fonts/%1.ttf").arg(QLatin1String(face)));
            const auto bytes = reinterpret_cast<const char *>(font.data());
            all = font.isValid() && font.compressionAlgorithm() == QResource::NoCompression
                  && QFontDatabase::addApplicationFontFromData(QByteArray::fromRawData(bytes, font.size())) >= 0
                  && all;
        }
        return all;
    }();
    return registered;
}

QFont uiFont(int pixelSize, bool bold, bool serif)
{
    registerUiFonts();
    QFont font;
    if (serif) {
        font.setFamilies({QStringLiteral("Liberation Serif"), QStringLiteral("DejaVu Serif")});
        font.setStyleHint(QFont::Serif);
    } else {
        font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
        font.setStyleHint(QFont::SansSerif);
    }
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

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

void setUpDialogWindow(QDialog *dialog, const char *name, int width, int height, const QString &caption)
{
    dialog->setObjectName(QLatin1String(name));
    dialog->setWindowTitle(caption);
    dialog->setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint
                           | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    dialog->setFixedSize(width, height);
}
