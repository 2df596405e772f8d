// textfile.h: text and whole-file primitives: our line endings and line reading, whole-file
// reads, and saves that replace a file atomically.
#pragma once

#include "platform/ioerror.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>

class QFile;

// Reads lines from a device: a line runs to the next CR, an LF right after that CR is
// skipped, an LF elsewhere is an ordinary byte. Byte 26 or the physical end ends the data;
// every line read after that is empty. A failing read throws IoError, and so does reading
// more than maxBytes (when not negative) from the device.
class TextReader
{
public:
    TextReader(QIODevice &device, QString fileName, qint64 maxBytes = -1);
    QByteArray readLine();
    bool atEnd();

private:
    int peek();
    int next();

    QIODevice &device_;
    QString fileName_;
    QByteArray buffer_;
    qsizetype pos_ = 0;
    qint64 maxBytes_ = -1;
    qint64 taken_ = 0;
    bool ended_ = false;
};

// Appends text and CR LF.
void appendCrLfLine(QByteArray &out, QByteArrayView line);

// The error code of a path that exists but is not a regular file: a FIFO, a device, a socket.
// (A folder gives EISDIR.)
constexpr int notRegularFile = -1;

// Opens file on path only when it is a regular file, and never blocks: a FIFO or a device
// opened the usual way can hang the program for good. Returns 0 when the file is open, else
// errno or notRegularFile.
int openRegularFile(QFile &file, const QString &path, QIODevice::OpenMode mode);
// The error of a failed openRegularFile: "<what>: <file> (<reason>)".
IoError openError(const QString &what, const QString &fileName, int error);

// Real member files and the help file are kilobytes; a file beyond this is damaged.
constexpr qint64 maxWholeFileSize = 64 << 20;

// Reads a whole regular file; throws IoError when it cannot be opened or read, or when it is
// larger than maxBytes.
QByteArray readWholeFile(const QString &path, qint64 maxBytes = maxWholeFileSize);

// Replaces the file at path by data so that a crash leaves the old content or the new, never
// a torn file: a temporary file beside it is written, flushed to disk and renamed over. A file
// that is write-protected is refused with IoError, as an in-place write would be. Through a
// symbolic link the link's target is replaced, in its own folder. Where the folder forbids new
// files but the file may be written, the file is rewritten in place (truncated, written,
// flushed to disk).
void writeFileAtomically(const QString &path, const QByteArray &data);

// Removes the file if it exists; a failure throws IoError. A write-protected file is refused
// as writeFileAtomically refuses it; through a link the target is removed and the link stays;
// where the folder forbids removal but the file may be written, the file is emptied instead.
void removeFileIfExists(const QString &path);

// Opens file (its fileName()) for reading; throws IoError with what, the name and the true
// reason (a folder of that name included) when it cannot. Only a regular file is opened.
void openForReading(QFile &file, const QString &what);
