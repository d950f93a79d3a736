// The building kit: its six pieces, the OBJ text of each, and installing
// (again, under another name, two at once through one sources folder, and
// failing part way).

#include "authoring/generators/building_kit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/foundation/manifest.h"
#include "tests/support/test_support.h"

namespace quorin {
namespace {

using authoring::BuildingKit;
using authoring::BuildingKitSource;
using authoring::InstallBuildingKit;

// Splits at line feeds. A final line break adds no empty last line, and a carriage return would
// stay at the end of its line.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Binary mode keeps line endings as they are on disk, which the carriage return check below relies
// on. A file that cannot be opened reads as empty text.
std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(BuildingKit, SixPiecesInKitOrder) {
    const auto& kit = BuildingKit();
    ASSERT_EQ(kit.size(), 6u);
    const char* ids[] = {"parede", "piso", "degrau", "porta", "telhado", "marco"};
    for (std::size_t i = 0; i < kit.size(); ++i) {
        EXPECT_STREQ(kit[i].id, ids[i]);
        // Each piece stands on the ground plane: its box starts at y 0.
        EXPECT_EQ(kit[i].box_min[1], 0.0f);
        // Only the last piece, marco, has the collision passagem.
        EXPECT_STREQ(kit[i].collision, i == 5 ? "passagem" : "caixa");
    }
    EXPECT_STREQ(kit[3].title, "Folha de porta (kit)");
    // The same address twice shows that the kit is one shared list, not built anew for each call.
    EXPECT_EQ(&BuildingKit(), &kit);
}

// The 26 lines are 2 of heading, 8 corners, 4 texture points, 6 normals and 6 faces. A face lists
// position/texture/normal counted from 1: 1/1/1 4/2/1 3/3/1 goes up and then right at z -0.1, and
// its cross product points to -z, the same way as normal 1.
TEST(BuildingKit, SourcesAreTwentySixLinesOfOneBox) {
    const auto wall = Lines(BuildingKitSource(BuildingKit()[0], "quorin_kit_parede"));
    const std::vector<std::string> expected = {
        "# QUORIN kit de construcao: quorin_kit_parede (gerado por building_kit)",
        "o quorin_kit_parede",
        "v -0.5 0 -0.1",
        "v 0.5 0 -0.1",
        "v 0.5 1 -0.1",
        "v -0.5 1 -0.1",
        "v -0.5 0 0.1",
        "v 0.5 0 0.1",
        "v 0.5 1 0.1",
        "v -0.5 1 0.1",
        "vt 0 0",
        "vt 1 0",
        "vt 1 1",
        "vt 0 1",
        "vn 0 0 -1",
        "vn 0 0 1",
        "vn -1 0 0",
        "vn 1 0 0",
        "vn 0 -1 0",
        "vn 0 1 0",
        "f 1/1/1 4/2/1 3/3/1 2/4/1",
        "f 5/1/2 6/2/2 7/3/2 8/4/2",
        "f 1/1/3 5/2/3 8/3/3 4/4/3",
        "f 2/1/4 3/2/4 7/3/4 6/4/4",
        "f 1/1/5 2/2/5 6/3/5 5/4/5",
        "f 4/1/6 8/2/6 7/3/6 3/4/6",
    };
    EXPECT_EQ(wall, expected);
    const auto door = Lines(BuildingKitSource(BuildingKit()[3], "quorin_kit_porta"));
    ASSERT_EQ(door.size(), 26u);
    EXPECT_EQ(door[1], "o quorin_kit_porta");
    EXPECT_EQ(door[2], "v -0.45 0 -0.025");
    EXPECT_EQ(door[8], "v 0.45 2.05 0.025");
}

TEST(BuildingKit, InstallsAgainInPlaceAndUnderAnotherName) {
    test::TempDir temp;
    const std::filesystem::path library = temp / "biblioteca";
    const std::filesystem::path sources = temp / "quorin-kit-fontes";
    // The second round finds the library and the sources already filled and must still succeed
    // with the same ids in the same order.
    for (int round = 0; round < 2; ++round) {
        std::vector<std::string> installed;
        std::string error;
        ASSERT_TRUE(InstallBuildingKit(library, "quorin_kit", sources, installed, error)) << error;
        EXPECT_EQ(installed, (std::vector<std::string>{"quorin_kit_parede", "quorin_kit_piso",
                                                       "quorin_kit_degrau", "quorin_kit_porta",
                                                       "quorin_kit_telhado", "quorin_kit_marco"}));
        for (const std::string& id : installed) {
            core::Manifest manifest;
            EXPECT_TRUE(core::LoadManifest(library / "quorin_kit" / id / "asset.quorin", manifest))
                << id;
        }
    }
    const std::string source = ReadBytes(sources / "quorin_kit_porta.obj");
    EXPECT_EQ(source.substr(0, 30), "# QUORIN kit de construcao: qu");
    // The file on disk has CRLF line endings although BuildingKitSource joins its lines with a
    // plain line feed.
    EXPECT_NE(source.find("quorin_kit_porta (gerado por building_kit)\r\no quorin_kit_porta\r\n"),
              std::string::npos);

    std::vector<std::string> installed;
    std::string error;
    // The name serves both as the folder in the library and as the prefix of each id, so casas
    // gives casas/casas_parede. The sources folder is shared with the earlier name.
    ASSERT_TRUE(InstallBuildingKit(library, "casas", sources, installed, error)) << error;
    EXPECT_EQ(installed.front(), "casas_parede");
    EXPECT_TRUE(std::filesystem::is_directory(library / "casas" / "casas_parede"));
}

// Two editors of one user install the kit through the same sources folder
// (the temporary folder's "quorin-kit-fontes"), each into its own project:
// they take turns, so neither sees its source replaced under it or fails.
TEST(BuildingKit, TwoInstallsAtOnceThroughOneSourcesFolderBothSucceed) {
    test::TempDir temp;
    const std::filesystem::path sources = temp / "quorin-kit-fontes";
    // Several rounds give the two threads more chances to meet in the sources folder.
    constexpr int kRounds = 6;
    std::string errors[2];
    std::vector<std::string> installed[2];
    // Each thread uses only its own slot of errors and installed, so these need no lock. The loop
    // ends at the first failure, which keeps that error for the checks below.
    auto install = [&](int which) {
        const std::filesystem::path library = temp / ("projeto" + std::to_string(which)) / "biblioteca";
        for (int round = 0; round < kRounds && errors[which].empty(); ++round) {
            // Cleared so that the count of six checked at the end belongs to the last round alone.
            installed[which].clear();
            std::string error;
            if (!InstallBuildingKit(library, "quorin_kit", sources, installed[which], error)) {
                // A failure that gives no text still has to leave something here, or it would pass
                // for a success.
                errors[which] = error.empty() ? "falhou sem texto" : error;
            }
        }
    };
    std::thread other(install, 1);
    // This thread runs the second install itself. The join after it must come before the results
    // are read.
    install(0);
    other.join();
    for (int which = 0; which < 2; ++which) {
        EXPECT_EQ(errors[which], "") << which;
        EXPECT_EQ(installed[which].size(), 6u) << which;
        const std::filesystem::path library = temp / ("projeto" + std::to_string(which)) / "biblioteca";
        for (const std::string& id : installed[which]) {
            core::Manifest manifest;
            EXPECT_TRUE(core::LoadManifest(library / "quorin_kit" / id / "asset.quorin", manifest))
                << which << " " << id;
        }
    }
}

TEST(BuildingKit, StopsAtTheFirstPieceThatFails) {
    test::TempDir temp;
    const std::filesystem::path library = temp / "biblioteca";
    {
        // The sources folder is a file: the first write fails.
        std::ofstream(temp / "fontes") << "x";
        std::vector<std::string> installed;
        std::string error;
        EXPECT_FALSE(InstallBuildingKit(library, "quorin_kit", temp / "fontes", installed, error));
        EXPECT_TRUE(installed.empty());
        // rfind with position 0 finds the text only at the very start, so this checks how the
        // message begins.
        EXPECT_EQ(error.rfind("nao deu para escrever a fonte ", 0), 0u) << error;
    }
    {
        // The third source is a folder: the first two pieces stay installed.
        const std::filesystem::path sources = temp / "quorin-kit-fontes";
        // A folder sits where the third piece's source should be written, so that write cannot
        // succeed. The call creates the sources folder as well.
        std::filesystem::create_directories(sources / "quorin_kit_degrau.obj");
        std::vector<std::string> installed;
        std::string error;
        EXPECT_FALSE(InstallBuildingKit(library, "quorin_kit", sources, installed, error));
        // The list holds just the pieces finished before the failure, in kit order, so a caller
        // can tell how far the install came.
        EXPECT_EQ(installed, (std::vector<std::string>{"quorin_kit_parede", "quorin_kit_piso"}));
        // The message names the file that failed.
        EXPECT_NE(error.find("quorin_kit_degrau.obj"), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace quorin
