// recordfile.h: files of fixed-size records, read to their end by byte positions.
#pragma once

#include <QByteArrayView>
#include <QString>

#include <functional>

class QIODevice;

// Hands each whole record to onRecord while the read position lies before the length. A
// trailing partial record throws IoError after the whole records before it were handed over.
void readRecords(QIODevice &file, int recordSize, const QString &fileName,
                 const std::function<void(QByteArrayView)> &onRecord);

// Little-endian signed 32-bit fields of a record.
qint32 readLe32(const char *p);
void writeLe32(char *p, qint32 value);
