#pragma once
// The world the authoring test host and the authoring benchmark serve: a
// project folder with compiled packages, a map, and its scene.

#include <cstdint>
#include <filesystem>
#include <string>

#include "core/scene/scene.h"

namespace quorin::authoring::test {

struct HostWorldOptions {
    int packages = 3;  // compiled by the asset compiler into the project's library
    int objects = 0;   // placed on the map over the packages, round robin
    int samples = 0;   // 0: the default round field; else a painted square terrain
    float size = 512.0f;
};

// Writes "<root>/assets/biblioteca" with `packages` compiled packages named
// "peca_<n>"; false with a sentence in `error`.
bool WriteHostProject(const std::filesystem::path& root, int packages, std::string& error);
// The map the host opens: the options' terrain and objects.
core::Scene HostScene(const HostWorldOptions& options);

}  // namespace quorin::authoring::test
