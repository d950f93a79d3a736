// The audio output's playback device on SDL2: 32-bit float stereo at the
// device's preferred rate, mixed by the process's AudioMixer on SDL's audio
// thread.

#include <SDL.h>

#include <atomic>

#include "core/platform/audio_mixer.h"
#include "core/platform/audio_output.h"
#include "core/platform/log.h"

namespace quorin::core::platform {

// Opens the default SDL playback device and lets SDL's audio thread pull mixed frames through
// OnDeviceData. OpenAudio settles the format, tells the mixer the rate and period, and only then
// starts the callbacks and sets the ready flag. CloseAudio ends the callbacks before it frees the
// tracks. The device record is shared between the callers and the audio thread, which reads the
// master gain from it.
AudioMixer& OutputMixer();

namespace {

struct Device {
    SDL_AudioDeviceID id = 0;
    SDL_AudioSpec spec{};
    std::atomic<bool> ready{false};
    // Atomic because callers store it while the audio thread reads it. Closing the device does not
    // reset it, so the last gain carries over to the next OpenAudio.
    std::atomic<float> masterVolume{1.0f};

    ~Device() {
        // Runs at process exit if the device is still open. The mixer is never destroyed, so
        // CloseAudio can still clear it here.
        if (ready.load()) CloseAudio();
    }
};

Device& TheDevice() {
    static Device device;
    return device;
}

const char* FormatName(SDL_AudioFormat format) {
    switch (format) {
        case AUDIO_U8:
            return "Unsigned 8-bit";
        case AUDIO_S16SYS:
            return "Signed 16-bit";
        case AUDIO_S32SYS:
            return "Signed 32-bit";
        case AUDIO_F32SYS:
            return "32-bit IEEE Floating Point";
        default:
            return "Unknown";
    }
}

void OnDeviceData(void* user, Uint8* stream, int bytes) {
    auto* device = static_cast<Device*>(user);
    // A stereo float frame takes 8 bytes, so a buffer of 8192 bytes holds 1024 frames.
    const int frames = bytes / static_cast<int>(2 * sizeof(float));
    auto* out = reinterpret_cast<float*>(stream);
    OutputMixer().Mix(out, frames);
    // The master gain follows the tap, which sees the mix before it.
    const float volume = device->masterVolume.load(std::memory_order_relaxed);
    // The gain is read once per buffer, so a change takes effect from the next buffer on, and a
    // gain of 1 skips the pass.
    if (volume != 1.0f)
        for (int i = 0; i < 2 * frames; ++i) out[i] *= volume;
}

}  // namespace

bool OpenAudio() {
    Device& device = TheDevice();
    if (device.ready.load()) return true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        LogMessage(LogLevel::Warning, "AUDIO: Failed to initialize context");
        return false;
    }
    SDL_AudioSpec want{};
    // These values stand when the default device cannot be queried or reports zero for a field.
    want.freq = 48000;
    want.samples = 1024;
    SDL_AudioSpec preferred{};
    char* name = nullptr;
    if (SDL_GetDefaultAudioInfo(&name, &preferred, 0) == 0) {
        if (preferred.freq > 0) want.freq = preferred.freq;
        if (preferred.samples > 0) want.samples = preferred.samples;
        // SDL allocates the name and leaves it to the caller to free.
        SDL_free(name);
    }
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.callback = OnDeviceData;
    want.userdata = &device;
    SDL_AudioSpec have{};
    // Only the rate may differ from the request. SDL converts any other difference itself, so the
    // callback can rely on float stereo.
    const SDL_AudioDeviceID id =
        SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (id == 0) {
        LogMessage(LogLevel::Warning, "AUDIO: Failed to initialize playback device");
        // Balances the SDL_InitSubSystem above, so a later OpenAudio starts afresh.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    device.id = id;
    device.spec = have;
    // SDL opens a device paused, so the mixer has its rate and period before the first callback
    // asks for frames.
    OutputMixer().SetDevice(have.freq, have.samples);
    SDL_PauseAudioDevice(id, 0);
    device.ready.store(true);
    const char* driver = SDL_GetCurrentAudioDriver();
    LogMessage(LogLevel::Info, "AUDIO: Device initialized successfully");
    LogMessage(LogLevel::Info, "    > Backend:       SDL2 | %s", driver != nullptr ? driver : "");
    LogMessage(LogLevel::Info, "    > Format:        %s -> %s", FormatName(AUDIO_F32SYS),
               FormatName(have.format));
    LogMessage(LogLevel::Info, "    > Channels:      %d -> %d", 2, static_cast<int>(have.channels));
    LogMessage(LogLevel::Info, "    > Sample rate:   %d -> %d", have.freq, have.freq);
    LogMessage(LogLevel::Info, "    > Periods size:  %d", static_cast<int>(have.samples));
    return true;
}

void CloseAudio() {
    Device& device = TheDevice();
    if (!device.ready.load()) return;
    // No callback runs after the device is closed.
    SDL_CloseAudioDevice(device.id);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    device.id = 0;
    // Has to follow the closing of the device, since a running callback would still be mixing
    // these tracks.
    OutputMixer().Clear();
    device.ready.store(false);
    LogMessage(LogLevel::Info, "AUDIO: Device closed successfully");
}

bool AudioReady() { return TheDevice().ready.load(); }

int AudioRate() { return AudioReady() ? TheDevice().spec.freq : 0; }

void SetOutputVolume(float volume) {
    if (AudioReady()) TheDevice().masterVolume.store(volume);
}

}  // namespace quorin::core::platform
