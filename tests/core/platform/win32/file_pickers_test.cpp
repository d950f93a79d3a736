// The Windows pickers shown by Wine and answered from the X side: the driver
// script (file_pickers_driver.sh) waits for each dialog by its title, types a
// path and presses Enter, or presses Escape to cancel. The dialogs come in the
// order of the case below, and the folder it names holds the driver's files.

#include "core/platform/file_pickers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace quorin::core;

namespace {

// The folder the driver made, as a Windows path; empty when no driver runs.
fs::path DriverFolder() {
    const char* driven = std::getenv("QUORIN_XDOTOOL_DRIVEN");
    const char* folder = std::getenv("QUORIN_PICKER_DIR");
    if (driven == nullptr || std::string(driven) != "1" || folder == nullptr) return {};
    return fs::path(folder);
}

}  // namespace

TEST(FilePickers, DialogsAnsweredFromXdotool) {
    const fs::path dir = DriverFolder();
    if (dir.empty()) GTEST_SKIP() << "precisa do file_pickers_driver.sh";
    const fs::path workingBefore = fs::current_path();
    std::string message;

    // Open: the typed full path with an accented name comes back as UTF-8.
    message = "antes";
    EXPECT_EQ(PickHeightmap(nullptr, message), dir / fs::path(u8"relevo_é.png"));
    EXPECT_EQ(message, "");

    // Save: the dialog opens in the map's folder, and a bare name gets the
    // scene ending.
    const fs::path suggested = dir / fs::path(u8"mapa_é.scene");
    message = "antes";
    EXPECT_EQ(PickSceneDestination(nullptr, suggested, message), dir / fs::path(u8"novo_é.scene"));
    EXPECT_EQ(message, "");
    message = "antes";
    EXPECT_EQ(PickSceneDestination(nullptr, suggested, message), fs::path());
    EXPECT_EQ(message, "");

    // Several files allowed, one chosen: a list of its full path.
    message = "antes";
    EXPECT_EQ(PickMaterialFiles(nullptr, true, message),
              std::vector<fs::path>{dir / fs::path(u8"relevo_é.png")});
    EXPECT_EQ(message, "");

    // Folder: the shell dialog through COM.
    message = "antes";
    EXPECT_EQ(PickFolder(nullptr, "Escolha a pasta do teste", message),
              dir / fs::path(u8"pasta_é"));
    EXPECT_EQ(message, "");
    message = "antes";
    EXPECT_EQ(PickFolder(nullptr, "Escolha a pasta do teste", message), fs::path());
    EXPECT_EQ(message, "");

    // No dialog moved the working folder.
    EXPECT_EQ(fs::current_path(), workingBefore);
}
