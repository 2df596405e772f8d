// fuzz_wave.cpp: libFuzzer harness of loadWave: any data gives a playable wave or nothing.
#include "fuzz/harness.h"

#include "platform/sound.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <dlfcn.h>

namespace {

// SDL's error text, from the library loadWave loaded (the game loads SDL itself, unlinked).
const char *(*sdlGetError)() = nullptr;
void (*sdlClearError)() = nullptr;

QByteArray smallWave()
{
    QByteArray wave = QByteArray::fromHex("52494646" "2c000000" "57415645" "666d7420" "10000000" "0100" "0100"
                                          "401f0000" "803e0000" "0200" "1000" "64617461" "08000000");
    return wave + QByteArray(8, '\x10');
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::quietQt();
    // loadWave starts SDL's audio on first use; no sound device of the machine is touched.
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    const std::optional<Wave> wave = loadWave(smallWave());
    if (!wave) {
        std::fprintf(stderr, "loadWave refuses a plain wave: is libSDL2-2.0.so.0 installed?\n");
        std::exit(2);
    }
    void *sdl = ::dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    FUZZ_CHECK(sdl);
    sdlGetError = reinterpret_cast<const char *(*)()>(::dlsym(sdl, "SDL_GetError"));
    sdlClearError = reinterpret_cast<void (*)()>(::dlsym(sdl, "SDL_ClearError"));
    FUZZ_CHECK(sdlGetError && sdlClearError);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    sdlClearError();
    const std::optional<Wave> wave = loadWave(QByteArrayView(data, qsizetype(size)));
    if (wave) {
        FUZZ_CHECK(wave->frequency > 0 && wave->channels > 0);
        const double seconds = wave->seconds();
        FUZZ_CHECK(std::isfinite(seconds) && seconds >= 0);
        const char kind[] = {'w', char('a' + wave->format % 26), char('a' + (wave->format >> 8) % 26),
                             char('a' + wave->channels % 26)};
        fuzz::markOutcome(QByteArrayView(kind, sizeof kind));
    } else {
        fuzz::markOutcome(sdlGetError());
    }
    return 0;
}
