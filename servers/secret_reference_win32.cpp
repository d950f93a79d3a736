// The secret file read of this system: open, check the open file's owner and
// access list, read. The list is read from the same handle that is read, so
// the file cannot be swapped for another between the check and the read.

// clang-format off
#include <windows.h>
#include <aclapi.h>
// clang-format on

#include <memory>
#include <vector>

#include "core/platform/user_sid_win32.h"
#include "servers/secret_reference.h"

namespace quorin::server {
namespace {

// The owner that files this process creates get: the user itself, or the
// administrators group for an elevated administrator. A secret file written
// by this process belongs to it, so it counts as ours.
std::vector<unsigned char> DefaultOwnerSid() {
    HANDLE token = nullptr;
    std::vector<unsigned char> sid;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return sid;
    DWORD size = 0;
    ::GetTokenInformation(token, TokenOwner, nullptr, 0, &size);
    std::vector<unsigned char> info(size);
    if (size > 0 && ::GetTokenInformation(token, TokenOwner, info.data(), size, &size)) {
        const PSID owner = reinterpret_cast<const TOKEN_OWNER*>(info.data())->Owner;
        const DWORD length = ::GetLengthSid(owner);
        sid.resize(length);
        if (!::CopySid(length, sid.data(), owner)) sid.clear();
    }
    ::CloseHandle(token);
    return sid;
}

// The rule of the owner-only files this system writes: the file belongs to us
// (or to the owner our new files get) and every entry that grants something
// names us (or the system account, which is the operating system itself and
// reads every file anyway). Entries that only deny or audit grant nothing;
// any other kind might grant others.
bool OnlyOwnerMayOpen(HANDLE file) {
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetSecurityInfo(file, SE_FILE_OBJECT,
                          OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr,
                          &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    std::unique_ptr<void, decltype(&::LocalFree)> release(descriptor, &::LocalFree);
    const std::vector<unsigned char> me = core::platform::CurrentUserSid();
    // No list at all lets everyone in.
    if (me.empty() || dacl == nullptr) return false;
    if (owner == nullptr) return false;
    std::vector<unsigned char> ours = DefaultOwnerSid();
    if (!::EqualSid(owner, const_cast<unsigned char*>(me.data())) &&
        (ours.empty() || !::EqualSid(owner, ours.data())))
        return false;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* entry = nullptr;
        if (!::GetAce(dacl, i, &entry)) return false;
        const auto* header = static_cast<const ACE_HEADER*>(entry);
        if (header->AceType == ACCESS_DENIED_ACE_TYPE || header->AceType == SYSTEM_AUDIT_ACE_TYPE)
            continue;
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) return false;
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
        PSID who = &allowed->SidStart;
        if (allowed->Mask == 0 || ::EqualSid(who, const_cast<unsigned char*>(me.data())) ||
            ::IsWellKnownSid(who, WinLocalSystemSid))
            continue;
        return false;
    }
    return true;
}

}  // namespace

SecretFileRead ReadOwnerOnlySecretFile(const std::filesystem::path& path, std::string& bytes) {
    // Shared with writers and renames like any reader: the check below is on
    // this handle, whatever later happens to the name.
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ | READ_CONTROL,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return SecretFileRead::DoesNotOpen;
    std::unique_ptr<void, decltype(&::CloseHandle)> close(file, &::CloseHandle);
    // Devices and pipes are no secret files (a folder does not open without
    // the backup flag).
    if (::GetFileType(file) != FILE_TYPE_DISK) return SecretFileRead::DoesNotOpen;
    if (!OnlyOwnerMayOpen(file)) return SecretFileRead::OpenToOthers;
    std::string content;
    char buffer[4096];
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(file, buffer, sizeof buffer, &got, nullptr))
            return SecretFileRead::DoesNotOpen;
        if (got == 0) break;
        content.append(buffer, got);
    }
    bytes = std::move(content);
    return SecretFileRead::Read;
}

}  // namespace quorin::server
