#pragma once
// Reading steps shared by the scene text reader of the current versions and
// the reader of the older ones. Private to the scene library.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/scene/scene.h"
#include "core/scene/scene_text.h"

namespace quorin::core::scene_text_internal {

inline constexpr std::int64_t kMaxHeightSamples = 2048LL * 2048LL;

// Reads a word and fails the stream unless it is exactly `expected`.
bool Keyword(SceneTextIn& in, const char* expected);
// A grid count: 0, or the square of the samples per side.
bool GridCount(SceneTextIn& in, int samples, std::int64_t& count);
// Refuses a count the rest of the text cannot hold, before anything is allocated.
bool TextCanHold(SceneTextIn& in, std::size_t count);
bool ReadSamples(SceneTextIn& in, std::size_t count, GridVector<float>& out);
// A terrain's height range as the text may give it: finite, within -4000 to
// 8000 m and at least 4 m wide.
bool ValidHeightRange(const Terrain& terrain);
// `count` heights of a square grid of 2 to 2048 samples a side, read into the
// terrain with its sample count; the revision is the caller's.
bool ReadSquareHeights(SceneTextIn& in, std::int64_t count, Terrain& terrain);
// A colour channel, 0 to 255.
bool ReadColor(SceneTextIn& in, std::uint8_t& out);
// The four map names of a material, each a quoted string.
bool ReadMaps(SceneTextIn& in, std::array<std::string, 4>& maps);

// The end rules of every version: the region object limit, nothing but
// separators left, a valid scene; then `scene` replaces `target`.
bool FinishReadScene(SceneTextIn& in, Scene& scene, Scene& target);

// Everything after the ids line of a text of versions 1 to 34, upgraded to the
// current model; `scene` starts as the reader's fresh scene with its next id.
bool ReadOlderScene(SceneTextIn& in, int version, int objectCount, Scene& scene);

}  // namespace quorin::core::scene_text_internal
