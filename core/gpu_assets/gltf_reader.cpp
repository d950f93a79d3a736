/*
 * Turns glTF 2 bytes, text or binary, into a Model with 16-bit indexed meshes, materials, skeleton
 * and bind pose, or into an array of animations sampled every 17 ms. Both routes open a Document
 * first: parsing fills the JSON tree, the accessor tables and the node transforms, and LoadBuffers
 * must then run before any accessor is decoded, as decoding reads the spans it sets. The model and
 * its animations take their bone order from the same function, so a pose index matches a bone
 * index. Spans of a binary file's own chunk point into the caller's bytes, which must outlive the
 * Document.
 */
#include "core/gpu_assets/gltf_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/foundation/gltf_document.h"
#include "core/foundation/json.h"
#include "core/foundation/vec.h"
#include "core/gpu_assets/index_bands.h"
#include "core/gpu_assets/pose_math.h"
#include "core/platform/log.h"
#include "core/rhi/api.h"

namespace quorin::core {

using platform::LogLevel;
using platform::LogMessage;

namespace {

// Longest animation sampled; later keys are cut so a hostile time value
// cannot ask for billions of frames.
constexpr double kMaxAnimationSeconds = 600.0;

constexpr int kUnsignedByte = gltf::UnsignedByte, kUnsignedShort = gltf::UnsignedShort,
              kUnsignedInt = gltf::UnsignedInt, kFloat = gltf::Float;

using pose::At;
using pose::FromTrs;
using pose::Identity;
using pose::Mul;

// The defaults are the identity: no translation, the quaternion (0, 0, 0, 1) and scale 1. A node
// that lacks one of the three properties therefore keeps that part of its transform neutral.
struct Trs {
    Vector3 t;
    Vector4 r{0, 0, 0, 1};
    Vector3 s{1, 1, 1};
};

// ---- JSON helpers ----------------------------------------------------------

// A non-negative integer index, or -1.
long long Index(const Json& v) {
    // Anything but a whole number from 0 up becomes -1, so 2.5, -3 and text all read as no index.
    // No upper bound is checked here; a caller that indexes a plain vector has to compare with its
    // size first.
    if (v.type != Json::TypeNumber || !v.IsInteger() || v.number < 0) return -1;
    return static_cast<long long>(v.number);
}

// A value that is not a finite number gives the fallback. Callers pass the neutral value of the
// slot: 0 for a translation, 1 for a scale, a colour or the w of a rotation.
float Num(const Json& v, float fallback) {
    if (v.type != Json::TypeNumber || !std::isfinite(v.number)) return fallback;
    return static_cast<float>(v.number);
}

// At most 31 bytes are copied over a zeroed array, so the last byte stays 0 and the name is
// terminated however long the source is. A 40-byte name keeps its first 31 bytes.
void CopyName(char (&dst)[32], const std::string& src) {
    std::memset(dst, 0, sizeof(dst));
    std::memcpy(dst, src.data(), std::min<std::size_t>(src.size(), 31));
}

// ---- file and URI helpers --------------------------------------------------

unsigned char* ReadFileData(const char* path, int* size) {
    *size = 0;
    if (path == nullptr) return nullptr;
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        LogMessage(LogLevel::Warning, "FILEIO: [%s] Failed to open file", path);
        return nullptr;
    }
    // `length` stays -1 when the seek fails, so the one test below turns away a failed seek, a
    // failed ftell (also -1), an empty file and a file whose size does not fit the int the caller
    // receives.
    long length = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) length = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    if (length <= 0 || length > 0x7fffffffL) {
        LogMessage(LogLevel::Warning, "FILEIO: [%s] Failed to read file", path);
        std::fclose(file);
        return nullptr;
    }
    auto* data = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(length)));
    if (data == nullptr) {
        LogMessage(LogLevel::Warning, "FILEIO: [%s] Failed to allocated memory for file reading",
                   path);
        std::fclose(file);
        return nullptr;
    }
    const std::size_t got = std::fread(data, 1, static_cast<std::size_t>(length), file);
    std::fclose(file);
    if (got == static_cast<std::size_t>(length)) {
        LogMessage(LogLevel::Info, "FILEIO: [%s] File loaded successfully", path);
    } else {
        LogMessage(LogLevel::Warning, "FILEIO: [%s] File partially loaded (%i bytes out of %i)",
                   path, static_cast<int>(got), static_cast<int>(length));
    }
    *size = static_cast<int>(got);
    // A short read still returns the buffer; `*size` then holds the bytes that arrived, and a
    // caller must not read past it, as the rest was never written. The caller owns the buffer and
    // releases it with std::free.
    return data;
}

// Decodes each sequence to its code point and then checks the value, as the bit patterns alone let
// overlong forms and surrogates through. The bytes C0 AF, for example, match the two-byte pattern
// but decode to 0x2F, below the least value of 0x80 for two bytes, so they are refused.
bool ValidUtf8(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        int extra = 0;
        std::uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // The last byte of the sequence is at i + extra, so that position must lie inside the
        // string. This keeps the loop below from reading past text that is cut in the middle of a
        // character.
        if (i + static_cast<std::size_t>(extra) >= s.size()) return false;
        for (int k = 1; k <= extra; ++k) {
            const auto d = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // Indexed by the number of continuation bytes: the smallest code point that needs so many.
        // Entry 0 only fills the place, as one-byte characters have already gone on to the next
        // turn of the loop.
        const std::uint32_t least[4] = {0, 0x80, 0x800, 0x10000};
        if (cp < least[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += static_cast<std::size_t>(extra) + 1;
    }
    return true;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Gathers 6 bits a character and emits a byte whenever 8 are there. `bits` is not cleared: old
// bits leave at the top of the word and the mask picks the wanted byte. "TWFu" is 19, 22, 5, 46
// and gives 4D 61 6E. A '=' ends the decoding, and up to 6 left-over bits are dropped. Any other
// character outside the alphabet, white space included, fails with `out` partly filled.
bool DecodeBase64(const char* text, std::size_t length, std::vector<unsigned char>& out) {
    out.clear();
    std::uint32_t bits = 0;
    int count = 0;
    for (std::size_t i = 0; i < length; ++i) {
        const char c = text[i];
        int v;
        if (c >= 'A' && c <= 'Z')
            v = c - 'A';
        else if (c >= 'a' && c <= 'z')
            v = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            v = c - '0' + 52;
        else if (c == '+')
            v = 62;
        else if (c == '/')
            v = 63;
        else if (c == '=')
            break;
        else
            return false;
        bits = (bits << 6) | static_cast<std::uint32_t>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(static_cast<unsigned char>((bits >> count) & 0xFF));
        }
    }
    return true;
}

// ---- the parsed document ---------------------------------------------------

struct Document {
    std::string path;
    // Set from DirectoryPath; the relative URIs of buffers and images are resolved against it.
    std::string folder;
    Json root;
    bool binary = false;
    gltf::BinaryChunk glbBin;  // inside the caller's bytes
    gltf::Tables tables;
    // The spans in `buffers` point into these vectors for decoded and external data, so neither
    // this list nor its inner vectors may change while accessors are being read.
    std::vector<std::vector<unsigned char>> owned;  // decoded or read buffers
    std::vector<gltf::Bytes> buffers;               // every buffer as far as it loaded
    std::vector<long long> parents;                 // per node, -1 for a root
    // Kept beside `localTrs` because a node may give a matrix that translation, rotation and scale
    // cannot express, such as a shear. Nodes that no channel animates use this matrix as it
    // stands.
    std::vector<Matrix> locals;
    // The starting point of animation: a channel replaces one of the three parts, and the other
    // two come from here.
    std::vector<Trs> localTrs;

    const Json& Array(const char* key) const { return root.At(key); }
    // A value that is not an array counts as 0 elements, so loops bounded by this count need no
    // type test of their own.
    std::size_t Count(const char* key) const {
        const Json& a = root.At(key);
        return a.type == Json::TypeArray ? a.items.size() : 0;
    }

    // The accessor an index names, or null.
    const gltf::Accessor* Find(long long index) const {
        if (index < 0 || static_cast<std::size_t>(index) >= tables.accessors.size()) return nullptr;
        return &tables.accessors[static_cast<std::size_t>(index)];
    }
    // Tests the accessor against the buffers as they were loaded, so the answer means something
    // only after LoadBuffers. It includes the null test: when this is true, Find gives an accessor
    // for the same index.
    bool Readable(long long index) const {
        return Find(index) != nullptr &&
               gltf::Readable(tables, buffers, static_cast<std::size_t>(index));
    }

    // Walks from the node up to its root and puts each parent's matrix in front. For node C under
    // B under A the result is Mul(A, Mul(B, C)). A node number outside the table gives the
    // identity.
    Matrix World(long long node) const {
        Matrix m = Identity();
        // At most one step per node: a cycle stops the chain.
        std::size_t steps = 0;
        while (node >= 0 && static_cast<std::size_t>(node) < locals.size() &&
               steps++ <= locals.size()) {
            m = Mul(locals[static_cast<std::size_t>(node)], m);
            node = parents[static_cast<std::size_t>(node)];
        }
        return m;
    }
};

// An array of the wrong length is ignored whole, so the defaults of Trs stand. In an array of the
// right length a bad element falls back alone: a rotation of [0, "x", 0, 1] reads as (0, 0, 0, 1).
Trs NodeTrs(const Json& node) {
    Trs trs;
    const Json& t = node.At("translation");
    const Json& r = node.At("rotation");
    const Json& s = node.At("scale");
    if (t.type == Json::TypeArray && t.items.size() == 3)
        trs.t = {Num(t[0], 0), Num(t[1], 0), Num(t[2], 0)};
    if (r.type == Json::TypeArray && r.items.size() == 4)
        trs.r = {Num(r[0], 0), Num(r[1], 0), Num(r[2], 0), Num(r[3], 1)};
    if (s.type == Json::TypeArray && s.items.size() == 3)
        trs.s = {Num(s[0], 1), Num(s[1], 1), Num(s[2], 1)};
    return trs;
}

// The URI goes through RelativeUriPath first, and only the path it hands back, with the percent
// escapes undone and the checks passed, is opened. The bytes are copied into `out` so that the
// Document owns them, and the buffer from ReadFileData is released here.
bool LoadExternal(const std::string& folder, const std::string& uri,
                  std::vector<unsigned char>& out) {
    std::string relative;
    if (!detail::RelativeUriPath(uri, relative)) return false;
    const std::string full = folder.empty() ? relative : folder + "/" + relative;
    int size = 0;
    unsigned char* data = ReadFileData(full.c_str(), &size);
    if (data == nullptr) return false;
    out.assign(data, data + size);
    std::free(data);
    return true;
}

// Parses the bytes; false when they are no glTF 2 document or it refers to
// what it does not have.
bool Parse(const unsigned char* bytes, std::size_t size, Document& doc) {
    // The order matters: the tables are built from the JSON tree, which ParseFile fills together
    // with the place of the binary chunk.
    if (gltf::ParseFile(bytes, size, doc.root, doc.binary, doc.glbBin) != gltf::Success ||
        gltf::ReadTables(doc.root, doc.tables) != gltf::Success)
        return false;

    // Nodes: local transforms and the parent of each (the first one found).
    const std::size_t nodes = doc.Count("nodes");
    // All three tables get their full size before the loop, as a node may name a child with a
    // higher number, whose parent is then written before that child's own turn. Until a parent
    // claims it, a node is a root.
    doc.parents.assign(nodes, -1);
    doc.locals.assign(nodes, Identity());
    doc.localTrs.assign(nodes, Trs{});
    for (std::size_t i = 0; i < nodes; ++i) {
        const Json& node = doc.root.At("nodes")[i];
        const Json& matrix = node.At("matrix");
        doc.localTrs[i] = NodeTrs(node);
        // A matrix of 16 numbers wins over the separate properties. It is stored column by column,
        // so element 4 * c + r is row r of column c; the x of the translation, for instance, is
        // element 12 (c = 3, r = 0). A bad element falls back to the identity's value for its
        // place.
        if (matrix.type == Json::TypeArray && matrix.items.size() == 16) {
            Matrix m;
            for (int c = 0; c < 4; ++c) {
                for (int r = 0; r < 4; ++r) At(m, r, c) = Num(matrix[4 * c + r], r == c ? 1 : 0);
            }
            doc.locals[i] = m;
            Trs trs;
            // A channel can replace a single part only when the matrix has been split, so the
            // parts are taken from the matrix too and override those read from the properties
            // above.
            pose::Decompose(m, &trs.t, &trs.r, &trs.s);
            doc.localTrs[i] = trs;
        } else {
            doc.locals[i] = FromTrs(doc.localTrs[i].t, doc.localTrs[i].r, doc.localTrs[i].s);
        }
        const Json& children = node.At("children");
        for (const Json& child : children.items) {
            const long long c = Index(child);
            // A node cannot be its own child, and a child already claimed keeps its parent, so
            // each node has at most one way up. Longer loops, such as A under B under A, are not
            // excluded here; the walks up the chain limit their steps instead.
            if (c >= 0 && static_cast<std::size_t>(c) < nodes && c != static_cast<long long>(i) &&
                doc.parents[static_cast<std::size_t>(c)] < 0)
                doc.parents[static_cast<std::size_t>(c)] = static_cast<long long>(i);
        }
    }
    return true;
}

// Buffers; false when a buffer could not be loaded (the reader goes on with
// what it has).
bool LoadBuffers(Document& doc) {
    // Only records that something is missing. The loop goes on, so a mesh whose own buffer did
    // load can still be read: ReadModel carries on after a false result, while ReadAnimations
    // gives up.
    bool all = true;
    const std::size_t count = doc.tables.bufferLengths.size();
    doc.owned.assign(count, {});
    doc.buffers.assign(count, gltf::Bytes{});
    for (std::size_t i = 0; i < count; ++i) {
        const Json& buffer = doc.root.At("buffers")[i];
        std::vector<unsigned char>& data = doc.owned[i];
        gltf::Bytes bytes;
        // A buffer without a URI stands for the binary chunk of the file, and only buffer 0 may do
        // so. Any other one stays an empty span and counts as missing.
        if (!buffer.Has("uri")) {
            if (i == 0 && doc.glbBin.present)
                bytes = {doc.glbBin.data, doc.glbBin.size};
            else
                all = false;
        } else {
            const std::string uri = buffer.At("uri").TextOr("");
            if (uri.rfind("data:", 0) == 0) {
                const std::size_t comma = uri.find(',');
                // The marker has to end exactly at the first comma. `;base64,` has its comma 7
                // characters after its start, hence the test of marker + 7 against the comma. In
                // `data:a/b;base64,AAAA` the marker is at 8 and the comma at 15.
                const std::size_t marker = uri.find(";base64,");
                if (comma == std::string::npos || marker == std::string::npos ||
                    marker + 7 != comma ||
                    !DecodeBase64(uri.data() + comma + 1, uri.size() - comma - 1, data)) {
                    // Decoding that fails half way leaves bytes behind; clearing them makes the
                    // buffer empty instead of silently cut short.
                    data.clear();
                    all = false;
                }
            } else if (!LoadExternal(doc.folder, uri, data)) {
                all = false;
            }
            bytes = {data.data(), data.size()};
        }
        // Only the declared length counts; a shorter buffer is used as far as it goes.
        const std::uint64_t length = doc.tables.bufferLengths[i];
        if (length > bytes.size) {
            if (bytes.size != 0) all = false;
        } else {
            // Drops what lies past the declared length, such as the padding at the end of a binary
            // chunk, so that accessors are checked against the length the document states.
            bytes.size = static_cast<std::size_t>(length);
        }
        doc.buffers[i] = bytes;
    }
    return all;
}

// Triangles are glTF's default mode, so a primitive without `mode` counts as such. Strips, fans,
// lines and points are left out. ReadModel uses this test both to count and to read, so its two
// passes agree on which primitives matter.
bool IsTriangles(const Json& primitive) {
    return !primitive.Has("mode") || primitive.At("mode").IntOr(-1) == 4;
}

// Cleared memory from calloc, to be released with std::free. A count of 0 still asks for one
// element, so that an empty array is not taken for an absent one by code that tests the pointer.
// No constructor runs: T must be usable as zero bytes or be assigned before it is read.
template <typename T>
T* Alloc(std::size_t count) {
    return static_cast<T*>(std::calloc(count == 0 ? 1 : count, sizeof(T)));
}

// An array the caller writes whole before anything reads it: not cleared
// first, as clearing a large array costs as much as writing it.
template <typename T>
T* AllocToFill(std::size_t count) {
    return static_cast<T*>(std::malloc((count == 0 ? 1 : count) * sizeof(T)));
}

// The first test is a negation so that NaN, for which every comparison is false, becomes 0 instead
// of reaching the cast. The value is cut, not rounded: 0.5 * 255 = 127.5 gives 127.
unsigned char ToByte(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    return static_cast<unsigned char>(v);
}

// Names and parents of the skeleton's joints; a parent is the nearest joint
// up the node chain only when it is the node's own parent.
BoneInfo* ReadBones(const Document& doc, const std::vector<long long>& joints) {
    BoneInfo* bones = Alloc<BoneInfo>(joints.size());
    for (std::size_t j = 0; j < joints.size(); ++j) {
        bones[j] = BoneInfo{};
        const Json& node = doc.root.At("nodes")[static_cast<std::uint64_t>(joints[j])];
        CopyName(bones[j].name, node.At("name").TextOr(""));
        const long long parent = doc.parents[static_cast<std::size_t>(joints[j])];
        bones[j].parent = -1;
        // The whole list is searched, not only the joints before this one, because a skin may name
        // a child before its parent. A bone's parent can therefore have a higher number than the
        // bone itself.
        for (std::size_t k = 0; k < joints.size() && parent >= 0; ++k) {
            if (joints[k] == parent) {
                bones[j].parent = static_cast<int>(k);
                break;
            }
        }
    }
    return bones;
}

// The model has one bone list: the joints of every skin, each node once, in
// the order the skins name them, so a character whose parts are bound to
// separate skins keeps all of its joints. `bySkin[s][k]` is where joint k of
// skin s landed (-1 for an entry naming no node).
struct Skeleton {
    // Node numbers. The position in this list is the bone number that the bones, the bind pose,
    // the animation frames and the vertices' bone ids all use.
    std::vector<long long> joints;
    std::vector<std::vector<int>> bySkin;
};

// Depends only on the skins and the number of nodes, so ReadModel and ReadAnimations, each with a
// Document of its own, get the same bone numbers from the same file. Skins naming nodes 5, 7 and
// then 7, 9 give the joints 5, 7, 9 and the maps {0, 1} and {1, 2}.
Skeleton ReadSkeleton(const Document& doc) {
    Skeleton skeleton;
    const Json& skins = doc.root.At("skins");
    if (skins.type != Json::TypeArray) return skeleton;
    std::vector<int> boneOfNode(doc.locals.size(), -1);
    for (const Json& skin : skins.items) {
        std::vector<int>& map = skeleton.bySkin.emplace_back();
        for (const Json& j : skin.At("joints").items) {
            const long long n = Index(j);
            // A bad entry is kept as -1 and not skipped: a vertex names a joint by its position in
            // the skin's list, so leaving one out would shift all the joints after it.
            if (n < 0 || static_cast<std::size_t>(n) >= doc.locals.size()) {
                map.push_back(-1);
                continue;
            }
            // A reference, so that the number given to a new joint is remembered for its node, and
            // the next skin naming that node gets the same bone.
            int& bone = boneOfNode[static_cast<std::size_t>(n)];
            if (bone < 0) {
                bone = static_cast<int>(skeleton.joints.size());
                skeleton.joints.push_back(n);
            }
            map.push_back(bone);
        }
    }
    return skeleton;
}

// Most vertices one mesh cut from a wide primitive holds, as the asset
// compiler's meshes: every piece stays within 16-bit indices and within what
// a bundle and a character mesh accept.
constexpr std::uint32_t kMostMeshVertices = 65535;

// The first `n` elements of an attribute, `width` floats each, in a new array;
// null when the accessor cannot be decoded.
float* ReadFloats(const Document& doc, long long index, std::size_t n, int width,
                  gltf::Normalise normalise) {
    const std::size_t values = n * static_cast<std::size_t>(width);
    // The decoding writes every value when the accessor has all `n` elements.
    const gltf::Accessor* a = doc.Find(index);
    // The uncleared array is taken only when the accessor has at least `n` elements, as unwritten
    // floats would otherwise be left as garbage. On success the memory passes to the caller, ends
    // up in a Mesh and is released with std::free.
    float* out = a != nullptr && a->count >= n ? AllocToFill<float>(values) : Alloc<float>(values);
    if (gltf::DecodeFloats(doc.tables, doc.buffers, static_cast<std::size_t>(index),
                           std::span<float>(out, values), normalise))
        return out;
    std::free(out);
    return nullptr;
}

// The first `values` unsigned values of an accessor; empty when it cannot be decoded.
std::vector<std::uint32_t> ReadUnsigned(const Document& doc, long long index, std::size_t values) {
    // An empty result stands for failure only while callers ask for at least one value, as a
    // request for 0 values is empty too. ReadPrimitive calls this only when there are vertices.
    std::vector<std::uint32_t> out(values);
    if (!gltf::DecodeUnsigned(doc.tables, doc.buffers, static_cast<std::size_t>(index), out))
        out.clear();
    return out;
}

// Rows 0..2 of `m` times the first three floats of `from` (plus the
// translation when `translate`), into the first three of `to`, which may be
// `from`. The pass over a whole primitive and the cut of one share it, so
// both give the same floats.
inline void Transformed(const Matrix& m, const float* from, float* to, bool translate) {
    // All three inputs are read before any output is written. With `to` equal to `from`, writing
    // row 0 would otherwise change the x that rows 1 and 2 still need.
    const float x = from[0], y = from[1], z = from[2];
    for (int r = 0; r < 3; ++r)
        to[r] =
            At(m, r, 0) * x + At(m, r, 1) * y + At(m, r, 2) * z + (translate ? At(m, r, 3) : 0.0f);
}

// A Readable index accessor's values where they lie in the buffer, when
// they are stored as the reader wants them: 32-bit, packed, not sparse and
// aligned for reading as such. Null otherwise.
const std::uint32_t* StoredIndices(const Document& doc, const gltf::Accessor& a) {
    // Each test rules out a case in which the bytes are no plain array of indices: smaller types
    // need widening, sparse accessors have values replaced, and without a view there are no stored
    // bytes. Bounds are not tested here, hence the demand for a Readable accessor. The pointer
    // lasts as long as the buffer does.
    if (a.componentType != kUnsignedInt || a.components != 1 || a.sparse || a.view < 0)
        return nullptr;
    const gltf::BufferView& view = doc.tables.views[static_cast<std::size_t>(a.view)];
    // A stride of 0 means packed, and a stride of 4 says the same thing for single 32-bit indices.
    if (view.stride != 0 && view.stride != sizeof(std::uint32_t)) return nullptr;
    const std::uint8_t* at =
        doc.buffers[static_cast<std::size_t>(view.buffer)].data + view.offset + a.offset;
    // The address itself is tested, not the offsets, because a buffer may begin anywhere in
    // memory: a binary chunk lies inside the caller's bytes.
    if (reinterpret_cast<std::uintptr_t>(at) % alignof(std::uint32_t) != 0) return nullptr;
    return reinterpret_cast<const std::uint32_t*>(at);
}

// Element list[i] of `from` (`Bytes` bytes each) to element i of `to`, for i
// from `begin` to `end`.
template <std::size_t Bytes>
void CopyElements(unsigned char* to, const unsigned char* from, const std::uint32_t* list,
                  std::size_t begin, std::size_t end) {
    // The element size is a template argument so that each memcpy has a constant length, which
    // compilers turn into a few moves instead of a call. `to` and `from` must not overlap.
    for (std::size_t i = begin; i < end; ++i)
        std::memcpy(to + i * Bytes, from + static_cast<std::size_t>(list[i]) * Bytes, Bytes);
}

// The same for `Width` floats an element, the first three transformed by `m`
// as Transformed does it, the three rows at once: each row takes the same
// products and sums in the same order, so the floats are the same.
template <std::size_t Width>
void TransformElements(unsigned char* to, const unsigned char* from, const std::uint32_t* list,
                       std::size_t begin, std::size_t end, const Matrix& m, bool translate) {
    using Float4 = float __attribute__((vector_size(16)));
    // The columns of the matrix, one vector each, so that c0 * x + c1 * y + c2 * z + c3 yields the
    // three rows together. The fourth lane is only filler and is not stored.
    const Float4 c0 = {At(m, 0, 0), At(m, 1, 0), At(m, 2, 0), 0.0f};
    const Float4 c1 = {At(m, 0, 1), At(m, 1, 1), At(m, 2, 1), 0.0f};
    const Float4 c2 = {At(m, 0, 2), At(m, 1, 2), At(m, 2, 2), 0.0f};
    const Float4 c3 = translate ? Float4{At(m, 0, 3), At(m, 1, 3), At(m, 2, 3), 0.0f}
                                : Float4{0.0f, 0.0f, 0.0f, 0.0f};
    const auto* source = reinterpret_cast<const float*>(from);
    auto* target = reinterpret_cast<float*>(to);
    for (std::size_t i = begin; i < end; ++i) {
        const float* f = source + static_cast<std::size_t>(list[i]) * Width;
        float* t = target + i * Width;
        const Float4 x = {f[0], f[0], f[0], f[0]}, y = {f[1], f[1], f[1], f[1]},
                     z = {f[2], f[2], f[2], f[2]};
        const Float4 row = c0 * x + c1 * y + c2 * z + c3;
        // Only 12 of the 16 bytes are stored. With a width of 3 the next four bytes belong to the
        // following vertex, or lie past the end of the array for the last one.
        std::memcpy(t, &row, 3 * sizeof(float));
        // Runs only for tangents, whose fourth float is the handedness and has to pass through
        // unchanged.
        for (std::size_t k = 3; k < Width; ++k) t[k] = f[k];
    }
}

// The parts of `whole` that its bands use, one mesh a band, each with the
// band's vertices in the order the band lists them, and the positions,
// normals and tangents transformed on the way (by `world`, `normalMatrix`
// and `world`), so that the primitive's arrays are not rewritten first. The
// bands that list their vertices in the order of their numbers (as grouped
// bands do) are copied together, a stretch of the primitive's vertices at a
// time: every band takes its vertices of the stretch while it is in cache,
// so the primitive's arrays are read once from start to end instead of once
// for each band whose vertices lie all over them.
void CutMesh(const Mesh& whole, const std::vector<IndexBand>& bands, const Matrix& world,
             const Matrix& normalMatrix, std::vector<Mesh>& out) {
    // The new meshes are appended to those already in `out`, so band b becomes out[first + b].
    const std::size_t first = out.size();
    for (const IndexBand& band : bands) {
        Mesh part;
        part.vertexCount = static_cast<int>(band.vertices.size());
        part.triangleCount = static_cast<int>(band.indices.size() / 3);
        part.indices = AllocToFill<unsigned short>(band.indices.size());
        // The band's indices already count within its own vertex list, so they are copied
        // unchanged. All parts are pushed before any vertex array is made, because `add` below
        // writes into them through their places in `out`.
        std::memcpy(part.indices, band.indices.data(),
                    sizeof(unsigned short) * band.indices.size());
        out.push_back(part);
    }
    struct Stream {
        const unsigned char* from;
        std::size_t bytes;        // of one vertex's element
        const Matrix* transform;  // or null
        bool translate;
        std::vector<unsigned char*> to;  // each band's array
    };
    std::vector<Stream> streams;
    // Takes a pointer to a Mesh member, so that the same array is read from `whole` and set in
    // every part. An array that `whole` lacks stays null in all parts. Memory is only allocated
    // here; `copy` fills it later, and must reach every vertex of every band, since the arrays are
    // not cleared.
    auto add = [&]<typename T>(T* Mesh::*array, std::size_t width,
                               const Matrix* transform = nullptr, bool translate = false) {
        if (whole.*array == nullptr) return;
        Stream stream{reinterpret_cast<const unsigned char*>(whole.*array),
                      sizeof(T) * width,
                      transform,
                      translate,
                      {}};
        for (std::size_t b = 0; b < bands.size(); ++b) {
            T* to = AllocToFill<T>(bands[b].vertices.size() * width);
            out[first + b].*array = to;
            stream.to.push_back(reinterpret_cast<unsigned char*>(to));
        }
        streams.push_back(std::move(stream));
    };
    // Positions take the translation, while normals and tangents are directions and do not. These
    // choices must match those of the uncut case in ReadPrimitive, or a mesh would change its
    // shape or shading merely by growing past the 16-bit limit.
    add(&Mesh::vertices, 3, &world, true);
    add(&Mesh::normals, 3, &normalMatrix);
    add(&Mesh::tangents, 4, &world);
    add(&Mesh::texcoords, 2);
    add(&Mesh::texcoords2, 2);
    add(&Mesh::colors, 4);
    add(&Mesh::boneIds, 4);
    add(&Mesh::boneWeights, 4);
    // Vertices `begin` to `end` of band b, in every array.
    auto copy = [&](std::size_t b, std::size_t begin, std::size_t end) {
        const std::uint32_t* list = bands[b].vertices.data();
        for (const Stream& s : streams) {
            unsigned char* to = s.to[b];
            if (s.transform != nullptr) {
                // Transformed arrays hold floats, three or four a vertex, so the byte size tells
                // the width: 12 bytes for positions and normals, 16 for tangents.
                if (s.bytes == 3 * sizeof(float))
                    TransformElements<3>(to, s.from, list, begin, end, *s.transform, s.translate);
                else
                    TransformElements<4>(to, s.from, list, begin, end, *s.transform, s.translate);
                continue;
            }
            // The plain arrays have 4 bytes a vertex for colours and bone ids, 8 for texture
            // coordinates and 16 for bone weights. An array of another size would need a case of
            // its own, as the default copies 16 bytes.
            switch (s.bytes) {
                case 4:
                    CopyElements<4>(to, s.from, list, begin, end);
                    break;
                case 8:
                    CopyElements<8>(to, s.from, list, begin, end);
                    break;
                case 12:
                    CopyElements<12>(to, s.from, list, begin, end);
                    break;
                default:
                    CopyElements<16>(to, s.from, list, begin, end);
                    break;
            }
        }
    };
    std::vector<std::size_t> increasing;
    for (std::size_t b = 0; b < bands.size(); ++b) {
        const std::vector<std::uint32_t>& list = bands[b].vertices;
        // Going by stretches gains nothing for an unsorted list, where one large number near the
        // front holds back all that follow, so such a band is copied in one go.
        if (std::is_sorted(list.begin(), list.end()))
            increasing.push_back(b);
        else
            copy(b, 0, list.size());
    }
    // A stretch of every array of 4096 vertices stays within the cache
    // however many attributes the primitive has.
    constexpr std::size_t kStretch = 4096;
    // How far each sorted band has been copied. As its numbers rise, every stretch goes on where
    // the last one stopped: with vertices 10, 5000 and 5001 the first stretch (below 4096) copies
    // one vertex and the second (below 8192) the other two.
    std::vector<std::size_t> done(increasing.size(), 0);
    const auto n = static_cast<std::size_t>(whole.vertexCount);
    // The limit of the last stretch is at least `n`, and the bands name only vertices below `n`,
    // so every list has been copied to its end when the loop finishes.
    for (std::size_t low = 0; low < n && !increasing.empty(); low += kStretch) {
        for (std::size_t i = 0; i < increasing.size(); ++i) {
            const std::vector<std::uint32_t>& list = bands[increasing[i]].vertices;
            std::size_t end = done[i];
            while (end < list.size() && list[end] < low + kStretch) ++end;
            copy(increasing[i], done[i], end);
            done[i] = end;
        }
    }
}

// Frees the arrays that reading a primitive's attributes fills. Indices, animated copies and bone
// matrices are not among them, so this is for a mesh that has not been given those yet. Resetting
// the mesh leaves no pointer to freed memory behind.
void FreeVertexArrays(Mesh& mesh) {
    for (void* array : {static_cast<void*>(mesh.vertices), static_cast<void*>(mesh.normals),
                        static_cast<void*>(mesh.tangents), static_cast<void*>(mesh.texcoords),
                        static_cast<void*>(mesh.texcoords2), static_cast<void*>(mesh.colors),
                        static_cast<void*>(mesh.boneIds), static_cast<void*>(mesh.boneWeights)})
        std::free(array);
    mesh = Mesh{};
}

// Reads one triangle primitive into one mesh, or several when its indices
// reach past 16 bits; the node's world matrix is baked in. `jointBones` turns
// the primitive's joint numbers (its skin's) into bones of the model's
// skeleton.
void ReadPrimitive(const Document& doc, const Json& primitive, const Matrix& world,
                   const std::vector<int>& jointBones, std::vector<Mesh>& out) {
    const char* path = doc.path.c_str();
    const Json& attributes = primitive.At("attributes");
    const Matrix normalMatrix = [&] {
        // Normals need the transposed inverse, as an uneven scale would otherwise tilt them off
        // the surface. Under a scale of (2, 1, 1) the edge (1, -1, 0) becomes (2, -1, 0); its
        // normal (1, 1, 0) must become (0.5, 1, 0), which is still at right angles to it, and not
        // (2, 1, 0).
        const Matrix inv = vec::Invert(world);
        Matrix n = Identity();
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) At(n, r, c) = At(inv, c, r);
        }
        return n;
    }();
    // Rows 0..2 of `m` times the first three floats of each of `n` elements
    // `width` apart, in place.
    auto transform = [](const Matrix& m, float* values, std::size_t n, std::size_t width,
                        bool translate) {
        for (std::size_t i = 0; i < n; ++i)
            Transformed(m, values + i * width, values + i * width, translate);
    };

    Mesh mesh;
    std::size_t n = 0;
    // Positions are read ahead of the loop over the other attributes, because their count `n`
    // decides how many values each of those must have. The upper bound on the count keeps
    // `vertexCount` within an int.
    const long long positionIndex = Index(attributes.At("POSITION"));
    const gltf::Accessor* positions = doc.Find(positionIndex);
    if (positions != nullptr && positions->componentType == kFloat && positions->components == 3 &&
        positions->count <= 0x3fffffff && doc.Readable(positionIndex)) {
        const std::size_t count = static_cast<std::size_t>(positions->count);
        mesh.vertices = ReadFloats(doc, positionIndex, count, 3, gltf::Normalise::AsDeclared);
        if (mesh.vertices != nullptr) {
            n = count;
            mesh.vertexCount = static_cast<int>(n);
        }
    }
    // Only positions that are present but unusable are reported. Reading goes on with n = 0, and
    // the loop below then skips all other attributes.
    if (mesh.vertices == nullptr && attributes.Has("POSITION")) {
        LogMessage(LogLevel::Warning,
                   "MODEL: [%s] Vertices attribute data format not supported, use vec3 float",
                   path);
    }

    // An attribute with fewer values than the positions is dropped whole.
    auto longEnough = [&](const gltf::Accessor& a, const char* name) {
        // An accessor with more values than there are positions passes, as only its first `n`
        // elements are decoded.
        if (a.count >= n) return true;
        LogMessage(LogLevel::Warning,
                   "MODEL: [%s] %s attribute has fewer values than the positions, dropped", path,
                   name);
        return false;
    };

    std::vector<std::uint32_t> joints;  // JOINTS_0 as stored, 4 a vertex
    // Attributes are taken in the order of the JSON members. The tests for an array that is
    // already set keep a second match from replacing, and so leaking, the first.
    for (const auto& [key, value] : attributes.members) {
        if (key == "POSITION" || n == 0) continue;
        const long long index = Index(value);
        const gltf::Accessor* a = doc.Find(index);
        const bool readable = a != nullptr && doc.Readable(index);
        // An accessor that cannot be read gets type 0 and 0 components. It then fails the format
        // test of whichever attribute it belongs to, and so `*a` is not used while `a` may be
        // null.
        const int type = readable ? a->componentType : 0;
        const int components = readable ? a->components : 0;
        if (key == "NORMAL") {
            const char* unsupported =
                "MODEL: [%s] Normal attribute data format not supported, use vec3 float";
            if (type != kFloat || components != 3) {
                LogMessage(LogLevel::Warning, unsupported, path);
                continue;
            }
            if (!longEnough(*a, "Normal") || mesh.normals != nullptr) continue;
            mesh.normals = ReadFloats(doc, index, n, 3, gltf::Normalise::AsDeclared);
            if (mesh.normals == nullptr) LogMessage(LogLevel::Warning, unsupported, path);
        } else if (key == "TANGENT") {
            const char* unsupported =
                "MODEL: [%s] Tangent attribute data format not supported, use vec4 float";
            if (type != kFloat || components != 4) {
                LogMessage(LogLevel::Warning, unsupported, path);
                continue;
            }
            if (!longEnough(*a, "Tangent") || mesh.tangents != nullptr) continue;
            mesh.tangents = ReadFloats(doc, index, n, 4, gltf::Normalise::AsDeclared);
            if (mesh.tangents == nullptr) LogMessage(LogLevel::Warning, unsupported, path);
        } else if (key.rfind("TEXCOORD_", 0) == 0) {
            const std::string set = key.substr(9);
            if (set != "0" && set != "1") {
                LogMessage(LogLevel::Warning,
                           "MODEL: [%s] No more than 2 texture coordinates attributes supported",
                           path);
                continue;
            }
            const char* unsupported =
                "MODEL: [%s] Texcoords attribute data format not supported, use vec2 float";
            if (components != 2) {
                LogMessage(LogLevel::Warning, unsupported, path);
                continue;
            }
            if (type != kFloat && type != kUnsignedByte && type != kUnsignedShort) {
                LogMessage(LogLevel::Warning,
                           "MODEL: [%s] Texcoords attribute data format not supported", path);
                continue;
            }
            if (!longEnough(*a, "Texcoords")) continue;
            // A reference to the pointer inside the mesh, so that the same lines fill either of
            // the two sets.
            float*& target = set == "0" ? mesh.texcoords : mesh.texcoords2;
            if (target != nullptr) continue;
            // Unsigned bytes and shorts are fractions of their largest value.
            target = ReadFloats(doc, index, n, 2, gltf::Normalise::Integers);
            if (target == nullptr) LogMessage(LogLevel::Warning, unsupported, path);
        } else if (key == "COLOR_0") {
            const char* unsupported = "MODEL: [%s] Color attribute data format not supported";
            if ((components != 3 && components != 4) ||
                (type != kUnsignedByte && type != kUnsignedShort && type != kFloat)) {
                LogMessage(LogLevel::Warning, unsupported, path);
                continue;
            }
            if (!longEnough(*a, "Color") || mesh.colors != nullptr) continue;
            const std::size_t width = static_cast<std::size_t>(components);
            std::vector<float> floats;
            std::vector<std::uint32_t> integers;
            if (type == kFloat) {
                floats.resize(n * width);
                if (!gltf::DecodeFloats(doc.tables, doc.buffers, static_cast<std::size_t>(index),
                                        floats))
                    floats.clear();
            } else {
                integers = ReadUnsigned(doc, index, n * width);
            }
            // Only the vector that suits the stored type was filled, and `n` is above 0 here, so
            // two empty vectors mean that the decoding failed.
            if (floats.empty() && integers.empty()) {
                LogMessage(LogLevel::Warning, unsupported, path);
                continue;
            }
            // Every colour becomes four bytes. A missing alpha stays 255, bytes are taken as they
            // are, a 16-bit 32768 gives 32768 / 65535 * 255, about 127.5, and so 127, and a float
            // of 1.5 gives 382.5, which ToByte limits to 255.
            mesh.colors = Alloc<unsigned char>(4 * n);
            for (std::size_t i = 0; i < n; ++i) {
                for (std::size_t c = 0; c < 4; ++c) {
                    unsigned char byte = 255;
                    if (c < width) {
                        const std::size_t at = i * width + c;
                        if (type == kUnsignedByte)
                            byte = static_cast<unsigned char>(integers[at]);
                        else if (type == kUnsignedShort)
                            byte = ToByte(static_cast<float>(integers[at] / 65535.0 * 255.0));
                        else
                            byte = ToByte(floats[at] * 255.0f);
                    }
                    mesh.colors[4 * i + c] = byte;
                }
            }
        } else if (key == "JOINTS_0") {
            const char* unsupported = "MODEL: [%s] Joint attribute data format not supported";
            if (components != 4 || (type != kUnsignedByte && type != kUnsignedShort)) {
                LogMessage(LogLevel::Warning, unsupported, path);
                continue;
            }
            if (!longEnough(*a, "Joint") || mesh.boneIds != nullptr) continue;
            // The full numbers are kept because `boneIds` holds only bytes. Joint 300 of a skin
            // may well be bone 12 of the skeleton, and it can be translated only after this loop,
            // when the weights have been read as well, whichever of the two comes first.
            joints = ReadUnsigned(doc, index, 4 * n);
            if (joints.empty()) {
                LogMessage(LogLevel::Warning, unsupported, path);
                continue;
            }
            mesh.boneIds = Alloc<unsigned char>(4 * n);
            // Provisional values: the translation after the loop rewrites each of them, starting
            // from `joints` and not from these bytes.
            for (std::size_t i = 0; i < 4 * n; ++i)
                mesh.boneIds[i] = static_cast<unsigned char>(joints[i] > 255 ? 255 : joints[i]);
        } else if (key == "WEIGHTS_0") {
            const char* unsupported =
                "MODEL: [%s] Joint weight attribute data format not supported, use vec4 float";
            if (components != 4 ||
                (type != kUnsignedByte && type != kUnsignedShort && type != kFloat)) {
                LogMessage(LogLevel::Warning, unsupported, path);
                continue;
            }
            if (!longEnough(*a, "Joint weight") || mesh.boneWeights != nullptr) continue;
            mesh.boneWeights = ReadFloats(doc, index, n, 4, gltf::Normalise::Integers);
            if (mesh.boneWeights == nullptr) LogMessage(LogLevel::Warning, unsupported, path);
        }
    }

    // Joint numbers become bones of the model's skeleton. Influences naming
    // a joint the skin does not have (or a bone a byte cannot hold) get
    // weight 0: posing never reads past the bone matrices.
    if (mesh.boneIds != nullptr) {
        bool overflow = false, beyond = false;
        for (std::size_t i = 0; i < 4 * n; ++i) {
            const std::uint32_t id = joints[i];
            // With `jointBones` {4, -1}, joint 0 becomes bone 4, while joint 1 (no valid node) and
            // joint 2 (past the list) both become bone 0 with weight 0.
            const int bone = id < jointBones.size() ? jointBones[id] : -1;
            // Read before the weight is set to 0 below. A slot that had no weight has no effect on
            // the pose, so a bad joint number there is no reason for a warning.
            const bool weighted = mesh.boneWeights != nullptr && mesh.boneWeights[i] != 0.0f;
            if (bone > 255) {
                overflow = true;
            } else if (bone < 0) {
                beyond = beyond || weighted;
            } else {
                mesh.boneIds[i] = static_cast<unsigned char>(bone);
                continue;
            }
            if (mesh.boneWeights != nullptr) mesh.boneWeights[i] = 0.0f;
            mesh.boneIds[i] = 0;
        }
        if (overflow)
            LogMessage(LogLevel::Warning, "MODEL: [%s] Joint attribute data format (u16) overflow",
                       path);
        if (beyond)
            LogMessage(LogLevel::Warning,
                       "MODEL: [%s] Joint index beyond the skeleton, influence ignored", path);
    }

    // The primitive read as one mesh: its positions, normals and tangents
    // are transformed in place. A primitive that is cut has them transformed
    // as they are copied into its meshes instead.
    auto whole = [&] {
        // To be called once at most, as the last step: it changes the arrays in place and then
        // stores a shallow copy, so the pointers belong to the mesh in `out` from then on and must
        // not be freed here.
        if (mesh.vertices != nullptr) transform(world, mesh.vertices, n, 3, true);
        if (mesh.normals != nullptr) transform(normalMatrix, mesh.normals, n, 3, false);
        if (mesh.tangents != nullptr) transform(world, mesh.tangents, n, 4, false);
        out.push_back(mesh);
    };

    // Indices.
    mesh.triangleCount = static_cast<int>(n / 3);
    const long long indexAccessor = Index(primitive.At("indices"));
    const gltf::Accessor* indices = doc.Find(indexAccessor);
    // Without usable indices the vertices are taken three by three: `indices` stays null and the
    // triangle count of n / 3 set above stands.
    if (indices == nullptr || !doc.Readable(indexAccessor)) {
        whole();
        return;
    }
    if (indices->components != 1 ||
        (indices->componentType != kUnsignedByte && indices->componentType != kUnsignedShort &&
         indices->componentType != kUnsignedInt)) {
        LogMessage(LogLevel::Warning, "MODEL: [%s] Indices data format not supported, use u16",
                   path);
        whole();
        return;
    }
    // Cuts off an unfinished triangle at the end: 8 indices become 6.
    std::size_t count = static_cast<std::size_t>(indices->count - indices->count % 3);
    // Packed 32-bit indices are read where they lie in the buffer; others
    // are decoded into `owned` (the accessor has all `count` values, so the
    // decoding writes each), as are stored ones whose triangles are filtered.
    std::unique_ptr<std::uint32_t[]> owned;
    const std::uint32_t* values = StoredIndices(doc, *indices);
    if (values == nullptr) {
        owned.reset(new std::uint32_t[count == 0 ? 1 : count]);
        if (count > 0 &&
            !gltf::DecodeUnsigned(doc.tables, doc.buffers, static_cast<std::size_t>(indexAccessor),
                                  std::span<std::uint32_t>(owned.get(), count))) {
            whole();
            return;
        }
        values = owned.get();
    }
    // A primitive with more vertices than 16 bits number is most likely cut:
    // it is grouped at once, its indices checked as the grouping reads them
    // instead of in a pass of their own. It is read again as below when an
    // index is past the vertices, or when none is past 65535 after all.
    std::uint32_t largest = 0;
    std::vector<IndexBand> bands;
    bool grouped = false;  // `bands` are those of all the indices
    // 65536 vertices are numbered 0 to 65535 and still fit into 16 bits, so only a higher count
    // can make a cut necessary.
    if (n > 65536 && count > 0) {
        bands = GroupIntoBandsChecked(std::span<const std::uint32_t>(values, count), n,
                                      kMostMeshVertices, largest);
        // An index of `n` or more makes these bands unusable, and they are built again after the
        // filtering below. When no index is past 65535 the bands stay valid but are not used, as
        // the branch for a single mesh returns first.
        grouped = largest < n;
    }
    if (!grouped) {
        // Worked out afresh over all indices, so that `wide` and `outside` do not rest on what a
        // discarded grouping left behind.
        largest = 0;
        for (std::size_t i = 0; i < count; ++i) largest = std::max(largest, values[i]);
    }
    // The two conditions are independent: a large primitive can be wide with all its indices
    // valid, and a small one can point outside, such as index 9 with 8 vertices. An empty index
    // list is neither, and gives a mesh with 0 triangles.
    const bool wide = largest > 65535;
    const bool outside = count > 0 && largest >= n;
    if (!wide && !outside) {
        mesh.indices = AllocToFill<unsigned short>(count);
        for (std::size_t i = 0; i < count; ++i)
            mesh.indices[i] = static_cast<unsigned short>(values[i]);
        mesh.triangleCount = static_cast<int>(count / 3);
        whole();
        return;
    }
    // Indices above 65535 do not fit the 16-bit index array: the primitive is
    // cut into meshes that 16 bits can index, each a patch of triangles that
    // share vertices, so that a file listing its triangles in any order
    // repeats few vertices. Triangles naming missing vertices are left out.
    if (outside) {
        LogMessage(LogLevel::Warning,
                   "MODEL: [%s] Indices past the vertex count, their triangles dropped", path);
        // Stored indices lie in the document's buffer, which is read-only, so the kept ones need
        // an array of their own. Indices that were decoded are already in `owned` and are
        // compacted in place.
        if (owned == nullptr) owned.reset(new std::uint32_t[count]);
        std::size_t kept = 0;
        // A triangle goes as soon as one of its corners is missing. With 4 vertices, the indices 0
        // 1 2, 1 9 3, 2 3 0 become 0 1 2, 2 3 0, and `count` drops from 9 to 6.
        for (std::size_t t = 0; t + 2 < count; t += 3) {
            if (values[t] >= n || values[t + 1] >= n || values[t + 2] >= n) continue;
            // The copy runs behind the reading, so one array serves both.
            for (std::size_t k = 0; k < 3; ++k) owned[kept + k] = values[t + k];
            kept += 3;
        }
        count = kept;
        values = owned.get();
    }
    // Only valid indices get here: either none was out of range, or the loop above has removed
    // their triangles. Bands from the checked grouping are kept, since they exist only where
    // nothing was filtered.
    if (!grouped)
        bands = GroupIntoBands(std::span<const std::uint32_t>(values, count), n, kMostMeshVertices);
    if (wide)
        LogMessage(LogLevel::Info,
                   "MODEL: [%s] Indices above 65535 (u32): primitive read as %i meshes of 16-bit "
                   "indices",
                   path, static_cast<int>(bands.size()));
    if (bands.empty()) {
        // Nothing left to draw: the primitive stays one mesh without vertices.
        FreeVertexArrays(mesh);
        mesh.vertices = Alloc<float>(0);
        out.push_back(mesh);
        return;
    }
    // `mesh` still holds untransformed values, as `whole` was not called on this path; CutMesh
    // applies the matrices while it copies. The parts have arrays of their own, so the originals
    // are freed afterwards.
    CutMesh(mesh, bands, world, normalMatrix, out);
    FreeVertexArrays(mesh);
}

// An image comes from one of three places: a base64 data URI, a file below the model's folder, or
// a buffer view. Failures return a default Texture, and ReadMaterial tests for that before it
// replaces a map, so a bad image leaves the default material's texture in place.
Texture TextureFromImage(const Document& doc, long long imageIndex) {
    Texture none;
    const Json& image = doc.root.At("images")[static_cast<std::uint64_t>(imageIndex)];
    if (image.type != Json::TypeObject) return none;
    const char* path = doc.path.c_str();
    if (image.Has("uri")) {
        const std::string uri = image.At("uri").TextOr("");
        if (uri.size() > 5 && uri.rfind("data:", 0) == 0) {
            const std::size_t comma = uri.find(',', 5);
            if (comma == std::string::npos) {
                LogMessage(LogLevel::Warning, "IMAGE: glTF data URI is not a valid image");
                return none;
            }
            std::vector<unsigned char> bytes;
            if (!DecodeBase64(uri.data() + comma + 1, uri.size() - comma - 1, bytes) ||
                bytes.empty() || bytes.size() > 0x7fffffff)
                return none;
            return rhi::LoadTextureMemory(".png", bytes.data(), static_cast<int>(bytes.size()));
        }
        std::string relative;
        if (!detail::RelativeUriPath(uri, relative)) {
            LogMessage(LogLevel::Warning,
                       "MODEL: [%s] Image path refused, it must stay inside the model's folder",
                       path);
            return none;
        }
        const std::string full = doc.folder + "/" + relative;
        return rhi::LoadTextureFile(full.c_str());
    }
    const long long viewIndex = Index(image.At("bufferView"));
    if (viewIndex < 0 || static_cast<std::size_t>(viewIndex) >= doc.tables.views.size())
        return none;
    const gltf::BufferView& view = doc.tables.views[static_cast<std::size_t>(viewIndex)];
    const gltf::Bytes& buffer = doc.buffers[static_cast<std::size_t>(view.buffer)];
    // The end is tested by subtraction, as offset + length could wrap round for huge values. The
    // first test makes sure that the subtraction itself does not go below 0.
    if (view.offset > buffer.size || view.length > buffer.size - view.offset || view.length == 0 ||
        view.length > 0x7fffffff)
        return none;
    const std::string mime = image.At("mimeType").TextOr("");
    const char* type = nullptr;
    // Both spellings are accepted because JSON allows a slash to be written as `\/`, and a text in
    // which that escape was kept has the longer form.
    if (mime == "image\\/png" || mime == "image/png") type = ".png";
    if (mime == "image\\/jpeg" || mime == "image/jpeg") type = ".jpg";
    if (type == nullptr) {
        LogMessage(LogLevel::Warning, "MODEL: glTF image data MIME type not recognized");
        return none;
    }
    return rhi::LoadTextureMemory(type, buffer.data + view.offset, static_cast<int>(view.length));
}

Texture TextureOf(const Document& doc, const Json& info) {
    const long long texture = Index(info.At("index"));
    // The lookups run before the test below, so a missing index is turned into ~0, a position no
    // array has. Using 0 would pick the first texture instead.
    const Json& tex =
        doc.root.At("textures")[static_cast<std::uint64_t>(texture < 0 ? ~0ull : texture)];
    const long long source = Index(tex.At("source"));
    if (texture < 0 || source < 0) return Texture{};
    return TextureFromImage(doc, source);
}

Color ColorFactor(const Json& factor, int count) {
    Color c{255, 255, 255, 255};
    // The channels are written through a pointer to `r`, which relies on r, g, b and a lying next
    // to each other as bytes, and on `count` being at most 4. Channels that are not written stay
    // at 255.
    unsigned char* p = &c.r;
    for (int i = 0; i < count && factor.type == Json::TypeArray; ++i)
        p[i] = ToByte(Num(factor[static_cast<std::uint64_t>(i)], 1.0f) * 255.0f);
    return c;
}

// The maps are numbered 0 base colour, 1 metalness, 2 normal, 3 roughness, 4 occlusion and 5
// emission. Starting from the default material keeps every map that the file does not set usable.
// With `textures` false no image is loaded, but colours and factors are still read.
void ReadMaterial(const Document& doc, const Json& m, bool textures, Material& material) {
    material = rhi::DefaultMaterial();
    if (!m.Has("pbrMetallicRoughness")) return;
    const Json& pbr = m.At("pbrMetallicRoughness");
    if (textures && pbr.Has("baseColorTexture")) {
        const Texture t = TextureOf(doc, pbr.At("baseColorTexture"));
        if (t.width != 0) material.maps[0].texture = t;
    }
    material.maps[0].color = pbr.Has("baseColorFactor") ? ColorFactor(pbr.At("baseColorFactor"), 4)
                                                        : Color{255, 255, 255, 255};
    if (pbr.Has("metallicRoughnessTexture")) {
        if (textures) {
            const Texture t = TextureOf(doc, pbr.At("metallicRoughnessTexture"));
            if (t.id != 0) material.maps[3].texture = t;
        }
        material.maps[3].value = Num(pbr.At("roughnessFactor"), 1.0f);
        material.maps[1].value = Num(pbr.At("metallicFactor"), 1.0f);
    }
    if (textures && m.Has("normalTexture")) {
        const Texture t = TextureOf(doc, m.At("normalTexture"));
        if (t.id != 0) material.maps[2].texture = t;
    }
    if (textures && m.Has("occlusionTexture")) {
        const Texture t = TextureOf(doc, m.At("occlusionTexture"));
        if (t.id != 0) material.maps[4].texture = t;
    }
    if (m.Has("emissiveTexture")) {
        if (textures) {
            const Texture t = TextureOf(doc, m.At("emissiveTexture"));
            if (t.id != 0) material.maps[5].texture = t;
        }
        // The colour stays black when the factor is missing, which is glTF's own default for
        // emission.
        const Json& e = m.At("emissiveFactor");
        Color c{0, 0, 0, 255};
        if (e.type == Json::TypeArray) {
            c.r = ToByte(Num(e[0], 0) * 255.0f);
            c.g = ToByte(Num(e[1], 0) * 255.0f);
            c.b = ToByte(Num(e[2], 0) * 255.0f);
        }
        material.maps[5].color = c;
    }
}

// Path and folder are set before parsing, as the failure message needs the one and relative URIs
// later need the other. A null path is allowed and shows as an empty name. Buffers are not loaded
// here; each reader does that itself.
bool Open(const unsigned char* bytes, std::size_t size, const char* path, Document& doc) {
    doc.path = path != nullptr ? path : "";
    doc.folder = DirectoryPath(path);
    if (!Parse(bytes, size, doc)) {
        LogMessage(LogLevel::Warning, "MODEL: [%s] Failed to load glTF data", doc.path.c_str());
        return false;
    }
    return true;
}

// The order of the steps matters: buffers come first, since embedded images and accessors are read
// from them, and the skeleton comes before the meshes, since each mesh needs the joint maps and as
// many matrices as there are bones.
Model ReadModel(Document& doc, bool textures) {
    Model model;
    const char* path = doc.path.c_str();
    LogMessage(LogLevel::Info,
               doc.binary ? "MODEL: [%s] Model basic data (glb) loaded successfully"
                          : "MODEL: [%s] Model basic data (glTF) loaded successfully",
               path);
    const std::size_t fileMaterials = doc.Count("materials");
    LogMessage(LogLevel::Info, "    > Meshes count: %i", static_cast<int>(doc.Count("meshes")));
    LogMessage(LogLevel::Info, "    > Materials count: %i (+1 default)",
               static_cast<int>(fileMaterials));
    LogMessage(LogLevel::Debug, "    > Buffers count: %i", static_cast<int>(doc.Count("buffers")));
    LogMessage(LogLevel::Debug, "    > Images count: %i", static_cast<int>(doc.Count("images")));
    LogMessage(LogLevel::Debug, "    > Textures count: %i",
               static_cast<int>(doc.Count("textures")));
    if (!LoadBuffers(doc))
        LogMessage(LogLevel::Info, "MODEL: [%s] Failed to load mesh/material buffers", path);

    // One Mesh per triangle primitive per node that uses the mesh (more when
    // a primitive's indices need more than 16 bits).
    const Json& nodes = doc.root.At("nodes");
    const Json& meshes = doc.root.At("meshes");
    // This first pass only counts, to turn away a hierarchy whose count does not fit the model's
    // int before anything is allocated, and to reserve the list of meshes. A mesh with 2 triangle
    // primitives used by 3 nodes counts 6. Cutting may still add more, so the count is no upper
    // limit.
    std::size_t primitives = 0;
    for (const Json& node : nodes.items) {
        const long long m = Index(node.At("mesh"));
        if (m < 0) continue;
        for (const Json& p : meshes[static_cast<std::uint64_t>(m)].At("primitives").items)
            primitives += IsTriangles(p) ? 1 : 0;
    }
    LogMessage(LogLevel::Debug, "    > Primitives (triangles only) count based on hierarchy : %i",
               static_cast<int>(primitives));
    if (primitives > 0x7fffffff || fileMaterials >= 0x7fffffff) return model;

    // Slot 0 holds the default material, so material k of the file sits in slot k + 1. Primitives
    // that name no material, or one that does not exist, use slot 0.
    model.materialCount = static_cast<int>(fileMaterials + 1);
    model.materials = Alloc<Material>(fileMaterials + 1);
    model.materials[0] = rhi::DefaultMaterial();
    for (std::size_t i = 0; i < fileMaterials; ++i)
        ReadMaterial(doc, doc.root.At("materials")[i], textures, model.materials[i + 1]);

    // The joints' world transforms are the bind pose.
    const Skeleton skeleton = ReadSkeleton(doc);
    const std::vector<long long>& joints = skeleton.joints;
    if (!joints.empty()) {
        model.boneCount = static_cast<int>(joints.size());
        model.bones = ReadBones(doc, joints);
        model.bindPose = Alloc<Transform>(joints.size());
        for (std::size_t b = 0; b < joints.size(); ++b) {
            Transform t;
            // Stored in model space and not relative to the parent bone, just as the frames of
            // ReadAnimations are, so that a pose and the bind pose can be set against each other
            // bone by bone.
            pose::Decompose(doc.World(joints[b]), &t.translation, &t.rotation, &t.scale);
            model.bindPose[b] = t;
        }
    }

    std::vector<Mesh> read;
    std::vector<int> readMaterials;
    read.reserve(primitives);
    for (std::size_t ni = 0; ni < nodes.items.size(); ++ni) {
        const long long m = Index(nodes.items[ni].At("mesh"));
        if (m < 0) continue;
        const Matrix world = doc.World(static_cast<long long>(ni));
        // A node names its skin; one naming none (or a missing one) reads its
        // joint numbers as the first skin's.
        const long long skin = Index(nodes.items[ni].At("skin"));
        // A named empty list, so that every arm of the choice below is an lvalue of the same type
        // and the result is a reference, not a copy of a skin's map.
        static const std::vector<int> kNoJoints;
        const std::vector<int>& jointBones =
            skin >= 0 && static_cast<std::size_t>(skin) < skeleton.bySkin.size()
                ? skeleton.bySkin[static_cast<std::size_t>(skin)]
                : (skeleton.bySkin.empty() ? kNoJoints : skeleton.bySkin[0]);
        for (const Json& p : meshes[static_cast<std::uint64_t>(m)].At("primitives").items) {
            if (!IsTriangles(p)) continue;
            // ReadPrimitive may append several meshes for one primitive. All those from `first` on
            // get the same material slot and the same set-up, which keeps `readMaterials` in step
            // with `read`.
            const std::size_t first = read.size();
            ReadPrimitive(doc, p, world, jointBones, read);
            const long long material = Index(p.At("material"));
            const int slot = material >= 0 && static_cast<std::size_t>(material) < fileMaterials
                                 ? static_cast<int>(material) + 1
                                 : 0;
            for (std::size_t j = first; j < read.size(); ++j) {
                Mesh& mesh = read[j];
                readMaterials.push_back(slot);
                const std::size_t n = static_cast<std::size_t>(mesh.vertexCount);
                if (mesh.vertices != nullptr) {
                    // The animated copy starts equal to the still vertices, so the mesh shows its
                    // unposed shape until a pose is written into it. It is a separate array
                    // because posing needs the original positions again for each frame.
                    mesh.animVertices = AllocToFill<float>(3 * n);
                    std::memcpy(mesh.animVertices, mesh.vertices, sizeof(float) * 3 * n);
                }
                if (mesh.normals != nullptr) {
                    mesh.animNormals = AllocToFill<float>(3 * n);
                    std::memcpy(mesh.animNormals, mesh.normals, sizeof(float) * 3 * n);
                } else {
                    mesh.animNormals = Alloc<float>(3 * n);
                }
                mesh.boneCount = model.boneCount;
                // Each mesh gets matrices of its own, set to the identity so that a mesh that has
                // not been posed yet stays as it is.
                mesh.boneMatrices = Alloc<Matrix>(static_cast<std::size_t>(model.boneCount));
                for (int b = 0; b < model.boneCount; ++b) mesh.boneMatrices[b] = Identity();
            }
        }
    }
    // The structs are copied shallowly: ownership of their arrays passes from `read` to the model,
    // and so nothing is freed when `read` goes away.
    model.meshCount = static_cast<int>(read.size());
    model.meshes = Alloc<Mesh>(read.size());
    model.meshMaterial = Alloc<int>(read.size());
    for (std::size_t j = 0; j < read.size(); ++j) {
        model.meshes[j] = read[j];
        model.meshMaterial[j] = readMaterials[j];
    }
    return model;
}

// ---- animation sampling ----------------------------------------------------

enum class Interpolation { Linear, Step, Cubic, Invalid };

// Linear is glTF's default, but only for a sampler that says nothing. An unknown name becomes
// Invalid, and ReadAnimations then drops the channel instead of guessing a curve.
Interpolation InterpolationOf(const Json& sampler) {
    if (!sampler.Has("interpolation")) return Interpolation::Linear;
    const std::string v = sampler.At("interpolation").TextOr("");
    if (v == "LINEAR") return Interpolation::Linear;
    if (v == "STEP") return Interpolation::Step;
    if (v == "CUBICSPLINE") return Interpolation::Cubic;
    return Interpolation::Invalid;
}

enum class Path { Translation, Rotation, Scale };

// An animation accessor decoded once: its values when they are floats.
struct Samples {
    bool readable = false;
    int type = 0;  // component type
    int components = 0;
    std::size_t count = 0;
    // Filled for float accessors only, so `type` has to be tested before F is called.
    std::vector<float> values;

    // Component c of element e, without a bounds check. With 3 components, F(2, 1) is values[7].
    float F(std::size_t e, int c) const {
        return values[e * static_cast<std::size_t>(components) + static_cast<std::size_t>(c)];
    }
};

// Decoding happens once for each channel, so that sampling hundreds of frames only reads plain
// arrays. A missing accessor returns with `readable` false and a count of 0, which PoseAtTime
// reports as a failure.
Samples SamplesOf(const Document& doc, long long index) {
    Samples s;
    const gltf::Accessor* a = doc.Find(index);
    if (a == nullptr) return s;
    s.type = a->componentType;
    s.components = a->components;
    s.count = static_cast<std::size_t>(a->count);
    // Only float keys and values are sampled; others need not be decoded.
    s.readable = s.type == kFloat ? gltf::UnpackFloats(doc.tables, doc.buffers,
                                                       static_cast<std::size_t>(index), s.values)
                                  : doc.Readable(index);
    return s;
}

struct Channel {
    long long node = -1;
    Path path = Path::Translation;
    Interpolation interpolation = Interpolation::Linear;
    Samples input;
    Samples output;
};

// A quaternion of length 0 is left alone, as dividing by its length would give NaN.
void Normalise4(float* q) {
    const float length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    if (length == 0.0f) return;
    for (int i = 0; i < 4; ++i) q[i] /= length;
}

// Samples one channel at `time` into `out` (3 or 4 floats); false when its
// data cannot be read.
bool PoseAtTime(const Channel& ch, float time, float* out) {
    const Samples& in = ch.input;
    const Samples& o = ch.output;
    if (!in.readable || in.count == 0 || in.components != 1 || in.type != kFloat) return false;
    if (!o.readable || o.type != kFloat) return false;
    const int width = o.components;
    // Returns true with `out` untouched. The caller has put the node's own value there beforehand,
    // so nothing changes. The width comes from the accessor and not from the path, so `out` must
    // have room for 4 floats in any case.
    if (width != 3 && width != 4) return true;
    const bool cubic = ch.interpolation == Interpolation::Cubic;
    const std::size_t keys = in.count;
    // Every key the interpolation may touch must exist in the output.
    if (o.count < (cubic ? 3 * keys : keys)) return false;
    auto element = [&](std::size_t e, float* v) {
        for (int c = 0; c < width; ++c) v[c] = o.F(e, c);
    };
    // A cubic key holds three elements: in-tangent, value, out-tangent. The value of key k is
    // therefore element 3 * k + 1, such as element 7 for key 2; for the other curves it is element
    // k.
    auto value = [&](std::size_t k, float* v) { element(cubic ? 3 * k + 1 : k, v); };
    // Times before the first key hold its value, as times after the last key hold the last one.
    // The negated comparison also sends a NaN time or first key here.
    if (keys == 1 || !(time >= in.F(0, 0))) {
        value(0, out);
        return true;
    }
    if (time >= in.F(keys - 1, 0)) {
        value(keys - 1, out);
        return true;
    }
    // Finds the pair of keys around `time`: with keys 0, 1, 3 and time 2 it stops at k = 1, as 1
    // <= 2 < 3. If the keys do not rise as they should, no pair may match; the loop then runs to
    // the end and the last value is used.
    std::size_t k = 0;
    while (k + 1 < keys && !(in.F(k, 0) <= time && time < in.F(k + 1, 0))) ++k;
    if (k + 1 >= keys) {
        value(keys - 1, out);
        return true;
    }
    const float start = in.F(k, 0), end = in.F(k + 1, 0);
    // The tolerance grows with the key times, as floats lie further apart the larger they are:
    // near 600 s, keys within 0.0006 s of each other count as one. Such a pair is treated like a
    // step and holds the earlier key, which avoids dividing by a tiny difference.
    const float tolerance = 1e-6f * std::max({1.0f, std::fabs(start), std::fabs(end)});
    if (std::fabs(end - start) <= tolerance || ch.interpolation == Interpolation::Step) {
        value(k, out);
        return true;
    }
    const float duration = std::max(end - start, 1e-6f);
    // The position between the two keys from 0 to 1: with keys at 1 and 3, time 2.5 gives 0.75.
    // The clamp catches what rounding may add at the ends.
    const float t = std::clamp((time - start) / duration, 0.0f, 1.0f);
    float a[4], b[4];
    if (cubic) {
        float m0[4], m1[4];
        // Between two keys the curve needs the first key's value and out-tangent and the next
        // key's in-tangent and value. For k = 0 these are elements 1, 2, 3 and 4.
        element(3 * k + 1, a);
        element(3 * k + 2, m0);
        element(3 * k + 4, b);
        element(3 * k + 3, m1);
        if (width == 4) {
            Normalise4(a);
            Normalise4(b);
            if (a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3] < 0)
                for (float& x : b) x = -x;
        }
        const float t2 = t * t, t3 = t2 * t;
        // The Hermite weights. At t = 0 only h00 is 1 and the others are 0, and at t = 1 only h01
        // is, so the curve passes through both keys. The stored tangents are rates per second,
        // which is why they are multiplied by the duration.
        const float h00 = 2 * t3 - 3 * t2 + 1, h10 = t3 - 2 * t2 + t, h01 = 3 * t2 - 2 * t3,
                    h11 = t3 - t2;
        for (int c = 0; c < width; ++c)
            out[c] = h00 * a[c] + h10 * duration * m0[c] + h01 * b[c] + h11 * duration * m1[c];
        // The weighted sum of quaternions is generally not of length 1 any more, and a rotation
        // needs that.
        if (width == 4) Normalise4(out);
        return true;
    }
    element(k, a);
    element(k + 1, b);
    if (width == 3) {
        for (int c = 0; c < 3; ++c) out[c] = a[c] + t * (b[c] - a[c]);
        return true;
    }
    float dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
    // q and -q are the same rotation. Turning `b` round when the dot product is negative makes the
    // blend take the shorter way and leaves `dot` at 0 or more for the cases below.
    if (dot < 0) {
        for (float& x : b) x = -x;
        dot = -dot;
    }
    // Rounding can push the dot product of two equal unit quaternions to 1 or just above, where
    // acos has no value. There is then nothing to blend, and `a` is the result.
    if (std::fabs(dot) >= 1.0f) {
        std::memcpy(out, a, sizeof(float) * 4);
    } else if (dot > 0.95f) {
        // Above 0.95 the two are less than about 18 degrees apart. A straight mix brought back to
        // length 1 is then close to the true arc and needs no division by a small sine.
        for (int c = 0; c < 4; ++c) out[c] = a[c] + t * (b[c] - a[c]);
        Normalise4(out);
    } else {
        const float sinTheta = std::sqrt(1.0f - dot * dot);
        if (std::fabs(sinTheta) < 1e-6f) {
            for (int c = 0; c < 4; ++c) out[c] = 0.5f * a[c] + 0.5f * b[c];
        } else {
            const float theta = std::acos(dot);
            // The weights of a blend along the arc. With dot = 0 the angle is 90 degrees, and at t
            // = 0.5 both weights are sin 45 = 0.7071, so two unit quaternions again give one of
            // length 1.
            const float wa = std::sin((1.0f - t) * theta) / sinTheta;
            const float wb = std::sin(t * theta) / sinTheta;
            for (int c = 0; c < 4; ++c) out[c] = a[c] * wa + b[c] * wb;
        }
    }
    return true;
}

// On success the caller owns the result: the array of animations, in each of them a bone list and
// an array of frames, and for each frame an array with one Transform a bone. `*count` stays 0
// until all of it has been built, so an early return reports no animations.
ModelAnimation* ReadAnimations(Document& doc, int* count) {
    *count = 0;
    const char* path = doc.path.c_str();
    if (!LoadBuffers(doc)) {
        LogMessage(LogLevel::Info, "MODEL: [%s] Failed to load animation buffers", path);
        return nullptr;
    }
    const std::size_t animations = doc.Count("animations");
    const Skeleton skeleton = ReadSkeleton(doc);
    const std::vector<long long>& joints = skeleton.joints;
    // Frames are stored for each joint of the skins, so a document without skins yields nothing
    // here, even when it animates nodes.
    if (skeleton.bySkin.empty() || animations == 0 || animations > 0x7fffffff) return nullptr;
    const std::size_t nodeCount = doc.locals.size();

    auto* result = Alloc<ModelAnimation>(animations);
    for (std::size_t ai = 0; ai < animations; ++ai) {
        ModelAnimation& anim = result[ai];
        anim = ModelAnimation{};
        const Json& a = doc.root.At("animations")[ai];
        anim.boneCount = static_cast<int>(joints.size());
        anim.bones = ReadBones(doc, joints);

        std::vector<Channel> channels;
        float duration = 0.0f;
        const Json& samplers = a.At("samplers");
        const std::vector<Json>& list = a.At("channels").items;
        for (std::size_t ci = 0; ci < list.size(); ++ci) {
            const Json& ch = list[ci];
            const Json& target = ch.At("target");
            const long long node = Index(target.At("node"));
            // A missing sampler index becomes ~0, as in TextureOf, so that it does not pick
            // sampler 0. The type test below then drops the channel.
            const Json& sampler = samplers[static_cast<std::uint64_t>(
                Index(ch.At("sampler")) < 0 ? ~0ull : Index(ch.At("sampler")))];
            // The bound on the node has to be tested here, because the frame loop uses the
            // channel's node to index `local` and `animated` directly.
            if (node < 0 || static_cast<std::size_t>(node) >= nodeCount ||
                sampler.type != Json::TypeObject)
                continue;
            Channel channel;
            channel.node = node;
            channel.interpolation = InterpolationOf(sampler);
            channel.input = SamplesOf(doc, Index(sampler.At("input")));
            channel.output = SamplesOf(doc, Index(sampler.At("output")));
            const std::string p = target.At("path").TextOr("");
            bool keep = true;
            if (channel.interpolation == Interpolation::Invalid) {
                LogMessage(LogLevel::Warning,
                           "MODEL: [%s] Invalid interpolation curve encountered for GLTF "
                           "animation.",
                           path);
                keep = false;
            } else if (p == "translation") {
                channel.path = Path::Translation;
            } else if (p == "rotation") {
                channel.path = Path::Rotation;
            } else if (p == "scale") {
                channel.path = Path::Scale;
            } else {
                LogMessage(LogLevel::Warning,
                           "MODEL: [%s] Unsupported target_path on channel %d's sampler for "
                           "animation %d. Skipping.",
                           path, static_cast<int>(ci), static_cast<int>(ai));
                keep = false;
            }
            const Samples& in = channel.input;
            // The animation is as long as the latest last key of its channels, which relies on
            // keys rising, as glTF requires. A channel that is not kept still counts, so dropping
            // an unsupported path does not shorten the animation.
            if (in.readable && in.count > 0 && in.type == kFloat && in.components == 1) {
                const float last = in.F(in.count - 1, 0);
                if (last > duration) duration = last;
            } else {
                LogMessage(LogLevel::Warning, "MODEL: [%s] Failed to load input time", path);
            }
            if (keep) channels.push_back(std::move(channel));
        }
        if (a.At("name").type == Json::TypeText) CopyName(anim.name, a.At("name").text);
        // Also catches an infinite last key, for which the conversion to a frame count below would
        // have no defined result.
        if (!(duration <= kMaxAnimationSeconds)) {
            LogMessage(LogLevel::Warning,
                       "MODEL: [%s] Animation longer than 600 s, sampled up to 600 s", path);
            duration = static_cast<float>(kMaxAnimationSeconds);
        }
        // One frame every 17 ms, and one more for time 0. An animation of 1 s gives 1000 / 17 =
        // 58.8, cut to 58, plus 1, so 59 frames with the last at 986 ms. The limit of 600 s gives
        // 35295 frames.
        anim.frameCount = static_cast<int>(1000.0f * duration / 17.0f) + 1;
        anim.framePoses = Alloc<Transform*>(static_cast<std::size_t>(anim.frameCount));

        // Which joint each node is, for the failure messages.
        std::vector<Trs> local(nodeCount);
        std::vector<Matrix> world(nodeCount);
        for (int f = 0; f < anim.frameCount; ++f) {
            const float time = static_cast<float>(f) * 17.0f / 1000.0f;
            // Every frame starts again from the nodes' own values, so a channel that fails to give
            // a value does not carry over that of the frame before.
            for (std::size_t i = 0; i < nodeCount; ++i) local[i] = doc.localTrs[i];
            std::vector<bool> animated(nodeCount, false);
            for (const Channel& ch : channels) {
                float v[4];
                Trs& trs = local[static_cast<std::size_t>(ch.node)];
                // Loads the part's present value, which PoseAtTime may leave as it is. The copy
                // begins at x and takes 3 or 4 floats, so it relies on x, y, z and w lying next to
                // each other in the vector types.
                std::memcpy(v,
                            ch.path == Path::Rotation
                                ? &trs.r.x
                                : (ch.path == Path::Scale ? &trs.s.x : &trs.t.x),
                            sizeof(float) * (ch.path == Path::Rotation ? 4 : 3));
                if (!PoseAtTime(ch, time, v)) {
                    const Json& node = doc.root.At("nodes")[static_cast<std::uint64_t>(ch.node)];
                    const std::string name = node.At("name").TextOr("");
                    const char* what = ch.path == Path::Translation ? "translate"
                                       : ch.path == Path::Rotation  ? "rotate"
                                                                    : "scale";
                    LogMessage(LogLevel::Info,
                               "MODEL: [%s] Failed to load %s pose data for bone %s", path, what,
                               name.c_str());
                    continue;
                }
                if (ch.path == Path::Rotation)
                    trs.r = {v[0], v[1], v[2], v[3]};
                else if (ch.path == Path::Scale)
                    trs.s = {v[0], v[1], v[2]};
                else
                    trs.t = {v[0], v[1], v[2]};
                animated[static_cast<std::size_t>(ch.node)] = true;
            }
            // Model space through the whole node chain, joints or not.
            Transform* poses = Alloc<Transform>(joints.size());
            for (std::size_t b = 0; b < joints.size(); ++b) {
                Matrix m = Identity();
                long long node = joints[b];
                std::size_t steps = 0;
                while (node >= 0 && steps++ <= nodeCount) {
                    const std::size_t ni = static_cast<std::size_t>(node);
                    // A node that no channel touched keeps its own matrix, with all that a split
                    // into translation, rotation and scale could lose. An animated node has to be
                    // rebuilt from its parts, as a channel has replaced at least one of them.
                    const Matrix l = animated[ni] ? FromTrs(local[ni].t, local[ni].r, local[ni].s)
                                                  : doc.locals[ni];
                    m = Mul(l, m);
                    node = doc.parents[ni];
                }
                pose::Decompose(m, &poses[b].translation, &poses[b].rotation, &poses[b].scale);
            }
            anim.framePoses[f] = poses;
        }
        LogMessage(LogLevel::Info, "MODEL: [%s] Loaded animation: %s (%d frames, %fs)", path,
                   anim.name[0] != '\0' ? anim.name : "NULL", anim.frameCount,
                   static_cast<double>(duration));
    }
    *count = static_cast<int>(animations);
    return result;
}

}  // namespace

// The folder of a path, with either kind of slash as the separator. `a/b.gltf` gives `./a`,
// `b.gltf` gives `./`, `/b.gltf` gives `/` and `C:\m\b.gltf` gives `C:\m`. A null or empty path
// gives an empty string, which LoadExternal takes as no folder at all.
std::string DirectoryPath(const char* path) {
    std::string out;
    if (path == nullptr || path[0] == '\0') return out;
    const std::string p = path;
    const bool relative = !(p.size() > 1 && p[1] == ':') && p[0] != '\\' && p[0] != '/';
    if (relative) out = "./";
    const std::size_t last = p.find_last_of("\\/");
    if (last == std::string::npos) return out;
    if (last == 0) return p.substr(0, 1);
    return out + p.substr(0, last);
}

namespace detail {

// Undoes the percent escapes first and checks the result afterwards, so that an escape cannot hide
// what the checks look for: `%2e%2e/x` becomes `../x` and is refused, while `a%20b.bin` becomes `a
// b.bin` and passes. `out` is meant for use only when the result is true, as it may hold part of a
// refused path.
bool RelativeUriPath(const std::string& uri, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < uri.size(); ++i) {
        if (uri[i] == '%') {
            if (i + 2 >= uri.size()) return false;
            const int hi = HexValue(uri[i + 1]), lo = HexValue(uri[i + 2]);
            if (hi < 0 || lo < 0) return false;
            out.push_back(static_cast<char>(hi * 16 + lo));
            i += 2;
        } else {
            out.push_back(uri[i]);
        }
    }
    if (out.empty() || !ValidUtf8(out)) return false;
    // `%00` decodes to a zero byte, which is valid UTF-8 but ends a C string. The file opened
    // would then have a shorter name than the one checked here.
    if (out.find('\0') != std::string::npos) return false;
    if (out[0] == '/' || out[0] == '\\') return false;
    if (out.find(':') != std::string::npos) return false;  // drives and schemes
    std::size_t start = 0;
    // Looks at each part between slashes of either kind and refuses one that is exactly `..`,
    // wherever it stands. Names that merely contain dots, such as `a..b`, pass.
    while (start <= out.size()) {
        std::size_t end = out.find_first_of("/\\", start);
        if (end == std::string::npos) end = out.size();
        if (out.compare(start, end - start, "..") == 0 && end - start == 2) return false;
        start = end + 1;
    }
    return true;
}

// `bytes` need only last for this call: the Document with its spans ends here, and the model's
// arrays are copies. `path` is not opened itself, but it gives the folder for external buffers and
// images and the name in messages.
Model ReadGltfModelBytes(const unsigned char* bytes, std::size_t size, const char* path,
                         bool loadTextures) {
    Document doc;
    if (!Open(bytes, size, path, doc)) return Model{};
    return ReadModel(doc, loadTextures);
}

// `count` must not be null. It is set to 0 first, so that a document that cannot be opened reports
// no animations along with the null result.
ModelAnimation* ReadGltfAnimationsBytes(const unsigned char* bytes, std::size_t size,
                                        const char* path, int* count) {
    *count = 0;
    Document doc;
    if (!Open(bytes, size, path, doc)) return nullptr;
    return ReadAnimations(doc, count);
}

}  // namespace detail

Model ReadGltfModel(const char* path, bool loadTextures) {
    int size = 0;
    unsigned char* data = ReadFileData(path, &size);
    if (data == nullptr) return Model{};
    Model model =
        detail::ReadGltfModelBytes(data, static_cast<std::size_t>(size), path, loadTextures);
    // The file's bytes can go as soon as the reading has returned, also after a failure, because
    // nothing in the model points into them.
    std::free(data);
    return model;
}

// Reads and parses the file again, independently of ReadGltfModel. The frames still fit the bones
// of a model read from the same file, since both get their bone order from ReadSkeleton. A file
// that cannot be read gives null and a count of 0.
ModelAnimation* ReadGltfAnimations(const char* path, int* count) {
    *count = 0;
    int size = 0;
    unsigned char* data = ReadFileData(path, &size);
    if (data == nullptr) return nullptr;
    ModelAnimation* result =
        detail::ReadGltfAnimationsBytes(data, static_cast<std::size_t>(size), path, count);
    std::free(data);
    return result;
}

}  // namespace quorin::core
