#pragma once
// Sound files played through the audio output: a whole file loaded as a sound
// track, or a file decoded piece by piece into a stream track whose halves
// Update refills. An AudioFileStream is used from one thread.

#include <cstdint>
#include <filesystem>
#include <memory>

#include "core/platform/audio_output.h"

namespace quorin::core::platform {

// A sound track from the whole decoded file; empty when the device is closed
// or the file does not decode.
AudioTrack LoadSoundFile(const std::filesystem::path& path);

class AudioFileStream {
public:
    AudioFileStream();
    AudioFileStream(AudioFileStream&& other) noexcept;
    AudioFileStream& operator=(AudioFileStream&& other) noexcept;
    AudioFileStream(const AudioFileStream&) = delete;
    AudioFileStream& operator=(const AudioFileStream&) = delete;
    ~AudioFileStream();

    // Needs an open device and a file whose length is known; the track starts
    // stopped with both halves empty.
    bool Open(const std::filesystem::path& path, bool loop);
    bool Valid() const;
    void Play();
    // Stops and returns to the start of the file.
    void Stop();
    bool Playing() const;
    void SetVolume(float volume);
    void SetPan(float pan);
    void SetPitch(float pitch);
    std::uint64_t Frames() const;
    // Refills the halves that have played; call once per frame.
    void Update();
    void Close();

    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace quorin::core::platform
