#pragma once
// The client side of the administration protocol, and the credential it
// proves. One AdminClient is one session: connect, check the greeting, answer
// the challenge with the proof, then one reply line per command line. Every
// call blocks up to its time-outs (and 2000 ms per stalled write), so programs
// with a window call it from a background job.

#include <filesystem>
#include <string>
#include <vector>

#include "core/foundation/error.h"
#include "core/platform/tcp_stream.h"

namespace quorin::server_tools {

class AdminClient {
public:
    // Connects to "host:port" (dotted IPv4), checks that a server greets and
    // proves `credential` (used unchanged as the key). Codes: 1 no connection,
    // 5 bad endpoint text or broken handshake, 9 proof refused; the subject is
    // the endpoint text as passed.
    core::Error Connect(const std::string& endpointText,
                        const std::vector<unsigned char>& credential, int timeoutMs);
    // Sends one command line and reads its reply line into `reply` (also when it
    // is an "ERRO " line). Codes: 9 the server answered "ERRO ", 10 no answer in
    // time or no open session; the subject is "admin".
    core::Error Command(const std::string& line, std::string& reply, int timeoutMs);

    core::platform::TcpStream Stream;  // closed until Connect succeeds
};

// Writes a fresh credential to `file`: 32 bytes from the system generator as 64
// lower-case hexadecimal digits and a line feed, in an owner-only file. Refuses
// an existing file unless `replace`. Code 3 on failure, the path as subject;
// nothing is written when the generator fails.
core::Error CreateCredential(const std::filesystem::path& file, bool replace);

}  // namespace quorin::server_tools
