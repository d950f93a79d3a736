#pragma once
// An animated FBX character as one self-contained binary glTF file: the node
// hierarchy with local transforms, every mesh as triangle lists in its node's
// space, each skin's joints, inverse bind matrices and four cleaned weights a
// vertex, one material a primitive with its base-colour picture embedded, and
// every animation stack sampled at 30 frames a second. Our own FBX reader;
// any thread, one file per call.

#include <filesystem>
#include <string>

#include "asset_pipeline/imported_model.h"

namespace quorin::core {

// Reads the FBX at `model.source` again and writes the GLB to `path` in one
// piece at the end. False with one sentence in `error` (replaced) and `path`
// untouched; true leaves `error` as it was.
bool ConvertAnimatedFbx(const ImportedModel& model, const std::filesystem::path& path,
                        std::string& error);

// A new empty file in `folder` named by the id and a random number, created
// exclusively so that concurrent compiles of one package id (even in two
// processes) never share a temporary GLB; empty when none could be made.
std::filesystem::path UniqueGlbPath(const std::filesystem::path& folder, const std::string& id);

}  // namespace quorin::core
