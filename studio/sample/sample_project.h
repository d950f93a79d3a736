#pragma once
// Making the sample project from its description: the launcher's seeding of
// a new project, the generated plant sheet and model in assets/terrain, one
// library package a described package compiled by the asset compiler, and
// the map "maps/mundo.scene" with its relief, lake, plants and objects.
//
// A second run with the same description changes nothing: a package is
// compiled again only when its generated source or settings differ from the
// ones it was compiled from (kept in its manifest), a file is written only
// when its bytes differ, and the map is rewritten only while it is still the
// one this generator wrote last; a map someone has edited since is kept.

#include <filesystem>
#include <functional>
#include <string>

#include "core/scene/scene.h"
#include "studio/sample/sample_description.h"

namespace quorin::editor::sample {

// The manifest key of a generated package that holds the digest of what it
// was compiled from.
inline constexpr const char* kPackageKey = "amostra_chave";
// The record of the map this generator wrote last, in the project's ".quorin".
inline constexpr const char* kStampFile = "amostra.txt";

// One sentence of progress, in the order the work is done.
using SampleProgress = std::function<void(const std::string& line)>;

struct SampleReport {
    int packagesCompiled = 0;
    int packagesKept = 0;  // already compiled from the same source
    int filesWritten = 0;  // terrain files, map and stamp
    bool mapWritten = false;
    bool mapKeptEdited = false;  // the map was changed after it was generated, and stays
};

// The described map: relief from value noise, a basin holding the lake, the
// plant layer kept off the water, the objects standing on the ground.
core::Scene SampleScene(const SampleDescription& description);

// Creates or brings up to date the project in `folder`. `programFolder` is
// where the launcher's seeding looks for the script tool. False with one
// Portuguese sentence in `error`; what was done before the fault stays.
bool MakeSampleProject(const SampleDescription& description, const std::filesystem::path& folder,
                       const std::filesystem::path& programFolder, const SampleProgress& progress,
                       SampleReport& report, std::string& error);

}  // namespace quorin::editor::sample
