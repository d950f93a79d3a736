// The asset editor's frame: one update per loop iteration (keys, number
// typing, stage orbit, polling of jobs and library, the log), the redraw
// decision, Escape, the stage request, the layout size and the UI scale, and
// the preference lines "escala" and "dock".
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "asset_studio/asset_editor.h"
#include "core/platform/application_input.h"
#include "core/platform/log.h"
#include "core/platform/wall_clock.h"
#include "core/platform/window.h"

namespace quorin::editor {

// Supplies the time text stored with each log line that Update appends.
std::string ClockText();

namespace {

using core::platform::LogLevel;
using core::platform::LogMessage;

// Letter shortcuts need no constant here: the frame tests them by their capital letter, as in
// Pressed('O').
constexpr int kEsc = 256, kEnter = 257, kTab = 258, kBackspace = 259, kDelete = 261;
constexpr int kDown = 264, kUp = 265, kF1 = 290, kF5 = 294, kKeypadEnter = 335;
constexpr int kLeftShift = 340, kLeftCtrl = 341, kRightShift = 344, kRightCtrl = 345;
constexpr std::size_t kLogLimit = 500;

// Keys of the frame: an injected input, else the input device.
struct Keys {
    // Null selects the input device; otherwise the key lists of this input are searched. The
    // pointer is borrowed, so a Keys must not outlive the input it was made from.
    const AssetEditor::Input* input;
    bool Down(int key) const {
        if (input != nullptr) {
            return std::find(input->held.begin(), input->held.end(), key) != input->held.end();
        }
        return core::platform::ApplicationInput().KeyDown(key);
    }
    bool Pressed(int key) const {
        if (input != nullptr) {
            return std::find(input->pressed.begin(), input->pressed.end(), key) !=
                   input->pressed.end();
        }
        return core::platform::ApplicationInput().KeyPressed(key);
    }
    // An injected input has no list of repeats, so there a key counts only while it is in pressed:
    // a held arrow moves one row, not several. On the device, auto-repeat counts as well.
    bool Repeat(int key) const {
        if (input != nullptr) return Pressed(key);
        return core::platform::ApplicationInput().KeyPressed(key) ||
               core::platform::ApplicationInput().KeyRepeated(key);
    }
};

// Folds one value into a running hash. The result depends on the order of the calls, so two fields
// that swap their values still change the hash. Unsigned arithmetic wraps, which makes the
// overflow harmless.
std::uint64_t Mix(std::uint64_t h, std::uint64_t v) {
    h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h * 0x100000001b3ULL;
}

std::uint64_t HashText(const std::string& text) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    // Reading the bytes as unsigned char keeps accented UTF-8 text from being sign-extended, which
    // would flip the upper bits of the hash where char is signed.
    for (unsigned char c : text) h = (h ^ c) * 0x100000001b3ULL;
    return h;
}

// Starting rfind at position 0 lets it match only at index 0, so a long text is not scanned. A
// text shorter than the prefix gives false.
bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

// Grades a status line by its Portuguese wording: 3 for a failure, 2 for a warning, 1 for a
// success, 0 for the rest. The first match wins, so "Compilado" followed by "não está" grades 2,
// not 1. Rewording a status message can change its grade.
int AssetEditor::LogKind(const std::string& text) {
    for (const char* p : {"Não ", "Nao ", "A fila ", "Falh", "Erro"}) {
        if (StartsWith(text, p)) return 3;
    }
    // The search is case-sensitive and looks anywhere in the text. A line that begins with "Não
    // está" has already left with 3 through the prefix list above.
    if (text.find("não está") != std::string::npos ||
        text.find("não compilou") != std::string::npos) {
        return 2;
    }
    if (StartsWith(text, "Compilado") || StartsWith(text, "Textura guardada")) return 1;
    return 0;
}

// Runs the background work first, then gives the keys to a single owner, then moves the stage,
// logs the status and compares the signature. The signature comes last so that a change made by
// any earlier step asks for a redraw in the same update.
void AssetEditor::Update(const UI& ui, const Input* input) {
    EditorInput keysIn;
    if (input != nullptr) {
        keysIn.pressed = input->pressed;
        keysIn.down = input->held;
        keysIn.characters = input->characters;
    }
    if (ui.shared) ui.shared->router.Feed(input != nullptr ? &keysIn : nullptr);
    const double now = core::platform::WallSeconds();
    CollectImports();

    // An armed removal lapses after three seconds: armed at 10.0, it still stands at 13.0 and is
    // dropped at the first update past that.
    if (controller.removal_armed_at >= 0.0 && now - controller.removal_armed_at > 3.0) {
        controller.Disarm();
        needsFrame = true;
    }
    if (controller.background_loading && controller.Outstanding() > 0) {
        const int registered = controller.Pump(4.0);
        // The second test covers a last job that finishes without registering anything: the
        // library is still told that loading has ended.
        if (registered > 0 || controller.Outstanding() == 0) LibraryArrived();
    }
    if (controller.PollLoose()) needsFrame = true;
    if (openFromIndex) {
        // The selected entry and the package being compiled are named here so that the photo pump
        // and Keep both know which ids are in use.
        std::set<std::string> wanted;
        if (const core::SceneAsset* e = SelectedEntry()) wanted.insert(e->id);
        // The index is checked against the current list because the library can change while a
        // compilation is under way.
        if (compilingPackage >= 0 &&
            static_cast<std::size_t>(compilingPackage) < library.entries.size()) {
            wanted.insert(library.entries[compilingPackage].id);
        }
        if (renderer.PumpPhotos(library,
                                [&](const std::string& id) { return wanted.count(id) != 0; })) {
            needsFrame = true;
        }
        // Keep runs at most once a second, while the photo pump above runs on each update.
        if (now - photosKeptAt >= 1.0) {
            photosKeptAt = now;
            if (controller.Keep(now, wanted, 20.0) > 0) needsFrame = true;
        }
    }

    // Preview re-processing watch: a changed budget or texture option processes
    // the source again once the person stopped changing it for 0.35 s.
    if (sourceOpen && session.model && !session.model->meshes.empty()) {
        // Rounding keeps small drag movements from restarting the wait: 1500.2 and 1500.4 both
        // count as 1500.
        const float budget = std::round(formBudget);
        if (budget != seenBudget || formTexture != seenTextureIndex) {
            seenBudget = budget;
            seenTextureIndex = formTexture;
            budgetChangedAt = now;
        }
        // While a field is being typed in or dragged, or the source is still being read,
        // budgetChangedAt stays set, so the test is repeated on later updates and the change is
        // not lost.
        if (budgetChangedAt >= 0.0 && now - budgetChangedAt > 0.35 && widgets.typingId < 0 &&
            widgets.draggedId < 0 && session.SourceStage() == ImportSession::Stage::Idle) {
            // The wait is cleared before the comparison. A budget moved from 1500 to 2000 and back
            // to 1500 therefore ends here without processing the source again.
            budgetChangedAt = -1.0;
            const core::ProcessOptions wantedOptions = BudgetOptions();
            if (wantedOptions.triangleBudget != session.options.triangleBudget ||
                wantedOptions.textureBudget != session.options.textureBudget) {
                ReprocessPreview();
            }
        }
    }
    if (input != nullptr && !input->dropped.empty()) DropFiles(input->dropped);

    const Keys keys{input};
    const bool textFocus =
        ui.shared && ui.shared->router.focusId != 0 && ui.shared->router.focusText;
    const bool overlay = ui.shared && ui.shared->comboList.comboOpenId != 0;
    // Set by the branches for an open menu, number typing and an open popup; it also keeps the
    // stage from reacting to the mouse in this update.
    bool menuTook = false;
    // Esc on a held number field calls the drag off (the field puts the
    // pressed value back at its next draw) and is spent there: it neither
    // closes a menu nor reaches Escape, which would cancel a source read.
    const bool dragHeld = widgets.draggedId >= 0;
    // Exactly one branch of this chain gets the keys. A number field being typed in goes before
    // the menu that may hold it, so a first Esc cancels the typing and a second one closes the
    // menu.
    if (openMenu >= 0 && widgets.typingId < 0) {
        menuTook = true;
        if (keys.Pressed(kEsc) && dragHeld) {
            widgets.cancelDrag = true;
            needsFrame = true;
        } else if (keys.Pressed(kEsc)) {
            popup.open = false;
            openMenu = -1;
            if (ui.shared) ui.shared->router.focusId = 0;
            needsFrame = true;
        }
    } else if (widgets.typingId >= 0) {
        menuTook = true;
        std::vector<int> typed;
        if (input != nullptr) {
            typed = input->characters;
        } else {
            // Takes characters until the queue gives zero or less, so several typed between two
            // updates all arrive, in order.
            for (int c = core::platform::ApplicationInput().NextCharacter(); c > 0;
                 c = core::platform::ApplicationInput().NextCharacter()) {
                typed.push_back(c);
            }
        }
        for (int c : typed) {
            const bool accepted = (c >= '0' && c <= '9') || c == ',' || c == '-' || c == '.';
            if (!accepted) continue;
            // The first accepted character replaces a selected value: with "1500" selected, typing
            // 2 leaves "2". A rejected letter was skipped above and leaves both text and selection
            // alone.
            if (widgets.typingSelectAll) {
                widgets.typedText.clear();
                widgets.typingSelectAll = false;
            }
            // Further characters are dropped once the text holds 12.
            if (widgets.typedText.size() < 12) widgets.typedText += static_cast<char>(c);
        }
        if (keys.Repeat(kBackspace)) {
            if (widgets.typingSelectAll) {
                widgets.typedText.clear();
                widgets.typingSelectAll = false;
            } else if (!widgets.typedText.empty()) {
                widgets.typedText.pop_back();
            }
        }
        if (keys.Pressed(kEnter) || keys.Pressed(kKeypadEnter) || keys.Pressed(kTab)) {
            // Only a flag is raised here; typedText keeps its content for whoever handles the
            // commit.
            widgets.commitTyping = true;
        }
        if (keys.Pressed(kEsc)) widgets.cancelTyping = true;
        needsFrame = true;
    } else if (dragHeld && keys.Pressed(kEsc)) {
        widgets.cancelDrag = true;
        needsFrame = true;
    } else if (popup.open) {
        menuTook = true;
        if (keys.Pressed(kEsc)) {
            popup.open = false;
            if (ui.shared) ui.shared->router.focusId = 0;
            needsFrame = true;
        }
    } else if (dialog != 0 || overlay || textFocus) {
        // The dialog, the overlay or the text field has the keys.
    } else {
        // Escape is reached only when no menu, field, drag, popup, dialog or overlay had a claim
        // on the key.
        if (keys.Pressed(kEsc)) Escape();
        const bool ctrl = keys.Down(kLeftCtrl) || keys.Down(kRightCtrl);
        const bool shift = keys.Down(kLeftShift) || keys.Down(kRightShift);
        // The plain shortcuts sit in the other branch so that Ctrl+R, for instance, does not also
        // reset the camera.
        if (ctrl) {
            if (keys.Pressed('O')) Run(shift ? ChooseFolder : ImportModel);
            if (keys.Pressed('B') && Enabled(CompilePackage)) Run(CompilePackage);
        } else {
            if (keys.Pressed('R')) Run(ResetCamera);
            if (keys.Pressed(kDelete)) Run(DeleteSelected);
            if (keys.Pressed(kF5)) Run(RefreshWorkingFolder);
            if (keys.Pressed(kF1)) Run(ShowShortcuts);
        }
        // Down wins if both arrows are pressed in the same update.
        const int step = keys.Repeat(kDown) ? 1 : (keys.Repeat(kUp) ? -1 : 0);
        if (step != 0) {
            const int files = static_cast<int>(controller.source_files.size());
            // The source list comes first when both panels are showing; with no files in it, the
            // arrows fall through to the library.
            if (dock.Showing("fontes") && files > 0) {
                // The clamp stops at the ends instead of wrapping: with 5 files, Down on file 4
                // opens 4 again, and from -1 it opens 0.
                OpenFolderFile(std::clamp(folderFile + step, 0, files - 1));
            } else if (dock.Showing("biblioteca")) {
                // The package rows of the library list, in row order.
                RebuildLibraryRows();
                std::vector<int> rows;
                for (const LibraryRow& row : libraryRows) {
                    if (row.kind == 2) rows.push_back(row.index);
                }
                if (!rows.empty()) {
                    // With a source open, the search is for -2, which is no library index, so it
                    // finds nothing. Down then starts at the first package and Up at the last.
                    const auto at = std::find(rows.begin(), rows.end(), sourceOpen ? -2 : selected);
                    int pos = 0;
                    if (at == rows.end()) {
                        pos = step > 0 ? 0 : static_cast<int>(rows.size()) - 1;
                    } else {
                        pos = std::clamp(static_cast<int>(at - rows.begin()) + step, 0,
                                         static_cast<int>(rows.size()) - 1);
                    }
                    Select(rows[pos]);
                    userChose = true;
                }
            }
        }
    }

    // Stage orbit with the mouse over the dock's centre.
    const Rectangle area =
        ui.R(dock.viewRect.x, dock.viewRect.y, dock.viewRect.width, dock.viewRect.height);
    // Uses the state read before the keys were handled for overlay, and menuTook from the chain
    // above, so the Esc that closes a menu does not free the stage until the next update.
    const bool hovering =
        dialog == 0 && !overlay && !menuTook && area.width > 0.0f && ui.Hover(dock.viewRect);
    // A drag must begin over the stage, but it goes on outside it: the next test asks only whether
    // the button is still down.
    if (hovering && ui.LeftPressed()) {
        orbitDragging = true;
        if (ui.shared) ui.shared->router.focusId = 0;
    }
    if (orbitDragging && ui.LeftDown()) {
        const Vector2 delta = core::platform::ApplicationInput().MouseDelta();
        // Moving 100 pixels right turns the yaw by -0.8; moving 50 down adds 0.3 to the pitch,
        // which is held between -0.6 and 1.5. Yaw has no limit.
        orbitYaw -= 0.008f * delta.x;
        orbitPitch = std::clamp(orbitPitch + 0.006f * delta.y, -0.6f, 1.5f);
    } else {
        orbitDragging = false;
    }
    if (hovering) {
        const float wheel = ui.Wheel();
        // Each wheel step multiplies the zoom, so one step back undoes one step forward away from
        // the limits: 1.0 becomes 0.88, then 1.0 again.
        if (wheel != 0.0f) orbitZoom = std::clamp(orbitZoom * std::pow(0.88f, wheel), 0.35f, 4.0f);
    }

    // Only a change of status is logged, so a message repeated on later updates gives one line.
    // Clearing the status in between lets the same text be logged again.
    if (status != lastLoggedStatus) {
        lastLoggedStatus = status;
        if (!status.empty()) {
            log.push_back(LogLine{ClockText(), status, statusFailed ? 3 : LogKind(status)});
            if (log.size() > kLogLimit) log.erase(log.begin(), log.begin() + 100);
        }
    }
    ownsKeyboard =
        textFocus || widgets.typingId >= 0 || openMenu >= 0 || popup.open || dialog != 0 || overlay;
    const std::uint64_t now64 = Signature();
    if (now64 != signature) {
        signature = now64;
        needsFrame = true;
    }
}

// Renders what the coming frame shows: queued thumbnails first, then the stage if its stored image
// no longer matches the current state.
void AssetEditor::PrepareFrame(const UI& ui) {
    if (!renderer.thumbnails.pending.empty()) {
        renderer.PumpThumbnails(
            library,
            [this](const ThumbnailKey& key) {
                // This test must come first, since a key queued earlier may point past the end of
                // a library that has shrunk.
                if (key.entry < 0 || static_cast<std::size_t>(key.entry) >= library.entries.size())
                    return false;
                const core::SceneAsset& e = library.entries[static_cast<std::size_t>(key.entry)];
                const bool model = e.loaded || !e.manifestPath.empty();
                // Comparing with a freshly built key rejects a request whose entry has changed
                // since it was queued.
                return !e.retired && model && key == ThumbKey(key.entry, key.width, key.height);
            },
            0.5);
    }
    const AssetPreviewRenderer::Stage stage = StageState(ui);
    // A hidden or collapsed centre has no usable size, so nothing is rendered for it.
    if (stage.width > 1 && stage.height > 1 && !renderer.StageCurrent(stage)) {
        renderer.RenderStage(library, stage);
    }
}

// Answers whether to redraw, cheapest tests first; the stage state, which builds strings, comes
// last. It does not clear needsFrame, but it does stamp busyRedrawAt, so calling it twice in a row
// can give different answers.
bool AssetEditor::WantsFrame(const UI& ui, double now) {
    if (needsFrame) return true;
    if (ui.shared && ui.shared->router.activity) return true;
    if (orbitDragging) return true;
    if (!renderer.thumbnails.pending.empty()) return true;
    if (ui.shared && ui.shared->router.wakeAt > 0.0 && now >= ui.shared->router.wakeAt) return true;
    const bool working = Busy() || LibraryLoading() || controller.scanning;
    // Progress alone redraws at most ten times a second; between those times the stage test below
    // can still ask for a frame.
    if (working && now - busyRedrawAt >= 0.1) {
        busyRedrawAt = now;
        return true;
    }
    const AssetPreviewRenderer::Stage stage = StageState(ui);
    return stage.width > 1 && stage.height > 1 && !renderer.StageCurrent(stage);
}

// Thumbnails count in either loading mode: a capture taken while some are
// queued shows empty library rows.
bool AssetEditor::Settled() const {
    if (Busy() || LibraryLoading() || controller.scanning) return false;
    return renderer.thumbnails.pending.empty();
}

// Disarms a pending removal in any case, then cancels a source read if one is running. With
// nothing running, the disarming is all that happens.
void AssetEditor::Escape() {
    controller.Disarm();
    // A compilation of the very sources on show protects them: Esc then leaves the preview open
    // and gives the message about compiling. If another package is compiling, the read of this
    // source can still be cancelled.
    const bool compilingThis =
        session.Busy() == ImportSession::Stage::Compiling && compileSources == session.sources;
    if (sourceOpen && session.SourceStage() != ImportSession::Stage::Idle && !compilingThis) {
        ReleasePreview();
        sourceOpen = false;
        sourceError.clear();
        Say("Leitura cancelada.");
    } else if (session.Busy() == ImportSession::Stage::Compiling) {
        Say("Esc não cancela a compilação: ela termina sozinha e grava o pacote. Acompanhe em "
            "Tarefas.");
    }
    needsFrame = true;
}

// Collects everything the stage image depends on. Update, WantsFrame and PrepareFrame stay in step
// through this one snapshot, so a new setting that alters the image has to be added here to cause
// a new render.
AssetPreviewRenderer::Stage AssetEditor::StageState(const UI& ui) const {
    AssetPreviewRenderer::Stage s;
    s.source = sourceOpen;
    // Borrowed from the session, so the returned state must not be kept beyond the editor's life.
    s.preview = &session.preview;
    s.size = formSize;
    s.entry = SelectedEntry();
    s.index = s.entry != nullptr ? selected : -1;
    s.showCollider = showCollider;
    s.collision = formCollision;
    s.yaw = orbitYaw;
    s.pitch = orbitPitch;
    s.zoom = orbitZoom;
    const Rectangle r =
        ui.R(dock.viewRect.x, dock.viewRect.y, dock.viewRect.width, dock.viewRect.height);
    s.width = static_cast<int>(r.width);
    s.height = static_cast<int>(r.height);
    s.revision = library.revision;
    std::string subject;
    if (sourceOpen) {
        // The prefix keeps a source apart from library entries, and the preview generation changes
        // the key even when budget and triangle count stay equal.
        subject = "nova:" + std::to_string(session.options.triangleBudget) + ":" +
                  std::to_string(session.report.sourceTriangles) + ":" +
                  std::to_string(renderer.previewGeneration);
    } else if (s.entry != nullptr) {
        subject = s.entry->id + ":" + std::to_string(s.entry->loadGeneration);
    }
    char size[32];
    // Four decimals decide whether a size is new: 1.00001 and 1.00002 both give "1.0000" and share
    // a key.
    std::snprintf(size, sizeof(size), "%.4f", static_cast<double>(formSize));
    s.key = subject + ":" + std::to_string(static_cast<int>(formCollision)) + ":" + size + ":" +
            std::to_string(library.revision);
    return s;
}

// Turns pixels into layout units: 1920 pixels at scale 1.5 are 1280 units. Each axis of
// layoutSizeOverride replaces the window's own size when it is above zero, and a scale of zero or
// less counts as 1 to avoid the division.
void AssetEditor::Resize(UI& ui) {
    const float scale = ui.scale > 0.0f ? ui.scale : 1.0f;
    const float w =
        (layoutSizeOverride.x > 0.0f ? layoutSizeOverride.x
                                     : static_cast<float>(core::platform::ScreenWidth())) /
        scale;
    const float h =
        (layoutSizeOverride.y > 0.0f ? layoutSizeOverride.y
                                     : static_cast<float>(core::platform::ScreenHeight())) /
        scale;
    // Thumbnails are cleared with any change of size or scale, because their keys carry a width
    // and height.
    if (w != layoutWidth || h != layoutHeight || scale != layoutScale) {
        layoutWidth = w;
        layoutHeight = h;
        layoutScale = scale;
        needsFrame = true;
        renderer.thumbnails.Clear();
    }
    if (layoutSizeOverride.x > 0.0f && ui.shared) {
        ui.shared->canvasSize = Vector2{layoutWidth, layoutHeight};
    }
    dock.top = 94.0f;
    dock.bottom = 24.0f;
    // Computed on each call, even when the window size is unchanged.
    dock.Compute(layoutWidth, layoutHeight);
}

// Applies the scale first and stores it afterwards, so a failed write still leaves the new scale
// working for this session. The line keeps two decimals: 1.333 is stored as "escala 1.33".
void AssetEditor::SetUserScale(float scale) {
    userScale = std::clamp(scale, 0.75f, 3.0f);
    char line[32];
    std::snprintf(line, sizeof(line), "escala %.2f", static_cast<double>(userScale));
    std::string error;
    if (!controller.SetPreference("escala", line, error)) {
        LogMessage(LogLevel::Warning, "ASSETS: %s", error.c_str());
        // The person chose the scale: the window says why it is not kept.
        SayFailure(error);
    }
    needsFrame = true;
}

// Hashes the state whose change needs a redraw but which has no redraw request of its own here. A
// field left out changes silently unless its setter sets needsFrame; the orbit is left out because
// WantsFrame follows it through the drag and the stage state.
std::uint64_t AssetEditor::Signature() const {
    std::uint64_t h = 0x14650fb0739d0383ULL;
    h = Mix(h, HashText(status));
    // An index of -1 wraps to a large unsigned value, which serves the hash as well as any other.
    h = Mix(h, static_cast<std::uint64_t>(selected));
    h = Mix(h, sourceOpen ? 1 : 0);
    h = Mix(h, static_cast<std::uint64_t>(looseSelected));
    h = Mix(h, static_cast<std::uint64_t>(folderFile));
    h = Mix(h, static_cast<std::uint64_t>(session.Busy()));
    h = Mix(h, HashText(session.Label()));
    // Whole percents limit the redraws: 0.412 and 0.414 both give 41, while 0.418 gives 42.
    h = Mix(h, static_cast<std::uint64_t>(std::lround(session.CompileFraction() * 100.0f)));
    h = Mix(h, renderer.previewGeneration);
    h = Mix(h, library.entries.size());
    h = Mix(h, library.revision);
    if (controller.removal_armed_at != 0.0) {
        h = Mix(h, static_cast<std::uint64_t>(std::llround(controller.removal_armed_at * 1000.0)));
    }
    h = Mix(h, controller.loose_packages.size());
    h = Mix(h, controller.source_files.size());
    if (controller.background_loading) {
        h = Mix(h, static_cast<std::uint64_t>(controller.Outstanding()));
        h = Mix(h, static_cast<std::uint64_t>(controller.load_peak));
    }
    return Mix(h, HashText(reportTime));
}

// Restores the scale and dock lines. A missing or unusable line leaves the current value as it is.
void AssetEditor::LoadPreferences() {
    const std::string scaleLine = controller.Preference("escala");
    if (!scaleLine.empty()) {
        std::istringstream in(scaleLine);
        std::string key;
        double value = 0.0;
        // The classic locale makes the dot the decimal sign whatever the system language, so
        // "1.25" is not read as 1.
        in.imbue(std::locale::classic());
        // A value out of range is ignored, not clamped: "escala 5" leaves userScale untouched.
        if (in >> key >> value && std::isfinite(value) && value >= 0.75 && value <= 3.0) {
            userScale = static_cast<float>(value);
        }
    }
    const std::string dockLine = controller.Preference("dock");
    if (!dockLine.empty()) {
        // Reading into a copy means a line that fails halfway cannot leave the live dock partly
        // changed.
        tk::DockLayout candidate = dock;
        if (candidate.ReadLine(dockLine)) {
            dock = candidate;
            savedLayout = dockLine;
        }
    }
    // With no stored layout, the current one becomes the baseline, so SaveLayout does not write a
    // layout nobody has changed.
    if (savedLayout.empty()) {
        std::ostringstream out;
        dock.Write(out);
        savedLayout = out.str();
        while (!savedLayout.empty() && savedLayout.back() == '\n') savedLayout.pop_back();
    }
}

void AssetEditor::SaveLayout() {
    // Nothing is stored while a splitter or the chrome is being dragged, so a drag leads to one
    // write at its end instead of one per step.
    if (dock.dragSplitter != tk::DockLayout::None || chrome.dragging) return;
    std::ostringstream out;
    dock.Write(out);
    std::string line = out.str();
    while (!line.empty() && line.back() == '\n') line.pop_back();
    if (line == savedLayout) return;
    // Recorded before the write, so a failing store is tried and logged once per layout and not
    // again on each call; the next change of layout tries anew.
    savedLayout = line;
    std::string error;
    if (!controller.SetPreference("dock", line, error)) {
        LogMessage(LogLevel::Warning, "ASSETS: %s", error.c_str());
    }
}

}  // namespace quorin::editor
