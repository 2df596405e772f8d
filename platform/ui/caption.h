// caption.h: a window with no caption at all. Qt's X11 platform fills an empty window title
// with the application's name; this clears the title properties of the native window again.
#pragma once

class QWidget;

// Call whenever the window has been shown. Does nothing on platforms other than X11.
void clearNativeCaption(QWidget *window);
