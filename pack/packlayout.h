// packlayout.h: the records of the pack's index "trvres.idx" and the copy of a member out of
// the data file "trvres.pak"; read by the game and written by the asset generator.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <vector>

// A record: the name field, then the member's size and its offset in the data file, both
// little-endian signed 32-bit.
struct ResEntry
{
    char name[12]; // left-aligned, the rest of the field does not continue a requested name
    qint32 size;
    qint32 offset;
};

constexpr int resEntrySize = 20;
constexpr int resNameSize = sizeof(ResEntry::name);

ResEntry parseResEntry(QByteArrayView record);
QByteArray encodeResEntry(const ResEntry &entry);
// The last entry whose name field begins with member, byte for byte; -1 when none does.
int findMember(const std::vector<ResEntry> &index, const QByteArray &member);
// Copies size bytes from offset of the data file to the output file's position (a negative size
// copies nothing). A short data file (after what there is was written), a negative offset, a
// failed read or a failed write throws IoError; a failed write names outName where one is given.
void copyMember(int dataFd, qint32 size, qint32 offset, int outFd, const QString &memberName,
                const QString &outName = QString());
