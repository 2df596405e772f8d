// textreader.cpp: the CR line reader and the CR LF line end of textreader.h.
#include "platform/files/textreader.h"

#include "platform/files/ioerror.h"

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
            throw FileTooLargeError(QStringLiteral("A fájl túl nagy: %1").arg(fileName_));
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

QByteArray TextReader::readLine()
{
    QByteArray line;
    while (peek() >= 0) {
        // The run up to the next CR, byte 26 or the buffer's end goes in at once: a line of a
        // megabyte is read as fast as six short ones.
        const QByteArrayView rest = QByteArrayView(buffer_).sliced(pos_);
        qsizetype run = 0;
        while (run < rest.size() && rest[run] != '\r' && rest[run] != 26)
            ++run;
        line.append(rest.first(run));
        pos_ += run;
        if (pos_ < buffer_.size() && buffer_[pos_] == '\r') {
            ++pos_;
            if (peek() == '\n')
                ++pos_;
            break;
        }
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
