// The environment mode's commands: the four built-in skies and the test of
// which one a map matches, day and night, entering the mode, and the sky
// panorama picked or dropped. Every change of the map is one undo step.

#include "studio/assets/environment.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include "core/foundation/durable_write.h"
#include "core/foundation/path_text.h"
#include "core/platform/file_pickers.h"
#include "core/platform/window.h"
#include "core/world/world.h"
#include "studio/map_editor.h"

namespace quorin::editor {

// Map changes here follow one path: copy the document's scene, edit the copy, hand it to Apply
// and, when that succeeds, report it in the status line. A preset is recognised by the six values
// in which the built-in skies differ, while applying one replaces the whole environment and then
// puts ten of the map's own settings back. The night flag and the sun's height are brought into
// agreement by both the preset and the period command. A panorama is copied into the terrain
// folder under a cleaned name first, and only that name enters the scene.
const char* const SkyPresetNames[4] = {"Ensolarado", "Nublado", "Chuva", "Noite"};

// Built once, on the first call, and kept for the rest of the run, so the returned reference stays
// valid and callers may hold it.
const std::array<core::Environment, 4>& SkyPresetValues() {
    static const std::array<core::Environment, 4> presets = [] {
        struct Differs {
            float hour, sunIntensity, atmosphere, fog, fogHeight, rain;
        };
        const Differs differs[4] = {{11.0f, 1.0f, 0.4f, 0.7f, 200.0f, 0.0f},
                                    {12.0f, 0.5f, 0.75f, 1.3f, 200.0f, 0.0f},
                                    {12.0f, 0.35f, 0.9f, 2.0f, 150.0f, 1.0f},
                                    {23.0f, 1.0f, 0.4f, 0.8f, 200.0f, 0.0f}};
        std::array<core::Environment, 4> values;
        // Fields shared by the four skies are written out instead of left to the defaults of
        // Environment, so a changed default there does not alter a preset. A new field that should
        // vary by sky belongs in Differs, and in the comparison of EnvironmentPreset as well.
        for (std::size_t i = 0; i < 4; ++i) {
            core::Environment e;
            e.sunDirection = 0.0f;
            e.moonPhase = 0.5f;
            e.skybox.clear();
            e.skyboxRotation = 0.0f;
            e.skyboxExposure = 1.0f;
            e.thunder = false;
            e.windStrength = 1.0f;
            e.windDirection = 24.227745f;
            e.sunTemperature = 6500.0f;
            e.ambientLight = 1.0f;
            e.lighting_model = 0;
            e.exposure_ev = 0.0f;
            e.tone = 2;
            e.ao_strength = 1.0f;
            e.ao_radius = 1.0f;
            // A negative first component stands for the automatic ground bounce; the panel's check
            // box tests exactly that.
            e.ground_bounce = {-1.0f, -1.0f, -1.0f};
            e.haze = core::Environment::Haze{};
            e.haze.legacy = true;
            e.haze.density = 1.0f;
            e.haze.aerial = 0.5f;
            e.haze.sun_scatter = 0.5f;
            e.haze.colorSource = 0;
            e.haze.fixed_color = {0.66f, 0.76f, 0.73f};
            e.hour = differs[i].hour;
            e.sunIntensity = differs[i].sunIntensity;
            e.atmosphere = differs[i].atmosphere;
            e.fog = differs[i].fog;
            e.fogHeight = differs[i].fogHeight;
            e.rain = differs[i].rain;
            values[i] = e;
        }
        return values;
    }();
    return presets;
}

// A sun exactly on the horizon, y equal to 0, counts as day.
bool SunBelowHorizon(const core::Environment& environment) {
    return environment.SunDirection().y < 0.0f;
}

// Only the six varying fields are compared, so changing wind or temperature keeps the preset's
// name. With hour 12, sun 0.5, atmosphere 0.75, fog 1.3, height 200 and rain 0 the result is 1;
// moving the fog to 1.4 gives -1, which the panel shows as a custom sky.
int MapEditor::EnvironmentPreset(const core::Environment& e) const {
    const auto near = [](float a, float b) { return std::fabs(a - b) < 0.001f; };
    const std::array<core::Environment, 4>& presets = SkyPresetValues();
    for (int i = 0; i < 4; ++i) {
        const core::Environment& p = presets[static_cast<std::size_t>(i)];
        if (near(e.hour, p.hour) && near(e.sunIntensity, p.sunIntensity) &&
            near(e.atmosphere, p.atmosphere) && near(e.fog, p.fog) &&
            near(e.fogHeight, p.fogHeight) && near(e.rain, p.rain)) {
            return i;
        }
    }
    return -1;
}

void MapEditor::ApplyEnvironmentPreset(EditorContext& ctx, int index) {
    // The cast folds both bounds into one test: -1 becomes a huge unsigned number and is rejected
    // like 4.
    if (static_cast<unsigned>(index) > 3u) return;
    core::Scene next = ctx.document.scene;
    // This must be a copy, because e refers into the same scene and is overwritten next. Whatever
    // is not restored below takes the preset's value, including the light model, tone curve,
    // ground bounce and haze.
    const core::Environment kept = next.environment;
    core::Environment& e = next.environment;
    e = SkyPresetValues()[static_cast<std::size_t>(index)];
    e.sunDirection = kept.sunDirection;
    e.moonPhase = kept.moonPhase;
    e.skybox = kept.skybox;
    e.skyboxRotation = kept.skyboxRotation;
    e.skyboxExposure = kept.skyboxExposure;
    e.thunder = kept.thunder;
    e.windStrength = kept.windStrength;
    e.windDirection = kept.windDirection;
    e.sunTemperature = kept.sunTemperature;
    e.ambientLight = kept.ambientLight;
    // Derived after the kept fields are back, so the flag describes the final environment.
    next.night = SunBelowHorizon(e);
    if (ctx.document.Apply(std::move(next))) {
        status = std::string("Ambiente ") + SkyPresetNames[index] +
                 ". Os controles abaixo refinam; Ctrl Z desfaz.";
    }
}

void MapEditor::SetNight(EditorContext& ctx, bool night) {
    // Asking for the period already set leaves no undo step behind.
    if (ctx.document.scene.night == night) return;
    core::Scene next = ctx.document.scene;
    next.night = night;
    // The hour moves only when the sun contradicts the request. Asking for night at 9 h gives 23
    // h, but an hour whose sun is already down is left as it was.
    if (SunBelowHorizon(next.environment) != night) next.environment.hour = night ? 23.0f : 12.0f;
    if (ctx.document.Apply(std::move(next))) {
        status = night ? "Noite: céu, luz e água mudam no editor e no jogo. Ctrl Z desfaz."
                       : "Dia. Ctrl Z desfaz.";
    }
}

// Despite the name this only enters the mode; a call while already in it runs the same resets
// again.
void MapEditor::ToggleEnvironment(EditorContext& ctx) {
    FinishStroke(ctx);
    Cancel();
    // The environment panel replaces the terrain panel and its open rename.
    textField = -1;
    selection.ids.clear();
    toolScroll = 0.0f;
    ShowPanel("ferramentas");
    terrainMode = false;
    charactersMode = false;
    physicsMode = false;
    walking = false;
    environmentMode = true;
    if (camera.pitch > 0.1f) {
        const float before = camera.pitch;
        camera.pitch = 0.1f;
        // Over hills the orbit's eye at the horizon can end up inside the
        // ground, which then shows from below; it comes down only as far as
        // the ground under it allows.
        if (ctx.world.runtime != nullptr && !camera.flying) {
            constexpr float kClearance = 1.0f;
            // Raises the pitch in steps of 0.02 until the eye is 1 above the ground, the ground
            // height is not finite, or the earlier pitch is reached. From 0.6 that is about 25
            // steps at most, and the camera never ends steeper than it started.
            while (camera.pitch < before) {
                const Vector3 eye = camera.Camera().position;
                const float ground = ctx.Height(eye.x, eye.z);
                if (!std::isfinite(ground) || eye.y >= ground + kClearance) break;
                camera.pitch = std::min(before, camera.pitch + 0.02f);
            }
        }
        camera.view = 0;
        cameraView = 0;
    }
    status =
        "Ambiente: a câmera desceu até o horizonte. Botão direito orbita; puxando para "
        "baixo, olha para o céu. Esc volta aos objetos.";
}

void MapEditor::PickSkybox(EditorContext& ctx) {
    FinishStroke(ctx);
    std::string error;
    const std::filesystem::path path = files.PickSkybox(error);
    if (!error.empty()) {
        status = error;
        return;
    }
    // An empty path without an error leaves the map and the status untouched.
    if (!path.empty()) ImportSkybox(ctx, {path});
}

void MapEditor::ImportSkybox(EditorContext& ctx, const std::vector<std::filesystem::path>& paths) {
    // Only the first of several paths is imported.
    if (paths.empty()) return;
    std::string name, error;
    if (!files.ImportSkybox(paths.front(), ctx.world.paths.Terrain(), name, error)) {
        status = error;
        return;
    }
    // Tested before Apply so that a false answer from it below can be reported as a refusal. The
    // file has already been copied by then, so a refused name still leaves its image in the
    // terrain folder.
    if (ctx.document.scene.environment.skybox == name) {
        status = "O mapa já usa este panorama.";
        return;
    }
    core::Scene next = ctx.document.scene;
    next.environment.skybox = name;
    if (ctx.document.Apply(std::move(next))) {
        status =
            "Skybox aplicado: o panorama substitui o céu desenhado; sol e lua continuam por "
            "cima. Girar e Exposição ficam em Avançado; Ctrl Z desfaz.";
    } else {
        // The document refuses a panorama the map cannot carry; saying it is
        // already in use would hide why nothing changed.
        status = "O mapa recusou o panorama " + name +
                 ": o nome do arquivo não serve para um mapa (até 96 letras minúsculas, "
                 "algarismos, ponto e _). Renomeie a imagem e tente de novo.";
    }
}

std::filesystem::path EditorFiles::PickSkybox(std::string& error) const {
    error.clear();
    // Before the window is ready the picker opens without an owner.
    void* owner = core::platform::WindowReady() ? core::platform::NativeHandle() : nullptr;
    return core::PickSkybox(owner, error);
}

namespace {

// A name a map may carry: lower-case ASCII letters, digits, '.' and '_'.
std::string PanoramaName(const std::filesystem::path& file) {
    // Works byte by byte on UTF-8, so an accented letter turns into one underscore per byte: "Céu
    // Azul.HDR" becomes "c__u_azul.hdr".
    std::string name;
    for (char c : core::Utf8Of(file.filename())) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        const bool kept = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.';
        name += kept ? c : '_';
    }
    while (name.find("..") != std::string::npos) name.replace(name.find(".."), 2, "_");
    return name;
}

}  // namespace

bool EditorFiles::ImportSkybox(const std::filesystem::path& file,
                               const std::filesystem::path& terrainFolder, std::string& name,
                               std::string& error) const {
    name = PanoramaName(file);
    // A name with nothing but dots and underscores left is turned down, as happens to a file
    // called only "日本", which becomes six underscores.
    if (name.empty() || name.find_first_not_of("._") == std::string::npos) {
        error = "O arquivo " + core::Utf8Of(file.filename()) +
                " não tem um nome que sirva para panorama.";
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    std::string bytes;
    if (in) bytes.assign(std::istreambuf_iterator<char>(in), {});
    if (!in && !in.eof()) {
        error = "Não foi possível ler o panorama " + core::Utf8Of(file) + ".";
        return false;
    }
    if (!in.is_open()) {
        error = "Não foi possível ler o panorama " + core::Utf8Of(file) + ".";
        return false;
    }
    std::error_code ec;
    const std::filesystem::path target = terrainFolder / core::PathFromUtf8(name);
    // When the target does not exist yet this yields false through ec instead of throwing, and the
    // copy goes ahead. A file picked from the terrain folder itself is not written over itself.
    if (std::filesystem::equivalent(file, target, ec)) return true;  // already in place
    std::filesystem::create_directories(terrainFolder, ec);
    std::string message;
    if (!core::WriteFileReplacing(target, bytes, message)) {
        error = "Não foi possível copiar o panorama para assets/terrain: " + message;
        return false;
    }
    return true;
}

}  // namespace quorin::editor
