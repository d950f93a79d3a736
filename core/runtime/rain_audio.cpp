/*
 * Plays rain from two looped recordings, one for open air and one for shelter, and fills in for a
 * loop that could not be opened with noise computed here. Open must have obtained the output track
 * before Update does anything, and Close returns the object to a state from which Open can try
 * again. Each Update eases the rain level and the cover towards their targets, sets the loop
 * volumes from them, moves the thunder cycle on and tops up the noise track. Cover runs from 0 in
 * the open to 1 under shelter and fades between the two sounds.
 */
#include "core/runtime/rain_audio.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <system_error>

#include "core/foundation/libm.h"
#include "core/platform/wall_clock.h"

namespace quorin::core {

namespace {

// xorshift32 with the shifts 13, 17, 5; advances the state.
std::uint32_t Next(std::uint32_t& x) {
    // The state must not be 0, since shifts and exclusive ors would keep it at 0 for good.
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

// The top 24 bits fit a float exactly, so the result is at least 0 and below 1; Signed spans -1 to
// just below 1.
float Unit(std::uint32_t x) { return static_cast<float>(x >> 8) * (1.0f / 16777216.0f); }
float Signed(std::uint32_t x) { return static_cast<float>(x >> 8) * (1.0f / 8388608.0f) - 1.0f; }

}  // namespace

float RainNoise::Draw() { return Signed(Next(state_)); }

void RainNoise::Reset() {
    // A fixed seed, so the same noise sequence starts again after each reset.
    state_ = 0x59217ABC;
    for (auto& channel : channels_) std::fill(std::begin(channel), std::end(channel), 0.0f);
    level_ = 0.0f;
    cover_ = 0.0f;
}

void RainNoise::Generate(float rainLevelTarget, float coverTarget, bool openAirLoopOpen,
                         bool shelteredLoopOpen) {
    for (int frame = 0; frame < kFrames; ++frame) {
        // Eased per sample frame to avoid clicks. At 44100 frames a second the level closes most
        // of the gap in about 0.15 s and the cover in about 0.27 s.
        level_ += (rainLevelTarget - level_) * 0.00015f;
        cover_ += (coverTarget - cover_) * 0.000085f;
        for (int c = 0; c < 2; ++c) {
            float* s = channels_[c];  // fast, slow, medium, drop amplitude, drop phase
            const float white = Draw();
            // Three low-pass filters over the same white noise; the smaller the factor, the duller
            // the sound.
            s[0] += (white - s[0]) * 0.16f;
            s[1] += (white - s[1]) * 0.012f;
            s[2] += (white - s[2]) * 0.047f;
            // A draw lies between -1 and 1, so this passes about 0.15% of the time, some 66 drops
            // a second per channel. Their amplitude falls between 0.025 and 0.075.
            if (Draw() > 0.997f) {
                const float d = Draw();
                s[3] = 0.025f * (d + 1.0f) + 0.025f;
                s[4] = 0.31f;
            } else {
                s[4] += 0.31f;
            }
            // A drop is a tone of about 2.2 kHz that loses half its strength in roughly 77 frames.
            s[3] *= 0.991f;
            const float drop = s[3] * quorin_libm_sinf(s[4]);
            // A part whose recording is open stays silent here, so it is not heard twice.
            const float openAir = openAirLoopOpen
                                      ? 0.0f
                                      : (1.0f - 0.86f * cover_) *
                                            (0.29f * s[0] + 0.075f * white + 0.75f * s[1] + drop);
            const float sheltered =
                shelteredLoopOpen ? 0.0f
                                  : (0.65f * s[2] + 0.8f * s[1] + 0.45f * drop) * cover_ * 0.58f;
            buffer_[2 * frame + c] = std::clamp((openAir + sheltered) * level_, -0.85f, 0.85f);
        }
    }
}

RainAudio::~RainAudio() { Close(); }

float RainAudio::DrawThunder() { return Unit(Next(thunderState_)); }

// Takes the first of the three formats that exists and opens, or returns an empty stream. Volume
// starts at 0 so that nothing sounds before Update sets it.
platform::AudioFileStream RainAudio::Recording(const FileLocator& locator, const char* name,
                                               bool looping) {
    const std::string base = std::string("assets/audio/Chuva/") + name;
    for (const char* extension : {".ogg", ".wav", ".mp3"}) {
        const std::filesystem::path path = PathFromNarrow(FindFilePath(locator, base + extension));
        std::error_code error;
        if (!std::filesystem::is_regular_file(path, error)) continue;
        platform::AudioFileStream stream;
        if (!stream.Open(path, looping)) continue;
        stream.SetVolume(0.0f);
        if (looping) stream.Play();
        return stream;
    }
    return {};
}

void RainAudio::Open(const FileLocator& locator) {
    // A failed attempt is not repeated until Close clears the flag.
    if (track_.id != 0 || attempted_) return;
    attempted_ = true;
    if (!platform::AudioReady() && platform::OpenAudio()) {
        // The scope exists only when the device was opened here; Close uses it to decide whether
        // to close the device.
        scope_ = std::make_unique<DeviceScope>(Device::Audio);
    }
    if (!platform::AudioReady()) return;
    track_ = platform::OpenAudioStream(44100, 2, 32, RainNoise::kFrames);
    if (track_.id == 0) return;
    openAirLoop_ = Recording(locator, "chuva_exterior", true);
    shelteredLoop_ = Recording(locator, "chuva_abrigo", true);
    thunderStream_ = Recording(locator, "trovao", false);
    // Seeded from the clock, so thunder differs from run to run.
    const auto micros = static_cast<std::uint64_t>(platform::WallSeconds() * 1000000.0);
    thunderState_ = static_cast<std::uint32_t>(micros) ^ 0x39A187CBu;
    if (thunderState_ == 0) thunderState_ = 1;
    thunderTimer_ = 0.0f;
    thunderScheduled_ = thunderWaiting_ = false;
    thunderGain_ = thunderPitch_ = 1.0f;
    thunderPan_ = 0.5f;
    platform::PlayTrack(track_);
}

// Starts a cycle with a first wait of 8 to 18 seconds.
void RainAudio::ScheduleThunder() {
    thunderScheduled_ = true;
    thunderWaiting_ = true;
    thunderTimer_ = 8.0f + 10.0f * DrawThunder();
}

void RainAudio::Update(const RainAudioView& view, Vector3 listener, float dt, bool enabled,
                       float volume) {
    if (track_.id == 0) return;
    const float rain = enabled ? view.rainAmount : 0.0f;

    bool requery = true;
    if (view.worldIdentity == lastWorld_ && view.resetGeneration == lastGeneration_) {
        requeryTimer_ -= dt;
        // Shelter is queried four times a second at most in an unchanged world, and at once after
        // a change.
        requery = !(requeryTimer_ > 0.0f);
    } else {
        // Another world or a reset document: the thunder cycle starts over.
        thunderTimer_ = 0.0f;
        thunderScheduled_ = thunderWaiting_ = false;
        thunderStream_.Stop();
    }
    if (requery) {
        lastWorld_ = view.worldIdentity;
        lastGeneration_ = view.resetGeneration;
        requeryTimer_ = 0.25f;
        cover_ = rain > 0.001f && view.shelter ? view.shelter(listener) : 0.0f;
    }

    const float t = dt >= 0.0f ? dt : 0.0f;
    // Makes the easing independent of frame rate: 0.25 s closes 63% of the gap, in one step or in
    // several. A negative or NaN step counts as 0.
    const float k = 1.0f - quorin_libm_expf(-4.0f * t);
    level_ += (std::sqrt(rain) - level_) * k;
    levelCover_ += (cover_ - levelCover_) * k;

    if (openAirLoop_.Valid()) {
        openAirLoop_.SetVolume((1.0f - 0.86f * levelCover_) * (level_ * volume) * 0.52f);
        openAirLoop_.Update();
    }
    if (shelteredLoop_.Valid()) {
        shelteredLoop_.SetVolume(level_ * volume * levelCover_ * 0.52f);
        shelteredLoop_.Update();
    }

    if (thunderStream_.Valid()) {
        if (enabled && view.thunder && rain > 0.001f) {
            thunderStream_.Update();
            auto loudness = [&] {
                return (1.0f - 0.48f * levelCover_) * (0.35f * level_ + 0.25f) *
                       (thunderGain_ * volume);
            };
            thunderStream_.SetVolume(loudness());
            if (thunderStream_.Playing()) {
                if (!thunderScheduled_) {
                    ScheduleThunder();
                } else {
                    // Cleared while the clap sounds, so that its end is noticed below and starts a
                    // new pause of 25 to 65 seconds.
                    thunderWaiting_ = false;
                }
            } else if (!thunderScheduled_) {
                ScheduleThunder();
            } else if (!thunderWaiting_) {
                thunderWaiting_ = true;
                thunderTimer_ = 25.0f + 40.0f * DrawThunder();
            } else {
                // A long hitch takes at most 0.25 s off the wait.
                thunderTimer_ -= std::min(t, 0.25f);
                if (!(thunderTimer_ > 0.0f)) {
                    thunderWaiting_ = false;
                    thunderGain_ = 0.72f + 0.28f * DrawThunder();
                    thunderPitch_ = 0.94f + 0.1f * DrawThunder();
                    thunderPan_ = 0.35f + 0.3f * DrawThunder();
                    thunderStream_.Stop();
                    thunderStream_.SetPitch(thunderPitch_);
                    // The stored pan of 0.35 to 0.65 becomes 0.3 to -0.3.
                    thunderStream_.SetPan(1.0f - 2.0f * thunderPan_);
                    thunderStream_.SetVolume(loudness());
                    thunderStream_.Play();
                }
            }
        } else {
            // Once rain or thunder is off the cycle is forgotten, and the next rain starts with
            // the short first wait.
            if (thunderStream_.Playing()) thunderStream_.Stop();
            thunderStream_.Update();
            thunderStream_.SetVolume(0.0f);
            thunderTimer_ = 0.0f;
            thunderScheduled_ = thunderWaiting_ = false;
        }
    }

    // At most two buffers per call. The targets go in uneased because RainNoise smooths them
    // itself.
    for (int fed = 0; fed < 2 && platform::StreamWantsData(track_); ++fed) {
        const bool openAir = openAirLoop_.Valid();
        const bool sheltered = shelteredLoop_.Valid();
        noise_.Generate(std::sqrt(std::clamp(rain, 0.0f, 1.0f)), std::clamp(cover_, 0.0f, 1.0f),
                        openAir, sheltered);
        platform::FeedStream(track_, noise_.Frames(), RainNoise::kFrames);
    }
    platform::SetTrackVolume(track_, volume);
}

void RainAudio::Close() {
    // Streams and track are released before the device that plays them.
    openAirLoop_.Close();
    shelteredLoop_.Close();
    thunderStream_.Close();
    platform::FreeAudioTrack(track_);
    if (scope_) {
        scope_->Close();
        scope_.reset();
        platform::CloseAudio();
    }
    noise_.Reset();
    thunderTimer_ = 0.0f;
    thunderScheduled_ = thunderWaiting_ = false;
    attempted_ = false;
    requeryTimer_ = 0.0f;
    cover_ = 0.0f;
    level_ = 0.0f;
    levelCover_ = 0.0f;
    lastWorld_ = 0;
}

}  // namespace quorin::core
