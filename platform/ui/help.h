// help.h: the help engine. A non-modal viewer window shows the help file; the game goes on
// meanwhile. The help file is UTF-8 text in a small HTML subset.
#pragma once

#include <QRect>
#include <QString>

class QWidget;

constexpr unsigned HELP_CONTENTS = 3;

// Shows the contents of the help file in the viewer (one viewer, raised if already open). A
// missing or unreadable file gets the viewer's own message. Returns whether the file was shown.
bool WinHelpA(QWidget *owner, const char *helpFile, unsigned command, unsigned long data);

// The viewer window, for tests; null before the first request.
QWidget *helpViewer();

// Where the viewer opens: beside the owner's frame, on the side with the most room for it
// (right, left, below or above), at most preferred and at least minimum in size. Where no side
// holds the minimum, it keeps to the screen edge of the roomier side, over the owner as little
// as it can.
QRect helpViewerGeometry(const QRect &screen, const QRect &owner, QSize preferred, QSize minimum);
