// terrain.sculpt: brush strokes over the draft's height samples with the
// editor's own relief brushes. A stroke is checked whole before its first
// stamp; strokes before a failing one are dropped with the draft.

#include "authoring/service/edits/brush_strokes.h"
#include "authoring/service/edits/edit_values.h"
#include "authoring/service/edits/world_edits.h"

namespace quorin::authoring {

namespace {

using core::Json;

}  // namespace

// Each stroke is read, checked and then stamped before the next one is looked at, so later strokes
// work on heights already changed by earlier ones.
Outcome SculptEdit(EditContext& context, const Json& arguments) {
    if (Outcome base = NeedBase(context, "esculpir o relevo"); !base.ok) return base;
    core::Terrain& terrain = context.draft.terrain;
    if (terrain.heights.empty()) {
        return Outcome::Failure(
            "unsupported", "Este mapa ainda nao tem relevo preenchido.",
            "Abra o mapa no editor uma vez ou use terrain_generate com mode replace.");
    }
    const Json& strokes = arguments.At("strokes");
    for (std::size_t i = 0; i < strokes.items.size(); ++i) {
        const Json& stroke = strokes.items[i];
        const std::string path = "strokes[" + std::to_string(i) + "]";
        const float radius = RealOr(stroke.At("radius"), 0.0f);
        if (Outcome fits = CheckRadius(terrain, radius, i); !fits.ok) return fits;
        const std::string mode = stroke.At("mode").TextOr("");
        // For these two modes strength is a share of the way to the result, so it defaults to 0.5
        // and may not exceed 1. The other modes default to 1 and have no upper limit here.
        const bool fraction = mode == "flatten" || mode == "smooth";
        const bool toTarget = mode == "flatten" || mode == "set";
        const float strength = RealOr(stroke.At("strength"), fraction ? 0.5f : 1.0f);
        if (fraction && strength > 1.0f) {
            return Invalid(path + ".strength", "flatten e smooth usam strength de 0 a 1.", "");
        }
        if (toTarget && !stroke.Has("target")) {
            return Invalid(path + ".target", mode + " precisa de target (altura alvo em metros).",
                           "");
        }
        const float target = RealOr(stroke.At("target"), 0.0f);
        // Both ends of the range are allowed. Modes without a target skip this test, because their
        // fallback of 0 may lie outside the range and is never used.
        if (toTarget && (target < terrain.minHeight || target > terrain.maxHeight)) {
            return Invalid(path + ".target",
                           "target fora da faixa de altura do mapa (" +
                               FixedSix(terrain.minHeight) + " a " + FixedSix(terrain.maxHeight) +
                               " m).",
                           "world_configure muda a faixa.");
        }
        const core::BrushProfile profile = Profile(stroke);
        const float x = RealOr(stroke.At("x"), 0.0f);
        const float z = RealOr(stroke.At("z"), 0.0f);
        // Translates the mode into a terrain call for each stamp; a mode not listed here changes
        // nothing.
        auto stamp = [&](float sx, float sz) {
            if (mode == "raise") {
                terrain.Raise(sx, sz, radius, strength, profile);
            } else if (mode == "lower") {
                // Lowering is raising by a negative amount, so strength 2 takes up to 2 off.
                terrain.Raise(sx, sz, radius, -strength, profile);
            } else if (mode == "flatten") {
                terrain.Flatten(sx, sz, radius, target, strength, profile);
            } else if (mode == "set") {
                // Same brush as flatten but at full strength; a strength given in the stroke is
                // ignored in this mode.
                terrain.Flatten(sx, sz, radius, target, 1.0f, profile);
            } else if (mode == "smooth") {
                terrain.Smooth(sx, sz, radius, strength, profile);
            } else if (mode == "noise") {
                terrain.NoiseBrush(sx, sz, radius, strength, profile);
            }
        };
        // The starting point is stamped even when the stroke has no path. StampPath gets the same
        // lambda, so its stamps use the same mode and settings.
        stamp(x, z);
        StampPath(terrain, x, z, radius, stroke.At("path"), stamp);
    }
    return Outcome::Success();
}

}  // namespace quorin::authoring
