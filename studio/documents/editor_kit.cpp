// The building kit compiled into the project's library.

#include "authoring/generators/building_kit.h"
#include "core/platform/paths.h"
#include "studio/editor_state.h"

namespace quorin::editor {

// Gets a private temporary folder first, then hands the library folder under `workingFolder` and a
// subfolder of the temporary one to the generator, whose result is returned unchanged.
bool EditorFiles::InstallBuildingKit(std::vector<std::string>& installed,
                                     std::string& error) const {
    std::filesystem::path temporary;
    // Stops before the library is touched; an empty `temporary` would make the path below relative
    // to the current directory.
    if (!core::platform::PrivateTempFolder(temporary, error)) return false;
    // The `authoring::` qualifier is needed: the bare name would find this member function
    // instead.
    return authoring::InstallBuildingKit(workingFolder / "assets" / "biblioteca", "quorin_kit",
                                         temporary / "quorin-kit-fontes", installed, error);
}

}  // namespace quorin::editor
