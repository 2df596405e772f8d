// cp1250.h: Windows-1250 text at the file boundary. Every byte decodes to one character and
// encodes back to the same byte, so files written elsewhere survive a load and a save.
#pragma once

#include <QByteArray>
#include <QString>

QString fromCp1250(QByteArrayView bytes);
// Characters Windows-1250 cannot hold become '?'.
QByteArray toCp1250(const QString &text);
bool canEncodeCp1250(QChar c);
