// ioerror.h: the game's I/O error and number conversion error, raised by file operations
// and caught by the handler guard (application.h), which shows their message.
#pragma once

#include <QString>

#include <stdexcept>

class IoError : public std::runtime_error
{
public:
    explicit IoError(const QString &message)
        : std::runtime_error(message.toStdString())
    {
    }
    // "<what>: <file> (<reason>)", the reason taken from errno where one is set.
    static IoError forFile(const QString &what, const QString &fileName, int errnoValue = 0);
};

// The reason an errno value stands for, in Hungarian for the common causes.
QString systemErrorText(int errnoValue);

class ConvertError : public std::runtime_error
{
public:
    explicit ConvertError(const QString &message)
        : std::runtime_error(message.toStdString())
    {
    }
};
