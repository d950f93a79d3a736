// quorin_asset_studio: brings model and image files into the project's asset
// library, previews them on a 3D stage and compiles them into packages.
#include "asset_studio/asset_studio.h"

int main(int argc, char** argv) { return quorin::editor::RunAssetEditor(argc, argv); }
