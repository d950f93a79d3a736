// The Windows side of the servers' platform layer: the secret file's access
// list, the data lock against a second process, the stop word on a real
// pipe, the Winsock game socket, managed children and the environment block.
// Some cases start this same program again in a child role (a disabled test
// chosen by its filter), so the second process is a real one.

// clang-format off
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#include <shellapi.h>
// clang-format on

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/platform/owner_only_file.h"
#include "core/platform/paths.h"
#include "core/platform/user_sid_win32.h"
#include "core/platform/utf16_win32.h"
#include "servers/managed_process.h"
#include "servers/secret_reference.h"
#include "servers/server_platform.h"
#include "tests/support/test_support.h"

namespace {

using quorin::core::platform::ManagedProcess;
using quorin::server::DataLock;
using quorin::server::ListenSocket;

// Carries the lock folder to the child role: a test sets it before starting the child, which looks
// it up in its own environment.
const char* const LockFolderVariable = "QUORIN_TESTE_PASTA_TRAVADA";

std::filesystem::path ThisProgram() {
    // Windows paths stop short of 32768 characters, so the name fits whole; the length returned
    // leaves out the closing zero.
    wchar_t name[32768];
    const DWORD n = ::GetModuleFileNameW(nullptr, name, 32768);
    return std::filesystem::path(std::wstring(name, n));
}

std::string Utf8(const std::filesystem::path& p) {
    // u8string gives UTF-8 whatever the active code page is. Its characters are a type of their
    // own, hence the copy into a plain string.
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

// Starts this program in the child role `role` with `words` after it.
bool StartRole(ManagedProcess& child, const std::string& role,
               const std::vector<std::string>& words, std::string& error) {
    // The filter names a single disabled test, which the framework skips unless the first flag is
    // there too. The words come after these two flags, and EchoesItsWords counts on that position.
    std::vector<std::string> arguments = {"--gtest_also_run_disabled_tests",
                                          "--gtest_filter=ServerPlatformChild.DISABLED_" + role};
    arguments.insert(arguments.end(), words.begin(), words.end());
    return child.Start(ThisProgram(), arguments, {}, error);
}

// Polls the child until a line starting with `prefix` arrives; the rest of it.
std::string AwaitLine(ManagedProcess& child, const std::string& prefix, double seconds = 20) {
    // The monotonic clock keeps the limit right even if the system time is changed while waiting.
    const double end = quorin::server::MonotonicSeconds() + seconds;
    while (quorin::server::MonotonicSeconds() < end) {
        for (const std::string& line : child.TakeOutput())
            if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
        // The child may print and end between the first take and this check, so its output is
        // taken once more before giving up.
        if (!child.Running()) {
            for (const std::string& line : child.TakeOutput())
                if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
            // Failure comes back as text rather than a flag, so a caller comparing with "0" fails
            // and shows which of the two ends was met.
            return "(o filho terminou)";
        }
        quorin::server::SleepSeconds(0.01);
    }
    return "(sem resposta)";
}

// A SID of an account that is not ours: a local user of a made-up machine.
std::vector<unsigned char> OtherUserSid() {
    PSID sid = nullptr;
    std::vector<unsigned char> bytes;
    // The system allocates the SID, so its bytes are copied out before it is freed. If the text
    // does not convert, the result stays empty, which the refusal test asserts against.
    if (::ConvertStringSidToSidW(L"S-1-5-21-1111111111-2222222222-3333333333-1001", &sid)) {
        bytes.assign(static_cast<unsigned char*>(sid),
                     static_cast<unsigned char*>(sid) + ::GetLengthSid(sid));
        ::LocalFree(sid);
    }
    return bytes;
}

std::vector<unsigned char> EveryoneSid() {
    std::vector<unsigned char> bytes(SECURITY_MAX_SID_SIZE);
    // The size goes in as the room available and comes back as the length used. Everyone has a
    // single sub-authority, so 68 bytes shrink to 12; without the resize the byte comparison in
    // Grants would never match.
    DWORD size = SECURITY_MAX_SID_SIZE;
    if (!::CreateWellKnownSid(WinWorldSid, nullptr, bytes.data(), &size)) return {};
    bytes.resize(size);
    return bytes;
}

// The SIDs the file's access list grants something to.
std::vector<std::vector<unsigned char>> GrantedSids(const std::filesystem::path& file) {
    // The list points into the descriptor and is not an allocation of its own. The descriptor is
    // therefore the one thing freed, after the loop has copied every SID it needs.
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    std::vector<std::vector<unsigned char>> granted;
    if (::GetNamedSecurityInfoW(file.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
        return granted;
    // A file with no list at all gives an empty result here, although Windows then lets everybody
    // in. A caller checking for foreign accounts must also check that the result is not empty.
    for (DWORD i = 0; dacl != nullptr && i < dacl->AceCount; ++i) {
        void* entry = nullptr;
        if (!::GetAce(dacl, i, &entry)) continue;
        // Deny entries and other kinds grant nothing and are left out, as is an allow entry whose
        // mask is zero.
        if (static_cast<ACE_HEADER*>(entry)->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
        if (allowed->Mask == 0) continue;
        // The SID is stored inside the entry itself, and SidStart is merely its first four bytes;
        // the real length has to be asked for.
        PSID sid = &allowed->SidStart;
        auto* first = static_cast<unsigned char*>(sid);
        granted.emplace_back(first, first + ::GetLengthSid(sid));
    }
    ::LocalFree(descriptor);
    return granted;
}

// Replaces the file's access list by one that grants read to each SID given.
bool GrantOnly(const std::filesystem::path& file,
               const std::vector<std::vector<unsigned char>>& sids) {
    // The entries hold pointers to the callers' SID bytes, so those vectors must stay unchanged
    // until the list has been built.
    std::vector<EXPLICIT_ACCESS_W> entries;
    for (const auto& sid : sids) {
        EXPLICIT_ACCESS_W e{};
        e.grfAccessPermissions = GENERIC_READ | GENERIC_WRITE;
        e.grfAccessMode = SET_ACCESS;
        e.grfInheritance = NO_INHERITANCE;
        e.Trustee.TrusteeForm = TRUSTEE_IS_SID;
        e.Trustee.TrusteeType = TRUSTEE_IS_UNKNOWN;
        // With the SID form chosen above, this field carries a SID pointer despite its string
        // type.
        e.Trustee.ptstrName = reinterpret_cast<LPWSTR>(const_cast<unsigned char*>(sid.data()));
        entries.push_back(e);
    }
    PACL acl = nullptr;
    // No old list is passed in, so the new one holds nothing but the entries given.
    if (::SetEntriesInAclW(static_cast<ULONG>(entries.size()), entries.data(), nullptr, &acl) !=
        ERROR_SUCCESS)
        return false;
    // The call wants a writable name, hence the copy of the path.
    std::wstring name = file.native();
    // The protected flag stops the folder's inheritable entries from being added, which would
    // grant access to accounts the test did not list.
    const DWORD rc =
        ::SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT,
                                DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                nullptr, nullptr, acl, nullptr);
    ::LocalFree(acl);
    return rc == ERROR_SUCCESS;
}

// SIDs are compared byte by byte, which works because both sides are cut to their exact length.
bool Grants(const std::vector<std::vector<unsigned char>>& granted,
            const std::vector<unsigned char>& sid) {
    for (const auto& g : granted)
        if (g == sid) return true;
    return false;
}

// Child roles, run only when a test above starts this program with their filter.

TEST(ServerPlatformChild, DISABLED_HoldsTheDataLockUntilStopped) {
    // The full environment is asked for, since the variable's name lacks the QUORIN_SERVER_ prefix
    // and would be filtered out of the overrides.
    const auto environment = quorin::server::ServerEnvironment(true);
    const auto folder = environment.find(LockFolderVariable);
    ASSERT_NE(folder, environment.end());
    DataLock lock;
    std::string error;
    const int status = lock.Acquire(quorin::core::platform::WidePath(folder->second), error);
    // Standard output is buffered on a pipe, so without the flush the test would not see this line
    // while the child waits. It is printed after the attempt, so the test knows the lock's state
    // once it arrives.
    std::printf("trava=%d\n", status);
    std::fflush(stdout);
    // Stopped by "parar" on the piped standard input, or killed.
    const double end = quorin::server::MonotonicSeconds() + 30;
    // StopRequested is the one call in this role through which "parar" can arrive. The 30 seconds
    // let a forgotten child end by itself.
    while (!quorin::server::StopRequested() && quorin::server::MonotonicSeconds() < end)
        quorin::server::SleepSeconds(0.01);
    // Tells a stop that was asked for from the time limit, as both ways end with exit code 0.
    std::printf("parado=%d\n", quorin::server::StopRequested() ? 1 : 0);
    std::fflush(stdout);
}

TEST(ServerPlatformChild, DISABLED_EchoesItsWords) {
    int count = 0;
    // The raw command line is split here because the framework removes its own flags from the
    // program's arguments, and those would be narrow text.
    LPWSTR* words = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    ASSERT_NE(words, nullptr);
    // Index 0 is the program and 1 and 2 are the flags StartRole puts first.
    for (int i = 3; i < count; ++i) {
        std::string word;
        if (!quorin::core::platform::Utf8FromWide(words[i], word)) word = "(invalida)";
        // The brackets keep an empty word, or one with blanks at its ends, visible on the line.
        std::printf("palavra: [%s]\n", word.c_str());
    }
    ::LocalFree(words);
    std::printf("sem quebra");
    std::fflush(stdout);
    // Leaving at once keeps the framework's closing report from following the unfinished line, and
    // 7 cannot be mistaken for its own results, 0 and 1.
    std::exit(7);
}

// The secret file.

TEST(SecretFileWin32, AnOwnerOnlyFileGivesNoOtherAccountAccessAndIsRead) {
    quorin::test::TempDir dir;
    const std::filesystem::path file = dir / "admin.credencial";
    std::string error;
    // The line end is written on purpose: ReadSecret has to give back the seven letters without
    // it.
    ASSERT_TRUE(quorin::core::platform::WriteOwnerOnlyFile(file, "segredo\r\n", false, error))
        << error;
    const auto granted = GrantedSids(file);
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(granted.empty());
    const std::vector<unsigned char> me = quorin::core::platform::CurrentUserSid();
    // Besides us only the system account, which is the operating system itself.
    for (const auto& sid : granted)
        EXPECT_TRUE(sid == me ||
                    ::IsWellKnownSid(const_cast<unsigned char*>(sid.data()), WinLocalSystemSid));
    EXPECT_FALSE(Grants(granted, OtherUserSid()));
    EXPECT_FALSE(Grants(granted, EveryoneSid()));

    std::vector<unsigned char> secret;
    ASSERT_TRUE(quorin::server::ReadSecret("arquivo:" + Utf8(file), {}, secret, error)) << error;
    EXPECT_EQ(std::string(secret.begin(), secret.end()), "segredo");
}

TEST(SecretFileWin32, AFileAnotherAccountMayOpenIsRefusedWithoutRepeatingTheSecret) {
    const std::vector<unsigned char> me = quorin::core::platform::CurrentUserSid();
    ASSERT_FALSE(me.empty());
    struct Case {
        const char* what;
        std::vector<unsigned char> other;
    };
    const Case cases[] = {{"outro usuario", OtherUserSid()}, {"todos", EveryoneSid()}};
    int checked = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.other.empty());
        quorin::test::TempDir dir;
        const std::filesystem::path file = dir / "segredo.txt";
        std::string error;
        ASSERT_TRUE(quorin::core::platform::WriteOwnerOnlyFile(file, "s3nh4", false, error));
        // Our own account stays on the list, so the file still opens for us and the refusal can
        // come just from the other entry.
        ASSERT_TRUE(GrantOnly(file, {me, c.other}));
        // Wine may keep an access list as the file's mode bits: an entry for
        // a made-up account has no bits to live in, the one for everybody has.
        if (!Grants(GrantedSids(file), c.other)) continue;
        ++checked;
        // The marker byte shows that a refused read leaves the caller's buffer as it was.
        std::vector<unsigned char> secret = {'x'};
        const std::string reference = "arquivo:" + Utf8(file);
        EXPECT_FALSE(quorin::server::ReadSecret(reference, {}, secret, error));
        EXPECT_EQ(error,
                  "o arquivo do segredo tem de ser so do dono (sem acesso de grupo ou outros): " +
                      Utf8(file));
        EXPECT_EQ(error.find("s3nh4"), std::string::npos);
        EXPECT_EQ(secret, std::vector<unsigned char>{'x'});
    }
    // The loop may skip a case, so at least one must have gone through the refusal for this test
    // to mean anything.
    EXPECT_GT(checked, 0) << "nenhuma entrada de outra conta ficou no arquivo";
}

TEST(SecretFileWin32, FoldersAndMissingFilesDoNotOpen) {
    quorin::test::TempDir dir;
    std::string bytes;
    EXPECT_EQ(quorin::server::ReadOwnerOnlySecretFile(dir.Path(), bytes),
              quorin::server::SecretFileRead::DoesNotOpen);
    EXPECT_EQ(quorin::server::ReadOwnerOnlySecretFile(dir / "nada", bytes),
              quorin::server::SecretFileRead::DoesNotOpen);
    // NUL can be opened as a device, so a successful open is not enough for a path to count as a
    // secret file.
    EXPECT_EQ(quorin::server::ReadOwnerOnlySecretFile(std::filesystem::path(L"NUL"), bytes),
              quorin::server::SecretFileRead::DoesNotOpen);
}

TEST(SecretFileWin32, AFilePastTheSecretLimitIsRefused) {
    quorin::test::TempDir dir;
    std::string error;
    const std::filesystem::path big = dir / "grande.txt";
    // The limit is inclusive: one byte more is refused, while the file of exactly that size
    // further down is read whole.
    ASSERT_TRUE(quorin::core::platform::WriteOwnerOnlyFile(
        big, std::string(quorin::server::kSecretFileSizeLimit + 1, 's'), false, error))
        << error;
    std::vector<unsigned char> secret = {'x'};
    EXPECT_FALSE(quorin::server::ReadSecret("arquivo:" + Utf8(big), {}, secret, error));
    EXPECT_EQ(error, "o arquivo do segredo passa de 64 KiB e nao e um segredo: " + Utf8(big));
    EXPECT_EQ(secret, std::vector<unsigned char>{'x'});
    const std::filesystem::path exact = dir / "exato.txt";
    ASSERT_TRUE(quorin::core::platform::WriteOwnerOnlyFile(
        exact, std::string(quorin::server::kSecretFileSizeLimit, 's'), false, error))
        << error;
    EXPECT_TRUE(quorin::server::ReadSecret("arquivo:" + Utf8(exact), {}, secret, error)) << error;
    EXPECT_EQ(secret.size(), quorin::server::kSecretFileSizeLimit);
}

// The data lock.

TEST(DataLockWin32, ASecondProcessIsRefusedUntilTheHolderEnds) {
    quorin::test::TempDir dir;
    const std::filesystem::path folder = dir / "dados" / "pasta";
    // Set before the first start, because a child receives its environment when it is created.
    quorin::test::ScopedEnv variable(LockFolderVariable, Utf8(folder));
    std::string error;
    // Once stopped in order by "parar" on its input, once killed: either way
    // the lock goes with the process and nothing is left to clean up.
    for (const bool stopInOrder : {true, false}) {
        SCOPED_TRACE(stopInOrder ? "parar" : "morto");
        ManagedProcess holder;
        holder.endWithParent = true;
        ASSERT_TRUE(StartRole(holder, "HoldsTheDataLockUntilStopped", {}, error)) << error;
        // Waiting for the child's answer makes sure it holds the lock before this process tries to
        // take it.
        ASSERT_EQ(AwaitLine(holder, "trava="), "0");

        DataLock lock;
        EXPECT_EQ(lock.Acquire(folder, error), 1);
        EXPECT_EQ(error, "a pasta de dados " + Utf8(folder) + " e de outra instancia em execucao");
        EXPECT_FALSE(lock.Held());

        if (stopInOrder) {
            ASSERT_TRUE(holder.RequestStop(20));
            EXPECT_EQ(holder.ExitCode(), 0);
            bool said = false;
            // The exit code alone would not show that "parar" was heard, because a child that ran
            // out its time also ends with 0.
            for (const std::string& line : holder.TakeOutput()) said = said || line == "parado=1";
            EXPECT_TRUE(said);
        } else {
            holder.Kill();
            EXPECT_EQ(holder.ExitCode(), 1);
        }
        // The object refused a moment ago is used again, so a failed Acquire must leave nothing
        // behind in it.
        EXPECT_EQ(lock.Acquire(folder, error), 0) << error;
        EXPECT_TRUE(lock.Held());
        // Within one process a second holder is refused as well.
        DataLock second;
        EXPECT_EQ(second.Acquire(folder, error), 1);
        lock.Release();
        EXPECT_FALSE(lock.Held());
    }
    // The file outlives its holders, so finding it there says nothing about whether the folder is
    // in use.
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / ".instancia"));
}

// The stop word on a real pipe.

TEST(StopInputWin32, ReadsTheWordAcrossPollsAndStopsWatchingAClosedPipe) {
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    ASSERT_TRUE(::CreatePipe(&readEnd, &writeEnd, nullptr, 0));
    // A short write counts as a failure, so a later Poll is not blamed for bytes that never
    // reached the pipe.
    const auto put = [&](const std::string& bytes) {
        DWORD written = 0;
        return ::WriteFile(writeEnd, bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                           nullptr) &&
               written == bytes.size();
    };
    const auto in = reinterpret_cast<std::intptr_t>(readEnd);
    quorin::server::StopInput watch;
    EXPECT_FALSE(watch.Poll(in));  // nothing waits: no block
    // The first two lines miss by a leading blank and by case. The "par" left at the end is kept
    // until the next write turns it into "parar", with blanks and a carriage return to trim.
    ASSERT_TRUE(put(" parar\nPARAR\npar"));
    EXPECT_FALSE(watch.Poll(in));
    ASSERT_TRUE(put("ar  \r\n"));
    EXPECT_TRUE(watch.Poll(in));
    ::CloseHandle(writeEnd);
    // The word was used up by the Poll before, so the closed pipe gives no second stop and just
    // ends the watching.
    EXPECT_FALSE(watch.Poll(in));
    EXPECT_TRUE(watch.done);
    ::CloseHandle(readEnd);

    // A disk file is never watched.
    quorin::test::TempDir dir;
    // The file holds the exact stop word, so a Poll that did read it would return true.
    ASSERT_TRUE(quorin::test::WriteFileBytes(dir / "entrada", "parar\n"));
    const HANDLE file = ::CreateFileW((dir / "entrada").c_str(), GENERIC_READ, FILE_SHARE_READ,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    quorin::server::StopInput onFile;
    EXPECT_FALSE(onFile.Poll(reinterpret_cast<std::intptr_t>(file)));
    EXPECT_TRUE(onFile.done);
    ::CloseHandle(file);
}

// The game socket.

TEST(ListenSocketWin32, BindsAPickedPortOnceAndRefusesBadAddresses) {
    ListenSocket first;
    std::string error;
    ASSERT_EQ(first.Open({"127.0.0.1", 0}, error), 0) << error;
    ASSERT_TRUE(first.IsOpen());
    ASSERT_NE(first.port, 0);

    ListenSocket second;
    EXPECT_EQ(second.Open({"127.0.0.1", first.port}, error), 1);
    EXPECT_EQ(error, "a porta 127.0.0.1:" + std::to_string(first.port) + " esta ocupada");
    EXPECT_FALSE(second.IsOpen());

    const std::uint16_t port = first.port;
    // The port is given up but its number stays readable, and the socket refused above can then
    // take it.
    first.Close();
    EXPECT_FALSE(first.IsOpen());
    EXPECT_EQ(first.port, port);
    EXPECT_EQ(second.Open({"", port}, error), 0) << error;

    ListenSocket bad;
    // 300 does not fit in one part of an IPv4 address. The message names the family from the
    // text's form, so the one with colons below is reported as IPv6.
    EXPECT_EQ(bad.Open({"300.1.1.1", 1}, error), 2);
    EXPECT_EQ(error, "\"300.1.1.1\" nao e um endereco IPv4 desta maquina");
    EXPECT_EQ(bad.Open({"::g", 1}, error), 2);
    EXPECT_EQ(error, "\"::g\" nao e um endereco IPv6 desta maquina");
}

// Managed children.

TEST(ManagedProcessWin32, WordsArriveWholeAndTheEndIsObserved) {
    // Windows passes a single command line, so each word tests its quoting. An empty word vanishes
    // without quotes, a blank splits it, a backslash at the end could swallow the closing quote,
    // and one before an inner quote needs doubling. The last word checks the way through UTF-16.
    const std::vector<std::string> words = {"",        "a b",        "aspas \"dentro\"",
                                            "barra\\", "c:\\x\\\"y", "acao\xc3\xa7\xc3\xa3o"};
    ManagedProcess child;
    std::string error;
    ASSERT_TRUE(StartRole(child, "EchoesItsWords", words, error)) << error;
    // The output is taken after the end, when the unfinished last line can be delivered too.
    EXPECT_TRUE(child.Wait(20));
    EXPECT_EQ(child.ExitCode(), 7);
    std::vector<std::string> echoed;
    std::string last;
    for (const std::string& line : child.TakeOutput()) {
        // Ten characters go from the front and the closing bracket from the back. "palavra: [a b]"
        // has 14, leaving 3, and "palavra: []" has 11, leaving the empty word.
        if (line.rfind("palavra: [", 0) == 0) echoed.push_back(line.substr(10, line.size() - 11));
        last = line;
    }
    EXPECT_EQ(echoed, words);
    EXPECT_EQ(last, "sem quebra");  // the unfinished line, delivered at the end
    EXPECT_FALSE(quorin::core::platform::ProcessAlive(child.Pid()));
    // Killing a process that has already ended counts as success, since the wanted state is
    // reached.
    EXPECT_TRUE(quorin::core::platform::KillProcess(child.Pid()));
}

TEST(ManagedProcessWin32, RefusesWordsWithoutAnExactFormAndMissingPrograms) {
    ManagedProcess child;
    std::string error;
    // A zero byte would cut the command line short, and the byte ff never occurs in UTF-8, so
    // neither word could arrive unchanged. The length is given for the first because a plain
    // literal would end at its zero.
    for (const std::string& word : {std::string("a\0b", 3), std::string("\xff")}) {
        EXPECT_FALSE(child.Start(ThisProgram(), {word}, {}, error));
        EXPECT_EQ(error, "o sistema nao comecou " + Utf8(ThisProgram()));
        EXPECT_EQ(child.Pid(), 0u);
    }
    quorin::test::TempDir dir;
    EXPECT_FALSE(child.Start(dir / "nada.exe", {}, {}, error));
    EXPECT_EQ(error, "o executavel nao existe: " + Utf8(dir / "nada.exe"));
}

TEST(ManagedProcessWin32, AChildGetsNoInheritableHandleOfOursBesideItsPipes) {
    quorin::test::TempDir dir;
    quorin::test::ScopedEnv variable(LockFolderVariable, Utf8(dir / "trava"));
    // Both ends are made inheritable, so a start that passed on every such handle would hand them
    // to the child.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    ASSERT_TRUE(::CreatePipe(&readEnd, &writeEnd, &inherit, 0));
    ManagedProcess child;
    std::string error;
    ASSERT_TRUE(StartRole(child, "HoldsTheDataLockUntilStopped", {}, error)) << error;
    // The child must be known to be running here: one that had already ended would leave the pipe
    // broken as well and prove nothing.
    ASSERT_EQ(AwaitLine(child, "trava="), "0");
    // With our write end closed, only a child that inherited it keeps the
    // pipe whole.
    ::CloseHandle(writeEnd);
    DWORD waiting = 0;
    // An empty pipe with a writer left would make this succeed with nothing waiting; it fails with
    // a broken pipe once no write end is open anywhere. The error is read straight after, before
    // another call can replace it.
    EXPECT_FALSE(::PeekNamedPipe(readEnd, nullptr, 0, nullptr, &waiting, nullptr));
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_BROKEN_PIPE));
    ::CloseHandle(readEnd);
    EXPECT_TRUE(child.RequestStop(20));
}

TEST(ManagedProcessWin32, KillProcessEndsARunningChildById) {
    quorin::test::TempDir dir;
    quorin::test::ScopedEnv variable(LockFolderVariable, Utf8(dir / "trava"));
    ManagedProcess child;
    child.endWithParent = true;
    std::string error;
    ASSERT_TRUE(StartRole(child, "HoldsTheDataLockUntilStopped", {}, error)) << error;
    ASSERT_EQ(AwaitLine(child, "trava="), "0");
    EXPECT_TRUE(quorin::core::platform::ProcessAlive(child.Pid()));
    EXPECT_TRUE(quorin::core::platform::KillProcess(child.Pid()));
    // The kill went by id and not through the object, so Wait is what lets the object learn of the
    // end. The code is 1, the same as after its own Kill.
    EXPECT_TRUE(child.Wait(5));
    EXPECT_EQ(child.ExitCode(), 1);
    // Pid gives 0 for a child that did not start, so 0 must never be taken for a running process
    // or one to kill.
    EXPECT_FALSE(quorin::core::platform::ProcessAlive(0));
    EXPECT_FALSE(quorin::core::platform::KillProcess(0));
}

// The environment block, the clock and the process figures.

TEST(ServerPlatformWin32, EnvironmentFiguresAndSleeps) {
    quorin::test::ScopedEnv lower("quorin_server_teste_x", "1");
    quorin::test::ScopedEnv upper("QUORIN_SERVER_TESTE_Y", "a");
    const auto overrides = quorin::server::ServerEnvironment(false);
    EXPECT_EQ(overrides.at("QUORIN_SERVER_TESTE_X"), "1");
    EXPECT_EQ(overrides.at("QUORIN_SERVER_TESTE_Y"), "a");
    // Both variables were found under upper-case names, and no other name may slip in without the
    // prefix.
    for (const auto& [name, value] : overrides) EXPECT_EQ(name.rfind("QUORIN_SERVER_", 0), 0u);
    const auto all = quorin::server::ServerEnvironment(true);
    EXPECT_EQ(all.count("QUORIN_SERVER_TESTE_X"), 1u);
    EXPECT_GT(all.size(), overrides.size());

    EXPECT_EQ(quorin::server::ProcessId(), ::GetCurrentProcessId());
    EXPECT_GT(quorin::server::ProcessMemoryBytes(), 0u);
    EXPECT_GE(quorin::server::ProcessCpuSeconds(), 0.0);

    const double before = quorin::server::MonotonicSeconds();
    // Converted carelessly to unsigned milliseconds, a negative time or NaN could become a huge
    // wait; the upper bound below would catch that.
    for (double s : {0.0, -1.0, std::nan("")}) quorin::server::SleepSeconds(s);
    quorin::server::SleepSeconds(0.02);
    const double slept = quorin::server::MonotonicSeconds() - before;
    // One millisecond is allowed for rounding below the 0.02 asked for, while the upper bound is
    // loose because a busy machine may wake the thread late.
    EXPECT_GE(slept, 0.019);
    EXPECT_LT(slept, 5.0);
}

}  // namespace
