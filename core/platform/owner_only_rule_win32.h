#pragma once
// The one rule of owner-only files on Windows, shared by the check by name,
// the read of a secret through its handle and the access list a new secret
// file is born with, so a file this system writes always passes its own
// check. Windows-only.

#include <windows.h>

#include <string>
#include <vector>

namespace quorin::core::platform {

// Who "we" are for an owner-only file: the account a token runs as, and the
// owner that files made under it get by default (the administrators group
// for an elevated administrator, the account itself otherwise).
struct TokenAccounts {
    std::vector<unsigned char> user;
    std::vector<unsigned char> owner;
};

// The accounts of `token`, which needs TOKEN_QUERY; a part that cannot be
// read stays empty.
TokenAccounts AccountsOf(HANDLE token);
// The accounts of this process's token.
TokenAccounts CurrentAccounts();

// Empty when only we may open a file with this owner and access list: it
// belongs to our account or to our default owner, and every entry that
// grants something names our account or the system account (the operating
// system itself, which reads every file anyway). Entries that only deny or
// audit grant nothing; any other kind might grant others. Otherwise the
// Portuguese sentence that says who else has access.
std::string OwnerOnlyProblem(PSID owner, PACL dacl, const TokenAccounts& us);

// The security of a new owner-only file: owned by our account itself rather
// than by the default owner, so a secret written by an elevated administrator
// stays readable to the same account without elevation, with a protected list
// that allows only that account. Holds the buffers the attributes point into.
class OwnerOnlySecurity {
public:
    // False when `us` has no account or the descriptor cannot be made.
    bool Build(const TokenAccounts& us);
    SECURITY_ATTRIBUTES* Attributes() { return &attributes_; }

private:
    std::vector<unsigned char> sid_;
    std::vector<unsigned char> acl_;
    SECURITY_DESCRIPTOR descriptor_{};
    SECURITY_ATTRIBUTES attributes_{};
};

}  // namespace quorin::core::platform
