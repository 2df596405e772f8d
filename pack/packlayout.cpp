// packlayout.cpp: the index records and the member copy of packlayout.h.
#include "pack/packlayout.h"

#include "platform/files/ioerror.h"
#include "platform/files/recordfile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <unistd.h>

// Converts index records between their 20 bytes and ResEntry, finds a member among the parsed
// entries and copies its bytes from one descriptor to another. The entry that findMember picks
// carries the size and offset copyMember needs. Parsing checks no length, so record must hold at
// least resEntrySize bytes.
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
    // A longer name cannot fit the field, and comparing it would read past the 12 bytes of
    // entry.name.
    if (n > resNameSize)
        return found;
    for (int i = 0; i < static_cast<int>(index.size()); ++i) {
        // Scanning on after a match lets a later duplicate win: with matches at 2 and 5 the result
        // is 5. An empty member matches every entry.
        if (std::memcmp(index[i].name, member.constData(), static_cast<size_t>(n)) == 0)
            found = i;
    }
    return found;
}

void copyMember(int dataFd, qint32 size, qint32 offset, int outFd, const QString &memberName,
                const QString &outName)
{
    if (offset < 0)
        throw IoError::forFile(QStringLiteral("A csomag nem olvasható (hibás hely)"), memberName);
    // Members are a few kilobytes: one pread and one write each. A damaged index's size never
    // grows the buffer, the copy just ends where the data does.
    char buffer[64 * 1024];
    qint64 done = 0;
    while (done < size) {
        // A member of 100000 bytes takes a read of 65536 and one of 34464.
        const size_t want = static_cast<size_t>(std::min<qint64>(sizeof buffer, size - done));
        const ssize_t got = ::pread(dataFd, buffer, want, offset + done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw IoError::forFile(QStringLiteral("Olvasási hiba"), memberName, errno);
        if (got == 0)
            throw IoError::forFile(QStringLiteral("A csomag a tag vége előtt véget ér"), memberName);
        // A write may take fewer bytes than asked, so the rest goes out before the buffer is
        // filled again.
        for (ssize_t written = 0; written < got;) {
            const ssize_t n = ::write(outFd, buffer + written, static_cast<size_t>(got - written));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                throw IoError::forFile(QStringLiteral("Írási hiba"), outName.isEmpty() ? memberName : outName, errno);
            written += n;
        }
        done += got;
    }
}
