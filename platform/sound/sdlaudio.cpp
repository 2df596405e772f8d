// sdlaudio.cpp: sdlAudio, the dlopen of SDL2 and its function table.
#include "platform/sound/sdlaudio.h"

#include <dlfcn.h>

namespace {

// F is deduced from the pointer passed in, so the cast gives the symbol that pointer's own
// signature; the compiler cannot check that name matches it.
template <typename F>
bool resolve(void *library, const char *name, F &function)
{
    function = reinterpret_cast<F>(dlsym(library, name));
    return function != nullptr;
}

const SdlAudio *load()
{
    void *library = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return nullptr;
    decltype(&SDL_SetHint) setHint;
    decltype(&SDL_InitSubSystem) initSubSystem;
    // Static because the returned pointer outlives this call.
    static SdlAudio s;
    // The chain stops at the first missing symbol, so a table is handed out only with all its
    // pointers set.
    if (!(resolve(library, "SDL_SetHint", setHint) && resolve(library, "SDL_InitSubSystem", initSubSystem)
          && resolve(library, "SDL_OpenAudioDevice", s.openAudioDevice)
          && resolve(library, "SDL_GetAudioDeviceStatus", s.getAudioDeviceStatus)
          && resolve(library, "SDL_QueueAudio", s.queueAudio)
          && resolve(library, "SDL_ClearQueuedAudio", s.clearQueuedAudio)
          && resolve(library, "SDL_PauseAudioDevice", s.pauseAudioDevice)
          && resolve(library, "SDL_GetQueuedAudioSize", s.getQueuedAudioSize)
          && resolve(library, "SDL_CloseAudioDevice", s.closeAudioDevice)
          && resolve(library, "SDL_LockAudioDevice", s.lockAudioDevice)
          && resolve(library, "SDL_UnlockAudioDevice", s.unlockAudioDevice)))
        return nullptr;
    // Must precede the init, which would otherwise install SDL's handlers for SIGINT and SIGTERM.
    setHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    return initSubSystem(SDL_INIT_AUDIO) == 0 ? &s : nullptr;
}

} // namespace

const SdlAudio *sdlAudio()
{
    // Initialised once, with concurrent first callers waiting; a null result is kept too, so a
    // failed load is not retried.
    static const SdlAudio *loaded = load();
    return loaded;
}
