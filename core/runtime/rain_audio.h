#pragma once
// The rain ambience the world editor plays while a rainy map is edited: two
// looping recordings (open sky and under a roof) mixed by how sheltered the
// camera is, occasional thunder, and generated rain noise standing in for a
// recording that is missing. Main thread only; it writes one stream track of
// the audio output.

#include <cstdint>
#include <functional>
#include <memory>

#include "core/foundation/math_types.h"
#include "core/gpu_assets/device_session.h"
#include "core/platform/audio_output.h"
#include "core/platform/paths.h"
#include "core/runtime/sound/audio_file_stream.h"

namespace quorin::core {

// What the ambience reads of the shown world each frame.
struct RainAudioView {
    float rainAmount = 0.0f;  // 0 dry .. 1 storm
    bool thunder = false;     // the environment's occasional-thunder switch
    std::uint64_t worldIdentity = 0;
    std::uint64_t resetGeneration = 0;
    // 0 open sky .. 1 fully covered at a point; may be empty.
    std::function<float(const Vector3&)> shelter;
};

// The generated rain: filtered noise with random drops, written as stereo
// frames. Deterministic from its fixed seed.
class RainNoise {
public:
    static constexpr int kFrames = 4096;

    // Fills the buffer with kFrames frames moving toward the target level and
    // cover; a part whose recording is open is left out.
    void Generate(float rainLevelTarget, float coverTarget, bool openAirLoopOpen,
                  bool shelteredLoopOpen);
    const float* Frames() const { return buffer_; }
    void Reset();

private:
    float Draw();  // [-1, 1)

    std::uint32_t state_ = 0x59217ABC;
    // Per channel: fast, slow and medium low-pass states, drop amplitude and phase.
    float channels_[2][5] = {};
    float level_ = 0.0f;
    float cover_ = 0.0f;
    float buffer_[kFrames * 2] = {};
};

class RainAudio {
public:
    RainAudio() = default;
    RainAudio(const RainAudio&) = delete;
    RainAudio& operator=(const RainAudio&) = delete;
    ~RainAudio();

    // Once: opens the audio output when needed, the stream track and the
    // recordings. A failed attempt is not repeated until Close.
    void Open(const FileLocator& locator);
    // The recording "assets/audio/Chuva/<name>" (.ogg, .wav or .mp3), opened
    // at volume 0 and playing when looping; a closed stream when none opens.
    static platform::AudioFileStream Recording(const FileLocator& locator, const char* name,
                                               bool looping);
    // One editor frame: the view, the listener, frame seconds, the enable
    // flag and the volume.
    void Update(const RainAudioView& view, Vector3 listener, float dt, bool enabled, float volume);
    // Frees everything Open made; it can be opened again.
    void Close();

private:
    float DrawThunder();  // [0, 1)
    void ScheduleThunder();

    platform::AudioTrack track_;
    RainNoise noise_;
    platform::AudioFileStream openAirLoop_;
    platform::AudioFileStream shelteredLoop_;
    platform::AudioFileStream thunderStream_;
    std::uint32_t thunderState_ = 0x39A187CB;
    float thunderTimer_ = 0.0f;
    bool thunderScheduled_ = false;
    bool thunderWaiting_ = false;
    float thunderGain_ = 1.0f;
    float thunderPitch_ = 1.0f;
    float thunderPan_ = 0.5f;
    // The audio device's session, held only when this object opened the audio
    // output itself, which Close then closes.
    std::unique_ptr<DeviceScope> scope_;
    bool attempted_ = false;
    float requeryTimer_ = 0.0f;
    float cover_ = 0.0f;
    float level_ = 0.0f;
    float levelCover_ = 0.0f;
    std::uint64_t lastWorld_ = 0;
    std::uint64_t lastGeneration_ = 0;
};

}  // namespace quorin::core
