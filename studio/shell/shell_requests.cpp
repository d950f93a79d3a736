/*
 * Carries out what the editor's commands have left as flags and paths on the MapEditor: closing,
 * launching the asset studio, revealing a path, recording or watching a match, and creating or
 * converting a world. A handler first takes its request off the editor, then tries the work and
 * puts the outcome in e.status, so a failure is told once instead of being retried on the next
 * call. Anything that would replace or drop the open map goes through the editor's leave question.
 * The rectangle functions separate plain arithmetic on an area from the calls that read the
 * monitor and move the window.
 */
#include "studio/shell/shell_requests.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <system_error>
#include <vector>

#include "authoring/service/inspection/world_session.h"
#include "core/foundation/path_text.h"
#include "core/platform/play_process.h"
#include "core/platform/program_launch.h"
#include "core/platform/wall_clock.h"
#include "core/rhi/api.h"
#include "core/world/world.h"
#include "studio/map_editor.h"

namespace quorin::editor {

namespace {

// Opens the new world through the leave question: a clean map goes at once
// and keeps the creation's sentence; a map with unsaved changes asks first,
// after that sentence.
void OpenCreatedWorld(MapEditor& e, core::World& world, const std::filesystem::path& target,
                      const std::string& made) {
    // RequestOpenMap runs first because the next line reads the session.leave it sets and keeps
    // any question it put in status.
    e.RequestOpenMap(world, target);
    e.status = e.session.leave == SessionLeave::None ? made : made + " " + e.status;
}

// One side: the span no longer than the area's, then its start moved in.
void FitSpan(float areaStart, float areaLength, float& start, float& length) {
    // Shortening comes first: it keeps the upper bound below from falling under areaStart, which
    // std::clamp requires.
    length = std::min(length, areaLength);
    // In an area from 0 to 1920, a window at 1800 and 400 wide moves to 1520, the last start that
    // still fits.
    start = std::clamp(start, areaStart, areaStart + areaLength - length);
}

Rectangle WindowWorkArea() {
    int x = 0, y = 0, w = 0, h = 0;
    WindowFrame::MonitorRect(true, x, y, w, h);
    return Rectangle{static_cast<float>(x), static_cast<float>(y), static_cast<float>(w),
                     static_cast<float>(h)};
}

}  // namespace

Rectangle CentredInArea(int width, int height, const Rectangle& area) {
    Rectangle r{area.x, area.y, std::min(static_cast<float>(width), area.width),
                std::min(static_cast<float>(height), area.height)};
    // Rounding down keeps whole pixels when the spare space is odd: 1600 in an area 1921 wide
    // leaves 321, so the offset is 160.
    r.x = area.x + std::floor((area.width - r.width) / 2.0f);
    r.y = area.y + std::floor((area.height - r.height) / 2.0f);
    return r;
}

Rectangle FittedInArea(const Rectangle& window, const Rectangle& area) {
    Rectangle r = window;
    // The two axes are fitted independently, so a window that is only too low keeps its x and
    // width.
    FitSpan(area.x, area.width, r.x, r.width);
    FitSpan(area.y, area.height, r.y, r.height);
    return r;
}

void UseWorkingRectangle(WindowFrame& frame, int width, int height) {
    // Only the remembered rectangle changes here; the window itself does not move until something
    // restores it.
    frame.saved = CentredInArea(width, height, WindowWorkArea());
}

void KeepNormalWindowInWorkArea(WindowFrame& frame, bool customFrame) {
    if (frame.inFullscreen || frame.Maximized(customFrame)) return;
    // The work area is read on every call, so the fit follows the monitor the window is on now.
    const Rectangle fitted = FittedInArea(frame.saved, WindowWorkArea());
    // Exact comparison works because fitting returns the same whole-pixel values for a window
    // already inside; the early return spares it a needless Restore.
    if (fitted.x == frame.saved.x && fitted.y == frame.saved.y &&
        fitted.width == frame.saved.width && fitted.height == frame.saved.height) {
        return;
    }
    // The new rectangle must be stored before Restore, which is given none and goes back to the
    // saved one.
    frame.saved = fitted;
    frame.Restore();
}

bool TakeCloseRequests(MapEditor& e, core::World& world, bool windowClose, bool terminated,
                       bool automation) {
    // A quit command is a close request like the window's: only the leave
    // question, once answered, lets the loop end.
    if (windowClose || terminated || e.shellRequests.closeRequest || e.shellRequests.quit) {
        // Both flags are cleared before any branch, so one command asks the leave question once
        // and not on each later call.
        e.shellRequests.closeRequest = false;
        e.shellRequests.quit = false;
        // Automation ends here, before the checkpoint and the leave question, since nobody would
        // answer it.
        if (automation) return true;
        // A full autosave period due at once: the checkpoint is written now
        // unless the document is clean or already checkpointed as it is.
        if (terminated) e.Autosave(world, EditorSession::kAutosaveSeconds);
        // This comes after the checkpoint, so the recovery copy does not depend on how or whether
        // the question is answered.
        e.RequestClose(world);
        if (e.session.leave != SessionLeave::None) e.graphicsDialogOpen = false;
    }
    // Read on every call, even with no new request, because the answer that sets closeNow may come
    // many frames after the question.
    return e.session.closeNow;
}

void StartAssetStudio(MapEditor& e, const ShellPlaces& places) {
    e.assetStudioRequest = false;
    // The move leaves the member in an unspecified state, so the clear on the next line is what
    // guarantees that no asset carries over to the next request.
    const std::string asset = std::move(e.assetStudioAsset);
    e.assetStudioAsset.clear();
    const std::filesystem::path program =
        core::ProgramFile(places.programFolder / "quorin_asset_studio.exe");
    std::error_code error;
    // With the error code the check does not throw; a path that cannot be examined counts as not
    // found.
    if (!std::filesystem::is_regular_file(program, error)) {
        e.status = "Nao encontrei o editor de assets ao lado deste programa.";
        return;
    }
    std::vector<std::string> arguments;
    // Without an asset the list stays empty and the studio starts with no arguments.
    if (!asset.empty()) arguments = {"--asset", asset};
    if (!core::LaunchProgram(program, arguments, places.workingFolder)) {
        e.status = "Nao foi possivel abrir o editor de assets.";
    } else if (!asset.empty()) {
        e.status = "Editor de assets aberto em " + asset +
                   ". Ao voltar para esta janela, o que mudou la aparece aqui.";
    } else {
        e.status = "Editor de assets aberto. O que voce compilar la aparece aqui na biblioteca.";
    }
}

void RevealPath(MapEditor& e) {
    // Copied before the member is cleared, since the messages below still need the path.
    const std::filesystem::path path = e.revealPath.lexically_normal();
    e.revealPath.clear();
#ifdef _WIN32
    std::string windows = core::Utf8Of(path);
    // Replacing single bytes is sound in UTF-8, where a slash byte never occurs inside a longer
    // character.
    std::replace(windows.begin(), windows.end(), '/', '\\');
    const char* folder = std::getenv("WINDIR");
    // An unset or empty WINDIR falls back to the usual folder, so the program path is always
    // absolute in form.
    const std::filesystem::path explorer =
        std::filesystem::path(folder != nullptr && folder[0] != '\0' ? folder : "C:\\Windows") /
        "explorer.exe";
    if (!core::LaunchProgram(explorer, "/select,\"" + windows + "\"", {})) {
        e.status = "Nao foi possivel abrir o Explorer em " + windows;
    }
#else
    // The desktop's opener cannot select a file: it opens the folder that holds it.
    std::error_code error;
    std::filesystem::path folder =
        std::filesystem::is_directory(path, error) ? path : path.parent_path();
    // A bare file name such as "a.txt" has an empty parent, which here means the current folder.
    if (folder.empty()) folder = ".";
    if (!core::LaunchProgram("xdg-open", std::vector<std::string>{core::Utf8Of(folder)}, {})) {
        e.status = "Nao foi possivel abrir o Explorer em " + core::Utf8Of(path);
    }
#endif
}

void RunReplayRequest(MapEditor& e, core::World& world, core::PlayProcess& play,
                      const ShellPlaces& places) {
    const bool record = e.shellRequests.recordRequest;
    const bool watch = e.shellRequests.watchRequest;
    // When both flags are set, recording wins and the watch request is dropped, as both are
    // cleared below.
    if (!record && !watch) return;
    e.shellRequests.recordRequest = false;
    e.shellRequests.watchRequest = false;
    if (e.runtimeProgram.empty()) {
        e.status = "Este mundo não tem um runtime de jogo para gravar ou reproduzir partidas.";
        return;
    }
    if (e.playRunning) {
        e.status = "O jogo já está aberto. Feche-o (F2) antes.";
        return;
    }
    std::string message;
    // The runtime is started with the graphics API the editor is using, for recording and watching
    // alike.
    const bool direct3d12 = core::rhi::ActiveGraphicsApi() == core::rhi::GraphicsApi::DirectX12;
    if (record) {
        // The folder is set before NewRecording, whose arguments carry only the map and the time.
        e.replays.folder = places.replaysFolder;
        std::error_code error;
        std::filesystem::create_directories(places.replaysFolder, error);
        const std::filesystem::path file =
            e.replays.NewRecording(e.mapPath, static_cast<std::int64_t>(std::time(nullptr)));
        // Checked before the save, so a map with nowhere to start the game is not written to disk
        // for a recording that cannot begin.
        if (!world.CanStartGame()) {
            e.status = "Não há espaço para iniciar o jogo. Libere uma área de chão seco no mapa.";
            return;
        }
        // A recording of a map that could not be saved would play the old
        // file: stop here, as the test run does; the save left its reason.
        if (!e.Save(world)) return;
        if (!play.Start(
                e.runtimeProgram,
                RuntimeArguments(ReplaySession::RecordArguments(e.mapPath, file), direct3d12),
                message, false)) {
            e.status = message;
            return;
        }
        e.status = "Gravando a partida em " + core::Utf8Of(file.filename()) +
                   ". Feche o jogo para terminar; o replay aparece em Replays gravados.";
        return;
    }
    // Watching neither saves nor checks the open map; what it plays comes from watchPath.
    if (!play.Start(
            e.runtimeProgram,
            RuntimeArguments(ReplaySession::WatchArguments(e.shellRequests.watchPath), direct3d12),
            message, false)) {
        e.status = message;
        return;
    }
    e.status = "Replay " + core::Utf8Of(e.shellRequests.watchPath.stem()) +
               " aberto em outra janela. Espaço pausa; Esc fecha.";
}

}  // namespace quorin::editor

namespace quorin::editor {

std::filesystem::path FreeWorldFolder(const std::filesystem::path& folder, const std::string& base,
                                      int& number) {
    for (int n = 1; n <= 999; ++n) {
        const std::string name =
            n == 1 ? base + ".qrnworld" : base + "_" + std::to_string(n) + ".qrnworld";
        // A name is free only when the check itself succeeded. With "mundo.qrnworld" and
        // "mundo_2.qrnworld" present the result is "mundo_3.qrnworld" and number 3; in a folder
        // that cannot be examined every try fails and the result is empty. Nothing is created
        // here, so the name is only free at the time of the check.
        std::error_code error;
        const std::filesystem::path candidate = folder / name;
        if (!std::filesystem::exists(candidate, error) && !error) {
            number = n;
            return candidate;
        }
    }
    number = 0;
    return {};
}

void RunWorldRequests(MapEditor& e, core::World& world, authoring::WorldSession& session) {
    const bool create = e.shellRequests.newWorldRequest;
    const bool convert = e.shellRequests.convertWorldRequest;
    // If both flags are set, only the new world is made; the conversion request is cleared with
    // it.
    if (!create && !convert) return;
    e.shellRequests.newWorldRequest = false;
    e.shellRequests.convertWorldRequest = false;
    const std::filesystem::path folder = e.mapPath.parent_path();
    int number = 0;
    if (create) {
        const std::filesystem::path target = FreeWorldFolder(folder, "mundo", number);
        if (target.empty()) {
            e.status = "O mundo não foi criado: não há nome livre para a pasta do mundo.";
            return;
        }
        core::partition::NewWorld spec;
        // The display name follows the folder's number: "mundo_3.qrnworld" is called "Mundo 3".
        spec.name = number == 1 ? "Mundo" : "Mundo " + std::to_string(number);
        // The bounds are inclusive cell indices: -2 to 2 gives 5 cells a side, the 5 x 5 in the
        // message below.
        spec.minX = -2;
        spec.minZ = -2;
        spec.maxX = 2;
        spec.maxZ = 2;
        const core::Error made = session.Create(target, spec);
        if (!made.Ok()) {
            e.status = "O mundo não foi criado: " + made.message + ".";
            return;
        }
        OpenCreatedWorld(
            e, world, target,
            "Mundo criado: 5 x 5 células de 256 m em " + core::Utf8Of(target.filename()));
        return;
    }
    const std::string base = core::Utf8Of(e.mapPath.stem());
    const std::filesystem::path target = FreeWorldFolder(folder, base, number);
    if (target.empty()) {
        e.status = "O mapa não virou mundo: não há nome livre para a pasta do mundo.";
        return;
    }
    core::partition::ConvertReport report;
    // The scene is taken from memory, so edits not yet saved to the map file are converted too.
    const core::Error made =
        session.Convert(world.document.scene, target, world.document.scene.name, report);
    if (!made.Ok()) {
        e.status = "O mapa não virou mundo: " + made.message + ".";
        return;
    }
    char metres[64];
    // The largest float has 39 digits before the point, so with six decimals and a sign it still
    // fits in the 64 bytes.
    std::snprintf(metres, sizeof metres, "%.6f", static_cast<double>(report.maxHeightError));
    OpenCreatedWorld(
        e, world, target,
        "Mundo criado a partir do mapa: " + std::to_string(report.cells) + " células, " +
            std::to_string(report.objects) + " objetos" +
            (report.lossless ? std::string(", sem perda na reamostragem")
                             : ", perda máxima de " + std::string(metres) + " m na reamostragem") +
            ". O mapa original ficou intacto.");
}

}  // namespace quorin::editor
