// numbers.h: reading a whole number from text the way the settings file stores it.
#pragma once

#include <QByteArrayView>
#include <QtGlobal>

#include <optional>

// Optional leading spaces, then "+"/"-" and decimal digits, or "$", "x", "0x" (either case
// of x) and hexadecimal digits; nothing after the digits. Decimal must fit a signed 32-bit
// value; hexadecimal may use all 32 bits and is read as two's complement.
std::optional<qint32> parseWholeNumber(QByteArrayView text);

// As parseWholeNumber, but throws ConvertError naming the text.
qint32 readWholeNumber(QByteArrayView text);
