// textfile.h: text and whole-file primitives: our line endings and line reading, whole-file
// reads, and saves that replace a file atomically.
#pragma once

#include <QByteArray>
#include <QString>

class QIODevice;

// Reads lines from a device: a line runs to the next CR, an LF right after that CR is
// skipped, an LF elsewhere is an ordinary byte. Byte 26 or the physical end ends the data;
// every line read after that is empty. A failing read throws IoError.
class TextReader
{
public:
    TextReader(QIODevice &device, QString fileName);
    QByteArray readLine();
    bool atEnd();

private:
    int peek();
    int next();

    QIODevice &device_;
    QString fileName_;
    QByteArray buffer_;
    qsizetype pos_ = 0;
    bool ended_ = false;
};

// Appends text and CR LF.
void appendCrLfLine(QByteArray &out, QByteArrayView line);

// Reads a whole file; throws IoError when it cannot be opened or read.
QByteArray readWholeFile(const QString &path);

// Replaces the file at path by data so that a crash leaves the old content or the new, never
// a torn file: a temporary file beside it is written, flushed to disk and renamed over. A file
// that is write-protected is refused with IoError, as an in-place write would be.
void writeFileAtomically(const QString &path, const QByteArray &data);

// Removes the file if it exists; a failure throws IoError.
void removeFileIfExists(const QString &path);
