// ioerror.cpp: the texts of the I/O error: Hungarian reasons for errno values, and paths
// shown readably whatever their bytes.
#include "platform/files/ioerror.h"

#include <cerrno>
#include <cstring>

QString systemErrorText(int errnoValue)
{
    switch (errnoValue) {
    case EACCES:
    case EPERM: return QStringLiteral("nincs hozzá jogosultság");
    case ENOSPC: return QStringLiteral("nincs elég hely a lemezen");
    case EDQUOT: return QStringLiteral("betelt a lemezkvóta");
    case EFBIG: return QStringLiteral("a fájl túl nagy");
    case EROFS: return QStringLiteral("csak olvasható fájlrendszer");
    case ENOENT: return QStringLiteral("nem található");
    case EISDIR: return QStringLiteral("ez egy mappa, nem fájl");
    case ENOTDIR: return QStringLiteral("az útvonal egy tagja nem mappa");
    case ELOOP: return QStringLiteral("túl sok szimbolikus link");
    case ENAMETOOLONG: return QStringLiteral("túl hosszú név");
    case EIO: return QStringLiteral("bemeneti/kimeneti hiba");
    case EBUSY:
    case ETXTBSY: return QStringLiteral("a fájl foglalt");
    case EMFILE:
    case ENFILE: return QStringLiteral("túl sok megnyitott fájl");
    case ENOMEM: return QStringLiteral("nincs elég memória");
    case EXDEV: return QStringLiteral("a fájl másik fájlrendszeren van");
    default: break;
    }
    // The symbolic name rather than the C library's English sentence.
    const char *name = ::strerrorname_np(errnoValue);
    return name ? QStringLiteral("rendszerhiba: %1").arg(QLatin1String(name))
                : QStringLiteral("rendszerhiba: %1").arg(errnoValue);
}

namespace {

QString folderAlias;
QString folderShown;

} // namespace

void setFolderAlias(const QString &alias, QByteArrayView realPath)
{
    folderAlias = alias;
    folderShown = alias.isEmpty() ? QString() : readablePath(realPath);
}

IoError::IoError(const QString &message)
    : std::runtime_error((folderAlias.isEmpty() ? message : QString(message).replace(folderAlias, folderShown)).toStdString())
{
}

IoError IoError::forFile(const QString &what, const QString &fileName, int errnoValue)
{
    QString message = QStringLiteral("%1: %2").arg(what, fileName);
    if (errnoValue != 0)
        message += QStringLiteral(" (%1)").arg(systemErrorText(errnoValue));
    return IoError(message);
}

IoError openError(const QString &what, const QString &fileName, int error)
{
    if (error == notRegularFile)
        return IoError(QStringLiteral("%1: %2 (nem szabályos fájl)").arg(what, fileName));
    return IoError::forFile(what, fileName, error);
}

namespace {

// The well-formed UTF-8 sequences by their first byte (Unicode's table of them): how many
// bytes, and the range of the second byte; the others lie in 0x80..0xBF.
struct Utf8Lead
{
    unsigned char first, last;
    qsizetype length;
    unsigned char low, high;
};
constexpr Utf8Lead utf8Leads[] = {
    {0xC2, 0xDF, 2, 0x80, 0xBF}, {0xE0, 0xE0, 3, 0xA0, 0xBF}, {0xE1, 0xEC, 3, 0x80, 0xBF},
    {0xED, 0xED, 3, 0x80, 0x9F}, {0xEE, 0xEF, 3, 0x80, 0xBF}, {0xF0, 0xF0, 4, 0x90, 0xBF},
    {0xF1, 0xF3, 4, 0x80, 0xBF}, {0xF4, 0xF4, 4, 0x80, 0x8F},
};

// The length of the well-formed UTF-8 sequence at the start of text, or 0.
qsizetype utf8SequenceLength(QByteArrayView text)
{
    const auto at = [&](qsizetype i) { return static_cast<unsigned char>(text[i]); };
    if (at(0) < 0x80)
        return 1;
    for (const Utf8Lead &lead : utf8Leads) {
        if (at(0) < lead.first || at(0) > lead.last)
            continue;
        if (text.size() < lead.length || at(1) < lead.low || at(1) > lead.high)
            return 0;
        for (qsizetype i = 2; i < lead.length; ++i) {
            if (at(i) < 0x80 || at(i) > 0xBF)
                return 0;
        }
        return lead.length;
    }
    return 0;
}

// The character of a well-formed UTF-8 sequence of two to four bytes.
char32_t codePoint(QByteArrayView sequence)
{
    const auto at = [&](qsizetype i) { return char32_t(static_cast<unsigned char>(sequence[i])); };
    char32_t c = at(0) & (0x7f >> sequence.size());
    for (qsizetype i = 1; i < sequence.size(); ++i)
        c = (c << 6) | (at(i) & 0x3f);
    return c;
}

// The characters beyond ASCII that change how the text around them reads: the C1 controls,
// and the bidirectional marks, embeddings, overrides and isolates, which can mirror or reorder
// the rest of a line.
bool changesReading(char32_t c)
{
    return (c >= 0x80 && c <= 0x9f) || c == 0x061c || c == 0x200e || c == 0x200f || (c >= 0x202a && c <= 0x202e)
           || (c >= 0x2066 && c <= 0x2069);
}

} // namespace

QString readablePath(QByteArrayView path)
{
    QString shown;
    shown.reserve(path.size());
    qsizetype plainFrom = 0;
    for (qsizetype i = 0; i < path.size();) {
        const qsizetype length = utf8SequenceLength(path.sliced(i));
        const auto byte = static_cast<unsigned char>(path[i]);
        // A backslash is escaped too, so that "\xe9" in a name cannot pass for the byte.
        const bool plainByte = length == 1 && byte != '\\' && byte >= 0x20 && byte != 0x7f;
        const char32_t character = length > 1 ? codePoint(path.sliced(i, length)) : 0;
        if (plainByte || (length > 1 && !changesReading(character))) {
            i += length;
            continue;
        }
        shown += QString::fromUtf8(path.sliced(plainFrom, i - plainFrom));
        if (length > 1) {
            shown += QStringLiteral("\\u{%1}").arg(uint(character), 0, 16);
            i += length;
        } else {
            shown += QStringLiteral("\\x%1").arg(byte, 2, 16, QLatin1Char('0'));
            ++i;
        }
        plainFrom = i;
    }
    shown += QString::fromUtf8(path.sliced(plainFrom));
    return shown;
}
