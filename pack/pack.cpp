// pack.cpp: openPack and Unpack of pack.h.
#include "pack/pack.h"

#include "platform/files/folder.h"
#include "platform/files/ioerror.h"
#include "platform/files/recordfile.h"
#include "platform/files/regularfile.h"
#include "platform/ui/application.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <memory>

#include <csignal>
#include <cstring>
#include <dirent.h>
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
// The folder's path as bytes: TMPDIR may hold bytes that are not UTF-8, which a QString
// cannot carry back to the kernel. Empty when there is none.
QByteArray extractDir;
QString extractPrefix; // what Unpack puts before a member's name, made with the folder
int extractDirFd = -1; // the directory itself, whatever becomes of its name

// The temporary folder's path as its bytes.
QByteArray tempDirectory()
{
    QByteArray path = qgetenv("TMPDIR");
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    return path.isEmpty() ? QByteArrayLiteral("/tmp") : path;
}

// Removes name in the folder parentFd with all it holds, never following a link: a link is
// removed as itself. Returns whether it is gone.
bool removeTree(int parentFd, const char *name)
{
    if (::unlinkat(parentFd, name, 0) == 0)
        return true;
    const int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    if (DIR *dir = ::fdopendir(fd)) {
        std::vector<QByteArray> names;
        while (const dirent *entry = ::readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names.emplace_back(entry->d_name);
        }
        for (const QByteArray &entry : names)
            removeTree(::dirfd(dir), entry.constData());
        ::closedir(dir);
    } else {
        ::close(fd);
    }
    return ::unlinkat(parentFd, name, AT_REMOVEDIR) == 0;
}

// A folder of this process's user, itself and not a link to one.
bool isOwnDirectory(const QByteArray &path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

void makeExtractDir()
{
    const QByteArray root = tempDirectory();
    QByteArray name = root + "/velmira-" + QByteArray::number(::getpid()) + "-XXXXXX";
    if (!::mkdtemp(name.data()))
        throw IoError::forFile(QStringLiteral("Az ideiglenes mappa nem hozható létre"), readablePath(root), errno);
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        ::rmdir(name.constData());
        throw IoError::forFile(QStringLiteral("Az ideiglenes mappa nem hozható létre"), readablePath(root), error);
    }
    if (extractDirFd >= 0)
        ::close(extractDirFd);
    extractDirFd = fd;
    extractDir = name;
    // Callers open members by a QString path. A folder whose bytes do not survive the trip
    // through QString is reached through the descriptor that holds it open instead.
    const QString decoded = QFile::decodeName(name);
    extractPrefix = (QFile::encodeName(decoded) == name ? decoded : QStringLiteral("/proc/self/fd/%1").arg(fd))
                    + QLatin1Char('/');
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

// The process number in a name "velmira-<pid>-XXXXXX", as makeExtractDir writes it (decimal,
// no sign, no leading zero, any length up to the 7 digits of the largest pid_max); 0 for any
// other name.
pid_t extractionFolderPid(QByteArrayView name)
{
    if (!name.startsWith("velmira-"))
        return 0;
    const QByteArrayView rest = name.sliced(8);
    const qsizetype dash = rest.indexOf('-');
    if (dash < 1 || dash > 9 || rest[0] == '0' || !isTemporarySuffix(rest.sliced(dash + 1)))
        return 0;
    const QByteArrayView digits = rest.first(dash);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    return digits.toInt();
}

} // namespace

// A member file's path for a message: the folder's true name, readably.
QString shownMemberPath(const QString &path)
{
    return path.startsWith(extractPrefix) ? readablePath(extractDir) + QLatin1Char('/') + path.mid(extractPrefix.size())
                                          : path;
}

QString memberDirectory()
{
    return QFile::decodeName(extractDir);
}

void removeStaleMemberDirectories(const QByteArray &tempDir)
{
    const int tempFd = ::open(tempDir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (tempFd < 0)
        return;
    for (const QByteArray &name : folderEntries(tempDir)) {
        const pid_t pid = extractionFolderPid(name);
        // A process that lives, or that we may not signal, keeps its folder.
        if (pid <= 0 || pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH)
            continue;
        if (isOwnDirectory(tempDir + '/' + name))
            removeTree(tempFd, name.constData());
    }
    ::close(tempFd);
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
    // The records past the capacity are ignored.
    readRecords(*indexFile, resEntrySize, indexName, [](QByteArrayView record) {
        ++resCount;
        resIndex.push_back(parseResEntry(record));
    }, maxResEntries);
}

void closePack()
{
    indexFile.reset();
    dataFile.reset();
    if (!extractDir.isEmpty() && isOwnDirectory(extractDir))
        removeTree(AT_FDCWD, extractDir.constData());
    if (extractDirFd >= 0)
        ::close(extractDirFd);
    extractDirFd = -1;
    extractDir.clear();
    extractPrefix.clear();
}

void removeMember(const QString &path)
{
    if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT)
        throw IoError::forFile(QStringLiteral("A fájl nem törölhető"), shownMemberPath(path), errno);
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
    const QString shown = shownMemberPath(path);
    if (fd < 0)
        throw IoError::forFile(QStringLiteral("A fájl nem hozható létre"), shown, createError);
    try {
        copyMember(dataFile->handle(), entry.size, entry.offset, fd, member, shown);
    } catch (...) {
        ::close(fd);
        throw;
    }
    // close reports what a delayed write could not store (a full disk over NFS, for one).
    if (::close(fd) != 0 && errno != EINTR)
        throw IoError::forFile(QStringLiteral("Írási hiba"), shown, errno);
    return path;
}
