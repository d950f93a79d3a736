/*
 * Keeps a set of sound tracks and sums the playing ones into a float stereo buffer. Samples are
 * converted to the device rate once, when loaded, while streams hold raw frames in a two-half ring
 * that the feeder fills and the mixer empties. For playback, Mix calls MixTrack, which draws
 * frames through ReadTrack, runs them through the track's converter and adds them with volume and
 * pan gains. One mutex guards the track map and the mix list, and SetDevice must give a rate
 * before tracks can be made.
 */
#include "core/platform/audio_mixer.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "core/platform/log.h"

namespace quorin::core::platform {

struct AudioMixer::Track {
    // Shared between a sample and the tracks that Share makes from it, so the bytes live until the
    // last of them is freed.
    std::shared_ptr<std::vector<std::uint8_t>> data;
    AudioConverter converter;
    SampleFormat format = SampleFormat::F32;
    int channels = 0;
    int frameBytes = 0;
    float volume = 1.0f;
    float pitch = 1.0f;
    // Weight of the left side, from 0 to 1, not the pan value a caller passes; 0.5 is the middle.
    float pan = 0.5f;
    bool playing = false;
    bool looping = false;
    bool stream = false;
    // True means the half has been played out and may be filled. Both start true, so a new stream
    // wants data at once.
    bool halfConsumed[2] = {true, true};
    // Counted in frames across the whole buffer, so in a stream of 2048 frames a cursor of 1024
    // stands at the start of the second half.
    std::uint32_t cursor = 0;
    std::uint32_t sizeInFrames = 0;
    // What Frames reports: the converted length of a sample, and 0 for a stream. The buffer's
    // length is sizeInFrames.
    std::uint64_t frames = 0;
};

namespace {

// Unsigned 8-bit sound rests at 128, which the converter maps to 0.0; for the other formats zero
// bytes are zero samples.
std::uint8_t SilenceByte(SampleFormat format) { return format == SampleFormat::U8 ? 0x80 : 0; }

}  // namespace

AudioMixer::AudioMixer() = default;

// Defined here because destroying the map's unique_ptr values needs the complete Track type.
AudioMixer::~AudioMixer() = default;

// Tracks that exist already keep the output rate their converter was set up with.
void AudioMixer::SetDevice(int rate, int periodFrames) {
    std::lock_guard<std::mutex> guard(lock_);
    rate_ = rate;
    periodFrames_ = periodFrames;
}

void AudioMixer::Clear() {
    // Declared outside the locked block so that the tracks are destroyed after the lock is
    // released and Mix does not wait for it.
    std::map<std::uint32_t, std::unique_ptr<Track>> gone;
    {
        std::lock_guard<std::mutex> guard(lock_);
        mixList_.clear();
        gone.swap(tracks_);
        rate_ = 0;
        periodFrames_ = 0;
    }
}

// The caller must hold lock_, and go on holding it while using the pointer, since Free could
// destroy the track otherwise.
AudioMixer::Track* AudioMixer::Find(std::uint32_t id) {
    const auto it = tracks_.find(id);
    return it == tracks_.end() ? nullptr : it->second.get();
}

// Returns 0 on failure. A null `data` makes a buffer of silence of `size` frames. The lock is
// taken only for the final insertion, so callers must not hold it, and allocation does not hold up
// Mix.
std::uint32_t AudioMixer::AddTrack(SampleFormat format, int channels, int sampleRate,
                                   std::uint32_t size, bool stream,
                                   std::shared_ptr<std::vector<std::uint8_t>> data,
                                   std::uint64_t frames, float volume) {
    auto track = std::make_unique<Track>();
    track->volume = volume;
    track->frames = frames;
    track->format = format;
    track->channels = channels;
    track->frameBytes = channels * BytesPerSample(format);
    // One frame must fit the mixer's input staging area.
    if (track->frameBytes > static_cast<int>(sizeof input_) ||
        !track->converter.Init(format, channels, sampleRate, rate_)) {
        LogMessage(LogLevel::Warning, "AUDIO: Failed to create data conversion pipeline");
        return 0;
    }
    track->stream = stream;
    // A stream must loop, or ReadTrack would stop it at the end of the first half it plays out.
    track->looping = stream;
    track->sizeInFrames = size;
    if (data) {
        track->data = std::move(data);
    } else {
        try {
            track->data = std::make_shared<std::vector<std::uint8_t>>(
                static_cast<std::size_t>(size) * static_cast<std::size_t>(track->frameBytes),
                SilenceByte(format));
        } catch (const std::bad_alloc&) {
            return 0;
        }
    }
    std::lock_guard<std::mutex> guard(lock_);
    const std::uint32_t id = nextId_++;
    // The raw pointer goes in before the move empties `track`; it stays valid because the map owns
    // the same heap object.
    mixList_.push_back(track.get());
    tracks_.emplace(id, std::move(track));
    return id;
}

std::uint32_t AudioMixer::OpenStream(int sampleRate, int channels, int bits, int bufferFrames) {
    if (rate_ <= 0 || sampleRate < 1 || channels < 1) return 0;
    if (bufferFrames < 1) bufferFrames = rate_ / 30;
    // A half holds at least one device period. At rate 48000 with no size given it is 1600 frames,
    // so the ring has 3200; the limit below keeps that doubled count within 32 bits.
    const std::uint64_t half = static_cast<std::uint64_t>(std::max(bufferFrames, periodFrames_));
    if (half == 0 || half > std::numeric_limits<std::uint32_t>::max() / 2) return 0;
    return AddTrack(SampleFormatOfBits(bits), channels, sampleRate,
                    static_cast<std::uint32_t>(2 * half), true, nullptr, 0, 1.0f);
}

// Fills one free half per call and drops the data when neither is free. With both free, writing
// restarts at half 0 and the cursor goes back with it, so that playback meets the new data first.
void AudioMixer::FeedLocked(Track& track, const void* frames, int frameCount) {
    if (!track.halfConsumed[0] && !track.halfConsumed[1]) return;
    int target = 0;
    if (track.halfConsumed[0] && track.halfConsumed[1]) {
        track.cursor = 0;
    } else {
        target = track.halfConsumed[0] ? 0 : 1;
    }
    const std::uint32_t half = track.sizeInFrames / 2;
    if (frameCount < 0 || static_cast<std::uint32_t>(frameCount) > half) {
        LogMessage(LogLevel::Warning, "STREAM: Attempting to write too many frames to buffer");
        return;
    }
    const std::size_t frameBytes = static_cast<std::size_t>(track.frameBytes);
    std::uint8_t* start = track.data->data() + static_cast<std::size_t>(target) * half * frameBytes;
    const std::size_t bytes = static_cast<std::size_t>(frameCount) * frameBytes;
    if (bytes > 0) std::memcpy(start, frames, bytes);
    // A short feed is padded: 600 frames into a half of 1024 leave 424 of silence. Even a feed of
    // 0 frames marks the half as filled.
    std::memset(start + bytes, SilenceByte(track.format), half * frameBytes - bytes);
    track.halfConsumed[target] = false;
}

void AudioMixer::Feed(std::uint32_t id, const void* frames, int frameCount) {
    std::lock_guard<std::mutex> guard(lock_);
    Track* track = Find(id);
    if (track == nullptr || !track->stream) return;
    if (frames == nullptr && frameCount > 0) return;
    FeedLocked(*track, frames, frameCount);
}

bool AudioMixer::WantsData(std::uint32_t id) {
    std::lock_guard<std::mutex> guard(lock_);
    Track* track = Find(id);
    return track != nullptr && track->stream && (track->halfConsumed[0] || track->halfConsumed[1]);
}

std::uint32_t AudioMixer::LoadFrames(const void* samples, std::uint64_t frameCount,
                                     SampleFormat format, int channels, int sampleRate) {
    if (rate_ <= 0 || samples == nullptr || frameCount == 0 || channels <= 0 || sampleRate <= 0)
        return 0;
    AudioConverter converter;
    if (!converter.Init(format, channels, sampleRate, rate_)) return 0;
    // Count the frames the conversion makes, then make them.
    const std::uint64_t frameBytes = static_cast<std::uint64_t>(channels) * BytesPerSample(format);
    std::uint64_t n = frameCount;
    if (sampleRate != rate_) {
        // Counting runs on a copy, so the real converter still stands at its starting position for
        // the pass that writes the data.
        AudioConverter counter = converter;
        n = 0;
        const auto* bytes = static_cast<const std::uint8_t*>(samples);
        float scratch[2 * 256];
        std::uint64_t at = 0;
        while (at < frameCount) {
            std::uint64_t taken = std::min<std::uint64_t>(frameCount - at, 4096);
            const std::uint64_t made =
                counter.Process(bytes + at * frameBytes, taken, scratch, 256);
            n += made;
            at += taken;
            if (taken == 0 && made == 0) break;
        }
    }
    // Track sizes are 32-bit frame counts, so a longer result is refused.
    if (n < 1 || n > std::numeric_limits<std::uint32_t>::max()) return 0;
    std::shared_ptr<std::vector<std::uint8_t>> data;
    try {
        // Eight bytes a frame: two 32-bit floats.
        data = std::make_shared<std::vector<std::uint8_t>>(static_cast<std::size_t>(n) * 8, 0);
    } catch (const std::bad_alloc&) {
        return 0;
    } catch (const std::length_error&) {
        return 0;
    }
    std::uint64_t taken = frameCount;
    const std::uint64_t made =
        converter.Process(samples, taken, reinterpret_cast<float*>(data->data()), n);
    return AddTrack(SampleFormat::F32, 2, rate_, static_cast<std::uint32_t>(n), false,
                    std::move(data), made, 1.0f);
}

// Streams are refused, since their buffer is rewritten during playback. The new track takes over
// the volume but starts with default pan, pitch and looping.
std::uint32_t AudioMixer::Share(std::uint32_t id) {
    std::shared_ptr<std::vector<std::uint8_t>> data;
    float volume = 1.0f;
    std::uint64_t frames = 0;
    std::uint32_t size = 0;
    int rate = 0;
    {
        std::lock_guard<std::mutex> guard(lock_);
        Track* source = Find(id);
        if (source == nullptr || source->stream) return 0;
        data = source->data;
        volume = source->volume;
        frames = source->frames;
        size = source->sizeInFrames;
        rate = rate_;
    }
    // The lock has been released by now, as it must be: AddTrack takes the same non-recursive
    // mutex.
    if (rate <= 0) return 0;
    return AddTrack(SampleFormat::F32, 2, rate, size, false, std::move(data), frames, volume);
}

// The track leaves both the map and the mix list under the lock, so Mix cannot meet a dangling
// pointer; its memory is released after the lock.
void AudioMixer::Free(std::uint32_t id) {
    std::unique_ptr<Track> gone;
    {
        std::lock_guard<std::mutex> guard(lock_);
        const auto it = tracks_.find(id);
        if (it == tracks_.end()) return;
        gone = std::move(it->second);
        tracks_.erase(it);
        mixList_.erase(std::find(mixList_.begin(), mixList_.end(), gone.get()));
    }
}

// Starts from the beginning even if the track is already playing. The filled halves of a stream
// are left alone, so data fed before Play is heard.
void AudioMixer::Play(std::uint32_t id) {
    std::lock_guard<std::mutex> guard(lock_);
    if (Track* track = Find(id)) {
        track->cursor = 0;
        track->playing = true;
    }
}

namespace {

void StopLocked(AudioMixer::Track& track);

}  // namespace

void AudioMixer::Stop(std::uint32_t id) {
    std::lock_guard<std::mutex> guard(lock_);
    if (Track* track = Find(id)) StopLocked(*track);
}

bool AudioMixer::Playing(std::uint32_t id) {
    std::lock_guard<std::mutex> guard(lock_);
    const Track* track = Find(id);
    return track != nullptr && track->playing;
}

void AudioMixer::SetVolume(std::uint32_t id, float volume) {
    std::lock_guard<std::mutex> guard(lock_);
    if (Track* track = Find(id)) track->volume = volume;
}

void AudioMixer::SetPan(std::uint32_t id, float pan) {
    // Pan -1 gives weight 1, all left; 0 gives 0.5; 1 gives 0, all right. Values outside that
    // range are clamped.
    const float weight = std::clamp(0.5f - 0.5f * pan, 0.0f, 1.0f);
    std::lock_guard<std::mutex> guard(lock_);
    if (Track* track = Find(id)) track->pan = weight;
}

void AudioMixer::SetPitch(std::uint32_t id, float pitch) {
    if (!(pitch > 0.0f)) return;
    std::lock_guard<std::mutex> guard(lock_);
    Track* track = Find(id);
    if (track == nullptr) return;
    // Pitch works by lowering the output rate: 48000 at pitch 2 becomes 24000, so each frame put
    // out steps over twice as much input. Starting from the configured rate keeps repeated calls
    // from compounding.
    const float rate = static_cast<float>(track->converter.ConfiguredOutputRate()) / pitch;
    const double whole = rate < 2147483647.0f ? static_cast<double>(rate) : 2147483647.0;
    track->converter.SetRate(track->converter.InputRate(), static_cast<int>(whole));
    track->pitch = pitch;
}

void AudioMixer::SetLooping(std::uint32_t id, bool looping) {
    std::lock_guard<std::mutex> guard(lock_);
    if (Track* track = Find(id)) track->looping = looping;
}

std::uint64_t AudioMixer::Frames(std::uint32_t id) {
    std::lock_guard<std::mutex> guard(lock_);
    const Track* track = Find(id);
    return track != nullptr ? track->frames : 0;
}

// The tap runs inside Mix with the lock held, so it must not call back into the mixer. Once this
// returns, the former tap is no longer running.
void AudioMixer::SetTap(void (*tap)(const float*, int, void*), void* user) {
    std::lock_guard<std::mutex> guard(lock_);
    tap_ = tap;
    tapUser_ = tap != nullptr ? user : nullptr;
}

bool AudioMixer::PollStream(std::uint32_t id, bool atEnd, void (*onEnd)(void*), void* user,
                            bool consumed[2], std::uint32_t& sizeInFrames) {
    std::lock_guard<std::mutex> guard(lock_);
    Track* track = Find(id);
    if (track == nullptr) return false;
    consumed[0] = track->halfConsumed[0];
    consumed[1] = track->halfConsumed[1];
    sizeInFrames = track->sizeInFrames;
    // The end counts once the source is finished and both halves are played out. The callback runs
    // under the lock and must not call the mixer's locking methods; it comes again on each later
    // poll that finds the same state.
    if (atEnd && consumed[0] && consumed[1]) {
        StopLocked(*track);
        if (onEnd != nullptr) onEnd(user);
    }
    return true;
}

namespace {

// Does nothing to a track that is not playing, so a stream fed before its first Play keeps its
// data. Otherwise both halves are given up and the next feed starts at half 0.
void StopLocked(AudioMixer::Track& track) {
    if (!track.playing) return;
    track.playing = false;
    track.cursor = 0;
    track.halfConsumed[0] = track.halfConsumed[1] = true;
}

}  // namespace

// Copies up to n frames from the cursor into input_, going over the half or buffer end where
// needed. In a stream of 2048 with cursor 900, asking for 300 takes 124, frees half 0, then takes
// 176 from half 1 and leaves the cursor at 1200.
std::uint64_t AudioMixer::ReadTrack(Track& track, std::uint64_t n) {
    const std::uint32_t size = track.sizeInFrames;
    // A buffer of one frame has no halves; h stays 1 there so that the division below is defined.
    const std::uint32_t h = size > 1 ? size / 2 : size;
    if (size == 0 || track.cursor / h > 1) return 0;
    std::uint32_t cur = track.cursor / h;
    bool copy[2] = {track.halfConsumed[0], track.halfConsumed[1]};
    const std::size_t frameBytes = static_cast<std::size_t>(track.frameBytes);
    std::uint64_t got = 0;
    for (;;) {
        std::uint64_t avail = 0;
        if (track.stream) {
            if (copy[cur] || got == n) break;
            avail = h - (track.cursor - h * cur);
        } else {
            if (got >= n) break;
            avail = size - track.cursor;
        }
        const std::uint64_t k = std::min(n - got, avail);
        std::memcpy(input_ + got * frameBytes, track.data->data() + track.cursor * frameBytes,
                    static_cast<std::size_t>(k) * frameBytes);
        // Worked out before `got` grows: true when the request ends short of the half or buffer
        // end, so nothing has been played out. Landing exactly on the end counts as reaching it.
        const bool inside = n - got < avail;
        got += k;
        track.cursor = static_cast<std::uint32_t>((track.cursor + k) % size);
        if (inside) continue;
        track.halfConsumed[cur] = true;
        copy[cur] = true;
        if (!track.looping) {
            StopLocked(track);
            break;
        }
        cur = (cur + 1) % 2;
    }
    if (got < n) {
        std::memset(input_ + got * frameBytes, SilenceByte(track.format),
                    static_cast<std::size_t>(n - got) * frameBytes);
        // A starved stream reports the silence as frames read and so plays on quietly, while a
        // sample reports its true count, which tells MixTrack that it ended.
        if (track.stream) return n;
    }
    return got;
}

void AudioMixer::MixTrack(Track& track, float* out, int frameCount) {
    // At least 1, because AddTrack turns away formats whose single frame is larger than input_.
    const std::uint64_t inputCap = sizeof input_ / static_cast<std::uint64_t>(track.frameBytes);
    int done = 0;
    int idle = 0;  // repeats that neither took nor made a frame
    while (done < frameCount) {
        int left = frameCount - done;
        for (;;) {
            // At most 512 frames a pass, so staging_ needs room for 1024 floats.
            const int chunk = std::min(left, 512);
            int produced = 0;
            std::uint64_t takenTotal = 0;
            for (;;) {
                const std::uint64_t need =
                    std::min(track.converter.RequiredInputFrames(
                                 static_cast<std::uint64_t>(chunk - produced)),
                             inputCap);
                const std::uint64_t got = ReadTrack(track, need);
                std::uint64_t taken = got;
                const std::uint64_t made =
                    track.converter.Process(input_, taken, staging_ + 2 * produced,
                                            static_cast<std::uint64_t>(chunk - produced));
                produced += static_cast<int>(made);
                takenTotal += taken;
                // Goes round again only when inputCap cut the read short and the chunk is not yet
                // full. Taking less than was needed means the track ran out.
                if (taken < need || (taken == 0 && made == 0) || produced == chunk) break;
            }
            if (produced > 0) {
                idle = 0;
                const float p = track.pan, v = track.volume;
                // At volume 1 a centred track gets 2.75 * 0.25 = 0.6875 on both sides; with p = 1
                // the left gain is 1 and the right 0.
                const float leftGain = (3.0f - p * p) * (p * (v * 0.5f));
                const float rightGain =
                    (3.0f - (1.0f - p) * (1.0f - p)) * ((1.0f - p) * (v * 0.5f));
                float* o = out + static_cast<std::size_t>(done) * 2;
                const float* s = staging_;
                int i = 0;
                // Two frames a turn, with an odd last one handled below. Adding to `out` is what
                // lets the tracks sum.
                for (; i + 1 < produced; i += 2) {
                    o[2 * i] = s[2 * i] * leftGain + o[2 * i];
                    o[2 * i + 1] = s[2 * i + 1] * rightGain + o[2 * i + 1];
                    o[2 * i + 2] = s[2 * i + 2] * leftGain + o[2 * i + 2];
                    o[2 * i + 3] = s[2 * i + 3] * rightGain + o[2 * i + 3];
                }
                if (i < produced) {
                    o[2 * i] = s[2 * i] * leftGain + o[2 * i];
                    o[2 * i + 1] = s[2 * i + 1] * rightGain + o[2 * i + 1];
                }
                left -= produced;
                // ReadTrack may have stopped the track at its end; checking after the mixing lets
                // its last frames be heard.
                if (!track.playing) return;
                done += produced;
                if (produced < chunk) {
                    if (!track.looping) {
                        StopLocked(track);
                        return;
                    }
                    track.cursor = 0;
                }
                if (left > 0) continue;
                break;
            }
            if (!track.playing) return;
            if (!track.looping) {
                StopLocked(track);
                return;
            }
            track.cursor = 0;
            // A looping track that gives nothing at all would spin here.
            if (takenTotal == 0 && ++idle >= 2) return;
        }
    }
}

void AudioMixer::Mix(float* out, int frameCount) {
    if (frameCount <= 0) return;
    // MixTrack only adds, so the buffer has to start at zero; with nothing playing it stays
    // silent.
    std::memset(out, 0, static_cast<std::size_t>(frameCount) * 2 * sizeof(float));
    std::lock_guard<std::mutex> guard(lock_);
    for (Track* track : mixList_)
        if (track->playing) MixTrack(*track, out, frameCount);
    if (tap_ != nullptr) tap_(out, frameCount, tapUser_);
}

}  // namespace quorin::core::platform
