// recordfile.h: files of fixed-size records, read to their end by byte positions.
#pragma once

#include <QByteArrayView>
#include <QString>

#include <functional>
#include <limits>

class QIODevice;

// Hands each whole record to onRecord while the read position lies before the length, at most
// maxRecords of them. A file that ends in a partial record throws IoError ("csonka rekord",
// naming fileName) after the whole records before it were handed over, also when the partial
// record lies past maxRecords.
void readRecords(QIODevice &file, int recordSize, const QString &fileName,
                 const std::function<void(QByteArrayView)> &onRecord,
                 qint64 maxRecords = std::numeric_limits<qint64>::max());

// Little-endian signed 32-bit fields of a record.
qint32 readLe32(const char *p);
void writeLe32(char *p, qint32 value);
