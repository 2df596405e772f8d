// regularfile.cpp: the regular-file openers and the whole-file read of regularfile.h.
#include "platform/files/regularfile.h"

#include "platform/files/ioerror.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int openRegularDescriptor(const QByteArray &path, int flags, int &error)
{
    // A first look keeps a device from being opened at all (an open may act on it).
    struct stat st;
    const int looked = flags & O_NOFOLLOW ? ::lstat(path.constData(), &st) : ::stat(path.constData(), &st);
    if (looked == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
        error = S_ISDIR(st.st_mode) ? EISDIR : notRegularFile;
        return -1;
    }
    const int fd = ::open(path.constData(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) {
        error = errno == ENXIO ? notRegularFile : errno; // ENXIO: a FIFO without a reader
        return -1;
    }
    // Judged again on what was opened: the path may have changed since the first look.
    error = 0;
    if (::fstat(fd, &st) != 0)
        error = errno;
    else if (!S_ISREG(st.st_mode))
        error = S_ISDIR(st.st_mode) ? EISDIR : notRegularFile;
    if (error != 0) {
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

int openRegularFile(QFile &file, const QString &path, QIODevice::OpenMode mode, int extraFlags)
{
    // The program's own resources are never a FIFO.
    if (path.startsWith(QLatin1Char(':'))) {
        file.setFileName(path);
        return file.open(mode) ? 0 : ENOENT;
    }
    int flags = extraFlags;
    if ((mode & QIODevice::ReadWrite) == QIODevice::ReadWrite)
        flags |= O_RDWR | O_CREAT;
    else if (mode & QIODevice::WriteOnly)
        flags |= O_WRONLY | O_CREAT | (mode & QIODevice::Append ? O_APPEND : O_TRUNC);
    else
        flags |= O_RDONLY;
    int error = 0;
    const int fd = openRegularDescriptor(QFile::encodeName(path), flags, error);
    if (fd < 0)
        return error;
    if (!file.open(fd, mode, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return EIO;
    }
    return 0;
}

void openForReading(QFile &file, const QString &what)
{
    if (const int error = openRegularFile(file, file.fileName(), QIODevice::ReadOnly); error != 0)
        throw openError(what, file.fileName(), error);
}

namespace {

QByteArray readOpenFile(QFile &file, const QString &path, qint64 maxBytes)
{
    const auto tooLarge = [&] {
        return FileTooLargeError(QStringLiteral("A fájl túl nagy: %1 (%2 MB fölött)").arg(path).arg(maxBytes >> 20));
    };
    if (file.size() > maxBytes)
        throw tooLarge();
    // Read on to the true end, in case the file grew since its length was taken. A file on
    // disk is read by its descriptor, so that the reason of a failure is the read's own errno
    // (QFile keeps no errno); a resource has no descriptor and cannot fail to read.
    const int fd = file.handle();
    QByteArray data;
    data.reserve(file.size());
    for (;;) {
        const qint64 want = std::min<qint64>(1 << 16, maxBytes + 1 - data.size());
        const qsizetype had = data.size();
        data.resize(had + want);
        qint64 got;
        if (fd >= 0) {
            do
                got = ::read(fd, data.data() + had, static_cast<size_t>(want));
            while (got < 0 && errno == EINTR);
            if (got < 0)
                throw IoError::forFile(QStringLiteral("Olvasási hiba"), path, errno);
        } else {
            got = file.read(data.data() + had, want);
            if (got < 0)
                throw IoError::forFile(QStringLiteral("Olvasási hiba"), path);
        }
        data.resize(had + got);
        if (got == 0)
            break;
        if (data.size() > maxBytes)
            throw tooLarge();
    }
    return data;
}

} // namespace

QByteArray readWholeFile(const QString &path, qint64 maxBytes)
{
    QFile file;
    if (const int error = openRegularFile(file, path, QIODevice::ReadOnly); error != 0)
        throw openError(QStringLiteral("A fájl nem nyitható meg"), path, error);
    return readOpenFile(file, path, maxBytes);
}

QByteArray readWholeFileAt(int dirFd, const QByteArray &name, const QString &shownPath, qint64 maxBytes)
{
    int fd = ::openat(dirFd, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    int error = fd < 0 ? (errno == ELOOP ? notRegularFile : errno) : 0;
    struct stat st;
    if (fd >= 0 && ::fstat(fd, &st) != 0)
        error = errno;
    else if (fd >= 0 && !S_ISREG(st.st_mode))
        error = S_ISDIR(st.st_mode) ? EISDIR : notRegularFile;
    if (fd >= 0 && error != 0) {
        ::close(fd);
        fd = -1;
    }
    QFile file;
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0)
            ::close(fd);
        error = error ? error : EIO;
        throw openError(QStringLiteral("A fájl nem nyitható meg"), shownPath, error);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return readOpenFile(file, shownPath, maxBytes);
}
