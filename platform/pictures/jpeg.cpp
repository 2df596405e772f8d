// jpeg.cpp: libjpeg decoding; a fatal error jumps back here (jpegerror.h) and becomes an
// IoError.
#include "platform/pictures/jpeg.h"

#include "platform/files/ioerror.h"
#include "platform/files/regularfile.h"
#include "platform/pictures/jpegerror.h"

#include <csetjmp>
#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>

namespace {

[[noreturn]] void onError(j_common_ptr cinfo)
{
    auto *err = reinterpret_cast<JpegErrorManager *>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

void onMessage(j_common_ptr) { }

void onEmit(j_common_ptr cinfo, int level)
{
    if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF)
        onError(cinfo);
}

// Far beyond any picture of the game, well within memory.
constexpr JDIMENSION maxSide = 4096;

// Only plain C objects live in this frame, so the longjmp skips no destructor.
bool decodeInto(const unsigned char *data, unsigned long size, QImage *image, int *code, char *message)
{
    jpeg_decompress_struct cinfo;
    JpegErrorManager err;
    installJpegErrors(reinterpret_cast<j_common_ptr>(&cinfo), &err);
    err.pub.emit_message = onEmit;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        *code = err.pub.msg_code;
        std::snprintf(message, JMSG_LENGTH_MAX, "%s", err.message);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    // A few bytes can declare a picture of gigabytes, and a progressive one is buffered whole
    // inside libjpeg: the declared size is judged before anything is allocated for it.
    cinfo.mem->max_memory_to_use = 64L * 1024 * 1024;
    jpeg_mem_src(&cinfo, data, size);
    jpeg_read_header(&cinfo, TRUE);
    if (cinfo.image_width > maxSide || cinfo.image_height > maxSide) {
        jpeg_destroy_decompress(&cinfo);
        *code = jpegTooLarge;
        return false;
    }
    // Straight into the layout of Format_RGB32 (0xffRRGGBB words), the format windows are
    // painted in: no conversion when a picture is drawn. libjpeg-turbo sets the X byte to 0xff.
    cinfo.out_color_space = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRX : JCS_EXT_XRGB;
    jpeg_start_decompress(&cinfo);
    *image = QImage(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height),
                    QImage::Format_RGB32);
    if (image->isNull()) {
        jpeg_destroy_decompress(&cinfo);
        *code = jpegNoMemory;
        return false;
    }
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = image->scanLine(static_cast<int>(cinfo.output_scanline));
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

} // namespace

void installJpegErrors(j_common_ptr cinfo, JpegErrorManager *manager)
{
    cinfo->err = jpeg_std_error(&manager->pub);
    manager->pub.error_exit = onError;
    manager->pub.output_message = onMessage;
    manager->message[0] = '\0';
}

QString jpegReason(int messageCode, const char *message)
{
    switch (messageCode) {
    case JERR_NO_SOI:
        return QStringLiteral("nem JPEG fájl");
    case JERR_INPUT_EMPTY:
    case JERR_INPUT_EOF:
    case JWRN_JPEG_EOF:
    case JERR_NO_IMAGE:
        return QStringLiteral("csonka adat");
    case JERR_SOF_UNSUPPORTED:
    case JERR_ARITH_NOTIMPL:
    case JERR_BAD_PRECISION:
    case JERR_CONVERSION_NOTIMPL:
    case JERR_NOTIMPL:
    case JERR_NOT_COMPILED:
    case JERR_EMPTY_IMAGE:
        return QStringLiteral("nem támogatott formátum");
    case JERR_IMAGE_TOO_BIG:
    case JERR_WIDTH_OVERFLOW:
    case jpegTooLarge:
        return QStringLiteral("túl nagy kép");
    case JERR_OUT_OF_MEMORY:
    case jpegNoMemory:
        return QStringLiteral("nincs elég memória");
    default:
        return QStringLiteral("sérült adat; libjpeg: %1").arg(QString::fromLatin1(message));
    }
}

QImage decodeJpeg(QByteArrayView data, const QString &fileName)
{
    QImage image;
    int code = 0;
    char message[JMSG_LENGTH_MAX] = {};
    if (data.isEmpty()
        || !decodeInto(reinterpret_cast<const unsigned char *>(data.data()),
                       static_cast<unsigned long>(data.size()), &image, &code, message)) {
        image = QImage();
        throw IoError(QStringLiteral("Hibás JPEG kép: %1 (%2)")
                          .arg(fileName, data.isEmpty() ? QStringLiteral("üres fájl") : jpegReason(code, message)));
    }
    return image;
}

QImage decodeJpegFile(const QString &path)
{
    return decodeJpeg(readWholeFile(path), path);
}
