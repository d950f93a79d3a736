#pragma once
// The game's named sounds. Clips and voices live in an AudioBackend that the
// program embedding the game supplies; without one (the editor and the tools)
// every start is refused and nothing plays, so games run silently there.
// Keyed events are admitted once per tick, so a simulation that re-runs a tick
// (replay, rollback) does not play the same event twice. Game thread only.

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/foundation/math_types.h"

namespace quorin::core {

enum class SoundCategory : std::uint8_t { Efeitos = 0, Ambiente = 1, Musica = 2, Interface = 3 };

// "Efeitos", "Ambiente", "Música", "Interface"; "?" for any other value.
const char* SoundCategoryName(SoundCategory category);

// 0 names no voice.
using SoundVoice = std::uint32_t;

struct SoundParams {
    float volume = 1.0f;  // clamped to 0..1 when applied
    float pitch = 1.0f;   // playback-rate factor, at least 0.01 when applied
    bool loop = false;
    SoundCategory category = SoundCategory::Efeitos;
    int priority = 0;           // higher keeps its voice longer at the cap
    float nearDistance = 2.0f;  // metres of full volume, at least 0.01
    float farDistance = 40.0f;  // metres from which it is silent, at least near
};

// Supplied by the embedding program. Clip ids and voice handles are >= 0;
// negative values report failures.
class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    // False: nothing can play.
    virtual bool Ready() = 0;
    // Given an existing regular file.
    virtual int LoadClip(const std::filesystem::path& file) = 0;
    // The format integer means whatever the backend says; always positive.
    virtual int LoadSamples(const std::vector<float>&, int) { return -1; }
    virtual void ReleaseClip(int clip) = 0;
    virtual int StartVoice(int clip, bool loop) = 0;
    virtual void StopVoice(int handle) = 0;
    // Gain 0..1, pan -1 (left) .. +1 (right), pitch at least 0.01.
    virtual void SetVoice(int handle, float gain, float pan, float pitch) = 0;
    // False once a voice that does not repeat has finished.
    virtual bool VoicePlaying(int handle) = 0;
    // Called at the start of every GameAudio::Update.
    virtual void Update() {}
};

class GameAudio {
public:
    struct Voice {
        SoundVoice id = 0;
        int handle = -1;
        SoundParams params;
        bool positional = false;
        Vector3 position;
        std::uint64_t start = 0;  // start order, earliest smallest
        int clip = -1;
    };

    // The backend is not owned and may be null; a cap below 1 becomes 1.
    GameAudio(AudioBackend* backend, int voiceCap);
    ~GameAudio();
    GameAudio(const GameAudio&) = delete;
    GameAudio& operator=(const GameAudio&) = delete;

    // Another folder resets everything and empties the missing list.
    void UseFolder(const std::filesystem::path& folder);
    const std::filesystem::path& Folder() const { return folder_; }
    bool Preload(const std::string& name);
    // A named clip from sample data; replaces (and stops) an earlier clip of the name.
    bool Register(const std::string& name, const std::vector<float>& samples, int format);

    SoundVoice Play(const std::string& name, const SoundParams& params);
    SoundVoice PlayAt(const std::string& name, Vector3 position, const SoundParams& params);
    // 0 unless the (tick, key) pair is admitted.
    SoundVoice Emit(std::uint64_t tick, std::uint64_t key, const std::string& name,
                    const SoundParams& params);
    SoundVoice EmitAt(std::uint64_t tick, std::uint64_t key, const std::string& name,
                      Vector3 position, const SoundParams& params);

    void Stop(SoundVoice voice);
    void StopAll();
    void StopCategory(SoundCategory category);
    bool Playing(SoundVoice voice) const;
    // A voice started without position stays unpositioned.
    void Move(SoundVoice voice, Vector3 position);
    void SetVolume(SoundVoice voice, float volume);
    // Forward and up are kept only when longer than 0.000001; voices follow at the next Update.
    void SetListener(Vector3 position, Vector3 forward, Vector3 up);
    void SetMasterVolume(float volume);
    // Categories outside 0..3 are ignored.
    void SetCategoryVolume(SoundCategory category, float volume);

    // Drops finished voices and re-applies the rest; once per frame.
    void Update();
    // Forgets voices, clips and admissions; keeps volumes, listener and the
    // missing list.
    void Reset();

    Voice* Find(SoundVoice voice);
    const Voice* Find(SoundVoice voice) const;
    // Once per tick and key; older ticks are refused.
    bool Admit(unsigned long long tick, unsigned long long key);
    // Hits and misses are both cached until Reset or another folder.
    int ClipFor(const std::string& name);
    SoundVoice Start(const std::string& name, const SoundParams& params, bool positional,
                     Vector3 position);
    // (gain, pan) of a source at the position.
    std::pair<float, float> Spatial(Vector3 position, float nearDistance, float farDistance) const;
    void Apply(Voice& voice) const;

    AudioBackend* Backend() const { return backend_; }
    int VoiceCap() const { return voiceCap_; }
    const std::vector<Voice>& Voices() const { return voices_; }
    // Names whose sound failed to load while the backend was ready, each once.
    const std::vector<std::string>& Missing() const { return missing_; }
    float MasterVolume() const { return master_; }
    float CategoryVolume(SoundCategory category) const;

private:
    bool BackendReady() const;
    void StopAndForget(std::size_t index);

    AudioBackend* backend_ = nullptr;
    int voiceCap_ = 1;
    std::filesystem::path folder_;
    std::vector<std::pair<std::string, int>> clips_;
    std::vector<Voice> voices_;
    std::vector<std::string> missing_;
    float master_ = 1.0f;
    float categories_[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    Vector3 listenerPosition_{0.0f, 0.0f, 0.0f};
    Vector3 listenerForward_{0.0f, 0.0f, -1.0f};
    Vector3 listenerUp_{0.0f, 1.0f, 0.0f};
    SoundVoice nextVoice_ = 1;
    std::uint64_t startCounter_ = 0;
    bool admittedAny_ = false;
    std::uint64_t admittedTick_ = 0;
    std::vector<std::uint64_t> admittedKeys_;
};

}  // namespace quorin::core
