// recordfile.cpp: the record reader of recordfile.h.
#include "platform/files/recordfile.h"

#include "platform/files/ioerror.h"

#include <QByteArray>
#include <QIODevice>

void readRecords(QIODevice &file, int recordSize, const QString &fileName,
                 const std::function<void(QByteArrayView)> &onRecord, qint64 maxRecords)
{
    const auto truncated = [&] {
        return IoError::forFile(QStringLiteral("Olvasási hiba, a fájl vége csonka rekord"), fileName);
    };
    QByteArray record(recordSize, '\0');
    for (qint64 count = 0; count < maxRecords && file.pos() < file.size(); ++count) {
        const qint64 got = file.read(record.data(), recordSize);
        if (got != recordSize)
            throw truncated();
        onRecord(record);
    }
    // The records past the bound are not read, but a file that ends in a partial record is
    // damaged wherever that record lies.
    if (file.size() % recordSize != 0)
        throw truncated();
}

qint32 readLe32(const char *p)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return static_cast<qint32>(quint32(u[0]) | quint32(u[1]) << 8 | quint32(u[2]) << 16 | quint32(u[3]) << 24);
}

void writeLe32(char *p, qint32 value)
{
    const auto v = static_cast<quint32>(value);
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
