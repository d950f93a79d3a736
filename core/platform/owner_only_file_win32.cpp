// Windows side of the owner-only files: a protected access list that names
// only the current user carries what the 0600 mode carries on Linux. The
// staging file is born with that list (CREATE_NEW, so nothing already there
// is ever opened in its place) and no inherited entries can widen it later.

// clang-format off
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
// clang-format on

#include <memory>
#include <system_error>
#include <vector>

#include "core/foundation/file_sync.h"
#include "core/platform/owner_only_file.h"
#include "core/platform/user_sid_win32.h"
#include "core/platform/utf16_win32.h"

namespace quorin::core::platform {
namespace {

// "DOMINIO\nome" of an account, or its SID text when it has no name here.
std::string AccountName(PSID sid) {
    wchar_t name[256];
    wchar_t domain[256];
    DWORD nameLength = 256;
    DWORD domainLength = 256;
    SID_NAME_USE use;
    std::string text;
    if (::LookupAccountSidW(nullptr, sid, name, &nameLength, domain, &domainLength, &use)) {
        std::wstring whole = domainLength > 0 ? std::wstring(domain) + L"\\" + name : name;
        if (Utf8FromWide(whole, text)) return text;
    }
    LPWSTR sidText = nullptr;
    if (::ConvertSidToStringSidW(sid, &sidText)) {
        Utf8FromWide(sidText, text);
        ::LocalFree(sidText);
    }
    return text.empty() ? std::string("outra conta") : "a conta " + text;
}

// A security descriptor with a protected list that allows only `sid`.
struct PrivateDescriptor {
    std::vector<unsigned char> sid;
    std::vector<unsigned char> acl;
    SECURITY_DESCRIPTOR descriptor{};
    SECURITY_ATTRIBUTES attributes{};

    bool Build() {
        sid = CurrentUserSid();
        if (sid.empty()) return false;
        const DWORD aclSize = static_cast<DWORD>(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) +
                                                 sid.size() - sizeof(DWORD));
        acl.assign(aclSize, 0);
        auto* list = reinterpret_cast<PACL>(acl.data());
        if (!::InitializeAcl(list, aclSize, ACL_REVISION)) return false;
        if (!::AddAccessAllowedAce(list, ACL_REVISION, GENERIC_ALL, sid.data())) return false;
        if (!::InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION))
            return false;
        if (!::SetSecurityDescriptorDacl(&descriptor, TRUE, list, FALSE)) return false;
        if (!::SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
            return false;
        attributes.nLength = sizeof attributes;
        attributes.lpSecurityDescriptor = &descriptor;
        attributes.bInheritHandle = FALSE;
        return true;
    }
};

}  // namespace

FreshFileWrite WriteFreshPrivateFile(const std::filesystem::path& path, std::string_view bytes) {
    ::DeleteFileW(path.c_str());
    PrivateDescriptor security;
    if (!security.Build()) return FreshFileWrite::NotCreated;
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, &security.attributes,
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
    std::vector<unsigned char> me = CurrentUserSid();
    if (me.empty()) {
        error = "a lista de acesso do arquivo nao pode ser lida";
        return false;
    }
    if (dacl == nullptr) {
        error = "o arquivo nao tem lista de acesso: qualquer um o le";
        return false;
    }
    if (owner == nullptr || !::EqualSid(owner, me.data())) {
        error = (owner ? AccountName(owner) : std::string("outra conta")) + " tambem tem acesso";
        return false;
    }
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* entry = nullptr;
        if (!::GetAce(dacl, i, &entry)) {
            error = "a lista de acesso do arquivo nao pode ser lida";
            return false;
        }
        const auto* header = static_cast<const ACE_HEADER*>(entry);
        // Entries that only deny or audit grant nothing.
        if (header->AceType == ACCESS_DENIED_ACE_TYPE || header->AceType == SYSTEM_AUDIT_ACE_TYPE)
            continue;
        if (header->AceType == ACCESS_ALLOWED_ACE_TYPE) {
            auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
            PSID who = &allowed->SidStart;
            // The system account is the operating system itself, which can
            // read every file whatever the list says.
            if (allowed->Mask == 0 || ::EqualSid(who, me.data()) ||
                ::IsWellKnownSid(who, WinLocalSystemSid))
                continue;
            error = AccountName(who) + " tambem tem acesso";
            return false;
        }
        // Conditional and object entries may grant to anyone; nothing is assumed.
        error = "a lista de acesso do arquivo tem entradas que podem dar acesso a outros";
        return false;
    }
    return true;
}

}  // namespace quorin::core::platform
