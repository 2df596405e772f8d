// fuzz_seeds.cpp: writes the harnesses' seed corpora from the built play folder and the game's own
// writers, and turns the regression cases (hex text, '#' lines are comments) into input files.
// Usage: fuzz_seeds <play folder> <fuzz source folder> <output folder>
#include "app/gamestate.h"
#include "pack/pack.h"
#include "platform/files/regularfile.h"
#include "platform/files/safesave.h"
#include "store/results.h"
#include "store/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include <cstdio>
#include <cstring>

namespace {

// Set once by main before anything is written; writeSeed and regressionInputs both build their
// output paths from it.
QString outputRoot;

// Makes the harness's corpus folder on demand and does not empty it, so a seed whose name is no
// longer written stays there from an earlier run.
void writeSeed(const QString &harness, const QString &name, const QByteArray &data)
{
    const QString dir = QStringLiteral("%1/corpus-%2").arg(outputRoot, harness);
    QDir().mkpath(dir);
    writeFileAtomically(dir + QStringLiteral("/seed-") + name, data);
}

// Works on its own copy, so the caller's bytes stay whole. An offset at or past the end gives the
// data back unchanged.
QByteArray flipped(QByteArray data, qsizetype at, char mask)
{
    if (at < data.size())
        data[at] = static_cast<char>(data[at] ^ mask);
    return data;
}

// Low byte first, and only the low 16 bits are kept: 300 gives 2C 01.
QByteArray le16(int v)
{
    const char b[2] = {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
    return QByteArray(b, 2);
}

QByteArray entry(const char *name, qint32 size, qint32 offset)
{
    ResEntry e{};
    // strncpy fills the rest of the field with zeros but adds no terminator when the name takes
    // all of it; hence the bounded qstrnlen in memberSeeds.
    std::strncpy(e.name, name, sizeof e.name);
    e.size = size;
    e.offset = offset;
    return encodeResEntry(e);
}

void settingsSeeds()
{
    struct Case
    {
        const char *name;
        quint8 sound;
        const char *colour;
        quint8 discs;
        quint8 difficulty;
        qint32 speed;
    };
    const Case cases[] = {
        {"default", 1, "clGray", 0, 3, 500},    {"aqua", 0, "clAqua", 1, 1, 1},
        {"yellow", 1, "clYellow", 0, 5, 1200},  {"white", 0, "clWhite", 1, 4, 900},
        {"green", 1, "clGreen", 0, 2, 200},
    };
    // Keeps the text of the first case. The edits below search for its difficulty 3 and speed 500,
    // so that case must stay first and keep those values.
    QByteArray standard;
    for (const Case &c : cases) {
        TGameState state;
        state.soundOn = c.sound;
        state.bgColor = QLatin1String(c.colour);
        state.colorDiscs = c.discs;
        state.difficulty = c.difficulty;
        state.introSpeed = c.speed;
        const QByteArray text = settingsFileText(state);
        writeSeed(QStringLiteral("settings"), QLatin1String(c.name), text);
        if (standard.isEmpty())
            standard = text;
    }
    // replace edits text in place, so each variant starts again from a new copy of standard.
    QByteArray text = standard;
    // By the settings harness's line rule a lone LF ends no line, so this whole file reads as one
    // line; the CR-only file still splits as the standard one does.
    writeSeed(QStringLiteral("settings"), QStringLiteral("lf-only"), text.replace("\r\n", "\n"));
    text = standard;
    writeSeed(QStringLiteral("settings"), QStringLiteral("cr-only"), text.replace("\r\n", "\r"));
    // Byte 26 ends the data for the reader, so the sound line after it must not show up as a line.
    writeSeed(QStringLiteral("settings"), QStringLiteral("eof-mark"), standard + "\x1a" + "sound=off\r\n");
    text = standard;
    writeSeed(QStringLiteral("settings"), QStringLiteral("upper-header"), text.replace("[tarvo]", "[TARVO]"));
    text = standard;
    // The same values in the other notations: $3 is 3, and 0x1F4 is 256 + 240 + 4 = 500, here
    // after a space.
    writeSeed(QStringLiteral("settings"), QStringLiteral("hex-numbers"),
              text.replace("=3\r", "=$3\r").replace("=500\r", "= 0x1F4\r"));
    text = standard;
    // The difficulty gets the smallest qint32, which still converts; the speed gets one more than
    // the largest, which must be refused.
    writeSeed(QStringLiteral("settings"), QStringLiteral("limits"),
              text.replace("=3\r", "=-2147483648\r").replace("=500\r", "=2147483648\r"));
}

void resultsSeeds()
{
    const ResultRec one = makeResult(QStringLiteral("Kiss Péter"), QStringLiteral("0:01:23"), 127, 3);
    const ResultRec accented = makeResult(QStringLiteral("Árvíztűrő tükörfúrógép"), QStringLiteral("1:02:03"), 511, 5);
    const ResultRec longName = makeResult(QString(40, QLatin1Char('W')), QStringLiteral("12:00:00"), 2147483647, 1);
    // A record's bytes in memory are its bytes in the file, the same size the results harness
    // divides by.
    auto bytes = [](const ResultRec &r) { return QByteArray(reinterpret_cast<const char *>(&r), sizeof r); };
    const QByteArray three = bytes(one) + bytes(accented) + bytes(longName);
    writeSeed(QStringLiteral("results"), QStringLiteral("one"), bytes(one));
    writeSeed(QStringLiteral("results"), QStringLiteral("three"), three);
    writeSeed(QStringLiteral("results"), QStringLiteral("partial"), three + bytes(one).left(40));
    // A table filled to maxResults still takes the harness's load and save path; one record more
    // takes the path where the load reports an error.
    writeSeed(QStringLiteral("results"), QStringLiteral("full"), bytes(one).repeated(maxResults));
    writeSeed(QStringLiteral("results"), QStringLiteral("overfull"), bytes(one).repeated(maxResults + 1));
}

// A pack input is the index length in two bytes, then the index, then the data.
void packSeeds(const QByteArray &index, const QByteArray &data)
{
    writeSeed(QStringLiteral("pack"), QStringLiteral("built"), le16(int(index.size())) + index + data);

    // Against the 2200 data bytes below, klikk.wav ends at 2108, inside them, while the empty
    // korong.wav starts beyond their end.
    QByteArray small = entry("1.jpg", 5, 0) + entry("9_c.jpg", 3, 5) + entry("korong.wav", 0, 3000)
                       + entry("klikk.wav", 2100, 8);
    QByteArray bytes(2200, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7);
    writeSeed(QStringLiteral("pack"), QStringLiteral("small"), le16(int(small.size())) + small + bytes);
    // A second entry for a name already in the index, ending at 2205, five bytes past the data.
    const QByteArray later = small + entry("1.jpg", 10, 2195);
    writeSeed(QStringLiteral("pack"), QStringLiteral("past-end"), le16(int(later.size())) + later + bytes);
    const QByteArray negative = small + entry("9_c.jpg", 4, -1);
    writeSeed(QStringLiteral("pack"), QStringLiteral("negative"), le16(int(negative.size())) + negative + bytes);
    writeSeed(QStringLiteral("pack"), QStringLiteral("partial-index"), le16(45) + small.left(45) + bytes);
}

void memberSeeds(const QByteArray &index, const QByteArray &data)
{
    // A partial record at the end of the index is left out.
    for (qsizetype at = 0; at + resEntrySize <= index.size(); at += resEntrySize) {
        const ResEntry e = parseResEntry(QByteArrayView(index).sliced(at, resEntrySize));
        const QString name = QString::fromLatin1(e.name, qstrnlen(e.name, sizeof e.name));
        const QByteArray member = data.mid(e.offset, e.size);
        const bool picture = name.endsWith(QStringLiteral(".jpg"));
        if (!picture && !name.endsWith(QStringLiteral(".wav")))
            continue;
        const QString harness = picture ? QStringLiteral("jpeg") : QStringLiteral("wave");
        writeSeed(harness, name, member);
        // Every picture gives a whole seed, but only these two, and the sounds, also give damaged
        // ones.
        if (picture && name != QStringLiteral("1.jpg") && name != QStringLiteral("9_c.jpg"))
            continue;
        writeSeed(harness, name + QStringLiteral(".half"), member.left(member.size() / 2));
        writeSeed(harness, name + QStringLiteral(".head"), member.left(picture ? 200 : 48));
        // A member of 3000 bytes is changed at 22, 1000 and 1500, one bit in each copy.
        for (const qsizetype at : {qsizetype(22), member.size() / 3, member.size() / 2})
            writeSeed(harness, name + QStringLiteral(".flip%1").arg(at), flipped(member, at, 0x10));
    }
}

// A JPEG segment: FF, the marker, then a length, high byte first, that counts its own two bytes
// but not the marker. A payload of 65 bytes gives 00 43.
QByteArray segment(int marker, const QByteArray &payload)
{
    QByteArray out("\xff");
    out += char(marker);
    out += char((payload.size() + 2) >> 8);
    out += char((payload.size() + 2) & 0xFF);
    return out + payload;
}

// A grey picture of one component whose scan codes every block as zero; the game's own pictures
// are baseline, so this gives the fuzzer the progressive path and a frame header to grow.
QByteArray handMadeJpeg(int width, int height, bool progressive)
{
    // A Huffman table with a single code, one bit long, for symbol 0: a zero bit means no DC
    // change in one table and end of block in the other.
    const QByteArray oneCode = QByteArray(1, '\x01') + QByteArray(15, '\0') + QByteArray(1, '\0');
    QByteArray out("\xff\xd8");
    out += segment(0xDB, QByteArray(1, '\0') + QByteArray(64, '\x01'));
    QByteArray frame(1, '\x08');
    frame += char(height >> 8);
    frame += char(height & 0xFF);
    frame += char(width >> 8);
    frame += char(width & 0xFF);
    // The explicit length is needed because the bytes include a zero, where a plain literal would
    // end.
    frame += QByteArray("\x01\x01\x11\x00", 4);
    out += segment(progressive ? 0xC2 : 0xC0, frame);
    out += segment(0xC4, QByteArray(1, '\x00') + oneCode);
    out += segment(0xC4, QByteArray(1, '\x10') + oneCode);
    // The baseline scan covers coefficients 0 to 63, the progressive one only the DC coefficient.
    out += segment(0xDA, QByteArray("\x01\x01\x00\x00", 4) + QByteArray(progressive ? "\x00\x00" : "\x3f\x00", 2));
    // Sixteen zero bytes are 128 bits. A 40 by 24 picture has 5 x 3 = 15 blocks of at most two
    // bits each, so 30 are enough; a much larger picture would need more.
    return out + QByteArray(16, '\0') + "\xff\xd9";
}

void regressionInputs(const QString &fuzzSource)
{
    const QDir root(fuzzSource + QStringLiteral("/regressions"));
    for (const QString &harness : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString out = QStringLiteral("%1/regressions-%2").arg(outputRoot, harness);
        // Emptied first, so that a case deleted from the sources does not live on as an input.
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        for (const QFileInfo &file : QDir(root.filePath(harness)).entryInfoList({QStringLiteral("*.hex")}, QDir::Files)) {
            QByteArray hex;
            for (const QByteArray &line : readWholeFile(file.filePath()).split('\n')) {
                // Only a '#' that comes first on the line makes a comment. After hex text it would
                // not: fromHex skips characters that are not hex digits, but takes letters such as
                // a or e as data.
                if (!line.trimmed().startsWith('#'))
                    hex += line;
            }
            writeFileAtomically(out + QLatin1Char('/') + file.completeBaseName(), QByteArray::fromHex(hex));
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    // Wrong usage exits with 2, an exception during the work with 1; files written before the
    // exception stay.
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <play folder> <fuzz source folder> <output folder>\n", argv[0]);
        return 2;
    }
    outputRoot = QString::fromLocal8Bit(argv[3]);
    try {
        const QString play = QString::fromLocal8Bit(argv[1]);
        const QByteArray index = readWholeFile(play + QStringLiteral("/trvres.idx"));
        const QByteArray data = readWholeFile(play + QStringLiteral("/trvres.pak"));
        settingsSeeds();
        resultsSeeds();
        packSeeds(index, data);
        memberSeeds(index, data);
        writeSeed(QStringLiteral("jpeg"), QStringLiteral("baseline-small"), handMadeJpeg(40, 24, false));
        writeSeed(QStringLiteral("jpeg"), QStringLiteral("progressive-small"), handMadeJpeg(40, 24, true));
        regressionInputs(QString::fromLocal8Bit(argv[2]));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
