// The game's resource pack: trvres.idx (20-byte records) and trvres.pak (members' bytes).
#include "respack.h"

#include "pack/packlayout.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <cstring>
#include <limits>
#include <stdexcept>

namespace {

// Joins named blocks of bytes into one data file plus an index of fixed-size records, and splits
// the pair again. write builds both files in memory before saving either, and read checks each
// record against the data file before copying its block out. Failures in both directions leave as
// exceptions through fail.
const char indexName[] = "trvres.idx";
const char packName[] = "trvres.pak";

[[noreturn]] void fail(const QString &message)
{
    throw std::runtime_error(message.toStdString());
}

QByteArray loadFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    return file.readAll();
}

} // namespace

namespace ResPack {

void saveFile(const QString &path, const QByteArray &data)
{
    QSaveFile file(path);
    // Stops at the first step that fails; without commit() a file already at path keeps its old
    // contents.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        fail(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
}

void write(const QString &directory, const QList<Member> &members)
{
    QByteArray pack;
    QByteArray index;
    for (const Member &member : members) {
        // Shorter than the field, so at least one NUL always ends the stored name.
        if (member.name.isEmpty() || member.name.size() >= nameSize)
            fail(QStringLiteral("bad pack member name \"%1\"")
                     .arg(QString::fromLatin1(member.name)));
        // Sizes and offsets are stored as qint32; limiting the sum keeps both casts below exact.
        if (pack.size() + member.data.size() > std::numeric_limits<qint32>::max())
            fail(QStringLiteral("resource pack too large"));
        // Zeroed, so the rest of the name field is the NUL padding that read() insists on.
        ResEntry entry{};
        std::memcpy(entry.name, member.name.constData(), std::size_t(member.name.size()));
        entry.size = qint32(member.data.size());
        // Taken before the data is appended: members of 100 and 50 bytes get offsets 0 and 100.
        entry.offset = qint32(pack.size());
        index.append(encodeResEntry(entry));
        pack.append(member.data);
    }
    const QDir dir(directory);
    saveFile(dir.filePath(QString::fromLatin1(packName)), pack);
    saveFile(dir.filePath(QString::fromLatin1(indexName)), index);
}

QList<Member> read(const QString &directory)
{
    const QDir dir(directory);
    const QByteArray index = loadFile(dir.filePath(QString::fromLatin1(indexName)));
    const QByteArray pack = loadFile(dir.filePath(QString::fromLatin1(packName)));
    if (index.size() % recordSize != 0)
        fail(QStringLiteral("%1 is %2 bytes, not a multiple of %3")
                 .arg(QString::fromLatin1(indexName)).arg(index.size()).arg(recordSize));

    QList<Member> members;
    for (qsizetype at = 0; at < index.size(); at += recordSize) {
        const ResEntry entry = parseResEntry(QByteArrayView(index).sliced(at, recordSize));
        const QByteArray field(entry.name, nameSize);
        const qsizetype end = field.indexOf('\0');
        Member member;
        member.name = field.left(end < 0 ? nameSize : end);
        // Once the first NUL is found, the rest of the field must be NUL too. A name that fills
        // the field without one is accepted.
        if (member.name.isEmpty() || (end >= 0 && field.mid(end).count('\0') != nameSize - end))
            fail(QStringLiteral("index record %1 has a malformed name").arg(at / recordSize));
        const qint32 size = entry.size;
        member.offset = entry.offset;
        // member.offset is 64 bits wide, so adding size cannot overflow even at the 32-bit limits.
        if (size < 0 || member.offset < 0 || member.offset + size > pack.size())
            fail(QStringLiteral("index record \"%1\" points outside %2")
                     .arg(QString::fromLatin1(member.name), QString::fromLatin1(packName)));
        member.data = pack.mid(member.offset, size);
        members.append(member);
    }
    return members;
}

} // namespace ResPack
