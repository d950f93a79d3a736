#pragma once
// The Direct3D 12 backend's disk caches, apart from the Direct3D calls: the
// "shaders.bin" file of compiled bytecode (keyed by a SHA-256 of everything
// that decides the bytecode, aged out after 16 saves unused, merged with what
// other processes wrote meanwhile) and the header that guards a serialized
// pipeline library. A file is taken only as a whole: anything damaged,
// truncated or from another version is ignored and replaced at the next save;
// nothing is ever read past a file's end. Main thread only.

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/foundation/sha256.h"

namespace quorin::core::rhi::d3d12 {

inline constexpr std::array<char, 8> ShaderMagic = {'Q', 'R', 'N', 'S', 'H', 'D', 'R', '\0'};
inline constexpr std::array<char, 8> LibraryMagic = {'Q', 'R', 'N', 'P', 'S', 'O', 'L', '\0'};
inline constexpr std::uint32_t FormatVersion = 1;
inline constexpr std::uint64_t kShaderFileLimit = 0x4000000;     // 64 MiB
inline constexpr std::uint64_t kPipelineFileLimit = 0x10000000;  // 256 MiB
inline constexpr std::uint64_t kLibraryCompactSize = 0x8000000;  // 128 MiB
inline constexpr std::uint32_t kShaderMaxAge = 16;
inline constexpr std::uint32_t kShaderSaveCadence = 64;
inline constexpr std::uint32_t kPipelineSaveCadence = 128;
inline constexpr std::size_t kPipelineHeaderSize = 64;

// FNV-1a-64 over little-endian 8-byte words, then the remaining bytes.
std::uint64_t Checksum(const void* data, std::size_t size);

// SHA-256 of everything that determines a compiled shader.
Sha256Digest ShaderKey(std::string_view source, std::string_view entryPoint,
                       std::string_view target, std::uint32_t flags);

struct ShaderEntry {
    std::vector<std::uint8_t> bytecode;
    std::uint64_t checksum = 0;
    std::uint32_t age = 0;  // saves since last used, as read
    bool used = false;      // delivered or stored by this process
    bool verified = false;  // passed VerifyBytecode
};
using ShaderMap = std::map<Sha256Digest, ShaderEntry>;

// Parses a whole shader file; `map` is replaced only on success. A key that
// occurs twice keeps its later entry.
bool ParseShaders(std::span<const std::uint8_t> bytes, ShaderMap& map);
// Size at least 32, matching checksum, "DXBC" and the container's own size.
bool VerifyBytecode(const ShaderEntry& entry);
// The file content of a save: entries in memory aged (used ones at age 0,
// others one older and left out past 16), then entries only on disk whose
// checksum still matches, each group in key order.
std::string SerializeShaders(const ShaderMap& memory, const ShaderMap& disk);

// The whole file when it opened, is not empty and holds at most `limit` bytes.
bool ReadWhole(const std::filesystem::path& path, std::vector<std::uint8_t>& out,
               std::uint64_t limit);

// What decides the cache folder; the backend fills it from the environment.
struct CacheEnvironment {
    bool switchPresent = false;  // "QUORIN_D3D12_CACHE" exists
    std::string switchValue;
    std::filesystem::path localAppData;  // "LOCALAPPDATA", may be empty
    std::filesystem::path tempFolder;    // the user's temporary folder, may be empty
    std::string userName;                // the account's name, may be empty
};
// The per-user cache folder; empty turns both caches off. Without
// "LOCALAPPDATA" the temporary folder is used with the account's name in the
// path, so that users sharing one temporary folder never read each other's
// caches; without a name the caches stay off.
std::filesystem::path CacheFolder(const CacheEnvironment& environment);

// The process's shader cache over one file.
class ShaderCache {
public:
    // An empty path keeps the cache off.
    explicit ShaderCache(std::filesystem::path file);

    bool Enabled() const { return !file_.empty(); }
    // The verified bytecode stored under the key, marking it used; false (out
    // empty) counts a miss, except when the cache is off.
    bool Load(std::string_view source, std::string_view entryPoint, std::string_view target,
              std::uint32_t flags, std::vector<std::uint8_t>& out);
    // Remembers bytecode; every 64th store since the last save writes the file.
    void Store(std::string_view source, std::string_view entryPoint, std::string_view target,
               std::uint32_t flags, std::span<const std::uint8_t> bytecode);
    // Writes the file when something changed; a failure keeps it pending.
    void Save();
    // Save, then the counters line when anything was looked up; counters reset.
    void Close();

    std::uint32_t Hits() const { return hits_; }
    std::uint32_t Misses() const { return misses_; }
    bool Dirty() const { return dirty_; }
    const ShaderMap& Entries() const { return shaders_; }

private:
    void LoadOnce();

    std::filesystem::path file_;
    bool loaded_ = false;
    bool dirty_ = false;
    ShaderMap shaders_;
    std::uint32_t storedSinceSave_ = 0;
    std::uint32_t hits_ = 0;
    std::uint32_t misses_ = 0;
};

// The adapter and driver that a pipeline library belongs to.
struct AdapterIdentity {
    std::uint32_t vendor = 0;
    std::uint32_t device = 0;
    std::uint32_t subsystem = 0;
    std::uint32_t revision = 0;
    std::uint64_t driver = 0;
};

// "pipelines-%04x-%04x.bin" with the vendor and device ids.
std::string PipelineFileName(const AdapterIdentity& adapter);
// Header plus serialized library; the library must not be empty.
std::vector<std::uint8_t> BuildPipelineFile(const AdapterIdentity& adapter,
                                            std::span<const std::uint8_t> library);
// Empty when the file belongs to this adapter and driver and is whole (then
// `library` views its serialized library); else the reason it is refused.
std::string PipelineFileProblem(std::span<const std::uint8_t> file, const AdapterIdentity& adapter,
                                std::span<const std::uint8_t>& library);
// Reads and checks the pipeline file, logging a refusal; true with the
// library bytes in `out` (from offset 64 on) when it can be used.
bool LoadPipelineFile(const std::filesystem::path& path, const AdapterIdentity& adapter,
                      std::vector<std::uint8_t>& out);
// Text for a refused pipeline library, by HRESULT.
const char* HresultReason(std::uint32_t hresult);

// When the pipeline file is written and when the library is rebuilt.
struct PipelineCadence {
    std::uint32_t sinceWrite = 0;
    bool dirty = false;
    bool refused = false;
    // A new pipeline entered the library (or was refused as a duplicate name);
    // true when this one is the 128th since the last write and a write is due.
    bool Created(bool stored, bool nameTaken);
    // At close: rebuild from the pipelines in use instead of writing as is.
    bool Compact(std::uint64_t serializedSize) const;
};

}  // namespace quorin::core::rhi::d3d12
