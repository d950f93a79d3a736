#pragma once
// What the studio suites share: project paths on a scratch folder and the
// lookup of a control anchor the editor noted.

#include <string>
#include <vector>

#include "core/platform/project_paths.h"
#include "studio/editor_state.h"
#include "tests/support/test_support.h"

namespace quorin::test {

// Project paths whose root is the scratch folder.
inline core::ProjectPaths ScratchPaths(const TempDir& dir) {
    core::ProjectPaths paths;
    paths.root = dir.Path();
    return paths;
}

// The anchor of that name and index among the noted ones, or null.
inline const editor::ControlAnchor* FindAnchor(const std::vector<editor::ControlAnchor>& anchors,
                                               const std::string& name, int index = -1) {
    for (const editor::ControlAnchor& a : anchors) {
        if (a.name == name && a.index == index) return &a;
    }
    return nullptr;
}

}  // namespace quorin::test
