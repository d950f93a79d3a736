#pragma once
// Server packages: a game project and a compiled dedicated server turned into
// one self-contained folder for Windows or Linux, with the project's
// simulation content, an example configuration, licences, a read-me, service
// recipes, a manifest ("server-manifest.json") and a checksum list
// ("SHA256SUMS"). The package is assembled in a staging folder beside the
// destination and only then put in place of an earlier package; until the new
// package is in place the earlier one stays as it was.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "core/foundation/durable_write.h"
#include "core/foundation/error.h"
#include "core/foundation/sha256.h"
#include "servers/executable_info.h"

namespace quorin::server_tools {

struct PackageRequest {
    std::filesystem::path project;
    std::filesystem::path server;
    std::filesystem::path tool;    // empty: no control tool in the package
    std::filesystem::path output;  // the folder that receives the package folder
    std::string platform;          // "windows", "linux", or empty for the server's own
    std::string version;           // empty: "0.20.0"
    std::filesystem::path licenses;
    std::filesystem::path templates;
    std::function<bool()> cancelled;  // empty: never cancelled
};

struct PackageResult {
    std::filesystem::path folder;
    std::string platform;
    std::string tool;
    std::uint64_t files = 0;
    std::uint64_t contentFiles = 0;
    std::uint64_t bytes = 0;
    core::Sha256Digest contentDigest{};
};

core::Error BuildServerPackage(const PackageRequest& request, PackageResult& result);

// The names the service recipes are filled with: "@JOGO@", "@SLUG@",
// "@PACOTE@" and "@SERVIDOR@".
struct ServiceNames {
    std::string game;
    std::string slug;
    std::string package;
    std::string server;
};

// Reads the platform's templates from `templates`, fills them and writes them
// into the folder "service" of `staging`.
core::Error WriteServiceRecipes(const std::filesystem::path& templates,
                                const std::filesystem::path& staging, const std::string& platform,
                                const ServiceNames& names);

// The package's documents and file helpers.
std::string Readme(const std::string& game, const std::string& version, const std::string& platform,
                   const std::string& server, const std::string& tool, const std::string& data,
                   const SystemNeeds& needs);
std::string ExampleConfig(const std::string& map, const std::string& data);
// The text as a JSON string literal: quote, backslash and line feed escaped.
std::string Json(const std::string& text);
std::string Slug(const std::string& text);
core::Error Write(const std::filesystem::path& path, const std::string& text,
                  core::FileEncoding encoding);
core::Error Copy(const std::filesystem::path& from, const std::filesystem::path& to);
// SHA-256 and size of a whole file; false when it does not open or a read fails.
bool HashFile(const std::filesystem::path& path, core::Sha256Digest& digest, std::uint64_t& size);

}  // namespace quorin::server_tools

namespace quorin::server_tools {
// Fault tests: the next package build finds its final rename refused.
void FailNextPackageRename();
}  // namespace quorin::server_tools
