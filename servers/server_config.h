#pragma once
// The whole configuration of one dedicated game server as one copyable value,
// and the three ways values reach it: a JSON configuration (profile) file, the
// "QUORIN_SERVER_" environment variables and single key and value pairs. The
// same 42 keys name the JSON members, the variables and the single values.
// Applying checks one field at a time; the rules between fields belong to
// ValidateServerConfig, which reports and never refuses.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "servers/endpoint.h"

namespace quorin::server {

enum class ServerProfile : std::int32_t {
    Local = 0,
    Lan = 1,
    Listen = 2,
    Dedicated = 3,
    Persistent = 4,
    Peer = 5,
};

struct ServerPaths {
    std::filesystem::path Content;
    std::filesystem::path Data;
    std::filesystem::path Logs;
    std::filesystem::path Cache;

    bool operator==(const ServerPaths&) const = default;
};

struct ServerDirectoryConfig {
    std::string Address;     // IPv4 address and port, kept as written
    std::string Announcer;   // name the directory's operator gave
    std::string Credential;  // secret reference, never the secret
    std::string Name;
    std::string Region;
    std::uint32_t TtlSeconds = 60;

    bool operator==(const ServerDirectoryConfig&) const = default;
};

// One problem of applying, validating or reading a configuration: the key (or
// environment variable, or "arquivo") it concerns and a Portuguese sentence.
struct ConfigProblem {
    std::string Key;
    std::string Message;

    bool operator==(const ConfigProblem&) const = default;
};

// Field order is the order of ConfigFields. A default outside a key's accepted
// range (EmptyEndSeconds 0) means "not set".
struct ServerConfig {
    std::uint32_t SchemaVersion = 1;
    ServerProfile Profile = ServerProfile::Dedicated;
    std::filesystem::path Project;
    std::filesystem::path Map;
    std::string Mode;
    std::uint32_t MaxPlayers = 8;
    std::uint32_t TickHz = 60;
    std::uint32_t SnapshotHz = 20;
    Endpoint Bind{"0.0.0.0", 27015};
    Endpoint Advertised;
    Endpoint Admin{"127.0.0.1", 27016};
    std::string AdminCredential;  // secret reference
    std::uint32_t MessagesPerSecond = 200;
    std::uint32_t BytesPerSecond = 262144;
    std::uint32_t EntriesPerMinute = 7200;
    std::uint32_t QueueLength = 256;
    std::uint32_t ChannelBytes = 65536;
    ServerPaths Paths;
    std::string Admission;        // empty: the profile's own policy
    std::string AdmissionSecret;  // secret reference
    std::uint32_t ReconnectSeconds = 30;
    std::uint32_t DrainSeconds = 30;
    bool ReuseAtSessionEnd = false;
    std::uint64_t Seed = 0;
    std::uint32_t RecoveryTicks = 5;
    ServerDirectoryConfig Directory;
    std::string Session;
    std::uint32_t EmptyEndSeconds = 0;
    std::uint32_t AutosaveSeconds = 60;
    std::uint32_t InterestRadius = 0;
    std::uint32_t MaxRegionCells = 64;
    std::uint32_t MaxDormantRegions = 8192;
    std::string Hosting = "nenhuma";
    std::filesystem::path HostingFolder;

    bool operator==(const ServerConfig&) const = default;
};

ServerConfig DefaultServerConfig(ServerProfile profile);
// "local" … "peer"; a value outside the enumeration gives "dedicated".
std::string ProfileName(ServerProfile profile);
// Exact, case-sensitive match of one of the six texts; `out` unchanged otherwise.
bool ParseProfile(const std::string& text, ServerProfile& out);
// The 42 keys in field order; the same list object on every call, from any thread.
const std::vector<std::string>& ConfigFields();
// "QUORIN_SERVER_" and the key upper-cased with "." turned into "_".
std::string EnvironmentName(const std::string& key);
// `Admission` when set, else "convidado" for local and lan and "nenhuma" otherwise.
std::string AdmissionPolicy(const ServerConfig& config);

// Applies one value to one key. On false the field is unchanged and `error`
// holds the reason; `error` is left alone on success. Relative paths of the
// resolved path keys are joined to `base`.
bool ApplyConfigField(ServerConfig& config, const std::string& key, const std::string& value,
                      const std::filesystem::path& base, std::string& error);
// Applies a JSON configuration file; relative paths are resolved against the
// file's folder. Every member that applies stays applied; the problems come
// back in the order found (empty: the whole file applied).
std::vector<ConfigProblem> ApplyConfigFile(ServerConfig& config, const std::filesystem::path& file);
// Applies the "QUORIN_SERVER_" variables of the map in its order; problems
// name the variable.
std::vector<ConfigProblem> ApplyConfigEnvironment(
    ServerConfig& config, const std::map<std::string, std::string>& environment,
    const std::filesystem::path& base);

// Every rule between fields that the configuration breaks, in a fixed order;
// an empty list means fit to start. Reads no file and no secret.
std::vector<ConfigProblem> ValidateServerConfig(const ServerConfig& config);

}  // namespace quorin::server
