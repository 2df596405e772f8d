// jpegerror.h: libjpeg's fatal errors as a jump back to the caller. libjpeg reports them through
// error_exit, which must not return and must not exit(): the message is formatted into the
// manager and the handler longjmps to its jump, where the caller turns the failure into its own
// error. Warnings and traces are dropped.
#pragma once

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
