// The owner-only rule on Windows, tried on access lists built here: Wine
// cannot elevate a process nor hand a file to another owner, so an elevated
// administrator is a stand-in token whose new files belong to the
// administrators group, as Windows gives them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/platform/owner_only_rule_win32.h"
#include "core/platform/user_sid_win32.h"

namespace {

using quorin::core::platform::CurrentAccounts;
using quorin::core::platform::CurrentUserSid;
using quorin::core::platform::OwnerOnlyProblem;
using quorin::core::platform::OwnerOnlySecurity;
using quorin::core::platform::TokenAccounts;
using Sid = std::vector<unsigned char>;

// The buffer starts at the largest size a SID can have and is cut to the length the call reports,
// so the vector holds exactly the bytes of the SID.
Sid WellKnown(WELL_KNOWN_SID_TYPE type) {
    Sid sid(SECURITY_MAX_SID_SIZE);
    DWORD size = static_cast<DWORD>(sid.size());
    EXPECT_TRUE(::CreateWellKnownSid(type, nullptr, sid.data(), &size));
    sid.resize(size);
    return sid;
}

// An access list that allows each account in turn everything.
Sid AllowList(const std::vector<Sid>& granted) {
    DWORD size = sizeof(ACL);
    // ACCESS_ALLOWED_ACE already counts the first DWORD of the SID that follows it, so one DWORD
    // comes off per entry. The 16-byte SID of the administrators group adds 12 + 16 - 4 = 24 bytes
    // to the 8 of the ACL header.
    for (const Sid& sid : granted)
        size += static_cast<DWORD>(sizeof(ACCESS_ALLOWED_ACE) + sid.size() - sizeof(DWORD));
    Sid acl(size);
    EXPECT_TRUE(::InitializeAcl(reinterpret_cast<PACL>(acl.data()), size, ACL_REVISION));
    // Entries are appended in the order given. The cast is needed because the call takes a PSID,
    // which has no const form; the SID is copied into the list.
    for (const Sid& sid : granted)
        EXPECT_TRUE(::AddAccessAllowedAce(reinterpret_cast<PACL>(acl.data()), ACL_REVISION,
                                          GENERIC_ALL, const_cast<unsigned char*>(sid.data())));
    return acl;
}

// The list lives in a local buffer, so the verdict leaves as a string before the buffer goes. An
// empty string means that nobody else has access.
std::string Problem(const Sid& owner, const std::vector<Sid>& granted, const TokenAccounts& us) {
    Sid acl = AllowList(granted);
    return OwnerOnlyProblem(const_cast<unsigned char*>(owner.data()),
                            reinterpret_cast<PACL>(acl.data()), us);
}

TEST(OwnerOnlyRule, TheOwnerIsOurAccountOrTheOwnerOurNewFilesGet) {
    const Sid me = CurrentUserSid();
    ASSERT_FALSE(me.empty());
    const Sid admins = WellKnown(WinBuiltinAdministratorsSid);
    const Sid users = WellKnown(WinBuiltinUsersSid);
    const Sid system = WellKnown(WinLocalSystemSid);
    // The first account is the user, the second the owner that new files get. Under `elevated` the
    // two differ, under `plain` they are the same, which decides whether a file owned by the
    // administrators counts as ours.
    const TokenAccounts elevated{me, admins};
    const TokenAccounts plain{me, me};
    const struct {
        const char* name;
        // A reference, so `elevated` and `plain` must outlive the table; both are locals of this
        // test.
        const TokenAccounts& us;
        Sid owner;
        std::vector<Sid> granted;
        bool ownerOnly;
    } cases[] = {
        {"elevated, a file born under the elevated token", elevated, admins, {me}, true},
        {"elevated, a file of our own account", elevated, me, {me, system}, true},
        {"elevated, the group also in the list", elevated, admins, {me, admins}, false},
        {"elevated, owned by another group", elevated, users, {me}, false},
        {"not elevated, owned by the administrators", plain, admins, {me}, false},
        {"not elevated, ours", plain, me, {me}, true},
        {"not elevated, others in the list", plain, me, {me, users}, false},
    };
    for (const auto& c : cases) {
        const std::string problem = Problem(c.owner, c.granted, c.us);
        if (c.ownerOnly) {
            EXPECT_EQ(problem, "") << c.name;
        } else {
            // Just the ending of the refusal is checked. The case owned by the users group has our
            // account alone in its list, so there the refusal can come from the owner alone.
            EXPECT_TRUE(problem.ends_with(" tambem tem acesso")) << c.name << ": " << problem;
        }
    }
    // In Windows a null list gives everyone full access, while an empty list gives it to nobody.
    // It must be refused even though the owner is our own account.
    EXPECT_EQ(OwnerOnlyProblem(const_cast<unsigned char*>(me.data()), nullptr, plain),
              "o arquivo nao tem lista de acesso: qualquer um o le");
    // This process's own token names both accounts.
    const TokenAccounts current = CurrentAccounts();
    // The user must match exactly, but the owner depends on how the process runs, so it is just
    // required to be there.
    EXPECT_EQ(current.user, me);
    EXPECT_FALSE(current.owner.empty());
}

TEST(OwnerOnlyRule, ASecretWrittenElevatedStaysOursWithoutElevation) {
    const Sid me = CurrentUserSid();
    ASSERT_FALSE(me.empty());
    const TokenAccounts elevated{me, WellKnown(WinBuiltinAdministratorsSid)};
    OwnerOnlySecurity security;
    ASSERT_TRUE(security.Build(elevated));
    const auto descriptor =
        static_cast<PSECURITY_DESCRIPTOR>(security.Attributes()->lpSecurityDescriptor);
    // The owner and the list read below point into the descriptor that `security` holds, so
    // `security` must stay alive until the last check.
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    ASSERT_TRUE(::GetSecurityDescriptorOwner(descriptor, &owner, &defaulted));
    ASSERT_NE(owner, nullptr);
    EXPECT_TRUE(::EqualSid(owner, const_cast<unsigned char*>(me.data())));
    PACL dacl = nullptr;
    BOOL present = FALSE;
    ASSERT_TRUE(::GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted));
    // The list pointer means something only when the descriptor says a list is present, so this
    // stops the test before `dacl` is used.
    ASSERT_TRUE(present);
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(::GetSecurityDescriptorControl(descriptor, &control, &revision));
    // The protected flag keeps inheritable entries of the parent folder from being added to the
    // list, which would let other accounts in.
    EXPECT_TRUE(control & SE_DACL_PROTECTED);
    EXPECT_EQ(OwnerOnlyProblem(owner, dacl, elevated), "");
    // The same descriptor passes with and without elevation because its owner is the user and not
    // the administrators group. A file owned by the group would fail this second check.
    EXPECT_EQ(OwnerOnlyProblem(owner, dacl, TokenAccounts{me, me}), "");
    EXPECT_FALSE(OwnerOnlySecurity().Build(TokenAccounts{}));
}

}  // namespace
