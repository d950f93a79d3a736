// Hostile Direct3D 12 cache files. The first byte picks the reader: the shader
// file (whatever parses must survive a save and parse again with every entry
// whose checksum matches) or the pipeline file header (an accepted file must
// come back byte for byte in its checked parts when rebuilt).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "core/rhi/d3d12/cache_format.h"

namespace d3d12 = quorin::core::rhi::d3d12;

namespace {

std::uint64_t Read64(const std::uint8_t* p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

std::uint32_t Read32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    // An exact-size copy, so that any read past the end is caught.
    const std::vector<std::uint8_t> bytes(data + 1, data + size);
    if ((data[0] & 1) == 0) {
        d3d12::ShaderMap map;
        if (!d3d12::ParseShaders(bytes, map)) {
            if (!map.empty()) std::abort();
            return 0;
        }
        std::size_t sound = 0;
        for (const auto& [key, entry] : map) {
            if (entry.bytecode.empty()) std::abort();
            if (d3d12::Checksum(entry.bytecode.data(), entry.bytecode.size()) == entry.checksum)
                ++sound;
            (void)d3d12::VerifyBytecode(entry);
        }
        const std::string saved = d3d12::SerializeShaders({}, map);
        d3d12::ShaderMap again;
        if (!d3d12::ParseShaders(
                std::span(reinterpret_cast<const std::uint8_t*>(saved.data()), saved.size()),
                again) ||
            again.size() != sound)
            std::abort();
        return 0;
    }
    d3d12::AdapterIdentity adapter;
    if (bytes.size() >= 40) {
        adapter = {Read32(bytes.data() + 12), Read32(bytes.data() + 16), Read32(bytes.data() + 20),
                   Read32(bytes.data() + 24), Read64(bytes.data() + 32)};
    }
    std::span<const std::uint8_t> library;
    const std::string problem = d3d12::PipelineFileProblem(bytes, adapter, library);
    if (problem.empty() != !library.empty()) std::abort();
    if (!problem.empty()) return 0;
    const std::vector<std::uint8_t> rebuilt = d3d12::BuildPipelineFile(adapter, library);
    if (rebuilt.size() != bytes.size() || std::memcmp(rebuilt.data(), bytes.data(), 28) != 0 ||
        std::memcmp(rebuilt.data() + 32, bytes.data() + 32, 24) != 0 ||
        std::memcmp(rebuilt.data() + 64, bytes.data() + 64, bytes.size() - 64) != 0)
        std::abort();
    return 0;
}
