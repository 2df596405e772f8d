// regularfile.h: opening only regular files, never blocking on a FIFO or a device, and
// reading a whole file within a bound.
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

class QFile;

// Opens path with flags (O_CLOEXEC added; O_CREAT makes a file of mode 0666 less the umask)
// only when it is a regular file, and never blocks: a FIFO or a device opened the usual way can
// hang the program for good. A link is followed unless flags hold O_NOFOLLOW. Returns the
// descriptor, blocking again, or -1 with error set to errno, EISDIR for a folder, or
// notRegularFile (ioerror.h).
int openRegularDescriptor(const QByteArray &path, int flags, int &error);

// openRegularDescriptor for file on path, opened in mode (writing creates the file; extraFlags
// such as O_NOFOLLOW are added). Returns 0 when the file is open, else the error.
int openRegularFile(QFile &file, const QString &path, QIODevice::OpenMode mode, int extraFlags = 0);

// Opens file (its fileName()) for reading; throws IoError with what, the name and the true
// reason (a folder of that name included) when it cannot. Only a regular file is opened.
void openForReading(QFile &file, const QString &what);

// Real member files and the help file are kilobytes; a file beyond this is damaged.
constexpr qint64 maxWholeFileSize = 64 << 20;

// Reads a whole regular file; throws IoError when it cannot be opened or read, or when it is
// larger than maxBytes.
QByteArray readWholeFile(const QString &path, qint64 maxBytes = maxWholeFileSize);
// The same for the entry name of the folder open as dirFd, a link never followed; errors name
// the file as shownPath.
QByteArray readWholeFileAt(int dirFd, const QByteArray &name, const QString &shownPath,
                           qint64 maxBytes = maxWholeFileSize);
