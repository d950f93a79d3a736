/*
 * Turns indexed levels into checksummed records in a pack file, reads them back, and deletes files
 * that are no longer needed. WritePage appends a page and returns a storage record; ReadPage seeks
 * with that record and compares the page header against it. A dying pack removes its file itself
 * or leaves the path with the shared directory, whose mutex guards the list until one Flush job
 * takes it. HashBytes and PruneCookCache stand apart from this path and serve the cook cache.
 */
#include "core/gpu_assets/geometry_page.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <istream>
#include <limits>
#include <string>
#include <system_error>

#include "core/gpu_assets/geometry_bytes.h"

namespace quorin::core {
namespace fs = std::filesystem;

namespace {

// The layout word holds the version in its low 16 bits and the optional attributes as flags above
// them: a page with both tangents and second texture coordinates has layout 0x30002.
constexpr std::uint32_t kVersionMask = 0xFFFFu;
constexpr std::uint32_t kTangentBit = 1u << 16;
constexpr std::uint32_t kTexcoord2Bit = 1u << 17;
constexpr std::uint64_t kCookCacheLimit = 4294967296ull;

using namespace geometry_bytes;

std::uint64_t PageChecksum(const unsigned char* data, std::size_t size) {
    // Plain FNV-1a from the published basis: pages are checked against it.
    std::uint64_t hash = kPageChecksumBasis;
    for (std::size_t i = 0; i < size; ++i) {
        // Xor before multiply is what makes this the 1a variant; swapping the two would make
        // existing pages fail in ReadPage.
        hash ^= data[i];
        hash *= 0x100000001b3ull;
    }
    return hash;
}

void RemoveQuietly(const fs::path& path) {
    // The error_code overload reports a failed removal without throwing a filesystem error, which
    // matters because destructors call this.
    std::error_code ignored;
    fs::remove(path, ignored);
}

}  // namespace

CacheDirectory::~CacheDirectory() {
    // The mutex is not needed here: packs and queued flush jobs hold shared references to the
    // directory, so none of them can still be adding or taking paths.
    for (const fs::path& path : pending) RemoveQuietly(path);
    // Succeeds only once the folder is empty; a pack still alive elsewhere
    // keeps its file, which is that pack's to delete.
    RemoveQuietly(folder);
}

CachePack::~CachePack() {
    if (path.empty() || keep) return;
    if (!directory || directory->removeAtOnce) {
        RemoveQuietly(path);
        return;
    }
    // The lock ends with this body, before the directory member is released, so a directory whose
    // last owner is this pack is not destroyed with its mutex held.
    std::lock_guard<std::mutex> lock(directory->mutex);
    directory->pending.push_back(path);
}

std::shared_ptr<GeometryPageStorage> WritePage(std::ofstream& out,
                                               const std::shared_ptr<CachePack>& pack,
                                               const IndexedGeometry& page) {
    if (!out.is_open() || !out.good()) return nullptr;
    const std::size_t n = page.vertices.size();
    const bool tangents = OnePerVertex(page.tangents.size(), n);
    const bool texcoords2 = OnePerVertex(page.texcoords2.size(), n);
    std::uint32_t layout = 1;
    if (tangents || texcoords2) {
        layout = 2 | (tangents ? kTangentBit : 0u) | (texcoords2 ? kTexcoord2Bit : 0u);
    }
    // With tangents alone a record takes 56 bytes, so 100 vertices and 300 indices give a payload
    // of 5600 + 600 = 6200 bytes and a storage size of 6224.
    const std::size_t stride = 40 + (tangents ? 16 : 0) + (texcoords2 ? 8 : 0);
    std::vector<unsigned char> payload(n * stride + page.indices.size() * 2);
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char* record = payload.data() + i * stride;
        std::memcpy(record, &page.vertices[i], 40);
        std::size_t at = 40;
        if (tangents) {
            std::memcpy(record + at, &page.tangents[i], 16);
            at += 16;
        }
        if (texcoords2) std::memcpy(record + at, &page.texcoords2[i], 8);
    }
    // An empty vector may hand out a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (!page.indices.empty()) {
        std::memcpy(payload.data() + n * stride, page.indices.data(), page.indices.size() * 2);
    }
    // Taken before the header goes out, because ReadPage seeks to the header and not to the
    // payload. A failed tellp gives -1.
    const std::streamoff position = out.tellp();
    if (position < 0) return nullptr;
    auto storage = std::make_shared<GeometryPageStorage>();
    storage->pack = pack;
    storage->offset = static_cast<std::uint64_t>(position);
    storage->size = kPageHeaderBytes + payload.size();
    storage->indexCount = static_cast<std::uint32_t>(page.indices.size());

    unsigned char header[kPageHeaderBytes];
    std::memcpy(header, "TGEO", 4);
    PutU32(header + 4, layout);
    PutU32(header + 8, static_cast<std::uint32_t>(n));
    PutU32(header + 12, static_cast<std::uint32_t>(page.indices.size()));
    // The sum covers the payload alone; ReadPage checks the header fields one by one.
    PutU64(header + 16, PageChecksum(payload.data(), payload.size()));
    out.write(reinterpret_cast<const char*>(header), sizeof header);
    out.write(reinterpret_cast<const char*>(payload.data()),
              static_cast<std::streamsize>(payload.size()));
    if (!out.good()) return nullptr;
    return storage;
}

bool ReadPage(std::istream& in, const GeometryPageStorage& storage, IndexedGeometry& page) {
    // Clears an end-of-file or failure state left by an earlier read, so one stream can serve
    // several pages.
    in.clear();
    // The stream offset is signed; a larger value would turn negative in the cast below.
    if (storage.offset > static_cast<std::uint64_t>(std::numeric_limits<std::streamoff>::max())) {
        return false;
    }
    in.seekg(static_cast<std::streamoff>(storage.offset));
    unsigned char header[kPageHeaderBytes];
    in.read(reinterpret_cast<char*>(header), sizeof header);
    if (!in || std::memcmp(header, "TGEO", 4) != 0) return false;
    const std::uint32_t layout = GetU32(header + 4);
    const std::uint32_t version = layout & kVersionMask;
    const bool tangents = (layout & kTangentBit) != 0;
    const bool texcoords2 = (layout & kTexcoord2Bit) != 0;
    if (version != 1 && version != 2) return false;
    if (version == 1 && (tangents || texcoords2)) return false;
    const std::uint32_t vertexCount = GetU32(header + 8);
    const std::uint32_t indexCount = GetU32(header + 12);
    if (indexCount != storage.indexCount) return false;
    if (vertexCount < 1 || vertexCount > kPageMaxVertices) return false;
    if (indexCount < 1 || indexCount > kPageMaxIndices) return false;
    if (indexCount % 3 != 0) return false;
    const std::uint64_t stride = 40 + (tangents ? 16 : 0) + (texcoords2 ? 8 : 0);
    const std::uint64_t payloadBytes = std::uint64_t(vertexCount) * stride + 2ull * indexCount;
    // Checked before the buffer is sized, so a damaged header cannot ask for more than the page
    // holds. Three plain vertices and three indices must give 24 + 120 + 6 = 150.
    if (kPageHeaderBytes + payloadBytes != storage.size) return false;
    // Bounded above by the count limits (about 4.3 MB). Kept per thread: a
    // fresh buffer of that size costs more in page faults than the read.
    thread_local std::vector<unsigned char> payload;
    // The buffer grows but does not shrink, so bytes of an earlier, larger page may follow the
    // payload. The code below must therefore use payloadBytes and not payload.size().
    if (payload.size() < payloadBytes) payload.resize(static_cast<std::size_t>(payloadBytes));
    in.read(reinterpret_cast<char*>(payload.data()), static_cast<std::streamsize>(payloadBytes));
    if (!in) return false;
    if (PageChecksum(payload.data(), static_cast<std::size_t>(payloadBytes)) !=
        GetU64(header + 16)) {
        return false;
    }

    // The output is changed from here on, so after a false result its content must not be used.
    // Resizing an absent attribute to zero drops what an earlier page left in it.
    page.vertices.resize(vertexCount);
    page.tangents.resize(tangents ? vertexCount : 0);
    page.texcoords2.resize(texcoords2 ? vertexCount : 0);
    page.indices.resize(indexCount);
    for (std::uint32_t i = 0; i < vertexCount; ++i) {
        const unsigned char* record = payload.data() + std::size_t(i) * stride;
        std::memcpy(&page.vertices[i], record, 40);
        std::size_t at = 40;
        if (tangents) {
            std::memcpy(&page.tangents[i], record + at, 16);
            at += 16;
        }
        if (texcoords2) std::memcpy(&page.texcoords2[i], record + at, 8);
    }
    std::memcpy(page.indices.data(), payload.data() + std::size_t(vertexCount) * stride,
                std::size_t(indexCount) * 2);
    // A matching checksum shows that the bytes are as written, not that the indices are in range;
    // one past the last vertex would make a draw read outside the vertex buffer.
    for (std::uint16_t index : page.indices) {
        if (index >= vertexCount) return false;
    }
    return true;
}

void Flush(const std::shared_ptr<CacheDirectory>& directory, jobs::Scheduler& scheduler) {
    if (!directory) return;
    {
        std::lock_guard<std::mutex> lock(directory->mutex);
        // One flush job at a time: paths that arrive after it has taken the list wait for a later
        // Flush.
        if (directory->flushQueued || directory->pending.empty()) return;
        directory->flushQueued = true;
    }
    // The copy in the job keeps the directory alive until the files are gone.
    std::shared_ptr<CacheDirectory> held = directory;
    const bool queued = scheduler.Submit(jobs::Queue::File, directory->owner, -100,
                                         [held](const jobs::JobContext&) {
                                             // The list is swapped out under the lock and deleted
                                             // without it, so packs dying on other threads do not
                                             // wait for the disk.
                                             std::vector<fs::path> taken;
                                             {
                                                 std::lock_guard<std::mutex> lock(held->mutex);
                                                 taken.swap(held->pending);
                                             }
                                             for (const fs::path& path : taken) RemoveQuietly(path);
                                             std::lock_guard<std::mutex> lock(held->mutex);
                                             held->flushQueued = false;
                                         });
    // A refused job will not clear the flag, and a flag left set would turn later calls away. The
    // paths stay pending for the next Flush or the directory's destructor.
    if (!queued) {
        std::lock_guard<std::mutex> lock(directory->mutex);
        directory->flushQueued = false;
    }
}

std::uint64_t HashBytes(std::uint64_t seed, const void* data, std::uint64_t length) {
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    std::uint64_t h = seed;
    const std::uint64_t words = length / 8;
    for (std::uint64_t i = 0; i < words; ++i) {
        const std::uint64_t w = GetU64(bytes + i * 8);
        h = (h ^ (w * 0x9E3779B97F4A7C15ull)) * 0xBF58476D1CE4E5B9ull;
        h ^= h >> 31;
    }
    // The length enters the last step, so inputs that differ just in trailing zero bytes still get
    // different input there: three and four zero bytes both pack to t = 0, but last is 3 and 4.
    // With 11 bytes, one word is mixed in the loop and the other three are packed here, lowest
    // first.
    std::uint64_t last = length;
    const std::uint64_t rest = length % 8;
    if (rest != 0) {
        std::uint64_t t = 0;
        for (std::uint64_t i = 0; i < rest; ++i)
            t |= std::uint64_t(bytes[words * 8 + i]) << (8 * i);
        last = length ^ (t * 0x9E3779B97F4A7C15ull);
    }
    const std::uint64_t z = (h ^ last) * 0x94D049BB133111EBull;
    return z ^ (z >> 29);
}

void PruneCookCache(const fs::path& folder) {
    struct Cooked {
        fs::file_time_type time;
        std::uint64_t size;
        fs::path path;
    };
    std::vector<Cooked> cooked;
    std::uint64_t total = 0;
    const fs::file_time_type now = fs::file_time_type::clock::now();
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) return;
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error) break;
        const fs::path& path = it->path();
        std::error_code timeError;
        const fs::file_time_type written = it->last_write_time(timeError);
        if (timeError) continue;
        const fs::path extension = path.extension();
        if (extension == ".tmp") {
            // A file time in the future gives a negative age, so such a file stays.
            if (now - written > std::chrono::seconds(3600)) RemoveQuietly(path);
        } else if (extension == ".qrnlod") {
            std::error_code sizeError;
            const std::uintmax_t size = it->file_size(sizeError);
            if (sizeError) continue;
            cooked.push_back({written, static_cast<std::uint64_t>(size), path});
            total += size;
        }
    }
    // A broken-off scan knows just part of the total and of the ages, so nothing is removed by
    // size then.
    if (error) return;
    std::stable_sort(cooked.begin(), cooked.end(),
                     [](const Cooked& a, const Cooked& b) { return a.time < b.time; });
    for (const Cooked& file : cooked) {
        if (total <= kCookCacheLimit) break;
        std::error_code removeError;
        // The total drops only for a file really removed; otherwise the next oldest goes as well.
        // With files of 1, 1 and 3 GiB, oldest first, removing the first brings 5 GiB to the limit
        // of 4 and the loop stops.
        if (fs::remove(file.path, removeError) && !removeError) total -= file.size;
    }
}

}  // namespace quorin::core
