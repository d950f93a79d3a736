/*
 * Draws a model in two passes with one program of its own: first the meshes that are not blended,
 * then the blended ones with depth writes off. Init builds the program and looks up its uniform
 * locations, and Draw reads each material's surface record from the registry to fill them. A mesh
 * without a record is drawn with its own material, and so is every mesh while there is no program.
 * Release returns the object to that state, which also makes a new Init possible.
 */
#include "core/render/surface_preview.h"

#include "core/gpu_assets/device_session.h"
#include "core/render/engine_shaders.h"
#include "core/rhi/api.h"
#include "core/rhi/frame_state.h"

namespace quorin::core {

namespace {

// A tangent of zero length is passed on as zero, because normalizing it would divide by zero. Its
// w changes sign when the model matrix mirrors, so the handedness stays right.
const char* kPreviewVertex =
    "#version 330\nin vec3 vertexPosition;\nin vec3 vertexNormal;\nin vec4 vertexColor;\nin vec2 "
    "vertexTexCoord;\nin vec2 vertexTexCoord2;\nin vec4 vertexTangent;\nuniform mat4 mvp;\nuniform "
    "mat4 matModel;\nuniform mat4 matNormal;\nout vec3 worldPos;\nout vec3 normal;\nout vec4 "
    "color;\nout vec2 texCoord;\nout vec2 texCoord1;\nout vec4 tangent;\nvoid main() {\n    "
    "worldPos=MUL(matModel,vec4(vertexPosition,1.0)).xyz;\n    "
    "normal=normalize(MUL(matNormal,vec4(vertexNormal,0.0)).xyz);\n    "
    "color=vertexColor;texCoord=vertexTexCoord;texCoord1=vertexTexCoord2;\n    vec3 "
    "along=MUL(mat3(matModel),vertexTangent.xyz);\n    "
    "tangent=vec4(dot(along,along)>1e-12?normalize(along):vec3(0.0),vertexTangent.w*(determinant("
    "mat3(matModel))<0.0?-1.0:1.0));\n    gl_Position=MUL(mvp,vec4(vertexPosition,1.0));\n}\n";

// A missing index table or an index out of range falls back to material 0. Null is returned only
// for a model without materials, and Draw skips such meshes.
const Material* MaterialOf(const Model& model, int mesh) {
    if (model.materials == nullptr || model.materialCount <= 0) return nullptr;
    int index = model.meshMaterial != nullptr ? model.meshMaterial[mesh] : 0;
    if (index < 0 || index >= model.materialCount) index = 0;
    return &model.materials[index];
}

}  // namespace

SurfacePreview::~SurfacePreview() { Release(); }

const char* SurfacePreview::VertexSource() { return kPreviewVertex; }

bool SurfacePreview::Init() {
    // Frees an earlier program first, so Init may be called again; on failure the object stays
    // empty.
    Release();
    const std::string fragment = PreviewFragmentSource();
    Shader made = rhi::CreateProgram(kPreviewVertex, fragment.c_str());
    // The default program is shared and not ours to keep.
    if (!OwnsShader(made)) return false;
    program = made;
    for (int map : {1, 2, 4, 5}) {
        // Eight characters and the terminator fill the nine bytes of each name. The slot picks the
        // name, while the location is stored under the map number: map 5 uses slot 3, "texture5".
        const char names[4][9] = {"texture1", "texture2", "texture4", "texture5"};
        const int slot = map == 1 ? 0 : map == 2 ? 1 : map == 4 ? 2 : 3;
        program.locs[rhi::LocMapFirst + map] = rhi::UniformLocation(program, names[slot]);
    }
    locations = SurfaceLocations::Of(program);
    viewPosLocation = rhi::UniformLocation(program, "viewPos");
    return true;
}

void SurfacePreview::Draw(const Model& model, Matrix transform, Vector3 viewPos) {
    if (model.meshCount <= 0 || model.meshes == nullptr) return;
    const bool ready = program.id != 0;
    const auto drawSurface = [&](const Mesh& mesh, const Material& material,
                                 const SurfaceDraw& record) {
        // The shader is replaced on a copy, so the model's material keeps its own for other
        // drawing.
        Material copy = material;
        copy.shader = program;
        SetSurfaceUniforms(program, locations, record, false);
        rhi::SetUniform(program, viewPosLocation, &viewPos, rhi::UniformType::Vec3, 1);
        if (record.material.doubleSided) rhi::SetCulling(false);
        rhi::DrawMeshWith(mesh, copy, transform);
        // Culling is switched back on whatever it was before, so Draw expects it to be on when
        // called.
        if (record.material.doubleSided) rhi::SetCulling(true);
        ClearSurfaceUniforms(program, locations);
    };
    for (int i = 0; i < model.meshCount; ++i) {
        const Material* material = MaterialOf(model, i);
        if (material == nullptr) continue;
        const SurfaceDraw* record = ready ? SurfaceOf(*material) : nullptr;
        if (record == nullptr) {
            // Without a program this pass also draws the blended meshes, which is why Draw can
            // return before the second one.
            rhi::DrawMeshWith(model.meshes[i], *material, transform);
        } else if (record->material.alphaMode != 2) {
            drawSurface(model.meshes[i], *material, *record);
        }
    }
    if (!ready) return;
    // Blended meshes last, over everything else, without writing depth.
    for (int i = 0; i < model.meshCount; ++i) {
        // Blended meshes are drawn in model order, not sorted by distance.
        const Material* material = MaterialOf(model, i);
        if (material == nullptr) continue;
        const SurfaceDraw* record = SurfaceOf(*material);
        if (record == nullptr || record->material.alphaMode != 2) continue;
        // Flushing on both sides of the change keeps batched geometry from being drawn with the
        // wrong depth-write state.
        rhi::FlushBatch();
        rhi::SetDepthWrite(false);
        drawSurface(model.meshes[i], *material, *record);
        rhi::FlushBatch();
        rhi::SetDepthWrite(true);
    }
}

// Resetting the program makes a second call do nothing, so the destructor can follow an explicit
// Release.
void SurfacePreview::Release() {
    if (program.id != 0) ReleaseShader(program, 0);
    program = Shader{};
    locations = SurfaceLocations{};
    viewPosLocation = -1;
}

}  // namespace quorin::core
