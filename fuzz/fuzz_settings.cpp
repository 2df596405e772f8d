// fuzz_settings.cpp: libFuzzer harness of the settings reader: trv.ini read line by line and its
// six lines split and converted as TfrmLog::loadSettings does, against simple reference models.
#include "fuzz/harness.h"

#include "app/frmlog.h"
#include "platform/files/ioerror.h"
#include "platform/files/numbers.h"
#include "platform/files/textreader.h"

#include <QBuffer>
#include <QList>

#include <algorithm>
#include <cstdint>
#include <optional>

namespace {

// CR ends a line and swallows one LF right after it; byte 26 or the end ends the data.
QList<QByteArray> referenceLines(QByteArrayView data)
{
    const qsizetype stop = data.indexOf('\x1a');
    const qsizetype end = stop < 0 ? data.size() : stop;
    QList<QByteArray> lines;
    QByteArray current;
    for (qsizetype i = 0; i < end; ++i) {
        if (data[i] == '\r') {
            lines.append(current);
            current.clear();
            if (i + 1 < end && data[i + 1] == '\n')
                ++i;
        } else {
            current.append(data[i]);
        }
    }
    if (!current.isEmpty())
        lines.append(current);
    return lines;
}

int digit(char c, int base)
{
    int v = 99;
    if (c >= '0' && c <= '9')
        v = c - '0';
    else if (c >= 'a' && c <= 'z')
        v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'Z')
        v = c - 'A' + 10;
    return v < base ? v : -1;
}

// For the texts whose value is plain to see, what parseWholeNumber must give: spaces, then a sign
// and up to 18 decimal digits, or "$"/"x"/"0x" and up to 15 hex digits. Outer nullopt: no claim.
std::optional<std::optional<qint32>> referenceNumber(QByteArrayView text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    QByteArrayView rest = text.sliced(i);
    int base = 10;
    bool negative = false;
    if (rest.startsWith("0x") || rest.startsWith("0X")) {
        base = 16;
        rest = rest.sliced(2);
    } else if (rest.startsWith('$') || rest.startsWith('x') || rest.startsWith('X')) {
        base = 16;
        rest = rest.sliced(1);
    } else if (rest.startsWith('+') || rest.startsWith('-')) {
        negative = rest.startsWith('-');
        rest = rest.sliced(1);
    }
    if (rest.isEmpty() || rest.size() > (base == 10 ? 18 : 15))
        return std::nullopt;
    qint64 value = 0;
    for (const char c : rest) {
        const int d = digit(c, base);
        if (d < 0)
            return std::nullopt;
        value = value * base + d;
    }
    if (base == 16)
        return value <= 0xFFFFFFFFll ? std::optional<qint32>(static_cast<qint32>(static_cast<quint32>(value)))
                                     : std::nullopt;
    if (negative)
        value = -value;
    if (value < INT32_MIN || value > INT32_MAX)
        return std::optional<qint32>();
    return std::optional<qint32>(static_cast<qint32>(value));
}

void checkNumber(QByteArrayView text)
{
    const std::optional<qint32> parsed = parseWholeNumber(text);
    if (const auto expected = referenceNumber(text))
        FUZZ_CHECK(parsed == *expected);
    for (const char c : text) {
        if (digit(c, 16) < 0 && c != ' ' && c != '+' && c != '-' && c != '$' && c != 'x' && c != 'X')
            FUZZ_CHECK(!parsed);
    }
    bool threw = false;
    try {
        FUZZ_CHECK(readWholeNumber(text) == parsed);
    } catch (const ConvertError &) {
        threw = true;
    }
    FUZZ_CHECK(threw == !parsed);
}

void checkSplit(const QByteArray &line)
{
    const QByteArray key = TfrmLog::key(line);
    const QByteArray value = TfrmLog::value(line);
    if (line.contains('=')) {
        FUZZ_CHECK(!key.contains('='));
        FUZZ_CHECK(key + '=' + value == line);
    } else {
        FUZZ_CHECK(key.isEmpty() && value == line);
    }
}

// A device that hands out at most a few bytes a read, so that the reader's lines and CR LF
// pairs fall across its reads as a long line falls across its 4096-byte reads.
class ChunkedBuffer : public QBuffer
{
public:
    ChunkedBuffer(QByteArray *data, qint64 chunk)
        : QBuffer(data), chunk_(chunk)
    {
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override { return QBuffer::readData(data, std::min(maxSize, chunk_)); }

private:
    qint64 chunk_;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::quietQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    // The last byte, when there is one, chooses the size of the device's reads (1 to 8 bytes,
    // or whole); it stays part of the file.
    const qint64 chunk = size > 0 && data[size - 1] % 9 != 0 ? data[size - 1] % 9 : bytes.size() + 1;
    ChunkedBuffer device(&bytes, chunk);
    device.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    TextReader reader(device, QStringLiteral("trv.ini"));
    const QList<QByteArray> expected = referenceLines(bytes);

    // loadSettings: six lines whatever the file holds; the header, then key=value lines of which
    // the fifth and sixth values are whole numbers.
    static const char *const keys[] = {"", "sound", "bg_color", "disk_color", "game_difficulty", "intro_speed"};
    for (int i = 0; i < 6; ++i) {
        const QByteArray line = reader.readLine();
        FUZZ_CHECK(line == expected.value(i));
        if (i == 0)
            continue;
        checkSplit(line);
        if (i >= 4 && TfrmLog::key(line) == keys[i])
            checkNumber(TfrmLog::value(line));
    }

    // The rest of the file: the same line rule, and past the end only empty lines.
    qsizetype n = 6;
    while (!reader.atEnd()) {
        const QByteArray line = reader.readLine();
        FUZZ_CHECK(n < expected.size() && line == expected[n]);
        checkSplit(line);
        checkNumber(TfrmLog::value(line));
        ++n;
    }
    FUZZ_CHECK(n == std::max<qsizetype>(6, expected.size()));
    for (int i = 0; i < 2; ++i)
        FUZZ_CHECK(reader.readLine().isEmpty() && reader.atEnd());
    return 0;
}
