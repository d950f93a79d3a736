/*
 * Imports an OBJ file and its material library into an ImportedModel. PrepareObjText first
 * rewrites the text so that each face line is a triangle, and records which "usemtl" was in force
 * for each one. ReadObj parses the rewritten text, and its faces are matched to that record by
 * position, so both must count the same triangles. Library materials are converted with their
 * textures loaded through one TextureLoader, then the triangles are split into meshes wherever the
 * material or the group changes. Missing libraries and textures do not stop the import, but faces
 * pointing at vertices that do not exist do.
 */
#include "asset_pipeline/import_obj.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string_view>
#include <system_error>

#include "asset_pipeline/import_helpers.h"
#include "asset_pipeline/import_mtl.h"
#include "asset_pipeline/obj_reader.h"
#include "core/rhi/material_maps.h"

namespace quorin::core {

namespace import_detail {

namespace {

bool Blank(char c) { return c == ' ' || c == '\t'; }

// The bytes from the first non-blank at or after `start` up to `end`.
std::string ObjArgument(const std::uint8_t* bytes, std::size_t start, std::size_t end) {
    while (start < end && Blank(static_cast<char>(bytes[start]))) ++start;
    return std::string(reinterpret_cast<const char*>(bytes) + start, end - start);
}

// The word must be followed by a blank, so "f" does not match "foo", and a keyword alone on its
// line is not recognised either. The length test comes first because it keeps the read of the
// following character inside the line.
bool Keyword(const std::uint8_t* line, std::size_t length, std::string_view word) {
    return length > word.size() && std::equal(word.begin(), word.end(), line) &&
           Blank(static_cast<char>(line[word.size()]));
}

}  // namespace

// Walks the lines once, taking out "mtllib", "usemtl" and comments, splitting faces into triangles
// and copying other lines as they are. For each triangle written, one entry goes into
// `faceMaterials`: an index into `materialNames`, or -1 before the first "usemtl". On false `out`
// is only partly filled.
bool PrepareObjText(const std::vector<std::uint8_t>& bytes, const std::filesystem::path& path,
                    ObjText& out, std::string& error) {
    out = ObjText{};
    out.text.reserve(bytes.size() + bytes.size() / 8 + 1);
    const std::size_t size = bytes.size();
    const std::uint8_t* data = bytes.data();
    std::int32_t inForce = -1;
    std::size_t at = 0;
    std::size_t lineNumber = 0;
    std::vector<std::string_view> corners;
    while (at < size) {
        std::size_t end = at;
        while (end < size && data[end] != '\n' && data[end] != '\r') ++end;
        std::size_t next = end;
        // "\r\n" counts as one line break and a lone "\r" as one too, so the line numbers in the
        // error messages stay right.
        if (next < size)
            next += (data[next] == '\r' && next + 1 < size && data[next + 1] == '\n') ? 2 : 1;
        const std::size_t start = at;
        // Moves on before any of the `continue` statements below, which would otherwise loop on
        // the same line.
        at = next;
        ++lineNumber;

        std::size_t first = start;
        while (first < end && Blank(static_cast<char>(data[first]))) ++first;
        const std::uint8_t* line = data + first;
        const std::size_t length = end - first;
        if (length > 0 && line[0] == '#') continue;
        // The rest of the line is one file name, spaces included. A later "mtllib" replaces an
        // earlier one.
        if (Keyword(line, length, "mtllib")) {
            std::string library = ObjArgument(data, first + 6, end);
            while (!library.empty() && Blank(library.back())) library.pop_back();
            std::replace(library.begin(), library.end(), '\\', '/');
            out.library = std::move(library);
            continue;
        }
        if (Keyword(line, length, "usemtl")) {
            std::string name = ObjArgument(data, first + 6, end);
            // A "usemtl" followed only by blanks leaves the previous material in force. Repeated
            // names get an entry each; ImportObj resolves them to the same library material.
            if (!name.empty()) {
                out.materialNames.push_back(std::move(name));
                inForce = static_cast<std::int32_t>(out.materialNames.size() - 1);
            }
            continue;
        }
        if (Keyword(line, length, "f")) {
            // The corner words are views into `bytes`, not into `out.text`, so they stay valid
            // while the output grows.
            corners.clear();
            std::size_t p = 1;
            while (p < length) {
                while (p < length && Blank(static_cast<char>(line[p]))) ++p;
                const std::size_t wordStart = p;
                while (p < length && !Blank(static_cast<char>(line[p]))) ++p;
                if (p > wordStart)
                    corners.emplace_back(reinterpret_cast<const char*>(line) + wordStart,
                                         p - wordStart);
            }
            // Dropped without an entry in `faceMaterials`, since no line is written for it.
            if (corners.size() < 3) continue;
            // A fan around the first corner: "f 1 2 3 4" becomes "f 1 2 3" and "f 1 3 4", and n
            // corners give n - 2 triangles. Corner words are copied unread, so forms such as
            // "1/2/3" pass through unchanged.
            for (std::size_t i = 2; i < corners.size(); ++i) {
                // Counts "f ", the three words and the two blanks between them, without the line
                // break.
                const std::size_t lineLength =
                    2 + corners[0].size() + 1 + corners[i - 1].size() + 1 + corners[i].size();
                if (lineLength > ObjLineLimit) {
                    error = "A linha " + std::to_string(lineNumber) + " de " + FileName(path) +
                            " tem uma face com cantos longos demais para o leitor de OBJ.";
                    return false;
                }
                out.text.push_back('f');
                out.text.push_back(' ');
                out.text.insert(out.text.end(), corners[0].begin(), corners[0].end());
                out.text.push_back(' ');
                out.text.insert(out.text.end(), corners[i - 1].begin(), corners[i - 1].end());
                out.text.push_back(' ');
                out.text.insert(out.text.end(), corners[i].begin(), corners[i].end());
                out.text.push_back('\n');
                // Must stay paired with the line just written, because ImportObj looks up the
                // material by the triangle's position.
                out.faceMaterials.push_back(inForce);
            }
            continue;
        }
        const std::size_t fullLength = end - start;
        if (fullLength > ObjLineLimit) {
            error = "A linha " + std::to_string(lineNumber) + " de " + FileName(path) + " tem " +
                    std::to_string(fullLength) + " caracteres; o leitor de OBJ aceita até 4094.";
            return false;
        }
        out.text.insert(out.text.end(), data + start, data + end);
        out.text.push_back('\n');
    }
    // The terminator also means the text is never empty; ImportObj subtracts it from the size it
    // passes on.
    out.text.push_back('\0');
    return true;
}

}  // namespace import_detail

namespace {

using import_detail::MtlMap;
using import_detail::MtlMaterial;

// Loads each texture file once per import, failures included.
struct TextureLoader {
    ImportedModel& model;
    std::filesystem::path folder;
    // Non-empty for a model unpacked from a ZIP: names leading outside it
    // count as not found, so an archive cannot make us read other files.
    std::filesystem::path jail;
    // Keyed by the name with its slashes turned; the value is an index into `model.textures`, or
    // -1 for a file that failed.
    std::map<std::string, std::int32_t> loaded;
    std::vector<std::string> failures;

    bool Allowed(const std::filesystem::path& file) const {
        return jail.empty() || import_detail::InsideFolder(file, jail);
    }

    // Returns the index of the texture in the model, or -1. An empty name means there is no map
    // and is not recorded as a failure.
    std::int32_t Load(const std::string& fileText) {
        if (fileText.empty()) return -1;
        std::string text = fileText;
        std::replace(text.begin(), text.end(), '\\', '/');
        const auto known = loaded.find(text);
        if (known != loaded.end()) return known->second;

        // Joining with an absolute name discards `folder`, and ".." can climb out of it, so the
        // permission check has to look at the joined path.
        std::filesystem::path path = folder / import_detail::PathFromUtf8(text);
        std::error_code statusError;
        // The path as written is tried first, then a search near the model by name. A match found
        // by that search must pass the same check; without one `path` stays as it was and the
        // error below names it.
        if (!Allowed(path) || !std::filesystem::is_regular_file(path, statusError)) {
            const std::filesystem::path nearby = FindNearbyTexture(folder, text);
            if (!nearby.empty() && Allowed(nearby)) path = nearby;
        }
        std::int32_t index = -1;
        std::string error;
        if (!Allowed(path)) {
            error = "Não foi possível ler: " + import_detail::FileName(path);
        } else {
            std::vector<std::uint8_t> kept;
            Image image = import_detail::ReadKeeping(path, error, kept);
            if (image.data != nullptr) {
                ImportedTexture texture;
                texture.name = import_detail::FileName(path);
                texture.image = image;
                texture.encoded = std::move(kept);
                texture.file = path;
                model.NoteRead(path);
                model.textures.push_back(std::move(texture));
                index = static_cast<std::int32_t>(model.textures.size() - 1);
            }
        }
        if (index < 0) failures.push_back(text + " (" + error + ")");
        // Failures are stored too, so a missing file used by several materials is searched for and
        // reported once.
        loaded.emplace(text, index);
        return index;
    }
};

TextureSlot SlotFromMap(const MtlMap& map, std::int32_t texture) {
    TextureSlot slot;
    if (texture < 0) return slot;
    slot.texture = texture;
    slot.uvSet = 0;
    // Two rows, for u and v. ImportObj stores v as 1 - t, so the file's scale and offset are
    // rewritten for the flipped axis. With scale 2, offset 0.25 and t = 0.5 the file means 1.25,
    // which flips to -0.25; here v = 0.5 gives 2 * 0.5 + 1 - 2 - 0.25 = -0.25.
    slot.transform = {map.scale[0], 0.0f,         map.offset[0],
                      0.0f,         map.scale[1], 1.0f - map.scale[1] - map.offset[1]};
    slot.wrapS = slot.wrapT = map.clamp ? SamplerClampToEdge : SamplerRepeat;
    return slot;
}

float Clamp(float value, float low, float high) {
    if (!(value >= low)) return low;  // NaN too
    return value > high ? high : value;
}

// `number` is the one-based place in the library, used only to name a material that has none.
// Loading and packing textures appends to the loader's model, so this changes more than the value
// it returns.
ImportedMaterial ConvertMaterial(const MtlMaterial& source, std::size_t number,
                                 TextureLoader& loader) {
    ImportedMaterial material;
    material.name = source.name.empty() ? "material " + std::to_string(number) : source.name;
    SurfaceMaterial& s = material.surface;
    s = SurfaceMaterial{};
    for (int c = 0; c < 3; ++c) s.baseColor[c] = Clamp(source.diffuse[c], 0.0f, 1.0f);
    s.metallic = source.metallic < 0.0f ? 0.0f : std::min(source.metallic, 1.0f);
    // An explicit roughness wins over shininess. Otherwise shininess 250 gives 1 - sqrt(0.25) =
    // 0.5, 0 gives fully rough, and 1000 or more gives 0.
    if (source.roughness >= 0.0f) {
        s.roughness = std::min(source.roughness, 1.0f);
    } else if (source.shininess >= 0.0f) {
        s.roughness = 1.0f - std::sqrt(std::min(source.shininess, 1000.0f) / 1000.0f);
    } else {
        s.roughness = 1.0f;
    }
    for (int c = 0; c < 3; ++c) s.emissive[c] = Clamp(source.emissive[c], 0.0f, 100000.0f);

    s.slots[SlotBaseColor] = SlotFromMap(source.diffuseMap, loader.Load(source.diffuseMap.file));
    s.slots[SlotEmissive] = SlotFromMap(source.emissiveMap, loader.Load(source.emissiveMap.file));
    // Emission is black unless "Ke" says otherwise, and a black factor would blot out the map, so
    // a loaded map turns it white.
    if (s.slots[SlotEmissive].texture >= 0 && s.emissive[0] == 0.0f && s.emissive[1] == 0.0f &&
        s.emissive[2] == 0.0f)
        s.emissive = {1.0f, 1.0f, 1.0f};
    s.slots[SlotNormal] = SlotFromMap(source.normalMap, loader.Load(source.normalMap.file));
    if (s.slots[SlotNormal].texture >= 0) s.normalScale = source.normalMap.bumpMultiplier;

    const std::int32_t r = loader.Load(source.roughnessMap.file);
    const std::int32_t m = loader.Load(source.metallicMap.file);
    // Both values share one packed texture, roughness in the second channel and metal in the
    // third, each taken from channel 0 of its own image. Either map may be absent.
    if (r >= 0 || m >= 0) {
        const import_detail::PackChannel channels[4] = {
            {-1, 0, 255}, {r, 0, 255}, {m, 0, 255}, {-1, 0, 255}};
        const std::int32_t packed = import_detail::PackTexture(
            loader.model, material.name + " (metal e rugosidade)", channels);
        // One texture can carry only one placement, so the roughness map's scale, offset and clamp
        // win when both maps are there.
        s.slots[SlotMetallicRoughness] =
            SlotFromMap(r >= 0 ? source.roughnessMap : source.metallicMap, packed);
        // A loaded map replaces the constant: "Pr 0.5" beside a roughness map ends as 1, so the
        // map's values are not scaled down. The constant without a map keeps its value.
        if (r >= 0) s.roughness = 1.0f;
        if (m >= 0) s.metallic = 1.0f;
    }

    s.baseColor[3] = Clamp(source.dissolve, 0.0f, 1.0f);
    if (s.baseColor[3] < 1.0f) s.alphaMode = AlphaModeBlend;

    const std::int32_t o = loader.Load(source.dissolveMap.file);
    if (o >= 0) {
        TextureSlot& base = s.slots[SlotBaseColor];
        // When one image serves as both colour and opacity it is used as it stands. Otherwise a
        // new texture takes its first three channels from the colour image and its fourth from
        // channel 0 of the opacity image.
        if (o != base.texture) {
            // Saved before the slot is overwritten, as the packing below still needs the original
            // colour index.
            const std::int32_t colour = base.texture;
            // Without a colour map the slot takes its placement from the opacity map; with one,
            // the colour map's placement stays.
            if (colour < 0) base = SlotFromMap(source.dissolveMap, o);
            const import_detail::PackChannel channels[4] = {
                {colour, 0, 255}, {colour, 1, 255}, {colour, 2, 255}, {o, 0, 255}};
            base.texture = import_detail::PackTexture(
                loader.model, material.name + " (cor e opacidade)", channels);
        }
        // A dissolve below 1 has already chosen blending, and that choice is kept.
        if (s.alphaMode == AlphaModeOpaque) s.alphaMode = AlphaModeMask;
    }
    return material;
}

}  // namespace

bool ImportObj(const std::filesystem::path& path, std::vector<std::uint8_t>&& bytes,
               ImportedModel& model, std::string& error) {
    const std::string fileName = import_detail::FileName(path);
    import_detail::ObjText prepared;
    {
        // Taking the bytes into this scope frees them as soon as the rewritten text exists, so the
        // file is not held twice while ReadObj runs.
        std::vector<std::uint8_t> owned = std::move(bytes);
        if (!import_detail::PrepareObjText(owned, path, prepared, error)) return false;
    }

    TextureLoader loader{model, path.parent_path(), {}, {}, {}};
    if (!model.unpacked.empty() && import_detail::InsideFolder(path, model.unpacked))
        loader.jail = model.unpacked;

    std::vector<MtlMaterial> library;
    if (!prepared.library.empty()) {
        const std::filesystem::path libraryPath =
            loader.folder / import_detail::PathFromUtf8(prepared.library);
        std::vector<std::uint8_t> text;
        std::string ignored;
        // A library that cannot be read is not an error: `library` stays empty and the meshes get
        // material -1.
        if (loader.Allowed(libraryPath) && ReadFileBytes(libraryPath, text, ignored)) {
            model.NoteRead(libraryPath);
            library = import_detail::ParseMtl(
                std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
        }
    }

    ObjData obj;
    if (!ReadObj(prepared.text.data(), prepared.text.size() - 1, obj)) {
        error = "Não foi possível ler " + fileName +
                " como OBJ: o arquivo não traz vértices nem faces.";
        return false;
    }
    // A single triangle of difference would shift the material of every face after it, and the
    // loop below indexes both lists with the same `f`, so the import stops instead.
    if (obj.face_sizes.size() != prepared.faceMaterials.size()) {
        error = "O leitor de OBJ contou " + std::to_string(obj.face_sizes.size()) +
                " triângulos em " + fileName + ", e a preparação, " +
                std::to_string(prepared.faceMaterials.size()) + ".";
        return false;
    }
    prepared.text = {};

    // When the library repeats a name, the last block with it wins.
    std::map<std::string, std::int32_t> byName;
    for (std::size_t i = 0; i < library.size(); ++i)
        byName[library[i].name] = static_cast<std::int32_t>(i);
    // One library index per "usemtl" statement; names the library lacks stay at -1.
    std::vector<std::int32_t> mapped(prepared.materialNames.size(), -1);
    for (std::size_t i = 0; i < mapped.size(); ++i) {
        const auto found = byName.find(prepared.materialNames[i]);
        if (found != byName.end()) mapped[i] = found->second;
    }

    // The model may already hold materials. All library entries are appended in order, used or
    // not, so library index i ends up at `firstMaterial` + i.
    const std::size_t firstMaterial = model.materials.size();
    for (std::size_t i = 0; i < library.size(); ++i)
        model.materials.push_back(ConvertMaterial(library[i], i + 1, loader));

    const std::size_t positionCount = obj.positions.size() / 3;
    const std::size_t normalCount = obj.normals.size() / 3;
    const std::size_t texcoordCount = obj.texcoords.size() / 2;
    const std::size_t firstMesh = model.meshes.size();
    bool lacksNormals = false;
    bool hasTexcoords = false;
    // Closes the mesh being filled and must run before the next one is added, because it reads the
    // last mesh and the two flags. One corner without a normal drops the normals of the whole
    // mesh, while texture coordinates go only if no corner had them.
    auto finish = [&]() {
        if (model.meshes.size() <= firstMesh) return;
        ImportedMesh& mesh = model.meshes.back();
        if (lacksNormals) mesh.normals.clear();
        if (!hasTexcoords) mesh.uv0.clear();
        if (mesh.positions.empty()) model.meshes.pop_back();
    };

    std::size_t group = 0;
    std::size_t corner = 0;
    std::int32_t previous = -2;
    for (std::size_t f = 0; f < obj.face_sizes.size(); ++f) {
        // Moves to the last group starting at or before face f, passing over groups without faces;
        // this relies on groups being ordered by first face.
        while (group + 1 < obj.groups.size() &&
               static_cast<std::size_t>(obj.groups[group + 1].first_face) <= f)
            ++group;
        const std::int32_t faceMaterial = prepared.faceMaterials[f];
        const std::int32_t material =
            faceMaterial >= 0 ? mapped[static_cast<std::size_t>(faceMaterial)] : -1;
        const bool groupStarts = group < obj.groups.size() &&
                                 static_cast<std::size_t>(obj.groups[group].first_face) == f;
        // A material that returns after another one starts a new mesh, so A, B, A gives three. Two
        // different names that are both missing from the library count as the same material, -1.
        if (f == 0 || material != previous || groupStarts) {
            finish();
            ImportedMesh mesh;
            const bool named = group < obj.groups.size() && obj.groups[group].named;
            mesh.name = named ? obj.groups[group].name
                              : "malha " + std::to_string(model.meshes.size() - firstMesh + 1);
            mesh.material = material >= 0 && static_cast<std::size_t>(material) < library.size()
                                ? static_cast<std::int32_t>(firstMaterial) + material
                                : -1;
            // The run lasts until the material changes or the next group starts.
            std::size_t end = f + 1;
            const std::size_t nextGroup =
                group + 1 < obj.groups.size()
                    ? static_cast<std::size_t>(obj.groups[group + 1].first_face)
                    : obj.face_sizes.size();
            while (end < obj.face_sizes.size() && end < nextGroup) {
                const std::int32_t m = prepared.faceMaterials[end];
                if ((m >= 0 ? mapped[static_cast<std::size_t>(m)] : -1) != material) break;
                ++end;
            }
            // Sizes for the whole run: 10 triangles make 30 corners, hence 90 floats for positions
            // and 60 for texture coordinates.
            const std::size_t corners = 3 * (end - f);
            mesh.positions.reserve(3 * corners);
            mesh.normals.reserve(3 * corners);
            mesh.uv0.reserve(2 * corners);
            model.meshes.push_back(std::move(mesh));
            lacksNormals = false;
            hasTexcoords = false;
        }
        previous = material;
        const std::int32_t count = obj.face_sizes[f];
        if (count != 3) {
            // The corners of a skipped face must still be counted, or all later faces would read
            // the wrong ones.
            corner += count > 0 ? static_cast<std::size_t>(count) : 0;
            continue;
        }
        ImportedMesh& mesh = model.meshes.back();
        for (int k = 0; k < 3; ++k, ++corner) {
            const ObjCorner& c = obj.corners[corner];
            // A bad position ends the import, whereas a missing normal or texture coordinate only
            // gets a filler value below.
            if (c.position < 0 || static_cast<std::size_t>(c.position) >= positionCount) {
                error = "Uma face de " + fileName + " aponta para um vértice que não existe.";
                return false;
            }
            const float* p = &obj.positions[3 * static_cast<std::size_t>(c.position)];
            mesh.positions.insert(mesh.positions.end(), p, p + 3);
            if (c.normal >= 0 && static_cast<std::size_t>(c.normal) < normalCount) {
                const float* n = &obj.normals[3 * static_cast<std::size_t>(c.normal)];
                mesh.normals.insert(mesh.normals.end(), n, n + 3);
            } else {
                // The filler keeps normals in step with positions until `finish` removes them.
                mesh.normals.insert(mesh.normals.end(), {0.0f, 0.0f, 0.0f});
                lacksNormals = true;
            }
            if (c.texcoord >= 0 && static_cast<std::size_t>(c.texcoord) < texcoordCount) {
                const float* t = &obj.texcoords[2 * static_cast<std::size_t>(c.texcoord)];
                mesh.uv0.push_back(t[0]);
                // Flips v, so 0.25 becomes 0.75; SlotFromMap builds its transform for this flipped
                // value.
                mesh.uv0.push_back(1.0f - t[1]);
                hasTexcoords = true;
            } else {
                mesh.uv0.insert(mesh.uv0.end(), {0.0f, 0.0f});
            }
        }
    }
    // No later mesh start closes the last mesh, so it is closed here.
    finish();

    for (std::size_t i = firstMesh; i < model.meshes.size(); ++i) {
        ImportedMesh& mesh = model.meshes[i];
        const std::size_t n = mesh.positions.size() / 3;
        // Corners are not shared between triangles, so the indices simply count up: two triangles
        // give 0 to 5.
        mesh.indices.resize(n);
        for (std::size_t v = 0; v < n; ++v) mesh.indices[v] = static_cast<std::uint32_t>(v);
        mesh.skinned = false;
        // Tangents are made only for meshes that kept their normals and whose material has a
        // normal map.
        if (mesh.material >= 0 && !mesh.normals.empty() &&
            model.materials[static_cast<std::size_t>(mesh.material)]
                    .surface.slots[SlotNormal]
                    .texture >= 0)
            import_detail::GenerateTangents(mesh, 0);
    }

    // Unreadable textures end as a single warning listing them, and the import still succeeds.
    if (!loader.failures.empty())
        model.warnings.push_back("Texturas do MTL que não puderam ser lidas: " +
                                 import_detail::Join(loader.failures) + ".");
    return true;
}

}  // namespace quorin::core
