#include "core/platform/user_sid_win32.h"

namespace quorin::core::platform {
namespace {

// The SID a token information class starts with (TOKEN_USER and TOKEN_OWNER
// both begin with one), copied out of the token's buffer.
std::vector<unsigned char> TokenSid(HANDLE token, TOKEN_INFORMATION_CLASS kind) {
    DWORD size = 0;
    ::GetTokenInformation(token, kind, nullptr, 0, &size);
    std::vector<unsigned char> info(size);
    std::vector<unsigned char> sid;
    if (size >= sizeof(PSID) && ::GetTokenInformation(token, kind, info.data(), size, &size)) {
        const PSID found = *reinterpret_cast<const PSID*>(info.data());
        const DWORD length = ::GetLengthSid(found);
        sid.resize(length);
        if (!::CopySid(length, sid.data(), found)) sid.clear();
    }
    return sid;
}

}  // namespace

std::vector<unsigned char> TokenUserSid(HANDLE token) { return TokenSid(token, TokenUser); }

std::vector<unsigned char> TokenOwnerSid(HANDLE token) { return TokenSid(token, TokenOwner); }

std::vector<unsigned char> CurrentUserSid() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    std::vector<unsigned char> sid = TokenUserSid(token);
    ::CloseHandle(token);
    return sid;
}

}  // namespace quorin::core::platform
