// Procedural drawings of Velmira's discs, rod, plank, about picture and application icon.
#pragma once

#include <QColor>
#include <QImage>

namespace Artwork {

// Around the rounded shapes of the opaque pictures, matching the game's default peg colour.
inline const QColor backdrop(128, 128, 128);

constexpr int discCount = 9;
constexpr int discHeight = 25;
constexpr int poleWidth = 31;
constexpr int poleHeight = 346;
constexpr int baseWidth = 640;
constexpr int baseHeight = 42;
constexpr int aboutWidth = 200;
constexpr int aboutHeight = 185;
constexpr int iconSize = 256;

// index 1 is the bottom (widest) disc, discCount the top one.
constexpr int discWidth(int index) { return 250 - 24 * (index - 1); }
QColor discColour(int index);

QImage disc(int index, bool coloured);
QImage pole();
QImage base();
QImage about();
QImage icon(); // iconSize square, transparent background

} // namespace Artwork
