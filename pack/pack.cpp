// pack.cpp: openPack, Unpack and the index and copy rules of pack.h.
#include "pack/pack.h"

#include "platform/application.h"
#include "platform/ioerror.h"
#include "platform/recordfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

std::vector<ResEntry> resIndex;
qint32 resCount = 0;

namespace {

const QString indexName = QStringLiteral("trvres.idx");
const QString dataName = QStringLiteral("trvres.pak");

std::unique_ptr<QFile> indexFile;
std::unique_ptr<QFile> dataFile;
std::unique_ptr<QTemporaryDir> extractDir;
QString extractPrefix; // the directory's path and a slash, made once

} // namespace

ResEntry parseResEntry(QByteArrayView record)
{
    ResEntry entry{};
    std::memcpy(entry.name, record.data(), sizeof entry.name);
    entry.size = readLe32(record.data() + 12);
    entry.offset = readLe32(record.data() + 16);
    return entry;
}

QByteArray encodeResEntry(const ResEntry &entry)
{
    QByteArray record(resEntrySize, '\0');
    std::memcpy(record.data(), entry.name, sizeof entry.name);
    writeLe32(record.data() + 12, entry.size);
    writeLe32(record.data() + 16, entry.offset);
    return record;
}

int findMember(const std::vector<ResEntry> &index, const QByteArray &member)
{
    const qsizetype n = member.size();
    int found = -1;
    if (n > 12)
        return found;
    for (int i = 0; i < static_cast<int>(index.size()); ++i) {
        if (std::memcmp(index[i].name, member.constData(), static_cast<size_t>(n)) == 0)
            found = i;
    }
    return found;
}

void copyMember(QIODevice &data, qint32 size, qint32 offset, QIODevice &out, const QString &memberName)
{
    if (offset < 0 || !data.seek(offset))
        throw IoError::forFile(QStringLiteral("A csomag nem olvasható (hibás hely)"), memberName);
    char buffer[2048];
    qint64 length = 0; // the member file's length so far
    while (length + 2048 <= size) {
        const qint64 got = data.read(buffer, sizeof buffer);
        if (got <= 0)
            break;
        const qint64 put = out.write(buffer, got);
        if (put > 0)
            length += put;
        if (put != got)
            break;
    }
    // The rest, under a block: it must come whole, where the block phase may stop short.
    while (length < size) {
        const qint64 want = std::min<qint64>(size - length, sizeof buffer);
        const qint64 got = data.read(buffer, want);
        if (got <= 0)
            throw IoError::forFile(QStringLiteral("A csomag a tag vége előtt véget ér"), memberName);
        if (out.write(buffer, got) != got)
            throw IoError::forFile(QStringLiteral("Írási hiba"), memberName);
        length += got;
    }
}

QString memberDirectory()
{
    return extractDir ? extractDir->path() : QString();
}

void openPack()
{
    // Read-only: an installed, write-protected pack is a good pack.
    indexFile = std::make_unique<QFile>(indexName);
    if (!indexFile->open(QIODevice::ReadOnly))
        stopProgram(QStringLiteral("trvres.idx állomány nem található !"));
    // Kept open for every extraction: the data and the index read at start-up stay one pack.
    dataFile = std::make_unique<QFile>(dataName);
    if (!dataFile->open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        stopProgram(QStringLiteral("trvres.pak állomány nem található !"));

    extractDir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/velmira-XXXXXX"));
    if (!extractDir->isValid())
        throw IoError::forFile(QStringLiteral("Az ideiglenes mappa nem hozható létre"), extractDir->path());
    extractPrefix = extractDir->path() + QLatin1Char('/');

    resCount = 0;
    resIndex.clear();
    readRecords(*indexFile, resEntrySize, indexName, [](QByteArrayView record) {
        if (resCount == maxResEntries)
            throw IoError::forFile(QStringLiteral("Túl sok bejegyzés"), indexName);
        ++resCount;
        resIndex.push_back(parseResEntry(record));
    });
}

void closePack()
{
    indexFile.reset();
    dataFile.reset();
    extractDir.reset();
    extractPrefix.clear();
}

QString Unpack(const QString &member)
{
    if (!dataFile)
        throw IoError::forFile(QStringLiteral("A csomag nincs megnyitva"), dataName);
    const int found = findMember(resIndex, member.toLatin1());
    if (found < 0)
        stopProgram(member + QStringLiteral(" nem található !"));
    const ResEntry entry = resIndex[found];

    const QString path = extractPrefix + member;
    // Opened directly: the member file is new in a private folder and needs none of the
    // checks that QFile makes of a path.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        throw IoError::forFile(QStringLiteral("A fájl nem hozható létre"), path, errno);
    QFile out;
    if (!out.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw IoError::forFile(QStringLiteral("A fájl nem hozható létre"), path);
    }
    copyMember(*dataFile, entry.size, entry.offset, out, member);
    out.close();
    if (out.error() != QFileDevice::NoError)
        throw IoError::forFile(QStringLiteral("Írási hiba"), path);
    return path;
}
