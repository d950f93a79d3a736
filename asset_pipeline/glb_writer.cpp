/*
 * Builds a GLB container in memory from JSON lists and one byte buffer, then hands it to
 * WriteFileReplacing. View grows the buffer while the content is gathered; Joints and Floats go
 * through it and describe the new view with an accessor, so the index a caller gets back is the
 * entry's place in its list. Build then moves the lists into the root and frames text and bytes as
 * two chunks, so all content must be in place before Save.
 */
#include "asset_pipeline/glb_writer.h"

#include <cstring>

#include "core/foundation/durable_write.h"

namespace quorin::core {
namespace {

// The size before Add is the index the new entry will have, so this must run before the Add it
// belongs to.
int NextIndex(const Json& list) { return static_cast<int>(list.items.size()); }

// Writes the low byte first by shifting, whatever the host's byte order: 28 becomes 1C 00 00 00.
void PutU32(std::string& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFFu));
}

}  // namespace

int Glb::View(const void* data, std::uint64_t size) {
    while (bytes.size() % 4 != 0) bytes.push_back(0);
    Json view = Json::Object();
    view.Set("buffer", Json::Int(0));
    // The offset is taken after the padding and before the insert: with 6 bytes held, two zeros
    // are added and the view starts at 8. A size of 0 still makes a view but does not touch the
    // data pointer.
    view.Set("byteOffset", Json::Int(static_cast<std::int64_t>(bytes.size())));
    view.Set("byteLength", Json::Int(static_cast<std::int64_t>(size)));
    if (size > 0) {
        const auto* first = static_cast<const std::uint8_t*>(data);
        bytes.insert(bytes.end(), first, first + size);
    }
    const int index = NextIndex(bufferViews);
    bufferViews.Add(std::move(view));
    return index;
}

int Glb::Joints(const std::vector<std::uint16_t>& values) {
    const int view = View(values.data(), values.size() * sizeof(std::uint16_t));
    Json accessor = Json::Object();
    accessor.Set("bufferView", Json::Int(view));
    accessor.Set("componentType", Json::Int(5123));
    accessor.Set("count", Json::Int(static_cast<std::int64_t>(values.size() / 4)));
    accessor.Set("type", Json::Text("VEC4"));
    const int index = NextIndex(accessors);
    accessors.Add(std::move(accessor));
    return index;
}

int Glb::Floats(const std::vector<float>& values, int components, bool bounds) {
    const int view = View(values.data(), values.size() * sizeof(float));
    // Twelve floats with three components give a count of 4; at least 1 is used, so the division
    // below is defined.
    const std::size_t per = components > 0 ? static_cast<std::size_t>(components) : 1;
    Json accessor = Json::Object();
    accessor.Set("bufferView", Json::Int(view));
    accessor.Set("componentType", Json::Int(5126));
    accessor.Set("count", Json::Int(static_cast<std::int64_t>(values.size() / per)));
    const char* type = "VEC2";
    if (components == 1) {
        type = "SCALAR";
    } else if (components == 3) {
        type = "VEC3";
    } else if (components == 4) {
        type = "VEC4";
    } else if (components > 4) {
        type = "MAT4";
    }
    accessor.Set("type", Json::Text(type));
    if (bounds && !values.empty()) {
        Json lows = Json::Array();
        Json highs = Json::Array();
        for (std::size_t c = 0; c < per; ++c) {
            float low = c < values.size() ? values[c] : 0.0f;
            float high = low;
            for (std::size_t i = c; i < values.size(); i += per) {
                if (values[i] < low) low = values[i];
                if (values[i] > high) high = values[i];
            }
            lows.Add(Json::Number(static_cast<double>(low)));
            highs.Add(Json::Number(static_cast<double>(high)));
        }
        accessor.Set("min", std::move(lows));
        accessor.Set("max", std::move(highs));
    }
    const int index = NextIndex(accessors);
    accessors.Add(std::move(accessor));
    return index;
}

std::string Glb::Build() {
    Json asset = Json::Object();
    asset.Set("version", Json::Text("2.0"));
    asset.Set("generator", Json::Text("Quorin ufbx"));
    root.Set("asset", std::move(asset));
    Json buffer = Json::Object();
    // Taken before the final padding, so the buffer states its real length; the BIN chunk may be
    // up to three bytes longer.
    buffer.Set("byteLength", Json::Int(static_cast<std::int64_t>(bytes.size())));
    Json buffers = Json::Array();
    buffers.Add(std::move(buffer));
    root.Set("buffers", std::move(buffers));
    root.Set("bufferViews", std::move(bufferViews));
    root.Set("accessors", std::move(accessors));
    root.Set("meshes", std::move(meshes));
    root.Set("nodes", std::move(nodes));
    if (!skins.items.empty()) root.Set("skins", std::move(skins));
    if (!animations.items.empty()) root.Set("animations", std::move(animations));
    if (!materials.items.empty()) root.Set("materials", std::move(materials));
    if (!images.items.empty()) {
        root.Set("images", std::move(images));
        root.Set("textures", std::move(textures));
    }
    // The lists were moved from, so each is made a usable empty array again.
    bufferViews = Json::Array();
    accessors = Json::Array();
    meshes = Json::Array();
    nodes = Json::Array();
    skins = Json::Array();
    animations = Json::Array();
    materials = Json::Array();
    images = Json::Array();
    textures = Json::Array();

    std::string text = WriteJson(root);
    while (text.size() % 4 != 0) text.push_back(' ');
    while (bytes.size() % 4 != 0) bytes.push_back(0);

    std::string file;
    // The 28 bytes are the 12-byte file header plus two 8-byte chunk headers, one for JSON and one
    // for BIN.
    file.reserve(28 + text.size() + bytes.size());
    file.append("glTF", 4);
    PutU32(file, 2);
    PutU32(file, static_cast<std::uint32_t>(28 + text.size() + bytes.size()));
    PutU32(file, static_cast<std::uint32_t>(text.size()));
    file.append("JSON", 4);
    file.append(text);
    PutU32(file, static_cast<std::uint32_t>(bytes.size()));
    // The explicit length keeps the closing zero byte, which a plain C string append would drop.
    file.append("BIN\0", 4);
    file.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return file;
}

bool Glb::Save(const std::filesystem::path& path, std::string& error) {
    const std::string file = Build();
    return WriteFileReplacing(path, file, error);
}

Json Indices(const std::vector<int>& values) {
    Json out = Json::Array();
    for (int v : values) out.Add(Json::Int(v));
    return out;
}

Json Numbers(const std::vector<double>& values) {
    Json out = Json::Array();
    for (double v : values) out.Add(Json::Number(v));
    return out;
}

}  // namespace quorin::core
