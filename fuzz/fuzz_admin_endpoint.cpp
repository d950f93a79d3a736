// The administration endpoint on arbitrary bytes from a client: whatever
// arrives (proof attempts, commands, blanks, control bytes, over-long runs
// without a line end), one poll answers or closes without crashing, never
// hands the command handler an empty word list or an empty word, and never
// lets an unproven session reach the handler. The first byte picks whether the
// session starts proven; the bytes reach the endpoint over a local socket pair.

#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/foundation/sha256.h"
#include "servers/admin_endpoint.h"
#include "servers/server_platform.h"

using namespace quorin::server;

namespace {

const char Credential[] = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

AdminEndpoint& SharedEndpoint() {
    static AdminEndpoint* endpoint = [] {
        ::setenv("QUORIN_FUZZ_CREDENCIAL", Credential, 1);
        auto* made = new AdminEndpoint;
        std::string error;
        if (!made->Open(quorin::server::Endpoint{"127.0.0.1", 0}, "env:QUORIN_FUZZ_CREDENCIAL",
                        error)) {
            std::abort();
        }
        return made;
    }();
    return *endpoint;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > 60000) return 0;
    AdminEndpoint& endpoint = SharedEndpoint();
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends) != 0) return 0;

    const bool proven = (data[0] & 1) != 0;
    AdminEndpoint::Session session;
    session.Stream = std::make_unique<quorin::core::platform::TcpStream>(ends[0]);
    session.Challenge = std::string(64, 'a');
    session.Proven = proven;
    if (proven) session.CredentialDigest = quorin::core::HashSha256(Credential, 64);
    session.AcceptedAt = MonotonicSeconds();
    endpoint.Sessions.clear();
    endpoint.Sessions.push_back(std::move(session));

    std::size_t sent = 0;
    while (sent + 1 < size) {
        const ssize_t n = ::send(ends[1], data + 1 + sent, size - 1 - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
    }
    ::shutdown(ends[1], SHUT_WR);

    const auto handler = [&](const std::vector<std::string>& words, const std::string&,
                             std::string& reply, std::string& error) {
        if (!proven) std::abort();
        if (words.empty()) std::abort();
        for (const std::string& word : words) {
            if (word.empty()) std::abort();
        }
        reply = words[0];
        error = words.back();
        return words.size() % 2 == 0;
    };
    const auto log = [](const std::string& line) {
        if (line.find(Credential) != std::string::npos) std::abort();
    };
    // Each poll takes at most one piece per session; enough polls see it all.
    for (int i = 0; i < 80 && !endpoint.Sessions.empty(); ++i) endpoint.Poll(handler, log);

    char drain[4096];
    while (::recv(ends[1], drain, sizeof drain, 0) > 0) {
    }
    endpoint.Sessions.clear();
    ::close(ends[1]);
    return 0;
}
