// terrain.sample (heights, slopes, normals, material weights and water on a
// grid of points), water.list and inspect.capture.

#include <algorithm>
#include <array>
#include <cmath>

#include "authoring/service/core/authoring_service.h"
#include "authoring/service/core/plan_rect.h"
#include "authoring/service/edits/element_views.h"
#include "authoring/service/inspection/capture_framing.h"
#include "core/foundation/libm.h"
#include "core/scene/water_bodies.h"
#include "core/world/terrain_ground.h"
#include "core/world/world.h"

namespace quorin::authoring {

namespace {

using core::Json;

// Kept as a double because the sample count is compared with it before being cast to an integer.
// The limit itself is allowed: a grid of 128 by 128 points is exactly 16384 and passes.
constexpr double MaxSamples = 16384;

// Whether (x, z) lies on the segment between p and q. The cross product is near zero along the
// whole line through both points, so the range tests cut that line down to the segment. The
// tolerance grows with the edge because the cross product does: for p (0, 0) and q (10, 0) it is
// 0.0001, so (5, 0) is on the edge, while (11, 0) has the same zero cross product and fails on x.
bool OnEdge(float x, float z, const core::WaterPoint& p, const core::WaterPoint& q) {
    const float cross = (z - q.z) * (p.x - q.x) - (x - q.x) * (p.z - q.z);
    const float tolerance = std::max(1.0f, std::fabs(p.x - q.x) + std::fabs(p.z - q.z)) * 0.00001f;
    return std::fabs(cross) <= tolerance && x >= std::min(p.x, q.x) - 0.00001f &&
           x <= std::max(p.x, q.x) + 0.00001f && z >= std::min(p.z, q.z) - 0.00001f &&
           z <= std::max(p.z, q.z) + 0.00001f;
}

// Even-odd test: each edge crossed by a ray towards +x flips the answer. A body with no outline
// covers every point. In the square (0, 0), (4, 0), (4, 4), (0, 4), the ray from (1, 2) crosses
// only the edge at x = 4, and that one flip leaves the point inside.
bool Covers(const core::WaterBody& body, float x, float z) {
    const std::vector<core::WaterPoint>& outline = body.outline;
    if (outline.empty()) return true;
    bool inside = false;
    for (std::size_t i = 0; i < outline.size(); ++i) {
        // The first point is paired with the last, which closes the outline without a repeated end
        // point.
        const core::WaterPoint& p = outline[i == 0 ? outline.size() - 1 : i - 1];
        const core::WaterPoint& q = outline[i];
        // Points on the border are settled here as covered, because the crossing count below could
        // put them on either side.
        if (OnEdge(x, z, p, q)) return true;
        // The two z tests differ only when the edge spans z, so p.z and q.z are unequal and the
        // division is never by zero. A vertex exactly at z counts as not above it, so an outline
        // passing through z at a vertex is counted on one of its two edges, not on both.
        if ((q.z > z) != (p.z > z) && x < (z - q.z) * (p.x - q.x) / (p.z - q.z) + q.x) {
            inside = !inside;
        }
    }
    return inside;
}

// The water over (x, z): the covering body of the highest rank, the lower id
// at an equal rank; null with none.
Json WaterAt(const core::Terrain& terrain, float x, float z) {
    const core::WaterBody* winner = nullptr;
    float winnerLevel = 0.0f, winnerRank = 0.0f;
    for (const core::WaterBody& body : terrain.bodies) {
        if (!body.enabled) continue;
        // For bodies other than rivers the rank stays equal to the level, so the highest surface
        // wins. For a river both are passed to RiverAt, which also decides whether the point is
        // covered.
        float level = body.level, rank = body.level;
        if (body.kind == core::WaterBody::River) {
            if (!core::RiverAt(body, x, z, level, rank)) continue;
        } else if (!Covers(body, x, z)) {
            continue;
        }
        // The id settles equal ranks so that the answer does not depend on the order of the
        // bodies: of two lakes at level 3 with ids 7 and 4, body 4 wins wherever it stands in the
        // list.
        if (winner == nullptr || rank > winnerRank ||
            (rank == winnerRank && body.id < winner->id)) {
            winner = &body;
            winnerLevel = level;
            winnerRank = rank;
        }
    }
    if (winner == nullptr) return Json();
    Json water = Json::Object();
    water.Set("level", Json::Number(winnerLevel));
    water.Set("body", Json::Int(winner->id));
    return water;
}

}  // namespace

// Sizes the grid and refuses it before any point is computed, then walks it once, row by row,
// adding one entry per point to the array of each requested field. Points without a value get a
// null entry instead of being skipped, so all arrays stay aligned: entry i is column i % columns
// of row i / columns.
Outcome AuthoringService::SampleTerrain(const Json& arguments) {
    PlanRect rect;
    if (!ReadRect(arguments.At("bounds"), rect)) {
        return Outcome::Failure("invalid_argument", "bounds com minimo maior que maximo.",
                                "min_x <= max_x e min_z <= max_z.");
    }
    const float w = rect.max_x - rect.min_x;
    const float d = rect.max_z - rect.min_z;
    const Json& stepValue = arguments.At("step");
    // A step that is missing, not a number, zero or negative gives way to one that keeps each side
    // within 64 points, and never below 0.25. A rectangle of 126 by 63 gets a step of 2, hence 64
    // columns and 32 rows.
    const float step = stepValue.type == Json::TypeNumber && stepValue.number > 0.0
                           ? static_cast<float>(stepValue.number)
                           : std::max({0.25f, w / 63.0f, d / 63.0f});
    // The small addend keeps a quotient that rounding left just under a whole number from losing
    // its last column. The grid starts at the minimum edge and need not reach the maximum: a width
    // of 10 with step 4 gives 3 columns, at 0, 4 and 8.
    const float columnsF = std::floor(w / step + 0.0001f) + 1.0f;
    const float rowsF = std::floor(d / step + 0.0001f) + 1.0f;
    const double samples = static_cast<double>(columnsF) * static_cast<double>(rowsF);
    // A rectangle too wide for single precision makes the counts infinite or
    // NaN, and a huge one a count no integer holds; those are over the limit
    // too, not a grid to walk.
    if (!std::isfinite(samples) || samples >= 9.0e18) {
        // No `samples` entry here, unlike the refusal below, since there is no count that could be
        // given.
        Json details = Json::Object();
        details.Set("max", Json::Int(static_cast<std::int64_t>(MaxSamples)));
        return Outcome::Failure("limit_exceeded",
                                "A grade pedida tem mais pontos do que da para contar; o maximo e "
                                "16384.",
                                "Aumente step ou divida bounds.", std::move(details));
    }
    if (samples > MaxSamples) {
        // The check above holds the value under 9.0e18, which fits a signed 64-bit integer, so the
        // cast is defined.
        const auto count = static_cast<std::int64_t>(samples);
        Json details = Json::Object();
        details.Set("samples", Json::Int(count));
        details.Set("max", Json::Int(static_cast<std::int64_t>(MaxSamples)));
        return Outcome::Failure(
            "limit_exceeded",
            "A grade pedida tem " + std::to_string(count) + " pontos; o maximo e 16384.",
            "Aumente step ou divida bounds.", std::move(details));
    }
    const auto columns = static_cast<std::int64_t>(columnsF);
    const auto rows = static_cast<std::int64_t>(rowsF);

    bool wantHeight = false, wantSlope = false, wantNormal = false, wantMaterial = false,
         wantWater = false;
    const Json& fields = arguments.At("fields");
    // Height alone is the default when `fields` is missing, is not a list or is empty.
    if (fields.type != Json::TypeArray || fields.items.empty()) {
        wantHeight = true;
    } else {
        // The flags only ever go from false to true, so a repeated name has no effect, and a name
        // outside these five sets nothing.
        for (const Json& field : fields.items) {
            const std::string name = field.TextOr("");
            wantHeight |= name == "height";
            wantSlope |= name == "slope";
            wantNormal |= name == "normal";
            wantMaterial |= name == "material";
            wantWater |= name == "water";
        }
    }

    const core::Terrain& terrain = world.document.scene.terrain;
    // The terrain's origin is its centre, so the borders lie half a width and half a depth to each
    // side. They serve to clamp the slope's neighbour points.
    const float left = terrain.originX - terrain.width / 2.0f;
    const float right = terrain.originX + terrain.width / 2.0f;
    const float top = terrain.originZ - terrain.depth / 2.0f;
    const float bottom = terrain.originZ + terrain.depth / 2.0f;
    // TerrainMaterial yields four weights, so reading more than four layers would run past its
    // array.
    const std::size_t layers = std::min<std::size_t>(terrain.layers.size(), 4);
    Json heights = Json::Array(), slopes = Json::Array(), normals = Json::Array(),
         materials = Json::Array(), waters = Json::Array();
    std::int64_t outside = 0;
    for (std::int64_t r = 0; r < rows; ++r) {
        for (std::int64_t c = 0; c < columns; ++c) {
            // Computed from the index instead of adding the step repeatedly, so rounding does not
            // build up along the row.
            const float x = static_cast<float>(c) * step + rect.min_x;
            const float z = static_cast<float>(r) * step + rect.min_z;
            // The border itself counts as inside. A terrain without heights has no inside at all,
            // so the height lookups below are never made on an empty grid.
            const bool inside = !terrain.heights.empty() &&
                                std::fabs(x - terrain.originX) <= terrain.width / 2.0f &&
                                std::fabs(z - terrain.originZ) <= terrain.depth / 2.0f;
            if (!inside) ++outside;
            if (wantHeight) {
                heights.Add(inside ? Json::Number(terrain.Height(x, z)) : Json());
            }
            if (wantSlope) {
                if (inside) {
                    // A point on the border has a neighbour half a unit outside the terrain;
                    // clamping brings it back onto the edge before its height is read.
                    auto cx = [&](float v) { return std::clamp(v, left, right); };
                    auto cz = [&](float v) { return std::clamp(v, top, bottom); };
                    // The two heights are one unit apart, half a unit to each side, so away from
                    // the border their difference is already rise over run and needs no division.
                    const float hx =
                        terrain.Height(cx(x + 0.5f), z) - terrain.Height(cx(x - 0.5f), z);
                    const float hz =
                        terrain.Height(x, cz(z + 0.5f)) - terrain.Height(x, cz(z - 0.5f));
                    // The slope is the length of the gradient, not an angle: a rise of 0.3 along x
                    // and 0.4 along z gives 0.5.
                    slopes.Add(Json::Number(quorin_libm_hypotf(hx, hz)));
                } else {
                    slopes.Add(Json());
                }
            }
            if (wantNormal) {
                const core::SpatialHit hit = world.Ground(x, z);
                normals.Add(inside && hit.status == core::SpatialHit::Hit
                                ? Vec3Json(hit.normal[0], hit.normal[1], hit.normal[2])
                                : Json());
            }
            if (wantMaterial) {
                if (inside) {
                    const std::array<float, 4> weights = core::TerrainMaterial(world, x, z);
                    Json list = Json::Array();
                    for (std::size_t k = 0; k < layers; ++k) list.Add(Json::Number(weights[k]));
                    materials.Add(std::move(list));
                } else {
                    materials.Add(Json());
                }
            }
            // Asked for on and off the terrain alike, because a body's cover depends on its own
            // outline or course and not on the height grid.
            if (wantWater) waters.Add(WaterAt(terrain, x, z));
        }
    }

    Json result = Json::Object();
    result.Set("columns", Json::Int(columns));
    result.Set("rows", Json::Int(rows));
    result.Set("origin_x", Json::Number(rect.min_x));
    result.Set("origin_z", Json::Number(rect.min_z));
    // The step actually used, which a caller who passed none needs to turn an index back into a
    // position.
    result.Set("step", Json::Number(step));
    result.Set("order", Json::Text("linhas de z crescente (norte para sul), colunas de x "
                                   "crescente (oeste para leste)"));
    if (wantHeight) result.Set("height", std::move(heights));
    if (wantSlope) result.Set("slope", std::move(slopes));
    if (wantNormal) result.Set("normal", std::move(normals));
    if (wantMaterial) {
        result.Set("material", std::move(materials));
        Json names = Json::Array();
        for (const auto& layer : terrain.layers) names.Add(Json::Text(layer.name));
        result.Set("layers", std::move(names));
    }
    if (wantWater) result.Set("water", std::move(waters));
    if (outside > 0) {
        Json warnings = Json::Array();
        warnings.Add(
            Json::Text(std::to_string(outside) + " ponto(s) fora do relevo do mapa vieram nulos."));
        result.Set("warnings", std::move(warnings));
    }
    return Outcome::Success(std::move(result));
}

// Lists the bodies in the scene's order, disabled ones included, whereas WaterAt passes over
// those.
Outcome AuthoringService::ListWater(const Json& arguments) {
    (void)arguments;
    const core::Scene& scene = world.document.scene;
    Json bodies = Json::Array();
    for (const core::WaterBody& body : scene.terrain.bodies) bodies.Add(WaterJson(body));
    Json waterfalls = Json::Array();
    for (const core::Waterfall& fall : scene.waterfalls) waterfalls.Add(WaterfallJson(fall));
    Json limits = Json::Object();
    // The same two numbers are written in Limits() in world_reads.cpp; a change to one needs the
    // other.
    limits.Set("water_bodies", Json::Int(16));
    limits.Set("waterfalls", Json::Int(16));
    Json result = Json::Object();
    result.Set("bodies", std::move(bodies));
    result.Set("waterfalls", std::move(waterfalls));
    result.Set("limits", std::move(limits));
    return Outcome::Success(std::move(result));
}

// CaptureCamera turns the arguments into a request or an error, and the host renders that request.
// The camera, size and shading in the answer are read back from the request, so they show the
// values chosen for arguments the caller left out.
Outcome AuthoringService::Capture(const Json& arguments) {
    const bool includeImage = arguments.At("include_image").BoolOr(true);
    AuthoringHost::CaptureRequest request;
    std::string error;
    if (!CaptureCamera(world, arguments, request, error)) {
        return Outcome::Failure("invalid_argument", error);
    }
    // Read before the host is called, so it names the document as it stood when the capture was
    // asked for. The host reports the revision it drew separately, and a caller can compare the
    // two.
    const std::uint64_t revision = Revision();
    const AuthoringHost::CaptureResult shot = host.Capture(request);
    if (!shot.ok) {
        return Outcome::Failure("unsupported",
                                shot.message.empty() ? "A captura falhou." : shot.message);
    }
    Json camera = Json::Object();
    camera.Set("position", Vec3Json(request.position.x, request.position.y, request.position.z));
    camera.Set("target", Vec3Json(request.target.x, request.target.y, request.target.z));
    camera.Set("fov", Json::Number(request.fov));
    Json result = Json::Object();
    result.Set("file", Json::Text(shot.file));
    result.Set("width", Json::Int(request.width));
    result.Set("height", Json::Int(request.height));
    result.Set("revision", Json::Int(static_cast<std::int64_t>(revision)));
    result.Set("rendered_revision", Json::Int(static_cast<std::int64_t>(shot.rendered_revision)));
    result.Set("complete", Json::Bool(shot.complete));
    result.Set("pending", shot.pending);
    result.Set("draws", Json::Int(shot.draws));
    result.Set("camera", std::move(camera));
    result.Set("profile", shot.profile);
    // The clamp keeps the lookup within the names 0 to 6; a value of -1 would be reported under
    // the first one.
    result.Set("shading", Json::Text(CaptureShadings[std::clamp(request.shading, 0, 6)]));
    if (request.shading == 6) {
        result.Set("shore_channel",
                   Json::Text(CaptureShoreChannels[std::clamp(request.shore_channel, 0, 8)]));
    }
    if (request.has_time) result.Set("time", Json::Number(request.time));
    result.Set("stats", shot.stats);
    // An incomplete capture still succeeds and carries its image; only `complete` and this warning
    // tell it apart.
    if (!shot.complete) {
        Json warnings = Json::Array();
        warnings.Add(
            Json::Text("Imagem incompleta: veja `pending`. Capture de novo com wait_ms "
                       "maior para esperar o desenho."));
        result.Set("warnings", std::move(warnings));
    }
    // Without the image the caller still gets the file's name above, and the PNG is not encoded
    // into the answer.
    if (includeImage) {
        Json image = Json::Object();
        image.Set("data_base64", Json::Text(Base64(shot.png)));
        image.Set("mime", Json::Text("image/png"));
        image.Set("file", Json::Text(shot.file));
        image.Set("revision", Json::Int(static_cast<std::int64_t>(revision)));
        image.Set("complete", Json::Bool(shot.complete));
        Json images = Json::Array();
        images.Add(std::move(image));
        result.Set("images", std::move(images));
    }
    return Outcome::Success(std::move(result));
}

}  // namespace quorin::authoring
