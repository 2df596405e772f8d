// textreader.h: text in lines ended by CR, as the settings file and the move script hold them:
// the line reader, and the writer's CR LF line end.
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

// Reads lines from a device: a line runs to the next CR, an LF right after that CR is
// skipped, an LF elsewhere is an ordinary byte. Byte 26 or the physical end ends the data;
// every line read after that is empty. A failing read throws IoError; reading more than
// maxBytes (when not negative) from the device throws FileTooLargeError. A line has no
// length limit of its own: maxBytes bounds what the lines read so far may hold together.
class TextReader
{
public:
    TextReader(QIODevice &device, QString fileName, qint64 maxBytes = -1);
    QByteArray readLine();
    bool atEnd();

private:
    int peek();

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
