#pragma once
// One posed model per placed character object, so that several copies of one
// character can stand in different poses: either the character file's own
// model and clips, or a copy sharing the catalogue entry's meshes and clips
// that owns only its bone matrices. The world runtime keeps them by object id
// and remakes one whenever the object's asset, the entry's character file,
// the library's revision or the entry's load generation changes. Main thread
// only: instances hold GPU models.

#include <cstdint>
#include <filesystem>
#include <string>

#include "core/gpu_assets/model.h"

namespace quorin::core {

struct CharacterInstance {
    // The model shares the entry's meshes and clips instead of being loaded
    // from the character file.
    bool shared = false;
    std::uint32_t loadGeneration = 0;      // the entry's, when the instance was (re)made
    Model model{};                         // no meshes when none could be had
    ModelAnimation* animations = nullptr;  // owned unless shared
    int animationCount = 0;
    std::string assetId;                // the object's asset id when made
    std::filesystem::path modelPath;    // the entry's character file; empty for a packaged rig
    std::uint64_t libraryRevision = 0;  // the library's revision when made
    float lastTime = -1.0f;  // seconds; the time of the last call that had a model to show
    float walkTime = 0.0f;   // seconds spent animating; drives the walking path
    float clipTime = 0.0f;   // seconds into the current clip
    int clip = -1;           // the clip last posed

    CharacterInstance() = default;
    ~CharacterInstance() { Release(); }
    CharacterInstance(const CharacterInstance&) = delete;
    CharacterInstance& operator=(const CharacterInstance&) = delete;

    // Frees what the instance loaded and resets its model and clocks; the four
    // keys stay, so a failed load is not tried again until one of them changes.
    void Release();
};

// Frames per second of clip playback: the single-precision value of 1000 / 17.
inline constexpr float kCharacterFramesPerSecond = 58.8235283f;

}  // namespace quorin::core
