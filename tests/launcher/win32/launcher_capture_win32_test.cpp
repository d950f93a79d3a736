// The Windows launcher photographs every page word through its capture mode
// (WGL window, Win32 fonts and paths), into the gallery beside the suite.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/platform/program_launch.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using quorin::core::ProgramRun;
using quorin::core::RunProgram;

TEST(LauncherCaptureWindows, EveryPageWordIsCaptured) {
    quorin::test::TempDir dir;
    // The settings live in the maps folder of a temporary home, which each capture below receives
    // through --casa, so the run does not depend on the user's own settings.
    quorin::test::WriteFileBytes(dir / "casa" / "maps" / "launcher.settings", "lembrar 0\r\n");
    const fs::path gallery = fs::path(QUORIN_LAUNCHER_GALLERY);
    fs::create_directories(gallery);
    for (const char* word :
         {"inicio", "ferramentas", "projetos", "novo", "novidades", "documentacao", "configuracoes",
          "atualizacao", "criando", "novo-invalido"}) {
        const fs::path out = gallery / (std::string(word) + ".png");
        // The gallery outlives the run. Without this removal a picture left by an earlier run
        // would satisfy the file check below even if this capture wrote nothing.
        fs::remove(out);
        const ProgramRun run = RunProgram(QUORIN_LAUNCHER_EXE,
                                          {"--launcher-capture", "--casa", (dir / "casa").string(),
                                           "--pagina", word, "--output", out.string()},
                                          1 << 16);
        // Three separate proofs are asked for: the exit code, the pass line in the output and the
        // picture on disk.
        EXPECT_EQ(run.exitCode, 0) << word << "\n" << run.output;
        EXPECT_NE(run.output.find("LAUNCHER CAPTURE PASS"), std::string::npos) << run.output;
        EXPECT_TRUE(fs::is_regular_file(out)) << word;
    }
    // A page word the launcher does not know must end with exit code 1 instead of falling back to
    // some page.
    const ProgramRun unknown =
        RunProgram(QUORIN_LAUNCHER_EXE, {"--launcher-capture", "--pagina", "inexistente"}, 4096);
    EXPECT_EQ(unknown.exitCode, 1);
}
