/*
 * Reads a glTF or GLB file into an ImportedModel as static triangle meshes with materials,
 * textures and warnings. ImportGltf parses the JSON and tables, loads and validates the buffers,
 * converts the materials and walks the scene, where a node's primitives are read once into
 * Prepared and emitted once per instance. A Context carries the document, the target model and the
 * collected notes. The order matters: decoding needs loaded buffers, climbing to parents needs the
 * loop check in Validate, and Emit needs the materials. Lesser problems become warnings, while the
 * others stop the import with a sentence.
 */
#include "asset_pipeline/import_gltf.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <string_view>
#include <system_error>

#include "asset_pipeline/import_helpers.h"
#include "core/foundation/gltf_document.h"
#include "core/foundation/json.h"
#include "core/foundation/libm.h"
#include "core/foundation/path_text.h"
#include "core/rhi/image_edit.h"
#include "core/rhi/material_maps.h"

namespace quorin::core {

namespace import_detail {

namespace {

// The extension is compared as an exact glTF name; the label is the wording put in front of it in
// messages.
struct Label {
    const char* extension;
    const char* label;
};

// This table is only wording: an entry neither admits nor refuses a file. A name that is not
// listed is shown as it stands in the file.
constexpr Label Labels[] = {
    {"KHR_materials_specular", "especular"},
    {"KHR_materials_ior", "índice de refração"},
    {"KHR_materials_transmission", "transmissão (vidro)"},
    {"KHR_materials_volume", "volume"},
    {"KHR_materials_clearcoat", "verniz"},
    {"KHR_materials_sheen", "brilho de tecido"},
    {"KHR_materials_iridescence", "iridescência"},
    {"KHR_materials_anisotropy", "anisotropia"},
    {"KHR_materials_dispersion", "dispersão"},
    {"KHR_lights_punctual", "luzes"},
    {"KHR_materials_variants", "variantes de material"},
    {"KHR_texture_basisu", "texturas KTX2"},
    {"EXT_texture_webp", "texturas WebP"},
};

// Membership has two effects: AppendWarnings stays silent about these names, and ImportGltf lets a
// file through that requires them. A name belongs here only when the reading code handles it, or
// its content would be dropped without a word.
constexpr const char* Honoured[] = {
    "KHR_texture_transform", "KHR_materials_emissive_strength",
    "KHR_materials_unlit",   "KHR_materials_pbrSpecularGlossiness",
    "KHR_mesh_quantization", "EXT_mesh_gpu_instancing",
};

}  // namespace

// For example KHR_lights_punctual becomes "luzes (KHR_lights_punctual)", while an unlisted name
// comes back unchanged.
std::string ExtensionLabel(const std::string& extension) {
    for (const Label& label : Labels)
        if (extension == label.extension) return std::string(label.label) + " (" + extension + ")";
    return extension;
}

// Makes up a file name whose extension tells the image type, for DecodeKeeping. The declared MIME
// type wins over the bytes; the first bytes are looked at only when it names none of the four
// kinds, and the tail of the MIME type is the last resort. So image/webp without a known signature
// gives embutida.webp, and an empty type gives embutida.desconhecida.
std::string EmbeddedImageName(const std::string& mimeType, const std::uint8_t* bytes,
                              std::size_t size) {
    // Lower case serves only the comparisons; the last line cuts its suffix from the original
    // text.
    std::string mime = mimeType;
    for (char& c : mime)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (mime.find("png") != std::string::npos) return "embutida.png";
    // The short pattern matches image/jpeg as well as image/jpg.
    if (mime.find("jp") != std::string::npos) return "embutida.jpg";
    if (mime.find("bmp") != std::string::npos) return "embutida.bmp";
    if (mime.find("tga") != std::string::npos || mime.find("targa") != std::string::npos)
        return "embutida.tga";
    if (bytes != nullptr && size > 3 && bytes[0] == 0x89 && bytes[1] == 'P' && bytes[2] == 'N' &&
        bytes[3] == 'G')
        return "embutida.png";
    if (bytes != nullptr && size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8)
        return "embutida.jpg";
    if (bytes != nullptr && size >= 2 && bytes[0] == 'B' && bytes[1] == 'M') return "embutida.bmp";
    // A type without a slash, or with nothing after it as in "image/", has no suffix to use.
    const std::size_t slash = mimeType.rfind('/');
    if (slash == std::string::npos || slash + 1 >= mimeType.size()) return "embutida.desconhecida";
    return "embutida." + mimeType.substr(slash + 1);
}

}  // namespace import_detail

namespace {

using import_detail::FileName;

using gltf::Reference;

// The parsed file with its binary data. The lists buffers, loaded and bytes run in parallel by
// buffer index, and bytes only borrows: an entry points into buffers or, for the first buffer of a
// GLB, into the caller's file. The contents of buffers must therefore stay put after LoadBuffers.
struct Document {
    Json json;
    gltf::BinaryChunk bin;  // inside the caller's bytes
    bool glb = false;
    gltf::Tables tables;
    std::vector<std::vector<std::uint8_t>> buffers;
    std::vector<bool> loaded;
    std::vector<gltf::Bytes> bytes;  // what the accessor decoder reads, one per buffer
    std::vector<std::int64_t> parent;
};

// Anything but an array counts as 0, so a reference into a missing list is out of range.
std::size_t Count(const Json& root, std::string_view key) {
    const Json& array = root.At(key);
    return array.type == Json::TypeArray ? array.items.size() : 0;
}

// A member that is missing or of another type takes the fallback, which lets callers pass the glTF
// default.
float Number(const Json& value, float fallback) {
    return value.type == Json::TypeNumber ? static_cast<float>(value.number) : fallback;
}

int DecodeBase64Char(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Exactly `size` bytes from the base64 text; false on a bad character or short text.
bool DecodeBase64(std::string_view text, std::size_t size, std::vector<std::uint8_t>& out) {
    // Bits enter the buffer six at a time and leave eight at a time. For TWFu, T (19) and W (22)
    // give 1238 in 12 bits; shifted right by 4 that is 77, and the 4 bits left over start the next
    // byte. Used bits are masked off or shifted out at the top, and text beyond the last byte
    // needed is not looked at.
    out.assign(size, 0);
    std::uint32_t buffer = 0;
    int bits = 0;
    std::size_t at = 0;
    for (std::size_t i = 0; i < size; ++i) {
        while (bits < 8) {
            if (at >= text.size()) return false;
            const int value = DecodeBase64Char(text[at++]);
            if (value < 0) return false;
            buffer = (buffer << 6) | static_cast<std::uint32_t>(value);
            bits += 6;
        }
        out[i] = static_cast<std::uint8_t>((buffer >> (bits - 8)) & 0xFF);
        bits -= 8;
    }
    return true;
}

// The -1 marks a character that is no hex digit, which lets DecodeUri keep a stray percent sign.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

namespace import_detail {

// Percent escapes become raw bytes, so a%20b becomes "a b" and %C3%A1 yields the two UTF-8 bytes
// of one letter. A percent sign without two hex digits after it is copied as it stands.
std::string DecodeUri(const std::string& uri) {
    std::string out;
    for (std::size_t i = 0; i < uri.size(); ++i) {
        if (uri[i] == '%' && i + 2 < uri.size()) {
            const int high = HexValue(uri[i + 1]);
            const int low = HexValue(uri[i + 2]);
            if (high >= 0 && low >= 0) {
                out.push_back(static_cast<char>(high * 16 + low));
                // Together with the loop's own step this passes the three characters of the
                // escape.
                i += 2;
                continue;
            }
        }
        out.push_back(uri[i]);
    }
    return out;
}

}  // namespace import_detail

namespace {

// Backslashes are turned after decoding, so an escaped %5C is turned too. An absolute path
// replaces the folder when the two are joined, which is why callers with a jail test the joined
// path and not the URI.
std::filesystem::path UriPath(const std::filesystem::path& folder, const std::string& uri) {
    std::string decoded = import_detail::DecodeUri(uri);
    std::replace(decoded.begin(), decoded.end(), '\\', '/');
    return folder / import_detail::PathFromUtf8(decoded);
}

// Each node's parent, from the children lists the tables have checked.
void ReadParents(Document& doc) {
    // A node that no list names keeps -1 and counts as a root. If only node 0 has children, [1,
    // 2], the result is -1, 0, 0. When two nodes list the same child the later one wins here;
    // ImportNode refuses such a node if the walk reaches it a second time.
    const Json& nodes = doc.json.At("nodes");
    doc.parent.assign(nodes.items.size(), -1);
    for (std::size_t n = 0; n < nodes.items.size(); ++n)
        for (const Json& child : nodes.items[n].At("children").items)
            doc.parent[static_cast<std::size_t>(child.IntOr(0))] = static_cast<std::int64_t>(n);
}

// Loads every buffer; 0 or a result number.
// Loads every buffer; false with the person's sentence naming the file when
// one is missing, cut short or cannot be read.
bool LoadBuffers(Document& doc, const std::filesystem::path& folder,
                 const std::filesystem::path& jail, ImportedModel& model, const std::string& file,
                 std::string& error) {
    const Json& buffers = doc.json.At("buffers");
    const std::vector<std::uint64_t>& sizes = doc.tables.bufferLengths;
    // All lists get their full size up front and are filled by index; a buffer that receives no
    // data stays unloaded with an empty range.
    doc.buffers.resize(sizes.size());
    doc.loaded.assign(sizes.size(), false);
    doc.bytes.assign(sizes.size(), gltf::Bytes{});
    const std::string missing = "Os dados binários de " + file +
                                " não foram encontrados; o arquivo .bin precisa estar ao lado do "
                                "glTF.";
    const std::string cut = "Os dados binários de " + file +
                            " estão cortados: há menos bytes do que o glTF declara; copie ou "
                            "exporte o modelo de novo.";
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const std::uint64_t size = sizes[i];
        const Json& uri = buffers[i].At("uri");
        // Without a URI only the first buffer of a GLB has data, in the BIN chunk. Other such
        // buffers stay unloaded without an error: ViewData gives null for them, and indices stored
        // there read as zeros.
        if (uri.type != Json::TypeText) {
            if (i == 0 && doc.glb && doc.bin.present) {
                // The chunk may be longer than declared because of its padding, so only a shorter
                // one is an error.
                if (doc.bin.size < size) {
                    error = cut;
                    return false;
                }
                // Read in place: the file's bytes outlive the import.
                doc.bytes[0] = {doc.bin.data, static_cast<std::size_t>(size)};
                doc.loaded[0] = true;
            }
            continue;
        }
        const std::string& text = uri.text;
        if (text.compare(0, 5, "data:") == 0) {
            const std::size_t marker = text.find(";base64,");
            if (marker == std::string::npos) {
                error = "Os dados binários embutidos em " + file +
                        " não estão em base64, a única forma embutida que o importador lê.";
                return false;
            }
            // Tested before DecodeBase64, which allocates the declared size before it reads any
            // text.
            if (size > 268435456) {
                error = "Os dados binários embutidos em " + file +
                        " passam de 256 MB; exporte-os num arquivo .bin ao lado do glTF.";
                return false;
            }
            // The 8 skips the marker ";base64," itself, so decoding starts at the first character
            // of the data.
            if (!DecodeBase64(std::string_view(text).substr(marker + 8), size, doc.buffers[i])) {
                error = "Os dados binários embutidos em " + file +
                        " estão cortados ou danificados: o base64 não traz os bytes que o glTF "
                        "declara.";
                return false;
            }
        } else {
            if (text.find("://") != std::string::npos) {
                error = "Os dados binários de " + file +
                        " estão num endereço da internet; o importador só lê o arquivo .bin ao "
                        "lado do glTF.";
                return false;
            }
            // The jail test comes before the file is opened, and a path outside gets the same
            // message as a missing file.
            const std::filesystem::path path = UriPath(folder, text);
            if (!jail.empty() && !import_detail::InsideFolder(path, jail)) {
                error = missing;
                return false;
            }
            std::vector<std::uint8_t> bytes;
            std::string ignored;
            if (!ReadFileBytes(path, bytes, ignored)) {
                error = missing;
                return false;
            }
            model.NoteRead(path);
            // A declared length of 0 keeps the whole file. Otherwise a longer file is cut to the
            // declared length, so 1000 bytes for a declared 960 leave 960.
            if (size != 0) {
                if (bytes.size() < size) {
                    error = cut;
                    return false;
                }
                bytes.resize(size);
            }
            doc.buffers[i] = std::move(bytes);
        }
        doc.loaded[i] = true;
        // The pointer is taken last, once the vector holds its final contents, since a later
        // resize could leave it dangling.
        doc.bytes[i] = {doc.buffers[i].data(), doc.buffers[i].size()};
    }
    return true;
}

// A JSON text that opens more objects, lists or texts than it closes: the
// file ends in the middle, as a copy or download cut short does.
bool EndsInTheMiddle(std::string_view text) {
    // Brackets inside quoted texts must not count, and a quote after a backslash does not end a
    // text. The input {"a":[1, ends at depth 2 and counts as cut, as does a text left open. A
    // surplus closing bracket means the file is malformed rather than cut, so the answer is false
    // at once.
    int depth = 0;
    bool inText = false;
    bool escaped = false;
    for (const char c : text) {
        if (inText) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inText = false;
            }
        } else if (c == '"') {
            inText = true;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            if (--depth < 0) return false;
        }
    }
    return inText || depth > 0;
}

// What is wrong with a file that the container and table checks refused, in
// words: the result numbers tell a person nothing.
std::string ParseProblem(int code, const std::vector<std::uint8_t>& bytes, bool glb,
                         const std::filesystem::path& path) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::string extension = Utf8Of(path.extension());
    // The unsigned char parameter matters: std::tolower is undefined for negative values other
    // than EOF.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    switch (code) {
        case gltf::DataTooShort:
            return "o arquivo está cortado, termina antes do tamanho que o cabeçalho GLB declara";
        case gltf::UnknownFormat:
            return "é um GLB de uma versão que o importador não conhece; exporte como glTF 2.0";
        case gltf::Legacy:
            return "é um glTF 1.0, que o importador não lê; exporte como glTF 2.0";
        case gltf::InvalidJson:
            // The order of these tests matters: an empty file would otherwise be called invalid
            // JSON, and a .glb file without the container mark would be judged as ordinary text.
            if (bytes.empty()) return "o arquivo está vazio";
            if (glb) return "o texto JSON de dentro do GLB está danificado";
            if (extension == ".glb") return "o arquivo não é um GLB (não começa com a marca glTF)";
            if (EndsInTheMiddle(text))
                return "o texto JSON termina no meio, o arquivo está cortado";
            return "o texto não é um JSON válido";
        default:
            return "o conteúdo não segue o formato glTF 2.0 (uma tabela ou referência inválida)";
    }
}

// The bytes behind a buffer view, or null when its buffer was not loaded.
const std::uint8_t* ViewData(const Document& doc, std::int64_t view) {
    // A negative view means none; any other must already be a valid index into the views. The
    // pointer is borrowed from the loaded buffer, and callers take the length from the same view.
    if (view < 0) return nullptr;
    const gltf::BufferView& v = doc.tables.views[static_cast<std::size_t>(view)];
    const gltf::Bytes& bytes = doc.bytes[static_cast<std::size_t>(v.buffer)];
    if (!doc.loaded[static_cast<std::size_t>(v.buffer)] || bytes.size < v.offset + v.length)
        return nullptr;
    return bytes.data + v.offset;
}

// Every range lies inside its view and buffer.
bool Validate(const Document& doc) {
    // Ranges are measured against the declared buffer lengths, which LoadBuffers has made sure the
    // loaded data reaches.
    const gltf::Tables& tables = doc.tables;
    for (std::size_t view = 0; view < tables.views.size(); ++view)
        if (!gltf::ViewFits(tables, view, tables.bufferLengths)) return false;
    for (std::size_t accessor = 0; accessor < tables.accessors.size(); ++accessor)
        if (!gltf::AccessorFits(tables, accessor, tables.bufferLengths)) return false;
    for (const Json& mesh : doc.json.At("meshes").items)
        for (const Json& primitive : mesh.At("primitives").items) {
            const std::int64_t indices =
                Reference(primitive.At("indices"), doc.tables.accessors.size());
            if (indices < 0) continue;
            const gltf::Accessor& a = doc.tables.accessors[static_cast<std::size_t>(indices)];
            // Indices must be single unsigned numbers of 8, 16 or 32 bits (5121, 5123, 5125). A
            // primitive without them is accepted, and PreparePrimitive numbers its vertices in
            // order.
            if (a.components != 1 ||
                (a.componentType != 5121 && a.componentType != 5123 && a.componentType != 5125))
                return false;
        }
    // A node that is its own ancestor would make the world transform endless.
    const std::size_t nodes = doc.parent.size();
    // The longest chain without a loop among N nodes has N - 1 steps, so passing N proves a loop:
    // two nodes that are each other's parent reach step 3 and fail. WorldMatrix climbs the same
    // chain without a counter and depends on this test.
    for (std::size_t n = 0; n < nodes; ++n) {
        std::int64_t at = doc.parent[n];
        std::size_t steps = 0;
        while (at >= 0) {
            if (++steps > nodes) return false;
            at = doc.parent[static_cast<std::size_t>(at)];
        }
    }
    return true;
}

// Every component of every element as floats; empty when the data is missing.
std::vector<float> Unpack(const Document& doc, std::int64_t index) {
    std::vector<float> out;
    if (index >= 0) gltf::UnpackFloats(doc.tables, doc.bytes, static_cast<std::size_t>(index), out);
    return out;
}

// The accessor's floats only when it has exactly this shape.
std::vector<float> Stream(const Document& doc, std::int64_t index, std::uint64_t count,
                          int components) {
    // Absent, wrongly shaped and unreadable data all come back as an empty vector, so callers need
    // a single test. An optional stream of the wrong length is thus dropped instead of being read
    // out of step with the vertices.
    if (index < 0) return {};
    const gltf::Accessor& a = doc.tables.accessors[static_cast<std::size_t>(index)];
    if (a.count != count || a.components != components) return {};
    std::vector<float> out = Unpack(doc, index);
    if (out.size() != count * static_cast<std::uint64_t>(components)) return {};
    return out;
}

using Matrix = std::array<float, 16>;  // column-major, translation in 12..14

Matrix Identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

// The element at a given column and row sits at col * 4 + row. The product applies b first and a
// second, so a parent's matrix goes on the left.
Matrix Multiply(const Matrix& a, const Matrix& b) {
    Matrix out{};
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a[static_cast<std::size_t>(k * 4 + row)] *
                       b[static_cast<std::size_t>(col * 4 + k)];
            out[static_cast<std::size_t>(col * 4 + row)] = sum;
        }
    return out;
}

// Translation times rotation times scale, so each scale factor multiplies a whole column. The
// quaternion is x, y, z, w and is taken as unit length, not normalised here. A quarter turn about
// z, (0, 0, 0.7071, 0.7071), gives m[0] = 0 and m[1] = 1, which turns the x axis into y.
Matrix Compose(const float t[3], const float q[4], const float s[3]) {
    const float qx = q[0], qy = q[1], qz = q[2], qw = q[3];
    Matrix m{};
    m[0] = (1 - 2 * qy * qy - 2 * qz * qz) * s[0];
    m[1] = (2 * qx * qy + 2 * qz * qw) * s[0];
    m[2] = (2 * qx * qz - 2 * qy * qw) * s[0];
    m[4] = (2 * qx * qy - 2 * qz * qw) * s[1];
    m[5] = (1 - 2 * qx * qx - 2 * qz * qz) * s[1];
    m[6] = (2 * qy * qz + 2 * qx * qw) * s[1];
    m[8] = (2 * qx * qz + 2 * qy * qw) * s[2];
    m[9] = (2 * qy * qz - 2 * qx * qw) * s[2];
    m[10] = (1 - 2 * qx * qx - 2 * qy * qy) * s[2];
    m[12] = t[0];
    m[13] = t[1];
    m[14] = t[2];
    m[15] = 1;
    return m;
}

// A full matrix of 16 numbers wins over the separate parts. Each part counts only with its exact
// length and otherwise stays neutral: no move, no turn, size 1. Inside a part, an entry that is
// not a number takes the same neutral value.
Matrix LocalMatrix(const Json& node) {
    const Json& matrix = node.At("matrix");
    if (matrix.type == Json::TypeArray && matrix.items.size() == 16) {
        Matrix m{};
        for (std::size_t i = 0; i < 16; ++i) m[i] = Number(matrix.items[i], 0.0f);
        return m;
    }
    float t[3] = {0, 0, 0}, q[4] = {0, 0, 0, 1}, s[3] = {1, 1, 1};
    const Json& translation = node.At("translation");
    const Json& rotation = node.At("rotation");
    const Json& scale = node.At("scale");
    if (translation.items.size() == 3)
        for (std::size_t i = 0; i < 3; ++i) t[i] = Number(translation.items[i], 0.0f);
    if (rotation.items.size() == 4)
        for (std::size_t i = 0; i < 4; ++i) q[i] = Number(rotation.items[i], i == 3 ? 1.0f : 0.0f);
    if (scale.items.size() == 3)
        for (std::size_t i = 0; i < 3; ++i) s[i] = Number(scale.items[i], 1.0f);
    return Compose(t, q, s);
}

// The state of one import, passed through the steps that build the model. ImportGltf fills it by
// position, so adding or moving a field means changing that list as well.
struct Context {
    Document doc;
    std::filesystem::path folder;
    std::filesystem::path jail;  // unpack folder of a model from a ZIP, else empty
    ImportedModel& model;
    std::string fileName;
    // Keeps -1 for an image that failed, so it is tried and reported once however many materials
    // use it.
    std::map<std::int64_t, std::int32_t> textureOfImage;
    std::vector<std::string> failedTextures;
    // A set, because a mesh placed by several nodes would otherwise be listed again for each; it
    // also sorts the names in the warning.
    std::set<std::string> leftOut;
    std::vector<std::string> convertedMaterials;
    std::set<std::int64_t> extraUvSets;
    std::uint64_t instances = 0;
    // The running total with instances counted, held against GltfTriangleLimit.
    std::uint64_t triangles = 0;
    // One flag a node, set when ImportNode enters it, to catch a node reached twice.
    std::vector<bool> visited;
    bool anyVisited = false;
};

// The negated comparison makes NaN, which fails every ordering test, come out as low.
float Clamp(float value, float low, float high) {
    if (!(value >= low)) return low;
    return value > high ? high : value;
}

// Returns the texture's place in model.textures, or -1 with a note in failedTextures, so a bad
// image does not stop the import. The picture comes from a separate file, a data URI or a buffer
// view, tested in that order. The index must already be valid for the images list.
std::int32_t LoadImage(Context& context, std::int64_t imageIndex) {
    const auto known = context.textureOfImage.find(imageIndex);
    if (known != context.textureOfImage.end()) return known->second;
    const Json& image = context.doc.json.At("images")[static_cast<std::uint64_t>(imageIndex)];
    const Json& uri = image.At("uri");
    const std::string mime = image.At("mimeType").TextOr("");
    std::string name;
    std::string error;
    Image decoded;
    std::vector<std::uint8_t> kept;
    std::filesystem::path file;  // a separate image file, else empty
    if (uri.type == Json::TypeText && uri.text.compare(0, 5, "data:") != 0) {
        file = UriPath(context.folder, uri.text);
        name = FileName(file);
        // A path outside the jail is reported like an unreadable file and is not opened.
        if (!context.jail.empty() && !import_detail::InsideFolder(file, context.jail))
            error = "Não foi possível ler: " + name;
        else
            decoded = import_detail::ReadKeeping(file, error, kept);
    } else if (uri.type == Json::TypeText) {
        const std::string& text = uri.text;
        const std::size_t comma = text.find(',');
        if (comma == std::string::npos) {
            error = "a URI de dados não tem o separador vírgula";
        } else {
            const std::size_t semicolon = text.find(';');
            // npos is the largest value, so without a semicolon the comma ends the type. In
            // data:image/png;base64, the semicolon is at 14, and the nine characters from 5 on
            // give image/png.
            const std::size_t mimeEnd = std::min(semicolon, comma);
            const std::string dataMime = text.substr(5, mimeEnd - 5);
            std::string_view payload = std::string_view(text).substr(comma + 1);
            std::size_t k = payload.size();
            while (k > 0 && payload[k - 1] == '=') --k;
            // Four characters carry three bytes once the padding is left out: TWE= leaves 3
            // characters and 3 * 3 / 4 = 2 bytes. Counting the padding would make DecodeBase64 run
            // into the equals sign, which it refuses.
            const std::size_t size = k * 3 / 4;
            std::vector<std::uint8_t> bytes;
            if (size == 0 || !DecodeBase64(payload, size, bytes)) {
                error = "os dados base64 da imagem não puderam ser decodificados";
            } else {
                name = import_detail::EmbeddedImageName(dataMime, bytes.data(), bytes.size());
                decoded =
                    import_detail::DecodeKeeping(name, bytes.data(), bytes.size(), error, kept);
            }
        }
    } else {
        const std::int64_t view =
            Reference(image.At("bufferView"), context.doc.tables.views.size());
        if (view < 0) {
            error = "a imagem não tem URI nem buffer";
        } else {
            const std::uint8_t* data = ViewData(context.doc, view);
            const std::uint64_t size =
                context.doc.tables.views[static_cast<std::size_t>(view)].length;
            if (data == nullptr) {
                error = "o buffer da imagem não foi carregado";
            } else {
                name = import_detail::EmbeddedImageName(mime, data, size);
                decoded = import_detail::DecodeKeeping(name, data, size, error, kept);
            }
        }
    }
    std::int32_t index = -1;
    if (decoded.data != nullptr) {
        ImportedTexture texture;
        texture.name = name.empty() ? "embutida.png" : name;
        texture.image = decoded;
        texture.encoded = std::move(kept);
        texture.file = file;
        // Only a separate file is noted as read; an embedded picture has no path of its own.
        if (!file.empty()) context.model.NoteRead(file);
        context.model.textures.push_back(std::move(texture));
        index = static_cast<std::int32_t>(context.model.textures.size() - 1);
    } else {
        // Some errors occur before a name is known, so the label falls back to the image's own
        // name and then to fixed words.
        std::string label = name;
        if (label.empty()) label = image.At("name").TextOr("sem nome");
        if (label.empty()) label = "sem nome";
        context.failedTextures.push_back(label + " (" + error + ")");
    }
    context.textureOfImage[imageIndex] = index;
    return index;
}

// Any broken link on the way from the texture info through the texture to the image returns the
// slot with no texture set, and callers test for texture >= 0. The number is filled in only after
// the image has loaded.
TextureSlot ReadSlot(Context& context, const Json& info) {
    TextureSlot slot;
    if (info.type != Json::TypeObject) return slot;
    const std::int64_t textureIndex =
        Reference(info.At("index"), Count(context.doc.json, "textures"));
    if (textureIndex < 0) return slot;
    const Json& texture = context.doc.json.At("textures")[static_cast<std::uint64_t>(textureIndex)];
    const std::int64_t image = Reference(texture.At("source"), Count(context.doc.json, "images"));
    // KTX2 and WebP textures name their image inside an extension and may leave out the plain
    // source, which ends up here.
    if (image < 0) {
        context.failedTextures.push_back(
            texture.At("name").TextOr("textura") +
            " (só em WebP ou KTX2, formatos que o importador não decodifica)");
        return slot;
    }
    const std::int32_t index = LoadImage(context, image);
    if (index < 0) return slot;
    slot.texture = index;
    std::int64_t set = info.At("texCoord").IntOr(0);
    const Json& transform = info.At("extensions").At("KHR_texture_transform");
    // The transform extension may carry its own texCoord, which then takes the place of the outer
    // one.
    if (transform.type == Json::TypeObject && transform.At("texCoord").type == Json::TypeNumber)
        set = transform.At("texCoord").IntOr(0);
    // PreparePrimitive reads only sets 0 and 1, so any other falls back to the first and is
    // remembered for a warning.
    if (set > 1 || set < 0) {
        context.extraUvSets.insert(set);
        set = 0;
    }
    slot.uvSet = static_cast<std::uint32_t>(set);
    if (transform.type == Json::TypeObject) {
        const Json& offset = transform.At("offset");
        const Json& scale = transform.At("scale");
        const float ox = Number(offset[0], 0.0f), oy = Number(offset[1], 0.0f);
        const float sx = Number(scale[0], 1.0f), sy = Number(scale[1], 1.0f);
        const float r = Number(transform.At("rotation"), 0.0f);
        const float c = quorin_libm_cosf(r), s = quorin_libm_sinf(r);
        // Two rows of three that scale first, then rotate, then shift: u' = sx*c*u + sy*s*v + ox
        // and v' = -sx*s*u + sy*c*v + oy. Scale (2, 2) with offset (0.5, 0) and no rotation gives
        // 2, 0, 0.5, 0, 2, 0.
        slot.transform = {sx * c, sy * s, ox, -sx * s, sy * c, oy};
    }
    const std::int64_t sampler =
        Reference(texture.At("sampler"), Count(context.doc.json, "samplers"));
    // A 0 stands for a filter the file leaves open, and wrapping starts as repeat, the glTF
    // default.
    slot.magFilter = 0;
    slot.minFilter = 0;
    slot.wrapS = slot.wrapT = SamplerRepeat;
    if (sampler >= 0) {
        const Json& s = context.doc.json.At("samplers")[static_cast<std::uint64_t>(sampler)];
        const std::int64_t mag = s.At("magFilter").IntOr(0);
        const std::int64_t min = s.At("minFilter").IntOr(0);
        const std::int64_t wrapS = s.At("wrapS").IntOr(10497);
        const std::int64_t wrapT = s.At("wrapT").IntOr(10497);
        // Codes outside the glTF sets are ignored and the defaults stay. Magnifying allows only
        // nearest (9728) and linear (9729); minifying also takes the four mipmap modes, 9984 to
        // 9987.
        if (mag == 9728 || mag == 9729) slot.magFilter = static_cast<std::uint16_t>(mag);
        if (min == 9728 || min == 9729 || (min >= 9984 && min <= 9987))
            slot.minFilter = static_cast<std::uint16_t>(min);
        // 33071 clamps to the edge and 33648 mirrors; 10497, repeat, is already set.
        if (wrapS == 33071 || wrapS == 33648) slot.wrapS = static_cast<std::uint16_t>(wrapS);
        if (wrapT == 33071 || wrapT == 33648) slot.wrapT = static_cast<std::uint16_t>(wrapT);
    }
    return slot;
}

// Rewrites a specular-glossiness material as metal and roughness: the diffuse colour becomes the
// base colour, metallic is 0 and roughness is 1 minus glossiness. The specular colour is not read,
// and the material's name is kept so that AppendWarnings can say so. A texture that carries
// glossiness needs a new picture, made below.
void ConvertSpecularGlossiness(Context& context, const Json& sg, SurfaceMaterial& surface,
                               const std::string& name) {
    const Json& diffuse = sg.At("diffuseFactor");
    for (std::size_t i = 0; i < 4; ++i)
        surface.baseColor[i] = Clamp(Number(diffuse[i], 1.0f), 0.0f, 1.0f);
    surface.slots[SlotBaseColor] = ReadSlot(context, sg.At("diffuseTexture"));
    surface.metallic = 0.0f;
    const float g = Clamp(Number(sg.At("glossinessFactor"), 1.0f), 0.0f, 1.0f);
    surface.roughness = 1.0f - g;
    const TextureSlot slot = ReadSlot(context, sg.At("specularGlossinessTexture"));
    if (slot.texture >= 0) {
        const ImportedTexture& source =
            context.model.textures[static_cast<std::size_t>(slot.texture)];
        // Works on a copy, because the source stays in model.textures and other slots may use it.
        Image copy = CopyImage(source.image);
        if (copy.format != PIXELFORMAT_UNCOMPRESSED_R8G8B8A8)
            ConvertImage(&copy, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
        if (copy.data != nullptr && copy.format == PIXELFORMAT_UNCOMPRESSED_R8G8B8A8) {
            auto* pixels = static_cast<std::uint8_t*>(copy.data);
            const std::size_t count =
                static_cast<std::size_t>(copy.width) * static_cast<std::size_t>(copy.height);
            for (std::size_t i = 0; i < count; ++i) {
                const float a = pixels[4 * i + 3];
                pixels[4 * i] = 0;
                // Glossiness sits in alpha, while glTF takes roughness from green and metalness
                // from blue. With a factor g of 0.5, an alpha of 51 gives 1 - 51 * 0.5 / 255 =
                // 0.9.
                pixels[4 * i + 1] = import_detail::Byte(1.0f - a * g / 255.0f);
                pixels[4 * i + 2] = 0;
                pixels[4 * i + 3] = 255;
            }
            ImportedTexture texture;
            // The reference source points into model.textures, so its name must be read before the
            // push_back below, which can move the list.
            texture.name = source.name + " (rugosidade)";
            texture.image = copy;
            context.model.textures.push_back(std::move(texture));
            // Keeps the UV set, transform and sampler of the original slot and replaces only the
            // texture number.
            surface.slots[SlotMetallicRoughness] = slot;
            surface.slots[SlotMetallicRoughness].texture =
                static_cast<std::int32_t>(context.model.textures.size() - 1);
            // The glossiness factor is already worked into the pixels, and glTF multiplies factor
            // and texture, so leaving 1 - g here would count it twice.
            surface.roughness = 1.0f;
        } else {
            // This copy is not handed to the model, so it has to be released here.
            FreeImage(copy);
        }
    }
    context.convertedMaterials.push_back(name);
}

// Pushes one entry per glTF material in file order, since primitives keep the glTF number and Emit
// uses it directly as an index into model.materials. It has to run before WalkScene, because Emit
// looks up the normal map there.
void ConvertMaterials(Context& context) {
    const Json& materials = context.doc.json.At("materials");
    for (std::size_t i = 0; i < materials.items.size(); ++i) {
        const Json& m = materials.items[i];
        ImportedMaterial material;
        material.name = m.At("name").TextOr("");
        if (material.name.empty()) material.name = "material " + std::to_string(i + 1);
        SurfaceMaterial& s = material.surface;
        s = SurfaceMaterial{};
        const std::string mode = m.At("alphaMode").TextOr("OPAQUE");
        // Any other mode word counts as opaque.
        s.alphaMode = mode == "MASK"    ? AlphaModeMask
                      : mode == "BLEND" ? AlphaModeBlend
                                        : AlphaModeOpaque;
        s.doubleSided = m.At("doubleSided").BoolOr(false);
        // The presence of the extension is the whole message, so even an empty object makes the
        // material unlit.
        s.unlit = m.At("extensions").At("KHR_materials_unlit").type != Json::TypeNull;
        s.alphaCutoff = Clamp(Number(m.At("alphaCutoff"), 0.5f), 0.0f, 1.0f);
        const Json& pbr = m.At("pbrMetallicRoughness");
        const Json& sg = m.At("extensions").At("KHR_materials_pbrSpecularGlossiness");
        // Exporters write a metallic-roughness block beside the extension as a
        // fallback for readers that lack it; a reader that has it uses it.
        if (sg.type == Json::TypeObject) {
            ConvertSpecularGlossiness(context, sg, s, material.name);
        } else if (pbr.type == Json::TypeObject) {
            const Json& base = pbr.At("baseColorFactor");
            for (std::size_t c = 0; c < 4; ++c)
                s.baseColor[c] = Clamp(Number(base[c], 1.0f), 0.0f, 1.0f);
            s.metallic = Clamp(Number(pbr.At("metallicFactor"), 1.0f), 0.0f, 1.0f);
            s.roughness = Clamp(Number(pbr.At("roughnessFactor"), 1.0f), 0.0f, 1.0f);
            s.slots[SlotBaseColor] = ReadSlot(context, pbr.At("baseColorTexture"));
            s.slots[SlotMetallicRoughness] = ReadSlot(context, pbr.At("metallicRoughnessTexture"));
        }
        s.slots[SlotNormal] = ReadSlot(context, m.At("normalTexture"));
        // The scale belongs to the texture info, so it is read only when the texture itself could
        // be used; the occlusion strength below follows the same rule.
        if (s.slots[SlotNormal].texture >= 0)
            s.normalScale = Number(m.At("normalTexture").At("scale"), 1.0f);
        s.slots[SlotOcclusion] = ReadSlot(context, m.At("occlusionTexture"));
        if (s.slots[SlotOcclusion].texture >= 0)
            s.occlusionStrength =
                Clamp(Number(m.At("occlusionTexture").At("strength"), 1.0f), 0.0f, 1.0f);
        const float strength = Number(
            m.At("extensions").At("KHR_materials_emissive_strength").At("emissiveStrength"), 1.0f);
        const Json& emissive = m.At("emissiveFactor");
        // The strength is multiplied in before the clamp, so light above 1 survives: a factor of
        // 0.5 with strength 10 gives 5.
        for (std::size_t c = 0; c < 3; ++c)
            s.emissive[c] = Clamp(Number(emissive[c], 0.0f) * strength, 0.0f, 100000.0f);
        s.slots[SlotEmissive] = ReadSlot(context, m.At("emissiveTexture"));
        context.model.materials.push_back(std::move(material));
    }
}

// One primitive read once in its own space, emitted once per instance.
struct Prepared {
    // Stays false for a primitive that was left out, which Emit then skips without an error.
    bool emit = false;
    std::string name;
    // The glTF material number, or -1 for none.
    std::int32_t material = -1;
    bool skinned = false;
    // Flat arrays with 3, 3, 4, 2 and 2 floats a vertex; in a primitive to be emitted, all but the
    // positions may be empty.
    std::vector<float> positions, normals, tangents, uv0, uv1;
    std::vector<std::uint8_t> colors;
    // A plain triangle list, with strips and fans already unrolled.
    std::vector<std::uint32_t> triangles;
};

// Returns true with emit still false when the primitive is merely left out, and false when the
// whole import must stop. Everything stays in the mesh's own space, so that Emit can reuse the
// result for each instance.
bool PreparePrimitive(Context& context, const Json& mesh, std::size_t meshIndex,
                      std::size_t primitiveIndex, const std::vector<float>& weights, bool skinned,
                      Prepared& out, std::string& error) {
    const Document& doc = context.doc;
    const Json& primitives = mesh.At("primitives");
    const Json& primitive = primitives[primitiveIndex];
    std::string name = mesh.At("name").TextOr("");
    if (name.empty()) name = "malha " + std::to_string(meshIndex + 1);
    const std::int64_t mode = primitive.At("mode").IntOr(4);
    // 4, 5 and 6 are a triangle list, strip and fan; points and lines have no surface to import
    // and are only noted.
    if (mode != 4 && mode != 5 && mode != 6) {
        context.leftOut.insert(name + " (pontos ou linhas)");
        return true;
    }
    // This refusal is the reason ImportGltf lets Draco pass among the required extensions: the
    // error then names the mesh that uses it.
    if (primitive.At("extensions").At("KHR_draco_mesh_compression").type != Json::TypeNull) {
        error = name + " em " + context.model.name +
                " usa compressão Draco, que o importador não lê; exporte sem compressão.";
        return false;
    }
    const Json& attributes = primitive.At("attributes");
    const std::size_t accessors = doc.tables.accessors.size();
    const std::int64_t position = Reference(attributes.At("POSITION"), accessors);
    // This also makes n at least 1 from here on, so the zeros that stand in for unreadable indices
    // below are still within range.
    if (position < 0 || doc.tables.accessors[static_cast<std::size_t>(position)].count == 0) {
        context.leftOut.insert(name + " (sem POSITION)");
        return true;
    }
    const std::uint64_t n = doc.tables.accessors[static_cast<std::size_t>(position)].count;
    out.positions = Stream(doc, position, n, 3);
    if (out.positions.empty()) {
        error = "Não foi possível ler as posições de " + name + " em " + context.model.name + ".";
        return false;
    }
    const std::int64_t normal = Reference(attributes.At("NORMAL"), accessors);
    const std::int64_t tangent = Reference(attributes.At("TANGENT"), accessors);
    out.normals = Stream(doc, normal, n, 3);
    out.tangents = Stream(doc, tangent, n, 4);

    // Bakes the morph targets into the static pose by adding delta times weight: a y offset of 2
    // at weight 0.5 raises y by 1. Targets beyond the list of weights do not count. Normals and
    // tangents may lose their unit length here, which Emit restores.
    const Json& targets = primitive.At("targets");
    for (std::size_t i = 0; i < targets.items.size() && i < weights.size(); ++i) {
        const float w = weights[i];
        if (w == 0.0f) continue;
        const Json& target = targets.items[i];
        struct Part {
            const char* key;
            std::vector<float>* values;
            std::size_t width;
        } parts[] = {{"POSITION", &out.positions, 3},
                     {"NORMAL", &out.normals, 3},
                     {"TANGENT", &out.tangents, 4}};
        // Deltas are three wide even for TANGENT, whose fourth number is a handedness sign and
        // must stay as it is; hence the separate width for the target array.
        for (const Part& part : parts) {
            // A delta needs a base stream to be added to, so targets cannot bring in normals or
            // tangents that the primitive lacks.
            if (part.values->empty()) continue;
            const std::vector<float> delta =
                Stream(doc, Reference(target.At(part.key), accessors), n, 3);
            if (delta.empty()) continue;
            for (std::uint64_t v = 0; v < n; ++v)
                for (std::size_t c = 0; c < 3; ++c)
                    (*part.values)[static_cast<std::size_t>(v) * part.width + c] +=
                        delta[static_cast<std::size_t>(v) * 3 + c] * w;
        }
    }
    // Only a mesh with several primitives gets a suffix: the second of three ends in "(2 de 3)".
    const std::size_t count = primitives.items.size();
    if (count > 1)
        name += " (" + std::to_string(primitiveIndex + 1) + " de " + std::to_string(count) + ")";
    out.name = name;
    const std::int64_t material = Reference(primitive.At("material"), Count(doc.json, "materials"));
    out.material = material >= 0 ? static_cast<std::int32_t>(material) : -1;
    // Joint data on the vertices marks the mesh as skinned even when its node names no skin.
    out.skinned = skinned || attributes.At("JOINTS_0").type != Json::TypeNull;

    out.uv0 = Stream(doc, Reference(attributes.At("TEXCOORD_0"), accessors), n, 2);
    out.uv1 = Stream(doc, Reference(attributes.At("TEXCOORD_1"), accessors), n, 2);
    const std::int64_t color = Reference(attributes.At("COLOR_0"), accessors);
    if (color >= 0) {
        const gltf::Accessor& a = doc.tables.accessors[static_cast<std::size_t>(color)];
        // A colour stream of another length or width is ignored. The three colours go through
        // SrgbByte but alpha through Byte, as it is no colour value; with three components alpha
        // is 255.
        if (a.count == n && (a.components == 3 || a.components == 4)) {
            const std::vector<float> values = Unpack(doc, color);
            const std::size_t width = static_cast<std::size_t>(a.components);
            if (values.size() == n * width) {
                out.colors.resize(static_cast<std::size_t>(n) * 4);
                for (std::size_t v = 0; v < n; ++v) {
                    for (std::size_t c = 0; c < 3; ++c)
                        out.colors[4 * v + c] = import_detail::SrgbByte(values[v * width + c]);
                    out.colors[4 * v + 3] =
                        width == 4 ? import_detail::Byte(values[v * width + 3]) : 255;
                }
            }
        }
    }

    std::vector<std::uint32_t> indices;
    const std::int64_t indexAccessor = Reference(primitive.At("indices"), accessors);
    if (indexAccessor >= 0) {
        // Indices in a buffer that did not load read as zeros.
        if (!gltf::UnpackUnsigned(doc.tables, doc.bytes, static_cast<std::size_t>(indexAccessor),
                                  indices))
            indices.assign(static_cast<std::size_t>(
                               doc.tables.accessors[static_cast<std::size_t>(indexAccessor)].count),
                           0);
    } else {
        // Without an index list the vertices are used in order, 0 to n - 1.
        indices.resize(static_cast<std::size_t>(n));
        for (std::size_t i = 0; i < n; ++i) indices[i] = static_cast<std::uint32_t>(i);
    }
    // Checked before any trimming, so even a leftover index that no triangle uses is held to the
    // range.
    for (std::uint32_t index : indices)
        if (index >= n) {
            error = "Os índices de " + name + " em " + context.model.name +
                    " apontam além dos vértices.";
            return false;
        }
    const std::size_t k = indices.size();
    if (mode == 4) {
        // Drops an incomplete triangle at the end: 7 indices leave 6.
        indices.resize(k / 3 * 3);
        out.triangles = std::move(indices);
    } else if (mode == 5) {
        for (std::size_t i = 0; k >= 3 && i + 2 < k; ++i) {
            // Every second triangle of a strip swaps its last two corners so that all face the
            // same way: indices 0 to 4 give 0 1 2, then 1 3 2, then 2 3 4.
            if (i % 2 == 0)
                out.triangles.insert(out.triangles.end(),
                                     {indices[i], indices[i + 1], indices[i + 2]});
            else
                out.triangles.insert(out.triangles.end(),
                                     {indices[i], indices[i + 2], indices[i + 1]});
        }
    } else {
        // All triangles of a fan share the first index: 0 to 3 give 1 2 0 and 2 3 0.
        for (std::size_t i = 2; k >= 3 && i < k; ++i)
            out.triangles.insert(out.triangles.end(), {indices[i - 1], indices[i], indices[0]});
    }
    out.emit = true;
    return true;
}

std::string TooManyTriangles(const Context& context) {
    return context.fileName +
           " passa de 50 milhões de triângulos depois de repetir as instâncias; o importador lê "
           "até 50 "
           "milhões.";
}

// Appends one copy of the primitive to the model with m applied. Prepared is left untouched, so
// the next instance starts from the same data.
bool Emit(Context& context, const Prepared& prepared, const Matrix& m, std::string& error) {
    if (!prepared.emit || prepared.triangles.empty()) return true;
    const std::uint64_t added = prepared.triangles.size() / 3;
    // ImportNode tests a node's whole load beforehand, but meshes that WalkScene takes without a
    // node are held to the limit only here.
    if (context.triangles + added > GltfTriangleLimit) {
        error = TooManyTriangles(context);
        return false;
    }
    context.triangles += added;
    ImportedMesh mesh;
    mesh.name = prepared.name;
    mesh.material = prepared.material;
    mesh.skinned = prepared.skinned;
    const std::size_t n = prepared.positions.size() / 3;
    mesh.positions.resize(prepared.positions.size());
    for (std::size_t v = 0; v < n; ++v) {
        const float x = prepared.positions[3 * v], y = prepared.positions[3 * v + 1],
                    z = prepared.positions[3 * v + 2];
        for (int r = 0; r < 3; ++r)
            mesh.positions[3 * v + static_cast<std::size_t>(r)] =
                m[static_cast<std::size_t>(r)] * x + m[static_cast<std::size_t>(4 + r)] * y +
                m[static_cast<std::size_t>(8 + r)] * z + m[static_cast<std::size_t>(12 + r)];
    }
    // Upper-left block a[r][c] and its inverse transpose for normals.
    float a[3][3];
    // Turns the column-major storage round into row and column order.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) a[r][c] = m[static_cast<std::size_t>(c * 4 + r)];
    const float d = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                    a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                    a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    float nm[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // A matrix that flattens the model, such as scale (1, 1, 0), has no inverse, so nm then stays
    // the identity.
    if (std::fabs(d) >= 1e-20f) {
        // Cofactors over the determinant keep normals perpendicular under uneven scale. With scale
        // (2, 1, 1) the surface direction (1, -1, 0) becomes (2, -1, 0) and the normal (1, 1, 0)
        // becomes (0.5, 1, 0) before normalising; their dot product is 1 - 1 = 0.
        nm[0][0] = (a[1][1] * a[2][2] - a[1][2] * a[2][1]) / d;
        nm[0][1] = -(a[1][0] * a[2][2] - a[1][2] * a[2][0]) / d;
        nm[0][2] = (a[1][0] * a[2][1] - a[1][1] * a[2][0]) / d;
        nm[1][0] = -(a[0][1] * a[2][2] - a[0][2] * a[2][1]) / d;
        nm[1][1] = (a[0][0] * a[2][2] - a[0][2] * a[2][0]) / d;
        nm[1][2] = -(a[0][0] * a[2][1] - a[0][1] * a[2][0]) / d;
        nm[2][0] = (a[0][1] * a[1][2] - a[0][2] * a[1][1]) / d;
        nm[2][1] = -(a[0][0] * a[1][2] - a[0][2] * a[1][0]) / d;
        nm[2][2] = (a[0][0] * a[1][1] - a[0][1] * a[1][0]) / d;
    }
    // Turns a direction and brings it to length 1. A result no longer than 1e-12 is left as it is,
    // which avoids dividing by zero.
    auto transform3 = [](const float(&t)[3][3], const float* in, float* out) {
        const float x = in[0], y = in[1], z = in[2];
        float r[3];
        for (int i = 0; i < 3; ++i) r[i] = t[i][0] * x + t[i][1] * y + t[i][2] * z;
        const float length = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
        if (length > 1e-12f)
            for (float& value : r) value /= length;
        out[0] = r[0];
        out[1] = r[1];
        out[2] = r[2];
    };
    if (!prepared.normals.empty()) {
        mesh.normals.resize(prepared.normals.size());
        for (std::size_t v = 0; v < n; ++v)
            transform3(nm, &prepared.normals[3 * v], &mesh.normals[3 * v]);
    }
    if (!prepared.tangents.empty()) {
        mesh.tangents.resize(prepared.tangents.size());
        for (std::size_t v = 0; v < n; ++v) {
            // Tangents lie in the surface and so take the plain matrix, not the inverse transpose
            // used for normals.
            transform3(a, &prepared.tangents[4 * v], &mesh.tangents[4 * v]);
            // The sign is reduced to -1 or 1 and flips under a mirroring matrix, which reverses
            // handedness.
            const float w = prepared.tangents[4 * v + 3] < 0.0f ? -1.0f : 1.0f;
            mesh.tangents[4 * v + 3] = w * (d < 0.0f ? -1.0f : 1.0f);
        }
    }
    mesh.uv0 = prepared.uv0;
    mesh.uv1 = prepared.uv1;
    mesh.colors = prepared.colors;
    mesh.indices = prepared.triangles;
    // Mirroring turns triangles inside out, so two corners change places: scale (-1, 1, 1) has d =
    // -1, and 0 1 2 becomes 0 2 1.
    if (d < 0.0f)
        for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3)
            std::swap(mesh.indices[t + 1], mesh.indices[t + 2]);
    // Runs once positions and winding are final, and only for a primitive that brought no normals.
    if (mesh.normals.empty()) import_detail::FlatNormals(mesh);
    if (mesh.material >= 0 &&
        static_cast<std::size_t>(mesh.material) < context.model.materials.size()) {
        const TextureSlot& normalSlot =
            context.model.materials[static_cast<std::size_t>(mesh.material)]
                .surface.slots[SlotNormal];
        // Tangents are made only when the material has a normal map and the file brought none, and
        // after the normals are in place. A failure costs a note, not the mesh.
        if (normalSlot.texture >= 0 && mesh.tangents.empty() &&
            !import_detail::GenerateTangents(mesh, static_cast<std::int32_t>(normalSlot.uvSet)))
            context.leftOut.insert(mesh.name +
                                   " (mapa de normais sem as coordenadas de textura que ele usa)");
    }
    context.model.meshes.push_back(std::move(mesh));
    return true;
}

// An absent list gives no weights, and PreparePrimitive then applies no morph target.
std::vector<float> WeightsOf(const Json& value) {
    std::vector<float> weights;
    for (const Json& item : value.items) weights.push_back(Number(item, 0.0f));
    return weights;
}

// Climbs from the node to its root, putting each parent on the left. The loop ends because
// Validate has ruled out a node that is its own ancestor.
Matrix WorldMatrix(const Context& context, std::size_t node) {
    const Json& nodes = context.doc.json.At("nodes");
    Matrix world = LocalMatrix(nodes.items[node]);
    std::int64_t parent = context.doc.parent[node];
    while (parent >= 0) {
        world = Multiply(LocalMatrix(nodes.items[static_cast<std::size_t>(parent)]), world);
        parent = context.doc.parent[static_cast<std::size_t>(parent)];
    }
    return world;
}

// Emits the node's mesh, if it has one, and then goes down into the children. False stops the
// whole import.
bool ImportNode(Context& context, std::size_t nodeIndex, int depth, std::string& error) {
    // Bounds the recursion: roots are at depth 0, so depths 0 to 256 are read and anything deeper
    // is passed over.
    if (depth >= 257) return true;
    // The parent list holds one parent a node, so a node used in two places would get the same
    // world matrix in both; it is refused instead.
    if (context.visited[nodeIndex]) {
        error = context.fileName +
                " usa o mesmo nó em mais de um lugar da cena; exporte o modelo sem nós repetidos.";
        return false;
    }
    context.visited[nodeIndex] = true;
    context.anyVisited = true;
    const Document& doc = context.doc;
    const Json& node = doc.json.At("nodes").items[nodeIndex];
    const std::int64_t meshIndex = Reference(node.At("mesh"), Count(doc.json, "meshes"));
    if (meshIndex >= 0) {
        const Json& mesh = doc.json.At("meshes").items[static_cast<std::size_t>(meshIndex)];
        const Matrix world = WorldMatrix(context, nodeIndex);
        const Json& instancing = node.At("extensions").At("EXT_mesh_gpu_instancing");
        const bool instanced = instancing.type == Json::TypeObject;
        std::uint64_t count = 1;
        std::vector<float> t, r, s;
        if (instanced) {
            const Json& attributes = instancing.At("attributes");
            // The largest attribute count decides how many instances there are. Stream accepts
            // only attributes of exactly that count, so a shorter one comes back empty and its
            // neutral value serves every instance. Without a valid attribute the count stays 0 and
            // the mesh is not emitted.
            count = 0;
            for (const auto& member : attributes.members) {
                const std::int64_t a = Reference(member.second, doc.tables.accessors.size());
                if (a >= 0)
                    count =
                        std::max(count, doc.tables.accessors[static_cast<std::size_t>(a)].count);
            }
            const std::size_t accessors = doc.tables.accessors.size();
            t = Stream(doc, Reference(attributes.At("TRANSLATION"), accessors), count, 3);
            r = Stream(doc, Reference(attributes.At("ROTATION"), accessors), count, 4);
            s = Stream(doc, Reference(attributes.At("SCALE"), accessors), count, 3);
            context.instances += count;
        }
        if (count > 0) {
            // Weights on the node replace the mesh's own list as a whole.
            const std::vector<float> weights = node.At("weights").items.empty()
                                                   ? WeightsOf(mesh.At("weights"))
                                                   : WeightsOf(node.At("weights"));
            const bool skinned = node.At("skin").type != Json::TypeNull;
            const std::size_t primitives = mesh.At("primitives").items.size();
            // All primitives are read before the first is emitted, so the geometry is decoded once
            // and its size is known for the limit test below.
            std::vector<Prepared> prepared(primitives);
            for (std::size_t p = 0; p < primitives; ++p)
                if (!PreparePrimitive(context, mesh, static_cast<std::size_t>(meshIndex), p,
                                      weights, skinned, prepared[p], error))
                    return false;
            // Refuse before copying anything: instancing multiplies the geometry.
            std::uint64_t perInstance = 0;
            for (const Prepared& primitive : prepared)
                if (primitive.emit) perInstance += primitive.triangles.size() / 3;
            // Taking the smaller value first keeps the unsigned subtraction from wrapping below
            // zero.
            const std::uint64_t room =
                GltfTriangleLimit - std::min(context.triangles, GltfTriangleLimit);
            // Dividing avoids the overflow that perInstance * count could bring. With room for 50
            // million triangles and 1000 an instance, 50000 instances pass and 50001 are refused.
            if (perInstance > 0 && room / perInstance < count) {
                error = TooManyTriangles(context);
                return false;
            }
            const float zero[3] = {0, 0, 0}, one[3] = {1, 1, 1}, identity[4] = {0, 0, 0, 1};
            for (std::uint64_t i = 0; i < count; ++i) {
                const std::size_t k = static_cast<std::size_t>(i);
                // An instance is placed inside the node's space, so its matrix goes on the right
                // of world and acts first.
                const Matrix matrix =
                    instanced ? Multiply(world, Compose(t.empty() ? zero : &t[3 * k],
                                                        r.empty() ? identity : &r[4 * k],
                                                        s.empty() ? one : &s[3 * k]))
                              : world;
                for (const Prepared& primitive : prepared)
                    if (!Emit(context, primitive, matrix, error)) return false;
            }
        }
    }
    for (const Json& child : node.At("children").items) {
        const std::int64_t c = Reference(child, doc.parent.size());
        if (c >= 0 && !ImportNode(context, static_cast<std::size_t>(c), depth + 1, error))
            return false;
    }
    return true;
}

// Imports the chosen scene, or the first one when none is named. Without any scenes, each node
// that has no parent serves as a root.
bool WalkScene(Context& context, std::string& error) {
    const Json& root = context.doc.json;
    const std::size_t scenes = Count(root, "scenes");
    const std::size_t nodes = Count(root, "nodes");
    context.visited.assign(nodes, false);
    std::int64_t scene = Reference(root.At("scene"), scenes);
    if (scene < 0 && scenes > 0) scene = 0;
    const std::size_t meshesBefore = context.model.meshes.size();
    bool sceneHasRoots = false;
    if (scene >= 0) {
        const Json& roots = root.At("scenes").items[static_cast<std::size_t>(scene)].At("nodes");
        sceneHasRoots = !roots.items.empty();
        for (const Json& item : roots.items) {
            const std::int64_t n = Reference(item, nodes);
            if (n >= 0 && !ImportNode(context, static_cast<std::size_t>(n), 0, error)) return false;
        }
    } else {
        sceneHasRoots = true;
        for (std::size_t n = 0; n < nodes; ++n)
            if (context.doc.parent[n] < 0 && !ImportNode(context, n, 0, error)) return false;
    }
    if (sceneHasRoots && context.anyVisited && context.model.meshes.size() > meshesBefore)
        return true;
    // If some node does name a mesh, nothing is added from outside the scene, and the walk
    // succeeds without a new mesh. Only when no node names one are the meshes themselves imported,
    // untransformed.
    for (const Json& node : root.At("nodes").items)
        if (node.At("mesh").type != Json::TypeNull) return true;
    const Json& meshes = root.At("meshes");
    for (std::size_t m = 0; m < meshes.items.size(); ++m) {
        const Json& mesh = meshes.items[m];
        const std::vector<float> weights = WeightsOf(mesh.At("weights"));
        for (std::size_t p = 0; p < mesh.At("primitives").items.size(); ++p) {
            Prepared prepared;
            if (!PreparePrimitive(context, mesh, m, p, weights, false, prepared, error))
                return false;
            if (!Emit(context, prepared, Identity(), error)) return false;
        }
    }
    return true;
}

// Turns the notes collected in the Context into sentences, so it has to run after the walk that
// fills them. Empty lists add nothing.
void AppendWarnings(Context& context) {
    ImportedModel& model = context.model;
    const std::int64_t s = model.skeletons, a = model.animations;
    // One skeleton and two animations start the sentence "O modelo traz 1 esqueleto e 2
    // animações"; either half is dropped when its count is 0.
    if (model.kind != SourceKind::GlbFile && (s > 0 || a > 0)) {
        std::string text = "O modelo traz ";
        if (s > 0) text += std::to_string(s) + (s == 1 ? " esqueleto" : " esqueletos");
        if (a > 0)
            text +=
                (s > 0 ? " e " : "") + std::to_string(a) + (a == 1 ? " animação" : " animações");
        model.warnings.push_back(text + ", que ficaram de fora: só a pose estática foi importada.");
    }
    if (context.instances > 0)
        model.warnings.push_back(std::to_string(context.instances) +
                                 " instâncias (EXT_mesh_gpu_instancing) viraram cópias na malha.");
    if (!context.convertedMaterials.empty())
        model.warnings.push_back(
            "Materiais no modelo especular-brilho, convertidos para metal e rugosidade (a cor "
            "especular fica de "
            "fora): " +
            import_detail::Join(context.convertedMaterials) + ".");
    std::vector<std::string> labels;
    for (const Json& used : context.doc.json.At("extensionsUsed").items) {
        const std::string name = used.TextOr("");
        // Stays silent about what the importer honours and about the two compressions, whose
        // actual use is refused with an error before this point.
        if (std::find(std::begin(import_detail::Honoured), std::end(import_detail::Honoured),
                      name) != std::end(import_detail::Honoured) ||
            name == "KHR_draco_mesh_compression" || name == "EXT_meshopt_compression")
            continue;
        labels.push_back(import_detail::ExtensionLabel(name));
    }
    if (!labels.empty())
        model.warnings.push_back(
            "O arquivo usa " + import_detail::Join(labels) +
            ", que a engine ainda não desenha; o resto do material veio inteiro.");
    if (!context.extraUvSets.empty())
        model.warnings.push_back(
            "Texturas que pediam um terceiro conjunto de coordenadas ficaram no primeiro.");
    if (!context.leftOut.empty())
        model.warnings.push_back("Ficaram de fora: " +
                                 import_detail::Join(std::vector<std::string>(
                                     context.leftOut.begin(), context.leftOut.end())) +
                                 ".");
    if (!context.failedTextures.empty())
        model.warnings.push_back("Texturas que não puderam ser lidas: " +
                                 import_detail::Join(context.failedTextures) + ".");
}

}  // namespace

// On false the model may already hold textures, materials or meshes from the steps that succeeded,
// so its contents are not a finished import. The bytes must stay in place during the call, because
// a GLB's first buffer is read straight from them.
bool ImportGltf(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes,
                ImportedModel& model, std::string& error) {
    Context context{
        {}, path.parent_path(), {}, model, FileName(path), {}, {}, {}, {}, {}, 0, 0, {}, false};
    // The jail applies only when the model's file lies inside the unpack folder; otherwise it
    // stays empty and no folder test is made.
    if (!model.unpacked.empty() && import_detail::InsideFolder(path, model.unpacked))
        context.jail = model.unpacked;
    const std::string& file = context.fileName;

    // Each step runs only if the one before gave 0: the tables need parsed JSON, and ReadParents
    // indexes with child numbers that the tables have checked.
    int code = gltf::ParseFile(bytes.data(), bytes.size(), context.doc.json, context.doc.glb,
                               context.doc.bin);
    if (code == 0) code = gltf::ReadTables(context.doc.json, context.doc.tables);
    if (code == 0) ReadParents(context.doc);
    if (code != 0) {
        error = "Não foi possível ler " + file +
                " como glTF: " + ParseProblem(code, bytes, context.doc.glb, path) + ".";
        return false;
    }
    if (!LoadBuffers(context.doc, context.folder, context.jail, model, file, error)) return false;
    if (!Validate(context.doc)) {
        error = "Os dados de " + file +
                " não batem com o que o glTF declara (acessores fora do buffer); exporte o modelo "
                "de novo.";
        return false;
    }
    // Tested on the views themselves and ahead of the required extensions, so a file that uses
    // this compression gets the advice to export without it.
    for (const Json& view : context.doc.json.At("bufferViews").items)
        if (view.At("extensions").At("EXT_meshopt_compression").type != Json::TypeNull) {
            error = file +
                    " usa a compressão EXT_meshopt_compression, que o importador não lê; exporte "
                    "sem compressão.";
            return false;
        }
    // A required extension outside Honoured stops the import, while one that is only listed as
    // used leads to a warning. Draco passes here because PreparePrimitive refuses the primitives
    // that use it.
    for (const Json& required : context.doc.json.At("extensionsRequired").items) {
        const std::string name = required.TextOr("");
        if (std::find(std::begin(import_detail::Honoured), std::end(import_detail::Honoured),
                      name) != std::end(import_detail::Honoured) ||
            name == "KHR_draco_mesh_compression")
            continue;
        error = file + " exige " + import_detail::ExtensionLabel(name) +
                ", que a engine ainda não lê; exporte sem essa opção.";
        return false;
    }
    // Only the counts are taken; the skins and animations themselves are not read here.
    model.skeletons = static_cast<std::int32_t>(Count(context.doc.json, "skins"));
    model.animations = static_cast<std::int32_t>(Count(context.doc.json, "animations"));
    ConvertMaterials(context);
    if (!WalkScene(context, error)) return false;
    AppendWarnings(context);
    return true;
}

}  // namespace quorin::core
