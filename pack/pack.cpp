// pack.cpp: openPack and Unpack of pack.h.
#include "pack/pack.h"

#include "platform/application.h"
#include "platform/ioerror.h"
#include "platform/textfile.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <memory>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::vector<ResEntry> resIndex;
qint32 resCount = 0;

namespace {

const QString indexName = QStringLiteral("trvres.idx");
const QString dataName = QStringLiteral("trvres.pak");

std::unique_ptr<QFile> indexFile;
std::unique_ptr<QFile> dataFile;
QString extractDir;    // empty when there is none
QString extractPrefix; // the directory's path and a slash, made once

// A folder of this process's user, itself and not a link to one.
bool isOwnDirectory(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

QString tempDirectory()
{
    const QString path = QDir::tempPath();
    return path.isEmpty() ? qEnvironmentVariable("TMPDIR") : path;
}

void makeExtractDir()
{
    const QString root = tempDirectory();
    QByteArray name = QFile::encodeName(QStringLiteral("%1/velmira-%2-XXXXXX").arg(root).arg(::getpid()));
    if (!::mkdtemp(name.data()))
        throw IoError::forFile(QStringLiteral("Az ideiglenes mappa nem hozható létre"), root, errno);
    extractDir = QFile::decodeName(name);
    extractPrefix = extractDir + QLatin1Char('/');
}

} // namespace

QString memberDirectory()
{
    return extractDir;
}

void removeStaleMemberDirectories(const QString &tempDir)
{
    static const QRegularExpression ours(QStringLiteral("^velmira-([0-9]{1,9})-[A-Za-z0-9]{6}$"));
    const QStringList names = QDir(tempDir).entryList({QStringLiteral("velmira-*")}, QDir::Dirs | QDir::Hidden);
    for (const QString &name : names) {
        const QRegularExpressionMatch match = ours.match(name);
        if (!match.hasMatch())
            continue;
        const pid_t pid = match.captured(1).toInt();
        // A process that lives, or that we may not signal, keeps its folder.
        if (pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH)
            continue;
        const QString path = tempDir + QLatin1Char('/') + name;
        if (isOwnDirectory(path))
            QDir(path).removeRecursively();
    }
}

void openPack()
{
    // Read-only: an installed, write-protected pack is a good pack.
    indexFile = std::make_unique<QFile>(indexName);
    if (openRegularFile(*indexFile, indexName, QIODevice::ReadOnly) != 0)
        stopProgram(QStringLiteral("trvres.idx állomány nem található !"));
    // Kept open for every extraction: the data and the index read at start-up stay one pack.
    dataFile = std::make_unique<QFile>(dataName);
    if (openRegularFile(*dataFile, dataName, QIODevice::ReadOnly | QIODevice::Unbuffered) != 0)
        stopProgram(QStringLiteral("trvres.pak állomány nem található !"));

    removeStaleMemberDirectories(tempDirectory());
    makeExtractDir();

    resCount = 0;
    resIndex.clear();
    QByteArray record(resEntrySize, '\0');
    while (resCount < maxResEntries && indexFile->pos() < indexFile->size()) {
        ++resCount;
        if (indexFile->read(record.data(), resEntrySize) != resEntrySize)
            throw IoError::forFile(QStringLiteral("Olvasási hiba, a fájl vége csonka rekord"), indexName);
        resIndex.push_back(parseResEntry(record));
    }
    // The records past the capacity are ignored, but a file that ends in a partial record is
    // damaged wherever that record lies.
    if (indexFile->size() % resEntrySize != 0)
        throw IoError::forFile(QStringLiteral("Olvasási hiba, a fájl vége csonka rekord"), indexName);
}

void closePack()
{
    indexFile.reset();
    dataFile.reset();
    if (!extractDir.isEmpty() && isOwnDirectory(extractDir))
        QDir(extractDir).removeRecursively();
    extractDir.clear();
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

    // A cleaner of the temporary folder may have taken the folder away, or someone else may
    // have made one of its name since: a new folder of a new name, then.
    if (extractDir.isEmpty() || !isOwnDirectory(extractDir))
        makeExtractDir();
    const QString path = extractPrefix + member;
    const QByteArray name = QFile::encodeName(path);
    // Opened directly: the member file is new in a private folder and needs none of the
    // checks that QFile makes of a path. A file left by a failed extraction goes first, so
    // that the new one is surely ours.
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::open(name.constData(), flags, 0600);
    if (fd < 0 && errno == EEXIST && ::unlink(name.constData()) == 0)
        fd = ::open(name.constData(), flags, 0600);
    if (fd < 0)
        throw IoError::forFile(QStringLiteral("A fájl nem hozható létre"), path, errno);
    QFile out;
    if (!out.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw IoError::forFile(QStringLiteral("A fájl nem hozható létre"), path);
    }
    copyMember(*dataFile, entry.size, entry.offset, out, member, path);
    errno = 0;
    out.close();
    if (out.error() != QFileDevice::NoError)
        throw IoError::forFile(QStringLiteral("Írási hiba"), path, errno);
    return path;
}
