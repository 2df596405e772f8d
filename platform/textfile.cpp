// textfile.cpp: the line reader and the file primitives of textfile.h.
#include "platform/textfile.h"

#include "platform/ioerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QString systemErrorText(int errnoValue)
{
    switch (errnoValue) {
    case EACCES:
    case EPERM: return QStringLiteral("nincs hozzá jogosultság");
    case ENOSPC: return QStringLiteral("nincs elég hely a lemezen");
    case EDQUOT: return QStringLiteral("betelt a lemezkvóta");
    case EFBIG: return QStringLiteral("a fájl túl nagy");
    case EROFS: return QStringLiteral("csak olvasható fájlrendszer");
    case ENOENT: return QStringLiteral("nem található");
    case EISDIR: return QStringLiteral("ez egy mappa, nem fájl");
    case ENOTDIR: return QStringLiteral("az útvonal egy tagja nem mappa");
    case ELOOP: return QStringLiteral("túl sok szimbolikus link");
    case ENAMETOOLONG: return QStringLiteral("túl hosszú név");
    case EIO: return QStringLiteral("bemeneti/kimeneti hiba");
    case EBUSY:
    case ETXTBSY: return QStringLiteral("a fájl foglalt");
    case EMFILE:
    case ENFILE: return QStringLiteral("túl sok megnyitott fájl");
    case ENOMEM: return QStringLiteral("nincs elég memória");
    case EXDEV: return QStringLiteral("a fájl másik fájlrendszeren van");
    default: break;
    }
    // The symbolic name rather than the C library's English sentence.
    const char *name = ::strerrorname_np(errnoValue);
    return name ? QStringLiteral("rendszerhiba: %1").arg(QLatin1String(name))
                : QStringLiteral("rendszerhiba: %1").arg(errnoValue);
}

IoError IoError::forFile(const QString &what, const QString &fileName, int errnoValue)
{
    QString message = QStringLiteral("%1: %2").arg(what, fileName);
    if (errnoValue != 0)
        message += QStringLiteral(" (%1)").arg(systemErrorText(errnoValue));
    return IoError(message);
}

TextReader::TextReader(QIODevice &device, QString fileName, qint64 maxBytes)
    : device_(device)
    , fileName_(std::move(fileName))
    , maxBytes_(maxBytes)
{
}

int TextReader::peek()
{
    if (ended_)
        return -1;
    if (pos_ == buffer_.size()) {
        buffer_.resize(4096);
        const qint64 got = device_.read(buffer_.data(), buffer_.size());
        if (got < 0)
            throw IoError::forFile(QStringLiteral("Olvasási hiba"), fileName_);
        buffer_.resize(got);
        pos_ = 0;
        taken_ += got;
        if (maxBytes_ >= 0 && taken_ > maxBytes_)
            throw IoError::forFile(QStringLiteral("A fájl túl nagy"), fileName_);
        if (got == 0) {
            ended_ = true;
            return -1;
        }
    }
    const auto c = static_cast<unsigned char>(buffer_[pos_]);
    if (c == 26) {
        ended_ = true;
        return -1;
    }
    return c;
}

int TextReader::next()
{
    const int c = peek();
    if (c >= 0)
        ++pos_;
    return c;
}

QByteArray TextReader::readLine()
{
    QByteArray line;
    for (int c = next(); c >= 0; c = next()) {
        if (c == '\r') {
            if (peek() == '\n')
                ++pos_;
            break;
        }
        line.append(static_cast<char>(c));
    }
    return line;
}

bool TextReader::atEnd()
{
    return peek() < 0;
}

void appendCrLfLine(QByteArray &out, QByteArrayView line)
{
    out.append(line);
    out.append("\r\n", 2);
}

int openRegularFile(QFile &file, const QString &path, QIODevice::OpenMode mode)
{
    // The program's own resources are never a FIFO.
    if (path.startsWith(QLatin1Char(':'))) {
        file.setFileName(path);
        return file.open(mode) ? 0 : ENOENT;
    }
    const QByteArray name = QFile::encodeName(path);
    struct stat st;
    if (::stat(name.constData(), &st) == 0 && !S_ISREG(st.st_mode))
        return S_ISDIR(st.st_mode) ? EISDIR : notRegularFile;
    int flags = O_CLOEXEC | O_NONBLOCK;
    if ((mode & QIODevice::ReadWrite) == QIODevice::ReadWrite)
        flags |= O_RDWR | O_CREAT;
    else if (mode & QIODevice::WriteOnly)
        flags |= O_WRONLY | O_CREAT | (mode & QIODevice::Append ? O_APPEND : O_TRUNC);
    else
        flags |= O_RDONLY;
    const int fd = ::open(name.constData(), flags, 0666);
    if (fd < 0)
        return errno == ENXIO ? notRegularFile : errno; // ENXIO: a FIFO without a reader
    // Judged again on what was opened: the path may have changed since the first look.
    int error = 0;
    if (::fstat(fd, &st) != 0)
        error = errno;
    else if (!S_ISREG(st.st_mode))
        error = S_ISDIR(st.st_mode) ? EISDIR : notRegularFile;
    if (error != 0) {
        ::close(fd);
        return error;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!file.open(fd, mode, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return EIO;
    }
    return 0;
}

IoError openError(const QString &what, const QString &fileName, int error)
{
    if (error == notRegularFile)
        return IoError(QStringLiteral("%1: %2 (nem szabályos fájl)").arg(what, fileName));
    return IoError::forFile(what, fileName, error);
}

QByteArray readWholeFile(const QString &path, qint64 maxBytes)
{
    QFile file;
    if (const int error = openRegularFile(file, path, QIODevice::ReadOnly); error != 0)
        throw openError(QStringLiteral("A fájl nem nyitható meg"), path, error);
    const auto tooLarge = [&] {
        return IoError(QStringLiteral("A fájl túl nagy: %1 (%2 MB fölött)").arg(path).arg(maxBytes >> 20));
    };
    if (file.size() > maxBytes)
        throw tooLarge();
    // Read on to the true end, in case the file grew since its length was taken.
    QByteArray data;
    data.reserve(file.size());
    for (;;) {
        const QByteArray more = file.read(std::min<qint64>(1 << 16, maxBytes + 1 - data.size()));
        if (file.error() != QFileDevice::NoError)
            throw IoError::forFile(QStringLiteral("Olvasási hiba"), path, errno);
        if (more.isEmpty())
            break;
        data += more;
        if (data.size() > maxBytes)
            throw tooLarge();
    }
    return data;
}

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

} // namespace

namespace {

QByteArray nativeName(const QString &path)
{
    return QFile::encodeName(path);
}

// The file a path names once every symbolic link on its last component is followed; the file
// itself need not exist (a dangling link names the file a save would create).
QString linkTarget(const QString &path)
{
    QString current = path;
    for (int hops = 0; hops < 40; ++hops) {
        const QFileInfo info(current);
        if (!info.isSymLink())
            return current;
        QByteArray target(4096, '\0');
        const ssize_t n = ::readlink(nativeName(current).constData(), target.data(), target.size());
        if (n <= 0 || n >= target.size())
            return current;
        target.truncate(n);
        const QString next = QFile::decodeName(target);
        current = QDir::isAbsolutePath(next) ? next : QDir(info.absolutePath()).filePath(next);
    }
    throw IoError::forFile(QStringLiteral("A fájl nem érhető el"), path, ELOOP);
}

// Refuses a file that may not be written, the mode bits judged too, so that the protection
// holds for every user, root included.
void refuseProtected(const QString &target, const QString &shownName)
{
    struct stat st;
    if (::stat(nativeName(target).constData(), &st) != 0)
        return;
    if (!(st.st_mode & 0222))
        throw IoError::forFile(QStringLiteral("A fájl írásvédett"), shownName, EACCES);
    if (::access(nativeName(target).constData(), W_OK) != 0)
        throw IoError::forFile(QStringLiteral("A fájl írásvédett"), shownName, errno);
}

void syncFolder(const QString &dir)
{
    const int dirFd = ::open(nativeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

// A folder where no new file may be created: the existing file is rewritten where it stands.
void rewriteInPlace(const QString &target, const QString &shownName, const QByteArray &data)
{
    const int fd = ::open(nativeName(target).constData(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        throw IoError::forFile(QStringLiteral("Írási hiba"), shownName, errno);
    int err = 0;
    if (!writeAll(fd, data.constData(), data.size()) || ::fsync(fd) != 0)
        err = errno ? errno : EIO;
    if (::close(fd) != 0 && !err)
        err = errno;
    if (err)
        throw IoError::forFile(QStringLiteral("Írási hiba"), shownName, err);
}

bool mayRewriteInPlace(int createErrno, const QString &target)
{
    return (createErrno == EACCES || createErrno == EPERM)
           && ::access(nativeName(target).constData(), W_OK) == 0;
}

} // namespace

void writeFileAtomically(const QString &path, const QByteArray &data)
{
    // Through a link the link's target is replaced, in its own folder; the link stays.
    const QString target = linkTarget(path);
    refuseProtected(target, path);
    const QFileInfo info(target);
    const QString dir = info.absolutePath();
    QByteArray temp = nativeName(dir + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        const int createErrno = errno;
        if (mayRewriteInPlace(createErrno, target)) {
            rewriteInPlace(target, path, data);
            return;
        }
        throw IoError::forFile(QStringLiteral("Írási hiba"), path, createErrno);
    }
    int err = 0;
    if (!writeAll(fd, data.constData(), data.size()) || ::fsync(fd) != 0)
        err = errno ? errno : EIO;
    // mkstemp creates 0600; the new file keeps the old one's mode, or gets the usual one.
    struct stat st;
    mode_t mode;
    if (::stat(nativeName(target).constData(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (!err && ::fchmod(fd, mode) != 0)
        err = errno;
    if (::close(fd) != 0 && !err)
        err = errno;
    if (!err && ::rename(temp.constData(), nativeName(target).constData()) != 0)
        err = errno;
    if (err) {
        ::unlink(temp.constData());
        throw IoError::forFile(QStringLiteral("Írási hiba"), path, err);
    }
    syncFolder(dir);
}

void removeFileIfExists(const QString &path)
{
    // Through a link the target goes and the link stays, as a save through it would leave it.
    const QString target = linkTarget(path);
    refuseProtected(target, path);
    const QByteArray name = nativeName(target);
    if (::unlink(name.constData()) == 0) {
        syncFolder(QFileInfo(target).absolutePath());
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

void openForReading(QFile &file, const QString &what)
{
    if (const int error = openRegularFile(file, file.fileName(), QIODevice::ReadOnly); error != 0)
        throw openError(what, file.fileName(), error);
}
