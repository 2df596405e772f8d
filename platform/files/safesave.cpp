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
#include <fcntl.h>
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

// The file a path names once every symbolic link on its last component is followed; the file
// itself need not exist (a dangling link names the file a save would create).
QByteArray linkTarget(const QByteArray &path, const QString &shownName)
{
    QByteArray current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(current.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return current;
        QByteArray target(4096, '\0');
        const ssize_t n = ::readlink(current.constData(), target.data(), target.size());
        if (n <= 0 || n >= target.size())
            return current;
        target.truncate(n);
        current = target.startsWith('/') ? target : folderOf(current) + '/' + target;
    }
    throw IoError::forFile(QStringLiteral("A fájl nem érhető el"), shownName, ELOOP);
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
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

} // namespace

void writeFileAtomically(const QString &path, const QByteArray &data)
{
    // Through a link the link's target is replaced, in its own folder; the link stays.
    const QByteArray target = linkTarget(QFile::encodeName(path), path);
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
    // The new file keeps the old one's mode, given before the content goes in.
    int err = 0;
    if (replacing && ::fchmod(fd, old.st_mode & 07777) != 0)
        err = errno;
    if (!err && (!writeAll(fd, data.constData(), data.size()) || ::fsync(fd) != 0))
        err = errno ? errno : EIO;
    if (::close(fd) != 0 && !err)
        err = errno;
    if (!err && ::rename(temp.constData(), target.constData()) != 0)
        err = errno;
    if (err) {
        ::unlink(temp.constData());
        throw IoError::forFile(QStringLiteral("Írási hiba"), path, err);
    }
    syncFolder(dir);
}

void removeStaleTemporariesOf(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    QByteArray target = name;
    try {
        target = linkTarget(name, path);
    } catch (const IoError &) {
        // A loop of links: no save can write through it, so none left anything beyond it.
    }
    for (const QByteArray &file : {name, target}) {
        const QByteArray prefix = temporaryPrefix(file);
        const qsizetype slash = prefix.lastIndexOf('/');
        const QByteArray dir = slash < 0 ? QByteArray(".") : prefix.left(slash + 1);
        const QByteArray start = prefix.mid(slash + 1);
        for (const QByteArray &entry : folderEntries(dir)) {
            if (!entry.startsWith(start) || !isTemporarySuffix(QByteArrayView(entry).sliced(start.size())))
                continue;
            // Plain files of this user only: in a folder shared through a link, another user's
            // files are not ours to judge.
            const QByteArray temp = slash < 0 ? entry : dir + entry;
            struct stat st;
            if (::lstat(temp.constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
                ::unlink(temp.constData());
        }
        if (target == name)
            break;
    }
}

void removeFileIfExists(const QString &path)
{
    // Through a link the target goes and the link stays, as a save through it would leave it.
    const QByteArray target = linkTarget(QFile::encodeName(path), path);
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
