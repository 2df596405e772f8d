// sdlaudio.h: SDL2's audio functions, from the library loaded at the first need (its library
// tree is large, so it is not linked and not loaded at start-up).
#pragma once

#include <SDL.h>

// The SDL functions the sound layer uses.
struct SdlAudio
{
    decltype(&SDL_OpenAudioDevice) openAudioDevice;
    decltype(&SDL_GetAudioDeviceStatus) getAudioDeviceStatus;
    decltype(&SDL_QueueAudio) queueAudio;
    decltype(&SDL_ClearQueuedAudio) clearQueuedAudio;
    decltype(&SDL_PauseAudioDevice) pauseAudioDevice;
    decltype(&SDL_GetQueuedAudioSize) getQueuedAudioSize;
    decltype(&SDL_CloseAudioDevice) closeAudioDevice;
    decltype(&SDL_LockAudioDevice) lockAudioDevice;
    decltype(&SDL_UnlockAudioDevice) unlockAudioDevice;
};

// Loads SDL and starts its audio at the first call; null when SDL cannot be loaded or has no
// audio driver. SDL is never shut down: see SoundPlayer on the exit.
const SdlAudio *sdlAudio();
