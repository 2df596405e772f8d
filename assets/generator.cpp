// velmira-assets <playDir> <resDir> <iconSize,...> <rawIconSize,...>: draws, encodes and checks
// Velmira's pictures, sounds and resource pack, the icons of the sizes given (and icon.png) and the
// raw pixels of the window icon's sizes at build time; exits non-zero with a message on stderr if
// anything is wrong.
#include "artwork.h"
#include "jpegcodec.h"
#include "respack.h"
#include "sounds.h"

#include "platform/pictures/jpeg.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QList>
#include <QString>
#include <QtEndian>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iterator>
#include <stdexcept>

namespace {

// Draws the pictures, synthesises the sounds, writes them all out, then reads the pack, the JPEGs
// and the icons back from disk to check them. main turns the arguments into size lists and passes
// them to run, which does all the writing before any verifying, so a failed check leaves the
// written files behind. The list from expectedMembers goes both to the pack writer and to
// verifyPack, which compares the stored bytes with it. A failed check throws through fail, and
// main turns the exception into exit code 1.
constexpr int jpegQuality = 90;
// Exclusive bound: verifyDiscs starts its strictly-narrower chain here, so the widest disc may
// have at most 264 px.
constexpr int maxDiscWidth = 265;
// The size run() stretches the decoded rod to for its second colour check.
constexpr int poleShownWidth = 22;
constexpr int poleShownHeight = 321;
// Summed over R, G and B: how near the default peg colour a decoded disc or rod pixel may come.
// The e2e screenshots look for that exact colour inside the pieces; wood never comes near it.
constexpr int pegColourMargin = 24;
// Plain discs, coloured discs, then the two sounds. expectedMembers() builds the list in that
// order, and the index sums in verifyDiscs() and verifyPack() rely on it.
constexpr int packMemberCount = 2 * Artwork::discCount + 2;

[[noreturn]] void fail(const QString &message)
{
    throw std::runtime_error(message.toStdString());
}

// The message is an ordinary argument, so callers build it even when the condition holds; it must
// be valid in both cases.
void check(bool condition, const QString &message)
{
    if (!condition)
        fail(message);
}

// Disc 3 is "3.jpg" in the plain set and "3_c.jpg" in the coloured one.
QByteArray discName(int index, bool coloured)
{
    return QByteArray::number(index) + (coloured ? "_c.jpg" : ".jpg");
}

QString iconName(int size)
{
    return size == Artwork::iconSize ? QStringLiteral("icon.png")
                                      : QStringLiteral("icon-%1.png").arg(size);
}

// Encodes into memory rather than to a path, so that the bytes can go through ResPack::saveFile()
// like the other outputs.
QByteArray encodePng(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image))
        fail(QStringLiteral("PNG encoding failed: %1").arg(writer.errorString()));
    return bytes;
}

QByteArray loadFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read back %1: %2").arg(path, file.errorString()));
    return file.readAll();
}

// Sum of the absolute channel differences, from 0 to 765, with alpha ignored: (10, 20, 30) and
// (13, 18, 30) are 3 + 2 + 0 = 5 apart.
int distance(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green())
           + std::abs(a.blue() - b.blue());
}

// A picture painted edge to edge comes out the same whatever canvas it was started on.
void checkEdgeToEdge(const QImage &onUnpainted, const QImage &onOther, const QString &name)
{
    // Must come first: the loops take their bounds from one image and use the same coordinates in
    // the other.
    check(onUnpainted.size() == onOther.size(), QStringLiteral("%1 changes size with its canvas").arg(name));
    for (int y = 0; y < onUnpainted.height(); ++y)
        for (int x = 0; x < onUnpainted.width(); ++x)
            check(onUnpainted.pixel(x, y) == onOther.pixel(x, y),
                  QStringLiteral("%1 leaves its canvas showing at (%2, %3): a backdrop would show "
                                 "on the pegs").arg(name).arg(x).arg(y));
}

// On the default peg colour a pixel like it would hide a backdrop; on the other four it would
// look like one.
void checkNoPegColour(const QImage &image, const QString &name)
{
    // The comparison is strict: a pixel at distance 24 fails and one at 25 passes.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            check(distance(image.pixelColor(x, y), Artwork::defaultPegColour) > pegColourMargin,
                  QStringLiteral("%1 has a pixel of the default peg colour at (%2, %3)")
                      .arg(name).arg(x).arg(y));
}

// Averages the middle half of the middle row, which keeps the disc's ends out of the result. A 200
// px wide image uses x from 50 to 149, so n is 100. The image must be at least one pixel wide, or
// n would be 0.
QColor averageOfMiddleRow(const QImage &image)
{
    const int y = image.height() / 2;
    const int from = image.width() / 4;
    const int to = image.width() - from;
    long r = 0, g = 0, b = 0;
    for (int x = from; x < to; ++x) {
        const QColor c = image.pixelColor(x, y);
        r += c.red();
        g += c.green();
        b += c.blue();
    }
    const long n = to - from;
    return QColor(int(r / n), int(g / n), int(b / n));
}

// Each member's offset stays 0 here, since only ResPack::read() fills it in; verifyPack()
// therefore works out the offsets itself instead of comparing this field.
QList<ResPack::Member> expectedMembers()
{
    QList<ResPack::Member> members;
    for (bool coloured : {false, true})
        for (int index = 1; index <= Artwork::discCount; ++index)
            members.append({discName(index, coloured),
                            JpegCodec::encode(Artwork::disc(index, coloured), jpegQuality)});
    members.append({"klikk.wav", Sounds::pickUpClick()});
    members.append({"korong.wav", Sounds::woodenKnock()});
    return members;
}

// Takes the members as read back from the pack, in the order of expectedMembers(), and decodes
// each disc with the game's own decoder. The caller must have checked the member count, because
// the positions are computed and not searched for.
void verifyDiscs(const QList<ResPack::Member> &members)
{
    for (bool coloured : {false, true}) {
        // Reset for each set, as the coloured discs start again from the widest.
        int previousWidth = maxDiscWidth;
        QList<QColor> centres;
        for (int index = 1; index <= Artwork::discCount; ++index) {
            const QString name = QString::fromLatin1(discName(index, coloured));
            // Plain disc 1 is at 0, and coloured disc 1 follows the whole plain set at discCount.
            const qsizetype at = index - 1 + (coloured ? Artwork::discCount : 0);
            const QImage image = decodeJpeg(members.at(at).data, name);
            check(image.height() == Artwork::discHeight,
                  QStringLiteral("%1 is %2 px high, not %3")
                      .arg(name).arg(image.height()).arg(Artwork::discHeight));
            // Equal widths fail too: each disc must be strictly narrower than the one before it.
            check(image.width() < previousWidth,
                  QStringLiteral("%1 is %2 px wide, not narrower than %3")
                      .arg(name).arg(image.width()).arg(previousWidth));
            check(image.width() == Artwork::discWidth(index),
                  QStringLiteral("%1 is %2 px wide, not %3")
                      .arg(name).arg(image.width()).arg(Artwork::discWidth(index)));
            previousWidth = image.width();
            // Compares two fresh drawings, not the decoded picture, so JPEG loss cannot cause a
            // difference.
            checkEdgeToEdge(Artwork::disc(index, coloured),
                            Artwork::disc(index, coloured, Artwork::defaultPegColour), name);
            checkNoPegColour(image, name);
            const QColor centre = averageOfMiddleRow(image);
            // Wider than the per-pixel margin of 24, because this asks whether the middle as a
            // whole stands out from the peg colour.
            check(distance(centre, Artwork::defaultPegColour) > 40,
                  QStringLiteral("%1 has no visible disc in its middle").arg(name));
            centres.append(centre);
        }
        // Only the coloured set has to be told apart by colour. Starting j at i + 1 compares each
        // pair once; the message adds 1 to give disc numbers.
        if (coloured)
            for (int i = 0; i < centres.size(); ++i)
                for (int j = i + 1; j < centres.size(); ++j)
                    check(distance(centres[i], centres[j]) > 60,
                          QStringLiteral("coloured discs %1 and %2 look too alike")
                              .arg(i + 1).arg(j + 1));
    }
}

void verifyWave(const QByteArray &wave, const char *name, double minSeconds, double maxSeconds)
{
    const QString what = QString::fromLatin1(name);
    // Also guards the header reads below, the last of which covers bytes 40 to 43.
    check(wave.size() > Sounds::waveHeaderSize, QStringLiteral("%1 is empty").arg(what));
    const char *h = wave.constData();
    const auto u32 = [h](int at) { return qFromLittleEndian<quint32>(h + at); };
    const auto u16 = [h](int at) { return qFromLittleEndian<quint16>(h + at); };
    // The two length fields must agree with the real size. The click has 1103 samples, so 2206
    // data bytes and a file of 2250: the field at 4 holds 2242 and the one at 40 holds 2206.
    check(wave.startsWith("RIFF") && wave.mid(8, 8) == "WAVEfmt " && wave.mid(36, 4) == "data"
              && u32(4) == quint32(wave.size() - 8) && u32(16) == 16 && u16(20) == 1
              && u16(22) == 1 && u32(24) == quint32(Sounds::sampleRate)
              && u32(28) == quint32(Sounds::sampleRate * 2) && u16(32) == 2 && u16(34) == 16
              && u32(40) == quint32(wave.size() - Sounds::waveHeaderSize),
          QStringLiteral("%1 does not have a canonical PCM 16-bit mono 22050 Hz header").arg(what));
    // Two bytes per sample: 2206 / 44100 is about 0.050 s.
    const double seconds = double(u32(40)) / (2.0 * Sounds::sampleRate);
    check(seconds >= minSeconds && seconds <= maxSeconds,
          QStringLiteral("%1 lasts %2 s").arg(what).arg(seconds));
}

void verifyPack(const QString &playDir, const QList<ResPack::Member> &expected)
{
    const QList<ResPack::Member> members = ResPack::read(playDir);
    // Both counts are checked before the loop, which uses one index for both lists, and before the
    // fixed positions used further down.
    check(members.size() == packMemberCount && expected.size() == packMemberCount,
          QStringLiteral("the pack index has %1 records, not %2")
              .arg(members.size()).arg(packMemberCount));
    // Running sum of the sizes so far. Each member must start exactly there, so gaps, overlaps and
    // reordered data are all rejected.
    qint64 offset = 0;
    for (qsizetype i = 0; i < members.size(); ++i) {
        const QString name = QString::fromLatin1(members[i].name);
        check(members[i].name == expected[i].name,
              QStringLiteral("pack record %1 is \"%2\", expected \"%3\"")
                  .arg(i).arg(name, QString::fromLatin1(expected[i].name)));
        check(members[i].offset == offset,
              QStringLiteral("pack member %1 is not where expected").arg(name));
        check(members[i].data == expected[i].data,
              QStringLiteral("pack member %1 differs from what was encoded").arg(name));
        offset += members[i].data.size();
    }
    // After the loop the sum is the size the pak file must have; bytes behind the last member
    // would show up only here.
    check(QFile(QDir(playDir).filePath(QStringLiteral("trvres.pak"))).size() == offset,
          QStringLiteral("trvres.pak has trailing or missing bytes"));
    // The contents are examined only after names, order and bytes have matched, since these calls
    // find members by position.
    verifyDiscs(members);
    verifyWave(members[2 * Artwork::discCount].data, "klikk.wav", 0.040, 0.060);
    verifyWave(members[2 * Artwork::discCount + 1].data, "korong.wav", 0.150, 0.250);
}

QImage verifiedPicture(const QString &path, int width, int height)
{
    const QImage image = decodeJpegFile(path);
    check(image.width() == width && image.height() == height,
          QStringLiteral("%1 is %2x%3, not %4x%5")
              .arg(path).arg(image.width()).arg(image.height()).arg(width).arg(height));
    return image;
}

void verifyIcon(const QString &path, int size)
{
    QImage image;
    // Naming the format makes the load fail for a file that holds some other kind of picture.
    check(image.loadFromData(loadFile(path), "png"),
          QStringLiteral("%1 is not a readable PNG").arg(path));
    check(image.width() == size && image.height() == size && image.hasAlphaChannel(),
          QStringLiteral("%1 is not a %2x%2 picture with alpha").arg(path).arg(size));
    // The top left pixel stands for the background: it must be fully transparent, not merely have
    // an alpha channel.
    check(qAlpha(image.pixel(0, 0)) == 0,
          QStringLiteral("%1 has no transparent background").arg(path));
}

// Expects iconSizes to include Artwork::iconSize, so that icon.png is written and verified, and
// rawSizes to be a subset of iconSizes, since a raw file is written only while its icon size is
// being handled.
void run(const QString &playDir, const QString &resDir, const QList<int> &iconSizes, const QList<int> &rawSizes)
{
    for (const QString &dir : {playDir, resDir})
        check(QDir().mkpath(dir), QStringLiteral("cannot create directory %1").arg(dir));

    const QList<ResPack::Member> members = expectedMembers();
    ResPack::write(playDir, members);

    const QDir res(resDir);
    // Kept in one table so that the writing loop and the verifying loop cover the same files with
    // the same expected sizes.
    const struct {
        const char *name;
        QImage image;
        int width;
        int height;
    } pictures[] = {
        {"pole.jpg", Artwork::pole(), Artwork::poleWidth, Artwork::poleHeight},
        {"base.jpg", Artwork::base(), Artwork::baseWidth, Artwork::baseHeight},
        {"about.jpg", Artwork::about(), Artwork::aboutWidth, Artwork::aboutHeight},
    };
    for (const auto &picture : pictures)
        ResPack::saveFile(res.filePath(QString::fromLatin1(picture.name)),
                          JpegCodec::encode(picture.image, jpegQuality));
    const QImage icon = Artwork::icon();
    for (int size : iconSizes) {
        // The full-size icon is saved as drawn; each smaller one is scaled from it directly, not
        // from another scaled copy.
        const QImage scaled = size == icon.width()
            ? icon
            : icon.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        ResPack::saveFile(res.filePath(iconName(size)), encodePng(scaled));
        // The window icon's sizes go into the program as they are painted, premultiplied
        // ARGB32 words in this machine's byte order, so that starting it decodes nothing.
        if (rawSizes.contains(size)) {
            // Four bytes per pixel leave no padding between rows, so the file is exactly size *
            // size * 4 bytes: 48 px gives 9216. The QByteArray takes its own copy of them.
            const QImage raw = scaled.convertToFormat(QImage::Format_ARGB32_Premultiplied);
            ResPack::saveFile(res.filePath(QStringLiteral("icon-%1.argb").arg(size)),
                              QByteArray(reinterpret_cast<const char *>(raw.constBits()), raw.sizeInBytes()));
        }
    }

    verifyPack(playDir, members);
    // Filled in table order, which is why first() below is the rod; moving pole.jpg in the table
    // would break that.
    QList<QImage> decoded;
    for (const auto &picture : pictures)
        decoded.append(verifiedPicture(res.filePath(QString::fromLatin1(picture.name)),
                                       picture.width, picture.height));
    checkEdgeToEdge(Artwork::pole(), Artwork::pole(Artwork::defaultPegColour),
                    QStringLiteral("pole.jpg"));
    checkEdgeToEdge(Artwork::base(), Artwork::base(Qt::black), QStringLiteral("base.jpg"));
    // The window stretches the rod to the height of a peg: check what the player sees.
    const QImage &pole = decoded.first();
    // Checked at both sizes, because smooth scaling blends neighbouring pixels into colours the
    // stored picture does not have.
    checkNoPegColour(pole, QStringLiteral("pole.jpg"));
    checkNoPegColour(pole.scaled(poleShownWidth, poleShownHeight, Qt::IgnoreAspectRatio,
                                 Qt::SmoothTransformation),
                     QStringLiteral("pole.jpg, stretched"));
    for (int size : iconSizes)
        verifyIcon(res.filePath(iconName(size)), size);

    qint64 packBytes = 0;
    for (const ResPack::Member &member : members)
        packBytes += member.data.size();
    std::printf("velmira-assets: %lld pack members (%lld bytes) in %s, "
                "%d pictures and %d icons in %s\n",
                static_cast<long long>(members.size()), static_cast<long long>(packBytes),
                qPrintable(QDir::toNativeSeparators(playDir)), int(std::size(pictures)),
                int(iconSizes.size()), qPrintable(QDir::toNativeSeparators(resDir)));
}

} // namespace

// A list of icon sizes below icon.png's; empty when the text is not one.
QList<int> sizeList(const QByteArray &text)
{
    // One bad field voids the whole list: "16,,32" gives an empty result because the empty field
    // is not a number. Empty text fails in the same way.
    QList<int> sizes;
    for (const QByteArray &field : text.split(',')) {
        bool ok = false;
        const int size = field.toInt(&ok);
        if (!ok || size <= 0 || size >= Artwork::iconSize)
            return {};
        sizes.append(size);
    }
    return sizes;
}

int main(int argc, char *argv[])
{
    // Both stay empty when the argument count is wrong, so the single test below covers that case
    // as well.
    QList<int> iconSizes, rawSizes;
    if (argc == 5) {
        iconSizes = sizeList(argv[3]);
        rawSizes = sizeList(argv[4]);
    }
    // all_of is true for an empty list, hence the separate isEmpty() test on rawSizes.
    const bool rawAmongIcons = std::all_of(rawSizes.begin(), rawSizes.end(), [&](int size) { return iconSizes.contains(size); });
    if (iconSizes.isEmpty() || rawSizes.isEmpty() || !rawAmongIcons) {
        std::fprintf(stderr, "usage: velmira-assets <playDir> <resDir> <iconSize,...> <rawIconSize,...>\n"
                             "(each icon size below %d, which icon.png has; the raw sizes among them)\n",
                     Artwork::iconSize);
        return 2;
    }
    // Added only now because sizeList() rejects this size; from here on icon.png is handled like
    // the other icons.
    iconSizes.append(Artwork::iconSize);
    try {
        run(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]), iconSizes, rawSizes);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "velmira-assets: error: %s\n", error.what());
        return 1;
    }
    return 0;
}
