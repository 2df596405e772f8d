// ioerror.cpp: the texts of the I/O error: Hungarian reasons for errno values, and paths
// shown readably whatever their bytes.
#include "platform/ioerror.h"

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

// The length of the well-formed UTF-8 sequence at the start of text (shortest form, no
// surrogates, at most U+10FFFF), or 0.
qsizetype utf8SequenceLength(QByteArrayView text)
{
    const auto at = [&](qsizetype i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = at(0);
    if (lead < 0x80)
        return 1;
    qsizetype length = 0;
    unsigned char low = 0x80, high = 0xBF; // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    if (text.size() < length || at(1) < low || at(1) > high)
        return 0;
    for (qsizetype i = 2; i < length; ++i) {
        if (at(i) < 0x80 || at(i) > 0xBF)
            return 0;
    }
    return length;
}

} // namespace

QString readablePath(QByteArrayView path)
{
    QString shown;
    shown.reserve(path.size());
    qsizetype plainFrom = 0;
    for (qsizetype i = 0; i < path.size();) {
        const qsizetype length = utf8SequenceLength(path.sliced(i));
        // A backslash is escaped too, so that "\xe9" in a name cannot pass for the byte.
        if (length > 0 && path[i] != '\\') {
            i += length;
            continue;
        }
        shown += QString::fromUtf8(path.sliced(plainFrom, i - plainFrom));
        shown += QStringLiteral("\\x%1").arg(static_cast<unsigned char>(path[i]), 2, 16, QLatin1Char('0'));
        plainFrom = ++i;
    }
    shown += QString::fromUtf8(path.sliced(plainFrom));
    return shown;
}
