// Random operations with arguments built to pass their tool's schema, run on
// the authoring service over a world with a small library: no call may crash,
// and an operation that refuses must leave the document as it was.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "asset_pipeline/asset_library.h"
#include "authoring/service/core/authoring_service.h"
#include "authoring/tool_catalogue.h"
#include "core/world/runtime_host.h"
#include "core/world/world.h"
#include "core/world/world_runtime.h"
#include "tests/authoring/service/fixed_host.h"

namespace {

using quorin::core::Json;

// Draws values from the input, zeros once it runs out.
struct Bytes {
    // Borrowed from the fuzzer, so a Bytes must not outlive the call that made it.
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;

    std::uint32_t Next() {
        std::uint32_t v = 0;
        // Two bytes, high one first: 1 then 2 gives 258. The result therefore stays within 0 to
        // 65535.
        for (int i = 0; i < 2; ++i) v = v * 256 + (at < size ? data[at++] : 0);
        return v;
    }
    std::int64_t Between(std::int64_t lo, std::int64_t hi) {
        if (hi <= lo) return lo;
        const std::uint64_t span = static_cast<std::uint64_t>(hi - lo) + 1;
        // Both ends can be drawn. For -5 to 40 the span is 46, so a draw of 100 leaves 8 and gives
        // 3. An empty or reversed range returned lo above without using up input.
        return lo + static_cast<std::int64_t>(Next() % (span == 0 ? 1 : span));
    }
};

double Bound(const Json& schema, const char* key, double fallback) {
    const Json& v = schema.At(key);
    // The fallback also covers a key whose value is not a number.
    return v.type == Json::TypeNumber ? v.number : fallback;
}

// A value of the schema's shape, with every required member and some others.
Json Build(const Json& schema, Bytes& in, int depth) {
    const std::string type = schema.At("type").TextOr("");
    // Tested before the type, so a listed choice wins whatever type the schema names.
    if (const Json& choices = schema.At("enum");
        choices.type == Json::TypeArray && !choices.items.empty()) {
        return choices.items[static_cast<std::size_t>(
            in.Between(0, static_cast<std::int64_t>(choices.items.size()) - 1))];
    }
    if (type == "object") {
        Json out = Json::Object();
        const Json& required = schema.At("required");
        for (const auto& [name, field] : schema.At("properties").members) {
            bool needed = false;
            for (const Json& r : required.items) needed = needed || r.TextOr("") == name;
            // Required members are built at any depth. Optional ones get a one in three chance and
            // stop at depth 4, which keeps nested optional objects from growing without end.
            if (needed || (depth < 4 && in.Next() % 3 == 0))
                out.Set(name, Build(field, in, depth + 1));
        }
        return out;
    }
    if (type == "array") {
        const auto lo = static_cast<std::int64_t>(Bound(schema, "minItems", 0));
        // At most three items above the minimum: limits 2 and 100 give 2 to 5 items, and no limits
        // give 0 to 3.
        const auto hi =
            std::min<std::int64_t>(static_cast<std::int64_t>(Bound(schema, "maxItems", 4)), lo + 3);
        Json out = Json::Array();
        const std::int64_t n = in.Between(lo, hi);
        for (std::int64_t i = 0; i < n; ++i) out.Add(Build(schema.At("items"), in, depth + 1));
        return out;
    }
    if (type == "integer") {
        const auto lo = static_cast<std::int64_t>(Bound(schema, "minimum", -5));
        // The range is cut to 40 above the minimum: limits 1 and 1000 give 1 to 41.
        return Json::Int(
            in.Between(lo, std::min<std::int64_t>(
                               static_cast<std::int64_t>(Bound(schema, "maximum", 40)), lo + 40)));
    }
    if (type == "number") {
        const double lo = Bound(schema, "minimum", -40.0);
        const double hi = Bound(schema, "maximum", 40.0);
        // Steps of a thousandth of the range, both ends included: a draw of 250 between -40 and 40
        // gives -20.
        return Json::Number(lo + (hi - lo) * static_cast<double>(in.Next() % 1001) / 1000.0);
    }
    if (type == "boolean") return Json::Bool(in.Next() % 2 == 1);
    if (type == "string") {
        // The first two words are the assets the fixture registers, so some calls name something
        // that exists.
        static const char* words[] = {"caixa", "pedra", "a", "r", "#ff00ff", "absolute", "ia", ""};
        std::string text = words[in.Next() % 8];
        const auto lo = static_cast<std::size_t>(Bound(schema, "minLength", 0));
        while (text.size() < lo) text += 'x';
        return Json::Text(text);
    }
    // A schema with no type, or one not handled above, yields a default Json value.
    return Json();
}

using Host = quorin::authoring::test::FixedHost;

// The order of members matters: the runtime and the service are built over the world, and
// destruction in reverse order takes them down before it.
struct Fixture {
    quorin::core::World world{quorin::core::ProjectPaths{}};
    std::unique_ptr<quorin::core::RuntimeHost> runtime;
    Host host;
    std::unique_ptr<quorin::authoring::AuthoringService> service;
    int calls = 0;

    Fixture() {
        // Heightmap exports and imports read and write inside the project.
        std::random_device random;
        const auto root = std::filesystem::temp_directory_path() /
                          ("quorin-fuzz-authoring-" + std::to_string(random()));
        std::filesystem::create_directories(root);
        host.root = root;
        world.paths.root = root;
        world.document.Reset(quorin::core::Scene());
        runtime = std::make_unique<quorin::core::RuntimeHost>(world);
        // Both assets share one triangle, enough to give the library real geometry; the first
        // vertex keeps its default position.
        quorin::core::Geometry g;
        g.vertices.resize(3);
        g.vertices[1].position = {1, 0, 0};
        g.vertices[2].position = {0, 1, 0};
        runtime->Runtime().library.AddNative("caixa", "Caixa", "blocos", g);
        runtime->Runtime().library.AddNative("pedra", "Pedra", "natureza", g);
        service = std::make_unique<quorin::authoring::AuthoringService>(world, host);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Lives across inputs, so what a call does can depend on the calls before it, back to the last
    // reset.
    static Fixture f;
    // A fresh map now and then keeps the history and the scene small.
    if (++f.calls % 64 == 0) f.world.document.Reset(quorin::core::Scene());
    Bytes in{data, size};
    const auto& tools = quorin::authoring::Tools();
    // The first two bytes choose the tool. Draws are taken in a fixed order, so adding or moving
    // one changes what a saved input means.
    const auto& tool = tools[static_cast<std::size_t>(in.Next()) % tools.size()];
    // An input that has run out draws 0 here, which sets gesture and clears ai; with random bytes
    // each of these happens about one time in sixteen.
    f.host.gesture = in.Next() % 16 == 0;
    f.host.ai = in.Next() % 16 != 0;
    Json args = Build(tool.input_schema, in, 0);
    // A made-up revision would seldom match the document, so half the time the current one is put
    // in to let the call get further.
    if (args.Has("base_revision") && in.Next() % 2 == 0) {
        args.Set("base_revision", Json::Int(static_cast<std::int64_t>(f.world.document.revision)));
    }
    // Taken before the call. Comparing both catches a revision that moved with the text unchanged
    // as well as text changed under the same revision.
    const std::uint64_t revision = f.world.document.revision;
    const std::string before = f.world.document.Text();
    const quorin::authoring::Outcome outcome = f.service->Execute(
        tool.operation, args, quorin::authoring::CallContext{in.Next() % 2 ? "ia" : "outra", ""});
    if (!outcome.ok &&
        (f.world.document.revision != revision || f.world.document.Text() != before)) {
        std::abort();
    }
    // Success must carry no error and failure must carry one. Outcomes still waiting are exempt.
    if (!outcome.wait && outcome.ok == (outcome.error.type != Json::TypeNull)) std::abort();
    // Runs after the checks, so changes made by the frame are not blamed on a refused operation.
    f.service->Frame();
    return 0;
}
