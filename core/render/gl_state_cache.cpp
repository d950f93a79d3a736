/*
 * Each setter compares the requested value with the remembered one and reaches the graphics
 * interface only on a difference, so the memory holds only while bindings during the pass go
 * through this object. Separate known flags mark what the pass has set, because zero is also a
 * possible id. Begin must come before the setters, since it clears that memory; End undoes what
 * the memory lists and then detaches the metrics.
 */
#include "core/render/gl_state_cache.h"

#include "core/rhi/api.h"

namespace quorin::core {

void GlStateCache::Forget() {
    program_ = 0;
    vertexArray_ = 0;
    // No slot is numbered -1, so the first Select after this reaches the graphics interface.
    activeSlot_ = -1;
    for (int i = 0; i < kSlots; ++i) {
        textures_[i] = 0;
        textureKnown_[i] = false;
    }
    programKnown_ = false;
    vertexArrayKnown_ = false;
    coverage_ = false;
}

void GlStateCache::Begin(PassMetrics& metrics, bool cullingOn) {
    metrics_ = &metrics;
    Forget();
    culling_ = cullingOn;
    cullingAtStart_ = cullingOn;
}

void GlStateCache::Select(int slot) {
    if (activeSlot_ == slot) return;
    rhi::SelectTextureSlot(slot);
    activeSlot_ = slot;
}

bool GlStateCache::Program(std::uint32_t id) {
    if (programKnown_ && program_ == id) return false;
    rhi::UseProgram(id);
    program_ = id;
    programKnown_ = true;
    if (metrics_ != nullptr) ++metrics_->programChanges;
    return true;
}

void GlStateCache::Texture(int slot, std::uint32_t id) {
    if (slot < 0 || slot >= kSlots) return;
    if (!textureKnown_[slot]) {
        if (id == 0) return;
    } else if (textures_[slot] == id) {
        return;
    }
    Select(slot);
    rhi::BindSelectedTexture(id);
    if (id != 0 && metrics_ != nullptr) ++metrics_->textureBinds;
    textures_[slot] = id;
    textureKnown_[slot] = true;
}

void GlStateCache::Vao(std::uint32_t id) {
    if (vertexArrayKnown_ && vertexArray_ == id) return;
    rhi::BindVertexArray(id);
    vertexArray_ = id;
    vertexArrayKnown_ = true;
    if (metrics_ != nullptr) ++metrics_->vertexArrayBinds;
}

void GlStateCache::Cull(bool on) {
    if (culling_ == on) return;
    rhi::SetCulling(on);
    culling_ = on;
}

void GlStateCache::Coverage(bool on) {
    if (coverage_ == on) return;
    rhi::SetAlphaToCoverage(on);
    coverage_ = on;
}

void GlStateCache::End() {
    if (culling_ != cullingAtStart_) {
        rhi::SetCulling(cullingAtStart_);
        culling_ = cullingAtStart_;
    }
    if (coverage_) rhi::SetAlphaToCoverage(false);
    for (int slot = 0; slot < kSlots; ++slot) {
        // Only slots the pass left bound need clearing: after Texture(2, 7) and Texture(2, 0),
        // slot 2 is skipped.
        if (textureKnown_[slot] && textures_[slot] != 0) {
            Select(slot);
            rhi::BindSelectedTexture(0);
        }
    }
    // A value of -1 also passes this test, so slot 0 is selected even when the pass touched no
    // texture.
    if (activeSlot_ != 0) rhi::SelectTextureSlot(0);
    rhi::UnbindVertexArray();
    rhi::UnbindVertexBuffer();
    rhi::StopProgram();
    // The final stop is a program change too.
    if (metrics_ != nullptr && programKnown_) ++metrics_->programChanges;
    metrics_ = nullptr;
    Forget();
}

}  // namespace quorin::core
