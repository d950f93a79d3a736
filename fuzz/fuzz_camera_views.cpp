// The saved-views reader on arbitrary bytes, as a file and as the lines under
// an accepted tag: a refused file leaves nine empty slots whatever they held,
// an accepted one holds only valid views, and what it holds comes back bit for
// bit from a write and a second read.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "studio/viewport/camera_bookmarks.h"

using namespace quorin::editor;

namespace {

bool Same(float a, float b) {
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

bool Same(const CameraBookmark& a, const CameraBookmark& b) {
    return a.filled == b.filled && Same(a.target.x, b.target.x) && Same(a.target.y, b.target.y) &&
           Same(a.target.z, b.target.z) && Same(a.yaw, b.yaw) && Same(a.pitch, b.pitch) &&
           Same(a.distance, b.distance) && a.flying == b.flying && Same(a.eye.x, b.eye.x) &&
           Same(a.eye.y, b.eye.y) && Same(a.eye.z, b.eye.z) && a.orthographic == b.orthographic &&
           a.view == b.view;
}

// Slots full of something, so a reader that forgets to clear one shows.
std::array<CameraBookmark, 9> Stale() {
    std::array<CameraBookmark, 9> views;
    for (CameraBookmark& r : views) {
        r.filled = true;
        r.target = {1.0f, 2.0f, 3.0f};
        r.distance = 7.0f;
        r.flying = true;
        r.view = 3;
    }
    return views;
}

void Check(const std::string& text) {
    std::array<CameraBookmark, 9> views = Stale();
    std::istringstream in(text);
    const bool accepted = ReadCameraBookmarks(in, views);
    for (const CameraBookmark& r : views) {
        if (r.filled ? !ValidCameraBookmark(r) : !Same(r, CameraBookmark{})) std::abort();
    }
    if (!accepted) {
        for (const CameraBookmark& r : views) {
            if (r.filled) std::abort();
        }
        return;
    }
    const std::string written = WriteCameraBookmarks(views);
    std::array<CameraBookmark, 9> back = Stale();
    std::istringstream again(written);
    if (!ReadCameraBookmarks(again, back)) std::abort();
    for (std::size_t i = 0; i < views.size(); ++i) {
        if (!Same(views[i], back[i])) std::abort();
    }
    if (WriteCameraBookmarks(back) != written) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    Check(text);
    // The lines alone, under the tag, so every input reaches the line reader.
    Check("QUORIN_VIEWS_1\n" + text);
    return 0;
}
