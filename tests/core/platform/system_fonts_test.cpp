/*
 * Checks that looking up a system font yields the path of an existing file of a loadable type, or
 * an empty string when there is none. The first two tests ask for fonts by enum value and need
 * real fonts on the machine, the second one DejaVu at its fixed paths. The last drives the choice
 * between a found file and a fallback with files of its own.
 */
#include "core/platform/system_fonts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using namespace quorin::core;
using quorin::test::TempDir;
using quorin::test::WriteFileBytes;
using quorin::test::ScopedEnv;

namespace {

const SystemFont kAll[] = {SystemFont::UiRegular, SystemFont::UiSemibold, SystemFont::UiIcons,
                           SystemFont::Serif};

}  // namespace

TEST(SystemFonts, EveryFontNamesAnExistingFile) {
    for (SystemFont f : kAll) {
        const std::string path = SystemFontPath(f);
        EXPECT_TRUE(fs::is_regular_file(path)) << static_cast<int>(f) << " " << path;
    }
    // Values outside the list give an empty path, not a fallback font.
    EXPECT_EQ(SystemFontPath(static_cast<SystemFont>(4)), "");
    EXPECT_EQ(SystemFontPath(static_cast<SystemFont>(-1)), "");
}

TEST(SystemFonts, DejaVuStandsInWithoutFontconfig) {
    TempDir dir;
    // PATH now names an empty folder, so no fontconfig program can be found through it and the
    // fixed paths must answer.
    ScopedEnv path("PATH", dir.Path().string());
    EXPECT_EQ(SystemFontPath(SystemFont::UiRegular),
              "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    EXPECT_EQ(SystemFontPath(SystemFont::UiSemibold),
              "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf");
    EXPECT_EQ(SystemFontPath(SystemFont::Serif),
              "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf");
}

TEST(SystemFonts, ChoiceKeepsOnlyLoadableExistingFiles) {
    TempDir dir;
    // One byte of content is enough, because the choice goes by extension and existence and does
    // not parse the font. The upper-case extension must count as ".ttf".
    WriteFileBytes(dir / "boa.TTF", "f");
    WriteFileBytes(dir / "tipo1.pfb", "f");
    WriteFileBytes(dir / "reserva.ttf", "f");
    const std::string fallback = (dir / "reserva.ttf").string();
    using platform::ChooseSystemFontFile;
    EXPECT_EQ(ChooseSystemFontFile((dir / "boa.TTF").string(), fallback.c_str()),
              (dir / "boa.TTF").string());
    EXPECT_EQ(ChooseSystemFontFile((dir / "tipo1.pfb").string(), fallback.c_str()), fallback);
    EXPECT_EQ(ChooseSystemFontFile((dir / "falta.ttf").string(), fallback.c_str()), fallback);
    EXPECT_EQ(ChooseSystemFontFile("", fallback.c_str()), fallback);
    // The fallback is checked for existence too, and a null one is accepted.
    EXPECT_EQ(ChooseSystemFontFile("", (dir / "nada.ttf").c_str()), "");
    EXPECT_EQ(ChooseSystemFontFile(dir.Path().string() + ".ttf", nullptr), "");
}
