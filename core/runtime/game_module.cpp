#include "core/runtime/game_module.h"

namespace quorin::core {

const ActionMap& PlayerFrame(const std::vector<ActionMap>& frames, int player) {
    // A lasting object, so callers may keep the reference past the call.
    static const ActionMap empty;
    if (player < 0 || static_cast<std::size_t>(player) >= frames.size()) return empty;
    return frames[static_cast<std::size_t>(player)];
}

std::filesystem::path GameSaveService::StatePath(const std::filesystem::path& map) const {
    std::filesystem::path path = map;
    path.replace_extension(".progress");
    return path;
}

}  // namespace quorin::core
