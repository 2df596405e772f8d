// fuzz_jpeg.cpp: libFuzzer harness of decodeJpeg: any data gives a picture or an IoError.
#include "fuzz/harness.h"

#include "platform/files/ioerror.h"
#include "platform/pictures/jpeg.h"

#include <QImage>

#include <algorithm>
#include <cstdint>

namespace {

// The frame type (the first SOFn marker's n), as a letter: baseline, progressive and the rest
// take different paths through libjpeg, which libFuzzer cannot see.
char frameKind(QByteArrayView data)
{
    for (qsizetype i = 0; i + 1 < data.size(); ++i) {
        const auto marker = static_cast<std::uint8_t>(data[i + 1]);
        if (static_cast<std::uint8_t>(data[i]) == 0xFF && marker >= 0xC0 && marker <= 0xCF && marker != 0xC4
            && marker != 0xC8 && marker != 0xCC)
            return char('a' + (marker - 0xC0));
    }
    return 'z';
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::quietQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView input(data, qsizetype(size));
    const char frame = frameKind(input);
    try {
        const QImage image = decodeJpeg(input, QStringLiteral("fuzz.jpg"));
        FUZZ_CHECK(!image.isNull() && image.format() == QImage::Format_RGB32);
        FUZZ_CHECK(image.width() <= 4096 && image.height() <= 4096);
        // Each frame type and rough size is a kind of its own; finer sizes slow the search down
        // to big pictures only.
        const int side = std::max(image.width(), image.height());
        const char kind[] = {'d', frame, side <= 64 ? 's' : side <= 1024 ? 'm' : 'l'};
        fuzz::markOutcome(QByteArrayView(kind, sizeof kind));
    } catch (const IoError &e) {
        fuzz::markOutcome(QByteArray(1, frame) + e.what());
    }
    return 0;
}
