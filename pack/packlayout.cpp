// packlayout.cpp: the index records and the member copy of packlayout.h.
#include "pack/packlayout.h"

#include "platform/ioerror.h"
#include "platform/recordfile.h"

#include <QIODevice>

#include <algorithm>
#include <cerrno>
#include <cstring>

ResEntry parseResEntry(QByteArrayView record)
{
    ResEntry entry{};
    std::memcpy(entry.name, record.data(), sizeof entry.name);
    entry.size = readLe32(record.data() + resNameSize);
    entry.offset = readLe32(record.data() + resNameSize + 4);
    return entry;
}

QByteArray encodeResEntry(const ResEntry &entry)
{
    QByteArray record(resEntrySize, '\0');
    std::memcpy(record.data(), entry.name, sizeof entry.name);
    writeLe32(record.data() + resNameSize, entry.size);
    writeLe32(record.data() + resNameSize + 4, entry.offset);
    return record;
}

int findMember(const std::vector<ResEntry> &index, const QByteArray &member)
{
    const qsizetype n = member.size();
    int found = -1;
    if (n > resNameSize)
        return found;
    for (int i = 0; i < static_cast<int>(index.size()); ++i) {
        if (std::memcmp(index[i].name, member.constData(), static_cast<size_t>(n)) == 0)
            found = i;
    }
    return found;
}

void copyMember(QIODevice &data, qint32 size, qint32 offset, QIODevice &out, const QString &memberName,
                const QString &outName)
{
    const auto writeError = [&] {
        const int error = errno;
        return IoError::forFile(QStringLiteral("Írási hiba"), outName.isEmpty() ? memberName : outName, error);
    };
    if (offset < 0 || !data.seek(offset))
        throw IoError::forFile(QStringLiteral("A csomag nem olvasható (hibás hely)"), memberName);
    if (size <= 0)
        return;
    // Read in one piece and written in one piece: the same bytes and the same errors as a copy in
    // blocks, with fewer calls. A member that runs past the data's end gets what there is, then
    // the error; the buffer never outgrows the data, whatever size a damaged index claims.
    const qint64 available = data.isSequential() ? std::min<qint64>(size, 64 << 20) : std::max<qint64>(0, data.size() - offset);
    QByteArray bytes(std::min<qint64>(size, available), Qt::Uninitialized);
    qint64 got = 0;
    while (got < bytes.size()) {
        const qint64 n = data.read(bytes.data() + got, bytes.size() - got);
        if (n <= 0)
            break;
        got += n;
    }
    errno = 0;
    if (got > 0 && out.write(bytes.constData(), got) != got)
        throw writeError();
    if (got < size)
        throw IoError::forFile(QStringLiteral("A csomag a tag vége előtt véget ér"), memberName);
}
