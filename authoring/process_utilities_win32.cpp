// Windows side of the process utilities: process handles for liveness, the
// system generator for tokens, Sleep for sleeps, and folders born with a
// protected access list that names only the current user and the system.

// clang-format off
#include <windows.h>
#include <aclapi.h>
#include <shlobj.h>
// clang-format on

#include <atomic>
#include <memory>
#include <vector>

#include "authoring/line_channel.h"
#include "authoring/process_utilities.h"
#include "core/foundation/file_sync.h"
#include "core/foundation/path_text.h"
#include "core/platform/owner_only_file.h"
#include "core/platform/owner_only_rule_win32.h"
#include "core/platform/system_entropy.h"
#include "core/platform/user_sid_win32.h"

namespace quorin::core {
namespace {

// One-shot switch for tests; the next FillRandom consumes it.
std::atomic<bool> randomFails{false};

bool FillRandom(unsigned char* out, std::size_t n) {
    if (randomFails.exchange(false)) return false;
    return platform::SystemEntropy(out, n);
}

// A folder's protected list: everything for us and for the system, nothing
// inherited from above, and passed on to what is made inside.
struct FolderSecurity {
    std::vector<unsigned char> user;
    // descriptor points into this buffer and attributes points at descriptor, so a built object
    // must not be copied or moved, and must outlive the folder creations that use it.
    std::vector<unsigned char> acl;
    SECURITY_DESCRIPTOR descriptor{};
    SECURITY_ATTRIBUTES attributes{};

    // Must succeed before attributes is used. The entries hold copies of both identifiers, which
    // is why the system one can be freed at the end.
    bool Build() {
        user = platform::CurrentUserSid();
        if (user.empty()) return false;
        SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
        PSID system = nullptr;
        if (!::AllocateAndInitializeSid(&nt, 1, SECURITY_LOCAL_SYSTEM_RID, 0, 0, 0, 0, 0, 0, 0,
                                        &system))
            return false;
        // ACCESS_ALLOWED_ACE already contains the first 4 bytes of its identifier, so the sum is
        // slightly generous. With a 28-byte user identifier and the 12-byte system one it gives 8
        // + 24 + 28 + 12 = 72, where 64 are needed.
        const DWORD size = static_cast<DWORD>(sizeof(ACL) + 2 * sizeof(ACCESS_ALLOWED_ACE) +
                                              user.size() + ::GetLengthSid(system));
        acl.assign(size, 0);
        auto* list = reinterpret_cast<PACL>(acl.data());
        const DWORD inherit = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;
        // The chain stops at the first failure. Its last call marks the list as protected, which
        // keeps the parent folder's entries from being inherited.
        const bool ok =
            ::InitializeAcl(list, size, ACL_REVISION) &&
            ::AddAccessAllowedAceEx(list, ACL_REVISION, inherit, GENERIC_ALL, user.data()) &&
            ::AddAccessAllowedAceEx(list, ACL_REVISION, inherit, GENERIC_ALL, system) &&
            ::InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) &&
            ::SetSecurityDescriptorDacl(&descriptor, TRUE, list, FALSE) &&
            ::SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
        ::FreeSid(system);
        // FALSE concerns handle inheritance by child processes, not the inheritance of access
        // entries.
        attributes = SECURITY_ATTRIBUTES{sizeof(SECURITY_ATTRIBUTES), &descriptor, FALSE};
        return ok;
    }
};

std::string Code(DWORD code) { return "erro do Windows " + std::to_string(code); }

}  // namespace

bool ProcessAlive(std::uint32_t pid) {
    if (pid == 0) return false;
    // SYNCHRONIZE is the right that the wait below requires.
    HANDLE process = ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    // Denied access proves that the process exists; other errors count as ended.
    if (process == nullptr) return ::GetLastError() == ERROR_ACCESS_DENIED;
    // A process handle becomes signalled when the process ends, so a zero wait that times out
    // means it still runs. An exit code would be ambiguous, since a process may end with the very
    // value that stands for "still active".
    const bool running = ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    ::CloseHandle(process);
    return running;
}

std::uint32_t CurrentProcessId() { return ::GetCurrentProcessId(); }

std::string RandomHex(int count) {
    // At least one byte is drawn, so an empty result can only mean failure.
    const std::size_t n = count > 0 ? static_cast<std::size_t>(count) : 1;
    std::vector<unsigned char> bytes(n);
    if (!FillRandom(bytes.data(), n)) return {};
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(n * 2);
    for (unsigned char b : bytes) {
        // Each byte gives two digits, high half first: 0x0a becomes "0a".
        text.push_back(digits[b >> 4]);
        text.push_back(digits[b & 15]);
    }
    return text;
}

void SleepMilliseconds(int milliseconds) {
    // Sleep takes an unsigned count, so a negative value must not reach it: it would turn into a
    // very long wait.
    if (milliseconds <= 0) {
        ::SwitchToThread();
        return;
    }
    ::Sleep(static_cast<DWORD>(milliseconds));
}

void WaitForInput(const std::vector<int>& handles, int milliseconds) {
    // Pipes cannot be waited on for readability; they are asked how many
    // bytes wait, every millisecond, until one has some or has closed.
    const ULONGLONG deadline =
        ::GetTickCount64() + static_cast<ULONGLONG>(milliseconds < 0 ? 0 : milliseconds);
    for (;;) {
        bool any = false;
        for (int h : handles) {
            // Only -1 means no handle. Other negative numbers may be real handles squeezed into an
            // int, and LongToHandle extends their sign to restore them.
            if (h == -1) continue;
            any = true;
            DWORD waiting = 0;
            if (::PeekNamedPipe(LongToHandle(h), nullptr, 0, nullptr, &waiting, nullptr)) {
                if (waiting > 0) return;
            } else if (::GetLastError() != ERROR_NOT_SUPPORTED) {
                return;  // closed or broken: the reader finds out at once
            }
            // A pipe that cannot be asked (read ahead by a thread) is looked
            // at again when the wait ends.
        }
        // Checked after the handles, so a wait of 0 ms still looks at each of them once.
        const ULONGLONG now = ::GetTickCount64();
        if (now >= deadline) return;
        // With nothing to watch there is no reason to wake every millisecond; the remaining time
        // is slept in one go.
        if (!any) {
            ::Sleep(static_cast<DWORD>(deadline - now));
            return;
        }
        ::Sleep(1);
    }
}

bool IsOwnerOnlyFolder(const std::filesystem::path& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    // The attributes are those of the path itself, so a junction or symbolic link shows up as a
    // reparse point and is refused even when it leads to a folder.
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return false;
    // owner and dacl point into descriptor and are not freed on their own; they are valid only as
    // long as it is.
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT,
                                OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                                nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    // Frees the descriptor on return, after the rule has read both pointers. A null list is
    // refused below because Windows takes it as full access for everyone.
    std::unique_ptr<void, decltype(&::LocalFree)> release(descriptor, &::LocalFree);
    // The same rule as owner-only files: a folder made by an elevated
    // administrator belongs to the administrators group by default.
    return owner != nullptr && dacl != nullptr &&
           platform::OwnerOnlyProblem(owner, dacl, platform::CurrentAccounts()).empty();
}

// Creates the missing levels from the top down and then judges the folder itself, whether it was
// just made or found.
bool EnsurePrivateFolder(const std::filesystem::path& folder, bool strict, std::string& error) {
    if (folder.empty()) {
        error = "a pasta privada nao tem caminho.";
        return false;
    }
    // Built before anything is created, so a failure here leaves no folder behind.
    FolderSecurity security;
    if (!security.Build()) {
        error = "nao foi possivel montar a permissao da pasta " + Utf8Of(folder) + ".";
        return false;
    }
    // Walk down from the first missing level so every folder we create is
    // born owner-only instead of being narrowed after the fact.
    std::vector<std::filesystem::path> missing;
    for (std::filesystem::path p = folder; !p.empty(); p = p.parent_path()) {
        // Any failed query counts as missing; if the level cannot be created either, the creation
        // below reports the reason.
        if (::GetFileAttributesW(p.c_str()) != INVALID_FILE_ATTRIBUTES) break;
        missing.push_back(p);
        // A root is its own parent, and the loop would not end there without this.
        if (p == p.parent_path()) break;
    }
    // The list runs from the deepest level up, so it is walked backwards to create each parent
    // first.
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        // The access list is applied as the folder is created. A folder that appeared since the
        // walk is accepted and left to the checks below.
        if (!::CreateDirectoryW(it->c_str(), &security.attributes) &&
            ::GetLastError() != ERROR_ALREADY_EXISTS) {
            error = "nao foi possivel criar a pasta " + Utf8Of(*it) + " (" +
                    Code(::GetLastError()) + ").";
            return false;
        }
    }
    const DWORD attributes = ::GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        error = "o caminho " + Utf8Of(folder) + " existe, mas nao e uma pasta.";
        return false;
    }
    // Only strict callers have the owner and access list examined; others just need a folder.
    if (strict && !IsOwnerOnlyFolder(folder)) {
        error = "a pasta " + Utf8Of(folder) +
                " pertence a outro usuario ou da acesso a outros usuarios; por seguranca ela nao "
                "e usada.";
        return false;
    }
    return true;
}

std::filesystem::path PrivateRuntimeFolder(std::string& error) {
    // The user's local application data, which roams nowhere; a folder of
    // ours inside it is made owner-only.
    PWSTR local = nullptr;
    // Stays empty when the system gives no location, which is the failure test below.
    std::filesystem::path folder;
    if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &local)) &&
        local != nullptr) {
        // The path copies the text, so the system's buffer can be freed right after. That buffer
        // must be freed whether or not the call succeeded, and freeing null does nothing.
        folder = std::filesystem::path(local) / L"quorin" / L"execucao";
    }
    ::CoTaskMemFree(local);
    if (folder.empty()) {
        error = "a pasta de dados locais do usuario nao foi encontrada.";
        return {};
    }
    // Strict: a folder already there with another owner or wider access is refused, not repaired.
    if (!EnsurePrivateFolder(folder, true, error)) return {};
    return folder;
}

// The target is touched only by the final move, so each failure before it leaves the previous file
// as it was.
WriteResult WriteOwnerOnlyFile(const std::filesystem::path& target, std::string_view content) {
    WriteResult result;
    const std::string name = Utf8Of(target.filename());
    const std::string whole = Utf8Of(target);
    auto fail = [&](int code, std::string message) {
        result.code = code;
        result.path = whole;
        result.message = std::move(message);
        return result;
    };
    std::string problem;
    const std::filesystem::path folder = target.parent_path();
    // A bare file name has no parent, so the current folder is checked instead.
    if (!EnsurePrivateFolder(folder.empty() ? std::filesystem::path(".") : folder, true, problem)) {
        return fail(2, "não foi possível criar a pasta de " + name + ": " + problem);
    }
    std::filesystem::path temporary = target;
    // The temporary lies beside the target, for example "token" and "token.tmp", so the move stays
    // on one volume and needs no copying.
    temporary += ".tmp";
    const std::string writeFailed =
        "não foi possível gravar " + name + " (disco cheio ou pasta sem permissão).";
    // Neither failure reaches the move. The two differ only in the message, which mentions the
    // preserved file when the temporary was created but not fully written.
    switch (platform::WriteFreshPrivateFile(temporary, content)) {
        case platform::FreshFileWrite::Written:
            break;
        case platform::FreshFileWrite::NotCreated:
            return fail(3, writeFailed);
        case platform::FreshFileWrite::NotWritten:
            return fail(3, writeFailed + " O arquivo anterior foi preservado.");
    }
    // Replacing must be asked for, or an existing target makes the move fail. Write-through holds
    // the call until the move is on disk, so no separate folder sync follows.
    if (!::MoveFileExW(temporary.c_str(), target.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        ::DeleteFileW(temporary.c_str());
        return fail(4, "não foi possível substituir " + name +
                           "; ele pode estar protegido contra escrita. O arquivo anterior foi "
                           "preservado.");
    }
    return result;
}

// Stays armed until the next RandomHex, however much later that comes.
void InjectRandomFailure() { randomFails.store(true); }

std::string SystemMessage(std::uint32_t code) { return "erro do Windows " + std::to_string(code); }

}  // namespace quorin::core
