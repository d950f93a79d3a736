// The environment mode's commands: matching and applying the four skies,
// day and night, entering the mode, and sky panoramas dropped or picked.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "core/platform/file_pickers.h"
#include "core/scene/scene_file.h"
#include "studio/assets/environment.h"
#include "tests/studio/library_fixture.h"

namespace quorin::editor {
namespace {

namespace fs = std::filesystem;
using test_library::LibraryWorld;

// Runs the environment commands of the map editor directly, without drawing a panel, on a blank 64
// by 64 map. A test shapes the scene or the camera, calls a command and reads the outcome from the
// document's scene, the status line and the number of undo steps. The undo history is not assumed
// to be empty: the count is taken after the setup and later counts are compared with it. Before a
// call that must stay silent, the status is set to a marker word, so a rewritten message shows up.
struct EnvironmentWorld : LibraryWorld {
    EnvironmentWorld() {
        world.document.Reset(core::BlankScene("Novo mundo", 64.0f, 64.0f, false));
    }
    core::SceneDocument& doc() { return world.document; }
};

TEST(SkyPresets, MatchingUsesSixFieldsWithinAThousandth) {
    MapEditor editor;
    // Feeding the table back in must give each entry its own index; two presets with equal matched
    // fields would fail here.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(editor.EnvironmentPreset(SkyPresetValues()[static_cast<std::size_t>(i)]), i);
    }
    // The pointer to member lets one loop disturb a different field in each case; expected is the
    // preset index, or -1 for no match.
    struct Case {
        float core::Environment::*field;
        float delta;
        int expected;
    };
    // Comparisons with NaN are false, so a matcher that rejects on "difference above tolerance"
    // would let it through. These cases pin that NaN never counts as a match.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Preset 1 is the base: fog off by 0.0005 still matches, off by 0.002 does not. Wind and sun
    // temperature move by large amounts and the answer stays 1, because they take no part in
    // matching.
    const Case cases[] = {
        {&core::Environment::fog, 0.0005f, 1},
        {&core::Environment::fog, 0.002f, -1},
        {&core::Environment::hour, nan, -1},
        {&core::Environment::rain, nan, -1},
        {&core::Environment::windStrength, 1.5f, 1},  // not a matched field
        {&core::Environment::sunTemperature, -2500.0f, 1},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so the deltas do not add up.
        core::Environment e = SkyPresetValues()[1];
        e.*c.field += c.delta;
        EXPECT_EQ(editor.EnvironmentPreset(e), c.expected);
    }
    core::Environment panorama = SkyPresetValues()[1];
    panorama.skybox = "ceu.hdr";
    panorama.lighting_model = 1;
    EXPECT_EQ(editor.EnvironmentPreset(panorama), 1);
}

TEST(SkyPresets, ApplyingKeepsThePanoramaWindAndLightColour) {
    EnvironmentWorld w;
    // The scene is edited as a copy and goes in through Apply, so the preset then starts from a
    // state the document has accepted.
    core::Scene scene = w.doc().scene;
    scene.environment.skybox = "ceu.png";
    scene.environment.skyboxRotation = 30.0f;
    scene.environment.skyboxExposure = 2.0f;
    scene.environment.windStrength = 2.5f;
    scene.environment.sunTemperature = 4000.0f;
    scene.environment.ambientLight = 1.5f;
    scene.environment.lighting_model = 1;
    ASSERT_TRUE(w.doc().Apply(scene));
    // Read after Apply, so that the difference below belongs to the preset alone.
    const std::size_t steps = w.doc().undoScenes.size();
    w.editor.ApplyEnvironmentPreset(w.context(), 3);
    const core::Environment& e = w.doc().scene.environment;
    EXPECT_EQ(w.editor.status, "Ambiente Noite. Os controles abaixo refinam; Ctrl Z desfaz.");
    EXPECT_EQ(e.skybox, "ceu.png");
    EXPECT_FLOAT_EQ(e.skyboxRotation, 30.0f);
    EXPECT_FLOAT_EQ(e.skyboxExposure, 2.0f);
    EXPECT_FLOAT_EQ(e.windStrength, 2.5f);
    EXPECT_FLOAT_EQ(e.sunTemperature, 4000.0f);
    EXPECT_FLOAT_EQ(e.ambientLight, 1.5f);
    // The hour comes from the preset, and the night flag below has to agree with it in the same
    // step.
    EXPECT_FLOAT_EQ(e.hour, 23.0f);
    // The light model is not among the kept fields: it was 1 before the preset and becomes 0.
    EXPECT_EQ(e.lighting_model, 0);
    EXPECT_TRUE(w.doc().scene.night);
    EXPECT_EQ(w.doc().undoScenes.size(), steps + 1);

    // The same preset again: no step and no message.
    w.editor.status = "antes";
    // All the preset's values are already in place, so the command must notice that nothing would
    // change before it writes a step or a status.
    w.editor.ApplyEnvironmentPreset(w.context(), 3);
    EXPECT_EQ(w.doc().undoScenes.size(), steps + 1);
    EXPECT_EQ(w.editor.status, "antes");
    // Out of range: ignored.
    w.editor.ApplyEnvironmentPreset(w.context(), -1);
    // With four presets the valid indices are 0 to 3, so 4 is the first one past the end. The -1
    // above is also what EnvironmentPreset returns for a sky that matches none, so passing that
    // answer on has to be harmless.
    w.editor.ApplyEnvironmentPreset(w.context(), 4);
    EXPECT_EQ(w.doc().undoScenes.size(), steps + 1);
}

TEST(SkyPresets, DayAndNight) {
    struct Case {
        float hour;
        bool wantNight;
        float hourAfter;
        const char* status;
    };
    // Asking for night at 20 h keeps the hour, since the sun is already down; at 10 h the hour has
    // to move and lands on 23.
    const Case cases[] = {
        {20.0f, true, 20.0f, "Noite: céu, luz e água mudam no editor e no jogo. Ctrl Z desfaz."},
        {10.0f, true, 23.0f, "Noite: céu, luz e água mudam no editor e no jogo. Ctrl Z desfaz."},
    };
    for (const Case& c : cases) {
        EnvironmentWorld w;
        core::Scene scene = w.doc().scene;
        // The flag starts as day even at 20 h, so the command has work to do there although the
        // hour stays.
        scene.night = false;
        scene.environment.hour = c.hour;
        ASSERT_TRUE(w.doc().Apply(scene));
        w.editor.SetNight(w.context(), c.wantNight);
        EXPECT_EQ(w.doc().scene.night, c.wantNight);
        EXPECT_FLOAT_EQ(w.doc().scene.environment.hour, c.hourAfter);
        EXPECT_EQ(w.editor.status, c.status);
        w.editor.SetNight(w.context(), false);
        EXPECT_EQ(w.editor.status, "Dia. Ctrl Z desfaz.");
        // The hour that day picks is left open here; the sun merely has to stand above the
        // horizon.
        EXPECT_FALSE(SunBelowHorizon(w.doc().scene.environment));
    }
    EnvironmentWorld w;
    const std::size_t steps = w.doc().undoScenes.size();
    w.editor.status = "antes";
    // Asking for the state the map already has must leave both history and status alone.
    w.editor.SetNight(w.context(), w.doc().scene.night);
    EXPECT_EQ(w.doc().undoScenes.size(), steps);
    EXPECT_EQ(w.editor.status, "antes");
}

TEST(SkyPresets, EnteringTheModeBringsTheCameraToTheHorizon) {
    struct Case {
        float pitch;
        float after;
    };
    // A steep 1.2 comes down to 0.1, while 0.05 is already lower and must not be raised.
    for (const Case& c : {Case{1.2f, 0.1f}, Case{0.05f, 0.05f}}) {
        EnvironmentWorld w;
        w.editor.camera.pitch = c.pitch;
        w.editor.camera.view = 1;
        // Another mode and a selection are active beforehand, so entering has to leave the one and
        // clear the other.
        w.editor.terrainMode = true;
        w.editor.selection.ids = {2};
        w.editor.ToggleEnvironment(w.context());
        EXPECT_FLOAT_EQ(w.editor.camera.pitch, c.after);
        // The view returns to 0 only in the case where the camera is moved; a camera that was low
        // enough keeps its view 1.
        EXPECT_EQ(w.editor.camera.view, c.pitch > 0.1f ? 0 : 1);
        EXPECT_EQ(w.editor.CurrentMode(), MapEditor::Mode::Environment);
        EXPECT_TRUE(w.editor.selection.ids.empty());
        // Entering again keeps the mode on.
        w.editor.ToggleEnvironment(w.context());
        EXPECT_EQ(w.editor.CurrentMode(), MapEditor::Mode::Environment);
        EXPECT_EQ(w.editor.status,
                  "Ambiente: a câmera desceu até o horizonte. Botão direito orbita; puxando para "
                  "baixo, olha para o céu. Esc volta aos objetos.");
    }
}

// On hills the eye at the horizon would sit inside the ground between the
// camera and a target down in a valley: it stops as low as the ground under
// it allows, and never goes above where it started.
TEST(SkyPresets, TheCameraComesDownNoLowerThanTheGroundUnderIt) {
    struct Case {
        float targetY;
        float pitch;
        bool lowest;  // reaches 0.1 itself
    };
    // With the eye 20 units from its target, a target at -100 leaves it no higher than -80
    // whatever the pitch, so nothing can be gained by lowering it.
    for (const Case& c : {Case{1.0f, 1.2f, true}, Case{-8.0f, 1.2f, false},
                          Case{-100.0f, 0.6f, false}}) {
        EnvironmentWorld w;
        w.editor.camera.target = {0.0f, c.targetY, 0.0f};
        w.editor.camera.distance = 20.0f;
        w.editor.camera.pitch = c.pitch;
        w.editor.ToggleEnvironment(w.context());
        const float pitch = w.editor.camera.pitch;
        const Vector3 eye = w.editor.camera.Camera().position;
        const float ground = w.context().Height(eye.x, eye.z);
        if (c.lowest) {
            EXPECT_FLOAT_EQ(pitch, 0.1f) << c.targetY;
        } else if (pitch < c.pitch) {
            // Stopped early: the ground held the eye above the usual 0.1, with at least one unit
            // of air under it.
            EXPECT_GT(pitch, 0.1f) << c.targetY;
            EXPECT_GE(eye.y, ground + 1.0f) << c.targetY;
            // One step lower would have been inside the ground.
            w.editor.camera.pitch = pitch - 0.02f;
            // Moving the camera by hand 0.02 further down proves the stop was the lowest one
            // possible, not merely a clear one.
            const Vector3 lower = w.editor.camera.Camera().position;
            EXPECT_LT(lower.y, w.context().Height(lower.x, lower.z) + 1.0f) << c.targetY;
        } else {
            EXPECT_FLOAT_EQ(pitch, c.pitch) << c.targetY;  // no pitch clears it
        }
        EXPECT_EQ(w.editor.camera.view, 0);
    }
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
    // The stream closes on return, so the bytes are on disk before an import reads them. They are
    // no real image, which shows that importing does not depend on decoding the file.
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

TEST(SkyPanoramas, ImportCopiesTheFirstFileAndTellsAlreadyUsedFromRefused) {
    EnvironmentWorld w;
    const fs::path outside = w.dir / "fora";
    fs::create_directories(outside);
    WriteBytes(outside / "Ceu Azul.PNG", "png bytes");
    WriteBytes(outside / "outro.png", "other");
    const std::size_t steps = w.doc().undoScenes.size();
    w.editor.ImportSkybox(w.context(), {outside / "Ceu Azul.PNG", outside / "outro.png"});
    // The stored name is made from the source name: lower case, blank turned into an underscore,
    // extension included.
    EXPECT_EQ(w.doc().scene.environment.skybox, "ceu_azul.png");
    EXPECT_EQ(w.doc().undoScenes.size(), steps + 1);
    EXPECT_TRUE(fs::exists(w.world.paths.Terrain() / "ceu_azul.png"));
    // Two files were handed over and the second must leave no stray copy behind.
    EXPECT_FALSE(fs::exists(w.world.paths.Terrain() / "outro.png"));
    EXPECT_EQ(w.editor.status,
              "Skybox aplicado: o panorama substitui o céu desenhado; sol e lua continuam por "
              "cima. Girar e Exposição ficam em Avançado; Ctrl Z desfaz.");

    // The same panorama again: said, no step.
    w.editor.ImportSkybox(w.context(), {outside / "Ceu Azul.PNG"});
    EXPECT_EQ(w.editor.status, "O mapa já usa este panorama.");
    EXPECT_EQ(w.doc().undoScenes.size(), steps + 1);

    // A file that cannot be read: its own sentence, the map untouched.
    w.editor.ImportSkybox(w.context(), {outside / "nao_existe.png"});
    EXPECT_NE(w.editor.status.find("Não foi possível ler o panorama"), std::string::npos);
    EXPECT_EQ(w.doc().scene.environment.skybox, "ceu_azul.png");

    // A name the map refuses (too long for it) is never called "already used".
    const std::string longName(120, 'a');
    WriteBytes(outside / (longName + ".png"), "long");
    w.editor.ImportSkybox(w.context(), {outside / (longName + ".png")});
    EXPECT_EQ(w.doc().undoScenes.size(), steps + 1);
    EXPECT_NE(w.editor.status, "O mapa já usa este panorama.");
    // Finding the text at position 0 makes this a prefix test; the rest of the sentence is free.
    EXPECT_EQ(w.editor.status.rfind("O mapa recusou o panorama ", 0), 0u) << w.editor.status;

    // An empty list must not reach for a first file; the panorama in use stays.
    w.editor.ImportSkybox(w.context(), {});
    EXPECT_EQ(w.doc().scene.environment.skybox, "ceu_azul.png");
}

TEST(SkyPanoramas, PickerCancelDoesNothingAndItsFailureIsSaid) {
    EnvironmentWorld w;
    const fs::path file = w.dir / "noite.hdr";
    WriteBytes(file, "hdr");
    core::PickerAnswer answer;
    // The lambda holds answer by reference, so changing answer below reprograms the picker without
    // installing it again.
    core::SetFilePicker([&](core::NativeWindow, const core::PickerRequest&) { return answer; });
    answer.status = core::PickerAnswer::Status::Cancelled;
    w.editor.status = "antes";
    w.editor.PickSkybox(w.context());
    EXPECT_EQ(w.editor.status, "antes");
    answer.status = core::PickerAnswer::Status::Chosen;
    answer.paths = {file};
    w.editor.PickSkybox(w.context());
    EXPECT_EQ(w.doc().scene.environment.skybox, "noite.hdr");
    answer.status = core::PickerAnswer::Status::Failed;
    w.editor.PickSkybox(w.context());
    EXPECT_FALSE(w.editor.status.empty());
    // The status still held the success message of the previous pick, so its absence proves that
    // the failure wrote its own.
    EXPECT_EQ(w.editor.status.find("Skybox aplicado"), std::string::npos);
    // The picker is global and the lambda refers to a local of this test, so it has to be removed
    // before the test returns. The checks above are all EXPECT, which do not leave early.
    core::SetFilePicker({});
}

}  // namespace
}  // namespace quorin::editor
