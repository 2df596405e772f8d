// safesave.cpp: the atomic save and the removal of safesave.h, on the paths' bytes throughout
// (a folder or link target whose name is not UTF-8 would not survive a round trip through
// QString).
#include "platform/files/safesave.h"

#include "platform/files/folder.h"
#include "platform/files/ioerror.h"
#include "platform/files/regularfile.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool writeAll(int fd, const char *data, qsizetype size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

// The folder part of a path, "." for a bare name.
QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
}

// Whether a link may be followed for a write, a replacement or a removal: only a link of the
// player's or of root's. Another user's link, even in a folder of that user's, may point at a
// file of the player's that its owner could never touch; it is only read through.
bool mayWriteThroughLink(const struct stat &link)
{
    return link.st_uid == ::geteuid() || link.st_uid == 0;
}

// The file a path names once every symbolic link on its last component is followed; the file
// itself need not exist (a dangling link names the file a save would create). foreign, where
// given, tells whether a link on the way belongs to another user (mayWriteThroughLink).
QByteArray linkTarget(const QByteArray &path, const QString &shownName, bool *foreign = nullptr)
{
    QByteArray current = path;
    if (foreign)
        *foreign = false;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(current.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return current;
        if (foreign && !mayWriteThroughLink(st))
            *foreign = true;
        QByteArray target(4096, '\0');
        const ssize_t n = ::readlink(current.constData(), target.data(), target.size());
        if (n <= 0 || n >= target.size())
            return current;
        target.truncate(n);
        current = target.startsWith('/') ? target : folderOf(current) + '/' + target;
    }
    throw IoError::forFile(QStringLiteral("A fájl nem érhető el"), shownName, ELOOP);
}

// The target of path for a write or a removal (what), refused through another user's link.
QByteArray writableTarget(const QByteArray &path, const QString &shownName, const QString &what)
{
    bool foreign = false;
    const QByteArray target = linkTarget(path, shownName, &foreign);
    if (foreign)
        throw IoError(QStringLiteral("%1: %2 (egy másik felhasználó szimbolikus linkje; a játék nem ír és nem "
                                     "töröl rajta keresztül, a fájl érintetlen maradt)")
                          .arg(what, shownName));
    return target;
}

// Refuses a file that may not be written, the mode bits judged too, so that the protection
// holds for every user, root included.
void refuseProtected(const QByteArray &target, const QString &shownName)
{
    struct stat st;
    if (::stat(target.constData(), &st) != 0)
        return;
    if (!(st.st_mode & 0222))
        throw IoError::forFile(QStringLiteral("A fájl írásvédett"), shownName, EACCES);
    if (::access(target.constData(), W_OK) != 0)
        throw IoError::forFile(QStringLiteral("A fájl írásvédett"), shownName, errno);
}

void syncFolder(const QByteArray &dir)
{
    const int dirFd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

// A folder where no new file may be created: the existing file is rewritten where it stands.
// With no second file there is no atomic way, so the new content goes over the old one first
// and the file is cut to its length only after that is on disk. A crash while the blocks are
// written may leave old and new blocks mixed; a crash before the cut leaves the new content
// followed by the old file's tail, never a file emptied or shortened below the new content.
// For the settings that tail is lines after the sixth, which are never read; for the results,
// whole old records (both lengths are whole records), not a torn one.
void rewriteInPlace(const QByteArray &target, const QString &shownName, const QByteArray &data)
{
    int error = 0;
    const int fd = openRegularDescriptor(target, O_WRONLY | O_NOFOLLOW, error);
    if (fd < 0)
        throw openError(QStringLiteral("Írási hiba"), shownName, error);
    int err = 0;
    if (!writeAll(fd, data.constData(), data.size()) || ::fsync(fd) != 0 || ::ftruncate(fd, data.size()) != 0
        || ::fsync(fd) != 0)
        err = errno ? errno : EIO;
    if (::close(fd) != 0 && !err)
        err = errno;
    if (err)
        throw IoError::forFile(QStringLiteral("Írási hiba"), shownName, err);
}

bool mayRewriteInPlace(int createErrno, const QByteArray &target)
{
    return (createErrno == EACCES || createErrno == EPERM) && ::access(target.constData(), W_OK) == 0;
}

// The hidden temporaries of a save of target are ".<name>.XXXXXX" beside it, the X six letters
// or digits (isTemporarySuffix, folder.h): the save makes them and the sweep finds them by this.
QByteArray temporaryPrefix(const QByteArray &target)
{
    const qsizetype slash = target.lastIndexOf('/');
    return (slash < 0 ? QByteArray() : target.left(slash + 1)) + '.' + target.mid(slash + 1) + '.';
}

// A new temporary for target, its name in temp; -1 with errno when none can be made. Made with
// the mode a new file gets (0666 less the umask, which the kernel applies: the process's umask
// is never changed, as other threads may create files meanwhile), or private until it takes an
// old file's mode.
int createTemporary(const QByteArray &target, bool replacing, QByteArray &temp)
{
    static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const QByteArray prefix = temporaryPrefix(target);
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = prefix;
        for (int i = 0; i < 6; ++i)
            temp += letters[QRandomGenerator::global()->bounded(int(sizeof letters) - 1)];
        const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                              replacing ? 0600 : 0666);
        if (fd < 0 && errno != EEXIST)
            return fd;
        if (fd < 0)
            continue;
        // Locked for its whole life: the sweep of another game takes only a temporary it can
        // lock. One swept between the creation and the lock has no name any more: another.
        struct stat st;
        while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
        }
        if (::fstat(fd, &st) == 0 && st.st_nlink > 0)
            return fd;
        ::close(fd);
    }
    errno = EEXIST;
    return -1;
}

} // namespace

void writeFileAtomically(const QString &path, const QByteArray &data)
{
    // Through a link the link's target is replaced, in its own folder; the link stays.
    const QByteArray target = writableTarget(QFile::encodeName(path), path, QStringLiteral("Írási hiba"));
    refuseProtected(target, path);
    const QByteArray dir = folderOf(target);
    struct stat old;
    const bool replacing = ::stat(target.constData(), &old) == 0;
    QByteArray temp;
    const int fd = createTemporary(target, replacing, temp);
    if (fd < 0) {
        const int createErrno = errno;
        if (mayRewriteInPlace(createErrno, target)) {
            rewriteInPlace(target, path, data);
            return;
        }
        throw IoError::forFile(QStringLiteral("Írási hiba"), path, createErrno);
    }
    // The new file keeps the old one's owner and group (root saving in a player's folder), then
    // its mode, given before the content goes in. Where the owner or group may not be given, the
    // file is rewritten where it stands rather than change hands.
    int err = 0;
    struct stat made;
    if (replacing && ::fstat(fd, &made) == 0 && (made.st_uid != old.st_uid || made.st_gid != old.st_gid)
        && ::fchown(fd, old.st_uid, old.st_gid) != 0) {
        const int chownErrno = errno;
        ::unlink(temp.constData());
        ::close(fd);
        if (chownErrno != EPERM)
            throw IoError::forFile(QStringLiteral("Írási hiba"), path, chownErrno);
        rewriteInPlace(target, path, data);
        return;
    }
    if (replacing && ::fchmod(fd, old.st_mode & 07777) != 0)
        err = errno;
    if (!err && (!writeAll(fd, data.constData(), data.size()) || ::fsync(fd) != 0))
        err = errno ? errno : EIO;
    // Renamed while still locked, so that no sweep takes it on the way; the close after that
    // has nothing left to report, the content being on disk.
    if (!err && ::rename(temp.constData(), target.constData()) != 0)
        err = errno;
    if (err)
        ::unlink(temp.constData());
    ::close(fd);
    if (err)
        throw IoError::forFile(QStringLiteral("Írási hiba"), path, err);
    syncFolder(dir);
}

namespace {

// Removes the temporary name of the folder dirFd if no one is writing it: a save holds its lock
// on it from its creation to its rename, and another program may hold it open or locked. Plain
// files of this user only: in a folder shared through a link, another user's files are not ours
// to judge.
void removeIfAbandoned(int dirFd, const QByteArray &name)
{
    const int fd = ::openat(dirFd, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat held, named;
    bool abandoned = ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid()
                     && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    // A write lease is granted only while no other descriptor has the file open. Its break (an
    // open by another program meanwhile) signals SIGURG, which is ignored unless handled. A
    // file system without leases leaves the lock the only sign.
    bool leased = false;
    if (abandoned) {
        ::fcntl(fd, F_SETSIG, SIGURG);
        leased = ::fcntl(fd, F_SETLEASE, F_WRLCK) == 0;
        if (!leased && (errno == EAGAIN || errno == EBUSY))
            abandoned = false;
    }
    if (abandoned && ::fstatat(dirFd, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0
        && named.st_dev == held.st_dev && named.st_ino == held.st_ino)
        ::unlinkat(dirFd, name.constData(), 0);
    if (leased)
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
    ::close(fd);
}

} // namespace

void removeStaleTemporariesOf(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    QByteArray target = name;
    try {
        // No save writes through another user's link, so none left anything beyond it.
        bool foreign = false;
        target = linkTarget(name, path, &foreign);
        if (foreign)
            target = name;
    } catch (const IoError &) {
        // A loop of links: no save can write through it, so none left anything beyond it.
    }
    for (const QByteArray &file : {name, target}) {
        const QByteArray prefix = temporaryPrefix(file);
        const qsizetype slash = prefix.lastIndexOf('/');
        const QByteArray dir = slash < 0 ? QByteArray(".") : prefix.left(slash + 1);
        const QByteArray start = prefix.mid(slash + 1);
        const int dirFd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dirFd < 0)
            continue;
        for (const QByteArray &entry : folderEntries(dirFd)) {
            if (entry.startsWith(start) && isTemporarySuffix(QByteArrayView(entry).sliced(start.size())))
                removeIfAbandoned(dirFd, entry);
        }
        ::close(dirFd);
        if (target == name)
            break;
    }
}

void removeFileIfExists(const QString &path)
{
    // Through a link the target goes and the link stays, as a save through it would leave it.
    const QByteArray target = writableTarget(QFile::encodeName(path), path, QStringLiteral("A fájl nem törölhető"));
    refuseProtected(target, path);
    if (::unlink(target.constData()) == 0) {
        syncFolder(folderOf(target));
        return;
    }
    const int err = errno;
    if (err == ENOENT)
        return;
    // Where the folder forbids removal, the file is emptied instead: an empty file holds no
    // records, as no file does.
    if (mayRewriteInPlace(err, target)) {
        rewriteInPlace(target, path, QByteArray());
        return;
    }
    throw IoError::forFile(QStringLiteral("A fájl nem törölhető"), path, err);
}
