#pragma once
// Secrets of a dedicated server (administration credential, admission password
// or room key, directory credential) never sit in a configuration, a profile or
// a target list. Those hold a reference instead, "env:" plus a variable name or
// "arquivo:" plus a file path, resolved only at the moment the secret is used.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace quorin::server {

// Whether a configuration key accepts the text as a reference: "env:" and one
// or more ASCII letters, digits or "_", or "arquivo:" and at least one byte.
bool SecretReference(const std::string& text);

// Turns a reference into the secret's bytes. An "env:" name is looked up as
// written, then upper-cased; an "arquivo:" file must belong to this user and be
// closed to everybody else, and loses its trailing CR and LF bytes. On failure
// `secret` is unchanged and `error` names the reference, never the secret.
bool ReadSecret(const std::string& reference, const std::map<std::string, std::string>& environment,
                std::vector<unsigned char>& secret, std::string& error);

// Whether `reference` is an "env:" reference whose variable `environment`
// lacks, as written and upper-cased alike (the lookup ReadSecret makes); the
// name as written goes to `name` then.
bool MissingSecretVariable(const std::string& reference,
                           const std::map<std::string, std::string>& environment,
                           std::string& name);

// ReadSecret over this process's own environment, for the tools that use a
// server's secret from outside it (the servers tool, the server control
// tool): a missing variable is said to be missing from this tool's
// environment, since nothing has been asked of the server yet.
bool ReadToolSecret(const std::string& reference, std::vector<unsigned char>& secret,
                    std::string& error);

// A credential, a password or a key is a line; a file far past this is no
// secret, and is not read whole.
inline constexpr std::uint64_t kSecretFileSizeLimit = 64 * 1024;

// Outcome of reading a secret file through the operating system.
enum class SecretFileRead : int {
    Read = 0,
    DoesNotOpen = 1,   // also a folder, a FIFO or a device, which is never opened
    OpenToOthers = 2,  // another owner, or readable or writable by group or others
    TooLarge = 3,      // over kSecretFileSizeLimit
};

// Reads the whole file at `path` (relative to the working folder) only when it
// is a regular file of at most kSecretFileSizeLimit bytes that belongs to the
// running user and grants nothing to group or others; the check and the read
// use the same open file.
SecretFileRead ReadOwnerOnlySecretFile(const std::filesystem::path& path, std::string& bytes);

}  // namespace quorin::server
