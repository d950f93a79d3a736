// Windows side of the owner-only files: a protected access list that names
// only the current user carries what the 0600 mode carries on Linux. The
// staging file is born with that list (CREATE_NEW, so nothing already there
// is ever opened in its place) and no inherited entries can widen it later.
// What counts as owner-only is the rule in owner_only_rule_win32.h.

// clang-format off
#include <windows.h>
#include <aclapi.h>
// clang-format on

#include <memory>

#include "core/foundation/file_sync.h"
#include "core/platform/owner_only_file.h"
#include "core/platform/owner_only_rule_win32.h"

namespace quorin::core::platform {

FreshFileWrite WriteFreshPrivateFile(const std::filesystem::path& path, std::string_view bytes) {
    ::DeleteFileW(path.c_str());
    OwnerOnlySecurity security;
    if (!security.Build(CurrentAccounts())) return FreshFileWrite::NotCreated;
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, security.Attributes(),
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return FreshFileWrite::NotCreated;
    std::size_t done = 0;
    bool ok = true;
    while (done < bytes.size()) {
        const std::size_t left = bytes.size() - done;
        const DWORD chunk = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
        DWORD put = 0;
        if (!::WriteFile(file, bytes.data() + done, chunk, &put, nullptr) || put == 0) {
            ok = false;
            break;
        }
        done += put;
    }
    if (ok && !::FlushFileBuffers(file)) ok = false;
    if (!::CloseHandle(file)) ok = false;
    if (!ok) {
        ::DeleteFileW(path.c_str());
        return FreshFileWrite::NotWritten;
    }
    return FreshFileWrite::Written;
}

bool IsOwnerOnly(const std::filesystem::path& path, std::string& error) {
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD rc = ::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT,
                                             OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                             &owner, nullptr, &dacl, nullptr, &descriptor);
    if (rc != ERROR_SUCCESS) {
        error = "a lista de acesso do arquivo nao pode ser lida";
        return false;
    }
    std::unique_ptr<void, decltype(&::LocalFree)> release(descriptor, &::LocalFree);
    error = OwnerOnlyProblem(owner, dacl, CurrentAccounts());
    return error.empty();
}

}  // namespace quorin::core::platform
