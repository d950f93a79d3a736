#include "servers/instance_service.h"

#include <cmath>
#include <limits>
#include <system_error>

#include "core/foundation/json.h"
#include "core/foundation/regular_file.h"
#include "servers/admin_client.h"
#include "servers/profile_service.h"

namespace quorin::server_tools {
namespace {

std::filesystem::path Absolute(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::path out = std::filesystem::absolute(path, ec);
    return ec ? path : out;
}

// Whole seconds of a time-out for a message; values beyond the 32-bit range
// are clamped to it.
std::string WholeSeconds(double seconds) {
    double whole = std::trunc(seconds);
    if (std::isnan(whole)) whole = 0.0;
    if (whole > 2147483647.0) whole = 2147483647.0;
    if (whole < -2147483648.0) whole = -2147483648.0;
    return std::to_string(static_cast<std::int64_t>(whole));
}

// The server's state is one short JSON object.
constexpr std::uint64_t kStateFileSizeLimit = 64 * 1024;

struct StateFile {
    bool usable = false;
    std::string estado;
    std::int64_t tick = 0;
    std::uint16_t port = 0;
};

StateFile ReadStateFile(const std::filesystem::path& folder, std::uint64_t pid) {
    StateFile out;
    // Read on the tool's frame: a FIFO in its place is never waited on.
    const core::FileRead read = core::ReadRegularFile(folder / "estado.json", kStateFileSizeLimit);
    if (!read.Ok()) return out;
    core::Json json;
    std::string error;
    if (!core::ParseJson(read.bytes, json, error)) return out;
    // A file left by an earlier run names another process.
    if (json.At("pid").IntOr(0) != static_cast<std::int64_t>(pid)) return out;
    out.usable = true;
    out.estado = json.At("estado").TextOr("");
    out.tick = json.At("tick").IntOr(0);
    out.port = static_cast<std::uint16_t>(json.At("porta").IntOr(0));
    return out;
}

}  // namespace

const char* InstanceStateName(InstanceState state) {
    switch (state) {
        case InstanceState::Starting:
            return "iniciando";
        case InstanceState::Ready:
            return "pronto";
        case InstanceState::Draining:
            return "drenando";
        case InstanceState::Failed:
            return "falhou";
        default:
            return "parado";
    }
}

core::Error ServerInstance::Launch(const InstanceRequest& request) {
    if (process.Running())
        return {9, request.dataFolder.string(), "esta instancia ja esta rodando"};
    const ServerProfileFile checked = ValidateProfile(request.profile);
    if (!checked.Problems.empty()) {
        std::string message = "o perfil " + checked.Name + " nao abre:";
        for (std::size_t i = 0; i < checked.Problems.size(); ++i) {
            if (i > 0) message += ";";
            message += " " + checked.Problems[i].Key + ": " + checked.Problems[i].Message;
        }
        return {5, request.profile.string(), message};
    }
    dataFolder = Absolute(request.dataFolder);
    profile = Absolute(request.profile);
    std::vector<std::string> arguments = {"--config", profile.string(), "--caminhos-dados",
                                          dataFolder.string()};
    adminTarget = RemoteTarget{};
    std::error_code ec;
    if (request.admin) {
        std::filesystem::create_directories(dataFolder, ec);
        const std::filesystem::path credential = dataFolder / "admin.credencial";
        const core::Error made = CreateCredential(credential, true);
        if (!made.Ok()) return made;
        adminTarget.CredentialReference = "arquivo:" + credential.string();
        arguments.insert(arguments.end(), {"--admin-endpoint", "127.0.0.1:0", "--admin-credencial",
                                           adminTarget.CredentialReference});
    }
    arguments.insert(arguments.end(), request.arguments.begin(), request.arguments.end());
    const std::filesystem::path parent = dataFolder.parent_path();
    std::filesystem::create_directories(parent, ec);
    process.endWithParent = request.endWithTool;
    std::string error;
    if (!process.Start(Absolute(request.server), arguments, parent, error))
        return {1, request.server.string(), error};
    return {};
}

core::Error ServerInstance::Start(const InstanceRequest& request) {
    core::Error launched = Launch(request);
    if (!launched.Ok()) return launched;
    return WaitReady(request.readySeconds);
}

void ServerInstance::Pump() {
    for (std::string& line : process.TakeOutput()) {
        const std::size_t at = line.find(AdminAnnouncement);
        if (at != std::string::npos && !adminTarget.CredentialReference.empty())
            adminTarget.EndpointText = line.substr(at + sizeof AdminAnnouncement - 1);
        log.push_back(line);
        unread.push_back(std::move(line));
    }
}

InstanceStatus ServerInstance::Status() {
    InstanceStatus status;
    status.pid = process.Pid();
    const bool running = process.Running();
    Pump();
    if (status.pid != 0) {
        const StateFile file = ReadStateFile(dataFolder, status.pid);
        if (file.usable) {
            status.tick = file.tick;
            status.port = file.port;
        }
        if (running) {
            if (file.usable && file.estado == "pronto") {
                status.state = InstanceState::Ready;
            } else if (file.usable && file.estado == "drenando") {
                status.state = InstanceState::Draining;
            } else {
                status.state = InstanceState::Starting;
            }
            return status;
        }
    } else if (running) {
        status.state = InstanceState::Starting;
        return status;
    }
    status.exitCode = process.ExitCode();
    status.state =
        status.pid != 0 && status.exitCode != 0 ? InstanceState::Failed : InstanceState::Stopped;
    return status;
}

std::string ServerInstance::Reason() const {
    const std::string prefix = ServerReasonPrefix;
    for (auto it = log.rbegin(); it != log.rend(); ++it)
        if (it->compare(0, prefix.size(), prefix) == 0) return it->substr(prefix.size());
    if (!log.empty()) return log.back();
    return "o servidor saiu sem dizer o motivo";
}

core::Error ServerInstance::Failure() {
    const InstanceStatus status = Status();
    if (status.state != InstanceState::Failed) return {};
    const std::string reason = Reason();
    switch (status.exitCode) {
        case 2:
        case 4:
            return {5, profile.string(), reason};
        case 3:
            return {10, dataFolder.string(), "a porta esta ocupada: " + reason};
        case 5:
            return {9, dataFolder.string(), reason};
        default:
            break;
    }
    if (status.exitCode == core::platform::ManagedProcess::UnknownExitCode)
        return {8, dataFolder.string(),
                "o servidor saiu, mas o codigo de saida nao pode ser lido: " + reason};
    return {8, dataFolder.string(),
            "o servidor saiu com " + std::to_string(status.exitCode) + ": " + reason};
}

// The server announces its administration endpoint on its output before it
// writes "pronto" to its state file, but the output reaches us through a pipe
// and a reader thread, so the state file can be seen first. A caller that asked
// for administration gets the endpoint with the ready answer: the line is
// awaited for a moment (a server that never announces is still ready).
void ServerInstance::AwaitAdminAnnouncement() {
    if (adminTarget.CredentialReference.empty()) return;
    for (int n = 0; n < 40 && adminTarget.EndpointText.empty(); ++n) {
        Pump();
        if (!adminTarget.EndpointText.empty() || !process.Running()) break;
        process.Wait(0.05);
    }
    Pump();
}

core::Error ServerInstance::WaitReady(double seconds) {
    if (seconds > 0.0) {
        for (std::int64_t n = 0;;) {
            const InstanceStatus status = Status();
            if (status.state == InstanceState::Ready) {
                AwaitAdminAnnouncement();
                return {};
            }
            core::Error failed = Failure();
            if (!failed.Ok()) return failed;
            if (!process.Running()) {
                // It may have ended between the two looks above: its exit
                // code explains it better than the generic text.
                core::Error ended = Failure();
                if (!ended.Ok()) return ended;
                return {8, dataFolder.string(),
                        "o servidor saiu antes de ficar pronto: " + Reason()};
            }
            process.Wait(0.05);
            ++n;
            if (!(seconds > static_cast<double>(n) * 0.05)) break;
        }
    }
    process.Kill();
    Pump();
    return {10, dataFolder.string(),
            "o servidor nao ficou pronto em " + WholeSeconds(seconds) + " s e foi terminado"};
}

core::Error ServerInstance::RequestStop(double seconds) {
    if (!process.Running()) {
        Pump();
        return {};
    }
    if (process.RequestStop(seconds)) {
        Pump();
        return {};
    }
    process.Kill();
    Pump();
    return {10, dataFolder.string(),
            "o servidor nao drenou em " + WholeSeconds(seconds) + " s e foi terminado"};
}

std::vector<std::string> ServerInstance::TakeLog() {
    Pump();
    std::vector<std::string> taken = std::move(unread);
    unread.clear();
    return taken;
}

}  // namespace quorin::server_tools
