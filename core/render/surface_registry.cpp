/*
 * Holds surface records in a table under one mutex and marks a material with its record's index,
 * written as a float into two of its params. Attaching fills a slot, lookup hands out a plain
 * pointer, and detaching empties the slot. Because that pointer is used after the lock is gone, a
 * record detached away from the drawing thread is parked until that thread collects it, which it
 * should do once its frame is finished. The remaining functions flatten a record into uniform
 * values and write them to a program.
 */
#include "core/render/surface_registry.h"

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/rhi/api.h"

namespace quorin::core {

namespace {

// Guards the registry, the retired list and drawingThread.
std::mutex registryMutex;
// Entries are emptied but not erased, because materials refer to them by index. Holding records by
// pointer keeps their addresses valid when the vector grows.
std::vector<std::unique_ptr<SurfaceDraw>> registry;  // an empty entry is a free slot
// Records taken out of the registry on another thread while the drawing
// thread may still be reading them; freed after its frame.
std::vector<std::unique_ptr<SurfaceDraw>> retired;
// Made before main runs, so the thread that started the program draws first.
std::thread::id drawingThread = std::this_thread::get_id();

// The registry index a material is marked with, or -1.
int MarkedIndex(const Material& material) {
    // Params without the mark may hold unrelated values, so the index is read only after this
    // check.
    if (material.params[0] != kSurfaceMark) return -1;
    const float value = material.params[1];
    // Also refuses NaN and values an int cannot hold before converting.
    if (!(value >= 0.0f && value < 2147483648.0f)) return -1;
    // Refuses fractions: 2.5 converts to 2, which no longer equals 2.5, and gives -1.
    const int index = static_cast<int>(value);
    return static_cast<float>(index) == value ? index : -1;
}

// The uniform values of a record, in the shaders' layout.
struct SurfaceValues {
    // Tells the shader that a surface is set; ClearSurfaceUniforms writes 0 to the same uniform.
    int material = 1;
    float baseColor[4];
    float factors[4];
    float emissive[3];
    float alpha[4];
    float flags[4];
    int uvSet[5];
    // Five slots of six floats, uploaded as ten vec3, two to a slot: slot 2 starts at float 12,
    // which is vec3 number 4.
    float transform[30];

    SurfaceValues(const SurfaceDraw& draw, bool coverage) {
        const SurfaceMaterial& m = draw.material;
        for (int i = 0; i < 4; ++i) baseColor[i] = m.baseColor[i];
        factors[0] = m.metallic;
        factors[1] = m.roughness;
        // Without its texture the normal or occlusion strength becomes 0, whatever the material
        // says.
        factors[2] = draw.hasTexture[SlotNormal] ? m.normalScale : 0.0f;
        factors[3] = draw.hasTexture[SlotOcclusion] ? m.occlusionStrength : 0.0f;
        for (int i = 0; i < 3; ++i) emissive[i] = m.emissive[i];
        alpha[0] = static_cast<float>(m.alphaMode);
        alpha[1] = m.alphaCutoff;
        alpha[2] = coverage ? 1.0f : 0.0f;
        alpha[3] = m.doubleSided ? 1.0f : 0.0f;
        flags[0] = m.unlit ? 1.0f : 0.0f;
        flags[1] = draw.hasTexture[SlotEmissive] ? 1.0f : 0.0f;
        flags[2] = 0.0f;
        flags[3] = 0.0f;
        for (int s = 0; s < 5; ++s) {
            uvSet[s] = static_cast<int>(m.slots[s].uvSet);
            for (int k = 0; k < 6; ++k) transform[s * 6 + k] = m.slots[s].transform[k];
        }
    }
};

}  // namespace

// Takes the first free slot or appends one, so the index of a detached record is reused. The
// record is copied, and the caller's need not outlive the call.
void AttachSurface(Material& material, const SurfaceDraw& draw) {
    std::lock_guard<std::mutex> lock(registryMutex);
    std::size_t index = 0;
    while (index < registry.size() && registry[index] != nullptr) ++index;
    if (index == registry.size()) registry.emplace_back();
    registry[index] = std::make_unique<SurfaceDraw>(draw);
    material.params[0] = kSurfaceMark;
    material.params[1] = static_cast<float>(index);
}

// Gives null for an unmarked material, an index past the table or an emptied slot. The lock covers
// only the lookup: the pointer stays good until the record is detached on the drawing thread, or
// detached elsewhere and then collected.
const SurfaceDraw* SurfaceOf(const Material& material) {
    const int index = MarkedIndex(material);
    if (index < 0) return nullptr;
    std::lock_guard<std::mutex> lock(registryMutex);
    if (static_cast<std::size_t>(index) >= registry.size()) return nullptr;
    return registry[static_cast<std::size_t>(index)].get();
}

void DetachSurface(Material& material) {
    const int index = MarkedIndex(material);
    if (index < 0) return;
    // Declared outside the locked block, so a record that is not retired is destroyed after the
    // mutex is released.
    std::unique_ptr<SurfaceDraw> record;
    {
        std::lock_guard<std::mutex> lock(registryMutex);
        if (static_cast<std::size_t>(index) < registry.size()) {
            // The entry is free for reuse at once; only the memory waits.
            record = std::move(registry[static_cast<std::size_t>(index)]);
            // On the drawing thread itself nothing can be in the middle of reading the record, so
            // it is freed on return instead of being retired.
            if (record != nullptr && std::this_thread::get_id() != drawingThread) {
                retired.push_back(std::move(record));
            }
        }
    }
    // Removing the mark turns a second detach into a no-op and makes SurfaceOf return null for
    // this material.
    material.params[0] = 0.0f;
    material.params[1] = 0.0f;
}

// Must be called on the thread that will draw, since it records the caller. It matters when that
// is not the thread that started the program.
void SetSurfaceDrawingThread() {
    std::lock_guard<std::mutex> lock(registryMutex);
    drawingThread = std::this_thread::get_id();
}

// Call it after the frame's last use of pointers from SurfaceOf, because they may dangle
// afterwards. On any other thread it does nothing.
void CollectDetachedSurfaces() {
    std::vector<std::unique_ptr<SurfaceDraw>> freed;
    {
        std::lock_guard<std::mutex> lock(registryMutex);
        if (std::this_thread::get_id() != drawingThread) return;
        // Swapping keeps the lock short: the records are destroyed when the function returns,
        // after the mutex is released.
        freed.swap(retired);
    }
}

int DetachedSurfacesPending() {
    std::lock_guard<std::mutex> lock(registryMutex);
    return static_cast<int>(retired.size());
}

// The locations belong to this program only and have to be looked up again when it is rebuilt.
SurfaceLocations SurfaceLocations::Of(Shader program) {
    SurfaceLocations l;
    l.material = rhi::UniformLocation(program, "surfaceMaterial");
    l.baseColor = rhi::UniformLocation(program, "surfaceBaseColor");
    l.factors = rhi::UniformLocation(program, "surfaceFactors");
    l.emissive = rhi::UniformLocation(program, "surfaceEmissive");
    l.alpha = rhi::UniformLocation(program, "surfaceAlpha");
    l.flags = rhi::UniformLocation(program, "surfaceFlags");
    l.uvSet = rhi::UniformLocation(program, "surfaceUvSet");
    l.transform = rhi::UniformLocation(program, "surfaceTransform");
    return l;
}

// Writes all eight uniforms, so nothing is left over from the mesh drawn before.
void SetSurfaceUniforms(Shader program, const SurfaceLocations& l, const SurfaceDraw& draw,
                        bool alphaToCoverage) {
    const SurfaceValues v(draw, alphaToCoverage);
    using rhi::UniformType;
    rhi::SetUniform(program, l.material, &v.material, UniformType::Int, 1);
    rhi::SetUniform(program, l.baseColor, v.baseColor, UniformType::Vec4, 1);
    rhi::SetUniform(program, l.factors, v.factors, UniformType::Vec4, 1);
    rhi::SetUniform(program, l.emissive, v.emissive, UniformType::Vec3, 1);
    rhi::SetUniform(program, l.alpha, v.alpha, UniformType::Vec4, 1);
    rhi::SetUniform(program, l.flags, v.flags, UniformType::Vec4, 1);
    rhi::SetUniform(program, l.uvSet, v.uvSet, UniformType::Int, 5);
    rhi::SetUniform(program, l.transform, v.transform, UniformType::Vec3, 10);
}

// Sends the same values as SetSurfaceUniforms but skips negative locations, and returns how many
// uniforms it wrote, from 0 to 8.
int UploadSurfaceUniforms(const SurfaceLocations& l, const SurfaceDraw& draw,
                          bool alphaToCoverage) {
    const SurfaceValues v(draw, alphaToCoverage);
    using rhi::UniformType;
    int written = 0;
    const auto write = [&written](int location, const void* data, UniformType type, int count) {
        if (location < 0) return;
        rhi::WriteUniform(location, data, type, count);
        ++written;
    };
    write(l.material, &v.material, UniformType::Int, 1);
    write(l.baseColor, v.baseColor, UniformType::Vec4, 1);
    write(l.factors, v.factors, UniformType::Vec4, 1);
    write(l.emissive, v.emissive, UniformType::Vec3, 1);
    write(l.alpha, v.alpha, UniformType::Vec4, 1);
    write(l.flags, v.flags, UniformType::Vec4, 1);
    write(l.uvSet, v.uvSet, UniformType::Int, 5);
    write(l.transform, v.transform, UniformType::Vec3, 10);
    return written;
}

// Only the switch is reset. The other uniforms keep their last values until the next
// SetSurfaceUniforms replaces them.
void ClearSurfaceUniforms(Shader program, const SurfaceLocations& l) {
    const int zero = 0;
    rhi::SetUniform(program, l.material, &zero, rhi::UniformType::Int, 1);
}

}  // namespace quorin::core
