// The control tool as a Windows program: its exit codes and output, the
// credential file's access list, administration of a running stand-in
// server over the loopback, the backup server outside the tool's job, and a
// package for Windows that carries the tool itself.

// clang-format off
#include <windows.h>
#include <aclapi.h>
// clang-format on

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "core/platform/command_line.h"
#include "core/platform/user_sid_win32.h"
#include "core/platform/utf16_win32.h"
#include "servers/managed_process.h"
#include "tests/support/test_support.h"

namespace {

using quorin::core::platform::ManagedProcess;

// Checks the control tool as a Windows program, with the system calls a shell would otherwise
// hide. The fixture's Ctl builds one command line, starts the tool with its output sent to two
// files, waits and returns a CtlRun read back from them. The tests cover exit codes, the
// credential file's access list, a live server's administration, a backup server that must outlive
// the tool, and packaging. Processes that have to stay alive run as ManagedProcess and are polled
// for a known output line.
struct CtlRun {
    int code = -1;
    std::vector<std::string> out;
    std::string err;  // carriage returns removed
};

// Expected texts can then use plain newlines. Files whose exact bytes matter are read with
// ReadFileBytes directly, without this step.
std::string WithoutCarriageReturns(std::string text) {
    std::erase(text, '\r');
    return text;
}

// A child can use a handle only if it was created inheritable, hence the security attributes.
// CREATE_NEW fails when the file exists, so each run needs a new name. The wide sharing lets the
// test read the file while another process still holds it. The caller checks for
// INVALID_HANDLE_VALUE and closes the handle.
HANDLE InheritableFile(const std::filesystem::path& path) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return ::CreateFileW(path.c_str(), GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                         CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
}

class ServerCtlWin32Test : public ::testing::Test {
protected:
    // Runs the tool in the scratch folder with `words`; its standard output
    // and error go to two files, read back once it ended.
    CtlRun Ctl(const std::vector<std::string>& words) {
        CtlRun run;
        // Made absolute because the tool starts in the scratch folder, not in the folder a
        // relative path would be meant for.
        const std::filesystem::path tool = std::filesystem::absolute(QUORIN_SERVER_CTL);
        // The first word of a Windows command line is the program itself. wchar_t is a UTF-16 unit
        // here, so copying unit by unit into char16_t loses nothing.
        std::vector<std::u16string> wide = {
            std::u16string(tool.native().begin(), tool.native().end())};
        for (const std::string& w : words) {
            std::wstring word;
            if (!quorin::core::platform::WideFromUtf8(w, word)) {
                ADD_FAILURE() << "palavra invalida";
                return run;
            }
            wide.emplace_back(word.begin(), word.end());
        }
        // Windows hands a program one string, not a list of words. The words are quoted so that
        // the tool splits the string back into the same list, even with spaces or quotes in them.
        const std::u16string joined = quorin::core::QuoteWindowsArguments(wide);
        // CreateProcessW may write into the command line it is given, so it gets a buffer of its
        // own and not a constant string.
        std::wstring line(joined.begin(), joined.end());
        // Fresh files per run: Wine's console host of the last run may still
        // hold that run's handles for a moment.
        ++runs;
        const std::filesystem::path outFile = dir / ("saida-" + std::to_string(runs) + ".txt");
        const std::filesystem::path errFile = dir / ("erros-" + std::to_string(runs) + ".txt");
        const HANDLE out = InheritableFile(outFile);
        // The error code is taken at once, since the next system call can overwrite it.
        const DWORD outError = out == INVALID_HANDLE_VALUE ? ::GetLastError() : 0;
        const HANDLE err = InheritableFile(errFile);
        const DWORD errError = err == INVALID_HANDLE_VALUE ? ::GetLastError() : 0;
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        // Without this flag Windows ignores the three handles set below.
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = nullptr;
        startup.hStdOutput = out;
        startup.hStdError = err;
        PROCESS_INFORMATION info{};
        const bool filesOpen = out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE;
        // The TRUE lets the child inherit the two file handles. When a file did not open, && skips
        // the start, and the report below then shows that file's error with 0 for CreateProcessW.
        const bool started =
            filesOpen &&
            ::CreateProcessW(tool.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                             nullptr, dir.Path().c_str(), &startup, &info);
        // Has to come before the handles are closed, because CloseHandle may change the last
        // error.
        const DWORD startError = started || !filesOpen ? 0 : ::GetLastError();
        ::CloseHandle(out);
        ::CloseHandle(err);
        if (!started) {
            // Seen once under a loaded Wine: which step failed, and how, is
            // what tells the cause.
            ADD_FAILURE() << "a ferramenta nao comecou (saida: erro " << outError
                          << ", erros: erro " << errError << ", CreateProcessW: erro "
                          << startError << ")";
            return run;
        }
        if (::WaitForSingleObject(info.hProcess, 60000) != WAIT_OBJECT_0)
            ADD_FAILURE() << "a ferramenta nao terminou";
        DWORD code = 0;
        ::GetExitCodeProcess(info.hProcess, &code);
        ::CloseHandle(info.hThread);
        ::CloseHandle(info.hProcess);
        run.code = static_cast<int>(code);
        std::string text = WithoutCarriageReturns(quorin::test::ReadFileBytes(outFile));
        // Cuts the text at each newline and keeps empty lines. Text after the last newline becomes
        // a line of its own: "a\nb" gives "a" and "b", while "a\n" gives only "a".
        std::size_t start = 0;
        for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            run.out.push_back(text.substr(start, end - start));
        if (start < text.size()) run.out.push_back(text.substr(start));
        run.err = WithoutCarriageReturns(quorin::test::ReadFileBytes(errFile));
        return run;
    }

    // The path as the tool writes it: absolute, with the drive letter.
    std::string Native(const std::filesystem::path& p) const {
        std::string text;
        quorin::core::platform::Utf8FromWide(std::filesystem::absolute(p).native(), text);
        return text;
    }

    // The same path with forward slashes, as the tool names files it was given.
    std::string Generic(const std::filesystem::path& p) const {
        // generic_u8string yields char8_t, which does not convert to std::string, so the bytes are
        // copied over; they stay UTF-8.
        const std::u8string text = std::filesystem::absolute(p).generic_u8string();
        return std::string(text.begin(), text.end());
    }

    quorin::test::TempDir dir;
    // Numbers the output files. It is raised before use, so the first run writes saida-1.txt and
    // erros-1.txt.
    int runs = 0;
};

TEST_F(ServerCtlWin32Test, UsageMistakesEndWithTwo) {
    // No words at all, a command in the wrong case, and a credential command without its action.
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{}, std::vector<std::string>{"Status"},
          std::vector<std::string>{"credencial", "--arquivo", "x"}}) {
        const CtlRun run = Ctl(words);
        EXPECT_EQ(run.code, 2);
        // Looks for the start of the usage anywhere in the text, because the unknown command puts
        // a line before it.
        EXPECT_NE(run.err.find("uso: quorin_server_ctl pacote --projeto <pasta>"),
                  std::string::npos)
            << run.err;
        EXPECT_TRUE(run.out.empty());
    }
}

TEST_F(ServerCtlWin32Test, TheCredentialIsOwnerOnlyThroughItsAccessListAndRevokedOnce) {
    // A folder named with letters outside ASCII: the path arrives as UTF-8.
    const std::filesystem::path credential =
        dir.Path() / std::filesystem::path(u8"cr\u00e9dito") / "admin.credencial";
    const std::string file = Generic(credential);
    CtlRun run = Ctl({"credencial", "criar", "--arquivo", file});
    ASSERT_EQ(run.code, 0) << run.err;
    // The size is asserted first, as the next line reads the first element.
    ASSERT_EQ(run.out.size(), 2u);
    EXPECT_EQ(run.out[0], "credencial criada: arquivo:" + file);
    const std::string first = quorin::test::ReadFileBytes(credential);
    // These are the raw bytes, so the match also shows that the file ends in a bare newline
    // without a carriage return.
    EXPECT_TRUE(std::regex_match(first, std::regex("[0-9a-f]{64}\n")));

    // Every entry that grants something names us (or the operating system).
    PACL dacl = nullptr;
    // The access list points into this descriptor, so it is valid only until the descriptor is
    // released after the loop.
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_EQ(::GetNamedSecurityInfoW(credential.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                      nullptr, nullptr, &dacl, nullptr, &descriptor),
              static_cast<DWORD>(ERROR_SUCCESS));
    // A missing access list would give everybody full access, so null has to fail here and not
    // pass as a list without entries.
    ASSERT_NE(dacl, nullptr);
    std::vector<unsigned char> me = quorin::core::platform::CurrentUserSid();
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* entry = nullptr;
        ASSERT_TRUE(::GetAce(dacl, i, &entry));
        // Only entries that allow access are of interest; one that denies it gives nothing away.
        if (static_cast<ACE_HEADER*>(entry)->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
        // An entry stores the account's identifier in place, starting at this member, so its
        // address is the identifier itself.
        PSID who = &static_cast<ACCESS_ALLOWED_ACE*>(entry)->SidStart;
        EXPECT_TRUE(::EqualSid(who, me.data()) || ::IsWellKnownSid(who, WinLocalSystemSid));
    }
    ::LocalFree(descriptor);

    run = Ctl({"credencial", "criar", "--arquivo", file});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err.rfind("QUORIN ctl: a credencial nao saiu: " + file + ": ", 0), 0u) << run.err;
    run = Ctl({"credencial", "trocar", "--arquivo", file});
    EXPECT_EQ(run.code, 0) << run.err;
    // The replaced file holds new digits under the same path.
    EXPECT_NE(quorin::test::ReadFileBytes(credential), first);
    run = Ctl({"credencial", "revogar", "--arquivo", file});
    EXPECT_EQ(run.code, 0) << run.err;
    run = Ctl({"credencial", "revogar", "--arquivo", file});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err, "QUORIN ctl: nao ha credencial em " + file + "\n");

    // Only a regular file is a credential; a folder in its place stays.
    ASSERT_TRUE(std::filesystem::create_directory(credential));
    // The folder has the credential's name, but the tool reports it just like an absent file.
    run = Ctl({"credencial", "revogar", "--arquivo", file});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err, "QUORIN ctl: nao ha credencial em " + file + "\n");
    EXPECT_TRUE(std::filesystem::is_directory(credential));
}

TEST_F(ServerCtlWin32Test, AdministrationCommandsReachARunningServer) {
    const std::string credential = Generic(dir / "admin.credencial");
    ASSERT_EQ(Ctl({"credencial", "criar", "--arquivo", credential}).code, 0);
    ManagedProcess server;
    server.endWithParent = true;
    std::string error;
    // No endpoint is passed; the address comes from the line the server prints once its
    // administration is open.
    ASSERT_TRUE(server.Start(
        QUORIN_STAND_IN_SERVER,
        {"--caminhos-dados", Native(dir / "dados"), "--admin-credencial", "arquivo:" + credential},
        dir.Path(), error))
        << error;
    std::string endpoint;
    // Stops when the address is known or the server has died, after at most 1000 short waits.
    for (int i = 0; i < 1000 && endpoint.empty() && server.Running(); ++i) {
        for (const std::string& line : server.TakeOutput())
            if (line.rfind("admin=aberto endpoint=", 0) == 0) endpoint = line.substr(22);
        server.Wait(0.01);
    }
    ASSERT_FALSE(endpoint.empty());
    const std::string reference = "arquivo:" + credential;

    CtlRun run = Ctl({"status", "--credencial", reference, "--endpoint", endpoint});
    EXPECT_EQ(run.code, 0) << run.err;
    ASSERT_EQ(run.out.size(), 1u);
    EXPECT_EQ(run.out[0].rfind("{\"estado\":\"rodando\"", 0), 0u);

    // The credential is accepted but the command is refused, so the code is 1 and the server's
    // reason follows the tool's prefix.
    run = Ctl({"banir", "alguem", "motivo", "--credencial", reference, "--endpoint", endpoint});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err, "QUORIN ctl: o comando nao passou: admin: comando recusado\n");

    run = Ctl({"parar", "--credencial", reference, "--endpoint", endpoint});
    EXPECT_EQ(run.out, std::vector<std::string>{"ok parar"});
    // The tool's answer alone does not prove a stop; the server must also end by itself, with code
    // 0.
    EXPECT_TRUE(server.Wait(10));
    EXPECT_EQ(server.ExitCode(), 0);
}

TEST_F(ServerCtlWin32Test, TheBackupServerEndsWithItsCodeAndOutlivesTheTool) {
    quorin::test::ScopedEnv code("QUORIN_STAND_IN_SAIDA", "3");
    CtlRun run = Ctl({"backup", "validar", "--arquivo", "copia.zip", "--servidor",
                      QUORIN_STAND_IN_SERVER, "--config", "c.json"});
    EXPECT_EQ(run.code, 3) << run.err;
    // The backup path, typed as a bare name, reaches the server absolute and with backslashes; the
    // --config value arrives as typed.
    const std::vector<std::string> expected = {
        "argumento: --manutencao", "argumento: backup-validar",
        "argumento: --arquivo",    "argumento: " + Native(dir / "copia.zip"),
        "argumento: --config",     "argumento: c.json",
        "fim sem quebra"};
    EXPECT_EQ(run.out, expected);

    // A restore cut halfway would break the data folder: the backup server
    // stays out of the tool's job and outlives it.
    quorin::test::ScopedEnv wait("QUORIN_STAND_IN_ESPERA", "20");
    // Ctl returns only when the tool has ended, and here it has to be killed while its server
    // still works.
    ManagedProcess tool;
    std::string error;
    ASSERT_TRUE(
        tool.Start(QUORIN_SERVER_CTL,
                   {"backup", "criar", "--arquivo", "b", "--servidor", QUORIN_STAND_IN_SERVER},
                   dir.Path(), error))
        << error;
    std::uint64_t server = 0;
    for (int i = 0; i < 1000 && server == 0 && tool.Running(); ++i) {
        // The server's lines come through the tool's output; what follows "pid: " is the process
        // number.
        for (const std::string& line : tool.TakeOutput())
            if (line.rfind("pid: ", 0) == 0) server = std::stoull(line.substr(5));
        tool.Wait(0.01);
    }
    ASSERT_NE(server, 0u);
    tool.Kill();
    ::Sleep(300);
    // The pause before this gives a server tied to the tool time to end, so being alive now means
    // it was left out.
    EXPECT_TRUE(quorin::core::platform::ProcessAlive(server));
    EXPECT_TRUE(quorin::core::platform::KillProcess(server));
    // Shows that ProcessAlive does report a dead process, which gives the true answer above its
    // meaning.
    EXPECT_FALSE(quorin::core::platform::ProcessAlive(server));
}

TEST_F(ServerCtlWin32Test, AWindowsPackageCarriesTheToolItself) {
    ASSERT_TRUE(quorin::test::WriteFileBytes(dir / "p" / "projeto.quorin", "nome Ilha\n"));
    ASSERT_TRUE(quorin::test::WriteFileBytes(dir / "p" / "scripts" / "a.qsl", "a = 1\n"));
    // A name with letters outside ASCII is copied, hashed and listed in UTF-8.
    ASSERT_TRUE(quorin::test::WriteFileBytes(
        dir / "p" / "scripts" / std::filesystem::path(u8"a\u00e7\u00e3o.qsl"), "b = 2\n"));
    // The tool is itself a Windows program and can go into the package, so no warning is expected.
    const CtlRun run =
        Ctl({"pacote", "--projeto", "p", "--servidor", QUORIN_STAND_IN_SERVER, "--saida", "saida"});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    ASSERT_EQ(run.out.size(), 1u);
    // Either slash is accepted after "saida". Two content files are counted, the two scripts, and
    // not projeto.quorin.
    EXPECT_TRUE(std::regex_match(
        run.out[0], std::regex("pacote saida[/\\\\]ilha-servidor-0\\.20\\.0-windows "
                               "plataforma=windows arquivos=\\d+ conteudo_arquivos=2 bytes=\\d+ "
                               "conteudo=[0-9a-f]{64}")))
        << run.out[0];
    const std::filesystem::path folder = dir / "saida" / "ilha-servidor-0.20.0-windows";
    const std::string sums = quorin::test::ReadFileBytes(folder / "SHA256SUMS");
    // A line holds the digest, two spaces and the name with forward slashes. The escapes are the
    // UTF-8 bytes of the two accented letters, and the list has Windows line ends.
    EXPECT_NE(sums.find("  content/scripts/a\xc3\xa7\xc3\xa3o.qsl\r\n"), std::string::npos) << sums;
    bool tool = false;
    // Only the tool's presence matters here, so the whole package is searched and not one fixed
    // place.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        tool = tool || entry.path().filename() == "quorin_server_ctl.exe";
    EXPECT_TRUE(tool);
}

}  // namespace
