#pragma once
// Sits between the lean draw path and the graphics interface for one pass:
// remembers the bound program, vertex array, textures per slot, the active
// slot, culling and alpha-to-coverage, skips calls that change nothing,
// counts the changes it makes in the pass's metrics and puts everything back
// to a neutral state at End. Main thread only; no allocation.

#include <cstdint>

#include "core/render/render_pass.h"

namespace quorin::core {

class GlStateCache {
public:
    static constexpr int kSlots = 6;

    // Records (does not set) culling; alpha-to-coverage is taken as off.
    void Begin(PassMetrics& metrics, bool cullingOn);
    // True when it bound the program: the caller then uploads its uniforms.
    bool Program(std::uint32_t id);
    // Slot 0 to 5. An unknown slot is never unbound.
    void Texture(int slot, std::uint32_t id);
    void Vao(std::uint32_t id);
    void Cull(bool on);
    void Coverage(bool on);
    void End();

private:
    void Forget();
    void Select(int slot);

    PassMetrics* metrics_ = nullptr;
    std::uint32_t program_ = 0;
    std::uint32_t vertexArray_ = 0;
    int activeSlot_ = -1;
    std::uint32_t textures_[kSlots] = {};
    bool textureKnown_[kSlots] = {};
    bool programKnown_ = false;
    bool vertexArrayKnown_ = false;
    bool culling_ = false;
    bool cullingAtStart_ = false;
    bool coverage_ = false;
};

}  // namespace quorin::core
