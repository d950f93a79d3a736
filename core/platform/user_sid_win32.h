#pragma once
// The security identifier of an account, for the Win32 side of the code that
// builds access lists or checks who owns a process. Windows-only.

#include <windows.h>

#include <vector>

namespace quorin::core::platform {

// The SID of the account `token` runs as, copied into a buffer that owns it;
// empty when the token cannot be read. `token` needs TOKEN_QUERY.
std::vector<unsigned char> TokenUserSid(HANDLE token);
// The SID of the owner that objects made under `token` get by default (the
// administrators group for an elevated administrator); empty when unreadable.
std::vector<unsigned char> TokenOwnerSid(HANDLE token);

// The SID of the account this process runs as; empty when its token cannot be read.
std::vector<unsigned char> CurrentUserSid();

}  // namespace quorin::core::platform
