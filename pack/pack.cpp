// pack.cpp: openPack and Unpack of pack.h.
#include "pack/pack.h"

#include "platform/application.h"
#include "platform/folder.h"
#include "platform/ioerror.h"
#include "platform/regularfile.h"

#include <QDir>
#include <QFile>

#include <algorithm>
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
int extractDirFd = -1; // the directory itself, whatever becomes of its name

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
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        ::rmdir(name.constData());
        throw IoError::forFile(QStringLiteral("Az ideiglenes mappa nem hozható létre"), root, error);
    }
    if (extractDirFd >= 0)
        ::close(extractDirFd);
    extractDirFd = fd;
    extractDir = QFile::decodeName(name);
    extractPrefix = extractDir + QLatin1Char('/');
}

// A new member file in the extraction folder, or -1 with errno. A folder that was removed is
// found by the creation itself (a removed folder takes no new files): then a new folder of a
// new name, since in a shared temporary folder a stranger may own the old name by now.
int createMemberFile(const QByteArray &name)
{
    if (extractDirFd < 0)
        makeExtractDir();
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::openat(extractDirFd, name.constData(), flags, 0600);
    if (fd < 0 && errno == ENOENT) {
        makeExtractDir();
        fd = ::openat(extractDirFd, name.constData(), flags, 0600);
    }
    // A file left by a failed extraction goes first, so that the new one is surely ours.
    if (fd < 0 && errno == EEXIST && ::unlinkat(extractDirFd, name.constData(), 0) == 0)
        fd = ::openat(extractDirFd, name.constData(), flags, 0600);
    return fd;
}

} // namespace

QString memberDirectory()
{
    return extractDir;
}

void removeStaleMemberDirectories(const QString &tempDir)
{
    // "velmira-<pid>-XXXXXX"
    for (const QByteArray &name : folderEntries(QFile::encodeName(tempDir))) {
        if (!name.startsWith("velmira-"))
            continue;
        const QByteArrayView rest = QByteArrayView(name).sliced(8);
        const qsizetype dash = rest.indexOf('-');
        if (dash < 1 || dash > 9 || !isTemporarySuffix(rest.sliced(dash + 1)))
            continue;
        const QByteArrayView digits = rest.first(dash);
        if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        const pid_t pid = digits.toInt();
        // A process that lives, or that we may not signal, keeps its folder.
        if (pid <= 0 || pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH)
            continue;
        const QString path = tempDir + QLatin1Char('/') + QFile::decodeName(name);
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
    if (extractDirFd >= 0)
        ::close(extractDirFd);
    extractDirFd = -1;
    extractDir.clear();
    extractPrefix.clear();
}

void removeMember(const QString &path)
{
    if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT)
        throw IoError::forFile(QStringLiteral("A fájl nem törölhető"), path, errno);
}

QString Unpack(const QString &member)
{
    if (!dataFile)
        throw IoError::forFile(QStringLiteral("A csomag nincs megnyitva"), dataName);
    const QByteArray name = member.toLatin1();
    const int found = findMember(resIndex, name);
    if (found < 0)
        stopProgram(member + QStringLiteral(" nem található !"));
    const ResEntry entry = resIndex[found];

    const int fd = createMemberFile(name);
    const int createError = errno;
    const QString path = extractPrefix + member;
    if (fd < 0)
        throw IoError::forFile(QStringLiteral("A fájl nem hozható létre"), path, createError);
    try {
        copyMember(dataFile->handle(), entry.size, entry.offset, fd, member, path);
    } catch (...) {
        ::close(fd);
        throw;
    }
    // close reports what a delayed write could not store (a full disk over NFS, for one).
    if (::close(fd) != 0 && errno != EINTR)
        throw IoError::forFile(QStringLiteral("Írási hiba"), path, errno);
    return path;
}
