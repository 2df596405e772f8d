// The game's resource pack: trvres.idx (20-byte records) and trvres.pak (members' bytes).
#pragma once

#include "pack/packlayout.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace ResPack {

constexpr int recordSize = resEntrySize;
constexpr int nameSize = resNameSize;

struct Member
{
    QByteArray name;
    QByteArray data;
    qint64 offset = 0; // filled in by read()
};

// Writes the pak first and the index second, each through a temporary file and rename.
void write(const QString &directory, const QList<Member> &members);

// Throws std::runtime_error if the files are missing or inconsistent.
QList<Member> read(const QString &directory);

// Writes a whole file through a temporary file and rename; throws on failure.
void saveFile(const QString &path, const QByteArray &data);

} // namespace ResPack
