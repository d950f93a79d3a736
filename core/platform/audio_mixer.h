#pragma once
// The track table and mixing of the audio output, free of any device: the
// device layer (audio_output_sdl.cpp) owns one AudioMixer for the process and
// calls Mix from its thread. Tests drive a mixer of their own directly.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "core/platform/audio_converter.h"

namespace quorin::core::platform {

class AudioMixer {
public:
    AudioMixer();
    ~AudioMixer();
    AudioMixer(const AudioMixer&) = delete;
    AudioMixer& operator=(const AudioMixer&) = delete;

    // The device format tracks convert to; set while no track exists.
    void SetDevice(int rate, int periodFrames);
    int Rate() const { return rate_; }
    // Frees every track; ids keep counting.
    void Clear();

    std::uint32_t OpenStream(int sampleRate, int channels, int bits, int bufferFrames);
    void Feed(std::uint32_t id, const void* frames, int frameCount);
    bool WantsData(std::uint32_t id);
    std::uint32_t LoadFrames(const void* samples, std::uint64_t frameCount, SampleFormat format,
                             int channels, int sampleRate);
    std::uint32_t Share(std::uint32_t id);
    void Free(std::uint32_t id);
    void Play(std::uint32_t id);
    void Stop(std::uint32_t id);
    bool Playing(std::uint32_t id);
    void SetVolume(std::uint32_t id, float volume);
    void SetPan(std::uint32_t id, float pan);
    void SetPitch(std::uint32_t id, float pitch);
    void SetLooping(std::uint32_t id, bool looping);
    std::uint64_t Frames(std::uint32_t id);
    void SetTap(void (*tap)(const float*, int, void*), void* user);
    bool PollStream(std::uint32_t id, bool atEnd, void (*onEnd)(void*), void* user,
                    bool consumed[2], std::uint32_t& sizeInFrames);

    // Fills `out` with `frameCount` mixed stereo frames; allocates nothing.
    void Mix(float* out, int frameCount);

    struct Track;

private:
    std::uint32_t AddTrack(SampleFormat format, int channels, int sampleRate, std::uint32_t size,
                           bool stream, std::shared_ptr<std::vector<std::uint8_t>> data,
                           std::uint64_t frames, float volume);
    Track* Find(std::uint32_t id);
    void FeedLocked(Track& track, const void* frames, int frameCount);
    std::uint64_t ReadTrack(Track& track, std::uint64_t n);
    void MixTrack(Track& track, float* out, int frameCount);

    std::mutex lock_;
    int rate_ = 0;
    int periodFrames_ = 0;
    std::map<std::uint32_t, std::unique_ptr<Track>> tracks_;
    std::vector<Track*> mixList_;
    std::uint32_t nextId_ = 1;
    void (*tap_)(const float*, int, void*) = nullptr;
    void* tapUser_ = nullptr;
    // Fixed staging areas of the mix: input frames in a track's own format,
    // and converted stereo frames.
    alignas(16) std::uint8_t input_[4096];
    float staging_[512 * 2];
};

}  // namespace quorin::core::platform
