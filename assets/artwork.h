// Procedural drawings of Velmira's discs, rod, plank, about picture and application icon.
#pragma once

#include <QColor>
#include <QImage>

namespace Artwork {

// The discs and the rod stand on whichever peg colour the player picks, and JPEG has no
// transparency: their pictures are painted edge to edge. The opaque canvases start in this
// colour, which no drawing uses, so a pixel left unpainted is found by the generator.
inline const QColor unpainted(255, 0, 255);
// The default peg colour; no disc or rod pixel may look like it, or it would pass for a backdrop.
inline const QColor defaultPegColour(128, 128, 128);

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

// canvas: what the picture starts from; painted edge to edge, the result does not depend on it.
QImage disc(int index, bool coloured, const QColor &canvas = unpainted);
QImage pole(const QColor &canvas = unpainted);
QImage base(const QColor &canvas = unpainted);
QImage about();
QImage icon(); // iconSize square, transparent background

} // namespace Artwork
