#pragma once
// One local run of the dedicated server: started from a profile into its own
// data folder, followed through the lines it prints and the state file it
// keeps ("estado.json"), waited on until ready, drained on request, and, when
// it ends badly, explained in one Portuguese sentence. One thread uses an
// instance; it starts no thread of its own.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/foundation/error.h"
#include "servers/managed_process.h"
#include "servers/remote_service.h"

namespace quorin::server_tools {

struct InstanceRequest {
    std::filesystem::path server;      // the server executable
    std::filesystem::path profile;     // passed after "--config"
    std::filesystem::path dataFolder;  // passed after "--caminhos-dados"
    std::vector<std::string> arguments;
    double readySeconds = 0.0;  // how long Start waits for readiness
    bool admin = false;         // fresh credential and a loopback administration endpoint
    bool endWithTool = false;   // the server ends when the tool ends
};

enum class InstanceState : int {
    Stopped = 0,
    Starting = 1,
    Ready = 2,
    Draining = 3,
    Failed = 4,
};

// "parado", "iniciando", "pronto", "drenando", "falhou"; "parado" for any other value.
const char* InstanceStateName(InstanceState state);

struct InstanceStatus {
    InstanceState state = InstanceState::Stopped;
    std::uint64_t pid = 0;
    std::int64_t tick = 0;
    std::uint16_t port = 0;
    std::int32_t exitCode = -1;
};

// The marker of the line that announces the administration endpoint, and the
// prefix of the server's own explanation of a failure.
inline constexpr char AdminAnnouncement[] = "admin=aberto endpoint=";
inline constexpr char ServerReasonPrefix[] = "QUORIN servidor: ";

class ServerInstance {
public:
    core::Error Launch(const InstanceRequest& request);
    core::Error Start(const InstanceRequest& request);
    void Pump();
    InstanceStatus Status();
    core::Error Failure();
    core::Error WaitReady(double seconds);
    core::Error RequestStop(double seconds);
    std::vector<std::string> TakeLog();

    core::platform::ManagedProcess process;
    std::filesystem::path dataFolder;
    std::filesystem::path profile;
    std::vector<std::string> log;
    std::vector<std::string> unread;
    RemoteTarget adminTarget;

private:
    std::string Reason() const;
    void AwaitAdminAnnouncement();
};

}  // namespace quorin::server_tools
