// The real quorin_servers capturing each of its pages into the gallery, and a
// capture that cannot be written. Runs wherever the program opens a window
// (under Wine too).

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/foundation/path_text.h"
#include "core/platform/program_launch.h"
#include "core/rhi/image.h"
#include "tests/servers/tool/tool_window_support.h"
#include "tests/support/no_display.h"
#include "tests/support/test_support.h"
#include "ui/palette.h"

namespace {

namespace fs = std::filesystem;
using quorin::test::WriteFileBytes;

class ServersToolCapture : public quorin::test::ToolProjectTest {
protected:
    // Runs the program in the project folder until it ends.
    quorin::core::ProgramRun RunTool(const std::vector<std::string>& args) {
        quorin::test::NoLeakCheck options;
        quorin::test::WorkingFolder inside(root());
        return quorin::core::RunProgram(QUORIN_SERVERS_PROGRAM, args, 1 << 16);
    }
};

Color Pixel(const fs::path& picture, int x, int y) {
    Image image = quorin::core::LoadImageFile(quorin::core::Utf8Of(picture).c_str());
    if (image.data == nullptr) return Color{0, 0, 0, 0};
    const Color c = quorin::core::ImagePixel(image, x, y);
    quorin::core::FreeImage(image);
    return c;
}

bool Near(Color a, Color b) {
    return std::abs(a.r - b.r) <= 3 && std::abs(a.g - b.g) <= 3 && std::abs(a.b - b.b) <= 3;
}

// The tab strip's segments are 152 units wide from x 20; the chosen one is
// filled in the primary colour.
int ChosenTab(const fs::path& picture) {
    int chosen = -1;
    for (int tab = 0; tab < 5; ++tab) {
        const Color c = Pixel(picture, 20 + 152 * tab + 12, 74);
        if (c.b > 150 && c.r < 40) chosen = chosen == -1 ? tab : 9;
    }
    return chosen;
}

TEST_F(ServersToolCapture, EveryPageIsCapturedAtTheWindowSize) {
    fs::create_directories(root() / "servidores");
    ASSERT_TRUE(WriteFileBytes(root() / "servidores" / "quebrado.json",
                               "{\"perfil\": \"lan\", \"tick_hz\": 0, \"snapshot_hz\": 500}\n"));
    ASSERT_TRUE(WriteFileBytes(
        root() / "servidores" / "destinos.json",
        "[{\"nome\":\"central\",\"endpoint\":\"127.0.0.1:1\",\"credencial\":\"env:CENTRAL\"}]\n"));
    for (int tab = 0; tab < 5; ++tab) {
        const fs::path picture = gallery / ("aba_" + std::to_string(tab) + ".png");
        fs::remove(picture);
        const auto run =
            RunTool({"--aba", std::to_string(tab), "--captura", quorin::core::Utf8Of(picture)});
        ASSERT_TRUE(run.started);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        Image image = quorin::core::LoadImageFile(quorin::core::Utf8Of(picture).c_str());
        ASSERT_NE(image.data, nullptr) << picture;
        EXPECT_EQ(image.width, 1280);
        EXPECT_EQ(image.height, 800);
        quorin::core::FreeImage(image);
        EXPECT_EQ(ChosenTab(picture), tab);
        // The header band and the status band.
        EXPECT_TRUE(Near(Pixel(picture, 640, 4), quorin::editor::tk::PanelBg));
        EXPECT_TRUE(Near(Pixel(picture, 640, 796), quorin::editor::tk::PanelBg));
    }
    // Nothing ran in the project: no data folder appeared.
    EXPECT_FALSE(fs::exists(root() / "servidores" / "dados"));
}

TEST_F(ServersToolCapture, WithoutADisplayItEndsWithTwo) {
#ifdef _WIN32
    GTEST_SKIP() << "a Windows session always has its display";
#else
    quorin::test::NoLeakCheck options;
    quorin::test::WorkingFolder inside(root());
    const fs::path picture = root() / "sem_tela.png";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, {"--captura", picture.string()}}) {
        const quorin::core::ProgramRun run =
            quorin::test::RunWithoutDisplay(QUORIN_SERVERS_PROGRAM, args);
        EXPECT_EQ(run.exitCode, 2) << args.size() << " words: " << run.output;
    }
    EXPECT_FALSE(fs::exists(picture));
#endif
}

TEST_F(ServersToolCapture, ACaptureThatCannotBeWrittenEndsWithThree) {
    // A folder that cannot be made (a file holds its name), and an unknown format.
    ASSERT_TRUE(WriteFileBytes(dir / "arquivo", "x"));
    for (const std::string& path : {quorin::core::Utf8Of(dir / "arquivo" / "x.png"),
                                    quorin::core::Utf8Of(dir / "formato.xyz")}) {
        const auto run = RunTool({"--captura", path});
        ASSERT_TRUE(run.started);
        EXPECT_EQ(run.exitCode, 3) << path << run.output;
        EXPECT_FALSE(fs::exists(quorin::core::PathFromUtf8(path)));
    }
}

}  // namespace
