/*
 * Plays named sounds through a backend, keeping a table of clips by name and a list of running
 * voices. A start looks up or loads the clip, makes room under the voice cap, starts the backend
 * voice and records it; keyed starts must pass Admit first. Volume, position and listener are
 * combined into gain and pan by Apply, which Update repeats for the voices still running. Voices
 * refer to clips by id, so they are stopped before their clip is released.
 */
#include "core/runtime/game_audio.h"

#include <algorithm>
#include <cmath>
#include <system_error>

#include "core/foundation/vector_ops.h"

namespace quorin::core {
namespace {

// A NaN gain must never reach the backend: it counts as silence.
float Clamp01(float v) {
    // Written as a negated test because NaN fails every ordering comparison; v <= 0.0f would let
    // it through.
    if (!(v > 0.0f)) return 0.0f;
    return v < 1.0f ? v : 1.0f;
}

using vector_ops::Cross;
using vector_ops::Dot;
using vector_ops::Length;

bool IsRegularFile(const std::filesystem::path& path) {
    // The error_code overload turns a file system error into false instead of an exception.
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

// Sound names come from game scripts: a name may reach into subfolders of the
// sound folder, never out of it.
bool StaysInside(const std::filesystem::path& name) {
    // Joining a rooted path with operator/ can discard the folder on the left, so such names are
    // refused along with "..".
    if (name.has_root_name() || name.has_root_directory()) return false;
    for (const auto& part : name) {
        if (part == "..") return false;
    }
    return true;
}

}  // namespace

const char* SoundCategoryName(SoundCategory category) {
    switch (category) {
        case SoundCategory::Efeitos:
            return "Efeitos";
        case SoundCategory::Ambiente:
            return "Ambiente";
        case SoundCategory::Musica:
            return "M\xC3\xBAsica";
        case SoundCategory::Interface:
            return "Interface";
    }
    return "?";
}

GameAudio::GameAudio(AudioBackend* backend, int voiceCap)
    : backend_(backend), voiceCap_(voiceCap < 1 ? 1 : voiceCap) {}

GameAudio::~GameAudio() { Reset(); }

bool GameAudio::BackendReady() const { return backend_ != nullptr && backend_->Ready(); }

void GameAudio::UseFolder(const std::filesystem::path& folder) {
    if (folder == folder_) return;
    // Clips are cached by name alone, so those of the old folder must go before the same names can
    // load from the new one. Registered clips go with them.
    Reset();
    folder_ = folder;
    missing_.clear();
}

bool GameAudio::Preload(const std::string& name) { return ClipFor(name) >= 0; }

bool GameAudio::Register(const std::string& name, const std::vector<float>& samples, int format) {
    if (backend_ == nullptr || !backend_->Ready()) return false;
    if (name.empty() || samples.empty() || format <= 0) return false;
    for (auto& entry : clips_) {
        if (entry.first != name) continue;
        const int old = entry.second;
        // Runs from the back because StopAndForget erases the element and shifts the ones after
        // it.
        for (std::size_t i = voices_.size(); i-- > 0;) {
            if (voices_[i].clip == old) StopAndForget(i);
        }
        if (old >= 0) backend_->ReleaseClip(old);
        // A failed load is stored too, so the name then counts as a cached miss.
        entry.second = backend_->LoadSamples(samples, format);
        return entry.second >= 0;
    }
    const int clip = backend_->LoadSamples(samples, format);
    clips_.emplace_back(name, clip);
    return clip >= 0;
}

SoundVoice GameAudio::Play(const std::string& name, const SoundParams& params) {
    return Start(name, params, false, Vector3{});
}

SoundVoice GameAudio::PlayAt(const std::string& name, Vector3 position, const SoundParams& params) {
    return Start(name, params, true, position);
}

SoundVoice GameAudio::Emit(std::uint64_t tick, std::uint64_t key, const std::string& name,
                           const SoundParams& params) {
    if (!Admit(tick, key)) return 0;
    return Start(name, params, false, Vector3{});
}

SoundVoice GameAudio::EmitAt(std::uint64_t tick, std::uint64_t key, const std::string& name,
                             Vector3 position, const SoundParams& params) {
    if (!Admit(tick, key)) return 0;
    return Start(name, params, true, position);
}

void GameAudio::StopAndForget(std::size_t index) {
    if (backend_ != nullptr) backend_->StopVoice(voices_[index].handle);
    voices_.erase(voices_.begin() + static_cast<std::ptrdiff_t>(index));
}

void GameAudio::Stop(SoundVoice voice) {
    if (voice == 0) return;
    for (std::size_t i = 0; i < voices_.size(); ++i) {
        if (voices_[i].id == voice) {
            StopAndForget(i);
            return;
        }
    }
}

void GameAudio::StopAll() {
    if (backend_ != nullptr) {
        for (const Voice& v : voices_) backend_->StopVoice(v.handle);
    }
    voices_.clear();
}

void GameAudio::StopCategory(SoundCategory category) {
    for (std::size_t i = voices_.size(); i-- > 0;) {
        if (voices_[i].params.category == category) StopAndForget(i);
    }
}

bool GameAudio::Playing(SoundVoice voice) const {
    const Voice* v = Find(voice);
    if (v == nullptr || backend_ == nullptr) return false;
    // The backend is asked because a finished voice stays in the list until the next Update.
    return backend_->VoicePlaying(v->handle);
}

void GameAudio::Move(SoundVoice voice, Vector3 position) {
    Voice* v = Find(voice);
    if (v == nullptr) return;
    v->position = position;
    Apply(*v);
}

void GameAudio::SetVolume(SoundVoice voice, float volume) {
    Voice* v = Find(voice);
    if (v == nullptr) return;
    v->params.volume = volume;
    Apply(*v);
}

void GameAudio::SetListener(Vector3 position, Vector3 forward, Vector3 up) {
    listenerPosition_ = position;
    // A vector of almost no length gives no direction, so the last usable one is kept.
    if (Length(forward) > 0.000001f) listenerForward_ = forward;
    if (Length(up) > 0.000001f) listenerUp_ = up;
}

// Running voices pick up the new value when Update applies them again; the same holds for category
// volumes.
void GameAudio::SetMasterVolume(float volume) { master_ = Clamp01(volume); }

void GameAudio::SetCategoryVolume(SoundCategory category, float volume) {
    const auto index = static_cast<std::uint8_t>(category);
    if (index > 3) return;
    categories_[index] = Clamp01(volume);
}

float GameAudio::CategoryVolume(SoundCategory category) const {
    const auto index = static_cast<std::uint8_t>(category);
    return index <= 3 ? categories_[index] : 1.0f;
}

void GameAudio::Update() {
    if (!BackendReady()) {
        // Without a ready backend the records are dropped with no StopVoice call.
        voices_.clear();
        return;
    }
    backend_->Update();
    for (std::size_t i = 0; i < voices_.size();) {
        if (!backend_->VoicePlaying(voices_[i].handle)) {
            // The index is not advanced, since the next voice has moved into this slot.
            StopAndForget(i);
            continue;
        }
        Apply(voices_[i]);
        ++i;
    }
}

// nextVoice_ and startCounter_ are left running, so an id handed out before the reset does not
// soon name a new voice.
void GameAudio::Reset() {
    if (backend_ != nullptr) {
        for (const Voice& v : voices_) backend_->StopVoice(v.handle);
        voices_.clear();
        for (const auto& entry : clips_) {
            if (entry.second >= 0) backend_->ReleaseClip(entry.second);
        }
    }
    voices_.clear();
    clips_.clear();
    admittedAny_ = false;
    admittedTick_ = 0;
    admittedKeys_.clear();
}

GameAudio::Voice* GameAudio::Find(SoundVoice voice) {
    if (voice == 0) return nullptr;
    for (Voice& v : voices_) {
        if (v.id == voice) return &v;
    }
    return nullptr;
}

const GameAudio::Voice* GameAudio::Find(SoundVoice voice) const {
    return const_cast<GameAudio*>(this)->Find(voice);
}

// Only the keys of the newest admitted tick are remembered, which is enough because older ticks
// are refused outright. After (10, 5) is admitted, a second (10, 5) and any key of tick 9 are
// refused, (10, 6) passes, and the first key of tick 11 replaces the list.
bool GameAudio::Admit(unsigned long long tick, unsigned long long key) {
    if (admittedAny_ && tick < admittedTick_) return false;
    if (admittedAny_ && tick == admittedTick_) {
        if (std::find(admittedKeys_.begin(), admittedKeys_.end(), key) != admittedKeys_.end()) {
            return false;
        }
        admittedKeys_.push_back(key);
        return true;
    }
    admittedTick_ = tick;
    admittedAny_ = true;
    admittedKeys_.assign(1, key);
    return true;
}

// The table is searched first, so a registered clip wins over a file of the same name. Otherwise
// the extensions are tried in order and the first existing file decides: if it fails to load, the
// later ones are not tried.
int GameAudio::ClipFor(const std::string& name) {
    for (const auto& entry : clips_) {
        if (entry.first == name) return entry.second;
    }
    int result = -1;
    const bool ready = BackendReady();
    if (ready && !name.empty() && !folder_.empty()) {
        static const char* const kExtensions[] = {".wav", ".ogg", ".mp3", ".flac"};
        // Going through u8string makes the path read the name as UTF-8 whatever the platform's
        // narrow encoding.
        const std::filesystem::path relative(std::u8string(name.begin(), name.end()));
        for (const char* extension : kExtensions) {
            if (!StaysInside(relative)) break;
            std::filesystem::path candidate = folder_ / relative;
            // Appends rather than replaces, so a name with a dot such as "step.left" becomes
            // "step.left.wav".
            candidate += extension;
            if (IsRegularFile(candidate)) {
                result = backend_->LoadClip(candidate);
                break;
            }
        }
    }
    // The list outlives Reset while the clip table does not, so a name can fail here again and
    // must not be added twice.
    if (result < 0 && ready &&
        std::find(missing_.begin(), missing_.end(), name) == missing_.end()) {
        missing_.push_back(name);
    }
    clips_.emplace_back(name, result);
    return result;
}

SoundVoice GameAudio::Start(const std::string& name, const SoundParams& params, bool positional,
                            Vector3 position) {
    // Tested before ClipFor, which would otherwise cache a miss for a sound that merely could not
    // load yet.
    if (!BackendReady()) return 0;
    const int clip = ClipFor(name);
    if (clip < 0) return 0;
    // Finished voices are dropped first so that they do not count toward the cap.
    Update();
    if (static_cast<int>(voices_.size()) >= voiceCap_ && !voices_.empty()) {
        std::size_t victim = 0;
        // Picks the lowest priority and, among equals, the earliest start. With priorities 1, 0, 0
        // and starts 3, 7, 5 the third voice is chosen; a new sound of priority 0 replaces it, one
        // of priority -1 is refused.
        for (std::size_t i = 1; i < voices_.size(); ++i) {
            const Voice& v = voices_[i];
            const Voice& best = voices_[victim];
            if (v.params.priority < best.params.priority ||
                (v.params.priority == best.params.priority && v.start < best.start)) {
                victim = i;
            }
        }
        if (params.priority < voices_[victim].params.priority) return 0;
        StopAndForget(victim);
    }
    const int handle = backend_->StartVoice(clip, params.loop);
    if (handle < 0) return 0;
    const SoundVoice id = nextVoice_;
    // Wraps to 1, because 0 means no voice.
    nextVoice_ = id == 0xFFFFFFFFu ? 1u : id + 1u;
    Voice voice;
    voice.id = id;
    voice.handle = handle;
    voice.params = params;
    voice.positional = positional;
    voice.position = position;
    voice.start = startCounter_++;
    voice.clip = clip;
    // Applied at once so the voice does not run with the backend's own settings until the next
    // Update.
    Apply(voice);
    voices_.push_back(voice);
    return id;
}

// Gain is full up to the near distance, then falls as near / r, and over the last quarter of the
// range is also faded linearly to reach zero at the far distance. With near 2 and far 40, r = 10
// gives 0.2, and r = 35 gives 2/35 x 5/10, about 0.029.
std::pair<float, float> GameAudio::Spatial(Vector3 position, float nearDistance,
                                           float farDistance) const {
    const float nearD = nearDistance >= 0.01f ? nearDistance : 0.01f;
    // The far distance ends up at least 0.01, so the fade's divisor, a quarter of it, stays above
    // zero.
    const float farD = farDistance >= nearD ? farDistance : nearD;
    const float fadeStart = 0.75f * farD;
    const Vector3 d{position.x - listenerPosition_.x, position.y - listenerPosition_.y,
                    position.z - listenerPosition_.z};
    const float r = Length(d);
    float gain = 0.0f;
    // A NaN distance passes this test, but Clamp01 then turns the gain into 0 and the pan stays 0.
    if (!(r >= farD)) {
        float base = r <= nearD ? 1.0f : nearD / r;
        if (r > fadeStart) base = base * (farD - r) / (farD - fadeStart);
        gain = Clamp01(base);
    }
    float pan = 0.0f;
    if (r > 0.0001f) {
        // With the default listener, forward -z and up +y, this points along +x, so a source there
        // gets pan +1. When forward and up are parallel there is no right side and the pan stays
        // centred.
        const Vector3 right = Cross(listenerForward_, listenerUp_);
        const float rightLength = Length(right);
        if (rightLength > 0.000001f) {
            const Vector3 unit{right.x / rightLength, right.y / rightLength, right.z / rightLength};
            pan = std::clamp(Dot(unit, d) / r, -1.0f, 1.0f);
        }
    }
    return {gain, pan};
}

void GameAudio::Apply(Voice& voice) const {
    if (backend_ == nullptr) return;
    // The volumes multiply: master 0.5, category 0.8 and voice 0.5 give 0.2 before distance is
    // counted.
    float g = master_ * CategoryVolume(voice.params.category) * Clamp01(voice.params.volume);
    float pan = 0.0f;
    if (voice.positional) {
        const auto [a, p] =
            Spatial(voice.position, voice.params.nearDistance, voice.params.farDistance);
        g = g * a;
        pan = p;
    }
    // The comparison also sends a NaN pitch to 0.01.
    const float pitch = voice.params.pitch >= 0.01f ? voice.params.pitch : 0.01f;
    backend_->SetVoice(voice.handle, Clamp01(g), pan, pitch);
}

}  // namespace quorin::core
