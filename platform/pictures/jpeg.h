// jpeg.h: JPEG decoding with libjpeg into a QImage.
#pragma once

#include <QByteArrayView>
#include <QImage>
#include <QString>

// Throws IoError naming fileName when the data is not a readable JPEG.
QImage decodeJpeg(QByteArrayView data, const QString &fileName);
QImage decodeJpegFile(const QString &path);
