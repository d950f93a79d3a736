/*
 * Runs the server half of the challenge handshake and the command loop that follows it. Open
 * checks the credential and starts listening; Poll then accepts connections, greets them with a
 * random challenge, drops those late with their proof and hands the words of proven sessions to
 * the handler. Sessions carries the state from one Poll to the next, and a session whose stream
 * has closed leaves it at the end of the Poll. The endpoint keeps the credential's reference and a
 * digest per session, not the credential, so it reads the secret again whenever it needs it.
 */
#include "servers/admin_endpoint.h"

#include <algorithm>

#include "core/foundation/hmac.h"
#include "servers/secret_reference.h"
#include "servers/server_platform.h"

namespace quorin::server {
namespace {

// How long a write to a peer whose socket is full may wait, each time.
constexpr int WriteTimeoutMs = 2000;

std::string HexText(const unsigned char* bytes, std::size_t count) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(count * 2);
    for (std::size_t i = 0; i < count; ++i) {
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 15]);
    }
    return text;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

// Runs of blanks separate words and never produce an empty one: "  PROVA  ab " gives "PROVA" and
// "ab", and a blank line gives no words. There is no quoting, so an argument cannot contain a
// blank.
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsBlank(line[i])) ++i;
        const std::size_t start = i;
        while (i < line.size() && !IsBlank(line[i])) ++i;
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

// Equal texts of equal length, read to the end whatever they hold, so the time
// does not tell an attacker how much of a proof was right.
bool SameText(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    // Volatile keeps the compiler from ending the loop at the first difference; a bit set by one
    // unequal pair stays set through the OR.
    volatile unsigned char difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        difference = static_cast<unsigned char>(difference | (a[i] ^ b[i]));
    }
    return difference == 0;
}

core::Sha256Digest DigestOf(const std::vector<unsigned char>& bytes) {
    return core::HashSha256(bytes.data(), bytes.size());
}

}  // namespace

std::string AdminProof(const std::vector<unsigned char>& credential, const std::string& challenge) {
    // Client and server both build the message here, label first and nothing between the parts; a
    // change to either makes proofs from older peers fail.
    std::string message = AdminProofLabel;
    message += challenge;
    return core::ToHex(
        core::HmacSha256(credential.data(), credential.size(), message.data(), message.size()));
}

// The end is trimmed first and bounds the start, so input of blanks alone gives an empty result. "
// ab\n" has end 3 and begin 1, leaving "ab". AdminClient keys with the bytes it is given, so its
// caller must trim the same way or the proofs differ.
std::vector<unsigned char> TrimCredential(std::vector<unsigned char> bytes) {
    const auto trimmed = [](unsigned char c) {
        return c == '\t' || c == '\n' || c == '\r' || c == ' ';
    };
    std::size_t end = bytes.size();
    while (end > 0 && trimmed(bytes[end - 1])) --end;
    std::size_t begin = 0;
    while (begin < end && trimmed(bytes[begin])) ++begin;
    return std::vector<unsigned char>(bytes.begin() + static_cast<std::ptrdiff_t>(begin),
                                      bytes.begin() + static_cast<std::ptrdiff_t>(end));
}

bool AdminEndpoint::Credential(std::vector<unsigned char>& out, std::string& error) const {
    std::vector<unsigned char> bytes;
    if (!ReadSecret(CredentialReference, ServerEnvironment(true), bytes, error)) return false;
    bytes = TrimCredential(std::move(bytes));
    // Measured after trimming, so 31 characters and a line feed are refused. `out` is written only
    // past this test and keeps its old value on failure.
    if (bytes.size() < 32) {
        error =
            "a credencial tem menos de 32 caracteres; crie uma com quorin_server_ctl credencial "
            "criar";
        return false;
    }
    out = std::move(bytes);
    return true;
}

bool AdminEndpoint::Open(const Endpoint& endpoint, const std::string& credentialReference,
                         std::string& error) {
    Close();
    CredentialReference = credentialReference;
    if (CredentialReference.empty()) {
        error =
            "sem credencial administrativa (admin_credencial); crie uma com quorin_server_ctl "
            "credencial criar";
        return false;
    }
    // Read only to prove that it can be read, then dropped: without a usable credential no port is
    // opened. Sessions read it again through the reference.
    std::vector<unsigned char> checked;
    if (!Credential(checked, error)) return false;
    if (!endpoint.Loopback()) {
        error =
            "o endpoint administrativo so abre em loopback; acesso remoto pede TLS ou tunel "
            "autenticado";
        return false;
    }
    // Loopback also accepts "::1", so this test is what turns an IPv6 host away.
    if (endpoint.Host.find(':') != std::string::npos) {
        error = "o endpoint administrativo ainda e so IPv4 (127.0.0.1)";
        return false;
    }
    return Listener.Open(endpoint.Host, endpoint.Port, error);
}

void AdminEndpoint::Close() {
    Sessions.clear();
    Listener.Close();
}

// The handler and the log must not call Open, Close or Poll on this endpoint: the session loop
// holds references into Sessions while they run.
void AdminEndpoint::Poll(const AdminCommandHandler& handler, const AdminLog& log) {
    if (!Listener.IsOpen()) return;
    // Taken once, so a connection accepted in this Poll has age zero below and cannot expire
    // before its first read.
    const double now = MonotonicSeconds();

    while (std::unique_ptr<core::platform::TcpStream> stream = Listener.Accept()) {
        // Unproven sessions take up a place too, until they prove themselves or their deadline
        // passes.
        if (Sessions.size() >= MaxSessions) {
            stream->SendLine("ERRO sessoes administrativas demais", WriteTimeoutMs);
            continue;
        }
        // Fresh bytes for each connection, so a proof seen in one session does not fit the
        // challenge of another.
        unsigned char random[32];
        if (!SystemEntropy(random, sizeof random)) {
            stream->SendLine("ERRO o servidor nao tem entropia para o desafio", WriteTimeoutMs);
            continue;
        }
        Session session;
        session.Challenge = HexText(random, sizeof random);
        session.Origin = stream->Peer();
        session.AcceptedAt = now;
        if (!stream->SendLine(AdminGreeting + session.Challenge, WriteTimeoutMs)) continue;
        session.Stream = std::move(stream);
        Sessions.push_back(std::move(session));
    }

    for (Session& session : Sessions) {
        core::platform::TcpStream& stream = *session.Stream;
        // Tested before reading, so a late proof is refused even if it has already arrived.
        // Accepted at 100.0, a session is still read at 110.0 but refused at 110.5.
        if (!session.Proven && now - session.AcceptedAt > ProofDeadline) {
            stream.SendLine("ERRO o prazo da prova acabou", WriteTimeoutMs);
            log("admin=recusado origem=" + session.Origin + " motivo=prazo");
            stream.Close();
            continue;
        }
        std::string line;
        while (stream.IsOpen() && stream.ReadLine(line, 0)) {
            const std::vector<std::string> words = Words(line);
            std::vector<unsigned char> credential;
            std::string problem;
            if (session.Proven) {
                // Read again for every line: a replaced or removed credential
                // revokes the session at once.
                if (!Credential(credential, problem) ||
                    !core::SameDigest(DigestOf(credential), session.CredentialDigest)) {
                    stream.SendLine("ERRO credencial revogada", WriteTimeoutMs);
                    log("admin=revogado origem=" + session.Origin);
                    stream.Close();
                    break;
                }
                // Comes after the revocation check, so even a blank line can end a session.
                // Otherwise it gets no reply, and the handler can count on at least one word.
                if (words.empty()) continue;
                std::string reply;
                std::string error;
                if (handler(words, session.Origin, reply, error)) {
                    stream.SendLine(reply, WriteTimeoutMs);
                } else {
                    stream.SendLine("ERRO " + error, WriteTimeoutMs);
                }
                continue;
            }
            // The order matters: a line of the wrong shape is refused before the credential is
            // read. A credential that cannot be read refuses the proof as well.
            const bool proven = words.size() == 2 && words[0] == "PROVA" &&
                                Credential(credential, problem) &&
                                SameText(words[1], AdminProof(credential, session.Challenge));
            if (!proven) {
                stream.SendLine("ERRO prova recusada", WriteTimeoutMs);
                log("admin=recusado origem=" + session.Origin + " motivo=prova");
                stream.Close();
                break;
            }
            session.Proven = true;
            // Taken from the very bytes that verified the proof; reading the credential again here
            // could record a replacement the client never proved.
            session.CredentialDigest = DigestOf(credential);
            stream.SendLine("OK", WriteTimeoutMs);
            log("admin=sessao origem=" + session.Origin);
        }
    }

    // Done after the loop because erasing inside it would invalidate the session being visited.
    // The survivors keep their order.
    Sessions.erase(std::remove_if(Sessions.begin(), Sessions.end(),
                                  [](const Session& s) { return !s.Stream->IsOpen(); }),
                   Sessions.end());
}

}  // namespace quorin::server
