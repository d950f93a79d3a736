/*
 * Carries out the authoring service's requests on the open editor and hands back result structs
 * whose messages say why something was refused. Saving goes through MapEditor, while opening
 * either calls a callback for a partitioned world or loads a map file and replaces the document
 * here. Quality requests reach the editor through two callbacks that may be empty; QualityControl
 * offers a read and a set of the matching shape. Both the set path and any direct caller push a
 * profile into renderer, runtime and streamer through ApplyQualityTo. All of it works on the
 * editor's and the world's shared state, above all the status line, the map path and the document.
 */
#include "studio/shell/host.h"

#include <system_error>
#include <utility>

#include "authoring/service/inspection/world_session.h"
#include "core/foundation/path_text.h"
#include "core/platform/frame_pacing.h"
#include "core/platform/paths.h"
#include "core/render/renderer.h"
#include "core/scene/scene_file.h"
#include "core/world/apply_quality.h"
#include "core/world/world.h"
#include "core/world/world_runtime.h"
#include "studio/map_editor.h"
#include "studio/shell/editor_settings.h"

namespace quorin::editor {

void ApplyQualityTo(const core::QualityProfile& profile, core::Renderer* renderer,
                    core::WorldRuntime* runtime, core::WorldStreamer* streamer) {
    core::RendererQuality quality;
    // ApplyQuality fills this temporary, not the renderer, so its options and upload allowance
    // have to be copied back after the call. It starts from the renderer's current options.
    quality.quality = renderer != nullptr ? renderer->options : profile.options;
    core::ApplyQuality(profile, renderer != nullptr ? &quality : nullptr, runtime, streamer);
    if (renderer != nullptr) {
        renderer->options = quality.quality;
        renderer->uploadAllowance = quality.uploadsPerFrame;
    }
}

authoring::AuthoringHost::QualityState QualityControl::Read() const {
    authoring::AuthoringHost::QualityState state;
    state.available = true;
    state.profile = profile;
    // Seconds become milliseconds: a frame of 0.016 is reported as 16.
    state.frame_ms = static_cast<double>(core::platform::FrameSeconds()) * 1000.0;
    state.fps = core::platform::FramesPerSecond();
    state.file = core::Utf8Of(file);
    return state;
}

// False does not always mean that nothing changed. Only the refused level leaves the profile as it
// was; when the file was passed over or the write fails, the preset is already applied and only
// the saving is missing.
bool QualityControl::Set(core::QualityLevel level, bool save, std::string& message) {
    if (level == core::QualityLevel(3)) {
        message = "personalizado nao e um perfil para escolher: ajuste pelo painel Graficos.";
        return false;
    }
    // Copied before the next line replaces the whole profile; taken any later, these would already
    // be the preset's own values.
    const core::GraphicsOptions kept = profile.options;
    profile = core::QualityProfile::For(level);
    profile.options.frameLimit = kept.frameLimit;
    profile.options.vsync = kept.vsync;
    profile.options.exposure = kept.exposure;
    profile.options.toneOperator = kept.toneOperator;
    profile.options.bloom = kept.bloom;
    // Without a session there is no streamer to take the address of, so null is passed and that
    // target is skipped.
    ApplyQualityTo(profile, renderer, world.runtime,
                   session != nullptr ? &session->streamer : nullptr);
    if (!save) return true;
    const std::filesystem::path target = project.paths.root / "maps" / "editor.graphics.settings";
    // Looked up before `file` changes, so a refusal leaves Read reporting the path it reported
    // before.
    const PassedOverFile* passed =
        passedOver != nullptr ? FindPassedOver(*passedOver, target) : nullptr;
    if (passed != nullptr) {
        // The profile stays where it was saved before; this one holds until the editor closes.
        std::string why = "o arquivo nao abriu";
        if (passed->state == core::FileReadState::NotRegular) {
            why = "nao e um arquivo comum";
        } else if (passed->state == core::FileReadState::TooLarge) {
            why = "passa do tamanho de um perfil";
        } else if (passed->noPermission) {
            why = "falta permissao de leitura";
        }
        message = "O perfil foi aplicado so nesta sessao, sem gravar: o editor nao leu " +
                  core::Utf8Of(Absolute(target)) + " ao abrir (" + why +
                  ") e nao grava por cima dele.";
        return false;
    }
    // From here on Read reports the project's own file as the place of the profile.
    file = target;
    if (!core::SaveQualityProfile(file, profile)) {
        message = "O perfil foi aplicado, mas nao pode ser gravado em " + core::Utf8Of(file) + ".";
        return false;
    }
    return true;
}

std::filesystem::path Absolute(const std::filesystem::path& path) {
    const std::filesystem::path given = path.empty() ? std::filesystem::path(".") : path;
    // The overload with an error code does not report a failed lookup of the current folder by
    // throwing; the given path is then kept, possibly still relative.
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(given, error);
    if (error) absolute = given;
    // Works on the text alone, so the file need not exist and symbolic links are not followed:
    // "a/./b/../c" becomes "a/c".
    return absolute.lexically_normal();
}

// Editor, world and project are held by reference and must outlive this host. The callbacks are
// moved in, and the quality pair, the opener and the detacher are each tested before use.
EditorAuthoringHost::EditorAuthoringHost(MapEditor& editor, core::World& world,
                                         const core::ProjectContext& project, QualityReader quality,
                                         QualitySetter setQuality, Opener open, Detacher detach)
    : editor_(editor),
      world_(world),
      project_(project),
      quality_(std::move(quality)),
      setQuality_(std::move(setQuality)),
      open_(std::move(open)),
      detach_(std::move(detach)) {}

bool EditorAuthoringHost::GestureOpen() const { return editor_.DocumentGestureOpen(); }

std::filesystem::path EditorAuthoringHost::MapPath() const { return Absolute(editor_.mapPath); }

std::filesystem::path EditorAuthoringHost::ProjectRoot() const {
    return Absolute(project_.paths.root);
}

std::string EditorAuthoringHost::ProjectName() const {
    if (!project_.descriptor.name.empty()) return project_.descriptor.name;
    std::filesystem::path root = ProjectRoot();
    // A root written with a trailing separator has an empty last part: "/work/game/" is first cut
    // to "/work/game", which then gives "game".
    if (!root.has_filename()) root = root.parent_path();
    return core::Utf8Of(root.filename());
}

bool EditorAuthoringHost::AiAllowed() const { return editor_.aiMayEdit; }

authoring::AuthoringHost::SaveResult EditorAuthoringHost::Save() {
    SaveResult result;
    result.file = core::Utf8Of(Absolute(editor_.mapPath));
    // Kept to tell whether the save wrote a new status. Only a status that differs from this copy
    // is passed on as the reason; otherwise the general sentence is used.
    const std::string before = editor_.status;
    // A client never answers the person's question about a map changed on
    // disk: its save is refused, and the person decides in the editor.
    result.ok = editor_.Save(world_, MapEditor::ChangedMapSave::Refuse);
    result.changed_on_disk = editor_.saveFoundChange;
    result.world = editor_.PartitionedWorld();
    result.backup = editor_.session.enabled;
    if (!result.ok) {
        result.message =
            editor_.status != before ? editor_.status : "o editor recusou o salvamento";
    }
    return result;
}

void EditorAuthoringHost::DocumentChanged() {}

void EditorAuthoringHost::LibraryChanged() { editor_.Activated(world_); }

void EditorAuthoringHost::Focus(float x, float z) { editor_.FocusView(world_, x, z); }

authoring::AuthoringHost::QualityState EditorAuthoringHost::Quality() {
    // Calling an empty std::function throws, so a host without a reader answers with a default
    // state instead.
    return quality_ ? quality_() : QualityState();
}

bool EditorAuthoringHost::SetQuality(core::QualityLevel level, bool save, std::string& message) {
    if (!setQuality_) {
        message = "O editor nao tem renderizador.";
        return false;
    }
    return setQuality_(level, save, message);
}

// A requested save that fails returns before the document is replaced. After that a partitioned
// world goes to the opener callback, and everything else is read as a map file.
authoring::AuthoringHost::OpenResult EditorAuthoringHost::Open(const std::filesystem::path& path,
                                                               bool save_first) {
    OpenResult result;
    result.file = core::Utf8Of(Absolute(path));
    // A document without changes is not written even when the client asks for a save first, and
    // saved_before is then not set.
    if (save_first && world_.document.Dirty()) {
        const std::string before = editor_.status;
        if (!editor_.Save(world_, MapEditor::ChangedMapSave::Refuse)) {
            result.message =
                editor_.status != before ? editor_.status : "o mapa aberto nao pode ser salvo";
            return result;
        }
        result.saved_before = true;
    }
    // The extension is compared exactly, letter case included.
    if (open_ && path.extension() == ".qrnworld") {
        std::string message;
        if (open_(path, message)) {
            editor_.status =
                "Mundo " + world_.document.scene.name + " aberto pela IA." + editor_.HeldNotice();
            result.ok = true;
        } else {
            result.message = "o mundo nao abriu: " + message;
        }
        return result;
    }
    if (detach_) detach_();
    // The file is read into a local scene, and the document takes it over only once the state is
    // Loaded.
    core::Scene scene;
    const core::MapFileLoad load = core::LoadMapFile(path, scene);
    if (load.state != core::MapFileState::Loaded) {
        result.message = load.refusal.empty()
                             ? "o arquivo nao e um mapa valido ou nao pode ser lido"
                             : load.refusal;
        return result;
    }
    // The scene is moved from here and must not be read below. Resetting the game and
    // synchronizing come after, so that they work on the new document.
    world_.document.Reset(std::move(scene));
    world_.ResetGame();
    world_.Synchronize();
    // Set before MapLoaded, so that anything derived from the path there belongs to the new file.
    editor_.mapPath = path;
    editor_.mapWritable = true;
    world_.CanStartGame();
    editor_.MapLoaded(world_);
    editor_.status =
        "Mapa " + core::Utf8Of(path.filename()) + " aberto pela IA." + editor_.HeldNotice();
    result.ok = true;
    return result;
}

}  // namespace quorin::editor
