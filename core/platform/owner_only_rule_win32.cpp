/*
 * Judges whether a file's owner and access list leave it to the current account, and builds the
 * security that lets a new file pass that same judgement. Both work from the SID bytes read out of
 * a process token, and both refuse when the user SID is empty. The check stops at the first
 * problem and returns its sentence, so an empty string is the only passing result.
 */
#include "core/platform/owner_only_rule_win32.h"

// clang-format off
#include <sddl.h>
// clang-format on

#include "core/platform/user_sid_win32.h"
#include "core/platform/utf16_win32.h"

namespace quorin::core::platform {
namespace {

bool Same(PSID sid, const std::vector<unsigned char>& account) {
    // An account that could not be read matches nobody, and EqualSid is never handed its empty
    // buffer.
    return !account.empty() &&
           ::EqualSid(sid, const_cast<PSID>(static_cast<const void*>(account.data())));
}

// "DOMINIO\nome" of an account, or its SID text when it has no name here.
std::string AccountName(PSID sid) {
    wchar_t name[256];
    wchar_t domain[256];
    DWORD nameLength = 256;
    DWORD domainLength = 256;
    SID_NAME_USE use;
    std::string text;
    // On success the lengths come back as character counts without the terminator, so a zero
    // `domainLength` means there is no domain to put in front.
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

}  // namespace

TokenAccounts AccountsOf(HANDLE token) { return {TokenUserSid(token), TokenOwnerSid(token)}; }

TokenAccounts CurrentAccounts() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    TokenAccounts us = AccountsOf(token);
    ::CloseHandle(token);
    return us;
}

std::string OwnerOnlyProblem(PSID owner, PACL dacl, const TokenAccounts& us) {
    if (us.user.empty()) return "a lista de acesso do arquivo nao pode ser lida";
    // A null list grants everyone full access, whereas a list with no entries grants nobody and
    // passes the loop below.
    if (dacl == nullptr) return "o arquivo nao tem lista de acesso: qualquer um o le";
    if (owner == nullptr) return "outra conta tambem tem acesso";
    if (!Same(owner, us.user) && !Same(owner, us.owner))
        return AccountName(owner) + " tambem tem acesso";
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* entry = nullptr;
        if (!::GetAce(dacl, i, &entry)) return "a lista de acesso do arquivo nao pode ser lida";
        const auto* header = static_cast<const ACE_HEADER*>(entry);
        if (header->AceType == ACCESS_DENIED_ACE_TYPE || header->AceType == SYSTEM_AUDIT_ACE_TYPE)
            continue;
        // Other kinds may be laid out differently, so the type must be settled before the cast
        // below.
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE)
            return "a lista de acesso do arquivo tem entradas que podem dar acesso a outros";
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
        PSID who = &allowed->SidStart;
        // The default owner is accepted above but not here: an entry for the administrators group
        // would let its other members in.
        if (allowed->Mask == 0 || Same(who, us.user) || ::IsWellKnownSid(who, WinLocalSystemSid))
            continue;
        return AccountName(who) + " tambem tem acesso";
    }
    return {};
}

bool OwnerOnlySecurity::Build(const TokenAccounts& us) {
    sid_ = us.user;
    if (sid_.empty()) return false;
    // The entry struct already holds the SID's first DWORD as SidStart, so it is subtracted: a
    // 28-byte SID gives 8 + 12 + 28 - 4 = 44 bytes.
    const DWORD aclSize =
        static_cast<DWORD>(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + sid_.size() - sizeof(DWORD));
    acl_.assign(aclSize, 0);
    auto* list = reinterpret_cast<PACL>(acl_.data());
    // The descriptor stores pointers to the SID and the list, not copies, so this object must stay
    // alive and in place until the file is created.
    if (!::InitializeAcl(list, aclSize, ACL_REVISION) ||
        !::AddAccessAllowedAce(list, ACL_REVISION, GENERIC_ALL, sid_.data()) ||
        !::InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
        !::SetSecurityDescriptorOwner(&descriptor_, sid_.data(), FALSE) ||
        !::SetSecurityDescriptorDacl(&descriptor_, TRUE, list, FALSE) ||
        !::SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
        return false;
    attributes_.nLength = sizeof attributes_;
    attributes_.lpSecurityDescriptor = &descriptor_;
    attributes_.bInheritHandle = FALSE;
    return true;
}

}  // namespace quorin::core::platform
