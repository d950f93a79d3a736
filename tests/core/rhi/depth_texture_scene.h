#pragma once
// The scene both backends' suites draw to check a sampled depth texture: a
// depth texture made as the renderer makes its shadow map, attached to a
// framebuffer, cleared to the far plane and drawn over its left half at a
// quarter of the depth range ((z + 1) / 2 for z = -0.5 in clip space); then
// read through a sampler2D whose red channel shows what it read.

#include <cstdlib>

#include "core/rhi/api.h"
#include "core/rhi/immediate.h"

namespace depth_texture_scene {

namespace rhi = quorin::core::rhi;

inline constexpr int kSize = 16;
inline constexpr int kUnit = 3;

struct Scene {
    Shader depthOnly{};
    Shader sampler{};
    RenderTexture drawn{};  // the colour of the depth pass
    RenderTexture shown{};  // what the sampler read
    unsigned depth = 0;
    unsigned framebuffer = 0;
    bool complete = false;  // programs linked and framebuffer complete
};

// Draws `count` vertices of (x, y) pairs at depth z through the batch.
inline void Triangles(const float (*vertices)[2], int count, float z) {
    rhi::Immediate& batch = rhi::Shapes();
    batch.Begin(rhi::Immediate::kTriangles);
    batch.color[0] = batch.color[1] = batch.color[2] = batch.color[3] = 255;
    for (int i = 0; i < count; ++i) {
        batch.texcoord[0] = (vertices[i][0] + 1.0f) * 0.5f;
        batch.texcoord[1] = (vertices[i][1] + 1.0f) * 0.5f;
        batch.Vertex(vertices[i][0], vertices[i][1], z);
    }
}

// Makes the programs, targets and depth texture and draws the depth pass.
inline Scene Draw() {
    Scene s;
    s.depthOnly = rhi::CreateProgram(
        "#version 330\nin vec3 vertexPosition;\n"
        "void main() { gl_Position = vec4(vertexPosition, 1.0); }\n",
        "#version 330\nout vec4 finalColor;\nvoid main() { finalColor = vec4(1.0); }\n");
    s.sampler = rhi::CreateProgram(
        "#version 330\nin vec3 vertexPosition;\nin vec2 vertexTexCoord;\nout vec2 uv;\n"
        "void main() { uv = vertexTexCoord; gl_Position = vec4(vertexPosition, 1.0); }\n",
        "#version 330\nin vec2 uv;\nuniform sampler2D depthMap;\nout vec4 finalColor;\n"
        "void main() { finalColor = vec4(texture(depthMap, uv).r, 0.0, 0.0, 1.0); }\n");
    const int unit = kUnit;
    rhi::SetUniform(s.sampler, rhi::UniformLocation(s.sampler, "depthMap"), &unit,
                    rhi::UniformType::Int, 1);
    s.drawn = rhi::CreateRenderTarget(kSize, kSize);
    s.shown = rhi::CreateRenderTarget(kSize, kSize);
    s.depth = rhi::CreateDepthTexture(kSize, kSize);
    s.framebuffer = rhi::CreateFramebuffer();
    rhi::AttachTexture(s.framebuffer, s.drawn.texture.id, rhi::Attachment::Color0,
                       rhi::AttachmentKind::Texture2D, 0);
    rhi::AttachTexture(s.framebuffer, s.depth, rhi::Attachment::Depth,
                       rhi::AttachmentKind::Texture2D, 0);
    const unsigned fallback = rhi::DefaultProgramId();
    s.complete = s.depthOnly.id != fallback && s.sampler.id != fallback && s.depth != 0 &&
                 rhi::FramebufferComplete(s.framebuffer);
    if (!s.complete) return s;
    rhi::BeginTarget(
        RenderTexture{s.framebuffer, s.drawn.texture, Texture{s.depth, kSize, kSize, 1, 19}});
    rhi::ClearTarget(Color{0, 0, 0, 255});
    rhi::SetDepthTest(true);
    rhi::BeginBatchProgram(s.depthOnly);
    const float left[6][2] = {{-1, -1}, {0, -1}, {0, 1}, {-1, -1}, {0, 1}, {-1, 1}};
    Triangles(left, 6, -0.5f);
    rhi::FlushBatch();
    rhi::EndBatchProgram();
    rhi::SetDepthTest(false);
    rhi::EndTarget();
    return s;
}

// Reads the texture bound at the sampler's unit over the whole of `shown`.
inline void Sample(const Scene& s) {
    rhi::BeginBatchProgram(s.sampler);
    const float all[6][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, -1}, {1, 1}, {-1, 1}};
    Triangles(all, 6, 0.0f);
    rhi::FlushBatch();
    rhi::EndBatchProgram();
}

// Begins `shown`, cleared to blue, and draws it from `texture` bound at the
// sampler's unit; the caller reads it back and ends the target.
inline void Show(const Scene& s, unsigned texture) {
    rhi::BeginTarget(s.shown);
    rhi::ClearTarget(Color{0, 0, 255, 255});
    rhi::BindTexture(kUnit, texture);
    Sample(s);
}

inline void Release(Scene& s) {
    rhi::UnbindTexture(kUnit);
    rhi::DestroyFramebuffer(s.framebuffer);
    rhi::DestroyTexture(s.depth);
    for (const RenderTexture& t : {s.drawn, s.shown}) {
        rhi::DestroyFramebuffer(t.id);
        rhi::DestroyTexture(t.texture.id);
    }
    for (Shader* shader : {&s.depthOnly, &s.sampler}) {
        if (shader->id != rhi::DefaultProgramId()) rhi::DestroyProgram(shader->id);
        std::free(shader->locs);
        *shader = Shader{};
    }
}

}  // namespace depth_texture_scene
