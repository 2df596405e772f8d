// help.cpp: the help viewer of help.h.
#include "platform/ui/help.h"

#include "platform/files/ioerror.h"
#include "platform/files/regularfile.h"
#include "platform/ui/fonts.h"

#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextEdit>
#include <QWheelEvent>

#include <algorithm>

namespace {

constexpr QSize preferredSize(620, 520);
constexpr QSize minimumSize(360, 240);
constexpr int gapToOwner = 8;
// In points, which the text zoom steps; a pixel-sized font does not zoom.
constexpr double textPoints = 10.0, smallestPoints = 6.0, largestPoints = 40.0;

// The viewer's window. It keeps nothing once closed, so every opening starts the same. A
// read-only text, which a screen reader reads line by line and whole; a text browser is a label
// to it, which it neither reads on nor follows. The keys scroll the view as a reader's do; the
// caret, drawn nowhere, keeps to the view and moves a line with each line's scroll, so that a
// screen reader says the line that the key brought.
class HelpViewer : public QTextEdit
{
public:
    explicit HelpViewer(QWidget *owner)
        : QTextEdit(owner)
    {
        setWindowFlags(Qt::Window);
        setAttribute(Qt::WA_DeleteOnClose);
        setReadOnly(true);
        setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
        QFont text = uiFont(13);
        text.setPointSizeF(textPoints);
        setFont(text);
        setCursorWidth(0);
    }

    void zoomBy(double points)
    {
        const double current = font().pointSizeF();
        const double wanted = std::clamp(current + points, smallestPoints, largestPoints);
        if (wanted != current)
            zoomInF(float(wanted - current));
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // Shift and the keypad reach plus and minus on many keyboards.
        const Qt::KeyboardModifiers modifiers =
            event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
        if (event->key() == Qt::Key_Escape && modifiers == Qt::NoModifier) {
            close();
            return;
        }
        if ((modifiers == Qt::NoModifier || modifiers == Qt::ControlModifier) && !(event->modifiers() & Qt::ShiftModifier)
            && scrollKey(event->key(), modifiers == Qt::ControlModifier)) {
            return;
        }
        if (modifiers == Qt::ControlModifier) {
            switch (event->key()) {
            case Qt::Key_W:
                close();
                return;
            case Qt::Key_Plus:
            case Qt::Key_Equal:
                zoomBy(1.0);
                return;
            case Qt::Key_Minus:
                zoomBy(-1.0);
                return;
            default:
                break;
            }
        }
        QTextEdit::keyPressEvent(event);
    }

    // The view's keys; Shift with them still selects, as in any text.
    bool scrollKey(int key, bool control)
    {
        QScrollBar *bar = verticalScrollBar();
        switch (key) {
        case Qt::Key_Down:
        case Qt::Key_Up:
            if (control)
                return false;
            byLine(key == Qt::Key_Down ? 1 : -1);
            return true;
        case Qt::Key_PageDown:
        case Qt::Key_PageUp:
        case Qt::Key_Space: {
            if (control)
                return false;
            const bool down = key != Qt::Key_PageUp;
            const int before = bar->value();
            bar->triggerAction(down ? QScrollBar::SliderPageStepAdd : QScrollBar::SliderPageStepSub);
            // After a page the caret is on the view's first line; where the view could go no
            // further, at the start or the last line of the text.
            if (bar->value() != before)
                setCaretKeepingView(firstLineInView(), bar->value());
            else
                caretToEnd(down);
            return true;
        }
        case Qt::Key_Home:
        case Qt::Key_End: {
            const bool end = key == Qt::Key_End;
            bar->setValue(end ? bar->maximum() : bar->minimum());
            caretToEnd(end);
            return true;
        }
        default:
            return false;
        }
    }

    // One line on: the caret goes to the next line and the view scrolls by as much, as far as
    // it can, so that a line's step moves the view by a line whatever its height. A caret that a
    // scroll by the wheel or the scroll bar left outside the view starts from the view's top.
    void byLine(int step)
    {
        QScrollBar *bar = verticalScrollBar();
        if (!caretInView())
            setCaretKeepingView(firstLineInView(), bar->value());
        QTextCursor caret = textCursor();
        caret.clearSelection();
        const int from = cursorRect(caret).top();
        caret.movePosition(step > 0 ? QTextCursor::Down : QTextCursor::Up);
        caret.movePosition(QTextCursor::StartOfLine);
        bar->setValue(bar->value() + cursorRect(caret).top() - from);
        setCaretKeepingView(caret, bar->value());
    }

    void caretToEnd(bool end)
    {
        QTextCursor caret = textCursor();
        caret.clearSelection();
        caret.movePosition(end ? QTextCursor::End : QTextCursor::Start);
        caret.movePosition(QTextCursor::StartOfLine);
        setCaretKeepingView(caret, verticalScrollBar()->value());
    }

    void setCaretKeepingView(const QTextCursor &caret, int view)
    {
        setTextCursor(caret);
        verticalScrollBar()->setValue(view);
    }

    bool caretInView() const
    {
        const QRect caret = cursorRect();
        return caret.top() >= 0 && caret.bottom() < viewport()->height();
    }

    QTextCursor firstLineInView() const
    {
        QTextCursor caret = cursorForPosition(QPoint(0, 0));
        if (cursorRect(caret).top() < 0)
            caret.movePosition(QTextCursor::Down);
        caret.movePosition(QTextCursor::StartOfLine);
        return caret;
    }

    void wheelEvent(QWheelEvent *event) override
    {
        if (event->modifiers() & Qt::ControlModifier) {
            zoomBy(event->angleDelta().y() / 120.0);
            event->accept();
            return;
        }
        QTextEdit::wheelEvent(event);
    }
};

QPointer<HelpViewer> viewer;
// The help text is a few kilobytes; a file beyond this is not a help file.
constexpr qint64 maxHelpFileSize = 4 << 20;

} // namespace

QRect helpViewerGeometry(const QRect &screen, const QRect &owner, QSize preferred, QSize minimum)
{
    const int height = std::min(preferred.height(), screen.height());
    const int width = std::min(preferred.width(), screen.width());
    const int besideTop = std::clamp(owner.top(), screen.top(), screen.bottom() + 1 - height);
    const int underLeft = std::clamp(owner.left(), screen.left(), screen.right() + 1 - width);
    const int roomRight = screen.right() - owner.right() - gapToOwner;
    const int roomLeft = owner.left() - gapToOwner - screen.left();
    const int roomBelow = screen.bottom() - owner.bottom() - gapToOwner;
    const int roomAbove = owner.top() - gapToOwner - screen.top();

    const int rightWidth = std::min(width, roomRight), leftWidth = std::min(width, roomLeft);
    const int belowHeight = std::min(height, roomBelow), aboveHeight = std::min(height, roomAbove);
    const QRect candidates[] = {
        QRect(owner.right() + 1 + gapToOwner, besideTop, rightWidth, height),
        QRect(owner.left() - gapToOwner - leftWidth, besideTop, leftWidth, height),
        QRect(underLeft, owner.bottom() + 1 + gapToOwner, width, belowHeight),
        QRect(underLeft, owner.top() - gapToOwner - aboveHeight, width, aboveHeight),
    };
    const QRect *best = nullptr;
    for (const QRect &candidate : candidates) {
        if (candidate.width() < minimum.width() || candidate.height() < minimum.height())
            continue;
        if (!best || qint64(candidate.width()) * candidate.height() > qint64(best->width()) * best->height())
            best = &candidate;
    }
    if (best)
        return *best;
    const int narrow = std::min(minimum.width(), screen.width());
    const int left = roomRight >= roomLeft ? screen.right() + 1 - narrow : screen.left();
    return QRect(left, besideTop, narrow, height);
}

QWidget *helpViewer()
{
    return viewer;
}

bool WinHelpA(QWidget *owner, const char *helpFile, unsigned command, unsigned long)
{
    const QString name = QFile::decodeName(helpFile);
    if (!viewer) {
        // A window of its own that the owner does not hold modal, beside it so that the board
        // stays in sight; deleted when closed.
        viewer = new HelpViewer(owner);
        const QScreen *screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
        const QRect area = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), preferredSize);
        const QRect place = owner ? helpViewerGeometry(area, owner->frameGeometry(), preferredSize, minimumSize)
                                  : QRect(area.topLeft(), preferredSize);
        viewer->resize(place.size());
        viewer->move(place.topLeft());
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
    viewer->moveCursor(QTextCursor::Start);
    viewer->setWindowTitle(shown && !viewer->documentTitle().isEmpty() ? viewer->documentTitle()
                                                                        : QStringLiteral("Súgó"));
    viewer->show();
    viewer->raise();
    viewer->activateWindow();
    return shown;
}
