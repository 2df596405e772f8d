// In-memory JPEG encoding and decoding through libjpeg (Qt's JPEG plugin is optional).
#pragma once

#include <QByteArray>
#include <QImage>

namespace JpegCodec {

// Baseline RGB JPEG with 4:4:4 sampling; throws std::runtime_error on failure.
QByteArray encode(const QImage &image, int quality);

// Throws std::runtime_error on failure or if libjpeg reports any warning.
QImage decode(const QByteArray &data);

} // namespace JpegCodec
