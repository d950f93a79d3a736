#pragma once
// What the studio suites share: project paths on a scratch folder.

#include "core/platform/project_paths.h"
#include "tests/support/test_support.h"

namespace quorin::test {

// Project paths whose root is the scratch folder.
inline core::ProjectPaths ScratchPaths(const TempDir& dir) {
    core::ProjectPaths paths;
    paths.root = dir.Path();
    return paths;
}

}  // namespace quorin::test
