// jpegerror.h: libjpeg's fatal errors as a jump back to the caller. libjpeg reports them through
// error_exit, which must not return and must not exit(): the message is formatted into the
// manager and the handler longjmps to its jump, where the caller turns the failure into its own
// error. Warnings and traces are dropped, except the end of the data inside a picture, which is
// a failure: libjpeg would fill the rest with grey and call it a picture.
#pragma once

#include <QString>

#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE

#include <jpeglib.h>

struct JpegErrorManager
{
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// Makes manager cinfo's error handler, its message empty.
void installJpegErrors(j_common_ptr cinfo, JpegErrorManager *manager);

// Codes of the decoder's own refusals, beside libjpeg's message codes.
constexpr int jpegTooLarge = -2;
constexpr int jpegNoMemory = -3;

// The reason for a failure in Hungarian, as the I/O error gives it for errno: the common
// failures in words of their own, any other one as damaged data with libjpeg's message.
QString jpegReason(int messageCode, const char *message);
