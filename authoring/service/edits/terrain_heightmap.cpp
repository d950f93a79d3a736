// Heightmaps in and out: terrain.heightmap_import writes the heights of an
// image laid over a world rectangle into the draft's terrain (only the part on
// the open terrain, so a partitioned world is imported window by window with
// the same image rectangle), and terrain.heightmap_export writes an area of
// the open terrain as a 16-bit greyscale PNG that the import puts back. Both
// read and write files only inside the folders a client may use.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <vector>

#include "authoring/service/core/authoring_service.h"
#include "authoring/service/edits/edit_values.h"
#include "authoring/service/edits/world_edits.h"
#include "authoring/service/ingest/ingest_paths.h"
#include "core/foundation/durable_write.h"
#include "core/foundation/path_text.h"
#include "core/foundation/plain_text.h"
#include "core/partition/cell_key.h"
#include "core/rhi/heightmap_png.h"
#include "core/world/world.h"

namespace quorin::authoring {

namespace {

namespace fs = std::filesystem;
using core::Json;

// The most bytes an image file may hold.
constexpr std::uintmax_t MaxImageBytes = 64ull * 1024 * 1024;
// Bounds each side of an exported PNG, with 4096 itself allowed. The import does not use it and is
// limited by file size instead.
constexpr int MaxImageSide = 4096;

const char* const WindowHint = "Leve a janela ate la com world_focus e chame de novo.";

// World metres on the horizontal axes.
struct Rect {
    float min_x = 0.0f, min_z = 0.0f, max_x = 0.0f, max_z = 0.0f;
};

// Each side strictly increasing; a NaN side, or a corner beyond single
// precision (which the import's sampling would turn into a NaN pixel index),
// makes the rectangle invalid.
bool Valid(const Rect& r) {
    return std::isfinite(r.min_x) && std::isfinite(r.min_z) && std::isfinite(r.max_x) &&
           std::isfinite(r.max_z) && r.max_x > r.min_x && r.max_z > r.min_z;
}

// Rectangles that do not overlap, or only share an edge, come out with max not above min, and
// Valid then reports them as empty: 0 to 10 with 10 to 20 gives 10 to 10. The argument order
// matters for a NaN: std::max and std::min keep one in `a` and drop one in `b`, so the client's
// rectangle goes first.
Rect Intersect(const Rect& a, const Rect& b) {
    return {std::max(a.min_x, b.min_x), std::max(a.min_z, b.min_z), std::min(a.max_x, b.max_x),
            std::min(a.max_z, b.max_z)};
}

// The terrain stores its centre and size; this gives its corners. An origin of 256 with a width of
// 512 covers 0 to 512.
Rect ExtentOf(const core::TerrainHeightfield& t) {
    return {t.originX - t.width * 0.5f, t.originZ - t.depth * 0.5f, t.originX + t.width * 0.5f,
            t.originZ + t.depth * 0.5f};
}

// A missing side reads as 0, so an incomplete rectangle is not noticed here; the callers find out
// through Valid.
Rect RectOf(const Json& value) {
    return {RealOr(value.At("min_x"), 0.0f), RealOr(value.At("min_z"), 0.0f),
            RealOr(value.At("max_x"), 0.0f), RealOr(value.At("max_z"), 0.0f)};
}

// Uses the same keys RectOf reads, so a rectangle from a reply can be sent back as an argument.
Json RectJson(const Rect& r) {
    Json j = Json::Object();
    j.Set("min_x", Json::Number(r.min_x));
    j.Set("min_z", Json::Number(r.min_z));
    j.Set("max_x", Json::Number(r.max_x));
    j.Set("max_z", Json::Number(r.max_z));
    return j;
}

// "%.1f" into a 32-byte buffer, whatever the locale: one decimal, a sign for
// negatives (-0.0 included), cut at 31 characters as the buffer would.
std::string Metres(float value) {
    // The largest float has 39 digits before the point, so with a sign and one decimal it fits in
    // 64 characters and to_chars cannot run out of room.
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value),
                                       std::chars_format::fixed, 1);
    std::string text(buffer, written.ptr);
    if (text.size() > 31) text.resize(31);
    return text;
}

std::string RectText(const Rect& r) {
    return "x " + Metres(r.min_x) + " a " + Metres(r.max_x) + ", z " + Metres(r.min_z) + " a " +
           Metres(r.max_z);
}

std::string MissesOpenArea(const Rect& requested, const Rect& extent) {
    return "A area (" + RectText(requested) + ") nao cruza o que esta aberto (" + RectText(extent) +
           ").";
}

// A path that names its own root stays as it is; anything else is taken
// relative to `base` by the library's join. On Windows the root is a drive or
// share followed by its root folder, so C:a.png and \a.png are joined too.
fs::path Resolve(const fs::path& given, const fs::path& base) {
#ifdef _WIN32
    if (given.has_root_name() && given.has_root_directory()) return given;
#else
    if (given.has_root_directory()) return given;
#endif
    // This only joins; ".." parts are kept. Both callers must pass the result, or its folder, to
    // CheckReadable before they open or write anything.
    return base / given;
}

Outcome NotAPath() {
    return Invalid(
        "file", "file nao e um caminho: o texto precisa ser UTF-8 valido e sem o byte nulo.", "");
}

// In [0, 1]; a NaN reads as 0, so no pixel index is ever made of one.
float Unit(float t) { return t >= 0.0f ? std::min(t, 1.0f) : 0.0f; }

// The whole file, at most MaxImageBytes + 1 bytes: the file may grow after
// its size was read.
std::string ReadImage(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes;
    if (!in) return bytes;
    char buffer[1 << 16];
    // Reading stops one byte past the limit, and that extra byte is how the caller tells a file
    // that is too long from one of exactly MaxImageBytes. A file that cannot be opened gives an
    // empty string.
    while (bytes.size() <= MaxImageBytes) {
        const std::size_t want =
            std::min<std::size_t>(sizeof buffer, MaxImageBytes + 1 - bytes.size());
        in.read(buffer, static_cast<std::streamsize>(want));
        const std::streamsize got = in.gcount();
        if (got <= 0) break;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return bytes;
}

}  // namespace

Outcome ImportHeightmap(EditContext& context, const Json& arguments) {
    // Asked for even when the terrain has no heights yet, unlike in GenerateEdit, which skips it
    // for an empty terrain.
    if (Outcome base = NeedBase(context, "importar um heightmap"); !base.ok) return base;
    core::Terrain& terrain = context.draft.terrain;
    if (terrain.heights.empty()) terrain.Fill([](float, float) { return 0.0f; });

    fs::path given;
    if (!PathFromClientText(arguments.At("file").TextOr(""), given)) return NotAPath();
    const fs::path root = context.world.paths.root;
    const fs::path path = Resolve(given, root);
    // Has to come before file_size and ReadImage, so that a path outside the permitted folders is
    // refused without the file being touched.
    if (std::string refusal = CheckReadable(IngestPathsFor(root), path); !refusal.empty()) {
        return Invalid("file", refusal, "");
    }
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec || size == 0) {
        return Invalid("file", "A imagem " + core::Utf8Of(path) + " nao pode ser lida.", "");
    }
    if (size > MaxImageBytes) return Invalid("file", "A imagem passa de 64 MB.", "");
    const std::string bytes = ReadImage(path);
    // Repeats the size test on the bytes really read, since the file may have grown since
    // file_size. It also keeps the length small enough for the int that the decoder takes.
    if (bytes.size() > MaxImageBytes) return Invalid("file", "A imagem passa de 64 MB.", "");
    std::vector<std::uint16_t> image;
    int width = 0, height = 0;
    std::string error;
    if (!core::DecodeHeightSamples(reinterpret_cast<const unsigned char*>(bytes.data()),
                                   static_cast<int>(bytes.size()), image, width, height, error)) {
        return Invalid("file", "A imagem nao le como alturas: " + error, "");
    }

    const Rect extent = ExtentOf(terrain);
    const bool worldArea = terrain.bounded;
    // `picture` is where the whole image lies in the world. A bounded terrain defaults to the
    // world's bounds, not the open window, so that each window picks its own part of one image.
    Rect picture = worldArea ? Rect{terrain.boundsMinX, terrain.boundsMinZ, terrain.boundsMaxX,
                                    terrain.boundsMaxZ}
                             : extent;
    if (const Json& b = arguments.At("image_bounds"); b.type == Json::TypeObject) {
        picture = RectOf(b);
    }
    if (!Valid(picture)) {
        return Invalid("image_bounds",
                       "image_bounds precisa de minimo menor que maximo nos dois eixos.", "");
    }
    Rect requested = picture;
    if (const Json& b = arguments.At("bounds"); b.type == Json::TypeObject) {
        // Three nested rectangles follow from here: picture holds the image, requested is the part
        // the client wants, and written is the part of that on the open terrain. With a picture of
        // 0 to 1024, bounds of 100 to 900 and a window of 512 to 1024, requested stays 100 to 900
        // and written is 512 to 900.
        requested = Intersect(RectOf(b), picture);
    }
    if (!Valid(requested)) {
        return Invalid("bounds", "bounds nao cruza image_bounds: nada a escrever.", "");
    }
    const Rect written = Intersect(requested, extent);
    if (!Valid(written)) {
        return Invalid("bounds", MissesOpenArea(requested, extent), worldArea ? WindowHint : "");
    }
    const bool add = arguments.At("mode").TextOr("") == "add";
    // In add mode black and white stand for offsets, for which the terrain's own height range
    // would be a meaningless default, so both must be given. With -5 and 5, a mid-grey pixel
    // changes almost nothing.
    if (add && !(arguments.Has("min_height") && arguments.Has("max_height"))) {
        return Invalid("min_height",
                       "mode add precisa de min_height e max_height: o deslocamento do preto e o "
                       "do branco, em metros.",
                       "");
    }
    const float low = RealOr(arguments.At("min_height"), terrain.minHeight);
    const float high = RealOr(arguments.At("max_height"), terrain.maxHeight);
    // Written as a negation so that a NaN on either side is refused too. The range has to be
    // positive for white to lie above black.
    if (!(high > low)) {
        return Invalid("max_height", "max_height precisa ser maior que min_height.", "");
    }
    // Only replace mode is held to the terrain's range, because there low and high are heights.
    // Offsets may lie outside it; their sums are clamped when written.
    if (!add && (low < terrain.minHeight || high > terrain.maxHeight)) {
        return Invalid("min_height",
                       "min_height e max_height ficam dentro da faixa de altura do mapa (" +
                           Metres(terrain.minHeight) + " a " + Metres(terrain.maxHeight) + " m).",
                       worldArea ? "A faixa de um mundo particionado e a do manifesto, escolhida "
                                   "ao criar o mundo."
                                 : "world_configure muda a faixa do mapa.");
    }
    const float falloff = std::max(RealOr(arguments.At("falloff"), 0.0f), 0.0f);

    const int n = terrain.samples;
    const float left = terrain.originX - terrain.width * 0.5f;
    const float front = terrain.originZ - terrain.depth * 0.5f;
    const float stepX = terrain.width / static_cast<float>(n - 1);
    const float stepZ = terrain.depth / static_cast<float>(n - 1);
    auto pixel = [&](int c, int r) {
        return static_cast<float>(
            image[static_cast<std::size_t>(r) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(c)]);
    };
    auto& heights = terrain.heights.Edit();
    std::int64_t count = 0;
    for (int i = 0; i < n; ++i) {
        const float z = front + stepZ * static_cast<float>(i);
        // Both ends are included, so a sample lying exactly on the rectangle's edge is written.
        if (!(written.min_z <= z && z <= written.max_z)) continue;
        for (int j = 0; j < n; ++j) {
            const float x = left + stepX * static_cast<float>(j);
            if (!(written.min_x <= x && x <= written.max_x)) continue;
            // Neighbouring windows measure the blend from the same sides.
            const float edge = std::min(std::min(x - requested.min_x, requested.max_x - x),
                                        std::min(z - requested.min_z, requested.max_z - z));
            const float weight = falloff > 0.0f ? std::clamp(edge / falloff, 0.0f, 1.0f) : 1.0f;
            if (!(weight > 0.0f)) continue;
            // The first pixel sits on the picture's minimum and the last on its maximum, hence
            // width - 1. In a 5-pixel row over 0 to 100 m, x = 30 gives u = 1.2, which is pixel 1
            // plus a fifth of the way to pixel 2.
            const float u = Unit((x - picture.min_x) / (picture.max_x - picture.min_x)) *
                            static_cast<float>(width - 1);
            const float v = Unit((z - picture.min_z) / (picture.max_z - picture.min_z)) *
                            static_cast<float>(height - 1);
            // Stopping at the last but one pixel keeps ix + 1 inside the image. On the far edge of
            // a 5-pixel row u is 4, so ix is 3 and tx is 1, which yields the last pixel exactly.
            const int ix = std::min(static_cast<int>(u), width - 2);
            const int iy = std::min(static_cast<int>(v), height - 2);
            const float tx = u - static_cast<float>(ix);
            const float ty = v - static_cast<float>(iy);
            // Bilinear: blends along x on the two rows around the sample, then between those rows
            // along z. Image row 0 lies at the picture's min_z.
            const float upper = pixel(ix, iy) + (pixel(ix + 1, iy) - pixel(ix, iy)) * tx;
            const float lower =
                pixel(ix, iy + 1) + (pixel(ix + 1, iy + 1) - pixel(ix, iy + 1)) * tx;
            const float value = upper + (lower - upper) * ty;
            float& h = heights[static_cast<std::size_t>(i) * static_cast<std::size_t>(n) +
                               static_cast<std::size_t>(j)];
            // Pixel 0 becomes low and 65535 becomes high. In add mode the old height is added
            // before the blend, so what remains after it is weight times the offset.
            float target = value / 65535.0f * (high - low) + low;
            if (add) target += h;
            float next = (target - h) * weight + h;
            next = std::max(next, terrain.minHeight);
            next = std::min(next, terrain.maxHeight);
            h = next;
            ++count;
        }
    }
    // Follows the writes, so the new revision stands for the finished heights.
    terrain.AdvanceRevision();

    Json dimensions = Json::Object();
    dimensions.Set("width", Json::Int(width));
    dimensions.Set("height", Json::Int(height));
    Json levels = Json::Object();
    levels.Set("min", Json::Number(low));
    levels.Set("max", Json::Number(high));
    levels.Set("mode", Json::Text(add ? "add" : "replace"));
    Json result = Json::Object();
    result.Set("samples", Json::Int(count));
    result.Set("image", std::move(dimensions));
    result.Set("image_bounds", RectJson(picture));
    // "region" is the whole area asked for and "written" the share that lay on the open terrain; a
    // client going window by window can compare them to see what is left.
    result.Set("region", RectJson(requested));
    result.Set("written", RectJson(written));
    result.Set("heights", std::move(levels));
    return Outcome::Success(std::move(result));
}

// Lists the cells an area touches that are outside the open window, for a client that works window
// by window. The list is empty when the world is not partitioned or no cell_layout was supplied.
Json AuthoringService::CellsLeft(float min_x, float min_z, float max_x, float max_z) const {
    Json cells = Json::Array();
    if (!Partitioned() || !cell_layout) return cells;
    const CellLayout layout = cell_layout();
    const core::partition::CellKey first = core::partition::CellAt(min_x, min_z);
    // Pulling the maximum in by a millimetre keeps an area that ends exactly on a cell border from
    // counting the next cell, of which it covers nothing.
    const core::partition::CellKey last = core::partition::CellAt(max_x - 0.001f, max_z - 0.001f);
    const core::partition::WindowSpec& w = layout.window;
    // Only cells of the world are listed, so the loops never leave its
    // extent, however far the area reaches.
    for (std::int32_t z = std::max(first.z, layout.extent[1]);
         z <= std::min(last.z, layout.extent[3]); ++z) {
        for (std::int32_t x = std::max(first.x, layout.extent[0]);
             x <= std::min(last.x, layout.extent[2]); ++x) {
            // The window is half open: starting at 2 with size 3 it holds cells 2, 3 and 4. The
            // sums are made in 64 bits so that a start near the int32 limit cannot overflow. The
            // extent used by the loops, by contrast, includes its last cell.
            const bool open = static_cast<std::int64_t>(w.x) <= x &&
                              x < static_cast<std::int64_t>(w.x) + w.size &&
                              static_cast<std::int64_t>(w.z) <= z &&
                              z < static_cast<std::int64_t>(w.z) + w.size;
            if (open) continue;
            Json cell = Json::Object();
            cell.Set("cell", Json::Text(core::partition::CellName({x, z})));
            cell.Set("center_x", Json::Number(static_cast<float>(x) * 256.0f));
            cell.Set("center_z", Json::Number(static_cast<float>(z) * 256.0f));
            cells.Add(std::move(cell));
        }
    }
    return cells;
}

Outcome AuthoringService::HeightmapExport(const Json& arguments) {
    // Reads the world's document, not an edit draft, and leaves the terrain unchanged, so no base
    // check is needed.
    const core::Terrain& terrain = world.document.scene.terrain;
    if (terrain.heights.empty()) {
        return Outcome::Failure("unsupported", "Este mapa ainda nao tem relevo preenchido.");
    }
    const Rect extent = ExtentOf(terrain);
    const bool boundsGiven = arguments.At("bounds").type == Json::TypeObject;
    const Rect requested = boundsGiven ? RectOf(arguments.At("bounds")) : extent;
    if (!Valid(requested)) {
        return Outcome::Failure("invalid_argument",
                                "bounds precisa de minimo menor que maximo nos dois eixos.");
    }
    const Rect area = Intersect(requested, extent);
    if (!Valid(area)) {
        return Outcome::Failure("invalid_argument", MissesOpenArea(requested, extent),
                                Partitioned() ? WindowHint : "");
    }
    const int n = terrain.samples;
    // The default step is the coarser of the two axis spacings, as the image uses one step for
    // both axes.
    const float grid = std::max(terrain.depth / static_cast<float>(n - 1),
                                terrain.width / static_cast<float>(n - 1));
    const float step = RealOr(arguments.At("step"), grid);
    if (!(step > 0.0f))
        return Outcome::Failure("invalid_argument", "step precisa ser maior que zero.");
    // One pixel more than the number of whole steps, because both ends get one: 512 m at step 1
    // makes 513 columns. The small addition saves the last column when the division lands just
    // under a whole number, such as 511.99997.
    const float columns = std::floor((area.max_x - area.min_x) / step + 0.0001f) + 1.0f;
    const float rows = std::floor((area.max_z - area.min_z) / step + 0.0001f) + 1.0f;
    // The negated form also refuses a NaN. Two pixels per axis are the least that the import can
    // interpolate between.
    if (!(columns > 1.0f) || !(rows > 1.0f)) {
        return Outcome::Failure("invalid_argument", "A area tem menos de 2 x 2 pixels com step " +
                                                        Metres(step) + " m.");
    }
    // Compared while still floats, because converting a float too large for int is undefined; the
    // casts below rely on this test.
    if (columns > static_cast<float>(MaxImageSide) || rows > static_cast<float>(MaxImageSide)) {
        // With a tiny step a side passes every integer type: the message
        // prints the whole number the float holds.
        auto count = [](float v) {
            char buffer[64];
            const auto written = std::to_chars(buffer, buffer + sizeof buffer,
                                               static_cast<double>(v), std::chars_format::fixed, 0);
            return std::string(buffer, written.ptr);
        };
        return Outcome::Failure("limit_exceeded",
                                "A imagem teria " + count(columns) + " x " + count(rows) +
                                    " pixels; o maximo e 4096 de lado.",
                                "Use um step maior ou uma area menor.");
    }
    const int width = static_cast<int>(columns);
    const int height = static_cast<int>(rows);
    std::vector<float> sampled(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    float lowest = INFINITY, highest = -INFINITY;
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c) {
            const float h = terrain.Height(static_cast<float>(c) * step + area.min_x,
                                           static_cast<float>(r) * step + area.min_z);
            sampled[static_cast<std::size_t>(r) * static_cast<std::size_t>(width) +
                    static_cast<std::size_t>(c)] = h;
            lowest = std::min(lowest, h);
            highest = std::max(highest, h);
        }
    }
    const bool lowGiven = arguments.Has("min_height");
    const bool highGiven = arguments.Has("max_height");
    const float low = lowGiven ? RealOr(arguments.At("min_height"), 0.0f) : lowest;
    float high = highGiven ? RealOr(arguments.At("max_height"), 0.0f) : highest;
    // A nearly flat area gets a range of one metre, so the division below is never by zero:
    // heights from 5.0 to 5.4 are stored on a scale of 5 to 6. This applies only when the client
    // gave neither limit; otherwise an empty range is refused next.
    if (!lowGiven && !highGiven && highest - lowest < 1.0f) high = low + 1.0f;
    if (!(high > low)) {
        return Outcome::Failure("invalid_argument", "max_height precisa ser maior que min_height.");
    }
    std::vector<std::uint16_t> samples(sampled.size());
    for (std::size_t i = 0; i < sampled.size(); ++i) {
        // Heights outside limits set by the client are cut to black or white and do not come back
        // on import. Rounding, not truncating, keeps the others within half a level, under a
        // millimetre for a 100 m range.
        const float t = std::clamp((sampled[i] - low) / (high - low), 0.0f, 1.0f);
        samples[i] = static_cast<std::uint16_t>(std::round(t * 65535.0f));
    }

    const fs::path root = host.ProjectRoot();
    const IngestPaths allowed = IngestPathsFor(root);
    fs::path target;
    if (arguments.Has("file")) {
        fs::path given;
        if (!PathFromClientText(arguments.At("file").TextOr(""), given)) return NotAPath();
        target = Resolve(given, root);
    } else {
        const fs::path folder = root / ".quorin" / "exportacoes";
        std::error_code ec;
        fs::create_directories(folder, ec);
        // The document's revision is in the name, so exports made at different revisions do not
        // replace each other.
        target = folder / ("heightmap-" + core::DecimalText(world.document.revision) + ".png");
    }
    // The comparison is case-sensitive, so a name ending in ".PNG" is refused.
    if (core::Utf8Of(target.extension()) != ".png") {
        return Outcome::Failure("invalid_argument", "file precisa terminar em .png (16 bits).");
    }
    // The folder is checked instead of the file, which may not exist yet. It must come before the
    // write.
    if (std::string refusal = CheckReadable(allowed, target.parent_path()); !refusal.empty()) {
        return Outcome::Failure("invalid_argument", "A pasta de file nao serve: " + refusal);
    }
    const core::WriteResult wrote = core::WriteFileDurably(
        target, core::EncodeHeightPng16(samples, width, height), core::FileEncoding::Binary);
    if (wrote.code != 0) {
        return Outcome::Failure("io_failed", "O PNG nao foi gravado: " + wrote.message);
    }

    // Gives the area the pixels really cover, not the one asked for. With 10 m at step 3 there are
    // four pixels and the last lies at 9 m; reporting 10 would stretch the image when it is
    // imported again.
    Json bounds =
        RectJson({area.min_x, area.min_z, area.min_x + static_cast<float>(width - 1) * step,
                  area.min_z + static_cast<float>(height - 1) * step});
    Json result = Json::Object();
    result.Set("file", Json::Text(core::Utf8Of(target)));
    result.Set("width", Json::Int(width));
    result.Set("height", Json::Int(height));
    result.Set("step", Json::Number(step));
    result.Set("image_bounds", std::move(bounds));
    result.Set("min_height", Json::Number(low));
    result.Set("max_height", Json::Number(high));
    if (Partitioned()) {
        // Passes the requested rectangle, not the clipped area, because the cells still to export
        // are those beyond the open terrain.
        result.Set("remaining_cells",
                   CellsLeft(requested.min_x, requested.min_z, requested.max_x, requested.max_z));
    }
    result.Set("hint", Json::Text("terrain_heightmap_import com este file, image_bounds, "
                                  "min_height e max_height devolve estas alturas."));
    return Outcome::Success(std::move(result));
}

}  // namespace quorin::authoring
