#include "core/platform/user_sid_win32.h"

namespace quorin::core::platform {

std::vector<unsigned char> TokenUserSid(HANDLE token) {
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> info(size);
    std::vector<unsigned char> sid;
    if (size > 0 && ::GetTokenInformation(token, TokenUser, info.data(), size, &size)) {
        const auto* user = reinterpret_cast<const TOKEN_USER*>(info.data());
        const DWORD length = ::GetLengthSid(user->User.Sid);
        sid.resize(length);
        if (!::CopySid(length, sid.data(), user->User.Sid)) sid.clear();
    }
    return sid;
}

std::vector<unsigned char> CurrentUserSid() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    std::vector<unsigned char> sid = TokenUserSid(token);
    ::CloseHandle(token);
    return sid;
}

}  // namespace quorin::core::platform
