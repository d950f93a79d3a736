// Arbitrary bytes read as a glTF or GLB model and its animations; every mesh
// array is walked to its stated length, every animation posed, and a ray and
// the bounds run over the result. Nothing may read outside what was read.
#include <cstddef>
#include <cstdint>

#include "core/gpu_assets/device_session.h"
#include "core/gpu_assets/model.h"
#include "core/gpu_assets/ray_pick.h"
#include "core/platform/log.h"

using namespace quorin::core;

namespace {

float Touch(const float* array, int count) {
    float sum = 0.0f;
    if (array != nullptr && count > 0) sum = array[0] + array[count - 1];
    return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        platform::SetLogThreshold(platform::LogLevel::Error);
        return true;
    }();
    (void)quiet;
    if (size > (1u << 20)) return 0;
    // A folder that does not exist: external buffers and images never load.
    const char* path = "/nonexistent-fuzz-folder/model.gltf";
    Model model = detail::ReadGltfModelBytes(data, size, path, false);
    int count = 0;
    ModelAnimation* animations = detail::ReadGltfAnimationsBytes(data, size, path, &count);

    volatile float sink = 0.0f;
    for (int m = 0; m < model.meshCount; ++m) {
        const Mesh& mesh = model.meshes[m];
        const int n = mesh.vertexCount;
        sink = sink + Touch(mesh.vertices, 3 * n) + Touch(mesh.normals, 3 * n) +
               Touch(mesh.tangents, 4 * n) + Touch(mesh.texcoords, 2 * n) +
               Touch(mesh.texcoords2, 2 * n) + Touch(mesh.animVertices, 3 * n) +
               Touch(mesh.boneWeights, 4 * n);
        if (mesh.indices != nullptr && mesh.triangleCount > 0)
            sink = sink + mesh.indices[3 * mesh.triangleCount - 1];
        if (mesh.colors != nullptr && n > 0) sink = sink + mesh.colors[4 * n - 1];
        if (mesh.boneIds != nullptr && n > 0) sink = sink + mesh.boneIds[4 * n - 1];
    }
    model.transform = Matrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (int a = 0; a < count; ++a) {
        PoseModel(model, animations[a], 0);
        PoseModel(model, animations[a], -3);
        PoseModel(model, animations[a], animations[a].frameCount + 1);
    }
    const BoundingBox box = ModelBounds(model);
    const Ray ray{{0, 100, 0}, {0, -1, 0}};
    for (int m = 0; m < model.meshCount; ++m) {
        const RayHit hit = RayMeshHit(ray, model.meshes[m], model.transform);
        sink = sink + hit.distance;
    }
    sink = sink + box.min.x;
    UnloadModelFileAnimations(animations, count);
    ReleaseModel(model, 0);
    return 0;
}
