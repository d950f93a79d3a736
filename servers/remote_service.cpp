/*
 * Keeps a project's list of remote servers as JSON and talks to those servers over the
 * administration protocol. Both the status query and the command path start in Open, which
 * resolves the credential reference and then connects, recording in the status how far it got. A
 * query reads the JSON reply into a RemoteStatus; a command closes its own session first and then
 * learns the resulting state through fresh queries. No connection or list is held between calls,
 * so each call resolves the credential again.
 */
#include "servers/remote_service.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <system_error>
#include <thread>

#include "core/foundation/durable_write.h"
#include "core/foundation/json.h"
#include "core/foundation/regular_file.h"
#include "servers/admin_client.h"
#include "servers/secret_reference.h"
#include "servers/system_error_text.h"

namespace quorin::server_tools {
namespace {

std::filesystem::path TargetsFile(const std::filesystem::path& projectRoot) {
    return projectRoot / "servidores" / "destinos.json";
}

// Resolves the target's credential and opens a proven session in `client`.
bool Open(const RemoteTarget& target, AdminClient& client, RemoteStatus& status, int timeoutMs,
          bool* refused = nullptr) {
    std::vector<unsigned char> secret;
    std::string error;
    if (!server::ReadToolSecret(target.CredentialReference, secret, error)) {
        // Nothing has been asked of the server yet: the fault is on this side.
        status.State = RemoteState::NotContacted;
        status.ErrorText = "a credencial local nao abre: " + error;
        return false;
    }
    const core::Error connected = client.Connect(target.EndpointText, secret, timeoutMs);
    if (refused) *refused = !connected.Ok() && client.Stream.Refused();
    if (!connected.Ok()) {
        // Code 9 means the server answered and turned the session down; every other failure counts
        // as no usable answer.
        status.State = connected.code == 9 ? RemoteState::Refused : RemoteState::Unavailable;
        status.ErrorText = connected.message;
        return false;
    }
    return true;
}

}  // namespace

const char* RemoteStateName(RemoteState state) {
    switch (state) {
        case RemoteState::Refused:
            return "recusado";
        case RemoteState::Running:
            return "rodando";
        case RemoteState::Draining:
            return "drenando";
        case RemoteState::Stopped:
            return "parado";
        case RemoteState::NotContacted:
            return "nao contatado";
        default:
            return "indisponivel";
    }
}

// Missing and unreadable lists both come back empty, so `error` is the only thing that tells them
// apart. It is cleared first so that text from an earlier call is not taken for a failure of this
// one.
std::vector<RemoteTarget> ReadTargets(const std::filesystem::path& projectRoot,
                                      std::string& error) {
    error.clear();
    const core::FileRead read = core::ReadRegularFile(TargetsFile(projectRoot), kTargetsSizeLimit);
    // Only a missing list is an empty one: a list that is there but cannot be
    // read still holds the person's targets, and must not be saved over.
    if (read.state == core::FileReadState::Missing) return {};
    if (!read.Ok()) {
        error = FileRefusalText(read.state, kTargetsSizeLimit);
        if (read.state == core::FileReadState::TooLarge)
            error += "; uma lista de destinos tem poucas linhas";
        return {};
    }
    core::Json document;
    if (!core::ParseJson(read.bytes, document, error)) return {};
    if (document.type != core::Json::TypeArray) {
        error = "destinos.json nao e uma lista";
        return {};
    }
    std::vector<RemoteTarget> targets;
    targets.reserve(document.items.size());
    for (const core::Json& item : document.items) {
        // A field without text becomes an empty string instead of failing the list. Credentials
        // are not judged here, but an entry read with an empty one makes WriteTargets refuse the
        // whole list.
        targets.push_back(RemoteTarget{item.At("nome").TextOr(""), item.At("endpoint").TextOr(""),
                                       item.At("credencial").TextOr("")});
    }
    return targets;
}

core::Error WriteTargets(const std::filesystem::path& projectRoot,
                         const std::vector<RemoteTarget>& targets) {
    // All targets are checked before anything is built or written, so one bad entry leaves the
    // file on disk as it was. Only the prefix is examined; whether the reference opens shows when
    // connecting.
    for (const RemoteTarget& target : targets) {
        if (!target.CredentialReference.starts_with("env:") &&
            !target.CredentialReference.starts_with("arquivo:")) {
            return core::Error{9, target.Name,
                               "a credencial do destino " + target.Name +
                                   " vai por referencia (env:NOME ou arquivo:caminho), nunca o "
                                   "valor"};
        }
    }
    core::Json list = core::Json::Array();
    for (const RemoteTarget& target : targets) {
        core::Json item = core::Json::Object();
        item.Set("nome", core::Json::Text(target.Name));
        item.Set("endpoint", core::Json::Text(target.EndpointText));
        item.Set("credencial", core::Json::Text(target.CredentialReference));
        list.Add(std::move(item));
    }
    std::error_code ignored;  // the durable write reports a missing folder itself
    std::filesystem::create_directories(projectRoot / "servidores", ignored);
    const core::WriteResult written = core::WriteFileDurably(
        TargetsFile(projectRoot), core::WriteJson(list) + "\n", core::FileEncoding::Text);
    if (written.code == 0) return {};
    return core::Error{written.code, written.path, written.message};
}

namespace {

// QueryRemote that also tells whether the endpoint's machine refused the
// connection outright (nothing listens there any more).
RemoteStatus Query(const RemoteTarget& target, int timeoutMs, bool* refused) {
    RemoteStatus status;
    AdminClient client;
    if (!Open(target, client, status, timeoutMs, refused)) return status;
    std::string reply;
    const core::Error asked = client.Command("status", reply, timeoutMs);
    if (!asked.Ok()) {
        status.State = asked.code == 9 ? RemoteState::Refused : RemoteState::Unavailable;
        status.ErrorText = asked.message;
        return status;
    }
    // Stored before parsing, so a reply that is not JSON can still be inspected by the caller.
    status.Reply = reply;
    core::Json document;
    std::string error;
    if (!core::ParseJson(reply, document, error)) {
        status.State = RemoteState::Unavailable;
        status.ErrorText = "a resposta do status nao e JSON: " + error;
        return status;
    }
    const std::string state = document.At("estado").TextOr("");
    // Any other "estado", including a missing one, counts as running, because the server did
    // answer the command.
    status.State =
        state == "drenando" || state == "parando" ? RemoteState::Draining : RemoteState::Running;
    status.Profile = document.At("perfil").TextOr("");
    status.Tick = document.At("tick").IntOr(0);
    status.Port = document.At("porta").IntOr(0);
    // -1 keeps an unknown count apart from a server with 0 players.
    status.Players = document.Has("jogadores") ? document.At("jogadores").IntOr(-1) : -1;
    return status;
}

}  // namespace

RemoteStatus QueryRemote(const RemoteTarget& target, int timeoutMs) {
    // Without the refused flag a closed port is reported as Unavailable; Stopped is set only by
    // RemoteCommand, after an accepted "parar".
    return Query(target, timeoutMs, nullptr);
}

core::Error RemoteCommand(const RemoteTarget& target, const std::string& line, std::string& reply,
                          RemoteStatus& status, double stopWaitSeconds) {
    status = RemoteStatus{};
    AdminClient client;
    if (!Open(target, client, status, 3000)) {
        const core::ErrorCode code = status.State == RemoteState::NotContacted ? 8
                                     : status.State == RemoteState::Refused    ? 9
                                                                               : 10;
        return core::Error{code, target.EndpointText, status.ErrorText};
    }
    const core::Error sent = client.Command(line, reply, 5000);
    // Done with this session before the queries below, which open connections of their own.
    client.Stream.Close();
    if (!sent.Ok()) {
        // The command's error is what gets returned; the query only refreshes `status`, so the two
        // may disagree, for instance a refused command on a running server.
        status = QueryRemote(target, 3000);
        return sent;
    }
    // Exact comparison: only the bare word "parar" enters the waiting loop. Any other accepted
    // line returns success even when the query after it fails, which then shows only in `status`.
    if (line != "parar") {
        status = QueryRemote(target, 3000);
        return {};
    }
    // Not-a-number and negative waits query once; absurdly long ones are capped
    // at a year so the conversion stays defined.
    const double wait = stopWaitSeconds > 0 ? std::min(stopWaitSeconds, 31536000.0) : 0.0;
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<long long>(wait * 1000));
    for (;;) {
        bool refused = false;
        // The deadline is tested only after a query, so there is always at least one, and a slow
        // last query can run past the wait.
        status = Query(target, 1000, &refused);
        // Only a machine that answers that nothing listens on the port any
        // more confirms the stop. An endpoint that is silent (a server on its
        // way out, or one behind a broken network) is asked again until the
        // wait is over, and then reported as unreachable.
        if (status.State == RemoteState::Unavailable &&
            (refused || std::chrono::steady_clock::now() >= deadline)) {
            // Both outcomes return success, so the caller must look at the state: Stopped is a
            // confirmed stop, while Unavailable means only silence up to the deadline.
            if (refused) status.State = RemoteState::Stopped;
            status.ErrorText = "o servidor aceitou o pedido e o endpoint deixou de responder";
            return {};
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return core::Error{10, target.EndpointText,
                               "o servidor aceitou parar, mas ainda responde depois de " +
                                   std::to_string(static_cast<long long>(wait)) + " s"};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}

}  // namespace quorin::server_tools
