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
#include <sys/file.h>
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

// The names Unpack is asked for, the only files an extraction folder holds: the disc pictures
// ("1.jpg".."9.jpg", "1_c.jpg".."9_c.jpg") and the two sounds.
bool isMemberFileName(QByteArrayView name)
{
    if (name == "korong.wav" || name == "klikk.wav")
        return true;
    return name.size() > 1 && name[0] >= '1' && name[0] <= '9' && (name.sliced(1) == ".jpg" || name.sliced(1) == "_c.jpg");
}

// Removes the member files of the extraction folder open as fd, when that is all it holds: a
// file of another name, a folder or a link means the folder is not the game's alone, and then
// nothing goes. Returns whether it is empty now.
bool removeMemberFiles(int fd)
{
    const std::vector<QByteArray> names = folderEntries(fd);
    const bool onlyMembers = std::all_of(names.begin(), names.end(), [fd](const QByteArray &name) {
        struct stat st;
        return isMemberFileName(name) && ::fstatat(fd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0
               && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
    });
    if (!onlyMembers)
        return false;
    for (const QByteArray &name : names)
        ::unlinkat(fd, name.constData(), 0);
    return true;
}

// Whether another user may rename the entries of a folder: one that is neither ours nor
// root's, or that others may write without the sticky bit. There a name proves nothing.
bool othersMayRename(const struct stat &folder)
{
    if (folder.st_uid != ::geteuid() && folder.st_uid != 0)
        return true;
    return (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (folder.st_mode & S_ISVTX) == 0;
}

// Removes the folder name of parentFd when a game of ours left it: our own, mode 0700, its lock
// free (a running game holds its folder's lock), and holding member files only.
void removeIfLeftByAGame(int parentFd, const QByteArray &name)
{
    const int fd = ::openat(parentFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st;
    // The lock stays taken while the files go: no other game's clean-up works on it meanwhile.
    if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 07777) == 0700
        && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && removeMemberFiles(fd))
        ::unlinkat(parentFd, name.constData(), AT_REMOVEDIR);
    ::close(fd);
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
    // Callers open members by a QString path. A folder whose bytes do not survive the trip
    // through QString is reached through the descriptor that holds it open instead, which needs
    // /proc; without it the folder cannot be handed on at all.
    const QString decoded = QFile::decodeName(name);
    const bool byName = QFile::encodeName(decoded) == name;
    const QString alias = QStringLiteral("/proc/self/fd/%1").arg(fd);
    struct stat held, reached;
    if (!byName && (::fstat(fd, &held) != 0 || ::stat(QFile::encodeName(alias).constData(), &reached) != 0
                    || held.st_ino != reached.st_ino || held.st_dev != reached.st_dev)) {
        ::close(fd);
        ::rmdir(name.constData());
        throw IoError(QStringLiteral("Az ideiglenes mappa nem használható: %1 (a neve nem UTF-8, és a /proc nem érhető el)")
                          .arg(readablePath(root)));
    }
    // Held for the run: the clean-up of a later start tells a living game's folder by it.
    ::flock(fd, LOCK_EX | LOCK_NB);
    if (extractDirFd >= 0)
        ::close(extractDirFd);
    extractDirFd = fd;
    extractDir = name;
    extractPrefix = (byName ? decoded : alias) + QLatin1Char('/');
    setFolderAlias(byName ? QString() : extractPrefix, name + '/');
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

QString memberDirectory()
{
    return QFile::decodeName(extractDir);
}

void removeStaleMemberDirectories(const QByteArray &tempDir)
{
    const int tempFd = ::open(tempDir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (tempFd < 0)
        return;
    struct stat st;
    if (::fstat(tempFd, &st) == 0 && !othersMayRename(st)) {
        for (const QByteArray &name : folderEntries(tempFd)) {
            const pid_t pid = extractionFolderPid(name);
            // A process that lives, or that we may not signal, keeps its folder; so does one
            // that is starting (its folder made, its lock not yet taken).
            if (pid > 0 && pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH)
                removeIfLeftByAGame(tempFd, name);
        }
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
    if (extractDirFd >= 0 && removeMemberFiles(extractDirFd)) {
        // Through the descriptor: the name goes only while it is still this folder's.
        const qsizetype slash = extractDir.lastIndexOf('/');
        const QByteArray parent = slash > 0 ? extractDir.left(slash) : QByteArray("/");
        const int parentFd = ::open(parent.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        struct stat held, named;
        if (parentFd >= 0 && ::fstat(extractDirFd, &held) == 0
            && ::fstatat(parentFd, extractDir.constData() + slash + 1, &named, AT_SYMLINK_NOFOLLOW) == 0
            && held.st_dev == named.st_dev && held.st_ino == named.st_ino)
            ::unlinkat(parentFd, extractDir.constData() + slash + 1, AT_REMOVEDIR);
        if (parentFd >= 0)
            ::close(parentFd);
    }
    if (extractDirFd >= 0)
        ::close(extractDirFd);
    extractDirFd = -1;
    extractDir.clear();
    extractPrefix.clear();
    setFolderAlias(QString(), {});
}

namespace {

// The entry name of a path that Unpack returned: the path's last part.
QByteArray memberName(const QString &path)
{
    return QFile::encodeName(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1));
}

} // namespace

QByteArray readMember(const QString &path, qint64 maxBytes)
{
    if (extractDirFd < 0)
        throw IoError::forFile(QStringLiteral("A fájl nem nyitható meg"), path, ENOENT);
    return readWholeFileAt(extractDirFd, memberName(path), path, maxBytes);
}

void removeMember(const QString &path)
{
    if (extractDirFd >= 0 && ::unlinkat(extractDirFd, memberName(path).constData(), 0) != 0 && errno != ENOENT)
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
