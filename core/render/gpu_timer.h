#pragma once
// GPU milliseconds per renderer pass from timestamp queries, never waiting
// for the GPU: each pass has a ring of four query pairs, a result is read when
// the pass comes round again and its end query is ready, and a pass whose four
// pairs are all in flight skips measurement that frame. Main thread only.

#include <cstdint>

#include "core/render/render_pass.h"

namespace quorin::core {

class GpuTimer {
public:
    static constexpr int kRing = 4;

    struct Entry {
        std::uint32_t begin = 0;  // timestamp query ids
        std::uint32_t end = 0;
        bool pending = false;  // both written, result not read yet
    };

    GpuTimer();

    // Creates 112 queries when the backend has timestamps; returns that.
    bool Init();
    void Begin(RenderPass pass);
    void End(RenderPass pass);
    // Frees the queries through the device's release routing and resets.
    void Release();

    bool Supported() const { return supported_; }
    // Last measured milliseconds of a pass, -1 when none yet.
    double Milliseconds(RenderPass pass) const;

private:
    void Reset();

    std::uint64_t session_ = 0;
    Entry ring_[kRenderPassCount][kRing] = {};
    int next_[kRenderPassCount] = {};
    int open_[kRenderPassCount] = {};
    double ms_[kRenderPassCount] = {};
    bool supported_ = false;
};

}  // namespace quorin::core
