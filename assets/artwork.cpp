// Procedural drawings of Velmira's discs, rod, plank, about picture and application icon.
#include "artwork.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <numbers>

namespace {

// Draws the pictures in code with QPainter, from gradients and seeded pseudo-random grain. The
// Artwork functions choose size, colours and seeds, then give a canvas and a paint callback to
// drawn, which owns the painter. The callbacks call the part painters for disc, rod, plank and
// shadow, and these call paintGrain for the wood. The separate disc and pole pictures use the
// "solid" painters, which cover their rectangle to the edge; the about picture and the icon use
// the rounded ones over a backdrop. Later strokes cover earlier ones, so the order of calls is
// part of each drawing.
constexpr double twoPi = 2.0 * std::numbers::pi;

// xorshift32, so the grain is identical on every run.
class Random
{
public:
    // A state of zero would stay zero through every shift and xor, so a zero seed is replaced by a
    // fixed non-zero one.
    explicit Random(std::uint32_t seed) : m_state(seed ? seed : 0x9e3779b9u) {}
    // Advances the state once and scales it into the range. The state is never zero and stays
    // below 2^32, so the fraction lies strictly between 0 and 1. Adding, dropping or reordering a
    // call changes the values that later calls on the same generator get.
    double uniform(double low, double high)
    {
        // The three shifts depend on their order and on 32-bit unsigned wrap-around. Seed 1
        // becomes 8193, stays 8193 after the right shift, and ends as 270369, so uniform(0, 1)
        // gives about 0.00006.
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return low + (high - low) * (m_state / 4294967296.0);
    }

private:
    std::uint32_t m_state;
};

// Works on its own copy, so the caller's colour keeps its alpha; the clamp keeps computed values
// within the range QColor accepts.
QColor withAlpha(QColor colour, int alpha)
{
    colour.setAlpha(std::clamp(alpha, 0, 255));
    return colour;
}

// Shared by the separate pictures and the composed scenes, so that rods and planks match between
// them.
const QColor rodWood(164, 110, 62);
const QColor plankWood(156, 100, 56);

QColor woodTone(int variant)
{
    static const QColor tones[] = {
        QColor(168, 112, 64), QColor(184, 130, 80), QColor(156, 100, 58),
        QColor(176, 122, 72), QColor(162, 108, 66),
    };
    // Wraps round the five tones: disc 1 takes entry 1, disc 5 entry 0, and disc 6 entry 1 again.
    // The unsigned conversion keeps the index in bounds even for a negative variant.
    return tones[std::size_t(variant) % std::size(tones)];
}

// Wavy grain lines running along the given orientation, clipped to shape.
void paintGrain(QPainter &painter, const QPainterPath &shape, const QRectF &area,
                Qt::Orientation orientation, const QColor &tone, std::uint32_t seed,
                double spacing, double strength)
{
    const bool horizontal = orientation == Qt::Horizontal;
    // From here on the work is done in "across" and "along" lengths; the orientation matters again
    // only where a point is turned into x and y.
    const double across = horizontal ? area.height() : area.width();
    const double along = horizontal ? area.width() : area.height();
    // At least two lines, however narrow the shape. A disc 25 high with spacing 25/6 gets 6 lines,
    // a rod 31 wide with spacing 6.2 gets 5.
    const int lines = std::max(2, int(std::lround(across / spacing)));
    const QColor dark = tone.darker(165);
    const QColor light = tone.lighter(130);
    Random random(seed);

    painter.save();
    // The lines overshoot the area on purpose and this clip trims them to the shape. Intersecting
    // respects a clip the caller has set, and the save and restore pair drops it again afterwards.
    painter.setClipPath(shape, Qt::IntersectClip);
    for (int k = 0; k < lines; ++k) {
        const double position = (k + random.uniform(0.15, 0.85)) * across / lines;
        const double amplitude = random.uniform(0.1, 0.45) * spacing;
        // The floor of 40 keeps short shapes, such as the 26-pixel disc of the about picture, from
        // getting tightly coiled waves.
        const double wavelength = random.uniform(0.5, 1.8) * std::max(along, 40.0);
        const double phase = random.uniform(0.0, twoPi);
        const double ripple = random.uniform(0.0, 0.08) * spacing;
        QPainterPath line;
        // Runs from 4 pixels before the area to about 4 past it, so that the line ends and their
        // caps fall outside the clip.
        for (double s = -4.0; s <= along + 4.0; s += 2.0) {
            // A slow main wave plus a weak ripple with about an eighth of its wavelength; both
            // scale with the spacing, so fine grain also wavers less.
            const double offset = position
                                  + amplitude * std::sin(twoPi * s / wavelength + phase)
                                  + ripple * std::sin(twoPi * s / (wavelength * 0.13) + 2 * phase);
            const QPointF point = horizontal ? QPointF(area.left() + s, area.top() + offset)
                                             : QPointF(area.left() + offset, area.top() + s);
            // True for the first point alone, since s goes from -4 to -2; it starts the path and
            // the other points extend it.
            if (s < -3.0)
                line.moveTo(point);
            else
                line.lineTo(point);
        }
        const double scale = std::clamp(spacing / 4.0, 0.5, 1.5);
        // Broad soft bands give the slow colour variation of real wood, thin lines the grain.
        if (k % 2 == 0)
            painter.strokePath(line, QPen(withAlpha(k % 4 == 0 ? dark : light, int(28 * strength)),
                                          spacing * random.uniform(0.6, 1.1)));
        // One line in three is a light streak: k = 2 and 5 out of six.
        const bool streak = k % 3 == 2;
        // Alpha and width are drawn in separate statements to fix their order. As two arguments of
        // one call their order of evaluation would be left open, and the grain could differ
        // between builds.
        const int alpha = int(random.uniform(55.0, 125.0) * strength);
        const double width = random.uniform(0.5, 1.2) * scale;
        painter.strokePath(line, QPen(withAlpha(streak ? light : dark, alpha), width,
                                      Qt::SolidLine, Qt::RoundCap));
    }
    painter.restore();
}

// A disc seen from the side: pill with vertical shading, darkened ends, a gloss and a soft rim.
void paintDisc(QPainter &painter, const QRectF &rect, const QColor &colour, std::uint32_t seed,
               double grain)
{
    // Slightly under half the height, which makes the ends almost semicircular. The half-pixel
    // inset below leaves room for the one-pixel rim stroke, which is centred on the path.
    const double radius = rect.height() * 0.46;
    QPainterPath body;
    body.addRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);

    QLinearGradient shade(rect.topLeft(), rect.bottomLeft());
    shade.setColorAt(0.00, colour.lighter(155));
    shade.setColorAt(0.20, colour.lighter(125));
    shade.setColorAt(0.50, colour);
    shade.setColorAt(0.80, colour.darker(135));
    shade.setColorAt(1.00, colour.darker(185));
    painter.fillPath(body, shade);

    // Grain goes over the base shading but under the end darkening, gloss and rim, so these tint
    // the grain as well.
    if (grain > 0.0)
        paintGrain(painter, body, rect, Qt::Horizontal, colour, seed, rect.height() / 6.0, grain);

    // Share of the width over which an end darkens. The cap of 0.45 keeps this stop left of its
    // mirror at 1 - end, however short the disc. A disc 62 by 13 gives 5.98 * 1.3 / 62, about
    // 0.13.
    const double end = std::min(0.45, radius * 1.3 / rect.width());
    QLinearGradient ends(rect.topLeft(), rect.topRight());
    ends.setColorAt(0.0, withAlpha(Qt::black, 95));
    ends.setColorAt(end, withAlpha(Qt::black, 0));
    ends.setColorAt(1.0 - end, withAlpha(Qt::black, 0));
    ends.setColorAt(1.0, withAlpha(Qt::black, 110));
    painter.fillPath(body, ends);

    const QRectF glossRect(rect.left() + radius * 0.9, rect.top() + rect.height() * 0.12,
                           rect.width() - radius * 1.8, rect.height() * 0.17);
    QLinearGradient gloss(glossRect.topLeft(), glossRect.topRight());
    gloss.setColorAt(0.0, withAlpha(Qt::white, 0));
    gloss.setColorAt(0.25, withAlpha(Qt::white, 85));
    gloss.setColorAt(0.75, withAlpha(Qt::white, 85));
    gloss.setColorAt(1.0, withAlpha(Qt::white, 0));
    QPainterPath glossPath;
    glossPath.addRoundedRect(glossRect, glossRect.height() / 2, glossRect.height() / 2);
    painter.fillPath(glossPath, gloss);

    painter.strokePath(body, QPen(withAlpha(colour.darker(260), 170), 1.0));
}

// A disc seen from the side that fills rect to its edges, for a picture with no backdrop:
// vertical shading, ends darkened so that they read as the curve of the rim, a gloss and a
// crisp one-pixel edge.
void paintSolidDisc(QPainter &painter, const QRect &rect, const QColor &colour, std::uint32_t seed,
                    double grain)
{
    // No inset and no rounding here: the path covers the whole rectangle, so no canvas colour can
    // show at the rim.
    const QRectF area(rect);
    QPainterPath body;
    body.addRect(area);

    QLinearGradient shade(area.topLeft(), area.bottomLeft());
    shade.setColorAt(0.00, colour.lighter(150));
    shade.setColorAt(0.20, colour.lighter(122));
    shade.setColorAt(0.50, colour);
    shade.setColorAt(0.80, colour.darker(135));
    shade.setColorAt(1.00, colour.darker(180));
    painter.fillPath(body, shade);

    if (grain > 0.0)
        paintGrain(painter, body, area, Qt::Horizontal, colour, seed, area.height() / 6.0, grain);

    // Same scheme as in paintDisc, capped at 0.4. The bottom disc, 250 by 25, gives 17.5 / 250 =
    // 0.07; the top one, 58 wide, gives about 0.30.
    const double end = std::min(0.4, area.height() * 0.7 / area.width());
    QLinearGradient ends(area.topLeft(), area.topRight());
    ends.setColorAt(0.0, withAlpha(Qt::black, 120));
    ends.setColorAt(end, withAlpha(Qt::black, 0));
    ends.setColorAt(1.0 - end, withAlpha(Qt::black, 0));
    ends.setColorAt(1.0, withAlpha(Qt::black, 135));
    painter.fillPath(body, ends);

    // The gloss needs a disc wider than 1.2 times its height. At height 25 the inset is 15, which
    // leaves 28 pixels on the narrowest disc.
    const double inset = area.height() * 0.6;
    const QRectF glossRect(area.left() + inset, area.top() + area.height() * 0.12,
                           area.width() - 2 * inset, area.height() * 0.17);
    QLinearGradient gloss(glossRect.topLeft(), glossRect.topRight());
    gloss.setColorAt(0.0, withAlpha(Qt::white, 0));
    gloss.setColorAt(0.25, withAlpha(Qt::white, 85));
    gloss.setColorAt(0.75, withAlpha(Qt::white, 85));
    gloss.setColorAt(1.0, withAlpha(Qt::white, 0));
    QPainterPath glossPath;
    glossPath.addRoundedRect(glossRect, glossRect.height() / 2, glossRect.height() / 2);
    painter.fillPath(glossPath, gloss);

    painter.save();
    // Without antialiasing the edge falls on whole pixels and stays crisp instead of blending over
    // two.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(colour.darker(240));
    painter.setBrush(Qt::NoBrush);
    // A one-pixel pen draws a rectangle one pixel wider and higher than its size, hence the -1:
    // for 250 by 25 the size passed is 249 by 24, and the last row and column are still hit.
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
    painter.restore();
}

// A vertical rod that fills rect to its edges, cut flat at the top with its end grain showing;
// its bottom is cut off by rect.
void paintSolidRod(QPainter &painter, const QRect &rect, const QColor &colour, std::uint32_t seed)
{
    const QRectF area(rect);
    QPainterPath body;
    body.addRect(area);

    QLinearGradient shade(area.topLeft(), area.topRight());
    shade.setColorAt(0.00, colour.darker(170));
    shade.setColorAt(0.22, colour.lighter(120));
    shade.setColorAt(0.35, colour.lighter(140));
    shade.setColorAt(0.55, colour);
    shade.setColorAt(0.85, colour.darker(145));
    shade.setColorAt(1.00, colour.darker(190));
    painter.fillPath(body, shade);

    paintGrain(painter, body, area, Qt::Vertical, colour, seed, std::max(2.0, area.width() / 5.0),
               0.9);

    // The flat top: a light band of end grain over a shadowed lip.
    const double top = std::max(3.0, area.width() * 0.15);
    QLinearGradient endGrain(area.topLeft(), area.topRight());
    endGrain.setColorAt(0.0, colour.lighter(115));
    endGrain.setColorAt(0.4, colour.lighter(150));
    endGrain.setColorAt(1.0, colour.lighter(105));
    painter.fillRect(QRectF(area.left(), area.top(), area.width(), top), endGrain);
    // The lip lies directly under the end grain. At width 31 the band is 4.65 high, so the lip
    // spans 4.65 to 5.65 and antialiasing spreads it over two rows.
    painter.fillRect(QRectF(area.left(), area.top() + top, area.width(), 1.0),
                     withAlpha(colour.darker(250), 150));

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(colour.darker(240));
    // Left, right and top edges only; a line along the bottom would make the rod look finished
    // where it is meant to be cut off.
    painter.drawLine(rect.topLeft(), rect.bottomLeft());
    painter.drawLine(rect.topRight(), rect.bottomRight());
    painter.drawLine(rect.topLeft(), rect.topRight());
    painter.restore();
}

// A vertical cylindrical rod with a rounded top; its bottom is cut off by rect.
void paintRod(QPainter &painter, const QRectF &rect, const QColor &colour, std::uint32_t seed)
{
    const double radius = rect.width() / 2.0;
    QPainterPath body;
    // Made taller than rect by one rod width, so that the rounded lower corners fall below it. The
    // intersection that follows cuts them away and leaves straight sides down to the bottom.
    body.addRoundedRect(QRectF(rect.left() + 0.5, rect.top() + 0.5, rect.width() - 1.0,
                               rect.height() + rect.width()),
                        radius, radius);
    QPainterPath visible;
    visible.addRect(rect);
    body = body.intersected(visible);

    QLinearGradient shade(rect.topLeft(), rect.topRight());
    shade.setColorAt(0.00, colour.darker(190));
    shade.setColorAt(0.22, colour.lighter(120));
    shade.setColorAt(0.35, colour.lighter(140));
    shade.setColorAt(0.55, colour);
    shade.setColorAt(0.85, colour.darker(145));
    shade.setColorAt(1.00, colour.darker(210));
    painter.fillPath(body, shade);

    paintGrain(painter, body, rect, Qt::Vertical, colour, seed, std::max(2.0, rect.width() / 5.0),
               0.9);

    QRadialGradient cap(QPointF(rect.left() + rect.width() * 0.38, rect.top() + radius * 0.7),
                        radius * 1.1);
    cap.setColorAt(0.0, withAlpha(Qt::white, 90));
    cap.setColorAt(1.0, withAlpha(Qt::white, 0));
    painter.fillPath(body, cap);

    painter.strokePath(body, QPen(withAlpha(colour.darker(260), 150), 1.0));
}

// A horizontal plank with bevelled edges and grain on the face.
void paintPlank(QPainter &painter, const QRectF &rect, const QColor &colour, std::uint32_t seed)
{
    // A 42-pixel plank computes 5.04 and is held to 5; the about picture's 20-pixel plank gets
    // 2.4.
    const double bevel = std::clamp(rect.height() * 0.12, 2.0, 5.0);
    QPainterPath outline;
    outline.addRect(rect.adjusted(0.5, 0.5, -0.5, -0.5));
    const QRectF face = rect.adjusted(bevel, bevel, -bevel, -bevel);

    painter.save();
    painter.setClipRect(rect);
    const QPointF a = rect.topLeft(), b = rect.topRight();
    const QPointF c = rect.bottomRight(), d = rect.bottomLeft();
    const QPointF fa = face.topLeft(), fb = face.topRight();
    const QPointF fc = face.bottomRight(), fd = face.bottomLeft();
    painter.fillRect(rect, colour); // under the bevels' antialiased seams
    painter.setPen(Qt::NoPen);
    // Four trapezia join the outer corners to the face corners. Top is lightest, then left, right
    // and bottom, which reads as light from the upper left.
    painter.setBrush(colour.lighter(138));
    painter.drawPolygon(QPolygonF{a, b, fb, fa});
    painter.setBrush(colour.lighter(115));
    painter.drawPolygon(QPolygonF{a, fa, fd, d});
    painter.setBrush(colour.darker(140));
    painter.drawPolygon(QPolygonF{b, c, fc, fb});
    painter.setBrush(colour.darker(175));
    painter.drawPolygon(QPolygonF{d, fd, fc, c});
    painter.restore();

    QPainterPath facePath;
    facePath.addRect(face);
    QLinearGradient shade(face.topLeft(), face.bottomLeft());
    shade.setColorAt(0.0, colour.lighter(118));
    shade.setColorAt(0.45, colour);
    shade.setColorAt(1.0, colour.darker(128));
    painter.fillPath(facePath, shade);
    // Clipped to the face, so the bevels stay free of grain.
    paintGrain(painter, facePath, face, Qt::Horizontal, colour, seed,
               std::max(2.0, face.height() / 6.0), 1.0);

    painter.strokePath(outline, QPen(withAlpha(colour.darker(280), 170), 1.0));
}

// RGB32 has no transparency, so this canvas suits the opaque pictures; icon makes its own with
// alpha.
QImage opaqueCanvas(int width, int height, const QColor &canvas = Artwork::unpainted)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(canvas);
    return image;
}

// Runs paint with an antialiased painter that is finished before the image is handed back.
template<typename Paint>
QImage drawn(QImage image, Paint paint)
{
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // The callback gets the whole image as its area, starting at (0, 0), so the scenes can use
        // plain pixel coordinates.
        paint(painter, QRectF(image.rect()));
    }
    return image;
}

// Soft elliptical contact shadow.
void paintShadow(QPainter &painter, const QRectF &rect, int alpha)
{
    // A radial gradient is circular, so a full circle as wide as rect is painted and squashed
    // vertically about its centre. For 196 by 22 the factor is 22 / 196, about 0.11. The width
    // must not be zero.
    QRadialGradient shadow(rect.center(), rect.width() / 2.0);
    shadow.setColorAt(0.0, withAlpha(Qt::black, alpha));
    shadow.setColorAt(1.0, withAlpha(Qt::black, 0));
    painter.save();
    painter.translate(rect.center());
    painter.scale(1.0, rect.height() / rect.width());
    painter.translate(-rect.center());
    painter.setPen(Qt::NoPen);
    painter.setBrush(shadow);
    const double side = rect.width();
    painter.drawEllipse(QRectF(rect.center() - QPointF(side / 2, side / 2), QSizeF(side, side)));
    painter.restore();
}

} // namespace

namespace Artwork {

// An index outside 1 to discCount takes the nearest end, unlike woodTone, which wraps: 0 gives red
// and 12 gives pink.
QColor discColour(int index)
{
    static const QColor colours[discCount] = {
        QColor(214, 38, 38),   // red
        QColor(240, 128, 20),  // orange
        QColor(238, 200, 28),  // yellow
        QColor(62, 168, 58),   // green
        QColor(24, 160, 158),  // teal
        QColor(40, 96, 214),   // blue
        QColor(78, 52, 170),   // indigo
        QColor(150, 62, 196),  // violet
        QColor(232, 86, 160),  // pink
    };
    return colours[std::clamp(index, 1, discCount) - 1];
}

QImage disc(int index, bool coloured, const QColor &canvas)
{
    const QColor colour = coloured ? discColour(index) : woodTone(index);
    // Depends on the index alone, so the coloured and the wooden version of a disc share one grain
    // pattern, fainter under the paint. Disc 1 has seed 8919.
    const std::uint32_t seed = 1000u + std::uint32_t(index) * 7919u;
    const double grain = coloured ? 0.35 : 1.0;
    return drawn(opaqueCanvas(discWidth(index), discHeight, canvas),
                 [&](QPainter &painter, const QRectF &area) {
                     paintSolidDisc(painter, area.toRect(), colour, seed, grain);
                 });
}

QImage pole(const QColor &canvas)
{
    return drawn(opaqueCanvas(poleWidth, poleHeight, canvas), [](QPainter &painter, const QRectF &area) {
        paintSolidRod(painter, area.toRect(), rodWood, 4242u);
    });
}

QImage base(const QColor &canvas)
{
    // The plank first fills its whole rectangle with solid colour, which hides the canvas before
    // the bevels are drawn.
    return drawn(opaqueCanvas(baseWidth, baseHeight, canvas), [](QPainter &painter, const QRectF &area) {
        paintPlank(painter, area, plankWood, 5151u);
    });
}

QImage about()
{
    return drawn(opaqueCanvas(aboutWidth, aboutHeight), [](QPainter &painter, const QRectF &area) {
        QLinearGradient wall(area.topLeft(), area.bottomLeft());
        wall.setColorAt(0.0, QColor(252, 248, 238));
        wall.setColorAt(1.0, QColor(232, 222, 202));
        painter.fillRect(area, wall);

        const QRectF plank(8, 146, 184, 20);
        // Shadows come before the things that cast them; this one reaches below the plank, to y =
        // 178.
        paintShadow(painter, QRectF(2, 156, 196, 22), 70);
        const double pegX[3] = {38, 100, 162};
        const double pegWidth = 9;
        for (int peg = 0; peg < 3; ++peg) {
            // Centred 3 pixels right of the peg, so the shadow shows more on that side.
            paintShadow(painter, QRectF(pegX[peg] - 8, plank.top() - 3, 22, 6), 60);
            paintRod(painter, QRectF(pegX[peg] - pegWidth / 2, 50, pegWidth, plank.top() + 3 - 50),
                     rodWood, 300u + std::uint32_t(peg));
        }
        // Painted after the rods, which reach 3 pixels below the plank's top, so their cut ends
        // are hidden.
        paintPlank(painter, plank, plankWood, 77u);

        // Disc sizes 1..7, bottom to top on each peg: a legal mid-game position.
        const int stacks[3][4] = {{7, 6, 5, 2}, {4, 3, 0, 0}, {1, 0, 0, 0}};
        const double height = 13;
        for (int peg = 0; peg < 3; ++peg) {
            // A size of 0 marks an empty level and ends the stack, so sizes must be listed from
            // the bottom without gaps.
            for (int level = 0; level < 4 && stacks[peg][level] > 0; ++level) {
                const int size = stacks[peg][level];
                // Widths run from 26 to 62 for sizes 1 to 7. Pegs stand 62 apart, so the
                // half-widths of neighbouring discs must add up to less than that: here at most 31
                // + 22.
                const double width = 20 + 6 * size;
                // The last + 1 lowers the stack by a pixel onto the plank: level 0 spans y 134 to
                // 147, level 1 spans 121 to 134.
                const QRectF rect(pegX[peg] - width / 2, plank.top() - height * (level + 1) + 1,
                                  width, height);
                paintDisc(painter, rect, woodTone(size), 600u + std::uint32_t(size) * 31u, 0.8);
            }
        }
    });
}

QImage icon()
{
    QImage canvas(iconSize, iconSize, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, and those the drawing does not touch must end up
    // transparent.
    canvas.fill(Qt::transparent);
    return drawn(canvas, [](QPainter &painter, const QRectF &) {
        const QRectF plank(4, 196, 248, 32);
        paintShadow(painter, QRectF(0, 214, 256, 32), 90);
        const double pegX[3] = {50, 128, 206};
        const double pegWidth = 16;
        for (int peg = 0; peg < 3; ++peg)
            paintRod(painter, QRectF(pegX[peg] - pegWidth / 2, 44, pegWidth, plank.top() + 4 - 44),
                     rodWood, 900u + std::uint32_t(peg));
        // As in the about picture, the plank covers the rods' lower ends and must come before the
        // discs, which overlap its top edge.
        paintPlank(painter, plank, plankWood, 901u);

        // Colours follow disc size, as in the game; green sits alone on the middle peg.
        const double height = 28;
        // Colours and widths are parallel lists, bottom disc first; the loop's limit of 4 must
        // match both.
        const int colours[] = {1, 2, 3, 6};
        const double widths[] = {88, 74, 60, 40};
        for (int level = 0; level < 4; ++level) {
            const QRectF rect(pegX[0] - widths[level] / 2, plank.top() - height * (level + 1) + 2,
                              widths[level], height);
            paintDisc(painter, rect, discColour(colours[level]), 950u + std::uint32_t(level), 0.3);
        }
        // At 50 wide, disc 4 fits between the 60 of disc 3 and the 40 of disc 6; the 25 is half
        // its width, which centres it on the peg.
        const QRectF lone(pegX[1] - 25, plank.top() - height + 2, 50, height);
        paintDisc(painter, lone, discColour(4), 960u, 0.3);
    });
}

} // namespace Artwork
