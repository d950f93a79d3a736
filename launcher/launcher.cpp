/*
 * Reads the command line and brings up the launcher's services: projects first, then updates, then
 * project creation. StartLauncher can end early, either on an unreadable number or because the
 * remembered module was started directly; otherwise the returned LauncherStart owns the services
 * the window works with. The remaining functions write a new project's first map, and save or pass
 * on the window centre when a tool is opened.
 */
#include "launcher/launcher.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <string_view>

#include "authoring/process_utilities.h"
#include "core/foundation/jobs.h"
#include "core/platform/log.h"
#include "core/platform/paths.h"
#include "core/scene/scene_file.h"
#include "launcher/engine_version.h"

namespace fs = std::filesystem;

namespace quorin::editor::launcher {
namespace {

// Leading white space and a "+" are allowed, as the standard conversions
// allow them; from_chars does the rest without the C locale.
std::string_view NumberStart(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    text.remove_prefix(i);
    // from_chars refuses a leading "+", so it is dropped here. Before a "-" it stays, which makes
    // "+-5" fail instead of reading as -5.
    if (!text.empty() && text[0] == '+' && (text.size() < 2 || text[1] != '-'))
        text.remove_prefix(1);
    return text;
}

// Conversion stops at the first character that does not fit, so "800px" reads as 800. No digits at
// all, or a number beyond 32 bits, fails.
bool ReadInteger(std::string_view text, std::int32_t& value) {
    text = NumberStart(text);
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc();
}

// A value that is not finite is unreadable: "nan" would pass every clamp.
template <typename Real>
bool ReadReal(std::string_view text, Real& value) {
    text = NumberStart(text);
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && std::isfinite(value);
}

template <typename T>
T Clamp(T v, T low, T high) {
    return v < low ? low : (v > high ? high : v);
}

}  // namespace

Options ReadOptions(const std::vector<std::string>& arguments) {
    Options o;
    // Index 0 is skipped, being by convention the program's own name.
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        if (word == "--mostrar") {
            o.show = true;
            continue;
        }
        if (word == "--launcher-capture") {
            o.capture = true;
            continue;
        }
        static const char* const kValued[] = {"--api",   "--output",        "--pagina",
                                              "--width", "--height",        "--ui-scale",
                                              "--casa",  "--medir-criacao", "--medir-ocioso"};
        bool valued = false;
        for (const char* option : kValued) valued = valued || word == option;
        // Unknown words are passed over, and so is a valued option that comes last with nothing
        // after it.
        if (!valued || i + 1 >= arguments.size()) continue;
        // The next word is consumed whatever it looks like: in "--api --mostrar" the second word
        // is the value, and `show` is not set.
        const std::string& value = arguments[++i];
        bool ok = true;
        if (word == "--api") {
            // Other names leave `api` as it was and do not make the options invalid.
            if (value == "gl" || value == "dx12") o.api = value;
        } else if (word == "--output") {
            o.output = value;
        } else if (word == "--pagina") {
            o.page = value;
        } else if (word == "--width") {
            ok = ReadInteger(value, o.width);
            // A small size is raised, not refused: "--width 100" gives 640. There is no upper
            // bound here.
            if (ok && o.width < 640) o.width = 640;
        } else if (word == "--height") {
            ok = ReadInteger(value, o.height);
            if (ok && o.height < 400) o.height = 400;
        } else if (word == "--ui-scale") {
            float scale = 0.0f;
            ok = ReadReal(value, scale);
            if (ok) o.ui_scale = Clamp(scale, 0.5f, 4.0f);
        } else if (word == "--casa") {
            o.home = core::platform::WidePath(value);
        } else if (word == "--medir-criacao") {
            o.creation_folder = core::platform::WidePath(value);
        } else if (word == "--medir-ocioso") {
            double seconds = 0.0;
            ok = ReadReal(value, seconds);
            // Even a readable 0 becomes 0.5, so giving this option with a number makes
            // StartLauncher treat the run as a measurement that does not persist.
            if (ok) o.idle_seconds = Clamp(seconds, 0.5, 120.0);
        }
        // Only an unreadable number gets here; the words after it are not read.
        if (!ok) {
            o.valid = false;
            return o;
        }
    }
    return o;
}

// The map is remembered only after it has been saved, so a failed save does not leave a missing
// map as the remembered one. `message` is written only on failure.
bool WriteFirstMap(const fs::path& mapPath, const std::string& mapName, std::string& message) {
    const core::Scene scene = core::BlankScene(mapName, 128.0f, 128.0f, false);
    if (!core::SaveScene(mapPath, scene)) {
        message = "Não foi possível criar o primeiro mapa.";
        return false;
    }
    core::RememberMap(mapPath);
    return true;
}

fs::path UpdateDownloadFolder() {
    std::string error;
    const fs::path base = core::PrivateRuntimeFolder(error);
    return base / "quorin-atualizacao";
}

LauncherStart StartLauncher(const std::vector<std::string>& arguments,
                            const FirstMapFunction& firstMap, const StartHooks& hooks) {
    (void)firstMap;  // travels on to the window, which hands it to project creation
    LauncherStart start;
    start.options = ReadOptions(arguments);
    const Options& o = start.options;
    if (!o.valid) {
        std::fputs("Argumento de janela inválido.\n", stderr);
        std::fflush(stderr);
        start.exit_code = 1;
        return start;
    }
    // Captures and idle measurements must not alter the person's saved state; this flag also keeps
    // them out of the direct start below.
    start.persist = !o.capture && !(o.idle_seconds > 0.0);
    start.working = core::DiscoverWorkingProject();
    start.program_folder = core::ApplicationDirectory();
    core::ProjectPaths home = start.working.paths;
    // The home folder option counts only in a capture; other runs keep the discovered project
    // paths.
    if (o.capture && !o.home.empty()) home = core::ProjectPaths{o.home, start.program_folder};

    start.projects = std::make_unique<ProjectService>(home, start.program_folder);
    start.projects->api = o.api;
    start.projects->Load();

    if (o.capture) {
        // A capture must not open another program, so its launch function does nothing and reports
        // failure.
        start.projects->launch = [](const fs::path&, const std::string&, const fs::path&) {
            return false;
        };
        // In a capture the page name decides this, so the picture does not depend on where the
        // program is installed.
        start.installed = o.page == "atualizacao";
    } else {
        start.installed = InstalledCopy(start.program_folder);
    }

    start.updates = std::make_unique<UpdateService>(core::kLauncherVersion, UpdateDownloadFolder(),
                                                    core::jobs::SharedScheduler());
    if (hooks.prepare_updates) hooks.prepare_updates(*start.updates);

    // Direct start: the remembered module opens without the launcher window, unless the window was
    // asked for or a mandatory update is waiting.
    if (start.persist && !o.show) {
        const std::optional<std::size_t> row = start.projects->RememberedModule();
        bool mandatory = false;
        if (row && start.installed) {
            // The result is needed at once, before deciding whether to start. Any stage other than
            // Available counts as not mandatory, so a check that finds nothing does not hold the
            // module back.
            const UpdateStatus checked = start.updates->CheckNow();
            mandatory = checked.stage == UpdateStage::Available &&
                        (checked.kind == core::UpdateKind::Small ||
                         checked.kind == core::UpdateKind::Intermediate);
        }
        const LauncherSettings& s = start.projects->settings;
        if (row && !mandatory &&
            start.projects->Start(Modules[*row], s.has_centre, s.centre_x, s.centre_y)) {
            // The module is running, so both services are released and project creation is never
            // made; the caller gets an exit code instead of something to show.
            start.updates.reset();
            start.projects.reset();
            start.exit_code = 0;
            return start;
        }
    }

    // If the direct start was tried and fell through, CheckNow may already have moved the stage
    // on; asking only when Idle avoids a second check.
    if (!o.capture && start.installed && start.updates->Status().stage == UpdateStage::Idle)
        start.updates->Check();
    start.creation = std::make_unique<ProjectCreation>(core::jobs::SharedScheduler());
    core::platform::SetLogThreshold(core::platform::LogLevel::Warning);
    return start;
}

// The centre is the position plus half the size: x 100 with width 1280 gives 740.
void WindowCentre(const WindowPlace& place, float& x, float& y) {
    x = place.x + 0.5f * static_cast<float>(place.screen_width);
    y = place.y + 0.5f * static_cast<float>(place.screen_height);
}

// Returns an empty text when saved or when nothing is to be persisted, otherwise the save error,
// which is also logged. The settings in memory keep the new values even if saving fails. An empty
// key leaves the remembered module alone and updates only the centre.
std::string RememberTool(ProjectService& projects, bool persist, const std::string& key,
                         const WindowPlace& place) {
    if (!persist) return {};
    if (!key.empty()) projects.settings.module = key;
    projects.settings.centre_x =
        static_cast<float>(TruncateToInt32(place.screen_width / 2 + static_cast<double>(place.x)));
    projects.settings.centre_y =
        static_cast<float>(TruncateToInt32(place.screen_height / 2 + static_cast<double>(place.y)));
    projects.settings.has_centre = true;
    std::string message;
    if (projects.Save(message)) return {};
    core::platform::LogMessage(core::platform::LogLevel::Warning, "LAUNCHER: %s", message.c_str());
    return message;
}

bool StartModule(ProjectService& projects, std::size_t row, float centre_x, float centre_y) {
    // The row is checked before it indexes Modules. Unlike the direct start, a centre is always
    // passed as known.
    if (row >= kModuleCount) return false;
    return projects.Start(Modules[row], true, centre_x, centre_y);
}

}  // namespace quorin::editor::launcher
