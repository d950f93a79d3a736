#include "servers/admin_client.h"

#include <chrono>
#include <string>

#include "core/platform/owner_only_file.h"
#include "core/platform/system_entropy.h"
#include "servers/admin_endpoint.h"
#include "servers/endpoint.h"

namespace quorin::server_tools {
namespace {

constexpr int WriteTimeoutMs = 2000;

// A reply is due within the time-out from the moment it is asked for, however
// its bytes arrive: a peer that trickles them must not hold the caller (and
// the window waiting on it) for longer.
std::chrono::steady_clock::time_point DeadlineIn(int timeoutMs) {
    return std::chrono::steady_clock::now() +
           std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0);
}

core::Error Failure(core::ErrorCode code, std::string subject, std::string message) {
    return core::Error{code, std::move(subject), std::move(message)};
}

// A time-out as a person reads it: whole seconds, or a decimal comma and the
// thousandths that matter ("3", "0,6", "1,25").
std::string SecondsText(int timeoutMs) {
    const int ms = timeoutMs > 0 ? timeoutMs : 0;
    std::string text = std::to_string(ms / 1000);
    const int rest = ms % 1000;
    if (rest != 0) {
        std::string digits = std::to_string(1000 + rest).substr(1);
        while (digits.back() == '0') digits.pop_back();
        text += "," + digits;
    }
    return text;
}

}  // namespace

core::Error AdminClient::Connect(const std::string& endpointText,
                                 const std::vector<unsigned char>& credential, int timeoutMs) {
    server::Endpoint endpoint;
    std::string error;
    if (!server::ParseEndpoint(endpointText, endpoint, error) || endpoint.Host.empty()) {
        Stream.Close();
        return Failure(5, endpointText, "nao e um endpoint host:porta");
    }
    if (!Stream.Connect(endpoint.Host, endpoint.Port, timeoutMs, error)) {
        return Failure(1, endpointText, error);
    }
    std::string greeting;
    if (!Stream.ReadLineBy(greeting, DeadlineIn(timeoutMs))) {
        // The stream stays open only when the deadline passed: a peer that
        // took the connection and said nothing is silent, not a stranger.
        const bool silent = Stream.IsOpen();
        Stream.Close();
        return Failure(5, endpointText,
                       silent ? "o outro lado aceitou a conexao, mas nao respondeu em " +
                                    SecondsText(timeoutMs) + " s"
                              : "o outro lado nao e o canal administrativo de um servidor QUORIN");
    }
    if (!greeting.starts_with(server::AdminGreeting)) {
        Stream.Close();
        return Failure(5, endpointText,
                       greeting.starts_with("ERRO ")
                           ? greeting.substr(5)
                           : "o outro lado nao e o canal administrativo de um servidor QUORIN");
    }
    const std::string challenge = greeting.substr(sizeof server::AdminGreeting - 1);
    std::string answer;
    const auto answerDue = DeadlineIn(timeoutMs);
    if (!Stream.SendLine("PROVA " + server::AdminProof(credential, challenge), WriteTimeoutMs) ||
        !Stream.ReadLineBy(answer, answerDue)) {
        const bool silent = Stream.IsOpen();
        Stream.Close();
        return Failure(5, endpointText,
                       silent
                           ? "o servidor nao respondeu a prova em " + SecondsText(timeoutMs) + " s"
                           : "o servidor fechou a sessao sem responder a prova");
    }
    if (answer == "OK") return {};
    Stream.Close();
    return Failure(9, endpointText, answer.starts_with("ERRO ") ? answer.substr(5) : answer);
}

core::Error AdminClient::Command(const std::string& line, std::string& reply, int timeoutMs) {
    if (!Stream.IsOpen()) return Failure(10, "admin", "a sessao administrativa nao esta aberta");
    const auto replyDue = DeadlineIn(timeoutMs);
    if (!Stream.SendLine(line, WriteTimeoutMs) || !Stream.ReadLineBy(reply, replyDue)) {
        return Failure(10, "admin", "o servidor nao respondeu: " + line);
    }
    if (reply.starts_with("ERRO ")) return Failure(9, "admin", reply.substr(5));
    return {};
}

core::Error CreateCredential(const std::filesystem::path& file, bool replace) {
    const std::u8string wide = file.u8string();
    const std::string subject(wide.begin(), wide.end());
    unsigned char random[32];
    // A credential from any weaker source could be guessed; better none at all.
    if (!core::platform::SystemEntropy(random, sizeof random)) {
        return Failure(3, subject,
                       "a fonte de entropia do sistema nao respondeu; nenhuma credencial fraca e "
                       "criada");
    }
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(65);
    for (unsigned char b : random) {
        text.push_back(digits[b >> 4]);
        text.push_back(digits[b & 15]);
    }
    text.push_back('\n');
    std::string error;
    if (!core::platform::WriteOwnerOnlyFile(file, text, replace, error)) {
        return Failure(3, subject, error);
    }
    return {};
}

}  // namespace quorin::server_tools
