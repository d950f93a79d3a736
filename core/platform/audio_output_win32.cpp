// The audio output's playback device on the Windows wave-out API: 32-bit
// float stereo at 48 kHz, mixed by the process's AudioMixer on a thread of
// ours that refills each of three periods as the device hands it back.

// clang-format off
#include <windows.h>
#include <mmreg.h>
#include <mmsystem.h>
// clang-format on

#include <array>
#include <atomic>
#include <thread>
#include <vector>

#include "core/platform/audio_mixer.h"
#include "core/platform/audio_output.h"
#include "core/platform/log.h"

namespace quorin::core::platform {

// Plays the mix through wave-out by keeping three periods in circulation. The device marks a
// finished header as done and signals an event; MixLoop wakes, and Fill mixes new frames into that
// buffer and queues it again. OpenAudio sets up the mixer and queues all three periods before it
// starts the thread. CloseAudio joins the thread before it resets the device and releases the
// headers, so nothing is queued during the teardown.
AudioMixer& OutputMixer();

namespace {

constexpr int kRate = 48000;
constexpr int kPeriodFrames = 1024;
// A period of 1024 frames lasts about 21.3 ms at 48 kHz, so three of them hold about 64 ms of
// sound.
constexpr int kPeriods = 3;

struct Device {
    HWAVEOUT handle = nullptr;
    HANDLE bufferDone = nullptr;
    std::array<WAVEHDR, kPeriods> headers{};
    // The headers hold raw pointers into these vectors, so they must not be resized while the
    // device is open.
    std::array<std::vector<float>, kPeriods> buffers;
    std::thread mixer;
    std::atomic<bool> stopping{false};
    std::atomic<bool> ready{false};
    std::atomic<float> masterVolume{1.0f};
    ~Device() {
        // CloseAudio also joins the mixing thread; destroying a std::thread that is still joinable
        // would end the process.
        if (ready.load()) CloseAudio();
    }
};

Device& TheDevice() {
    static Device device;
    return device;
}

// Mixes one period and queues it. The header must be prepared and not in the device's queue, as
// its buffer is overwritten.
void Fill(Device& device, WAVEHDR& header, std::vector<float>& buffer) {
    OutputMixer().Mix(buffer.data(), kPeriodFrames);
    // The master gain follows the tap, which sees the mix before it.
    const float volume = device.masterVolume.load(std::memory_order_relaxed);
    if (volume != 1.0f) {
        for (float& sample : buffer) sample *= volume;
    }
    // Cleared before the write, so that MixLoop does not take the queued period for a finished
    // one. The other flags stay, because waveOutWrite requires the prepared flag.
    header.dwFlags &= ~static_cast<DWORD>(WHDR_DONE);
    ::waveOutWrite(device.handle, &header, sizeof(header));
}

void MixLoop(Device& device) {
    while (!device.stopping.load()) {
        ::WaitForSingleObject(device.bufferDone, 50);
        // Several periods may finish before the thread wakes, and the event keeps only one signal,
        // so each wake checks every header. A wake by timeout with nothing done changes nothing.
        for (int i = 0; i < kPeriods; ++i) {
            WAVEHDR& header = device.headers[static_cast<std::size_t>(i)];
            // Checking the stop flag again keeps further periods from being queued once CloseAudio
            // has begun.
            if ((header.dwFlags & WHDR_DONE) != 0 && !device.stopping.load())
                Fill(device, header, device.buffers[static_cast<std::size_t>(i)]);
        }
    }
}

}  // namespace

bool OpenAudio() {
    Device& device = TheDevice();
    if (device.ready.load()) return true;
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
    format.nChannels = 2;
    format.nSamplesPerSec = kRate;
    format.wBitsPerSample = 32;
    // Two channels of 4 bytes make 8 bytes a frame, and so 384000 bytes a second at 48 kHz.
    format.nBlockAlign = 8;
    format.nAvgBytesPerSec = kRate * 8;
    // An auto-reset event that starts unsignalled: each wait that it satisfies also clears it.
    device.bufferDone = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (device.bufferDone == nullptr ||
        ::waveOutOpen(&device.handle, WAVE_MAPPER, &format,
                      reinterpret_cast<DWORD_PTR>(device.bufferDone), 0,
                      CALLBACK_EVENT) != MMSYSERR_NOERROR) {
        LogMessage(LogLevel::Warning, "AUDIO: Failed to initialize playback device");
        // Either step may have failed, so the event is closed only if it was created.
        if (device.bufferDone != nullptr) ::CloseHandle(device.bufferDone);
        device.bufferDone = nullptr;
        device.handle = nullptr;
        return false;
    }
    // Must come before the loop below, whose Fill calls already mix.
    OutputMixer().SetDevice(kRate, kPeriodFrames);
    device.stopping.store(false);
    for (int i = 0; i < kPeriods; ++i) {
        std::vector<float>& buffer = device.buffers[static_cast<std::size_t>(i)];
        // 1024 stereo frames are 2048 floats, or 8192 bytes for the header's length.
        buffer.assign(static_cast<std::size_t>(kPeriodFrames) * 2, 0.0f);
        WAVEHDR& header = device.headers[static_cast<std::size_t>(i)];
        header = WAVEHDR{};
        header.lpData = reinterpret_cast<LPSTR>(buffer.data());
        header.dwBufferLength = static_cast<DWORD>(buffer.size() * sizeof(float));
        ::waveOutPrepareHeader(device.handle, &header, sizeof(header));
        // The first periods are mixed on the calling thread. The mixing thread does not exist yet,
        // so the headers are in use by one thread only.
        Fill(device, header, buffer);
    }
    device.mixer = std::thread(MixLoop, std::ref(device));
    device.ready.store(true);
    LogMessage(LogLevel::Info, "AUDIO: Device initialized successfully");
    LogMessage(LogLevel::Info, "    > Backend:       waveOut");
    LogMessage(LogLevel::Info, "    > Format:        32-bit IEEE Floating Point");
    LogMessage(LogLevel::Info, "    > Channels:      2 -> 2");
    LogMessage(LogLevel::Info, "    > Sample rate:   %d -> %d", kRate, kRate);
    LogMessage(LogLevel::Info, "    > Periods size:  %d", kPeriodFrames);
    return true;
}

void CloseAudio() {
    Device& device = TheDevice();
    if (!device.ready.load()) return;
    // Set before the event is signalled, so the woken thread sees it and leaves without waiting
    // out its 50 ms.
    device.stopping.store(true);
    ::SetEvent(device.bufferDone);
    if (device.mixer.joinable()) device.mixer.join();
    // No period is mixed after the device is reset.
    ::waveOutReset(device.handle);
    // The reset has handed back every queued period; a header still in the queue could not be
    // unprepared.
    for (WAVEHDR& header : device.headers)
        ::waveOutUnprepareHeader(device.handle, &header, sizeof(header));
    ::waveOutClose(device.handle);
    ::CloseHandle(device.bufferDone);
    device.handle = nullptr;
    device.bufferDone = nullptr;
    OutputMixer().Clear();
    device.ready.store(false);
    LogMessage(LogLevel::Info, "AUDIO: Device closed successfully");
}

bool AudioReady() { return TheDevice().ready.load(); }

int AudioRate() { return AudioReady() ? kRate : 0; }

void SetOutputVolume(float volume) {
    // A gain given while the device is closed is dropped.
    if (AudioReady()) TheDevice().masterVolume.store(volume);
}

}  // namespace quorin::core::platform
