/*
 * Checks the spelling of secret references and turns them into bytes. SecretReference looks only
 * at the text, while ReadSecret does the environment lookup or file read and refuses an empty
 * result. ReadToolSecret runs ReadSecret over this process's environment and uses
 * MissingSecretVariable to reword one kind of failure. Nothing is kept between calls.
 */
#include "servers/secret_reference.h"

#include "core/platform/paths.h"
#include "servers/server_platform.h"

namespace quorin::server {
namespace {

constexpr char kEnvPrefix[] = "env:";
constexpr char kFilePrefix[] = "arquivo:";
// sizeof counts the terminating zero, hence the minus 1: "env:" takes 5 bytes as an array and has
// length 4.
constexpr std::size_t kEnvPrefixLength = sizeof kEnvPrefix - 1;
constexpr std::size_t kFilePrefixLength = sizeof kFilePrefix - 1;

bool StartsWith(const std::string& text, const char* prefix, std::size_t length) {
    // compare clips the range to the text, so a text shorter than the prefix, such as "en", simply
    // compares unequal.
    return text.compare(0, length, prefix) == 0;
}

bool NameByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

std::string UpperCased(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

// The entry an "env:" name resolves to: as written, else upper-cased.
std::map<std::string, std::string>::const_iterator FindVariable(
    const std::string& name, const std::map<std::string, std::string>& environment) {
    auto found = environment.find(name);
    // The exact spelling wins when both exist. The fallback goes one way: "env:senha" finds SENHA,
    // but "env:SENHA" does not find senha.
    if (found == environment.end()) found = environment.find(UpperCased(name));
    return found;
}

}  // namespace

bool MissingSecretVariable(const std::string& reference,
                           const std::map<std::string, std::string>& environment,
                           std::string& name) {
    // False also covers file references and malformed text, so it does not mean that the secret
    // can be read.
    if (!StartsWith(reference, kEnvPrefix, kEnvPrefixLength)) return false;
    const std::string wanted = reference.substr(kEnvPrefixLength);
    if (FindVariable(wanted, environment) != environment.end()) return false;
    name = wanted;
    return true;
}

bool SecretReference(const std::string& text) {
    if (StartsWith(text, kEnvPrefix, kEnvPrefixLength)) {
        if (text.size() == kEnvPrefixLength) return false;
        for (std::size_t i = kEnvPrefixLength; i < text.size(); ++i) {
            if (!NameByte(text[i])) return false;
        }
        return true;
    }
    // The path itself is not examined here; a bad or absent one shows up only in ReadSecret.
    return StartsWith(text, kFilePrefix, kFilePrefixLength) && text.size() > kFilePrefixLength;
}

bool ReadSecret(const std::string& reference, const std::map<std::string, std::string>& environment,
                std::vector<unsigned char>& secret, std::string& error) {
    // Collects the candidate so that `secret` is assigned only after the last check has passed.
    std::string value;
    if (StartsWith(reference, kEnvPrefix, kEnvPrefixLength)) {
        const std::string name = reference.substr(kEnvPrefixLength);
        const auto found = FindVariable(name, environment);
        if (found == environment.end()) {
            error = "a variavel " + name + " nao existe no ambiente do servidor";
            return false;
        }
        value = found->second;
    } else if (StartsWith(reference, kFilePrefix, kFilePrefixLength)) {
        const std::string pathText = reference.substr(kFilePrefixLength);
        // A path that is not UTF-8 names no file we could open.
        const std::filesystem::path path = core::platform::WidePath(pathText);
        const SecretFileRead read =
            path.empty() ? SecretFileRead::DoesNotOpen : ReadOwnerOnlySecretFile(path, value);
        if (read == SecretFileRead::DoesNotOpen) {
            error = "o arquivo do segredo nao abre: " + pathText;
            return false;
        }
        if (read == SecretFileRead::TooLarge) {
            error = "o arquivo do segredo passa de 64 KiB e nao e um segredo: " + pathText;
            return false;
        }
        if (read == SecretFileRead::OpenToOthers) {
            error = "o arquivo do segredo tem de ser so do dono (sem acesso de grupo ou outros): " +
                    pathText;
            return false;
        }
        while (!value.empty() && (value.back() == '\r' || value.back() == '\n')) value.pop_back();
    } else {
        error = "o segredo vai por referencia, env:NOME ou arquivo:caminho";
        return false;
    }
    // Reached by a variable set to nothing and by a file holding only line ends: "\r\n" is trimmed
    // to no bytes at all.
    if (value.empty()) {
        error = "o segredo de " + reference + " esta vazio";
        return false;
    }
    secret.assign(value.begin(), value.end());
    return true;
}

bool ReadToolSecret(const std::string& reference, std::vector<unsigned char>& secret,
                    std::string& error) {
    // The same map serves the read and the question after it, so both judge the same variables.
    const auto environment = ServerEnvironment(true);
    if (ReadSecret(reference, environment, secret, error)) return true;
    std::string name;
    // Only a missing variable gets new words; an empty value or a file problem keeps the message
    // from ReadSecret.
    if (MissingSecretVariable(reference, environment, name))
        error = "a variavel " + name + " nao existe no ambiente desta ferramenta";
    return false;
}

}  // namespace quorin::server
