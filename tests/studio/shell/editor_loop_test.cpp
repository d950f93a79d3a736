// The frame loop's own decisions: when an iteration draws, which names the
// automation runs, and the statistics of the measuring report.

#include "studio/shell/editor_loop.h"

#include <gtest/gtest.h>

#include "core/rhi/types.h"
#include "core/scene/scene.h"

namespace quorin::editor {
namespace {

// Two calls differ only in their time, so a second look at these facts shows no visible change.
// Whatever makes a test draw is then the field it altered or the time that passed.
LoopFacts Quiet(double now) {
    LoopFacts f;
    f.now = now;
    f.focused = true;
    f.status = "Pronto.";
    f.screenWidth = 1440;
    f.screenHeight = 900;
    f.cameraPosition = {1, 2, 3};
    return f;
}

TEST(LoopWatch, AnIdleEditorStopsDrawingHalfASecondAfterActivity) {
    LoopWatch watch;
    EXPECT_TRUE(watch.Decide(Quiet(10.0), 0.0));  // the first look counts as a change
    EXPECT_TRUE(watch.Decide(Quiet(10.4), 10.0));
    // 0.6 s after the change at 10.0 but only 0.2 s after the draw at 10.4: the half second runs
    // from the last activity, so a draw does not prolong itself.
    EXPECT_FALSE(watch.Decide(Quiet(10.6), 10.4));
    EXPECT_FALSE(watch.Decide(Quiet(30.0), 10.4));
    LoopFacts moved = Quiet(31.0);
    moved.input = true;
    EXPECT_TRUE(watch.Decide(moved, 10.4));
    // Input at 31.0 opened a new half second: 0.45 s later still draws, 0.55 s later does not.
    EXPECT_TRUE(watch.Decide(Quiet(31.45), 31.0));
    EXPECT_FALSE(watch.Decide(Quiet(31.55), 31.45));
}

TEST(LoopWatch, VisibleChangesPendingWorkAndAnimationDraw) {
    struct Case {
        const char* what;
        void (*change)(LoopFacts&);
        bool draws;
    };
    // The two camera cases bracket the tolerance: a step of 0.001 counts as movement and 0.00001
    // does not, though a float near 1 can hold both.
    const Case cases[] = {
        {"nothing", [](LoopFacts&) {}, false},
        {"status text", [](LoopFacts& f) { f.status = "Outro."; }, true},
        {"revision", [](LoopFacts& f) { f.revision = 7; }, true},
        {"screen size", [](LoopFacts& f) { f.screenWidth = 1000; }, true},
        {"focus lost", [](LoopFacts& f) { f.focused = false; }, true},
        {"camera moved a little", [](LoopFacts& f) { f.cameraPosition.x += 0.001f; }, true},
        {"camera moved too little", [](LoopFacts& f) { f.cameraPosition.x += 0.00001f; }, false},
        {"pending work", [](LoopFacts& f) { f.pendingWork = true; }, true},
        {"animation while focused", [](LoopFacts& f) { f.animatedScene = true; }, true},
        {"animation unfocused",
         [](LoopFacts& f) {
             f.animatedScene = true;
             f.focused = false;
         },
         true},  // the focus change itself draws once
        {"minimised input",
         [](LoopFacts& f) {
             // Being minimised outweighs input, which would draw in a visible window.
             f.minimised = true;
             f.input = true;
         },
         false},
        {"chrome capture while minimised",
         [](LoopFacts& f) {
             // A chrome capture outweighs being minimised, so it gets its frame without the window
             // being restored.
             f.minimised = true;
             f.chromeCapture = true;
         },
         true},
    };
    for (const Case& c : cases) {
        LoopWatch watch;
        // This look uses up the draw that a new watch grants. The next one comes 5 s later, well
        // past the half second, so only the case's change can cause a draw.
        watch.Decide(Quiet(0.0), 0.0);
        LoopFacts f = Quiet(5.0);
        c.change(f);
        EXPECT_EQ(watch.Decide(f, 0.0), c.draws) << c.what;
    }
}

TEST(LoopWatch, ProgressAndReadoutsDrawAtTheirPace) {
    LoopWatch watch;
    watch.Decide(Quiet(0.0), 0.0);
    LoopFacts f = Quiet(5.0);
    f.progressShown = true;
    // Only 0.05 s since the last draw, so progress waits; at 5.2 against 5.05 the gap is 0.15 s
    // and it draws. Progress appearing is not itself a visible change.
    EXPECT_FALSE(watch.Decide(f, 4.95));
    f.now = 5.2;
    EXPECT_TRUE(watch.Decide(f, 5.05));
    LoopFacts r = Quiet(6.0);
    r.readoutOpen = true;
    // Readouts keep a slower pace than progress: 0.1 s is too soon, 0.3 s is enough.
    EXPECT_FALSE(watch.Decide(r, 5.9));
    r.now = 6.2;
    EXPECT_TRUE(watch.Decide(r, 5.9));
    LoopFacts unfocusedWater = Quiet(7.0);
    unfocusedWater.focused = false;
    // Absorbs the loss of focus, which would draw by itself. Two seconds later only the animation
    // is left, and without focus it does not draw.
    watch.Decide(unfocusedWater, 6.9);
    unfocusedWater.now = 9.0;
    unfocusedWater.animatedScene = true;
    EXPECT_FALSE(watch.Decide(unfocusedWater, 6.9));
}

TEST(LoopWatch, WhatMakesAMapMoveByItself) {
    core::Scene scene;
    EXPECT_FALSE(AnimatedScene(scene, false));
    core::WaterBody lake;
    scene.terrain.bodies.push_back(lake);
    EXPECT_FALSE(AnimatedScene(scene, false));  // a still lake
    core::WaterBody river;
    river.kind = core::WaterBody::River;
    scene.terrain.bodies.push_back(river);
    EXPECT_TRUE(AnimatedScene(scene, false));
    // Flowing water stops counting when covered, while waterfalls and rain below count either way.
    EXPECT_FALSE(AnimatedScene(scene, true));  // covered by a full-window panel
    scene.terrain.bodies.back().enabled = false;
    EXPECT_FALSE(AnimatedScene(scene, false));
    scene.waterfalls.push_back(core::Waterfall{});
    EXPECT_TRUE(AnimatedScene(scene, true));
    // Removed so that rain alone has to answer the next check; the river is already disabled.
    scene.waterfalls.clear();
    scene.environment.rain = 0.5f;
    EXPECT_TRUE(AnimatedScene(scene, true));
}

TEST(AutomationNames, TheTableOfCommands) {
    const std::pair<const char*, std::pair<int, int>> names[] = {
        {"mapas", {2, 0}},
        {"novo-mapa", {1, 0}},
        {"ambiente", {36, 0}},
        {"fisica", {37, 0}},
        {"laboratorio", {38, 0}},
        {"atalhos", {52, 0}},
        {"busca", {91, 0}},
        {"historico", {92, 0}},
        {"terreno", {35, 0}},
        {"materiais", {35, 1}},
        {"plantas", {35, 2}},
        {"agua", {35, 3}},
        {"tracado", {35, 4}},
        {"conteudo", {119, 3}},
        {"sobre", {54, 0}},
        // The terrain debug view's colourings, for the gallery's captures.
        {"colorir-altura", {83, 1}},
        {"colorir-inclinacao", {83, 2}},
        {"colorir-pesos", {83, 3}},
    };
    // The assertion ends the test at an unknown name, because an empty optional must not be
    // dereferenced on the next line.
    for (const auto& [name, command] : names) {
        const auto found = CommandFor(name);
        ASSERT_TRUE(found.has_value()) << name;
        EXPECT_EQ(*found, command) << name;
    }
    EXPECT_FALSE(CommandFor("nada").has_value());
    // The viewer's name is kept out of the command table, so a caller has to ask IsViewerCommand
    // as well before treating a name as unknown.
    EXPECT_FALSE(CommandFor("visualizador").has_value());
    EXPECT_TRUE(IsViewerCommand("visualizador"));
}

TEST(AutomationReport, StatisticObjects) {
    EXPECT_EQ(StatisticText({}), "{\"disponivel\":false}");
    EXPECT_EQ(StatisticText({-1.0, -2.0}), "{\"disponivel\":false}");
    // The negative sample is dropped and the rest sorted to 1, 2, 3. With no sample left, as in
    // the two checks above, the object only says that nothing is available.
    EXPECT_EQ(StatisticText({3.0, -1.0, 1.0, 2.0}),
              "{\"p50\":2.000,\"p95\":3.000,\"p99\":3.000,\"max\":3.000}");
    std::vector<double> hundred;
    // Filled downwards so that the result depends on sorting. The values fit the sample at index p
    // * (n - 1) rounded to nearest: 49.5 gives index 50, which holds 51, and 94.05 gives index 94,
    // which holds 95.
    for (int i = 100; i >= 1; --i) hundred.push_back(i);
    EXPECT_EQ(StatisticText(hundred),
              "{\"p50\":51.000,\"p95\":95.000,\"p99\":99.000,\"max\":100.000}");
}

TEST(AutomationReport, MeshBytesCountWhatTheMeshHas) {
    float data[4] = {};
    unsigned short indices[3] = {};
    Mesh mesh{};
    mesh.vertexCount = 10;
    mesh.triangleCount = 4;
    // Positions count from vertexCount alone, 10 * 12 bytes, even with a null pointer; the
    // triangles add nothing while there are no indices.
    EXPECT_EQ(MeshBytes(mesh), 120u);
    // The arrays are far shorter than the counts claim, so MeshBytes may test these pointers but
    // not read through them.
    mesh.normals = data;
    mesh.texcoords = data;
    mesh.indices = indices;
    // Each vertex has 12 bytes of position, 12 of normal and 8 of texture coordinates; each
    // triangle has three 2-byte indices. That makes 320 + 24 = 344.
    EXPECT_EQ(MeshBytes(mesh), 10u * 32u + 4u * 6u);
}

}  // namespace
}  // namespace quorin::editor
