#pragma once
// Remote targets: the dedicated servers a project administers from afar, kept in
// "servidores/destinos.json" with a reference to each credential (never the
// credential itself), asked for their state and sent single commands over the
// administration protocol. Queries and commands block up to their time-outs;
// programs with a window run them from a background job.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/foundation/error.h"

namespace quorin::server_tools {

struct RemoteTarget {
    std::string Name;                 // "nome": shown, and the subject of write errors
    std::string EndpointText;         // "endpoint": host:port as typed, parsed when connecting
    std::string CredentialReference;  // "credencial": "env:NOME" or "arquivo:caminho"
};

enum class RemoteState : int {
    Unavailable = 0,  // no answer, no handshake or an unusable status reply
    Refused = 1,      // the server refused the proof or the command
    Running = 2,
    Draining = 3,  // the server reports that it drains or stops
    Stopped = 4,
    NotContacted = 5,  // the local credential cannot be read: nothing was asked
};

// "indisponivel", "recusado", "rodando", "drenando", "parado", "nao contatado";
// "indisponivel" for any other value.
const char* RemoteStateName(RemoteState state);

struct RemoteStatus {
    RemoteState State = RemoteState::Unavailable;
    std::string ErrorText;      // why it is unavailable or refused; never holds a credential
    std::string Profile;        // "perfil"
    std::int64_t Tick = 0;      // "tick"
    std::int64_t Port = 0;      // "porta"
    std::int64_t Players = -1;  // "jogadores"; -1 when the reply has none
    std::string Reply;          // the status reply line as received
};

// A list of targets is a few lines; a file far past this is no list, and
// reading it whole would hold the tool's first frame.
inline constexpr std::uint64_t kTargetsSizeLimit = 4 * 1024 * 1024;

// The targets of the project under `projectRoot`. A missing file is no
// failure (empty list, empty `error`); a file that cannot be opened or read,
// is no regular file (a FIFO is never waited on), is over kTargetsSizeLimit,
// does not parse or is not a list gives an empty list and a sentence in
// `error`, and the caller must not write the list over it.
std::vector<RemoteTarget> ReadTargets(const std::filesystem::path& projectRoot, std::string& error);

// Writes every target, in order, as one compact JSON line stored with CR LF.
// Refuses (code 9, nothing written) a target whose credential is not a
// reference; otherwise the durable write's result.
core::Error WriteTargets(const std::filesystem::path& projectRoot,
                         const std::vector<RemoteTarget>& targets);

// Connects, proves the credential and asks "status", each step waiting at most
// `timeoutMs`. The connection never outlives the call.
RemoteStatus QueryRemote(const RemoteTarget& target, int timeoutMs);

// Sends one command line and fills `reply` and `status`. After an accepted
// "parar" it queries every 200 ms until the endpoint stops answering or
// `stopWaitSeconds` pass (code 10 then). Codes: 8 the local credential cannot
// be read (nothing is sent), 9 refused, 10 no answer.
core::Error RemoteCommand(const RemoteTarget& target, const std::string& line, std::string& reply,
                          RemoteStatus& status, double stopWaitSeconds);

}  // namespace quorin::server_tools
