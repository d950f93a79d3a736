#pragma once
// The scene text: the one serialised form of a scene, written as version 35,
// 36 or 37 (the lowest that holds the scene) and read whole or refused whole.
// The outline form leaves out the sample values and exists for comparisons.

#include <cstddef>
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/scene/scene.h"
#include "core/scene/scene_text.h"

namespace quorin::core {

// Newest version the writer produces and the reader knows.
inline constexpr int SceneTextVersion = 37;

// The version the writer chooses for this scene: 35, 36 or 37.
int SceneTextVersionFor(const Scene& scene);

void WriteSceneParts(SceneTextOut& out, const Scene& scene, bool withSamples);
void WriteScene(std::ostream& out, const Scene& scene);
void WriteSceneOutline(std::ostream& out, const Scene& scene);
// The full text (with every sample block) as one string.
std::string SceneText(const Scene& scene);
// The text without sample values, for comparisons only; it does not read back.
std::string SceneOutlineText(const Scene& scene);

// Reads one whole scene text; on failure returns false and leaves `target` as it was.
bool ReadScene(std::string_view text, Scene& target);
bool ReadScene(std::istream& in, Scene& target);

// Whether the two scenes' sample arrays write the same text.
bool SameSamples(const Scene& a, const Scene& b);
bool SameSampleText(const SharedGrid<float>& a, const SharedGrid<float>& b);
// Whether `count` samples of two lists write the same text, pair by pair.
bool SameSampleTexts(const float* a, const float* b, std::size_t count);

// Sections of the environment, water, waterfalls, joints and render values.
void WriteWaterSection(SceneTextOut& out, const std::vector<WaterBody>& bodies);
bool ReadWaterSection(SceneTextIn& in, int version, std::vector<WaterBody>& bodies);
void WriteWaterfallSection(SceneTextOut& out, const std::vector<Waterfall>& waterfalls);
bool ReadWaterfallSection(SceneTextIn& in, int version, std::vector<Waterfall>& waterfalls);
void WriteJointSection(SceneTextOut& out, const std::vector<SceneJoint>& joints);
bool ReadJointSection(SceneTextIn& in, std::vector<SceneJoint>& joints);
// `extended` (version 37) adds tint, colour variation, ground blend, coverage and the flag.
void WriteRenderSection(SceneTextOut& out, const Scene& scene, bool extended);
// `keyword`, when not null, is the section word already read.
bool ReadRenderSection(SceneTextIn& in, Scene& scene, int version,
                       const std::string* keyword = nullptr);
// LIGHTING when off its defaults, HAZE when not the legacy haze.
void WriteLighting(SceneTextOut& out, const Environment& environment);
bool ReadLighting(SceneTextIn& in, Environment& environment);
bool ReadHaze(SceneTextIn& in, Environment::Haze& haze);

// The six feature sections: roads, regions, scatter rules, scattered
// instances, doors and buildings.
void WriteFeatures(SceneTextOut& out, const Scene& scene);
void WriteFeatures(std::ostream& out, const Scene& scene);
// Appends what it reads to the scene (doors to its objects); does not undo on failure.
bool ReadFeatures(SceneTextIn& in, Scene& scene);

}  // namespace quorin::core
