// In-memory JPEG encoding through libjpeg (Qt's JPEG plugin is optional).
#include "jpegcodec.h"

#include "platform/pictures/jpegerror.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include <jpeglib.h>

namespace {

// The longjmp lands in this function, so it holds no C++ objects with destructors.
bool encodeRaw(const unsigned char *rgb, int width, int height, std::size_t stride, int quality,
               unsigned char **out, unsigned long *outSize, char *message)
{
    jpeg_compress_struct cinfo;
    // Zeroed so that the error branch can call jpeg_destroy_compress even if jpeg_create_compress
    // itself fails.
    std::memset(&cinfo, 0, sizeof cinfo);
    JpegErrorManager manager;
    installJpegErrors(reinterpret_cast<j_common_ptr>(&cinfo), &manager);
    // Set before the first libjpeg call that can fail. The message is copied out because manager
    // ends with this function.
    if (setjmp(manager.jump)) {
        std::memcpy(message, manager.message, JMSG_LENGTH_MAX);
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    // With *out null, libjpeg allocates the output itself and the caller has to free() it.
    jpeg_mem_dest(&cinfo, out, outSize);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    // Builds Huffman tables for this image: a smaller file with the same pixels, at the cost of an
    // extra pass.
    cinfo.optimize_coding = TRUE;
    // Must follow jpeg_set_defaults, which halves the chroma resolution in both directions.
    for (int c = 0; c < cinfo.num_components; ++c) {
        cinfo.comp_info[c].h_samp_factor = 1;
        cinfo.comp_info[c].v_samp_factor = 1;
    }
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // Steps by stride and not by width * 3, since QImage may pad its rows.
        JSAMPROW row = const_cast<JSAMPROW>(rgb + std::size_t(cinfo.next_scanline) * stride);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

} // namespace

namespace JpegCodec {

QByteArray encode(const QImage &image, int quality)
{
    if (image.isNull())
        throw std::runtime_error("cannot encode an empty image as JPEG");
    // Gives the three bytes per pixel that encodeRaw declares; it must outlive that call, which
    // reads its memory directly.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    char message[JMSG_LENGTH_MAX];
    const bool ok = encodeRaw(rgb.constBits(), rgb.width(), rgb.height(),
                              std::size_t(rgb.bytesPerLine()), quality, &buffer, &size, message);
    QByteArray result;
    if (ok)
        result = QByteArray(reinterpret_cast<const char *>(buffer), qsizetype(size));
    // Freed before the throw, so both outcomes release the buffer; result already has its own
    // copy.
    std::free(buffer);
    if (!ok)
        throw std::runtime_error(std::string("JPEG encoding failed: ") + message);
    return result;
}

} // namespace JpegCodec
