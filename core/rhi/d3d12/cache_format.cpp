/*
 * Turns two disk caches into byte strings and back, and decides when they are written. For
 * shaders, a lookup hashes the compile inputs into a key, reads the file on first use, checks an
 * entry the first time it is delivered, and a save merges memory with whatever the file holds by
 * then. For pipelines, a 64-byte header ties a serialized library to one adapter and driver, and
 * the reader checks it field by field before handing out the payload. Writer and reader share
 * fixed little-endian offsets, so a layout change must be made on both sides together with
 * FormatVersion.
 */
#include "core/rhi/d3d12/cache_format.h"

#include <cstdio>
#include <cstring>
#include <fstream>

#include "core/foundation/durable_write.h"
#include "core/platform/log.h"

namespace quorin::core::rhi::d3d12 {

namespace {

using platform::LogLevel;
using platform::LogMessage;

// Assembled byte by byte, so neither the host's byte order nor the alignment of `p` matters: 2C 01
// 00 00 gives 300. Each byte is widened before its shift because a promoted signed int could not
// hold a high byte shifted by 24. The caller guarantees four readable bytes.
std::uint32_t ReadU32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint64_t ReadU64(const std::uint8_t* p) {
    return static_cast<std::uint64_t>(ReadU32(p)) | static_cast<std::uint64_t>(ReadU32(p + 4))
                                                        << 32;
}

void PutU32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

void PutU64(std::string& out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

void WriteU32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF);
}

void WriteU64(std::uint8_t* p, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF);
}

// Field order sets the offsets ParseShaders reads: key at 0, age at 32, checksum at 36, length at
// 44, bytecode at 48. The age is a parameter because a save may write a different one from
// `entry.age`.
void PutEntry(std::string& out, const Sha256Digest& key, const ShaderEntry& entry,
              std::uint32_t age) {
    out.append(reinterpret_cast<const char*>(key.data()), key.size());
    PutU32(out, age);
    PutU64(out, entry.checksum);
    PutU32(out, static_cast<std::uint32_t>(entry.bytecode.size()));
    out.append(reinterpret_cast<const char*>(entry.bytecode.data()), entry.bytecode.size());
}

// 32 bytes of key, 4 of age, 8 of checksum and 4 of length.
constexpr std::size_t kEntryHeader = 48;

}  // namespace

std::uint64_t Checksum(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    constexpr std::uint64_t kPrime = 0x100000001b3ULL;
    // The size goes into the seed, so inputs that differ only in length start from different
    // states.
    std::uint64_t h = 0xcbf29ce484222325ULL ^ static_cast<std::uint64_t>(size);
    std::size_t offset = 0;
    // 20 bytes take two rounds of 8 here and four single-byte rounds below. Files store the
    // result, so a change to any step makes existing entries fail their check.
    for (; offset + 8 <= size; offset += 8) {
        h = (h ^ ReadU64(bytes + offset)) * kPrime;
        // Multiplication carries differences only towards higher bits; this fold brings them back
        // down before the next word.
        h ^= h >> 32;
    }
    for (; offset < size; ++offset) h = (h ^ bytes[offset]) * kPrime;
    return h ^ (h >> 29);
}

Sha256Digest ShaderKey(std::string_view source, std::string_view entryPoint,
                       std::string_view target, std::uint32_t flags) {
    Sha256 sha;
    static constexpr char kLabel[] = "QUORIN d3d12 shader";  // 19 letters and the zero byte
    sha.Update(kLabel, sizeof kLabel);
    std::uint8_t word[4];
    // With the version inside the key, raising FormatVersion changes the keys as well as the file
    // header.
    WriteU32(word, FormatVersion);
    sha.Update(word, 4);
    const std::uint8_t zero = 0;
    sha.Update(target.data(), target.size());
    // The zero byte keeps neighbouring strings apart: without it, target "ab" with entry "c" would
    // hash like "a" with "bc". The flags have a fixed width and the source comes last, so neither
    // needs a terminator.
    sha.Update(&zero, 1);
    sha.Update(entryPoint.data(), entryPoint.size());
    sha.Update(&zero, 1);
    WriteU32(word, flags);
    sha.Update(word, 4);
    sha.Update(source.data(), source.size());
    return sha.Finish();
}

// Checks structure only. Checksums wait for VerifyBytecode, so one damaged bytecode costs its own
// entry and not the whole file. A bare 16-byte header with count 0 is a valid empty cache.
bool ParseShaders(std::span<const std::uint8_t> bytes, ShaderMap& map) {
    const std::size_t size = bytes.size();
    if (size < 16 || std::memcmp(bytes.data(), ShaderMagic.data(), 8) != 0 ||
        ReadU32(bytes.data() + 8) != FormatVersion)
        return false;
    const std::uint32_t count = ReadU32(bytes.data() + 12);
    // Every entry takes at least 49 bytes; a larger count cannot be whole.
    if (count > (size - 16) / (kEntryHeader + 1)) return false;
    ShaderMap parsed;
    std::size_t at = 16;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (size - at < kEntryHeader) return false;
        const std::uint8_t* p = bytes.data() + at;
        const std::uint32_t n = ReadU32(p + 44);
        // `at` never passes `size`, and the test above leaves room for the header, so this
        // subtraction cannot wrap; adding `n` to an offset instead could overflow where size_t has
        // 32 bits.
        if (n == 0 || n > size - at - kEntryHeader) return false;
        Sha256Digest key;
        std::memcpy(key.data(), p, key.size());
        ShaderEntry entry;
        entry.age = ReadU32(p + 32);
        entry.checksum = ReadU64(p + 36);
        entry.bytecode.assign(p + kEntryHeader, p + kEntryHeader + n);
        parsed[key] = std::move(entry);
        at += kEntryHeader + n;
    }
    // Bytes left after the last counted entry also refuse the file.
    if (at != size) return false;
    map = std::move(parsed);
    return true;
}

bool VerifyBytecode(const ShaderEntry& entry) {
    const std::vector<std::uint8_t>& b = entry.bytecode;
    // The size test must come first: it keeps the reads at offsets 0 and 24 inside the vector. The
    // constant is "DXBC" read as a little-endian word.
    return b.size() >= 32 && Checksum(b.data(), b.size()) == entry.checksum &&
           ReadU32(b.data()) == 0x43425844u && ReadU32(b.data() + 24) == b.size();
}

std::string SerializeShaders(const ShaderMap& memory, const ShaderMap& disk) {
    std::string out(ShaderMagic.data(), ShaderMagic.size());
    PutU32(out, FormatVersion);
    // Holds the place of the entry count at offset 12, after 8 bytes of magic and 4 of version; it
    // is patched below once the skipped entries are known.
    PutU32(out, 0);
    std::uint32_t written = 0;
    for (const auto& [key, entry] : memory) {
        if (entry.bytecode.empty()) continue;
        // Computed in 64 bits so that an age of 0xFFFFFFFF read from a file cannot wrap to 0. An
        // entry read at 15 is written at 16; one read at 16 becomes 17 and is dropped. `entry.age`
        // itself stays unchanged, so repeated saves by one process age an entry only once.
        const std::uint64_t age = entry.used ? 0 : static_cast<std::uint64_t>(entry.age) + 1;
        if (age > kShaderMaxAge) continue;
        PutEntry(out, key, entry, static_cast<std::uint32_t>(age));
        ++written;
    }
    for (const auto& [key, entry] : disk) {
        // The test is against memory, not against what was written, so an entry that just aged out
        // is not brought back from its copy on disk.
        if (memory.count(key) != 0 || entry.bytecode.empty() ||
            Checksum(entry.bytecode.data(), entry.bytecode.size()) != entry.checksum)
            continue;
        PutEntry(out, key, entry, entry.age);
        ++written;
    }
    for (int i = 0; i < 4; ++i) out[12 + i] = static_cast<char>((written >> (8 * i)) & 0xFF);
    return out;
}

bool ReadWhole(const std::filesystem::path& path, std::vector<std::uint8_t>& out,
               std::uint64_t limit) {
    out.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // A failed tellg gives -1, which this test refuses along with an empty file.
    if (size <= 0 || static_cast<std::uint64_t>(size) > limit) return false;
    in.seekg(0, std::ios::beg);
    out.resize(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(out.data()), size);
    if (in.gcount() != size) {
        out.clear();
        return false;
    }
    return true;
}

std::filesystem::path CacheFolder(const CacheEnvironment& environment) {
    // Only the first character counts: "0" and "01" turn the caches off, while an empty value
    // leaves them on.
    if (environment.switchPresent && !environment.switchValue.empty() &&
        environment.switchValue[0] == '0')
        return {};
    if (!environment.localAppData.empty())
        return environment.localAppData / "QUORIN" / "cache" / "d3d12";
    if (environment.tempFolder.empty() || environment.userName.empty()) return {};
    // A name that could climb out of the folder or hold a separator is refused.
    const std::string& user = environment.userName;
    if (user == "." || user == ".." || user.find_first_of("/\\:") != std::string::npos) return {};
    return environment.tempFolder / "QUORIN" / std::filesystem::path(user) / "cache" / "d3d12";
}

ShaderCache::ShaderCache(std::filesystem::path file) : file_(std::move(file)) {}

void ShaderCache::LoadOnce() {
    if (loaded_) return;
    // Set before reading, so a missing or refused file is tried once and not at every lookup.
    loaded_ = true;
    std::vector<std::uint8_t> bytes;
    if (!ReadWhole(file_, bytes, kShaderFileLimit)) return;
    if (!ParseShaders(bytes, shaders_)) {
        LogMessage(LogLevel::Info,
                   "DIRECTX 12: o cache de shaders e de outra versao ou esta estragado; recomeca "
                   "vazio");
        shaders_.clear();
        // The damaged file is replaced at the next save even if nothing new is stored.
        dirty_ = true;
    }
}

bool ShaderCache::Load(std::string_view source, std::string_view entryPoint,
                       std::string_view target, std::uint32_t flags,
                       std::vector<std::uint8_t>& out) {
    out.clear();
    if (!Enabled()) return false;
    LoadOnce();
    const auto it = shaders_.find(ShaderKey(source, entryPoint, target, flags));
    if (it == shaders_.end()) {
        ++misses_;
        return false;
    }
    // The check runs once per entry; later hits skip the checksum.
    if (!it->second.verified) {
        if (!VerifyBytecode(it->second)) {
            shaders_.erase(it);
            ++misses_;
            return false;
        }
        it->second.verified = true;
    }
    ++hits_;
    // Does not set `dirty_`: a run with hits alone writes nothing, and the ages in the file stay
    // as they are.
    it->second.used = true;
    out = it->second.bytecode;
    return true;
}

void ShaderCache::Store(std::string_view source, std::string_view entryPoint,
                        std::string_view target, std::uint32_t flags,
                        std::span<const std::uint8_t> bytecode) {
    if (bytecode.empty() || !Enabled()) return;
    LoadOnce();
    ShaderEntry& entry = shaders_[ShaderKey(source, entryPoint, target, flags)];
    entry.bytecode.assign(bytecode.begin(), bytecode.end());
    entry.age = 0;
    entry.checksum = Checksum(entry.bytecode.data(), entry.bytecode.size());
    entry.used = true;
    // The checksum was just taken from these same bytes, so Load delivers them without running
    // VerifyBytecode.
    entry.verified = true;
    dirty_ = true;
    if (++storedSinceSave_ >= kShaderSaveCadence) Save();
}

void ShaderCache::Save() {
    // Reset even if the write fails, so the next automatic attempt comes 64 stores later, or at
    // Close, with `dirty_` still set.
    storedSinceSave_ = 0;
    if (!Enabled() || !dirty_) return;
    ShaderMap disk;
    std::vector<std::uint8_t> bytes;
    // Reads the file again to keep entries other processes added since LoadOnce. If it cannot be
    // read or parsed, `disk` stays empty and the file is replaced from memory alone.
    if (ReadWhole(file_, bytes, kShaderFileLimit)) ParseShaders(bytes, disk);
    const std::string content = SerializeShaders(shaders_, disk);
    const WriteResult result = WriteFileDurably(file_, content, FileEncoding::Binary);
    if (result.code != 0) {
        LogMessage(LogLevel::Warning, "DIRECTX 12: o cache de shaders nao foi gravado: %s",
                   result.message.c_str());
        return;
    }
    dirty_ = false;
}

void ShaderCache::Close() {
    Save();
    if (hits_ != 0 || misses_ != 0)
        LogMessage(LogLevel::Info, "DIRECTX 12: shaders: %u do cache, %u compilados", hits_,
                   misses_);
    hits_ = 0;
    misses_ = 0;
}

std::string PipelineFileName(const AdapterIdentity& adapter) {
    char name[48];
    // %04x is a minimum width: vendor 0x12 and device 0xabcde give "pipelines-0012-abcde.bin". Two
    // full 8-digit ids need 32 bytes with the terminator, within the buffer.
    std::snprintf(name, sizeof name, "pipelines-%04x-%04x.bin", adapter.vendor, adapter.device);
    return name;
}

std::vector<std::uint8_t> BuildPipelineFile(const AdapterIdentity& adapter,
                                            std::span<const std::uint8_t> library) {
    // Zero-filled, so the unused bytes 28 to 31 and 56 to 63 have a fixed value.
    std::vector<std::uint8_t> file(kPipelineHeaderSize + library.size(), 0);
    std::memcpy(file.data(), LibraryMagic.data(), 8);
    WriteU32(file.data() + 8, FormatVersion);
    WriteU32(file.data() + 12, adapter.vendor);
    WriteU32(file.data() + 16, adapter.device);
    WriteU32(file.data() + 20, adapter.subsystem);
    WriteU32(file.data() + 24, adapter.revision);
    WriteU64(file.data() + 32, adapter.driver);
    WriteU64(file.data() + 40, library.size());
    WriteU64(file.data() + 48, Checksum(library.data(), library.size()));
    if (!library.empty())
        std::memcpy(file.data() + kPipelineHeaderSize, library.data(), library.size());
    return file;
}

// The returned texts complete the sentence LoadPipelineFile logs. `library` points into `file`,
// whose bytes must outlive it.
std::string PipelineFileProblem(std::span<const std::uint8_t> file, const AdapterIdentity& adapter,
                                std::span<const std::uint8_t>& library) {
    library = {};
    const std::uint8_t* p = file.data();
    // Must precede the other tests, which read header fields up to offset 55.
    if (file.size() < kPipelineHeaderSize) return "esta truncado";
    if (std::memcmp(p, LibraryMagic.data(), 8) != 0 || ReadU32(p + 8) != FormatVersion)
        return "e de outra versao";
    if (ReadU32(p + 12) != adapter.vendor || ReadU32(p + 16) != adapter.device ||
        ReadU32(p + 20) != adapter.subsystem || ReadU32(p + 24) != adapter.revision)
        return "e de outra placa";
    if (ReadU64(p + 32) != adapter.driver) return "e de outro driver";
    const std::uint64_t n = ReadU64(p + 40);
    // Catches missing and surplus bytes alike: a 100-byte file must record a length of 36.
    if (n == 0 || n != file.size() - kPipelineHeaderSize) return "esta truncado";
    if (Checksum(p + kPipelineHeaderSize, n) != ReadU64(p + 48)) return "nao confere com a soma";
    library = file.subspan(kPipelineHeaderSize);
    return {};
}

bool LoadPipelineFile(const std::filesystem::path& path, const AdapterIdentity& adapter,
                      std::vector<std::uint8_t>& out) {
    out.clear();
    std::vector<std::uint8_t> file;
    // A missing, empty or oversized file returns false without a log line; only a refused header
    // or payload is reported.
    if (path.empty() || !ReadWhole(path, file, kPipelineFileLimit)) return false;
    std::span<const std::uint8_t> library;
    const std::string problem = PipelineFileProblem(file, adapter, library);
    if (!problem.empty()) {
        LogMessage(LogLevel::Info, "DIRECTX 12: o cache de pipelines %s; recomeca vazio",
                   problem.c_str());
        return false;
    }
    // Copied because `library` views the local `file`, which ends with this call.
    out.assign(library.begin(), library.end());
    return true;
}

const char* HresultReason(std::uint32_t hresult) {
    switch (hresult) {
        case 0x887E0001u:
            return "a placa mudou";
        case 0x887E0002u:
            return "o driver mudou";
        case 0x80070057u:
            return "o conteudo nao confere";
        case 0x887A0004u:
            return "sem suporte nesta maquina";
        default:
            return "outro motivo";
    }
}

bool PipelineCadence::Created(bool stored, bool nameTaken) {
    if (stored) dirty = true;
    if (nameTaken) refused = true;
    // Refused pipelines count too. Calls 1 to 127 return false; the 128th restarts the count and
    // asks for a write only if something was stored and no name was ever taken. Neither flag is
    // cleared here, so one taken name stops these requests and makes Compact return true.
    if (++sinceWrite <= kPipelineSaveCadence - 1) return false;
    sinceWrite = 0;
    return dirty && !refused;
}

bool PipelineCadence::Compact(std::uint64_t serializedSize) const {
    return refused || serializedSize > kLibraryCompactSize;
}

}  // namespace quorin::core::rhi::d3d12
