// The world at a glance: capabilities, info, summary and the world id; the
// terrain sampled on a grid with its water; the water list; captures with
// their camera framing and the Base64 picture.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "authoring/service/inspection/capture_framing.h"
#include "tests/authoring/service/edits_fixture.h"

namespace quorin::authoring::test {
namespace {

using core::Json;

std::vector<std::string> Keys(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& member : object.members) keys.push_back(member.first);
    return keys;
}

// A host whose map path and capture answer the test sets.
class ReadsHost : public FixedHost {
public:
    std::filesystem::path map = "/projeto/maps/mundo.scene";
    bool renders = false;
    CaptureResult shot;
    CaptureRequest asked;

    std::filesystem::path MapPath() const override { return map; }
    CaptureResult Capture(const CaptureRequest& request) override {
        asked = request;
        return renders ? shot : AuthoringHost::Capture(request);
    }
};

class WorldReadsTest : public EditsTest {
protected:
    WorldReadsTest() { service = std::make_unique<AuthoringService>(world, reads); }
    void UseScene(core::Scene scene) {
        world.document.Reset(std::move(scene));
        service = std::make_unique<AuthoringService>(world, reads);
    }
    static core::Scene Sized(float width, float depth, int samples = 177) {
        core::Scene scene;
        scene.terrain.legacyField = false;
        scene.terrain.width = width;
        scene.terrain.depth = depth;
        scene.terrain.SetResolution(samples);
        return scene;
    }
    static void Place(core::Scene& scene, const std::string& asset, float x, float z) {
        core::SceneObject o;
        o.id = scene.nextId++;
        o.asset = asset;
        o.x = x;
        o.z = z;
        scene.objects.push_back(o);
    }
    Json Sample(const std::string& args) {
        const Outcome o = Run("terrain.sample", args);
        EXPECT_TRUE(o.ok) << core::WriteJson(o.error);
        return o.result;
    }
    ReadsHost reads;
};

TEST_F(WorldReadsTest, CapabilitiesAreTheBuildsFixedContract) {
    const Json c = Run("world.capabilities", "{}").result;
    EXPECT_EQ(Keys(c), (std::vector<std::string>{"versions", "units", "axes", "rotation", "limits",
                                                 "world_kinds", "families"}));
    EXPECT_EQ(
        core::WriteJson(c.At("versions")),
        R"({"engine":"0.20.0","server":"0.1.0","bridge":"quorin-bridge/1","scene_format":"QUORIN_SCENE_33","mcp":["2026-07-28","2025-11-25","2025-06-18","2025-03-26"]})");
    EXPECT_EQ(c.At("limits").At("scale_min").number, 0.10000000149011612);
    EXPECT_EQ(core::WriteJson(c.At("limits").At("samples_per_request")), "16384");
    EXPECT_EQ(c.At("limits").members.size(), 25u);
    EXPECT_EQ(
        core::WriteJson(c.At("families")),
        R"(["editor","world","objects","terrain","water","assets","surface","vegetation","roads","regions","scatter","buildings","doors","inspect","cells","quality","history","jobs","batch"])");
    EXPECT_EQ(c.At("axes").At("north").TextOr(""), "-Z");
}

TEST_F(WorldReadsTest, InfoSaysWhatIsOpen) {
    UseScene(Sized(256, 512, 257));
    Json info = Run("world.info", "{}").result;
    EXPECT_EQ(Keys(info),
              (std::vector<std::string>{"world_id", "kind", "name", "project", "file", "terrain",
                                        "counts", "dirty", "gesture_open", "ai_allowed"}));
    EXPECT_EQ(info.At("world_id").TextOr(""), "map:mundo.scene");
    EXPECT_EQ(info.At("kind").TextOr(""), "monolithic");
    EXPECT_EQ(info.At("terrain").At("step_x").number, 1.0);
    EXPECT_EQ(info.At("terrain").At("step_z").number, 2.0);
    EXPECT_FALSE(info.At("terrain").At("filled").BoolOr(true));
    EXPECT_EQ(core::WriteJson(info.At("counts")),
              R"({"objects":0,"water_bodies":0,"waterfalls":0,"joints":0})");
    service->cell_check = [](const core::SceneDocument&, const core::Scene&) { return ""; };
    service->partition_json = [] {
        Json j = Json::Object();
        j.Set("cell_size", Json::Int(256));
        return j;
    };
    reads.gesture = true;
    info = Run("world.info", "{}").result;
    EXPECT_EQ(info.At("kind").TextOr(""), "partitioned");
    EXPECT_EQ(core::WriteJson(info.At("partition")), R"({"cell_size":256})");
    EXPECT_TRUE(info.At("gesture_open").BoolOr(false));
}

TEST_F(WorldReadsTest, WorldIdNamesTheMapUnderMapsElseByItsFileName) {
    struct Case {
        const char* map;
        const char* id;
    };
    for (const Case c : {Case{"/projeto/maps/vale.scene", "map:vale.scene"},
                         Case{"/projeto/maps/sub/vale.scene", "map:sub/vale.scene"},
                         Case{"/projeto/maps/campos.qrnworld", "world:campos.qrnworld"},
                         Case{"/projeto/maps/./sub/../vale.scene", "map:vale.scene"},
                         Case{"/outro/lugar/vale.scene", "map:vale.scene"},
                         Case{"/projeto/mapsx/vale.scene", "map:vale.scene"}, Case{"", "map:"}}) {
        reads.map = c.map;
        EXPECT_EQ(service->WorldId(), c.id) << c.map;
    }
#ifdef _WIN32
    // Backslashes and drives: the id keeps forward slashes; another drive is outside.
    for (const Case c : {Case{"\\projeto\\maps\\sub\\vale.scene", "map:sub/vale.scene"},
                         Case{"D:\\outro\\vale.scene", "map:vale.scene"}}) {
        reads.map = c.map;
        EXPECT_EQ(service->WorldId(), c.id) << c.map;
    }
#endif
}

TEST_F(WorldReadsTest, SummaryGridCoarsensAndCountsAtTheBorders) {
    struct Case {
        float width, depth;
        const char* tile;  // argument text, empty for none
        double used;
        std::int64_t columns, rows;
    };
    for (const Case c : {Case{1000, 1000, "", 128, 8, 8}, Case{1000, 1000, "100", 100, 10, 10},
                         Case{2048, 2048, "16", 128, 16, 16}, Case{2048, 2048, "2048", 2048, 1, 1},
                         Case{100, 300, "128", 128, 1, 3}}) {
        UseScene(Sized(c.width, c.depth, 2));
        const std::string args = *c.tile ? std::string(R"({"tile":)") + c.tile + "}" : "{}";
        const Json d = Run("world.summary", args).result.At("density");
        EXPECT_EQ(d.At("tile").number, c.used) << c.width << " " << c.tile;
        EXPECT_EQ(d.At("columns").IntOr(0), c.columns) << c.width << " " << c.tile;
        EXPECT_EQ(d.At("rows").IntOr(0), c.rows) << c.width << " " << c.tile;
    }
    core::Scene scene = Sized(100, 300, 2);
    Place(scene, "pedra", -500, 0);   // west: column 0
    Place(scene, "caixa", 0, -1000);  // north: row 0
    Place(scene, "caixa", 0, 1000);   // south: last row
    Place(scene, "caixa", 0, 0);      // the middle row
    UseScene(std::move(scene));
    const Json s = Run("world.summary", "{}").result;
    EXPECT_EQ(core::WriteJson(s.At("density").At("counts")), "[1,2,1]");
    EXPECT_EQ(core::WriteJson(s.At("objects_by_asset")),
              R"([{"asset":"caixa","count":3},{"asset":"pedra","count":1}])");
    EXPECT_EQ(s.At("density").At("origin_x").number, -50.0);
    EXPECT_EQ(core::WriteJson(s.At("warnings")), "[]");
    EXPECT_TRUE(s.Has("content_bounds"));
    EXPECT_FALSE(s.At("terrain").Has("min"));
}

TEST_F(WorldReadsTest, SummaryWarnsOfMissingAssetsAndTheObjectLimit) {
    core::Scene scene = FlatScene(2.0f);
    for (int i = 0; i < 539; ++i) Place(scene, i < 3 ? "sumido" : "caixa", 0, 0);
    UseScene(scene);
    Json s = Run("world.summary", "{}").result;
    EXPECT_EQ(core::WriteJson(s.At("missing_assets")), R"(["sumido"])");
    EXPECT_EQ(core::WriteJson(s.At("warnings")),
              R"(["1 asset(s) usados no mapa nao estao na biblioteca: aparecem como caixa."])");
    EXPECT_EQ(core::WriteJson(s.At("terrain")),
              R"({"min":2,"max":2,"mean":2,"width":88,"depth":88})");
    Place(scene, "caixa", 0, 0);
    UseScene(scene);
    s = Run("world.summary", "{}").result;
    EXPECT_EQ(s.At("warnings")[0].TextOr(""), "O mapa esta perto do limite de 600 objetos.");
    UseScene(core::Scene());
    s = Run("world.summary", "{}").result;
    EXPECT_EQ(s.At("objects").IntOr(-1), 0);
    EXPECT_FALSE(s.Has("content_bounds"));
}

TEST_F(WorldReadsTest, SampleGridsFollowBoundsAndStep) {
    UseScene(FlatScene(1.5f));
    struct Case {
        const char* args;
        std::int64_t columns, rows;
        double step;
    };
    for (const Case c :
         {Case{R"({"bounds":{"min_x":-40,"min_z":-20,"max_x":60,"max_z":30}})", 64, 32,
               static_cast<double>(100.0f / 63.0f)},
          Case{R"({"bounds":{"min_x":0,"min_z":0,"max_x":10,"max_z":10},"step":1})", 11, 11, 1},
          Case{R"({"bounds":{"min_x":0,"min_z":0,"max_x":10,"max_z":10},"step":3})", 4, 4, 3},
          Case{R"({"bounds":{"min_x":-63,"min_z":-63,"max_x":64,"max_z":64},"step":1})", 128, 128,
               1},
          Case{R"({"bounds":{"min_x":5,"min_z":5,"max_x":5,"max_z":5}})", 1, 1, 0.25}}) {
        const Json r = Sample(c.args);
        EXPECT_EQ(r.At("columns").IntOr(0), c.columns) << c.args;
        EXPECT_EQ(r.At("rows").IntOr(0), c.rows) << c.args;
        EXPECT_EQ(r.At("step").number, c.step) << c.args;
        EXPECT_EQ(r.At("height").items.size(), static_cast<std::size_t>(c.columns * c.rows));
    }
    const Json r = Sample(R"({"bounds":{"min_x":38,"min_z":0,"max_x":50,"max_z":9},"step":3})");
    EXPECT_EQ(Keys(r), (std::vector<std::string>{"columns", "rows", "origin_x", "origin_z", "step",
                                                 "order", "height", "warnings"}));
    EXPECT_EQ(core::WriteJson(r.At("height")[0]), "1.5");
    EXPECT_EQ(core::WriteJson(r.At("height")[2]), "1.5") << "x = 44, on the border";
    EXPECT_EQ(core::WriteJson(r.At("height")[3]), "null");
    EXPECT_EQ(core::WriteJson(r.At("warnings")),
              R"(["8 ponto(s) fora do relevo do mapa vieram nulos."])");
}

TEST_F(WorldReadsTest, SampleLimitsTheGridAndRefusesReversedOrOverflowingBounds) {
    UseScene(FlatScene());
    const Outcome many = Run(
        "terrain.sample", R"({"bounds":{"min_x":0,"min_z":0,"max_x":40,"max_z":40},"step":0.25})");
    EXPECT_EQ(
        core::WriteJson(many.error),
        R"({"code":"limit_exceeded","message":"A grade pedida tem 25921 pontos; o maximo e 16384.","hint":"Aumente step ou divida bounds.","details":{"samples":25921,"max":16384}})");
    const Outcome reversed =
        Run("terrain.sample", R"({"bounds":{"min_x":10,"min_z":0,"max_x":5,"max_z":1}})");
    EXPECT_EQ(
        core::WriteJson(reversed.error),
        R"({"code":"invalid_argument","message":"bounds com minimo maior que maximo.","hint":"min_x <= max_x e min_z <= max_z."})");
    // A width beyond single precision makes the counts infinite or NaN: over
    // the limit, not a loop over them.
    for (const char* args :
         {R"({"bounds":{"min_x":-3e38,"min_z":0,"max_x":3e38,"max_z":1}})",
          R"({"bounds":{"min_x":-3e38,"min_z":0,"max_x":3e38,"max_z":1},"step":1})",
          R"({"bounds":{"min_x":-1e38,"min_z":-1e38,"max_x":1e38,"max_z":1e38},"step":512})"}) {
        const Outcome wide = Run("terrain.sample", args);
        EXPECT_EQ(Code(wide), "limit_exceeded") << args;
        EXPECT_EQ(wide.error.At("details").At("max").IntOr(0), 16384);
    }
}

TEST_F(WorldReadsTest, SampleFieldsSlopesMaterialsAndOutsidePoints) {
    core::Scene scene;
    scene.terrain.Fill([](float x, float) { return x * 0.25f; });
    scene.terrain.layers.resize(2);
    UseScene(std::move(scene));
    const Json r = Sample(
        R"({"bounds":{"min_x":0,"min_z":0,"max_x":88,"max_z":0},"step":44,"fields":["water","material","slope","normal","slope"]})");
    EXPECT_EQ(Keys(r), (std::vector<std::string>{"columns", "rows", "origin_x", "origin_z", "step",
                                                 "order", "slope", "normal", "material", "layers",
                                                 "water", "warnings"}));
    EXPECT_NEAR(r.At("slope")[0].number, 0.25, 1e-5);
    EXPECT_NEAR(r.At("slope")[1].number, 0.125, 1e-5) << "the clamp shortens the edge's step";
    EXPECT_TRUE(r.At("slope")[2].type == Json::TypeNull);
    EXPECT_EQ(r.At("material")[0].items.size(), 2u);
    EXPECT_EQ(r.At("layers").items.size(), 2u);
    EXPECT_GT(r.At("normal")[0].At("y").number, 0.9);
    EXPECT_TRUE(r.At("normal")[2].type == Json::TypeNull);
    EXPECT_TRUE(r.At("water")[2].type == Json::TypeNull);
    EXPECT_EQ(core::WriteJson(r.At("warnings")),
              R"(["1 ponto(s) fora do relevo do mapa vieram nulos."])");
    const Json plain =
        Sample(R"({"bounds":{"min_x":0,"min_z":0,"max_x":0,"max_z":0},"fields":[]})");
    EXPECT_TRUE(plain.Has("height"));
    EXPECT_FALSE(plain.Has("warnings"));
}

TEST_F(WorldReadsTest, SampleWaterPicksTheHighestRankThenTheLowerId) {
    core::Scene scene = FlatScene();
    auto lake = [&](int id, float level, std::vector<core::WaterPoint> outline, bool on = true) {
        core::WaterBody body;
        body.id = id;
        body.level = level;
        body.enabled = on;
        body.outline = std::move(outline);
        scene.terrain.bodies.push_back(body);
    };
    const std::vector<core::WaterPoint> square = {{-10, -10}, {10, -10}, {10, 10}, {-10, 10}};
    const std::vector<core::WaterPoint> east = {{0, -10}, {30, -10}, {30, 10}, {0, 10}};
    lake(5, 1.0f, square);
    lake(3, 1.0f, east);
    lake(7, 2.0f, {{-5, -5}, {5, -5}, {5, 5}, {-5, 5}}, false);
    lake(9, -3.0f, {});  // covers the whole map, beyond the relief too
    UseScene(std::move(scene));
    const Json r = Sample(
        R"({"bounds":{"min_x":-10,"min_z":0,"max_x":50,"max_z":0},"step":5,"fields":["water"]})");
    const Json& w = r.At("water");
    EXPECT_EQ(core::WriteJson(w[0]), R"({"level":1,"body":5})") << "on the square's edge";
    EXPECT_EQ(core::WriteJson(w[1]), R"({"level":1,"body":5})") << "the disabled lake never wins";
    EXPECT_EQ(core::WriteJson(w[3]), R"({"level":1,"body":3})") << "both: the lower id";
    EXPECT_EQ(core::WriteJson(w[6]), R"({"level":1,"body":3})");
    EXPECT_EQ(core::WriteJson(w[9]), R"({"level":-3,"body":9})");
    EXPECT_EQ(core::WriteJson(w[12]), R"({"level":-3,"body":9})") << "outside the relief";
}

// A river competes with the mean level of its triangle under the point and
// reports its own interpolated level when it wins.
TEST_F(WorldReadsTest, SampleWaterRiverAgainstALake) {
    for (const float lakeLevel : {1.0f, 3.0f}) {
        core::Scene scene = FlatScene();
        core::WaterBody river;
        river.id = 2;
        river.kind = core::WaterBody::River;
        river.nodes = {{-40.0f, 0.0f, 10.0f, 2.0f}, {40.0f, 0.0f, 10.0f, 2.0f}};
        scene.terrain.bodies.push_back(river);
        core::WaterBody lake;
        lake.id = 5;
        lake.level = lakeLevel;
        lake.outline = {{-20, -20}, {20, -20}, {20, 20}, {-20, 20}};
        scene.terrain.bodies.push_back(lake);
        UseScene(std::move(scene));
        const Json w =
            Sample(
                R"({"bounds":{"min_x":0,"min_z":0,"max_x":0,"max_z":15},"step":15,"fields":["water"]})")
                .At("water");
        if (lakeLevel < 2.0f) {
            EXPECT_EQ(core::WriteJson(w[0]), R"({"level":2,"body":2})") << "the river is higher";
        } else {
            EXPECT_EQ(core::WriteJson(w[0]), R"({"level":3,"body":5})") << "the lake is higher";
        }
        EXPECT_EQ(w[1].At("body").IntOr(0), 5) << "off the river only the lake";
    }
}

TEST_F(WorldReadsTest, WaterListShowsBodiesWaterfallsAndLimits) {
    core::Scene scene = FlatScene();
    core::WaterBody sea;
    sea.id = 4;
    sea.kind = core::WaterBody::Sea;
    scene.terrain.bodies.push_back(sea);
    core::Waterfall fall;
    fall.id = 6;
    scene.waterfalls.push_back(fall);
    UseScene(std::move(scene));
    const Json r = Run("water.list", "{}").result;
    EXPECT_EQ(Keys(r), (std::vector<std::string>{"bodies", "waterfalls", "limits"}));
    EXPECT_EQ(r.At("bodies")[0].At("kind").TextOr(""), "sea");
    EXPECT_EQ(r.At("waterfalls")[0].At("id").IntOr(0), 6);
    EXPECT_EQ(core::WriteJson(r.At("limits")), R"({"water_bodies":16,"waterfalls":16})");
}

TEST_F(WorldReadsTest, CaptureWithoutGpuIsUnsupportedAndWithItReportsTheShot) {
    UseScene(FlatScene());
    const Outcome none = Run("inspect.capture", "{}");
    EXPECT_EQ(
        core::WriteJson(none.error),
        R"({"code":"unsupported","message":"Este editor nao desenha (sem GPU): inspect_capture nao esta disponivel aqui."})");
    reads.renders = true;
    reads.shot.ok = true;
    reads.shot.png = "abcd";
    reads.shot.file = "/tmp/foto.png";
    reads.shot.complete = false;
    reads.shot.draws = 12;
    Outcome shot =
        Run("inspect.capture", R"({"shading":"shore","shore_channel":"lace","time":2.5})");
    ASSERT_TRUE(shot.ok) << core::WriteJson(shot.error);
    EXPECT_EQ(Keys(shot.result), (std::vector<std::string>{
                                     "file", "width", "height", "revision", "rendered_revision",
                                     "complete", "pending", "draws", "camera", "profile", "shading",
                                     "shore_channel", "time", "stats", "warnings", "images"}));
    EXPECT_EQ(shot.result.At("shore_channel").TextOr(""), "lace");
    EXPECT_EQ(
        core::WriteJson(shot.result.At("images")),
        R"([{"data_base64":"YWJjZA==","mime":"image/png","file":"/tmp/foto.png","revision":)" +
            std::to_string(Revision()) + R"(,"complete":false}])");
    reads.shot.complete = true;
    shot = Run("inspect.capture", R"({"include_image":false,"shading":"unlit"})");
    ASSERT_TRUE(shot.ok);
    EXPECT_FALSE(shot.result.Has("images"));
    EXPECT_FALSE(shot.result.Has("warnings"));
    EXPECT_FALSE(shot.result.Has("shore_channel"));
    EXPECT_EQ(shot.result.At("file").TextOr(""), "/tmp/foto.png");
    reads.shot.ok = false;
    EXPECT_EQ(Message(Run("inspect.capture", "{}")), "A captura falhou.");
    EXPECT_EQ(Message(Run("inspect.capture",
                          R"({"frame":{"bounds":{"min_x":3,"min_z":0,"max_x":1,"max_z":0}}})")),
              "frame.bounds com minimo maior que maximo.");
}

TEST_F(WorldReadsTest, CaptureCameraFramesTheMapObjectsAndBounds) {
    AuthoringHost::CaptureRequest request;
    std::string error;
    EXPECT_FALSE(CaptureCamera(world, Json::Object(), request, error));
    EXPECT_EQ(error, "O mapa ainda nao tem relevo para enquadrar; passe camera ou frame.ids.");
    UseScene(FlatScene());
    request = {};
    ASSERT_TRUE(CaptureCamera(world, Json::Object(), request, error));
    EXPECT_EQ(request.width, 960);
    EXPECT_EQ(request.fov, 55.0f);
    EXPECT_GT(request.position.x, 0.0f) << "iso looks from the south-east";
    EXPECT_GT(request.position.z, 0.0f);
    const float dx = request.position.x, dy = request.position.y;
    EXPECT_NEAR(std::atan2(dy, std::sqrt(dx * dx + request.position.z * request.position.z)),
                35.0f * 3.1415927f / 180.0f, 1e-3f);

    request = {};
    ASSERT_TRUE(CaptureCamera(world, Parse(R"({"frame":{"view":"north"}})"), request, error));
    EXPECT_LT(request.position.z, 0.0f);
    request = {};
    ASSERT_TRUE(CaptureCamera(world, Parse(R"({"frame":{"view":"top"}})"), request, error));
    EXPECT_GT(request.position.y, 40.0f);

    for (const auto& [args, message] : std::vector<std::pair<const char*, const char*>>{
             {R"({"camera":{"position":{"x":1,"y":2,"z":3},"target":{"x":1,"y":2,"z":3}}})",
              "camera.position e camera.target coincidem."},
             {R"({"frame":{"ids":[999999]}})", "Nenhum dos objetos de frame.ids existe."},
             {R"({"frame":{"bounds":{"min_x":1,"min_z":0,"max_x":0,"max_z":0}}})",
              "frame.bounds com minimo maior que maximo."}}) {
        request = {};
        EXPECT_FALSE(CaptureCamera(world, Parse(args), request, error)) << args;
        EXPECT_EQ(error, message);
    }
    const int box = Create(10, 10);
    request = {};
    ASSERT_TRUE(CaptureCamera(world,
                              Parse(R"({"frame":{"ids":[)" + std::to_string(box) +
                                    R"(,999999]},"width":100,"height":100})"),
                              request, error));
    const float gap =
        std::hypot(request.position.x - request.target.x, request.position.y - request.target.y,
                   request.position.z - request.target.z);
    EXPECT_GE(gap, 1.5f) << "a small object: R = 1, at least 1.5 m away";
    EXPECT_NEAR(request.target.x, 10.0f, 0.6f);
    request = {};
    ASSERT_TRUE(CaptureCamera(
        world,
        Parse(
            R"({"camera":{"position":{"x":0,"y":9,"z":0},"target":{"x":1,"y":0,"z":0},"fov":30},"frame":{"ids":[999999]}})"),
        request, error));
    EXPECT_EQ(request.fov, 30.0f);
    EXPECT_EQ(request.position.y, 9.0f);
}

TEST(Base64, PadsToAMultipleOfFour) {
    struct Case {
        std::string bytes;
        const char* text;
    };
    for (const Case& c : {Case{"", ""}, Case{"f", "Zg=="}, Case{"fo", "Zm8="}, Case{"foo", "Zm9v"},
                          Case{"foobar", "Zm9vYmFy"}, Case{std::string("\xff\xfe\x00", 3), "//4A"},
                          Case{"\xfb\xef", "++8="}}) {
        EXPECT_EQ(Base64(c.bytes), c.text) << c.text;
    }
}

}  // namespace
}  // namespace quorin::authoring::test
