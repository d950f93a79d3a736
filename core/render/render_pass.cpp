/*
 * Holds the two name tables of the render passes and turns per-pass timings into JSON text written
 * by hand. Both writers walk the passes in value order; one prints every pass with fixed decimals,
 * the other only the passes that have a result, in the shortest exact form.
 */
#include "core/render/render_pass.h"

#include <charconv>
#include <system_error>

namespace quorin::core {

const char* const RenderPassNames[kRenderPassCount] = {
    "sombra",
    "reflexo",
    "cena",
    "final",
    "preparo",
    "ceu",
    "overlay",
    "profundidade",
    "cena_relevo",
    "cena_objetos",
    "cena_plantas",
    "cena_agua",
    "profundidade_relevo",
    "profundidade_objetos",
};

const char* const RenderPassIdentifiers[kRenderPassCount] = {
    "Shadow",      "Reflection", "Scene",          "Resolve",        "Prepare",
    "Sky",         "Overlay",    "Prepass",        "SceneTerrain",   "SceneObjects",
    "ScenePlants", "SceneWater", "PrepassTerrain", "PrepassObjects",
};

namespace {

// Fixed notation with `decimals` digits, independent of the C locale.
void AppendFixed(std::string& out, double value, int decimals) {
    // The largest double has 309 digits before the point, so with a sign, the point and three
    // decimals it takes 314 characters and still fits.
    char buffer[400];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (result.ec == std::errc()) out.append(buffer, result.ptr);
}

// Shortest text that reads back as the same double.
void AppendShortest(std::string& out, double value) {
    // The shortest form of a double takes at most 24 characters.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (result.ec == std::errc()) out.append(buffer, result.ptr);
}

}  // namespace

std::string PassMeasurementText(const double (&averageCpuMs)[kRenderPassCount],
                                double averageOverlaySegments) {
    std::string out;
    for (int i = 0; i < kRenderPassCount; ++i) {
        out += i == 0 ? "{" : ",";
        out += '"';
        out += RenderPassIdentifiers[i];
        out += "\":";
        AppendFixed(out, averageCpuMs[i], 3);
    }
    out += ",\"overlay_segmentos\":";
    AppendFixed(out, averageOverlaySegments, 0);
    out += '}';
    return out;
}

std::string GpuMsText(const PassMetrics (&passes)[kRenderPassCount]) {
    std::string out = "{";
    // Passes without a result are skipped, so the comma depends on what was written and not on the
    // index: if only passes 2 and 3 have times, "cena" opens the object without a comma.
    bool first = true;
    for (int i = 0; i < kRenderPassCount; ++i) {
        // NaN is not negative either, but has no JSON form: it counts as no result.
        if (!(passes[i].gpuMs >= 0.0)) continue;
        if (!first) out += ',';
        first = false;
        out += '"';
        out += RenderPassNames[i];
        out += "\":";
        AppendShortest(out, passes[i].gpuMs);
    }
    out += '}';
    return out;
}

}  // namespace quorin::core
