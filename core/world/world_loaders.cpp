// The render state's loaders: surface layer textures, water texture sets, the
// water map, plant sheets and models, and the sky. Each compares the names it
// loaded last before touching a file, and makes textures only while the
// application window is open.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "core/foundation/libm.h"
#include "core/gpu_assets/device_session.h"
#include "core/gpu_assets/texture_cook.h"
#include "core/platform/log.h"
#include "core/platform/window.h"
#include "core/render/world_render_state.h"
#include "core/rhi/api.h"
#include "core/rhi/material_maps.h"
#include "core/rhi/plant_cards.h"
#include "core/rhi/skybox_image.h"
#include "core/scene/water_bodies.h"

namespace quorin::core {
namespace {

// Plant sheets and plant models are filtered trilinearly, without anisotropy.
// Their cards and leaves sway with the wind, so every few frames some card
// passes through edge-on and is drawn as a sliver whose texture footprint is
// enormous. Mesa's software renderer (llvmpipe, as under CI) walks an
// anisotropic footprint texel by texel: one such sliver kept a frame of the
// sample project's grass drawing for minutes. Cards seen that flat are a few
// pixels wide, so anisotropy had nothing to sharpen there anyway.
constexpr rhi::Filter kPlantFilter = rhi::Filter::Trilinear;

using platform::LogLevel;
using platform::LogMessage;

// A failed read is logged here and comes back with null data, so callers test data and need not
// report the error again.
Image Read(const std::filesystem::path& folder, const std::string& name) {
    std::string error;
    Image image = ReadMaterialImage(folder / std::filesystem::u8path(name), error, 4096);
    if (image.data == nullptr) LogMessage(LogLevel::Warning, "TERRAIN: %s", error.c_str());
    return image;
}

// Turns an sRGB byte into linear light on the 0 to 1 scale. Byte 10 is 0.039 and takes the
// straight part, giving about 0.003; byte 128 is 0.502 and takes the power curve, giving about
// 0.216.
float Linear(unsigned char byte) {
    const float v = static_cast<float>(byte) / 255.0f;
    return v <= 0.04045f ? v / 12.92f : quorin_libm_powf((v + 0.055f) / 1.055f, 2.4f);
}

// Returns the map's average colour in linear light next to the texture it makes. The average stays
// at -1 in all three channels, which no real colour can have, when there is no name, the read
// fails or no window is open.
Vector3 UploadColor(const std::filesystem::path& folder, const std::string& name,
                    Texture& texture) {
    Vector3 average{-1.0f, -1.0f, -1.0f};
    if (name.empty()) return average;
    Image image = Read(folder, name);
    if (image.data != nullptr && platform::WindowReady()) {
        // The mip chain reads the pixels as four bytes each, so the conversion has to come before
        // it.
        ConvertImage(&image, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
        int levels = 0;
        std::vector<unsigned char> chain = ColourMipChain(
            static_cast<const unsigned char*>(image.data), image.width, image.height, levels);
        // The average comes from the last texel of the chain, which is the end of its smallest
        // level. The size test keeps the subtraction of 4 from running below zero on an empty
        // chain.
        if (chain.size() > 3) {
            const unsigned char* last = chain.data() + chain.size() - 4;
            average = {Linear(last[0]), Linear(last[1]), Linear(last[2])};
        }
        // This image only borrows the memory of chain, so chain must live until the texture is
        // made, and levelsImage must not be passed to FreeImage.
        Image levelsImage{chain.data(), image.width, image.height, levels,
                          PIXELFORMAT_UNCOMPRESSED_R8G8B8A8};
        texture = rhi::CreateTexture(levelsImage);
        if (texture.id != 0) {
            rhi::SetFilter(texture, rhi::Filter::Trilinear);
            rhi::SetFilter(texture, rhi::Filter::Anisotropic8);
            rhi::SetWrap(texture, rhi::Wrap::Repeat);
        }
    }
    FreeImage(image);
    return average;
}

// Packs names 1 to 3 of a material into one texture; name 0 is the colour map and belongs to
// UploadColor. With all three empty the texture is left as it was, so callers release the old one
// first.
void UploadPackedData(const std::filesystem::path& folder, const std::array<std::string, 4>& maps,
                      Texture& texture) {
    if (maps[1].empty() && maps[2].empty() && maps[3].empty()) return;
    std::array<Image, 3> data{};
    for (int i = 0; i < 3; ++i) {
        // A name that is empty or cannot be read leaves its slot without pixels, and the other
        // maps still go to the packer in their own places.
        if (!maps[i + 1].empty()) data[i] = Read(folder, maps[i + 1]);
    }
    Image packed = PackMaterialData(data);
    for (Image& image : data) FreeImage(image);
    if (packed.data != nullptr && platform::WindowReady()) {
        texture = rhi::CreateTexture(packed);
        if (texture.id != 0) {
            rhi::GenerateMipmaps(texture);
            rhi::SetFilter(texture, rhi::Filter::Trilinear);
            rhi::SetFilter(texture, rhi::Filter::Anisotropic8);
            rhi::SetWrap(texture, rhi::Wrap::Repeat);
        }
    }
    FreeImage(packed);
}

// Decides whether a plant model is usable. LoadSurfaces keeps a model's name only when this holds,
// and UploadPlantPrototype refuses a model that fails it.
bool ModelCounts(const PlantModel& model) {
    return !model.geometry.vertices.empty() && model.height > 0.0f;
}

// Even-odd crossing; a point on an edge counts as inside.
bool InsideWaterOutline(const std::vector<WaterPoint>& outline, float px, float pz) {
    bool inside = false;
    const std::size_t n = outline.size();
    // Walks the edges from j to i, starting with the closing edge from the last point to the
    // first. With no points the loop does not run and the answer is false.
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        const WaterPoint a = outline[j];
        const WaterPoint b = outline[i];
        const float dx = a.x - b.x;
        const float dz = a.z - b.z;
        // The tolerance grows with the edge, because the cross product below does too: an edge 4 m
        // long along x allows 0.00004, and edges shorter than 1 m share the floor of 0.00001.
        const float tolerance = std::max(1.0f, std::fabs(dx) + std::fabs(dz)) * 0.00001f;
        // The cross product is near zero along the whole infinite line through the edge; the four
        // range tests narrow that to the segment itself.
        if (std::fabs((pz - b.z) * dx - (px - b.x) * dz) <= tolerance &&
            px >= std::min(a.x, b.x) - 0.00001f && px <= std::max(a.x, b.x) + 0.00001f &&
            pz >= std::min(a.z, b.z) - 0.00001f && pz <= std::max(a.z, b.z) + 0.00001f) {
            return true;
        }
        // The first test demands that the ends lie on different sides of pz, so dz cannot be zero
        // in the division. For a square from 0 to 4 and the point (1, 1), the side at x = 4 flips
        // the flag and the side at x = 0 does not, which leaves it inside.
        if ((b.z > pz) != (a.z > pz) && (pz - b.z) * dx / dz + b.x > px) inside = !inside;
    }
    return inside;
}

}  // namespace

// Brings the layers, water sets and plant species in line with the terrain, one after the other,
// and reloads only what has a changed name or is still lacking. Slots past the terrain's last
// layer are treated as having empty names, which releases what they held.
void WorldRenderState::LoadSurfaces(const Terrain& terrain, const std::filesystem::path& folder) {
    for (std::size_t i = 0; i < 4; ++i) {
        const std::array<std::string, 4> maps =
            i < terrain.layers.size() ? terrain.layers[i].maps : std::array<std::string, 4>{};
        if (maps[0] != loadedLayerMaps[i][0]) {
            ReleaseTexture(layerColour[i], 0);
            layerAverage[i] = UploadColor(folder, maps[0], layerColour[i]);
        }
        // The data maps are compared apart from the colour map, so a new colour map does not cause
        // the other three to be read and packed again.
        if (!std::equal(maps.begin() + 1, maps.end(), loadedLayerMaps[i].begin() + 1)) {
            ReleaseTexture(layerData[i], 0);
            UploadPackedData(folder, maps, layerData[i]);
        }
        loadedLayerMaps[i] = maps;
    }

    // Bodies with equal material names share one set; sets whose names stay
    // in use carry their textures over.
    waterSetOf = {};
    std::vector<WaterTextureSet> sets;
    // Bodies past the sixteenth get no texture set of their own, though UpdateWaterMap still takes
    // them into the map.
    const std::size_t bodies = std::min<std::size_t>(terrain.bodies.size(), 16);
    for (std::size_t u = 0; u < bodies; ++u) {
        const std::array<std::string, 4>& names = terrain.bodies[u].maps;
        // The new list is searched first, then the old one, and only then are files read. Bodies
        // with names A, B, A end with two sets and the indices 0, 1, 0.
        auto found = std::find_if(sets.begin(), sets.end(),
                                  [&](const WaterTextureSet& s) { return s.maps == names; });
        if (found == sets.end()) {
            auto old = std::find_if(waterSets.begin(), waterSets.end(),
                                    [&](const WaterTextureSet& s) { return s.maps == names; });
            if (old != waterSets.end()) {
                // The old entry is blanked after the move, since the release loop below would
                // otherwise free textures that the new list now holds.
                sets.push_back(std::move(*old));
                *old = WaterTextureSet{};
            } else {
                WaterTextureSet set;
                set.maps = names;
                UploadColor(folder, names[0], set.colour);
                UploadPackedData(folder, names, set.data);
                sets.push_back(std::move(set));
            }
            // push_back may have moved the storage, which makes the earlier iterator invalid, so
            // it is taken afresh from the end.
            found = sets.end() - 1;
        }
        waterSetOf[u] = static_cast<std::int32_t>(found - sets.begin());
    }
    // Entries carried over are blank by now, so what is released here belongs to names that no
    // body uses any more.
    for (WaterTextureSet& set : waterSets) {
        ReleaseTexture(set.colour, 0);
        ReleaseTexture(set.data, 0);
    }
    waterSets = std::move(sets);

    UpdateWaterMap(terrain);

    const std::size_t n = terrain.species.size();
    // Species that are gone release their resources before the resize below drops the entries that
    // hold them.
    for (std::size_t i = n; i < plantTextures.size(); ++i) ReleaseTexture(plantTextures[i], 0);
    for (std::size_t i = n; i < plantMeshes.size(); ++i) plantMeshes[i].Release();
    for (std::size_t i = n; i < plantPrototypes.size(); ++i) {
        ReleaseMesh(plantPrototypes[i].mesh, 0);
        plantPrototypes[i].session = 0;
    }
    plantTextures.resize(n);
    plantCards.resize(n);
    loadedSheets.resize(n);
    plantMeshes.resize(n);
    plantModels.resize(n);
    loadedModels.resize(n);
    plantPrototypes.resize(n);
    instancedPlants.resize(n);

    for (std::size_t i = 0; i < n; ++i) {
        const std::string& model = terrain.species[i].model;
        const std::string& sheet = terrain.species[i].sheet;
        const bool sameModel = loadedModels[i] == model;
        // An unchanged model that loaded properly needs nothing more. A species with a model name
        // does not get as far as the sheet code: it ends here or at the continue after the load.
        if (sameModel && !model.empty() && ModelCounts(plantModels[i])) continue;
        if (!(sameModel && model.empty())) {
            if (!loadedModels[i].empty() || sameModel) {
                ReleaseTexture(plantTextures[i], 0);
                plantModels[i] = PlantModel{};
                ReleaseMesh(plantPrototypes[i].mesh, plantPrototypes[i].session);
                plantPrototypes[i].session = 0;
                instancedPlants[i] = InstancedPlants{};
            }
            if (model.empty()) {
                // The species has lost its model. Its name is cleared and control falls through to
                // the sheet, which may now supply the plant's texture.
                loadedModels[i].clear();
            } else {
                PlantModel loaded;
                Texture texture;
                std::string error;
                if (LoadPlantModel(folder / std::filesystem::u8path(model), loaded, texture,
                                   error)) {
                    plantModels[i] = std::move(loaded);
                    plantTextures[i] = texture;
                    plantCards[i].clear();
                    // Reads plantModels[i], so the loaded model must have been moved into place
                    // before this call.
                    UploadPlantPrototype(i);
                    if (OwnsTexture(plantTextures[i])) {
                        rhi::GenerateMipmaps(plantTextures[i]);
                        rhi::SetFilter(plantTextures[i], kPlantFilter);
                    }
                    // Forgetting the sheet's name makes the sheet load again if the model is taken
                    // away later, as its cards and texture have been replaced.
                    loadedSheets[i].clear();
                } else {
                    LogMessage(LogLevel::Warning, "TERRAIN: %s", error.c_str());
                }
                // A failed load keeps no name, so the next call tries again.
                loadedModels[i] = ModelCounts(plantModels[i]) ? model : std::string();
                continue;
            }
        }
        // A named sheet counts as current only with a texture behind it, so one that was read
        // while no window was open, or whose upload failed, is tried again on the next call.
        if (loadedSheets[i] == sheet && (sheet.empty() || plantTextures[i].id != 0)) continue;
        ReleaseTexture(plantTextures[i], 0);
        plantCards[i].clear();
        if (!sheet.empty()) {
            Image image = Read(folder, sheet);
            if (image.data != nullptr) {
                // Cards are found in the pixels in memory, so they are available even when no
                // window is open for the texture.
                plantCards[i] = FindPlantCards(image);
                if (platform::WindowReady()) {
                    plantTextures[i] = rhi::CreateTexture(image);
                    if (plantTextures[i].id != 0) {
                        rhi::GenerateMipmaps(plantTextures[i]);
                        rhi::SetFilter(plantTextures[i], kPlantFilter);
                        // Clamping keeps filtering at the sheet's border from mixing in texels of
                        // the opposite side.
                        rhi::SetWrap(plantTextures[i], rhi::Wrap::Clamp);
                    }
                }
            }
            FreeImage(image);
        }
        loadedSheets[i] = sheet;
    }
}

// Builds the mesh for species i from a copy, so the stored model keeps its second texture
// coordinates. Their x becomes each vertex's sway; if their number does not match the vertices,
// all of them sway by 1. An index out of range or an unusable model does nothing.
void WorldRenderState::UploadPlantPrototype(std::uint64_t i) {
    if (i >= plantModels.size() || !ModelCounts(plantModels[i]) || i >= plantPrototypes.size())
        return;
    Geometry copy = plantModels[i].geometry;
    const bool perVertex = copy.texcoords2.size() == copy.vertices.size();
    for (std::size_t v = 0; v < copy.vertices.size(); ++v) {
        copy.vertices[v].sway = perVertex ? copy.texcoords2[v].x : 1.0f;
    }
    copy.texcoords2.clear();
    plantPrototypes[i].Update(copy, false);
}

// Bakes the water bodies into a 256 by 256 grid giving the level and the body at each place, or
// into a single level and index when one unbounded body is all there is. A hash of the terrain's
// extent and its bodies decides whether the work is needed.
void WorldRenderState::UpdateWaterMap(const Terrain& terrain) {
    ContentHash h;
    h.Value(terrain.width).Value(terrain.depth);
    h.Value(static_cast<std::uint64_t>(terrain.bodies.size()));
    if (terrain.originX != 0.0f || terrain.originZ != 0.0f) {
        h.Value(terrain.originX).Value(terrain.originZ);
    }
    // Bodies are hashed in list order because the texels store list positions, so a mere
    // reordering must rebuild the map. Material names are left out, as the texels do not depend on
    // them.
    for (const WaterBody& body : terrain.bodies) {
        h.Value(static_cast<std::int32_t>(body.id)).Value(body.enabled).Value(body.kind);
        h.Value(body.level).Value(static_cast<std::uint64_t>(body.outline.size()));
        for (const WaterPoint& p : body.outline) h.Value(p.x).Value(p.z);
    }
    // Setting the low bit means that no computed key is ever 0.
    const std::uint64_t key = h.Finish() | 1u;
    const bool anyEnabled = std::any_of(terrain.bodies.begin(), terrain.bodies.end(),
                                        [](const WaterBody& b) { return b.enabled; });
    // An equal key is enough only if the map exists, is not needed or cannot be made now.
    // Otherwise the map is built, for instance once the window has opened.
    if (key == waterMapKey && (waterMap.id != 0 || uniformWaterOnly || terrain.bodies.empty() ||
                               !anyEnabled || !platform::WindowReady())) {
        return;
    }
    waterMapKey = key;
    if (terrain.bodies.empty()) {
        uniformWaterLevel = -1000.0f;
        uniformWaterIndex = 0.0f;
        uniformWaterOnly = false;
        ReleaseTexture(waterMap, 0);
        return;
    }
    const WaterBody* wide = nullptr;
    std::size_t wideIndex = 0;
    for (std::size_t i = 0; i < terrain.bodies.size(); ++i) {
        const WaterBody& b = terrain.bodies[i];
        // A body that is no river and has no outline covers the whole terrain. The first one ends
        // the search even if it is disabled; the uniform level is then -1000, the mark for no
        // water, and a later enabled one goes through the map.
        if (b.kind != WaterBody::River && b.outline.empty()) {
            wide = &b;
            wideIndex = i;
            break;
        }
    }
    uniformWaterLevel = wide != nullptr && wide->enabled ? wide->level : -1000.0f;
    uniformWaterIndex = wide != nullptr ? static_cast<float>(wideIndex) : 0.0f;
    const auto enabled = std::count_if(terrain.bodies.begin(), terrain.bodies.end(),
                                       [](const WaterBody& b) { return b.enabled; });
    // With this body as the only enabled one, each texel would hold the same level and index, so
    // the two uniform values replace the texture.
    uniformWaterOnly = enabled == 1 && wide != nullptr && wide->enabled;
    // Released before the early return, so a map of the earlier bodies does not stay behind when
    // no new one is made.
    ReleaseTexture(waterMap, 0);
    if (uniformWaterOnly || enabled == 0 || !platform::WindowReady()) return;

    const float w = terrain.width;
    const float d = terrain.depth;
    std::vector<float> texels(256 * 256 * 4);
    for (int z = 0; z < 256; ++z) {
        for (int x = 0; x < 256; ++x) {
            // Samples at texel centres. For a width of 256 and an origin of 0, texel 0 lies at
            // -127.5 and texel 255 at 127.5.
            const float px = terrain.originX - w / 2 + (static_cast<float>(x) + 0.5f) * w / 256;
            const float pz = terrain.originZ - d / 2 + (static_cast<float>(z) + 0.5f) * d / 256;
            bool taken = false;
            float level = -1000.0f;
            float priority = 0.0f;
            int takenId = 0;
            std::size_t index = 0;
            for (std::size_t i = 0; i < terrain.bodies.size(); ++i) {
                const WaterBody& b = terrain.bodies[i];
                if (!b.enabled) continue;
                float offerLevel = 0.0f;
                float offerPriority = 0.0f;
                if (b.kind == WaterBody::River) {
                    if (!RiverAt(b, px, pz, offerLevel, offerPriority)) continue;
                } else if (b.outline.empty() || InsideWaterOutline(b.outline, px, pz)) {
                    offerLevel = offerPriority = b.level;
                } else {
                    continue;
                }
                // The highest priority wins, and a tie goes to the lower id, so the result does
                // not hang on list order while ids differ. Still water offers its own level as
                // priority: where lakes at 3 and 5 overlap, the texel gets 5.
                if (!taken || offerPriority > priority ||
                    (offerPriority == priority && b.id < takenId)) {
                    taken = true;
                    level = offerLevel;
                    priority = offerPriority;
                    takenId = b.id;
                    index = i;
                }
            }
            float* t =
                &texels[(static_cast<std::size_t>(z) * 256 + static_cast<std::size_t>(x)) * 4];
            // Red holds the level and green the body's position in terrain.bodies, the same
            // numbering that waterSetOf uses.
            t[0] = taken ? level : -1000.0f;
            t[1] = taken ? static_cast<float>(index) : 0.0f;
            t[2] = 0.0f;
            t[3] = 1.0f;
        }
    }
    Image image{texels.data(), 256, 256, 1, PIXELFORMAT_UNCOMPRESSED_R32G32B32A32};
    waterMap = rhi::CreateTexture(image);
    if (waterMap.id != 0) {
        // Levels and indices must not be blended: halfway between body 1 and body 3 a linear
        // filter would name body 2, and next to dry ground it would mix in -1000.
        rhi::SetFilter(waterMap, rhi::Filter::Point);
        rhi::SetWrap(waterMap, rhi::Wrap::Clamp);
    }
}

// Replaces the sky when its name changes. The old texture and both reduced panoramas are cleared
// first, so an empty name or a failed read leaves no trace of the previous sky.
void WorldRenderState::SyncSky(const std::string& name, const std::filesystem::path& folder) {
    if (name == loadedSky) return;
    ReleaseTexture(sky, 0);
    skyHdr = false;
    skyLow = SkyPanorama{};
    skyHigh = SkyPanorama{};
    if (!name.empty()) {
        bool hdr = false;
        std::string error;
        Image image = ReadSkybox(folder / std::filesystem::u8path(name), hdr, error);
        if (image.data == nullptr) {
            LogMessage(LogLevel::Warning, "SKYBOX: %s", error.c_str());
        } else {
            // Both panoramas are reduced from the pixels in memory, so they exist without a
            // window, and this has to happen before the image is freed.
            skyLow = ReducePanorama(image, hdr, 128, 64);
            skyHigh = ReducePanorama(image, hdr, 512, 256);
        }
        if (image.data != nullptr && platform::WindowReady()) {
            sky = rhi::CreateTexture(image);
            if (sky.id != 0) {
                rhi::GenerateMipmaps(sky);
                rhi::SetFilter(sky, rhi::Filter::Trilinear);
                rhi::SetWrap(sky, rhi::Wrap::Repeat);
            }
            skyHdr = hdr;
        }
        FreeImage(image);
    }
    // A failed read is remembered too: the same name is not read again.
    loadedSky = name;
}

}  // namespace quorin::core
