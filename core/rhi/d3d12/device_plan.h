#pragma once
// Decisions of the Direct3D 12 device that need no device: the environment
// switches read at open and which draws of a multi-draw reach the GPU. The
// device code (the *_d3d12_win32.cpp files) applies them. Main thread only.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/rhi/types.h"

namespace quorin::core::rhi::d3d12 {

// A batch limit that never triggers: multi-draws stay direct draws.
inline constexpr std::int32_t kNoBatchLimit = 0x40000000;
inline constexpr std::int32_t kDefaultBatchLimit = 32;

// The switches read at every open. A switch is set when its variable exists;
// only its first character decides, and "0" turns it off.
struct DeviceSwitches {
    bool debugLayer = false;                       // "QUORIN_D3D12_DEBUG", off unless set
    bool breadcrumbs = false;                      // "QUORIN_D3D12_DRED", off unless set
    bool reversedDepth = true;                     // "QUORIN_D3D12_REVERSO", on unless "0"
    bool copyQueue = true;                         // "QUORIN_D3D12_COPIA", on unless "0"
    std::int32_t batchLimit = kDefaultBatchLimit;  // "QUORIN_D3D12_LOTE"
};

// `lookup` answers a variable's value, or null when it does not exist.
using SwitchLookup = const char* (*)(const char* name);
DeviceSwitches ReadSwitches(SwitchLookup lookup);

// The batch limit a "QUORIN_D3D12_LOTE" text gives: its leading decimal
// number; below 1, or no number at all, means never.
std::int32_t BatchLimitFrom(const char* text);

// The draws of a multi-draw that draw something, in their order: draws with
// no indices or no instances are left out, whatever their position, so an
// empty first draw does not cost the rest of the batch.
std::vector<IndexedDraw> DrawsWithWork(const IndexedDraw* draws, int count);

// Shader profiles. Texts are compiled for shader model 5.1 first; a compiler
// that refuses that profile (Wine's d3dcompiler_47, vkd3d's HLSL compiler,
// has none) gets the same text for 5.0 when the text needs nothing of 5.1.

// The 5.0 target of a 5.1 one ("ps_5_1" gives "ps_5_0"); empty for others.
std::string ShaderModel50Target(std::string_view target);
// Whether a text uses what only shader model 5.1 has: a register space or
// an unbounded array ("name[]") of resources.
bool UsesShaderModel51(std::string_view text);
// Whether a failed compile refused the profile rather than the text: the
// compiler said nothing, or named the target.
bool RefusedProfile(std::string_view errors, std::string_view target);

}  // namespace quorin::core::rhi::d3d12
