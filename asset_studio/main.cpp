// quorin_asset_studio: brings model and image files into the project's asset
// library, previews them on a 3D stage and compiles them into packages.
#include "asset_studio/asset_studio.h"
#include "core/platform/file_size_limit.h"
#include "core/platform/memory_policy.h"

int main(int argc, char** argv) {
    quorin::core::platform::KeepRunningPastTheFileSizeLimit();
    // Before any thread starts: every compile runs on a worker thread and
    // should reuse the memory the previous one freed, not fault it in again.
    quorin::core::platform::KeepFreedMemoryForReuse();
    return quorin::editor::RunAssetEditor(argc, argv);
}
