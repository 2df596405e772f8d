// In-memory JPEG encoding through libjpeg (Qt's JPEG plugin is optional); the game's decoder
// (platform/pictures/jpeg.h) reads the result.
#pragma once

#include <QByteArray>
#include <QImage>

namespace JpegCodec {

// Baseline RGB JPEG with 4:4:4 sampling; throws std::runtime_error on failure.
QByteArray encode(const QImage &image, int quality);

} // namespace JpegCodec
