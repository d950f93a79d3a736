#pragma once
// The process-wide audio output: one playback device mixing every playing
// track into 32-bit float stereo at the device's own rate. A track is a sound
// (all its frames in memory, converted once to the device format) or a stream
// (a buffer of two halves that its owner refills while it plays). Functions
// may be called from any thread; the device's own thread mixes under the
// output lock, which every function holds only around its table access.
// Files are played through AudioFileStream and LoadSoundFile
// (core/runtime/sound/audio_file_stream.h).

#include <cstdint>

namespace quorin::core::platform {

// Id 0 names no track; functions given an unknown id do nothing and return
// false, 0 or an empty handle.
struct AudioTrack {
    std::uint32_t id = 0;
};

// Opens and starts the device; true at once when already open.
bool OpenAudio();
// Releases the device and frees every track; nothing when closed.
void CloseAudio();
bool AudioReady();
// The device's sample rate; 0 when closed.
int AudioRate();
// The device's master gain, applied after the tap; not clamped.
void SetOutputVolume(float volume);
// Receives every mixed buffer (interleaved stereo, frames, user) on the
// device's thread with the output lock held: it must not call back in here.
// A null function removes it.
void SetOutputTap(void (*tap)(const float*, int, void*), void* user);

// A stream track of two halves, each at least one device period and
// `bufferFrames` frames (a 30th of a second when < 1); stopped, looping.
AudioTrack OpenAudioStream(int sampleRate, int channels, int bitsPerSample, int bufferFrames);
// Refills one played half; more than half the buffer is refused with a warning.
void FeedStream(AudioTrack track, const void* frames, int frameCount);
// The track is a stream and a half may be refilled.
bool StreamWantsData(AudioTrack track);

// A sound from interleaved 32-bit float samples.
AudioTrack LoadSoundSamples(const float* samples, std::uint64_t frameCount, int channels,
                            int sampleRate);
// A sound from interleaved samples of 8 (unsigned), 16 (signed) or 32 (float) bits.
AudioTrack LoadSoundFrames(const void* samples, std::uint64_t frameCount, int bits, int channels,
                           int sampleRate);
// A new sound track sharing the sound's frames; empty for a stream.
AudioTrack ShareSound(AudioTrack sound);
// Removes the track; the handle becomes empty in any case.
void FreeAudioTrack(AudioTrack& track);

// From the first frame, also when already playing.
void PlayTrack(AudioTrack track);
void StopTrack(AudioTrack track);
bool TrackPlaying(AudioTrack track);
void SetTrackVolume(AudioTrack track, float volume);
// -1 left .. +1 right, clamped.
void SetTrackPan(AudioTrack track, float pan);
// Plays at `pitch` times the speed; ignored unless above 0. Pitches do not compound.
void SetTrackPitch(AudioTrack track, float pitch);
void SetTrackLooping(AudioTrack track, bool looping);
// Frames of a sound at the device rate; 0 for a stream.
std::uint64_t TrackFrames(AudioTrack track);

// For owners that refill a stream from elsewhere (AudioFileStream): under the
// output lock, copies the two consumed flags and the buffer size; when
// `atEnd` is set and both halves have played, stops the track and calls
// `onEnd(user)` before the lock is released. False when the track is missing.
bool PollStreamTrack(AudioTrack track, bool atEnd, void (*onEnd)(void*), void* user,
                     bool consumed[2], std::uint32_t& sizeInFrames);

}  // namespace quorin::core::platform
