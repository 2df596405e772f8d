// controls.cpp: the fonts, labels and dialog windows of controls.h.
#include "platform/controls.h"

#include "platform/caption.h"

#include "builtinfonts.h"

#include <QDialog>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QResource>
#include <QScreen>

#include <algorithm>
#include <cstring>
#include <future>
#include <iterator>

#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Makes the user interface fonts available and lays out labels and dialogs. Fontconfig is loaded
// on a thread, then registerUiFonts compares each built-in face with the machine's copies and
// registers from the program only those it does not find there; uiFont runs this first, so that a
// font request finds them. The dialog helpers fix a window's size, keep it on its screen and hold
// back Escape.
struct Face
{
    const char *resource; // the file name under :/fonts, without ".ttf"
    const char *family;
    const char *style;
};

// In the order of builtInFontFiles, since registerUiFonts pairs the two by index; the assertion
// below compares only the counts, the names are compared at run time.
constexpr Face uiFaces[] = {
    {"LiberationSans-Regular", "Liberation Sans", "Regular"},
    {"LiberationSans-Bold", "Liberation Sans", "Bold"},
    {"LiberationSerif-Regular", "Liberation Serif", "Regular"},
    {"LiberationSerif-Bold", "Liberation Serif", "Bold"},
};
static_assert(std::size(uiFaces) == std::size(builtInFontFiles));

// Whether the file is this font: the same length and the same table directory, which holds
// every table's checksum.
bool isSameFontFile(const char *path, const BuiltInFontFile &font)
{
    // O_NONBLOCK keeps the open from hanging on a FIFO; the S_ISREG test below then rejects it.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    QByteArray directory(font.directory.size(), Qt::Uninitialized);
    const bool same = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == font.size
                      && ::pread(fd, directory.data(), directory.size(), 0) == directory.size()
                      && directory == font.directory;
    ::close(fd);
    return same;
}

// Whether fontconfig has a face of this family and style that is this very font file: then the
// machine's copy draws exactly what ours would. Registering ours has fontconfig read most of
// it, which costs start-up time and maps it into memory; this reads none of it.
bool machineHasSameFace(const Face &face, const BuiltInFontFile &font)
{
    FcPattern *pattern = FcPatternBuild(nullptr, FC_FAMILY, FcTypeString, face.family, FC_STYLE, FcTypeString,
                                        face.style, nullptr);
    FcObjectSet *objects = FcObjectSetBuild(FC_FILE, nullptr);
    // An allocation that failed leaves fonts null: the loop is skipped and the answer is false, so
    // registerUiFonts turns to the program's own copy.
    FcFontSet *fonts = pattern && objects ? FcFontList(nullptr, pattern, objects) : nullptr;
    bool same = false;
    for (int i = 0; fonts && i < fonts->nfont && !same; ++i) {
        FcChar8 *file = nullptr;
        // The path belongs to the font set, so it is used before FcFontSetDestroy.
        same = FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) == FcResultMatch
               && isSameFontFile(reinterpret_cast<const char *>(file), font);
    }
    if (fonts)
        FcFontSetDestroy(fonts);
    if (objects)
        FcObjectSetDestroy(objects);
    if (pattern)
        FcPatternDestroy(pattern);
    return same;
}

QStringList fromProgram;

// Waited for by registerUiFonts, or at exit.
std::future<void> fontConfiguration;

} // namespace

void beginLoadingFontConfiguration()
{
    // The future stays valid after wait, so a later call starts no second thread.
    if (!fontConfiguration.valid())
        fontConfiguration = std::async(std::launch::async, [] { FcInit(); });
}

bool registerUiFonts()
{
    // The static runs the work once; later calls return the first result, failures included.
    static const bool registered = [] {
        if (fontConfiguration.valid())
            fontConfiguration.wait();
        bool all = true;
        for (size_t i = 0; i < std::size(uiFaces); ++i) {
            const BuiltInFontFile &file = builtInFontFiles[i];
            if (std::strcmp(file.name, uiFaces[i].resource) != 0) {
                all = false;
                continue;
            }
            if (machineHasSameFace(uiFaces[i], file))
                continue;
            // Read where the resource lies in the program: no copy of the font on the heap.
            const QResource font(QStringLiteral(":/fonts/%1.ttf").arg(QLatin1String(file.name)));
            // Only uncompressed data can be handed over in place: fromRawData copies nothing, and
            // compressed bytes are no font. addApplicationFontFromData answers -1 on failure,
            // hence the test for 0 or more.
            const bool added = font.isValid() && font.compressionAlgorithm() == QResource::NoCompression
                               && QFontDatabase::addApplicationFontFromData(QByteArray::fromRawData(
                                      reinterpret_cast<const char *>(font.data()), font.size()))
                                      >= 0;
            if (added)
                fromProgram.append(QLatin1String(file.name));
            // One failed face makes the result false, yet the loop still tries the rest.
            all = added && all;
        }
        return all;
    }();
    return registered;
}

QStringList uiFacesFromProgram()
{
    registerUiFonts();
    return fromProgram;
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

void FixedDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        // Accepted, so that the key does not travel on to a parent widget, and withheld from
        // QDialog, which would reject the dialog.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void FixedDialog::showEvent(QShowEvent *event)
{
    keepOnScreen(this);
    QDialog::showEvent(event);
    if (windowTitle().isEmpty())
        clearNativeCaption(this);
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
    // Comes after the font is set, because the size follows from the font and the text.
    label->adjustSize();
    return label;
}

void keepOnScreen(QWidget *window)
{
    const QScreen *screen = window->screen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QRect frame = window->frameGeometry();
    // QRect's right() is left + width - 1, hence the + 1. On an area of 0 to 1919, a frame 400
    // wide at 1700 moves to 1520; one 2000 wide gives -80, and the outer max puts it at 0.
    const int x = std::max(area.left(), std::min(frame.left(), area.right() + 1 - frame.width()));
    const int y = std::max(area.top(), std::min(frame.top(), area.bottom() + 1 - frame.height()));
    if (x != frame.left() || y != frame.top())
        window->move(x, y);
}

void setUpDialogWindow(QDialog *dialog, const char *name, int width, int height, const QString &caption)
{
    dialog->setObjectName(QLatin1String(name));
    dialog->setWindowTitle(caption);
    // setWindowFlags hides a visible window, so this belongs before show. CustomizeWindowHint
    // drops the default title-bar hints, leaving those named here.
    dialog->setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint
                           | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    dialog->setFixedSize(width, height);
}
