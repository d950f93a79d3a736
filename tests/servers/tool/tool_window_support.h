#pragma once
// What the suites that run the real quorin_servers share: a project folder of
// their own, the gallery their pictures go to, and the sanitizer settings the
// program runs with.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/test_support.h"

namespace quorin::test {

inline bool HaveDisplay() {
#ifdef _WIN32
    return true;
#else
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && display[0] != '\0';
#endif
}

// The program runs without LeakSanitizer's exit check while this lives:
// Mesa's software driver keeps buffers until the process ends, and the tool's
// own state is checked for leaks by the in-process suite.
class NoLeakCheck {
public:
    NoLeakCheck() : options_("ASAN_OPTIONS", Options()) {}

private:
    static std::string Options() {
        const char* found = std::getenv("ASAN_OPTIONS");
        const std::string before = found ? found : "";
        return before + (before.empty() ? "" : ":") + "detect_leaks=0";
    }
    ScopedEnv options_;
};

// A project "jogo" with its descriptor and "assets" folder, in a folder of its own.
class ToolProjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HaveDisplay()) GTEST_SKIP() << "no display";
        gallery = QUORIN_SERVERS_GALLERY;
        std::filesystem::create_directories(gallery);
        ASSERT_TRUE(WriteFileBytes(root() / "projeto.quorin", "nome Jogo de Teste\n"));
        std::filesystem::create_directories(root() / "assets");
    }

    std::filesystem::path root() const { return dir / "jogo"; }

    TempDir dir;
    std::filesystem::path gallery;
};

}  // namespace quorin::test
