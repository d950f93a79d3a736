#include "core/gpu_assets/gltf_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/foundation/json.h"
#include "core/foundation/vec.h"
#include "core/gpu_assets/gltf_accessor_layout.h"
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

constexpr int kByte = 5120, kUnsignedByte = 5121, kShort = 5122, kUnsignedShort = 5123,
              kUnsignedInt = 5125, kFloat = 5126;

using pose::At;
using pose::FromTrs;
using pose::Identity;
using pose::Mul;

struct Trs {
    Vector3 t;
    Vector4 r{0, 0, 0, 1};
    Vector3 s{1, 1, 1};
};

// ---- JSON helpers ----------------------------------------------------------

// A non-negative integer index, or -1.
long long Index(const Json& v) {
    if (v.type != Json::TypeNumber || !v.IsInteger() || v.number < 0) return -1;
    return static_cast<long long>(v.number);
}

float Num(const Json& v, float fallback) {
    if (v.type != Json::TypeNumber || !std::isfinite(v.number)) return fallback;
    return static_cast<float>(v.number);
}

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
    return data;
}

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
        if (i + static_cast<std::size_t>(extra) >= s.size()) return false;
        for (int k = 1; k <= extra; ++k) {
            const auto d = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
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

struct View {
    long long buffer = -1;
    std::size_t offset = 0;
    std::size_t length = 0;
    std::size_t stride = 0;
};

// One accessor resolved against its data, or unreadable (data null).
struct Accessor {
    const unsigned char* data = nullptr;
    std::size_t count = 0;
    int components = 0;
    int type = 0;  // component type
    std::size_t stride = 0;

    bool Readable() const { return data != nullptr; }

    // Element e, component c, as stored (no normalisation).
    double Raw(std::size_t e, int c) const {
        const unsigned char* p = data + e * stride;
        switch (type) {
            case kByte:
                return static_cast<signed char>(p[c]);
            case kUnsignedByte:
                return p[c];
            case kShort: {
                std::int16_t v;
                std::memcpy(&v, p + 2 * c, 2);
                return v;
            }
            case kUnsignedShort: {
                std::uint16_t v;
                std::memcpy(&v, p + 2 * c, 2);
                return v;
            }
            case kUnsignedInt: {
                std::uint32_t v;
                std::memcpy(&v, p + 4 * c, 4);
                return v;
            }
            case kFloat: {
                float v;
                std::memcpy(&v, p + 4 * c, 4);
                return v;
            }
            default:
                return 0.0;
        }
    }
    float F(std::size_t e, int c) const { return static_cast<float>(Raw(e, c)); }
    // The first n floats of element e of a float accessor.
    void Floats(std::size_t e, float* out, int n) const {
        std::memcpy(out, data + e * stride, sizeof(float) * static_cast<std::size_t>(n));
    }
};

// A buffer's bytes: decoded or read ones are owned, the GLB chunk is borrowed.
struct BufferBytes {
    std::vector<unsigned char> owned;
    const unsigned char* begin = nullptr;
    std::size_t length = 0;
    const unsigned char* data() const { return begin; }
    std::size_t size() const { return length; }
};

struct Document {
    std::string path;
    std::string folder;
    Json root;
    bool binary = false;
    // The GLB binary chunk, read in place from the caller's bytes.
    const unsigned char* glbBin = nullptr;
    std::size_t glbBinSize = 0;
    bool hasGlbBin = false;
    std::vector<BufferBytes> buffers;
    std::vector<View> views;
    std::vector<long long> parents;  // per node, -1 for a root
    std::vector<Matrix> locals;
    std::vector<Trs> localTrs;

    const Json& Array(const char* key) const { return root.At(key); }
    std::size_t Count(const char* key) const {
        const Json& a = root.At(key);
        return a.type == Json::TypeArray ? a.items.size() : 0;
    }

    Accessor Resolve(long long index) const {
        Accessor a;
        const Json& acc =
            root.At("accessors")[static_cast<std::uint64_t>(index < 0 ? ~0ull : index)];
        if (index < 0 || acc.type != Json::TypeObject) return a;
        const long long count = Index(acc.At("count"));
        const int type = static_cast<int>(acc.At("componentType").IntOr(0));
        const int components = GltfComponentCount(acc.At("type").TextOr(""));
        const int bytes = GltfComponentBytes(type);
        const long long viewIndex = Index(acc.At("bufferView"));
        const long long offset = acc.Has("byteOffset") ? Index(acc.At("byteOffset")) : 0;
        if (count < 0 || bytes == 0 || components == 0 || viewIndex < 0 || offset < 0) return a;
        if (static_cast<std::size_t>(viewIndex) >= views.size()) return a;
        const View& view = views[static_cast<std::size_t>(viewIndex)];
        if (view.buffer < 0 || static_cast<std::size_t>(view.buffer) >= buffers.size()) return a;
        const BufferBytes& buffer = buffers[static_cast<std::size_t>(view.buffer)];
        if (view.offset > buffer.size() || view.length > buffer.size() - view.offset) return a;
        const std::size_t element = static_cast<std::size_t>(bytes) * components;
        const std::size_t stride = view.stride != 0 ? view.stride : element;
        if (stride < element) return a;
        const std::size_t start = static_cast<std::size_t>(offset);
        if (start > view.length) return a;
        const std::size_t room = view.length - start;
        if (count > 0) {
            // count ≤ room keeps the product below from overflowing.
            if (static_cast<std::size_t>(count) > room + 1) return a;
            const std::size_t last = static_cast<std::size_t>(count - 1);
            if (last > (room - std::min(room, element)) / stride || room < element) return a;
        }
        a.data = buffer.data() + view.offset + start;
        a.count = static_cast<std::size_t>(count);
        a.components = components;
        a.type = type;
        a.stride = stride;
        if (count == 0) a.data = buffer.data() + view.offset;
        return a;
    }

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

// Parses the bytes; false (with the parse warning logged) when they are no glTF.
bool Parse(const unsigned char* bytes, std::size_t size, Document& doc) {
    std::string_view text;
    if (size >= 12 && std::memcmp(bytes, "glTF", 4) == 0) {
        doc.binary = true;
        std::size_t pos = 12;
        std::uint32_t total;
        std::memcpy(&total, bytes + 8, 4);
        const std::size_t end = std::min<std::size_t>(size, total);
        bool haveJson = false;
        while (pos + 8 <= end) {
            std::uint32_t length, type;
            std::memcpy(&length, bytes + pos, 4);
            std::memcpy(&type, bytes + pos + 4, 4);
            pos += 8;
            if (length > end - pos) return false;
            if (type == 0x4E4F534Au && !haveJson) {
                text = std::string_view(reinterpret_cast<const char*>(bytes + pos), length);
                haveJson = true;
            } else if (type == 0x004E4942u && haveJson && !doc.hasGlbBin) {
                doc.glbBin = bytes + pos;
                doc.glbBinSize = length;
                doc.hasGlbBin = true;
            }
            pos += (length + 3u) & ~static_cast<std::size_t>(3);
        }
        if (!haveJson) return false;
    } else {
        text = std::string_view(reinterpret_cast<const char*>(bytes), size);
    }
    std::string error;
    if (!ParseJson(text, doc.root, error) || doc.root.type != Json::TypeObject) return false;

    // Nodes: local transforms and the parent of each (the first one found).
    const std::size_t nodes = doc.Count("nodes");
    doc.parents.assign(nodes, -1);
    doc.locals.assign(nodes, Identity());
    doc.localTrs.assign(nodes, Trs{});
    for (std::size_t i = 0; i < nodes; ++i) {
        const Json& node = doc.root.At("nodes")[i];
        const Json& matrix = node.At("matrix");
        doc.localTrs[i] = NodeTrs(node);
        if (matrix.type == Json::TypeArray && matrix.items.size() == 16) {
            Matrix m;
            for (int c = 0; c < 4; ++c) {
                for (int r = 0; r < 4; ++r) At(m, r, c) = Num(matrix[4 * c + r], r == c ? 1 : 0);
            }
            doc.locals[i] = m;
            Trs trs;
            pose::Decompose(m, &trs.t, &trs.r, &trs.s);
            doc.localTrs[i] = trs;
        } else {
            doc.locals[i] = FromTrs(doc.localTrs[i].t, doc.localTrs[i].r, doc.localTrs[i].s);
        }
        const Json& children = node.At("children");
        for (const Json& child : children.items) {
            const long long c = Index(child);
            if (c >= 0 && static_cast<std::size_t>(c) < nodes && c != static_cast<long long>(i) &&
                doc.parents[static_cast<std::size_t>(c)] < 0)
                doc.parents[static_cast<std::size_t>(c)] = static_cast<long long>(i);
        }
    }
    return true;
}

// Buffers and views; false when a buffer could not be loaded (the reader
// goes on with what it has).
bool LoadBuffers(Document& doc) {
    bool all = true;
    const std::size_t count = doc.Count("buffers");
    doc.buffers.assign(count, {});
    for (std::size_t i = 0; i < count; ++i) {
        const Json& buffer = doc.root.At("buffers")[i];
        const long long length = Index(buffer.At("byteLength"));
        BufferBytes& out = doc.buffers[i];
        std::vector<unsigned char>& data = out.owned;
        bool borrowed = false;
        if (!buffer.Has("uri")) {
            if (i == 0 && doc.hasGlbBin) {
                out.begin = doc.glbBin;
                out.length = doc.glbBinSize;
                borrowed = true;
            } else {
                all = false;
            }
        } else {
            const std::string uri = buffer.At("uri").TextOr("");
            if (uri.rfind("data:", 0) == 0) {
                const std::size_t comma = uri.find(',');
                const std::size_t marker = uri.find(";base64,");
                if (comma == std::string::npos || marker == std::string::npos ||
                    marker + 7 != comma ||
                    !DecodeBase64(uri.data() + comma + 1, uri.size() - comma - 1, data)) {
                    data.clear();
                    all = false;
                }
            } else if (!LoadExternal(doc.folder, uri, data)) {
                all = false;
            }
        }
        if (!borrowed) {
            out.begin = data.data();
            out.length = data.size();
        }
        // Only the declared length counts; a shorter buffer is used as far as it goes.
        if (length < 0 || static_cast<std::size_t>(length) > out.length) {
            if (out.length != 0 && length >= 0) all = false;
        } else {
            out.length = static_cast<std::size_t>(length);
        }
    }
    const std::size_t views = doc.Count("bufferViews");
    doc.views.assign(views, View{});
    for (std::size_t i = 0; i < views; ++i) {
        const Json& v = doc.root.At("bufferViews")[i];
        View& view = doc.views[i];
        view.buffer = Index(v.At("buffer"));
        const long long offset = v.Has("byteOffset") ? Index(v.At("byteOffset")) : 0;
        const long long length = Index(v.At("byteLength"));
        const long long stride = v.Has("byteStride") ? Index(v.At("byteStride")) : 0;
        if (offset < 0 || length < 0 || stride < 0) {
            view.buffer = -1;
            continue;
        }
        view.offset = static_cast<std::size_t>(offset);
        view.length = static_cast<std::size_t>(length);
        view.stride = static_cast<std::size_t>(stride);
    }
    return all;
}

bool IsTriangles(const Json& primitive) {
    return !primitive.Has("mode") || primitive.At("mode").IntOr(-1) == 4;
}

template <typename T>
T* Alloc(std::size_t count) {
    return static_cast<T*>(std::calloc(count == 0 ? 1 : count, sizeof(T)));
}

unsigned char ToByte(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    return static_cast<unsigned char>(v);
}

float Normalised(const Accessor& a, std::size_t e, int c) {
    switch (a.type) {
        case kUnsignedByte:
            return static_cast<float>(a.Raw(e, c)) / 255.0f;
        case kUnsignedShort:
            return static_cast<float>(a.Raw(e, c)) / 65535.0f;
        default:
            return a.F(e, c);
    }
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
    std::vector<long long> joints;
    std::vector<std::vector<int>> bySkin;
};

Skeleton ReadSkeleton(const Document& doc) {
    Skeleton skeleton;
    const Json& skins = doc.root.At("skins");
    if (skins.type != Json::TypeArray) return skeleton;
    std::vector<int> boneOfNode(doc.locals.size(), -1);
    for (const Json& skin : skins.items) {
        std::vector<int>& map = skeleton.bySkin.emplace_back();
        for (const Json& j : skin.At("joints").items) {
            const long long n = Index(j);
            if (n < 0 || static_cast<std::size_t>(n) >= doc.locals.size()) {
                map.push_back(-1);
                continue;
            }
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

// Reads one triangle primitive into `mesh`; the node's world matrix is baked in.
// `jointBones` turns the primitive's joint numbers (its skin's) into bones of
// the model's skeleton.
void ReadPrimitive(const Document& doc, const Json& primitive, const Matrix& world,
                   const std::vector<int>& jointBones, Mesh& mesh) {
    const char* path = doc.path.c_str();
    const Json& attributes = primitive.At("attributes");
    const Matrix normalMatrix = [&] {
        const Matrix inv = vec::Invert(world);
        Matrix n = Identity();
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) At(n, r, c) = At(inv, c, r);
        }
        return n;
    }();

    std::size_t n = 0;
    const Accessor positions = doc.Resolve(Index(attributes.At("POSITION")));
    if (positions.Readable() && positions.type == kFloat && positions.components == 3 &&
        positions.count <= 0x3fffffff) {
        n = positions.count;
        mesh.vertexCount = static_cast<int>(n);
        mesh.vertices = Alloc<float>(3 * n);
        for (std::size_t i = 0; i < n; ++i) {
            float p[3];
            positions.Floats(i, p, 3);
            const float x = p[0], y = p[1], z = p[2];
            for (int r = 0; r < 3; ++r)
                mesh.vertices[3 * i + r] = At(world, r, 0) * x + At(world, r, 1) * y +
                                           At(world, r, 2) * z + At(world, r, 3);
        }
    } else if (attributes.Has("POSITION")) {
        LogMessage(LogLevel::Warning,
                   "MODEL: [%s] Vertices attribute data format not supported, use vec3 float",
                   path);
    }

    // An attribute with fewer values than the positions is dropped whole.
    auto longEnough = [&](const Accessor& a, const char* name) {
        if (a.count >= n) return true;
        LogMessage(LogLevel::Warning,
                   "MODEL: [%s] %s attribute has fewer values than the positions, dropped", path,
                   name);
        return false;
    };

    for (const auto& [key, value] : attributes.members) {
        if (key == "POSITION" || n == 0) continue;
        const Accessor a = doc.Resolve(Index(value));
        if (key == "NORMAL") {
            if (!a.Readable() || a.type != kFloat || a.components != 3) {
                LogMessage(LogLevel::Warning,
                           "MODEL: [%s] Normal attribute data format not supported, use vec3 float",
                           path);
                continue;
            }
            if (!longEnough(a, "Normal") || mesh.normals != nullptr) continue;
            mesh.normals = Alloc<float>(3 * n);
            for (std::size_t i = 0; i < n; ++i) {
                float p[3];
                a.Floats(i, p, 3);
                const float x = p[0], y = p[1], z = p[2];
                for (int r = 0; r < 3; ++r)
                    mesh.normals[3 * i + r] = At(normalMatrix, r, 0) * x +
                                              At(normalMatrix, r, 1) * y +
                                              At(normalMatrix, r, 2) * z;
            }
        } else if (key == "TANGENT") {
            if (!a.Readable() || a.type != kFloat || a.components != 4) {
                LogMessage(
                    LogLevel::Warning,
                    "MODEL: [%s] Tangent attribute data format not supported, use vec4 float",
                    path);
                continue;
            }
            if (!longEnough(a, "Tangent") || mesh.tangents != nullptr) continue;
            mesh.tangents = Alloc<float>(4 * n);
            for (std::size_t i = 0; i < n; ++i) {
                const float x = a.F(i, 0), y = a.F(i, 1), z = a.F(i, 2);
                for (int r = 0; r < 3; ++r)
                    mesh.tangents[4 * i + r] =
                        At(world, r, 0) * x + At(world, r, 1) * y + At(world, r, 2) * z;
                mesh.tangents[4 * i + 3] = a.F(i, 3);
            }
        } else if (key.rfind("TEXCOORD_", 0) == 0) {
            const std::string set = key.substr(9);
            if (set != "0" && set != "1") {
                LogMessage(LogLevel::Warning,
                           "MODEL: [%s] No more than 2 texture coordinates attributes supported",
                           path);
                continue;
            }
            if (!a.Readable() || a.components != 2) {
                LogMessage(LogLevel::Warning,
                           "MODEL: [%s] Texcoords attribute data format not supported, use vec2 "
                           "float",
                           path);
                continue;
            }
            if (a.type != kFloat && a.type != kUnsignedByte && a.type != kUnsignedShort) {
                LogMessage(LogLevel::Warning,
                           "MODEL: [%s] Texcoords attribute data format not supported", path);
                continue;
            }
            if (!longEnough(a, "Texcoords")) continue;
            float*& target = set == "0" ? mesh.texcoords : mesh.texcoords2;
            if (target != nullptr) continue;
            target = Alloc<float>(2 * n);
            if (a.type == kFloat) {
                for (std::size_t i = 0; i < n; ++i) a.Floats(i, target + 2 * i, 2);
                continue;
            }
            for (std::size_t i = 0; i < n; ++i) {
                target[2 * i] = Normalised(a, i, 0);
                target[2 * i + 1] = Normalised(a, i, 1);
            }
        } else if (key == "COLOR_0") {
            if (!a.Readable() || (a.components != 3 && a.components != 4) ||
                (a.type != kUnsignedByte && a.type != kUnsignedShort && a.type != kFloat)) {
                LogMessage(LogLevel::Warning,
                           "MODEL: [%s] Color attribute data format not supported", path);
                continue;
            }
            if (!longEnough(a, "Color") || mesh.colors != nullptr) continue;
            mesh.colors = Alloc<unsigned char>(4 * n);
            for (std::size_t i = 0; i < n; ++i) {
                for (int c = 0; c < 4; ++c) {
                    unsigned char value = 255;
                    if (c < a.components) {
                        const double raw = a.Raw(i, c);
                        if (a.type == kUnsignedByte)
                            value = static_cast<unsigned char>(raw);
                        else if (a.type == kUnsignedShort)
                            value = ToByte(static_cast<float>(raw / 65535.0 * 255.0));
                        else
                            value = ToByte(static_cast<float>(raw) * 255.0f);
                    }
                    mesh.colors[4 * i + c] = value;
                }
            }
        } else if (key == "JOINTS_0") {
            if (!a.Readable() || a.components != 4 ||
                (a.type != kUnsignedByte && a.type != kUnsignedShort)) {
                LogMessage(LogLevel::Warning,
                           "MODEL: [%s] Joint attribute data format not supported", path);
                continue;
            }
            if (!longEnough(a, "Joint") || mesh.boneIds != nullptr) continue;
            mesh.boneIds = Alloc<unsigned char>(4 * n);
            for (std::size_t i = 0; i < n; ++i) {
                for (int c = 0; c < 4; ++c) {
                    const double id = a.Raw(i, c);
                    mesh.boneIds[4 * i + c] = static_cast<unsigned char>(id > 255 ? 255 : id);
                }
            }
        } else if (key == "WEIGHTS_0") {
            if (!a.Readable() || a.components != 4 ||
                (a.type != kUnsignedByte && a.type != kUnsignedShort && a.type != kFloat)) {
                LogMessage(LogLevel::Warning,
                           "MODEL: [%s] Joint weight attribute data format not supported, use "
                           "vec4 float",
                           path);
                continue;
            }
            if (!longEnough(a, "Joint weight") || mesh.boneWeights != nullptr) continue;
            mesh.boneWeights = Alloc<float>(4 * n);
            for (std::size_t i = 0; i < n; ++i) {
                for (int c = 0; c < 4; ++c) mesh.boneWeights[4 * i + c] = Normalised(a, i, c);
            }
        }
    }

    // Joint numbers become bones of the model's skeleton. Influences naming
    // a joint the skin does not have (or a bone a byte cannot hold) get
    // weight 0: posing never reads past the bone matrices.
    if (mesh.boneIds != nullptr) {
        const Accessor joints = doc.Resolve(Index(attributes.At("JOINTS_0")));
        bool overflow = false, beyond = false;
        for (std::size_t i = 0; i < 4 * n; ++i) {
            const double id = joints.Raw(i / 4, static_cast<int>(i % 4));
            const int bone = id < static_cast<double>(jointBones.size())
                                 ? jointBones[static_cast<std::size_t>(id)]
                                 : -1;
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

    // Indices.
    mesh.triangleCount = static_cast<int>(n / 3);
    if (!primitive.Has("indices")) return;
    const Accessor indices = doc.Resolve(Index(primitive.At("indices")));
    if (!indices.Readable()) return;
    if (indices.components != 1 ||
        (indices.type != kUnsignedByte && indices.type != kUnsignedShort &&
         indices.type != kUnsignedInt)) {
        LogMessage(LogLevel::Warning, "MODEL: [%s] Indices data format not supported, use u16",
                   path);
        return;
    }
    const std::size_t count = indices.count - indices.count % 3;
    std::vector<std::uint32_t> values(count);
    std::uint32_t largest = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned char* p = indices.data + i * indices.stride;
        std::uint32_t v;
        if (indices.type == kUnsignedShort) {
            std::uint16_t w;
            std::memcpy(&w, p, 2);
            v = w;
        } else if (indices.type == kUnsignedInt) {
            std::memcpy(&v, p, 4);
        } else {
            v = *p;
        }
        values[i] = v;
        largest = std::max(largest, v);
    }
    const bool wide = largest > 65535;
    const bool outside = count > 0 && largest >= n;
    if (!wide && !outside) {
        mesh.indices = Alloc<unsigned short>(count);
        for (std::size_t i = 0; i < count; ++i)
            mesh.indices[i] = static_cast<unsigned short>(values[i]);
        mesh.triangleCount = static_cast<int>(count / 3);
        return;
    }
    // Indices above 65535 do not fit the 16-bit index array: the primitive
    // becomes an unindexed triangle list, and triangles naming missing
    // vertices are left out.
    if (wide)
        LogMessage(LogLevel::Warning,
                   "MODEL: [%s] Indices above 65535 (u32): primitive read as an unindexed "
                   "triangle list",
                   path);
    if (outside)
        LogMessage(LogLevel::Warning,
                   "MODEL: [%s] Indices past the vertex count, their triangles dropped", path);
    std::vector<std::uint32_t> order;
    order.reserve(count);
    for (std::size_t t = 0; t + 2 < count; t += 3) {
        const std::uint32_t a = values[t], b = values[t + 1], c = values[t + 2];
        if (a >= n || b >= n || c >= n) continue;
        order.push_back(a);
        order.push_back(b);
        order.push_back(c);
    }
    auto gather = [&](auto*& array, int width) {
        using T = std::remove_reference_t<decltype(*array)>;
        if (array == nullptr) return;
        T* out = Alloc<T>(order.size() * static_cast<std::size_t>(width));
        for (std::size_t i = 0; i < order.size(); ++i)
            std::memcpy(out + i * width, array + order[i] * static_cast<std::size_t>(width),
                        sizeof(T) * static_cast<std::size_t>(width));
        std::free(array);
        array = out;
    };
    gather(mesh.vertices, 3);
    gather(mesh.normals, 3);
    gather(mesh.tangents, 4);
    gather(mesh.texcoords, 2);
    gather(mesh.texcoords2, 2);
    gather(mesh.colors, 4);
    gather(mesh.boneIds, 4);
    gather(mesh.boneWeights, 4);
    mesh.vertexCount = static_cast<int>(order.size());
    mesh.triangleCount = static_cast<int>(order.size() / 3);
}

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
    if (viewIndex < 0 || static_cast<std::size_t>(viewIndex) >= doc.views.size()) return none;
    const View& view = doc.views[static_cast<std::size_t>(viewIndex)];
    if (view.buffer < 0 || static_cast<std::size_t>(view.buffer) >= doc.buffers.size()) return none;
    const BufferBytes& buffer = doc.buffers[static_cast<std::size_t>(view.buffer)];
    if (view.offset > buffer.size() || view.length > buffer.size() - view.offset ||
        view.length == 0 || view.length > 0x7fffffff)
        return none;
    const std::string mime = image.At("mimeType").TextOr("");
    const char* type = nullptr;
    if (mime == "image\\/png" || mime == "image/png") type = ".png";
    if (mime == "image\\/jpeg" || mime == "image/jpeg") type = ".jpg";
    if (type == nullptr) {
        LogMessage(LogLevel::Warning, "MODEL: glTF image data MIME type not recognized");
        return none;
    }
    return rhi::LoadTextureMemory(type, buffer.data() + view.offset, static_cast<int>(view.length));
}

Texture TextureOf(const Document& doc, const Json& info) {
    const long long texture = Index(info.At("index"));
    const Json& tex =
        doc.root.At("textures")[static_cast<std::uint64_t>(texture < 0 ? ~0ull : texture)];
    const long long source = Index(tex.At("source"));
    if (texture < 0 || source < 0) return Texture{};
    return TextureFromImage(doc, source);
}

Color ColorFactor(const Json& factor, int count) {
    Color c{255, 255, 255, 255};
    unsigned char* p = &c.r;
    for (int i = 0; i < count && factor.type == Json::TypeArray; ++i)
        p[i] = ToByte(Num(factor[static_cast<std::uint64_t>(i)], 1.0f) * 255.0f);
    return c;
}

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

bool Open(const unsigned char* bytes, std::size_t size, const char* path, Document& doc) {
    doc.path = path != nullptr ? path : "";
    doc.folder = DirectoryPath(path);
    if (!Parse(bytes, size, doc)) {
        LogMessage(LogLevel::Warning, "MODEL: [%s] Failed to load glTF data", doc.path.c_str());
        return false;
    }
    return true;
}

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

    // One Mesh per triangle primitive per node that uses the mesh.
    const Json& nodes = doc.root.At("nodes");
    const Json& meshes = doc.root.At("meshes");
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

    model.meshCount = static_cast<int>(primitives);
    model.meshes = Alloc<Mesh>(primitives);
    for (std::size_t i = 0; i < primitives; ++i) model.meshes[i] = Mesh{};
    model.meshMaterial = Alloc<int>(primitives);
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
            pose::Decompose(doc.World(joints[b]), &t.translation, &t.rotation, &t.scale);
            model.bindPose[b] = t;
        }
    }

    std::size_t j = 0;
    for (std::size_t ni = 0; ni < nodes.items.size(); ++ni) {
        const long long m = Index(nodes.items[ni].At("mesh"));
        if (m < 0) continue;
        const Matrix world = doc.World(static_cast<long long>(ni));
        // A node names its skin; one naming none (or a missing one) reads its
        // joint numbers as the first skin's.
        const long long skin = Index(nodes.items[ni].At("skin"));
        static const std::vector<int> kNoJoints;
        const std::vector<int>& jointBones =
            skin >= 0 && static_cast<std::size_t>(skin) < skeleton.bySkin.size()
                ? skeleton.bySkin[static_cast<std::size_t>(skin)]
                : (skeleton.bySkin.empty() ? kNoJoints : skeleton.bySkin[0]);
        for (const Json& p : meshes[static_cast<std::uint64_t>(m)].At("primitives").items) {
            if (!IsTriangles(p)) continue;
            Mesh& mesh = model.meshes[j];
            ReadPrimitive(doc, p, world, jointBones, mesh);
            const long long material = Index(p.At("material"));
            if (material >= 0 && static_cast<std::size_t>(material) < fileMaterials)
                model.meshMaterial[j] = static_cast<int>(material) + 1;
            const std::size_t n = static_cast<std::size_t>(mesh.vertexCount);
            if (mesh.vertices != nullptr) {
                mesh.animVertices = Alloc<float>(3 * n);
                std::memcpy(mesh.animVertices, mesh.vertices, sizeof(float) * 3 * n);
            }
            mesh.animNormals = Alloc<float>(3 * n);
            if (mesh.normals != nullptr)
                std::memcpy(mesh.animNormals, mesh.normals, sizeof(float) * 3 * n);
            mesh.boneCount = model.boneCount;
            mesh.boneMatrices = Alloc<Matrix>(static_cast<std::size_t>(model.boneCount));
            for (int b = 0; b < model.boneCount; ++b) mesh.boneMatrices[b] = Identity();
            ++j;
        }
    }
    return model;
}

// ---- animation sampling ----------------------------------------------------

enum class Interpolation { Linear, Step, Cubic, Invalid };

Interpolation InterpolationOf(const Json& sampler) {
    if (!sampler.Has("interpolation")) return Interpolation::Linear;
    const std::string v = sampler.At("interpolation").TextOr("");
    if (v == "LINEAR") return Interpolation::Linear;
    if (v == "STEP") return Interpolation::Step;
    if (v == "CUBICSPLINE") return Interpolation::Cubic;
    return Interpolation::Invalid;
}

enum class Path { Translation, Rotation, Scale };

struct Channel {
    long long node = -1;
    Path path = Path::Translation;
    Interpolation interpolation = Interpolation::Linear;
    Accessor input;
    Accessor output;
};

void Normalise4(float* q) {
    const float length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    if (length == 0.0f) return;
    for (int i = 0; i < 4; ++i) q[i] /= length;
}

// Samples one channel at `time` into `out` (3 or 4 floats); false when its
// data cannot be read.
bool PoseAtTime(const Channel& ch, float time, float* out) {
    const Accessor& in = ch.input;
    const Accessor& o = ch.output;
    if (!in.Readable() || in.count == 0 || in.components != 1 || in.type != kFloat) return false;
    if (!o.Readable() || o.type != kFloat) return false;
    const int width = o.components;
    if (width != 3 && width != 4) return true;
    const bool cubic = ch.interpolation == Interpolation::Cubic;
    const std::size_t keys = in.count;
    // Every key the interpolation may touch must exist in the output.
    if (o.count < (cubic ? 3 * keys : keys)) return false;
    auto element = [&](std::size_t e, float* v) {
        for (int c = 0; c < width; ++c) v[c] = o.F(e, c);
    };
    auto value = [&](std::size_t k, float* v) { element(cubic ? 3 * k + 1 : k, v); };
    if (keys == 1 || !(time >= in.F(0, 0))) {
        value(0, out);
        return true;
    }
    if (time >= in.F(keys - 1, 0)) {
        value(keys - 1, out);
        return true;
    }
    std::size_t k = 0;
    while (k + 1 < keys && !(in.F(k, 0) <= time && time < in.F(k + 1, 0))) ++k;
    if (k + 1 >= keys) {
        value(keys - 1, out);
        return true;
    }
    const float start = in.F(k, 0), end = in.F(k + 1, 0);
    const float tolerance = 1e-6f * std::max({1.0f, std::fabs(start), std::fabs(end)});
    if (std::fabs(end - start) <= tolerance || ch.interpolation == Interpolation::Step) {
        value(k, out);
        return true;
    }
    const float duration = std::max(end - start, 1e-6f);
    const float t = std::clamp((time - start) / duration, 0.0f, 1.0f);
    float a[4], b[4];
    if (cubic) {
        float m0[4], m1[4];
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
        const float h00 = 2 * t3 - 3 * t2 + 1, h10 = t3 - 2 * t2 + t, h01 = 3 * t2 - 2 * t3,
                    h11 = t3 - t2;
        for (int c = 0; c < width; ++c)
            out[c] = h00 * a[c] + h10 * duration * m0[c] + h01 * b[c] + h11 * duration * m1[c];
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
    if (dot < 0) {
        for (float& x : b) x = -x;
        dot = -dot;
    }
    if (std::fabs(dot) >= 1.0f) {
        std::memcpy(out, a, sizeof(float) * 4);
    } else if (dot > 0.95f) {
        for (int c = 0; c < 4; ++c) out[c] = a[c] + t * (b[c] - a[c]);
        Normalise4(out);
    } else {
        const float sinTheta = std::sqrt(1.0f - dot * dot);
        if (std::fabs(sinTheta) < 1e-6f) {
            for (int c = 0; c < 4; ++c) out[c] = 0.5f * a[c] + 0.5f * b[c];
        } else {
            const float theta = std::acos(dot);
            const float wa = std::sin((1.0f - t) * theta) / sinTheta;
            const float wb = std::sin(t * theta) / sinTheta;
            for (int c = 0; c < 4; ++c) out[c] = a[c] * wa + b[c] * wb;
        }
    }
    return true;
}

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
            const Json& sampler = samplers[static_cast<std::uint64_t>(
                Index(ch.At("sampler")) < 0 ? ~0ull : Index(ch.At("sampler")))];
            if (node < 0 || static_cast<std::size_t>(node) >= nodeCount ||
                sampler.type != Json::TypeObject)
                continue;
            Channel channel;
            channel.node = node;
            channel.interpolation = InterpolationOf(sampler);
            channel.input = doc.Resolve(Index(sampler.At("input")));
            channel.output = doc.Resolve(Index(sampler.At("output")));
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
            const Accessor& in = channel.input;
            if (in.Readable() && in.count > 0 && in.type == kFloat && in.components == 1) {
                const float last = in.F(in.count - 1, 0);
                if (last > duration) duration = last;
            } else {
                LogMessage(LogLevel::Warning, "MODEL: [%s] Failed to load input time", path);
            }
            if (keep) channels.push_back(channel);
        }
        if (a.At("name").type == Json::TypeText) CopyName(anim.name, a.At("name").text);
        if (!(duration <= kMaxAnimationSeconds)) {
            LogMessage(LogLevel::Warning,
                       "MODEL: [%s] Animation longer than 600 s, sampled up to 600 s", path);
            duration = static_cast<float>(kMaxAnimationSeconds);
        }
        anim.frameCount = static_cast<int>(1000.0f * duration / 17.0f) + 1;
        anim.framePoses = Alloc<Transform*>(static_cast<std::size_t>(anim.frameCount));

        // Which joint each node is, for the failure messages.
        std::vector<Trs> local(nodeCount);
        std::vector<Matrix> world(nodeCount);
        for (int f = 0; f < anim.frameCount; ++f) {
            const float time = static_cast<float>(f) * 17.0f / 1000.0f;
            for (std::size_t i = 0; i < nodeCount; ++i) local[i] = doc.localTrs[i];
            std::vector<bool> animated(nodeCount, false);
            for (const Channel& ch : channels) {
                float v[4];
                Trs& trs = local[static_cast<std::size_t>(ch.node)];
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
    if (out.find('\0') != std::string::npos) return false;
    if (out[0] == '/' || out[0] == '\\') return false;
    if (out.find(':') != std::string::npos) return false;  // drives and schemes
    std::size_t start = 0;
    while (start <= out.size()) {
        std::size_t end = out.find_first_of("/\\", start);
        if (end == std::string::npos) end = out.size();
        if (out.compare(start, end - start, "..") == 0 && end - start == 2) return false;
        start = end + 1;
    }
    return true;
}

Model ReadGltfModelBytes(const unsigned char* bytes, std::size_t size, const char* path,
                         bool loadTextures) {
    Document doc;
    if (!Open(bytes, size, path, doc)) return Model{};
    return ReadModel(doc, loadTextures);
}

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
    std::free(data);
    return model;
}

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
