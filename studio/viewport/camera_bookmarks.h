#pragma once
// The nine saved views of a map: one record, its validity rule, and the text
// file in the "vistas" folder beside the map that keeps them.

#include <array>
#include <filesystem>
#include <iosfwd>
#include <string>

#include "core/foundation/math_types.h"

namespace quorin::editor {

// One saved view, a plain value.
struct CameraBookmark {
    bool filled = false;
    Vector3 target{};
    float yaw = 0.0f;  // within [-pi, pi]
    float pitch = 0.0f;
    float distance = 0.0f;
    bool flying = false;
    Vector3 eye{};
    bool orthographic = false;
    int view = 0;  // 0 to 4
};

// Finite numbers, pitch within [-1.6, 1.6], distance within [1, 100000] and a
// view of 0 to 4; the filled flag plays no part.
bool ValidCameraBookmark(const CameraBookmark& record);
// The whole file: the tag line, then one line per filled slot in slot order.
std::string WriteCameraBookmarks(const std::array<CameraBookmark, 9>& records);
// Empties all nine, then reads the file; a bad line is skipped and the others
// kept. False when the first line is not the tag.
bool ReadCameraBookmarks(std::istream& in, std::array<CameraBookmark, 9>& records);
// The map's folder, then "vistas", then the map's own file name.
std::filesystem::path CameraBookmarksPath(const std::filesystem::path& map);

}  // namespace quorin::editor
