// In-memory JPEG encoding and decoding through libjpeg (Qt's JPEG plugin is optional).
#include "jpegcodec.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace {

struct ErrorManager
{
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void exitOnError(j_common_ptr cinfo)
{
    auto *manager = reinterpret_cast<ErrorManager *>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, manager->message);
    std::longjmp(manager->jump, 1);
}

void ignoreMessage(j_common_ptr) {}

void installErrorManager(jpeg_common_struct *cinfo, ErrorManager *manager)
{
    cinfo->err = jpeg_std_error(&manager->pub);
    manager->pub.error_exit = exitOnError;
    manager->pub.output_message = ignoreMessage;
    manager->message[0] = '\0';
}

// The longjmp lands in these two functions, so they hold no C++ objects with destructors.
bool encodeRaw(const unsigned char *rgb, int width, int height, std::size_t stride, int quality,
               unsigned char **out, unsigned long *outSize, char *message)
{
    jpeg_compress_struct cinfo;
    std::memset(&cinfo, 0, sizeof cinfo);
    ErrorManager manager;
    installErrorManager(reinterpret_cast<jpeg_common_struct *>(&cinfo), &manager);
    if (setjmp(manager.jump)) {
        std::memcpy(message, manager.message, JMSG_LENGTH_MAX);
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, out, outSize);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    cinfo.optimize_coding = TRUE;
    for (int c = 0; c < cinfo.num_components; ++c) {
        cinfo.comp_info[c].h_samp_factor = 1;
        cinfo.comp_info[c].v_samp_factor = 1;
    }
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb + std::size_t(cinfo.next_scanline) * stride);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

// With pixels == nullptr only the header is read.
bool decodeRaw(const unsigned char *data, unsigned long size, int *width, int *height,
               unsigned char *pixels, std::size_t capacity, int *warnings, char *message)
{
    jpeg_decompress_struct cinfo;
    std::memset(&cinfo, 0, sizeof cinfo);
    ErrorManager manager;
    installErrorManager(reinterpret_cast<jpeg_common_struct *>(&cinfo), &manager);
    if (setjmp(manager.jump)) {
        std::memcpy(message, manager.message, JMSG_LENGTH_MAX);
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, const_cast<unsigned char *>(data), size);
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) {
        std::snprintf(message, JMSG_LENGTH_MAX, "no JPEG image in data");
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    cinfo.out_color_space = JCS_RGB;
    *width = int(cinfo.image_width);
    *height = int(cinfo.image_height);
    if (pixels) {
        const std::size_t rowBytes = std::size_t(cinfo.image_width) * 3;
        if (rowBytes * cinfo.image_height > capacity) {
            std::snprintf(message, JMSG_LENGTH_MAX, "pixel buffer too small");
            jpeg_destroy_decompress(&cinfo);
            return false;
        }
        jpeg_start_decompress(&cinfo);
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW row = pixels + std::size_t(cinfo.output_scanline) * rowBytes;
            jpeg_read_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_decompress(&cinfo);
    }
    *warnings = int(manager.pub.num_warnings);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

} // namespace

namespace JpegCodec {

QByteArray encode(const QImage &image, int quality)
{
    if (image.isNull())
        throw std::runtime_error("cannot encode an empty image as JPEG");
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    char message[JMSG_LENGTH_MAX];
    const bool ok = encodeRaw(rgb.constBits(), rgb.width(), rgb.height(),
                              std::size_t(rgb.bytesPerLine()), quality, &buffer, &size, message);
    QByteArray result;
    if (ok)
        result = QByteArray(reinterpret_cast<const char *>(buffer), qsizetype(size));
    std::free(buffer);
    if (!ok)
        throw std::runtime_error(std::string("JPEG encoding failed: ") + message);
    return result;
}

QImage decode(const QByteArray &data)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(data.constData());
    const auto size = static_cast<unsigned long>(data.size());
    int width = 0;
    int height = 0;
    int warnings = 0;
    char message[JMSG_LENGTH_MAX];
    if (!decodeRaw(bytes, size, &width, &height, nullptr, 0, &warnings, message))
        throw std::runtime_error(std::string("JPEG decoding failed: ") + message);
    if (width <= 0 || height <= 0)
        throw std::runtime_error("JPEG decoding failed: empty image");

    std::vector<unsigned char> pixels(std::size_t(width) * std::size_t(height) * 3);
    if (!decodeRaw(bytes, size, &width, &height, pixels.data(), pixels.size(), &warnings, message))
        throw std::runtime_error(std::string("JPEG decoding failed: ") + message);
    if (warnings != 0)
        throw std::runtime_error("JPEG decoding reported " + std::to_string(warnings)
                                 + " warning(s)");

    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        std::memcpy(image.scanLine(y), pixels.data() + std::size_t(y) * std::size_t(width) * 3,
                    std::size_t(width) * 3);
    return image;
}

} // namespace JpegCodec
