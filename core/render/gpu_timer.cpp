/*
 * Begin first collects finished results for its pass, then opens the next query pair with a
 * timestamp; End writes the second timestamp, marks the pair pending and advances the ring. An
 * open index of -1 links the two: when Begin skips a measurement, the matching End does nothing.
 * Without timestamp support both return at once and readings stay at -1.
 */
#include "core/render/gpu_timer.h"

#include <array>

#include "core/gpu_assets/device_session.h"
#include "core/rhi/api.h"

namespace quorin::core {

namespace {
int Index(RenderPass pass) {
    const int i = static_cast<int>(pass);
    return i >= 0 && i < kRenderPassCount ? i : -1;
}
}  // namespace

GpuTimer::GpuTimer() { Reset(); }

void GpuTimer::Reset() {
    for (int p = 0; p < kRenderPassCount; ++p) {
        for (Entry& e : ring_[p]) e = Entry{};
        next_[p] = 0;
        open_[p] = -1;
        ms_[p] = -1.0;
    }
    supported_ = false;
    session_ = 0;
}

bool GpuTimer::Init() {
    supported_ = rhi::TimersSupported();
    session_ = GpuSession();
    if (supported_) {
        for (auto& pass : ring_) {
            for (Entry& e : pass) {
                e.begin = rhi::CreateQuery();
                e.end = rhi::CreateQuery();
                e.pending = false;
            }
        }
    }
    return supported_;
}

void GpuTimer::Begin(RenderPass pass) {
    const int p = Index(pass);
    if (!supported_ || p < 0) return;
    for (Entry& e : ring_[p]) {
        // The end timestamp is written after the begin one, so its readiness stands for both.
        if (!e.pending || !rhi::QueryReady(e.end)) continue;
        const std::uint64_t ns = rhi::QueryTime(e.end) - rhi::QueryTime(e.begin);
        // Timestamps are in nanoseconds: a difference of 2500000 becomes 2.5 ms.
        ms_[p] = static_cast<double>(ns) / 1000000.0;
        e.pending = false;
    }
    const int position = next_[p];
    Entry& e = ring_[p][position];
    if (e.pending) return;  // all four in flight: not measured this time
    open_[p] = position;
    rhi::WriteTimestamp(e.begin);
}

void GpuTimer::End(RenderPass pass) {
    const int p = Index(pass);
    if (!supported_ || p < 0 || open_[p] < 0) return;
    Entry& e = ring_[p][open_[p]];
    rhi::WriteTimestamp(e.end);
    e.pending = true;
    next_[p] = (open_[p] + 1) % kRing;
    open_[p] = -1;
}

void GpuTimer::Release() {
    if (supported_) {
        std::array<Entry, kRenderPassCount * kRing> entries{};
        for (int p = 0; p < kRenderPassCount; ++p) {
            for (int k = 0; k < kRing; ++k) entries[p * kRing + k] = ring_[p][k];
        }
        // The ids are captured by value because Reset clears the ring below, and the session is
        // the one recorded when Init created the queries.
        ReleaseGpu(session_, [entries] {
            for (const Entry& e : entries) {
                rhi::DestroyQuery(e.begin);
                rhi::DestroyQuery(e.end);
            }
        });
    }
    Reset();
}

double GpuTimer::Milliseconds(RenderPass pass) const {
    const int p = Index(pass);
    return p < 0 ? -1.0 : ms_[p];
}

}  // namespace quorin::core
