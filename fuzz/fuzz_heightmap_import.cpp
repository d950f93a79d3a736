// The heightmap import edit on random image bytes and random rectangles,
// heights and falloffs (values no schema would let through included: huge,
// infinite in single precision, NaN): no call may crash, a refusal names its
// argument, and an import leaves every height finite and within the map's
// range.

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>

#include "authoring/service/core/authoring_service.h"
#include "authoring/service/edits/world_edits.h"
#include "core/world/world.h"
#include "tests/authoring/service/fixed_host.h"

namespace {

using quorin::core::Json;

// Turns one random input into a single call of the terrain.heightmap_import edit and aborts when
// the result breaks a rule. The front bytes are consumed in order to choose the arguments, and
// whatever is left becomes the image file. One fixture, built on the first call, serves the whole
// process. Each run edits its own copy of the scene, which is then checked for heights that are
// not finite or lie outside the terrain's limits.
struct Bytes {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;

    // Reading past the end gives 0 and leaves the position at size, so a short input still makes a
    // full set of arguments.
    std::uint8_t Next() { return at < size ? data[at++] : 0; }
    // A value a client could send, or one only a broken caller could.
    double Value() {
        static const double picks[] = {0.0,     1.0,  -1.0,     44.0,  -44.0, 0.25,
                                       1e-40,   1e39, -1e39,    3e38,  -3e38, 4000.0,
                                       -8000.0, NAN,  INFINITY, 100.0, -0.04, 12.26};
        const std::uint8_t pick = Next();
        // A first byte below 128 takes a listed value: 20 % 18 is 2, so -1.0. Otherwise four more
        // bytes, high byte first, form a float: 3F 80 00 00 gives 1.0.
        if (pick < 128) return picks[pick % (sizeof picks / sizeof picks[0])];
        std::uint32_t bits = 0;
        for (int i = 0; i < 4; ++i) bits = bits << 8 | Next();
        return std::bit_cast<float>(bits);
    }
    Json Rect() {
        Json r = Json::Object();
        for (const char* key : {"min_x", "min_z", "max_x", "max_z"}) {
            // A byte divisible by 8 leaves the key out, so incomplete rectangles occur too;
            // exhausted input reads as 0 and omits the rest.
            if (Next() % 8 != 0) r.Set(key, Json::Number(Value()));
        }
        return r;
    }
};

struct Fixture {
    std::filesystem::path root;
    quorin::core::World world{quorin::core::ProjectPaths{}};
    quorin::authoring::test::FixedHost host;
    std::unique_ptr<quorin::authoring::AuthoringService> service;

    Fixture() {
        std::random_device random;
        root = std::filesystem::temp_directory_path() /
               ("quorin-fuzz-heightmap-import-" + std::to_string(random()));
        // The folder must exist before the first run, since opening an ofstream does not create
        // directories.
        std::filesystem::create_directories(root);
        world.paths.root = root;
        host.root = root;
        quorin::core::Scene scene;
        scene.terrain.legacyField = false;
        scene.terrain.width = scene.terrain.depth = 64.0f;
        scene.terrain.samples = 33;
        scene.terrain.Fill([](float x, float z) { return 0.1f * x - 0.05f * z; });
        world.document.Reset(std::move(scene));
        service = std::make_unique<quorin::authoring::AuthoringService>(world, host);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Fixture f;
    Bytes in{data, size};
    Json args = Json::Object();
    args.Set("file", Json::Text("imagem.bin"));
    // Argument bytes shift where the image starts: flags 4 followed by byte 3 sets min_height to
    // 44 and leaves the image from offset 2.
    const std::uint8_t flags = in.Next();
    if (flags & 1) args.Set("image_bounds", in.Rect());
    if (flags & 2) args.Set("bounds", in.Rect());
    if (flags & 4) args.Set("min_height", Json::Number(in.Value()));
    if (flags & 8) args.Set("max_height", Json::Number(in.Value()));
    if (flags & 16) args.Set("falloff", Json::Number(in.Value()));
    if (flags & 32) args.Set("mode", Json::Text("add"));
    // The image itself is the rest of the input.
    {
        // The inner scope closes the stream, so buffered bytes reach the file before the edit
        // runs.
        std::ofstream out(f.root / "imagem.bin", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data + in.at),
                  static_cast<std::streamsize>(size - in.at));
        if (!out) return 0;
    }
    quorin::core::Scene draft = f.world.document.scene;
    std::map<std::string, std::int32_t> refs;
    quorin::authoring::EditContext context{
        f.world, f.service->history, f.world.document.scene, draft, true, 0, refs, nullptr};
    const quorin::authoring::Edit edit = quorin::authoring::FindEdit("terrain.heightmap_import");
    if (edit == nullptr) std::abort();
    const quorin::authoring::Outcome outcome = edit(context, args);
    if (!outcome.ok) {
        if (outcome.error.At("details").At("field").TextOr("").empty()) std::abort();
        return 0;
    }
    const quorin::core::Terrain& t = draft.terrain;
    for (float h : t.heights) {
        // NaN compares false with both limits, so the range tests alone would let it through.
        if (!std::isfinite(h) || h < t.minHeight || h > t.maxHeight) std::abort();
    }
    return 0;
}
