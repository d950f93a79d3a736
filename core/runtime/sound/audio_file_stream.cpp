/*
 * Plays sound files either as one fully decoded track or as a stream fed in halves. A stream owns
 * a decoder and an output track; each Update asks the output which halves have played, decodes
 * that many frames into a scratch buffer and feeds them. A looping stream rewinds in the middle of
 * a half, while a plain one marks itself ended and is reset once its last data has played. Before
 * a successful Open and after Close there is no state, and calls then do nothing or return zero or
 * false.
 */
#include "core/runtime/sound/audio_file_stream.h"

#include <vector>

#include "core/runtime/sound/sound_files.h"

namespace quorin::core::platform {

AudioTrack LoadSoundFile(const std::filesystem::path& path) {
    if (!AudioReady()) return {};
    audio::DecodedSound sound;
    if (!audio::DecodeSoundFile(path, sound)) return {};
    return LoadSoundFrames(sound.samples.data(), sound.frames, sound.bits, sound.channels,
                           sound.rate);
}

// The position is the file frame where the next half begins. The ended flag means the last data
// has been fed, not that it has been heard.
struct AudioFileStream::State {
    std::unique_ptr<audio::SoundStreamDecoder> decoder;
    AudioTrack track;
    bool looping = false;
    bool ended = false;
    std::uint64_t frames = 0;
    std::uint64_t position = 0;
    std::vector<std::uint8_t> scratch;
};

AudioFileStream::AudioFileStream() = default;

AudioFileStream::AudioFileStream(AudioFileStream&& other) noexcept
    : state_(std::move(other.state_)) {}

AudioFileStream& AudioFileStream::operator=(AudioFileStream&& other) noexcept {
    if (this != &other) {
        // State does not free its track when destroyed, so Close must run before the old state is
        // replaced.
        Close();
        state_ = std::move(other.state_);
    }
    return *this;
}

AudioFileStream::~AudioFileStream() { Close(); }

// The previous stream is closed even if this call then fails. State is created last, so a failure
// leaves the object closed.
bool AudioFileStream::Open(const std::filesystem::path& path, bool loop) {
    Close();
    if (!AudioReady()) return false;
    auto decoder = audio::OpenSoundStream(path);
    // Zero frames must be refused, since Update takes the position modulo the frame count.
    if (!decoder || decoder->Frames() == 0) return false;
    const AudioTrack track =
        OpenAudioStream(decoder->Rate(), decoder->Channels(), decoder->Bits(), 0);
    if (track.id == 0) return false;
    state_ = std::make_unique<State>();
    state_->decoder = std::move(decoder);
    state_->track = track;
    state_->looping = loop;
    state_->frames = state_->decoder->Frames();
    return true;
}

bool AudioFileStream::Valid() const { return state_ != nullptr; }

void AudioFileStream::Play() {
    if (state_) PlayTrack(state_->track);
}

// Clearing ended as well lets Update feed data again after the next Play.
void AudioFileStream::Stop() {
    if (!state_) return;
    StopTrack(state_->track);
    state_->decoder->Rewind();
    state_->position = 0;
    state_->ended = false;
}

bool AudioFileStream::Playing() const { return state_ && TrackPlaying(state_->track); }

void AudioFileStream::SetVolume(float volume) {
    if (state_) SetTrackVolume(state_->track, volume);
}

void AudioFileStream::SetPan(float pan) {
    if (state_) SetTrackPan(state_->track, pan);
}

void AudioFileStream::SetPitch(float pitch) {
    if (state_) SetTrackPitch(state_->track, pitch);
}

std::uint64_t AudioFileStream::Frames() const { return state_ ? state_->frames : 0; }

void AudioFileStream::Update() {
    if (!state_) return;
    State& s = *state_;
    bool consumed[2] = {false, false};
    std::uint32_t size = 0;
    if (s.ended) {
        // Once the last data has played: back to the start, stopped.
        PollStreamTrack(
            s.track, true,
            [](void* user) {
                auto* state = static_cast<State*>(user);
                state->ended = false;
                state->position = 0;
                state->decoder->Rewind();
            },
            &s, consumed, size);
        return;
    }
    if (!PollStreamTrack(s.track, false, nullptr, nullptr, consumed, size)) return;
    // Sizes from the track are in frames: 16 bits and 2 channels make 4 bytes each.
    const std::uint64_t frameBytes = static_cast<std::uint64_t>(s.decoder->Bits() / 8) *
                                     static_cast<std::uint64_t>(s.decoder->Channels());
    const std::uint64_t half = size / 2;
    s.scratch.resize(static_cast<std::size_t>(half * frameBytes));
    for (int h = 0; h < 2; ++h) {
        if (!consumed[h]) continue;
        const std::uint64_t remaining = s.frames - s.position;
        // With 500 frames left and a half of 2048, a plain stream wants 500 and a looping one the
        // full 2048: 500 from the end, then 1548 after the rewind.
        const std::uint64_t want = remaining >= half || s.looping ? half : remaining;
        std::uint64_t got = 0;
        bool lastWasEmpty = false;
        while (got < want) {
            const std::uint64_t asked = want - got;
            const std::uint64_t n = s.decoder->Read(s.scratch.data() + got * frameBytes, asked);
            got += n;
            if (n >= asked) continue;
            if (!s.looping) break;
            // A decoder that gives nothing twice running cannot loop.
            if (n == 0 && lastWasEmpty) break;
            lastWasEmpty = n == 0;
            s.decoder->Rewind();
        }
        bool still[2];
        std::uint32_t ignored = 0;
        // Asked again because decoding takes time and the track may no longer want data.
        if (!PollStreamTrack(s.track, false, nullptr, nullptr, still, ignored)) return;
        FeedStream(s.track, s.scratch.data(), static_cast<int>(got));
        // Wraps just as the decoder did: 4096 plus 2048 in a file of 5000 frames gives 1144.
        s.position = (s.position + half) % s.frames;
        // Also true when exactly one half was left. Returning here leaves the other half unfed.
        if (half >= remaining && !s.looping) {
            s.ended = true;
            return;
        }
    }
}

void AudioFileStream::Close() {
    if (!state_) return;
    // The track handle lives in the state, so it is freed before the state goes.
    FreeAudioTrack(state_->track);
    state_.reset();
}

}  // namespace quorin::core::platform
