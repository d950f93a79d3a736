#pragma once
// The one record model import produces and everything after import reads:
// triangle meshes, materials, decoded textures and Portuguese notes, with the
// kind, name, path and hash of the file that was read. A model is moved, never
// copied: it owns its textures' pixel buffers and its temporary unpack folder,
// and only Release frees them (each exactly once). One thread at a time.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/foundation/asset_bundle.h"
#include "core/rhi/image.h"

namespace quorin::core {

// What kind of file a source is, from its lower-cased last extension.
enum class SourceKind : std::int32_t {
    Unrecognised = 0,  // any other extension, or none
    GlbFile = 1,       // ".glb"
    GltfFile = 2,      // ".gltf"
    ObjFile = 3,       // ".obj"
    FbxFile = 4,       // ".fbx"
    ImageFile = 5,     // ".png", ".jpg", ".jpeg", ".bmp", ".tga"
    ZipFile = 6,       // ".zip"
};

// "desconhecido", "GLB", "glTF", "OBJ", "FBX", "imagem" or "ZIP"; any value
// outside 0..6 reads "desconhecido". Static text.
const char* SourceKindName(SourceKind kind);

struct ImportedMesh {
    std::string name;              // display name given by the reader
    std::int32_t material = -1;    // index into the model's materials, -1 for none
    std::vector<float> positions;  // 3 floats a vertex
    std::vector<float> normals;    // 3 floats a vertex, or empty
    // u, v a vertex, or empty; v runs downwards from the top edge of the image.
    std::vector<float> uv0;
    std::vector<float> uv1;
    std::vector<float> tangents;         // x, y, z, w (w = +1 or -1) a vertex, or empty
    std::vector<std::uint8_t> colors;    // RGBA bytes a vertex, or empty
    std::vector<std::uint32_t> indices;  // three a triangle
    bool skinned = false;                // bound to a skeleton in the source
};

struct ImportedMaterial {
    std::string name;
    SurfaceMaterial surface;  // slot texture indices point into the model's textures
};

// A copy shares the pixels with the original; it never frees them (the model does).
struct ImportedTexture {
    std::string name;  // file name, or a made-up one for embedded and composed images
    Image image;       // 8-bit grey, grey-alpha, RGB or RGBA as decoded
    std::vector<std::uint8_t> encoded;  // the PNG or JPEG file bytes when kept, else empty
    std::filesystem::path file;         // the separate file it was read from, else empty
};

struct ImportedModel {
    SourceKind kind = SourceKind::Unrecognised;
    std::string name;                // file name of the file read, with extension
    std::filesystem::path source;    // full path of the file read
    std::filesystem::path unpacked;  // temporary unpack folder owned by this model, or empty
    std::uint64_t sourceHash = 0;    // Fnv1a64 of the whole file from FnvSeed
    std::vector<ImportedMesh> meshes;
    std::vector<ImportedMaterial> materials;
    std::vector<ImportedTexture> textures;
    std::int32_t skeletons = 0;         // skins the source declares (none imported)
    std::int32_t animations = 0;        // animations the source declares (none imported)
    std::vector<std::string> warnings;  // Portuguese sentences, in the order they arose
    // Every other file the reader read beside the source (glTF buffers and
    // images, the OBJ's material library and textures, FBX textures), once
    // each in reading order: what a copy of the source needs to be read again.
    std::vector<std::filesystem::path> readFiles;

    ImportedModel() = default;
    ImportedModel(const ImportedModel&) = delete;
    ImportedModel& operator=(const ImportedModel&) = delete;
    // Takes every field over; the source is left without lists and folder.
    ImportedModel(ImportedModel&& other) noexcept;
    // Releases this model first, then takes every field over.
    ImportedModel& operator=(ImportedModel&& other) noexcept;
    ~ImportedModel();

    // Appends the file to readFiles unless it is already there.
    void NoteRead(const std::filesystem::path& file);
    // Whole triangles summed over the meshes.
    std::int32_t Triangles() const;
    // Whole vertices (position floats / 3) summed over the meshes.
    std::int32_t Vertices() const;
    // Frees every texture's pixels, empties textures, deletes the unpack folder
    // (errors ignored) and empties it; other fields stay. Safe to repeat.
    void Release();
};

}  // namespace quorin::core
