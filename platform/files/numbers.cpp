// numbers.cpp: the whole-number reader of numbers.h.
#include "platform/files/numbers.h"

#include "platform/files/ioerror.h"

#include <QString>

#include <algorithm>

namespace {

// Gives -1 for a character that is no digit of the base, which ends the parse in parseWholeNumber.
int digitValue(char c, int base)
{
    int v = -1;
    if (c >= '0' && c <= '9')
        v = c - '0';
    else if (c >= 'a' && c <= 'f')
        v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        v = c - 'A' + 10;
    // A letter gets its value whatever the base, so 'a' is 10 and is turned down here in base 10.
    return v < base ? v : -1;
}

} // namespace

std::optional<qint32> parseWholeNumber(QByteArrayView text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] == ' ')
        ++i;
    int base = 10;
    bool negative = false;
    if (i < n && text[i] == '$') {
        base = 16;
        ++i;
    } else if (i < n && (text[i] == 'x' || text[i] == 'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < n && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    } else if (i < n && (text[i] == '+' || text[i] == '-')) {
        // A sign and a hexadecimal prefix exclude each other: "-$10" fails at the '$'.
        negative = text[i] == '-';
        ++i;
    }
    // Blank text, or a prefix or sign alone, has no digits.
    if (i == n)
        return std::nullopt;
    // The negative bound is one larger, so that -2147483648 can be read.
    const quint64 limit = base == 16 ? 0xFFFFFFFFull : (negative ? 2147483648ull : 2147483647ull);
    quint64 value = 0;
    for (; i < n; ++i) {
        const int d = digitValue(text[i], base);
        if (d < 0)
            return std::nullopt;
        value = value * base + d;
        // Checked after each digit, so the 64-bit value cannot wrap however long the text is.
        if (value > limit)
            return std::nullopt;
    }
    // "$FFFFFFFF" becomes -1.
    if (base == 16)
        return static_cast<qint32>(static_cast<quint32>(value));
    // Negated in 64 bits, because 2147483648 does not fit a qint32 before its sign is applied.
    return negative ? static_cast<qint32>(-static_cast<qint64>(value)) : static_cast<qint32>(value);
}

qint32 readWholeNumber(QByteArrayView text)
{
    if (auto v = parseWholeNumber(text))
        return *v;
    // A text of any length is quoted by its start: a message of a megabyte is no message.
    constexpr qsizetype quoted = 40;
    throw ConvertError(QStringLiteral("A(z) '%1%2' nem érvényes egész szám.")
                           .arg(readablePath(text.first(std::min(text.size(), quoted))),
                                text.size() > quoted ? QStringLiteral("…") : QString()));
}
