// Arbitrary bytes read as a geometry page ("TGEO", first byte even) or as a
// ".qrnlod" cook-cache file (first byte odd). The page's record takes its
// size and index count from the bytes so the deeper checks are reached; the
// cook-cache read takes the key and counts from the header the trailer
// points at. Whatever is accepted must be self-consistent: indices within
// the vertices, a page that writes and reads back unchanged, levels that lie
// before the header.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/gpu_assets/geometry_cook.h"
#include "core/gpu_assets/geometry_page.h"

namespace {

using namespace quorin::core;

// A page is read through a storage record built from the input, checked, written to a file and
// read back for comparison. A cook-cache file is loaded twice, without and with full detail, using
// the key and counts found in its own header, and each cluster's pages go through the same page
// check. The little-endian helpers do no bounds check, so callers must make sure the offset fits
// first.
std::uint64_t U64At(const std::string& bytes, std::uint64_t at) {
    std::uint64_t v = 0;
    // Going from the highest byte down leaves the first byte lowest: 01 02 followed by zeros gives
    // 0x0201. The cast to unsigned char stops a byte of 0x80 or more from sign-extending over the
    // bits above it.
    for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
    return v;
}
std::uint32_t U32At(const std::string& bytes, std::uint64_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
    return v;
}

void CheckPage(const IndexedGeometry& page) {
    const std::size_t n = page.vertices.size();
    if (n == 0 || page.indices.empty() || page.indices.size() % 3 != 0) std::abort();
    // Tangents and second texture coordinates are optional: either absent or exactly one per
    // vertex.
    if (!page.tangents.empty() && page.tangents.size() != n) std::abort();
    if (!page.texcoords2.empty() && page.texcoords2.size() != n) std::abort();
    for (std::uint16_t index : page.indices) {
        if (index >= n) std::abort();
    }
}

const std::filesystem::path& RewriteFile() {
    // Built on the first call only; the process id in the name keeps fuzzers running side by side
    // from overwriting each other's page.
    static const std::filesystem::path path = [] {
        const std::filesystem::path folder =
            std::filesystem::temp_directory_path() /
            ("quorin_fuzz_geometry_page_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        return folder / "page.qrngeo";
    }();
    return path;
}

bool SameBytes(const void* a, const void* b, std::size_t size) {
    // An empty vector may return a null data pointer, which memcmp must not be given even for zero
    // bytes.
    return size == 0 || std::memcmp(a, b, size) == 0;
}

void FuzzPage(const std::string& bytes) {
    // The index count below occupies bytes 12 to 15, so 16 bytes is the least that can be read.
    if (bytes.size() < 16) return;
    GeometryPageStorage storage;
    storage.offset = 0;
    storage.size = bytes.size();
    storage.indexCount = U32At(bytes, 12);
    std::istringstream in(bytes);
    IndexedGeometry page;
    if (!ReadPage(in, storage, page)) return;
    CheckPage(page);
    // Written again and read back, the page is the same.
    std::shared_ptr<GeometryPageStorage> written;
    {
        // The stream must close before the file is opened for reading, or buffered bytes could
        // still be missing. The returned record outlives the scope because the second read needs
        // it.
        std::ofstream out(RewriteFile(), std::ios::binary | std::ios::trunc);
        written = WritePage(out, nullptr, page);
    }
    if (!written) std::abort();
    std::ifstream file(RewriteFile(), std::ios::binary);
    IndexedGeometry back;
    if (!ReadPage(file, *written, back)) std::abort();
    // The counts are compared first, so the byte comparisons below cannot run past the end of a
    // shorter array.
    if (back.indices != page.indices || back.vertices.size() != page.vertices.size() ||
        back.tangents.size() != page.tangents.size() ||
        back.texcoords2.size() != page.texcoords2.size()) {
        std::abort();
    }
    // Compared as raw bytes at 40, 16 and 8 bytes per element, so a NaN matches itself, which a
    // float comparison would deny.
    if (!SameBytes(back.vertices.data(), page.vertices.data(), page.vertices.size() * 40) ||
        !SameBytes(back.tangents.data(), page.tangents.data(), page.tangents.size() * 16) ||
        !SameBytes(back.texcoords2.data(), page.texcoords2.data(), page.texcoords2.size() * 8)) {
        std::abort();
    }
}

void FuzzCookFile(const std::string& bytes) {
    // These stay zero when the file is too short or its offset is out of range, and the loader is
    // still called with them.
    std::uint64_t key = 0;
    std::int32_t vertices = 0, triangles = 0;
    if (bytes.size() >= 72) {
        const std::uint64_t headerOffset = U64At(bytes, bytes.size() - 16);
        // The size test above keeps this subtraction from wrapping, and the limit keeps all three
        // header reads inside. In a 100-byte file the offset is read at 84 and may be at most 28,
        // so the last field ends at 28 + 24 = 52.
        if (headerOffset <= bytes.size() - 72) {
            key = U64At(bytes, headerOffset + 8);
            vertices = static_cast<std::int32_t>(U32At(bytes, headerOffset + 16));
            triangles = static_cast<std::int32_t>(U32At(bytes, headerOffset + 20));
        }
    }
    for (bool keepFullDetail : {false, true}) {
        std::istringstream in(bytes);
        const auto loaded =
            LoadCookedGeometry(in, "fuzz.qrnlod", key, vertices, triangles, keepFullDetail);
        if (!loaded) continue;
        if (loaded->clusters.empty() || !loaded->fromCache) std::abort();
        const std::uint64_t headerOffset = U64At(bytes, bytes.size() - 16);
        for (const PreparedCluster& cluster : loaded->clusters) {
            if (cluster.lastLevel < 0 || cluster.lastLevel > 2) std::abort();
            CheckPage(cluster.coarse);
            // The fine page is checked only when full detail was asked for and the cluster's last
            // level is above 0.
            if (keepFullDetail && cluster.lastLevel > 0) CheckPage(cluster.fine);
            for (const auto& storage : cluster.storage) {
                if (storage && storage->offset + storage->size > headerOffset) std::abort();
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first byte only picks the reader, so an empty input has nothing to run; the cap is 4
    // MiB.
    if (size < 1 || size > (1u << 22)) return 0;
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    if ((data[0] & 1) == 0) {
        FuzzPage(bytes);
    } else {
        FuzzCookFile(bytes);
    }
    return 0;
}
