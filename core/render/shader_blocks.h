#pragma once
// The GLSL blocks shared by the engine's programs. Each is a piece of text
// that the source functions insert right after a program's "#version" line;
// the uniform names they declare are what the draw code sets, so they are a
// contract and must not be renamed.

#include <string>

namespace quorin::core {

// The physical-light switch, the sky's irradiance and reflection, the air.
const char* LightingBlock();
// Cascade choice and the cascade atlas.
const char* ShadowBlock();
// glTF-style materials and the physically based light functions.
const char* SurfaceBlock();
// The sea from the shore field: swell, breaking, wind sea, chop and swash.
const char* SeaBlock();
// Lake and river waves per water style and the fetch-sized wind trains.
const char* WaveBlock();
// The level and body of the water over a point (`waterAt`).
const char* WaterMapBlock();
// Roof capture, rain exposure and rain rings (`rainExposure`, `rainRippleSlope`).
const char* RainBlock();
// The camera's ripple simulation (`fluidAt`, `fluidSlope`).
const char* FluidBlock();

// "#version 330" followed by a newline and the body; the bodies are kept
// without their version line so that only whole programs carry one.
std::string Versioned(const char* body);

}  // namespace quorin::core
