// A save past the process's file-size limit fails with the durable write's
// own error, in a child that goes on running, and the file on disk keeps its
// previous content.
#include "core/platform/file_size_limit.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "core/foundation/durable_write.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

TEST(FileSizeLimit, ASavePastTheLimitFailsAndTheProgramGoesOn) {
    quorin::test::TempDir dir;
    const fs::path map = dir / "mundo.scene";
    const std::string before = "QUORIN_SCENE_37\nantigo\n";
    ASSERT_TRUE(quorin::test::WriteFileBytes(map, before));
    const std::string after(64 * 1024, 'x');
    // The child reports the write's result after the failed save: its code,
    // then its message.
    int channel[2];
    ASSERT_EQ(::pipe(channel), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(channel[0]);
        quorin::core::platform::KeepRunningPastTheFileSizeLimit();
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 4096;
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(100);
        const quorin::core::WriteResult r =
            quorin::core::WriteFileDurably(map, after, quorin::core::FileEncoding::Binary);
        const std::string report = std::to_string(r.code) + "\n" + r.message;
        if (::write(channel[1], report.data(), report.size()) < 0) ::_exit(101);
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string report;
    char buffer[512];
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;) report.append(buffer, n);
    ::close(channel[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_FALSE(WIFSIGNALED(status)) << "o processo terminou pelo sinal " << WTERMSIG(status);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(report.substr(0, report.find('\n')), "3") << report;
    EXPECT_NE(report.find("não foi possível gravar"), std::string::npos) << report;
    EXPECT_EQ(quorin::test::ReadFileBytes(map), before);
    EXPECT_EQ(quorin::test::TemporariesBeside(map), std::vector<std::string>{});
}

}  // namespace
