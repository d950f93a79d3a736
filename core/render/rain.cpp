/*
 * Creates the GPU objects of the rain, hands the wet state to shaders and draws the particles.
 * Init must succeed before anything is drawn; `ready` and the program's id carry that result to
 * Bind and Draw. Bind serves any shader that shows wet surfaces, and Draw calls it for the rain's
 * own program before adding camera, wind and light. Both read the RainState member without
 * advancing it, so its Update has to run separately.
 */
#include "core/render/rain.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/foundation/libm.h"
#include "core/gpu_assets/device_session.h"
#include "core/render/engine_shaders.h"
#include "core/rhi/api.h"
#include "core/rhi/frame_state.h"

namespace quorin::core {

namespace {

// The sampler uniform and the texture binding in Bind must name the same unit, which is why both
// take it from here.
constexpr int kCaptureUnit = 11;
// Depth texture marker of the texture record.
constexpr int kDepthFormat = 19;

void SetFloat(const Shader& shader, const char* name, float value) {
    rhi::SetUniform(shader, rhi::UniformLocation(shader, name), &value, rhi::UniformType::Float, 1);
}

void SetVec3(const Shader& shader, const char* name, const Vector3& value) {
    const float v[3] = {value.x, value.y, value.z};
    rhi::SetUniform(shader, rhi::UniformLocation(shader, name), v, rhi::UniformType::Vec3, 1);
}

// A zero vector comes back unchanged instead of becoming NaN. This happens when the camera's
// target equals its position, or when `up` is parallel to the view.
Vector3 Normalized(const Vector3& v) {
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (length == 0.0f) return v;
    return Vector3{v.x / length, v.y / length, v.z / length};
}

}  // namespace

Rain::~Rain() { Release(); }

// Uses the `session` recorded when the objects were made, so it has to run before that member is
// overwritten. Clearing `ready` makes Draw return 0 until the next successful Init.
void Rain::Release() {
    ReleaseMesh(mesh, session);
    ReleaseMaterial(material, session);
    ReleaseShader(program, session);
    ReleaseTexture(capture.depth, session);
    ReleaseRenderTexture(capture, session);
    ready = false;
}

// Releases first, so a repeated call does not leak the earlier objects, and only then takes the
// new session. The rain state starts again from dry.
bool Rain::Init() {
    Release();
    captureTime = -100.0f;
    captureKey.world = nullptr;
    state = RainState{};
    session = GpuSession();

    const std::string vertex = RainVertexSource();
    const std::string fragment = RainFragmentSource();
    program = rhi::CreateProgram(vertex.c_str(), fragment.c_str());
    // Only a program this object owns is accepted. Otherwise the member is emptied, and `ready` is
    // still false from Release.
    if (!OwnsShader(program)) {
        program = Shader{};
        return false;
    }

    mesh = BuildRainParticleMesh();
    // Null vertices mean the arrays could not be allocated, and then there is nothing to upload.
    if (mesh.vertices != nullptr) rhi::CreateMeshBuffers(mesh, false);

    material = rhi::DefaultMaterial();
    material.shader = program;

    capture.id = rhi::CreateFramebuffer();
    if (capture.id != 0) {
        rhi::BindFramebuffer(capture.id);
        capture.depth.id = rhi::CreateDepthTexture(kCaptureSize, kCaptureSize);
        capture.depth.width = kCaptureSize;
        capture.depth.height = kCaptureSize;
        capture.depth.mipmaps = 1;
        capture.depth.format = kDepthFormat;
        if (capture.depth.id != 0) {
            rhi::AttachTexture(capture.id, capture.depth.id, rhi::Attachment::Depth,
                               rhi::AttachmentKind::Texture2D, 0);
            // Clamping makes a lookup beyond the border repeat the edge texel rather than wrap to
            // the opposite side. Point filtering keeps each depth as stored; blending across a
            // roof edge would give a height between roof and ground where no surface lies.
            rhi::SetWrap(capture.depth, rhi::Wrap::Clamp);
            rhi::SetFilter(capture.depth, rhi::Filter::Point);
        }
        // The texture is tested first, so completeness is asked only of a framebuffer that had a
        // depth texture attached.
        ready = capture.depth.id != 0 && rhi::FramebufferComplete(capture.id);
        rhi::UnbindFramebuffer();
    }
    return ready;
}

// Only the amount is forced to 0 when the rain cannot be drawn; wetness, puddles and runoff are
// passed on as they are.
void Rain::Bind(const Shader& shader, float amount) const {
    if (program.id == 0 || !ready) amount = 0.0f;
    SetFloat(shader, "rainAmount", amount);
    SetFloat(shader, "rainWetness", state.wetness);
    SetFloat(shader, "rainPuddles", state.puddles);
    SetFloat(shader, "rainRunoff", state.runoff);
    const float area[4] = {captureArea.x, captureArea.y, captureArea.z, captureArea.w};
    rhi::SetUniform(shader, rhi::UniformLocation(shader, "rainSurfaceArea"), area,
                    rhi::UniformType::Vec4, 1);
    SetFloat(shader, "rainSurfaceRange", captureRange);
    const int unit = kCaptureUnit;
    rhi::SetUniform(shader, rhi::UniformLocation(shader, "rainSurfaceMap"), &unit,
                    rhi::UniformType::Int, 1);
    rhi::BindTexture(kCaptureUnit, capture.depth.id);
    // Leaves slot 0 selected, so later texture calls do not land on the capture's unit.
    rhi::SelectTextureSlot(0);
}

int Rain::Draw(const Camera3D& camera, int viewportHeight, float time, float amount,
               float nightAmount, Vector3 sunDirection, float sunStrength, float windX,
               float windZ) const {
    // Runoff keeps the drawing alive after the rain has stopped. From its full-rain level of about
    // 0.744 it fades at 0.11 per second, reaching 0.001 after roughly 60 seconds.
    if (program.id == 0 || !ready || (amount <= 0.001f && state.runoff <= 0.001f)) return 0;
    Bind(program, amount);

    const Vector3 forward =
        Normalized(Vector3{camera.target.x - camera.position.x, camera.target.y - camera.position.y,
                           camera.target.z - camera.position.z});
    const Vector3& up = camera.up;
    // Forward crossed with up, normalised because the two need not be at right angles.
    const Vector3 right =
        Normalized(Vector3{forward.y * up.z - forward.z * up.y, forward.z * up.x - forward.x * up.z,
                           forward.x * up.y - forward.y * up.x});
    const float h = static_cast<float>(std::max(viewportHeight, 1));
    const bool orthographic = camera.projection == CAMERA_ORTHOGRAPHIC;
    // World size of one pixel: over the whole view when orthographic, at distance 1 in
    // perspective. Dividing by 360 rather than 180 gives half the angle in radians. With fovy 60
    // and height 1080 the result is 2 * 0.577 / 1080, about 0.00107.
    const float pixelScale =
        orthographic ? camera.fovy / h
                     : 2.0f * quorin_libm_tanf(camera.fovy * 3.14159265358979323846f / 360.0f) / h;

    SetVec3(program, "viewPos", camera.position);
    SetVec3(program, "camForward", forward);
    SetVec3(program, "camRight", right);
    const float wind[2] = {windX, windZ};
    rhi::SetUniform(program, rhi::UniformLocation(program, "wind"), wind, rhi::UniformType::Vec2,
                    1);
    SetFloat(program, "clockTime", time);
    SetFloat(program, "nightAmount", nightAmount);
    SetVec3(program, "sunDir", sunDirection);
    SetFloat(program, "sunStrength", sunStrength);
    SetFloat(program, "pixelScale", pixelScale);
    SetFloat(program, "orthographic", orthographic ? 1.0f : 0.0f);

    // Shapes already queued must be drawn before depth writing and culling change, or they would
    // be drawn under the particles' settings.
    rhi::FlushBatch();
    rhi::SetDepthWrite(false);
    rhi::SetCulling(false);
    Matrix identity;
    identity.m0 = identity.m5 = identity.m10 = identity.m15 = 1.0f;
    rhi::DrawMeshWith(mesh, material, identity);
    rhi::FlushBatch();
    // Both settings are switched on rather than restored, so a caller that had either of them off
    // finds it on afterwards.
    rhi::SetCulling(true);
    rhi::SetDepthWrite(true);
    return mesh.triangleCount;
}

}  // namespace quorin::core
