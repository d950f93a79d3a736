#include "core/world/character_models.h"

#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "asset_pipeline/asset_library.h"
#include "core/gpu_assets/device_session.h"
#include "core/platform/paths.h"
#include "core/world/world_runtime.h"

namespace quorin::core {
namespace {

// The clip index of the name: the first animation whose name (at most 32
// bytes) equals it, else the first animation.
int ClipIndex(const ModelAnimation* animations, int count, const std::string& name) {
    if (name.empty()) return 0;
    for (int i = 0; i < count; ++i) {
        const char* text = animations[i].name;
        const std::string_view clip(text, strnlen(text, sizeof animations[i].name));
        if (clip == name) return i;
    }
    return 0;
}

// The frame shown `seconds` into a clip of `frames` frames; a negative or
// unusable time shows the first frame.
int ClipFrame(float seconds, float speed, int frames) {
    const float at = seconds * speed * kCharacterFramesPerSecond;
    if (!(at > 0.0f) || !std::isfinite(at)) return 0;
    return static_cast<int>(std::trunc(std::fmod(at, static_cast<float>(frames))));
}

}  // namespace

void CharacterInstance::Release() {
    if (shared) {
        // The meshes and clips stay with the catalogue entry.
        ReleaseSharedModel(model);
    } else {
        if (animations != nullptr) UnloadModelFileAnimations(animations, animationCount);
        if (model.meshCount > 0 || model.materialCount > 0) ReleaseModel(model, 0);
    }
    shared = false;
    model = Model{};
    animations = nullptr;
    animationCount = 0;
    lastTime = -1.0f;
    walkTime = 0.0f;
    clipTime = 0.0f;
    clip = -1;
}

Model* WorldRuntime::CharacterModel(const SceneObject& object, Model* model, float time) {
    if (!object.character) return model;
    const SceneAsset* entry = FindAsset(object.asset);
    if (entry == nullptr || !entry->character) return model;
    CharacterInstance& instance = characters.try_emplace(object.id).first->second;

    if (instance.assetId != object.asset || instance.modelPath != entry->characterModel ||
        instance.libraryRevision != library.revision ||
        instance.loadGeneration != entry->loadGeneration) {
        // The new keys are kept also when no model can be had, so a failed
        // load is tried again only when one of them changes.
        instance.Release();
        instance.assetId = object.asset;
        instance.modelPath = entry->characterModel;
        instance.libraryRevision = library.revision;
        instance.loadGeneration = entry->loadGeneration;
        if (!instance.modelPath.empty()) {
            const std::string name = platform::NarrowPath(instance.modelPath);
            if (name.empty()) return model;
            instance.model = LoadModelFile(name.c_str());
            if (instance.model.meshCount <= 0) {
                instance.Release();
                return model;
            }
            instance.animations = LoadModelFileAnimations(name.c_str(), &instance.animationCount);
        } else {
            if (!entry->loaded || entry->model.meshCount < 1 || entry->model.boneCount < 1) {
                return model;
            }
            instance.model = ShareSkinnedModel(entry->model);
            instance.shared = true;
            instance.animations = entry->animations;
            instance.animationCount = entry->animationCount;
        }
    }
    if (instance.model.meshCount <= 0) return model;

    if (instance.lastTime >= 0.0f && time > instance.lastTime && object.animate) {
        const float step = time - instance.lastTime;
        instance.walkTime += step;
        instance.clipTime += step;
    }

    const bool walksNow = walking && object.roamRadius > 0.0f && object.walkSpeed > 0.0f &&
                          object.animate && object.parent == 0 &&
                          object.body == SceneObject::BodyNone;
    const std::string* name = !object.walkAnimation.empty() && walksNow ? &object.walkAnimation
                                                                        : &object.initialAnimation;
    if (previewObject == object.id && !previewClip.empty()) name = &previewClip;

    if (instance.animations == nullptr || instance.animationCount <= 0) {
        instance.lastTime = time;
        return &instance.model;
    }
    const int c = ClipIndex(instance.animations, instance.animationCount, *name);
    const ModelAnimation& animation = instance.animations[c];
    if (animation.frameCount <= 0) {
        instance.lastTime = time;
        return &instance.model;
    }

    // A clip change restarts the clip; an unchanged clip moves only while the
    // object animates and time went on, otherwise it keeps its last pose.
    bool pose = false;
    float at = 0.0f;
    if (c != instance.clip) {
        instance.clipTime = 0.0f;
        pose = true;
    } else if (object.animate && time != instance.lastTime) {
        at = instance.clipTime;
        pose = true;
    }
    if (pose) {
        const int frame = ClipFrame(at, object.animationSpeed, animation.frameCount);
        if (SkinsOnGpu(instance.model)) {
            PoseModelBones(instance.model, animation, frame);
        } else {
            PoseModel(instance.model, animation, frame);
        }
        instance.clip = c;
    }
    instance.lastTime = time;
    return &instance.model;
}

}  // namespace quorin::core
