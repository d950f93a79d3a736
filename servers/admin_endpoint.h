#pragma once
// The administration protocol and its server side. A running server is
// administered over TCP in text lines: on accepting, the server greets with
// "QUORIN-ADMIN 1 " and a fresh random challenge; the client answers
// "PROVA " and an HMAC-SHA256 of that challenge keyed with the shared
// credential, so the credential never crosses the wire; from then on each line
// is one command and gets exactly one reply line. The endpoint is polled from
// the server's loop and never waits for a peer, except that a write to a peer
// whose socket is full waits at most 2000 ms each time.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/foundation/sha256.h"
#include "core/platform/tcp_stream.h"
#include "servers/endpoint.h"

namespace quorin::server {

// Mixed into every proof ahead of the challenge, so a proof made here is never
// a valid HMAC of the bare challenge for any other use of the same credential.
// Both sides must use this exact 15-character text.
inline constexpr char AdminProofLabel[] = "QUORIN-ADMIN-PV";
static_assert(sizeof AdminProofLabel == 16, "the proof label is 15 characters");

// The greeting's fixed start: protocol version 1 and a blank.
inline constexpr char AdminGreeting[] = "QUORIN-ADMIN 1 ";

// 64 lower-case hexadecimal digits: HMAC-SHA256 keyed with `credential` over
// AdminProofLabel followed by `challenge` exactly as greeted. Pure.
std::string AdminProof(const std::vector<unsigned char>& credential, const std::string& challenge);

// Drops leading and trailing tabs, line feeds, carriage returns and blanks;
// inner bytes, vertical tabs and form feeds stay.
std::vector<unsigned char> TrimCredential(std::vector<unsigned char> bytes);

// Receives the command's words (never empty) and the session's origin; fills
// `reply` and returns true, or fills `error` and returns false (the client then
// gets "ERRO " and the error).
using AdminCommandHandler =
    std::function<bool(const std::vector<std::string>& words, const std::string& origin,
                       std::string& reply, std::string& error)>;
// Receives one log line; the credential never appears in one.
using AdminLog = std::function<void(const std::string& line)>;

class AdminEndpoint {
public:
    struct Session {
        std::unique_ptr<core::platform::TcpStream> Stream;
        std::string Challenge;  // the 64 hexadecimal digits greeted
        std::string Origin;     // the peer's dotted IPv4 address, empty when unknown
        bool Proven = false;
        // SHA-256 of the trimmed credential the proof was made with; zero before it.
        core::Sha256Digest CredentialDigest{};
        double AcceptedAt = 0.0;  // MonotonicSeconds at the poll that accepted it
    };

    // At most this many sessions at once; another connection is turned away.
    static constexpr std::size_t MaxSessions = 4;
    // Seconds a connection has to prove itself.
    static constexpr double ProofDeadline = 10.0;

    // The current credential read again through the reference and trimmed;
    // false with a sentence when it cannot be read or is shorter than 32 bytes.
    bool Credential(std::vector<unsigned char>& out, std::string& error) const;

    // Starts from scratch: drops every session, closes the listener, keeps the
    // reference, then checks the credential and listens on a loopback IPv4
    // endpoint. False with a sentence; the endpoint is closed then.
    bool Open(const Endpoint& endpoint, const std::string& credentialReference, std::string& error);
    // Accepts pending connections, enforces the proof deadline and answers every
    // complete line that has arrived. Does nothing while closed. One thread only.
    void Poll(const AdminCommandHandler& handler, const AdminLog& log);
    // Drops every session without a message and closes the listener.
    void Close();

    core::platform::TcpListener Listener;
    std::string CredentialReference;
    std::vector<Session> Sessions;  // in order of acceptance
};

}  // namespace quorin::server
