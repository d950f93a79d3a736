// The track functions of the audio output over the process's one mixer; the
// device itself is opened in audio_output_sdl.cpp.

#include "core/platform/audio_output.h"

#include "core/platform/audio_mixer.h"

namespace quorin::core::platform {

// Forwards the public track functions to the one AudioMixer of the process, each call naming its
// track by the id in the handle. The functions that create a track first check AudioReady, because
// track data is converted to a device rate that the mixer learns only when the device opens. While
// the device is closed they return an empty handle, whose id is 0. The other functions pass the id
// on without that check.
AudioMixer& OutputMixer() {
    // Lives until process exit; the device layer closes the device first.
    static AudioMixer* mixer = new AudioMixer();
    return *mixer;
}

AudioTrack OpenAudioStream(int sampleRate, int channels, int bitsPerSample, int bufferFrames) {
    if (!AudioReady()) return {};
    return {OutputMixer().OpenStream(sampleRate, channels, bitsPerSample, bufferFrames)};
}

void FeedStream(AudioTrack track, const void* frames, int frameCount) {
    OutputMixer().Feed(track.id, frames, frameCount);
}

bool StreamWantsData(AudioTrack track) { return OutputMixer().WantsData(track.id); }

AudioTrack LoadSoundSamples(const float* samples, std::uint64_t frameCount, int channels,
                            int sampleRate) {
    // Float samples are the 32-bit case of LoadSoundFrames, which also makes the readiness check
    // for both.
    return LoadSoundFrames(samples, frameCount, 32, channels, sampleRate);
}

AudioTrack LoadSoundFrames(const void* samples, std::uint64_t frameCount, int bits, int channels,
                           int sampleRate) {
    if (!AudioReady()) return {};
    return {OutputMixer().LoadFrames(samples, frameCount, SampleFormatOfBits(bits), channels,
                                     sampleRate)};
}

AudioTrack ShareSound(AudioTrack sound) {
    if (!AudioReady()) return {};
    // The new track has its own id, so it is played, stopped and freed apart from the sound it
    // came from.
    return {OutputMixer().Share(sound.id)};
}

void FreeAudioTrack(AudioTrack& track) {
    OutputMixer().Free(track.id);
    // Only this handle is emptied. Copies of it keep the old id, which later tracks do not take
    // over because the mixer's ids keep counting.
    track.id = 0;
}

void PlayTrack(AudioTrack track) { OutputMixer().Play(track.id); }
void StopTrack(AudioTrack track) { OutputMixer().Stop(track.id); }
bool TrackPlaying(AudioTrack track) { return OutputMixer().Playing(track.id); }
void SetTrackVolume(AudioTrack track, float volume) { OutputMixer().SetVolume(track.id, volume); }
void SetTrackPan(AudioTrack track, float pan) { OutputMixer().SetPan(track.id, pan); }
void SetTrackPitch(AudioTrack track, float pitch) { OutputMixer().SetPitch(track.id, pitch); }
void SetTrackLooping(AudioTrack track, bool looping) {
    OutputMixer().SetLooping(track.id, looping);
}
std::uint64_t TrackFrames(AudioTrack track) { return OutputMixer().Frames(track.id); }

void SetOutputTap(void (*tap)(const float*, int, void*), void* user) {
    OutputMixer().SetTap(tap, user);
}

bool PollStreamTrack(AudioTrack track, bool atEnd, void (*onEnd)(void*), void* user,
                     bool consumed[2], std::uint32_t& sizeInFrames) {
    return OutputMixer().PollStream(track.id, atEnd, onEnd, user, consumed, sizeInFrames);
}

}  // namespace quorin::core::platform
