// ioerror.h: the game's I/O error and number conversion error, raised by file operations
// and caught by the handler guard (application.h), which shows their message.
#pragma once

#include <QByteArrayView>
#include <QString>

#include <stdexcept>

class IoError : public std::runtime_error
{
public:
    // The message with every folder alias (setFolderAlias) put back to its real name.
    explicit IoError(const QString &message);
    // "<what>: <file> (<reason>)", the reason taken from errno where one is set.
    static IoError forFile(const QString &what, const QString &fileName, int errnoValue = 0);
};

// A file beyond the bound its reader sets: damaged, or not the file it is named after.
class FileTooLargeError : public IoError
{
public:
    using IoError::IoError;
};

// The reason an errno value stands for, in Hungarian for the common causes.
QString systemErrorText(int errnoValue);

// The error code of a path that exists but is not a regular file: a FIFO, a device, a socket.
// (A folder gives EISDIR.)
constexpr int notRegularFile = -1;

// The error of a failed open: "<what>: <file> (<reason>)", notRegularFile included.
IoError openError(const QString &what, const QString &fileName, int error);

// Bytes as a person can read them (a path, a line of a file): UTF-8 as its characters, every
// other byte and every C0 control as \xHH (a folder name from an old Latin-2 archive, a NUL),
// and the C1 controls and bidirectional controls as \u{HHHH}, so that no two paths read the same,
// a message is never cut short and no part of it is mirrored or hidden.
QString readablePath(QByteArrayView path);

// A folder that the game hands out under another path (through /proc/self/fd, where its real
// name cannot pass through a QString): every I/O error names it by its real path instead.
// One at a time; an empty alias ends it.
void setFolderAlias(const QString &alias, QByteArrayView realPath);

class ConvertError : public std::runtime_error
{
public:
    explicit ConvertError(const QString &message)
        : std::runtime_error(message.toStdString())
    {
    }
};
