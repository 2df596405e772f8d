// textfile.cpp: the line reader and the file primitives of textfile.h.
#include "platform/textfile.h"

#include "platform/ioerror.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

IoError IoError::forFile(const QString &what, const QString &fileName, int errnoValue)
{
    QString message = QStringLiteral("%1: %2").arg(what, fileName);
    if (errnoValue != 0)
        message += QStringLiteral(" (%1)").arg(QString::fromLocal8Bit(std::strerror(errnoValue)));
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

void writeFileAtomically(const QString &path, const QByteArray &data)
{
    const QFileInfo info(path);
    // Judged by the mode bits too, so that the protection holds for every user, root included.
    const auto writeBits = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
    if (info.exists() && (!info.isWritable() || !(info.permissions() & writeBits)))
        throw IoError::forFile(QStringLiteral("A fájl írásvédett"), path, EACCES);
    const QString dir = info.absolutePath();
    QByteArray temp = QFile::encodeName(dir + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        throw IoError::forFile(QStringLiteral("Írási hiba"), path, errno);
    int err = 0;
    if (!writeAll(fd, data.constData(), data.size()) || ::fsync(fd) != 0)
        err = errno ? errno : EIO;
    // mkstemp creates 0600; the new file keeps the old one's mode, or gets the usual one.
    struct stat st;
    mode_t mode;
    if (::stat(QFile::encodeName(path).constData(), &st) == 0) {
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
    if (!err && ::rename(temp.constData(), QFile::encodeName(path).constData()) != 0)
        err = errno;
    if (err) {
        ::unlink(temp.constData());
        throw IoError::forFile(QStringLiteral("Írási hiba"), path, err);
    }
    const int dirFd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

void removeFileIfExists(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    if (::unlink(name.constData()) != 0 && errno != ENOENT)
        throw IoError::forFile(QStringLiteral("A fájl nem törölhető"), path, errno);
}
