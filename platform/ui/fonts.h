// fonts.h: the two faces the windows are laid out with, a sans-serif and a serif at fixed pixel
// sizes, each with every Hungarian letter, and the choice of the machine's Liberation release.
#pragma once

#include <QFont>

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
