// The secret file read of this system: open, check the open file's owner and
// access list, read. The list is read from the same handle that is read, so
// the file cannot be swapped for another between the check and the read.

// clang-format off
#include <windows.h>
#include <aclapi.h>
// clang-format on

#include <cstdint>
#include <memory>

#include "core/platform/owner_only_rule_win32.h"
#include "servers/secret_reference.h"

namespace quorin::server {
namespace {

// The same rule as every owner-only file of this system, so a secret written
// by the credential commands is one the server accepts.
bool OnlyOwnerMayOpen(HANDLE file) {
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetSecurityInfo(file, SE_FILE_OBJECT,
                          OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr,
                          &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    std::unique_ptr<void, decltype(&::LocalFree)> release(descriptor, &::LocalFree);
    return core::platform::OwnerOnlyProblem(owner, dacl, core::platform::CurrentAccounts()).empty();
}

}  // namespace

SecretFileRead ReadOwnerOnlySecretFile(const std::filesystem::path& path, std::string& bytes) {
    // Shared with writers and renames like any reader: the check below is on
    // this handle, whatever later happens to the name.
    // A folder is no secret file, and is not opened.
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return SecretFileRead::DoesNotOpen;
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ | READ_CONTROL,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return SecretFileRead::DoesNotOpen;
    std::unique_ptr<void, decltype(&::CloseHandle)> close(file, &::CloseHandle);
    // Devices and pipes are no secret files (a folder does not open without
    // the backup flag).
    if (::GetFileType(file) != FILE_TYPE_DISK) return SecretFileRead::DoesNotOpen;
    if (!OnlyOwnerMayOpen(file)) return SecretFileRead::OpenToOthers;
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file, &size)) return SecretFileRead::DoesNotOpen;
    if (static_cast<std::uint64_t>(size.QuadPart) > kSecretFileSizeLimit)
        return SecretFileRead::TooLarge;
    // One byte past the limit tells a file that grew while it was read.
    std::string content;
    char buffer[4096];
    while (content.size() <= kSecretFileSizeLimit) {
        DWORD got = 0;
        if (!::ReadFile(file, buffer, sizeof buffer, &got, nullptr))
            return SecretFileRead::DoesNotOpen;
        if (got == 0) break;
        content.append(buffer, got);
    }
    if (content.size() > kSecretFileSizeLimit) return SecretFileRead::TooLarge;
    bytes = std::move(content);
    return SecretFileRead::Read;
}

}  // namespace quorin::server
