// The asset editor's state: start, end, selection, sources, the import form,
// compiling with its delivery, and the command table.
#include "asset_studio/asset_editor.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "asset_pipeline/asset_descriptor.h"
#include "asset_pipeline/asset_manifest.h"
#include "asset_pipeline/import_model.h"
#include "asset_studio/properties_panel.h"
#include "core/foundation/manifest.h"
#include "core/foundation/path_text.h"
#include "core/platform/clipboard.h"
#include "core/platform/log.h"
#include "core/platform/wall_clock.h"
#include "core/platform/window.h"

namespace quorin::editor {

namespace fs = std::filesystem;
using core::platform::LogLevel;
using core::platform::LogMessage;

namespace {

// Forward slashes on every platform, as UTF-8. The bytes are copied one by one because
// generic_u8string gives a char8_t string in C++20, which does not convert to std::string.
std::string GenericUtf8(const fs::path& p) {
    const auto text = p.generic_u8string();
    return std::string(text.begin(), text.end());
}

// The position of a class name in AssetClasses, which is also the value formClass holds. A name
// not in the list, such as one written by hand in a manifest, becomes class 0 rather than an
// error.
int ClassIndex(const std::string& name) {
    for (int i = 0; i < 4; ++i) {
        if (name == AssetClasses[i]) return i;
    }
    return 0;
}

// The option index of a texture side; 0 (no cap) for a side not in the list.
int TextureIndex(int side) {
    for (int i = 0; i < 5; ++i) {
        if (TextureSides[i] == side) return i;
    }
    return 0;
}

}  // namespace

std::string ClockText() { return core::platform::LocalTimeText("%H:%M:%S"); }

AssetEditor::AssetEditor() : controller(library), session(core::jobs::SharedScheduler()) {}

AssetEditor::~AssetEditor() { Release(); }

// Brings the editor up in a fixed order: panels, library, renderer, settings and preferences,
// loose packages, working folder, then a first selection and the opening status line. `progress`
// may be empty, so it is called through `report`, which checks it first.
void AssetEditor::Init(const std::function<void(const char*, float)>& progress) {
    const auto report = [&](const char* text, float fraction) {
        if (progress) progress(text, fraction);
    };
    // The controller needs its folders before Load, LoadSettings and the scans below, which are
    // all called on it.
    controller.paths = paths;
    (void)spareFolder;  // a third library folder; none in this program
    dock = tk::DockLayout{};
    // The ids given here are the ones passed to dock.Show, Showing and Toggle further down;
    // renaming one means changing those calls too.
    dock.Add("biblioteca", "Biblioteca", 42, tk::Region::Left, true);
    dock.Add("fontes", "Fontes", 10, tk::Region::Left, true);
    dock.Add("propriedades", "Propriedades", 108, tk::Region::RightTop, true);
    dock.Add("tarefas", "Tarefas", 162, tk::Region::Drawer, true);
    dock.Add("log", "Log", 94, tk::Region::Drawer, true);
    report(openFromIndex ? "Lendo o índice da biblioteca" : "Abrindo a biblioteca", 0.2f);
    const auto t0 = std::chrono::steady_clock::now();
    controller.Load(openFromIndex);
    // Times controller.Load alone. Packages that are still to arrive when it returns, the case
    // LibraryArrived handles, are not in this figure.
    libraryOpenMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    thumbnailsOpenCount = 0;
    thumbnailsOpenMs = 0.0;
    report("Preparando a janela", 0.7f);
    renderer.Init(core::FileLocator{paths.root, paths.programFolder});
    // Photo files only with photos on; otherwise photos stay in memory.
    renderer.photos.folder = photosEnabled && openFromIndex ? photoFolder : fs::path();
    controller.Disarm();
    const auto t1 = std::chrono::steady_clock::now();
    controller.LoadSettings();
    LoadPreferences();
    if (openFromIndex) {
        controller.ScanLooseAsync();
    } else {
        controller.RefreshLoosePackages();
    }
    controller.RefreshFolder();
    // Despite the name, this span also covers reading the settings and preferences and listing the
    // working folder. On the index path the loose packages are scanned asynchronously, so the
    // figure does not stand for a finished scan.
    looseScanMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t1).count();
    entriesAtOpen = static_cast<int>(library.entries.size());
    // One counter for each library entry, at the same index. Entries added later get theirs from
    // GrowThumbBumps or BumpThumb.
    thumbBumps.assign(library.entries.size(), 0);
    // SelectedEntry is also null for an index out of range or a retired entry, so `selected` is
    // put back to -1 before a package is looked for. With no package to show, the form falls back
    // to its defaults.
    if (!sourceOpen && SelectedEntry() == nullptr) {
        selected = -1;
        SelectFirstPackage();
        if (selected < 0) ResetForm();
    }
    if (openFromIndex) {
        status =
            "Biblioteca aberta pelas fotos: o modelo de um pacote carrega quando você o escolhe.";
    } else if (controller.background_loading && controller.Outstanding() > 0) {
        status = "Carregando a biblioteca ao fundo; já dá para importar.";
    } else {
        status =
            "Arraste um GLB, glTF, OBJ, FBX, imagem ou ZIP sobre a janela, ajuste e compile para "
            "a biblioteca.";
    }
    // Cleared before the settings check below, since SayFailure sets the flag again and replaces
    // the status text chosen above.
    statusFailed = false;
    // The working folder and the layout went back to their defaults: the
    // person is told why before anything else, in the status line and the log.
    if (!controller.settings_refusal.empty()) SayFailure(controller.SettingsRefusalLine());
    needsFrame = true;
}

bool AssetEditor::Busy() const { return session.Busy() != ImportSession::Stage::Idle; }

// Two meanings of loading. Opened from the index, packages stay unloaded until chosen, so only the
// selected one's load, photo work and waiting thumbnails count. Otherwise it is the background
// load of the whole library.
bool AssetEditor::LibraryLoading() const {
    if (openFromIndex) {
        const core::SceneAsset* e = SelectedEntry();
        // The queues are not matched against the selected entry: while it is unloaded, a request
        // for another package also makes this true. An unloaded entry with both queues empty is
        // not loading.
        const bool selectedLoads =
            e != nullptr && !e->loaded && library.requests.size() + library.inFlight.size() > 0;
        return selectedLoads || renderer.PhotoWork() || !renderer.thumbnails.pending.empty();
    }
    return controller.background_loading && controller.Outstanding() > 0;
}

// The destructor calls this as well, so after an explicit call it runs a second time.
void AssetEditor::Release() {
    session.Close();
    renderer.Release();
    library.Release();
}

// ---------------------------------------------------------------------------
// Selection, package edits and removal

const core::SceneAsset* AssetEditor::SelectedEntry() const {
    // `selected` is only an index and can outlive its entry, so callers go through here and test
    // for null. The pointer leads into library.entries; fetch it again after the library changes
    // instead of keeping it.
    if (selected < 0 || static_cast<std::size_t>(selected) >= library.entries.size()) {
        return nullptr;
    }
    const core::SceneAsset& e = library.entries[static_cast<std::size_t>(selected)];
    // A retired entry still takes up its slot, so the indexes held in `selected`, thumbBumps and
    // compilingPackage keep pointing at the same packages.
    return e.retired ? nullptr : &e;
}

void AssetEditor::Say(const std::string& text) {
    status = text;
    statusFailed = false;
    needsFrame = true;
}

// Say clears the failure flag, so the flag has to be set after that call, not before.
void AssetEditor::SayFailure(const std::string& text) {
    Say(text);
    statusFailed = true;
}

// Only ever grows, so the counts already held are kept and new entries start at 0. Call it after
// anything that may have added entries to the library.
void AssetEditor::GrowThumbBumps() {
    if (thumbBumps.size() < library.entries.size()) thumbBumps.resize(library.entries.size(), 0);
}

// The key changes whenever the picture of an entry may have changed, so a picture made under an
// old key is not taken for the new one. An index outside the library gives entry -1, with the size
// left unset.
ThumbnailKey AssetEditor::ThumbKey(int entry, int width, int height) {
    ThumbnailKey key;
    if (entry < 0 || static_cast<std::size_t>(entry) >= library.entries.size()) {
        key.entry = -1;
        return key;
    }
    const core::SceneAsset& e = library.entries[static_cast<std::size_t>(entry)];
    const std::uint64_t bump =
        static_cast<std::size_t>(entry) < thumbBumps.size() ? thumbBumps[entry] : 0;
    key.entry = entry;
    key.width = width;
    key.height = height;
    // A tree bumped in this run skips the photo key and goes by its load generation and bump
    // count.
    if (e.treeIndex >= 0 && bump != 0) {
        key.generation = static_cast<std::int32_t>(e.loadGeneration);
        key.content = bump;
        return key;
    }
    const std::uint64_t photo = renderer.photos.Key(library, entry);
    if (photo != 0) {
        // With a photo the generation is fixed at 0, so loading the model later does not change
        // the key.
        key.generation = 0;
        // With a bump of 0 the product is 0 and the content is the photo's own key. The multiplier
        // is odd, so under 64-bit wrap-around two different bumps never give the same product, and
        // the same photo gets a new key after each bump.
        key.content = photo ^ (bump * 0x9E3779B97F4A7C15ULL);
    } else {
        key.generation = static_cast<std::int32_t>(e.loadGeneration);
        key.content = bump;
    }
    return key;
}

// Marks an entry's picture as out of date: the next ThumbKey differs because the count went up,
// and the renderer is told to forget its photos. It grows the list itself, so it also works for an
// entry added a moment ago.
void AssetEditor::BumpThumb(int entry) {
    if (entry < 0) return;
    if (thumbBumps.size() < static_cast<std::size_t>(entry) + 1) thumbBumps.resize(entry + 1, 0);
    ++thumbBumps[static_cast<std::size_t>(entry)];
    renderer.ForgetPhotos();
}

// An invalid or retired entry leaves the current selection as it was. Leaving a source this way
// only clears sourceOpen; the session keeps its files, which is how RunPopupChoice can go back to
// the open source. userChose is left to the callers, because SelectFirstPackage comes through here
// without the person having chosen.
void AssetEditor::Select(int entry) {
    if (entry < 0 || static_cast<std::size_t>(entry) >= library.entries.size()) return;
    core::SceneAsset& e = library.entries[static_cast<std::size_t>(entry)];
    if (e.retired) return;
    selected = entry;
    sourceOpen = false;
    controller.Disarm();
    looseSelected = -1;
    // The form below is filled from the manifest at once and does not wait for the model, which is
    // only requested here.
    if (!e.loaded) library.Request(e.id);
    FillFormFromManifest(e);
    needsFrame = true;
}

// Picks the first package by lower-cased category, then lower-cased name: "casas" comes before
// "Props" although capitals sort first in ASCII. On a full tie the lower index wins, since only a
// strictly smaller pair replaces the best. Entries without a manifest are passed over.
void AssetEditor::SelectFirstPackage() {
    int best = -1;
    std::string bestCategory, bestName;
    for (std::size_t i = 0; i < library.entries.size(); ++i) {
        const core::SceneAsset& e = library.entries[i];
        if (e.manifestPath.empty() || e.retired) continue;
        const std::string category = Lower(e.category);
        const std::string name = Lower(e.name);
        if (best < 0 || category < bestCategory || (category == bestCategory && name < bestName)) {
            best = static_cast<int>(i);
            bestCategory = category;
            bestName = name;
        }
    }
    if (best >= 0) Select(best);
}

// True when the entry is already loaded; otherwise the answer is that of controller.LoadNow, which
// is also tried for an id the library does not know yet.
bool AssetEditor::LoadAssetNow(const std::string& id) {
    if (id.empty()) return false;
    const core::SceneAsset* e = library.Find(id);
    if (e == nullptr || !e->loaded) return controller.LoadNow(id);
    return true;
}

// Opens a package asked for by the world editor. The load comes before the search because it may
// be what puts the entry in the library, and its result is not checked: an entry found but still
// unloaded is requested again by Select.
bool AssetEditor::SelectAsset(const std::string& id) {
    LoadAssetNow(id);
    for (std::size_t i = 0; i < library.entries.size(); ++i) {
        const core::SceneAsset& e = library.entries[i];
        if (e.id == id && !e.retired) {
            Select(static_cast<int>(i));
            userChose = true;
            GrowThumbBumps();
            Say(e.name + " aberto, vindo do editor de mundo.");
            return true;
        }
    }
    Say("O asset " + id + " não está na biblioteca deste projeto.");
    return false;
}

// Every arrival grows the counters and asks for a frame. The rest waits until nothing is
// outstanding, and does not apply to a library opened from the index, where Init has already
// started the loose scan and made the selection.
void AssetEditor::LibraryArrived() {
    GrowThumbBumps();
    needsFrame = true;
    if (controller.background_loading && controller.Outstanding() > 0) return;
    if (openFromIndex) return;
    controller.ScanLooseAsync();
    // Once the person has chosen something, no package is selected for them; at most an empty form
    // is reset. The same holds while a loose package is on show.
    if (userChose) {
        if (selected < 0 && !sourceOpen) ResetForm();
    } else if (selected < 0 && !sourceOpen) {
        if (looseSelected >= 0) {
            ResetForm();
        } else {
            SelectFirstPackage();
            if (selected < 0 && !sourceOpen) ResetForm();
        }
    }
    entriesAtOpen = static_cast<int>(library.entries.size());
}

void AssetEditor::SetObjectSize(int entry, float metres) {
    if (library.SetObjectSize(entry, metres)) {
        // The thumbnail is renewed after a change of size; SetObjectCollision below leaves it
        // alone.
        BumpThumb(entry);
        const core::SceneAsset& e = library.entries[static_cast<std::size_t>(entry)];
        Say("Tamanho gravado em " + library.SourceLabel(e.manifestPath) + ".");
    } else {
        Say("Não foi possível gravar o tamanho no manifesto.");
    }
}

void AssetEditor::SetObjectCollision(int entry, core::AssetCollision kind) {
    if (library.SetObjectCollision(entry, kind)) {
        Say(std::string("Colisão ") + core::AssetCollisionId(kind) + " gravada no pacote.");
    } else {
        Say("Não foi possível gravar a colisão no manifesto.");
    }
}

// Asks for the same removal twice. A call that is not yet the confirming one returns false and
// shows the prompt, and the repeat within the time limit returns true, so callers just call it on
// each click and remove on true. The limit is kept by the controller; the "3 segundos" in the text
// has to agree with it. The Disarm calls around this class cancel a pending first click.
bool AssetEditor::ConfirmRemoval(const fs::path& target, const std::string& what) {
    if (session.Busy() == ImportSession::Stage::Compiling) {
        Say("Aguarde o fim da compilação para apagar.");
        return false;
    }
    const bool confirmed = controller.ConfirmRemoval(target, core::platform::WallSeconds());
    if (!confirmed) {
        Say("Clique de novo (ou Delete) em até 3 segundos para mandar " + what +
            " para a Lixeira.");
    }
    return confirmed;
}

void AssetEditor::RemovePackageFolder(const fs::path& folder) {
    const AssetLibraryController::RemovalResult r = controller.RemovePackageFolder(folder);
    if (!r.removed) {
        Say("Não apagou " + r.label + ": " + r.error);
        return;
    }
    looseSelected = -1;
    // Only the loss of the selected package moves the selection. `selected` goes to -1 first, so
    // if there is no other package, or Select turns it down, the check below still resets the
    // form.
    if (r.index >= 0 && r.index == selected) {
        selected = -1;
        const int first = controller.FirstPackage(true);
        if (first >= 0) Select(first);
        if (selected < 0) ResetForm();
    }
    Say(r.label +
        " foi para a Lixeira (recupere por lá se foi engano). Mapas que usavam o pacote mostram "
        "o marcador de asset ausente.");
}

void AssetEditor::ArmSelectedRemoval() {
    // Delete acts on what the person is looking at: a package when the sources panel is hidden and
    // no source is open, otherwise the chosen row of the working folder. Enabled makes the same
    // split for DeleteSelected, so change both together.
    if (!dock.Showing("fontes") && !sourceOpen) {
        fs::path target;
        std::string what;
        // A loose package goes before the library selection.
        if (looseSelected >= 0 &&
            static_cast<std::size_t>(looseSelected) < controller.loose_packages.size()) {
            const core::LibraryPackage& p = controller.loose_packages[looseSelected];
            // A manifest that could not be read says nothing about the rest of the package, so it
            // is refused here before the removal can even be armed.
            if (!p.manifest_refusal.empty()) {
                Say(p.manifest_refusal + " O pacote " + p.name +
                    " pode estar inteiro e não é apagado por aqui.");
                return;
            }
            // Copied out of the list, so the path stays valid whatever the removal does to
            // loose_packages.
            target = p.folder;
            what = "o pacote " + p.name;
        } else if (const core::SceneAsset* e = SelectedEntry(); e && !e->manifestPath.empty()) {
            target = e->manifestPath.parent_path();
            what = "o pacote " + controller.PackageLabel(selected);
        } else {
            Say("Nada selecionado para apagar.");
            return;
        }
        if (ConfirmRemoval(target, what)) RemovePackageFolder(target);
        return;
    }
    if (folderFile >= 0 && static_cast<std::size_t>(folderFile) < controller.source_files.size()) {
        const core::SourceFile& f = controller.source_files[folderFile];
        if (ConfirmRemoval(f.path, "\"" + f.relative + "\"")) RemoveFolderFile(folderFile);
        return;
    }
    Say("Nada selecionado para apagar.");
}

// ---------------------------------------------------------------------------
// Sources and the working folder

bool AssetEditor::SourceIsImage() const {
    return session.model && session.model->kind == core::SourceKind::ImageFile;
}

// Starts reading a new source; `files` must not be empty, since its first name goes into the
// message. ReleasePreview comes first because it drops the old source and also clears sourceOpen,
// which is set again just below.
void AssetEditor::SetSource(const std::vector<fs::path>& files) {
    ReleasePreview();
    sourceError.clear();
    controller.Disarm();
    sourceOpen = true;
    selected = -1;
    looseSelected = -1;
    userChose = true;
    if (session.Open(files, core::OptionsForClass("objeto"))) {
        // Runs after Open because the suggested name comes from session.sources. It sets the same
        // "objeto" defaults that Open was given, so the budgets noted as seen next match the read
        // now queued.
        ResetForm();
        seenBudget = std::round(formBudget);
        seenTextureIndex = formTexture;
        Say("Lendo " + core::Utf8Of(files.front().filename()) + "...");
    } else {
        // sourceOpen stays true here. With sourceError set and nothing being read,
        // CompileDisabledReason then says the source was not read, instead of asking the person to
        // wait.
        sourceError = "A fila de importação está cheia; tente de novo.";
        Say(sourceError);
    }
}

void AssetEditor::PickSource(bool images) {
    std::string error;
    const std::vector<fs::path> files =
        images ? controller.PickSourceFiles(error) : controller.PickModelFiles(error);
    // An empty list with no error means nothing was picked, and the current source stays open
    // without a message.
    if (!error.empty()) {
        Say(error);
    } else if (!files.empty()) {
        SetSource(files);
    }
}

void AssetEditor::DropFiles(const std::vector<fs::path>& files) {
    if (files.empty()) return;
    std::error_code ec;
    // The error_code overload makes a path that cannot be examined count as "not a folder" instead
    // of throwing.
    if (files.size() == 1 && fs::is_directory(files.front(), ec)) {
        UseSourceFolder(files.front());
        return;
    }
    bool any = false;
    for (const fs::path& f : files) {
        // One importable file is enough, and then the whole list goes to SetSource, so files
        // dropped along with a model, such as its textures, are passed on too.
        any = any || core::IsImportableExtension(Lower(core::Utf8Of(f.extension())));
    }
    if (any) {
        SetSource(files);
    } else {
        Say("Arraste um GLB, glTF, OBJ, FBX, uma imagem PNG/JPG/BMP/TGA ou um ZIP com o modelo; "
            "uma pasta vira a pasta de trabalho.");
    }
}

void AssetEditor::OpenFolderFile(int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= controller.source_files.size()) return;
    folderFile = row;
    controller.Disarm();
    SetSource({controller.source_files[row].path});
}

void AssetEditor::UseSourceFolder(const fs::path& folder) {
    // The row belongs to the old folder's list and would point at an unrelated file in the new
    // one.
    folderFile = -1;
    std::string error;
    const bool saved = controller.SetSourceFolder(folder, error);
    if (!saved) LogMessage(LogLevel::Warning, "ASSETS: %s", error.c_str());
    dock.Show("fontes");
    const std::size_t n = controller.source_files.size();
    const std::string told = std::to_string(n) + (n == 1 ? " arquivo" : " arquivos") +
                             " para importar em " + core::Utf8Of(folder) +
                             ". Clique num para ver; ↑ ↓ andam pela lista.";
    // The folder serves this run; why it will not be there next time is said too.
    if (saved)
        Say(told);
    else
        SayFailure(told + " " + error);
}

void AssetEditor::PickSourceFolder() {
    std::string error;
    const fs::path folder = controller.PickWorkingFolder(error);
    if (!error.empty()) {
        Say(error);
    } else if (!folder.empty()) {
        UseSourceFolder(folder);
    }
}

int AssetEditor::RefreshFolder() {
    controller.RefreshFolder();
    // Only a row past the new end is cleared. A row still in range is kept by position, not by
    // file.
    if (folderFile >= static_cast<int>(controller.source_files.size())) folderFile = -1;
    needsFrame = true;
    return static_cast<int>(controller.source_files.size());
}

// Gives up the source without choosing what to show next; the form and `selected` are left to the
// caller. The renderer lets go of the preview before the session drops the data it was handed
// from.
void AssetEditor::CloseSource() {
    renderer.ReleasePreview();
    session.CancelSource();
    session.ReleaseSource();
    sourceError.clear();
    sourceOpen = false;
    needsFrame = true;
}

void AssetEditor::RemoveFolderFile(int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= controller.source_files.size()) return;
    // Copied, because the list this row lives in is shorter after the removal.
    const fs::path path = controller.source_files[row].path;
    // If this file is the one open, the source is closed before the file goes to the bin.
    if (!session.sources.empty() && session.sources.front() == path) CloseSource();
    std::string error;
    const std::string name = core::Utf8Of(path.filename());
    if (controller.RemoveFolderFile(path, error)) {
        // The row stays put, so the next file moves into it. With five files, removing row 4
        // leaves last = 3 and the choice moves to 3; removing the only file gives -1, no choice.
        const int last = static_cast<int>(controller.source_files.size()) - 1;
        folderFile = std::min(row, last);
        Say(name + " foi para a Lixeira.");
    } else {
        Say("Não apagou " + name + ": " + error);
    }
}

// ---------------------------------------------------------------------------
// Import form

void AssetEditor::ChooseCollision(core::AssetCollision kind) {
    // For a selected package that is not a tree the choice is written to its manifest at once. For
    // a source it stays in the form until Compile, which is why collision is not part of
    // CurrentForm.
    formCollision = kind;
    const core::SceneAsset* e = SelectedEntry();
    if (!sourceOpen && e != nullptr && e->treeIndex < 0) SetObjectCollision(selected, kind);
    needsFrame = true;
}

// Starts from the class defaults, so options the form does not show still follow the class, then
// puts the form's two budgets on top. The clamps keep the indexes inside the four classes and five
// texture sides.
core::ProcessOptions AssetEditor::BudgetOptions() const {
    core::ProcessOptions o = core::OptionsForClass(AssetClasses[std::clamp(formClass, 0, 3)]);
    o.triangleBudget = static_cast<std::int32_t>(std::lround(formBudget));
    o.textureBudget = TextureSides[std::clamp(formTexture, 0, 4)];
    return o;
}

// Defaults for a new source, with a name made from its first file: "oak_bark_2k" loses "_2k", its
// underscore becomes a space and the result is "Oak bark". Without a source, or when nothing is
// left of the name, it is "Asset".
void AssetEditor::ResetForm() {
    if (session.sources.empty()) {
        formName = "Asset";
    } else {
        std::string name = core::Utf8Of(session.sources.front().stem());
        // Each suffix is tried once, in this order. "rock_2k_1k" loses both, but "rock_1k_2k"
        // loses only "_2k", since "_1k" has had its turn, and ends as "Rock 1k".
        for (const char* suffix : {"_1k", "_2k", "_4k", "_8k", "-1k", "-2k", "-4k"}) {
            const std::string s = suffix;
            if (name.size() >= s.size() && name.compare(name.size() - s.size(), s.size(), s) == 0) {
                name.erase(name.size() - s.size());
            }
        }
        for (char& c : name) {
            if (c == '_' || c == '-') c = ' ';
        }
        // Only ASCII letters are raised ('a' is 97, 'A' is 65); a name that starts with an
        // accented letter is several bytes in UTF-8 and is left as it is.
        if (!name.empty() && name[0] >= 'a' && name[0] <= 'z')
            name[0] = static_cast<char>(name[0] - 32);
        formName = name.empty() ? "Asset" : name;
    }
    const core::ProcessOptions defaults = core::OptionsForClass("objeto");
    formClass = 0;
    formTexture = TextureIndex(defaults.textureBudget);
    formBudget = static_cast<float>(defaults.triangleBudget);
    formSize = 0.0f;
    formProfile = 0;
    formCollision = core::kCollisionBox;
    formParameters.clear();
    formUnlistedProfile.clear();
    // The chosen folder carries over from one import to the next, and goes back to 0 only when the
    // list has become too short for it.
    if (formFolder >= static_cast<int>(Folders().size())) formFolder = 0;
    // Taken last, once every field is set, because FormDirty compares against this copy.
    formSaved = CurrentForm();
}

// Holds only what waits for a compile. Size and collision have their own calls that write to the
// manifest, and the folder counts only for new sources, so none of them makes the form dirty. The
// budget is rounded so that a slider moving within the same whole number is not a change.
AssetEditor::AssetForm AssetEditor::CurrentForm() const {
    AssetForm f;
    f.name = formName;
    f.assetClass = formClass;
    f.texture = formTexture;
    f.profile = formProfile;
    f.budget = std::round(formBudget);
    f.parameters = formParameters;
    return f;
}

// A source has no saved state to compare with, so only a selected package can be dirty.
bool AssetEditor::FormDirty() const {
    if (sourceOpen || SelectedEntry() == nullptr) return false;
    return !(CurrentForm() == formSaved);
}

// The reverse of Compile for a package: manifest keys become form values. Budgets that are missing
// fall back to the defaults of the package's class, so the class is settled first.
void AssetEditor::FillFormFromManifest(const core::SceneAsset& e) {
    formName = e.name;
    formClass = ClassIndex(e.manifest.Text("classe", "objeto"));
    const core::ProcessOptions defaults = core::OptionsForClass(AssetClasses[formClass]);
    formBudget =
        static_cast<float>(e.manifest.Integer("orcamento_triangulos", defaults.triangleBudget));
    formTexture = TextureIndex(e.manifest.Integer("orcamento_textura", defaults.textureBudget));
    const float size = e.manifest.Number("tamanho", e.size);
    // Zero stands for "no size given", as in ResetForm; negative, infinite and NaN values from the
    // manifest all become that.
    formSize = std::isfinite(size) && size > 0.0f ? size : 0.0f;
    formCollision = e.collision;
    const std::vector<std::string> folders = Folders();
    formFolder = 0;
    // Starts at 1 because index 0 is the library folder itself, which Compile uses without a
    // subfolder. A category that is not in the list also ends up at 0.
    for (std::size_t k = 1; k < folders.size(); ++k) {
        if (folders[k] == e.category) formFolder = static_cast<int>(k);
    }
    formProfile = 0;
    formUnlistedProfile.clear();
    const std::string profile = e.manifest.Text("comportamento", "");
    for (std::size_t p = 0; p < library.behaviours.size(); ++p) {
        if (library.behaviours[p].name == profile) {
            formProfile = static_cast<int>(p) + 1;
            break;
        }
    }
    // formProfile is 0 for none, 1 to n for the known behaviours and n + 1 for a name this library
    // does not know. With 3 behaviours an unknown one gets 4: Compile skips it as out of range and
    // KeepFromManifest carries the key over, so recompiling does not lose it.
    if (!profile.empty() && formProfile == 0) {
        formUnlistedProfile = profile;
        formProfile = static_cast<int>(library.behaviours.size()) + 1;
    }
    formParameters.clear();
    if (formProfile >= 1 && formProfile <= static_cast<int>(library.behaviours.size())) {
        // Values sit at the same positions as the behaviour's parameter list, and Compile pairs
        // them up again by index. A missing key still takes an empty slot, which Compile leaves
        // out of the manifest.
        for (const auto& parameter : library.behaviours[formProfile - 1].parameters) {
            formParameters.push_back(e.manifest.Has(parameter.first)
                                         ? e.manifest.Text(parameter.first, "")
                                         : std::string());
        }
    }
    formSaved = CurrentForm();
}

void AssetEditor::ReprocessPreview() {
    const core::ProcessOptions options = BudgetOptions();
    // The seen values move only when the session takes the request; if it does not, they still
    // describe the last one it took. The change mark is reset in both cases.
    if (session.Reprocess(options)) {
        seenBudget = std::round(formBudget);
        seenTextureIndex = formTexture;
    }
    budgetChangedAt = -1.0;
}

// Callers that want the source back in view must set sourceOpen again after this call, as
// SetSource does; the selection and the form are left untouched.
void AssetEditor::ReleasePreview() {
    const bool wasOpen = sourceOpen || !session.sources.empty();
    renderer.ReleasePreview();
    session.CancelSource();
    session.ReleaseSource();
    sourceError.clear();
    sourceOpen = false;
    (void)wasOpen;
    needsFrame = true;
}

// ---------------------------------------------------------------------------
// Compile and delivery

bool AssetEditor::CanCompile() const {
    // One compile at a time. A source needs its preview, except an image, which has no meshes and
    // so never gets one. A package needs a manifest and must not be a tree.
    if (session.Busy() == ImportSession::Stage::Compiling) return false;
    if (sourceOpen) {
        if (session.sources.empty()) return false;
        return renderer.previewLoaded || SourceIsImage();
    }
    const core::SceneAsset* e = SelectedEntry();
    return e != nullptr && !e->manifestPath.empty() && e->treeIndex < 0;
}

// Follows the refusals of CanCompile in the same order, so the text fits the reason; a new
// condition there needs its sentence here.
std::string AssetEditor::CompileDisabledReason() const {
    if (session.Busy() == ImportSession::Stage::Compiling) {
        return "Compilando: aguarde o fim para compilar de novo.";
    }
    // An open source with no error yet counts as still being read, even when the session is idle
    // at that moment.
    if (sourceOpen &&
        (session.SourceStage() != ImportSession::Stage::Idle || sourceError.empty())) {
        return "Aguarde a leitura da fonte.";
    }
    if (sourceOpen) return "A fonte não foi lida; não há o que compilar.";
    const core::SceneAsset* e = SelectedEntry();
    if (e != nullptr && e->treeIndex >= 0) {
        return "Árvore montada: o Editor de assets não recompila árvores.";
    }
    if (looseSelected == -1) return "Escolha uma fonte ou um pacote.";
    if (static_cast<std::size_t>(looseSelected) < controller.loose_packages.size() &&
        !controller.loose_packages[looseSelected].manifest_refusal.empty()) {
        return "Manifesto não lido: não há o que compilar.";
    }
    return "Pacote fora do catálogo: só pode ser apagado aqui.";
}

// Recompiling writes the manifest anew, so this saves the keys that would otherwise be lost, such
// as ones added by hand. If the manifest cannot be loaded the request stays as it came, with the
// pivot Compile gave it.
void AssetEditor::KeepFromManifest(const fs::path& manifestPath,
                                   core::CompileRequest& request) const {
    core::Manifest manifest;
    if (manifestPath.empty() || !core::LoadManifest(manifestPath, manifest)) return;
    // Anything other than "original", a missing key included, becomes "base".
    request.pivot = manifest.Text("pivo", "") == "original" ? "original" : "base";
    const std::vector<std::string>& written = core::CompilerManifestKeys();
    std::set<std::string> dropped(written.begin(), written.end());
    // Parameters of all known behaviours are dropped, not only of the chosen one. Otherwise
    // changing from one behaviour to another would leave the first one's values behind; the values
    // in the form travel in extraKeys instead.
    for (const auto& behaviour : library.behaviours) {
        for (const auto& parameter : behaviour.parameters) dropped.insert(parameter.first);
    }
    const bool unlisted = formProfile == static_cast<int>(library.behaviours.size()) + 1 &&
                          !formUnlistedProfile.empty();
    // The behaviour key is kept only while the form still shows the unknown name. Once the person
    // picks another behaviour, or none, the old one must not come back.
    if (!unlisted) dropped.insert("comportamento");
    for (const auto& [key, value] : manifest.pairs) {
        if (dropped.count(key) == 0) request.keptKeys.emplace_back(key, value);
    }
}

// Builds one request from two starting points. An open source makes a new package in the chosen
// folder, with no id and no replacing; a selected package is rebuilt from the sources kept for it,
// under its own id. The form's values then go on top in both cases.
void AssetEditor::Compile() {
    if (session.Busy() == ImportSession::Stage::Compiling) {
        Say("Compilando: aguarde o fim para compilar de novo.");
        return;
    }
    core::CompileRequest request;
    request.collision = "caixa";
    request.pivot = "base";
    request.keepSources = true;
    request.replace = false;
    const std::vector<std::string> folders = Folders();
    if (sourceOpen) {
        if (session.sources.empty()) {
            Say("Escolha ou arraste um arquivo antes de compilar.");
            return;
        }
        request.sources = session.sources;
        request.libraryFolder = paths.Library();
        if (formFolder > 0 && formFolder < static_cast<int>(folders.size())) {
            const std::string& f = folders[formFolder];
            // Built from a char8_t string so that the folder name is read as UTF-8. On Windows a
            // path made from a plain std::string uses the system code page, which would spoil
            // accented names.
            request.libraryFolder /= fs::path(std::u8string(f.begin(), f.end()));
        }
    } else if (const core::SceneAsset* e = SelectedEntry(); e != nullptr) {
        std::string error;
        if (!controller.SourcesOf(selected, request.sources, request.libraryFolder, error)) {
            Say(error);
            return;
        }
        request.id = e->id;
        request.replace = true;
        // Has to come after the default pivot is set above, because it replaces it with the
        // package's own.
        KeepFromManifest(e->manifestPath, request);
    } else {
        Say("Nada selecionado para compilar.");
        return;
    }
    request.name = formName.empty() ? "Asset" : formName;
    request.assetClass = AssetClasses[std::clamp(formClass, 0, 3)];
    request.options = BudgetOptions();
    request.size = formSize;
    request.collision = core::AssetCollisionId(
        static_cast<core::AssetCollision>(std::clamp<int>(formCollision, 0, 5)));
    const int profiles = static_cast<int>(library.behaviours.size());
    if (formProfile >= 1 && formProfile <= profiles) {
        const auto& behaviour = library.behaviours[formProfile - 1];
        request.extraKeys.emplace_back("comportamento", behaviour.name);
        for (std::size_t i = 0; i < behaviour.parameters.size() && i < formParameters.size(); ++i) {
            if (!formParameters[i].empty()) {
                request.extraKeys.emplace_back(behaviour.parameters[i].first, formParameters[i]);
            }
        }
    }
    // The result comes back later through CollectImports, when the selection or the source may
    // have changed, so what was compiled is noted here. One set of fields is enough because a
    // second compile is refused while one runs. They are filled before the request is moved from.
    compilingPackage = sourceOpen ? -1 : selected;
    compileSources = request.sources;
    compileName = request.name;
    const std::string name = request.name;
    if (!session.Compile(std::move(request))) {
        Say("A fila de compilação está cheia; tente de novo.");
    } else {
        Say("Compilando " + name + "...");
    }
}

// Hands a finished compile to the library, fills the report and decides what to show. There are
// three outcomes: a texture, stored with no catalogue entry; a package written to disk that the
// catalogue did not take, which stays reported as not succeeded; and a package in the library.
void AssetEditor::Delivered(const core::CompileResult& result) {
    // The person may have opened another source while this one compiled. Worked out first, because
    // closing the source empties the session's list.
    const bool sameSource = sourceOpen && session.sources == compileSources;
    const AssetLibraryController::DeliveryResult delivery =
        controller.Deliver(result, compilingPackage);
    reportReady = true;
    reportSucceeded = false;
    reportPackageId = result.id;
    reportCompilerMessage = result.notes;
    reportPackagePath = result.manifestPath;
    reportModelPath = result.modelPath;
    reportTriangles = result.report.triangles;
    reportMeshes = result.report.meshes;
    reportCounts = result.report;
    reportNotes = result.report.notes;
    reportPackageName = compileName;
    reportTime = ClockText();
    reportStoredWithoutEntry = delivery.texture;
    reportRecompiled = compilingPackage >= 0;
    reportCatalogueError.clear();
    reportKeptSources = AssetLibraryController::KeptSources(result.manifestPath);
    GrowThumbBumps();
    const std::string folder = GenericUtf8(result.manifestPath.parent_path());
    if (delivery.texture) {
        reportSucceeded = true;
        if (sameSource) CloseSource();
        Say("Textura guardada em " + folder + ". " + result.notes);
        return;
    }
    if (delivery.index < 0) {
        reportCatalogueError = delivery.error;
        if (compilingPackage < 0) {
            Say("O pacote foi gravado em " + folder +
                ", mas não entrou no catálogo: " + delivery.error);
        } else {
            Say("Compilado, mas não recarregou no catálogo: " + delivery.error);
        }
        return;
    }
    reportSucceeded = true;
    BumpThumb(delivery.index);
    // A recompiled package is selected again, which refills the form from its new manifest. A new
    // package takes the place of its own source, or of whatever package is on show, but a
    // different source opened in the meantime stays in view.
    if (compilingPackage >= 0) {
        Select(delivery.index);
    } else if (sameSource) {
        // Select alone would only hide the source and leave its files in the session.
        ReleasePreview();
        Select(delivery.index);
    } else if (!sourceOpen) {
        Select(delivery.index);
    }
    const int meshes = result.report.meshes;
    Say("Compilado e enviado para a engine: " + result.id + " (" + Dots(result.report.triangles) +
        " triângulos, " + std::to_string(meshes) + (meshes == 1 ? " malha" : " malhas") + "). " +
        (result.notes.empty() ? std::string("Já está na biblioteca do editor de mapas.")
                              : result.notes));
}

// Takes every event waiting in the session, in order, until Poll gives None. This is where work
// queued by SetSource, ReprocessPreview and Compile comes back to the editor.
void AssetEditor::CollectImports() {
    for (;;) {
        ImportSession::Event event = session.Poll();
        if (event.kind == ImportSession::EventKind::None) break;
        needsFrame = true;
        switch (event.kind) {
            case ImportSession::EventKind::SourceWithoutMeshes:
                // An image is read but has no meshes, so no preview follows. The class is switched
                // to texture here, and CanCompile lets it through without a preview.
                if (SourceIsImage()) {
                    formClass = ClassIndex("textura");
                    Say("Imagem lida: " + session.model->name +
                        ". Compile para guardá-la como textura na biblioteca.");
                }
                break;
            case ImportSession::EventKind::SourceFailed:
            case ImportSession::EventKind::PreviewFailed:
                sourceError = event.message;
                SayFailure(event.message);
                break;
            case ImportSession::EventKind::PreviewReady: {
                // Read before SetPreview changes it, so that the message below appears only for
                // the first preview of a source and not after each change of budget.
                const bool hadPreview = renderer.previewLoaded;
                renderer.SetPreview(session.preview);
                sourceError.clear();
                // The form may have moved on while this preview was being made. If it was
                // processed for 20000 triangles and the form now says 15000, the two differ and
                // the budget is marked as changed again.
                if (sourceOpen && (std::lround(formBudget) != session.options.triangleBudget ||
                                   TextureSides[std::clamp(formTexture, 0, 4)] !=
                                       session.options.textureBudget)) {
                    budgetChangedAt = 0.0;
                }
                if (session.model && !hadPreview) {
                    Say("Fonte lida: " + session.model->name + " (" +
                        Dots(session.model->Triangles()) + " triângulos). Ajuste e compile.");
                }
                break;
            }
            case ImportSession::EventKind::Compiled:
                Delivered(event.result);
                break;
            case ImportSession::EventKind::CompileFailed:
                // Names, paths and notes left by an earlier compile are emptied, so that the
                // report does not mix them with this failure.
                reportReady = true;
                reportSucceeded = false;
                reportStoredWithoutEntry = false;
                reportRecompiled = false;
                reportPackageId.clear();
                reportCompilerMessage.clear();
                reportPackagePath.clear();
                reportModelPath.clear();
                reportNotes.clear();
                reportCounts = core::ProcessReport{};
                reportKeptSources.clear();
                reportPackageName = compileName;
                reportCatalogueError = event.message;
                reportTime = ClockText();
                Say("Não compilou: " + event.message);
                break;
            default:
                break;
        }
    }
}

// ---------------------------------------------------------------------------
// Commands

bool AssetEditor::Enabled(Action action) const {
    // Whether a command can be used right now. The state is asked each time and nothing is stored,
    // so the answer holds only until the next change.
    switch (action) {
        case RefreshWorkingFolder:
            return !controller.source_folder.empty();
        case CompilePackage:
            return CanCompile();
        case CancelRead:
            return sourceOpen && session.SourceStage() != ImportSession::Stage::Idle;
        case DeleteSelected:
            if (session.Busy() == ImportSession::Stage::Compiling) return false;
            if (dock.Showing("fontes") || sourceOpen) {
                return folderFile >= 0 &&
                       static_cast<std::size_t>(folderFile) < controller.source_files.size();
            }
            return looseSelected != -1 || SelectedEntry() != nullptr;
        // For a source, there is something to go back to once its model has been read; for a
        // package, once the form differs from its manifest.
        case DiscardAdjustments:
            return sourceOpen ? static_cast<bool>(session.model) : FormDirty();
        case ReleaseSource:
            return !session.sources.empty();
        case Minimize:
            return customFrame;
        default:
            return true;
    }
}

// `subject` is an index whose list depends on `target`: library entries, loose packages or folder
// files. It comes from when the menu was opened, so the removal branches check it against the list
// as it is now. Commands that do not depend on the item go on to Run.
void AssetEditor::RunPopupChoice(Action action, Popup::Target target, int subject) {
    needsFrame = true;
    const auto validEntry = [&] {
        return subject >= 0 && static_cast<std::size_t>(subject) < library.entries.size();
    };
    switch (action) {
        case DeleteSelected: {
            if (subject < 0) break;
            if (target == Popup::LibraryPackage && validEntry()) {
                const core::SceneAsset& e = library.entries[static_cast<std::size_t>(subject)];
                const fs::path folder = e.manifestPath.parent_path();
                if (ConfirmRemoval(folder, "o pacote " + controller.PackageLabel(subject)))
                    RemovePackageFolder(folder);
            } else if (target == Popup::LoosePackage &&
                       static_cast<std::size_t>(subject) < controller.loose_packages.size()) {
                // A copy, since the name and folder are still needed while the package is being
                // removed.
                const core::LibraryPackage p = controller.loose_packages[subject];
                if (ConfirmRemoval(p.folder, "o pacote " + p.name)) RemovePackageFolder(p.folder);
            } else if (target == Popup::FolderFile &&
                       static_cast<std::size_t>(subject) < controller.source_files.size()) {
                const core::SourceFile& f = controller.source_files[subject];
                if (ConfirmRemoval(f.path, "\"" + f.relative + "\"")) {
                    RemoveFolderFile(subject);
                }
            }
            break;
        }
        case ShowItem:
            if (target == Popup::LibraryPackage) {
                Select(subject);
                userChose = true;
            } else if (target == Popup::LoosePackage) {
                looseSelected = subject;
                selected = -1;
                controller.Disarm();
                sourceOpen = false;
            } else if (target == Popup::OpenSource) {
                // Works because Select leaves the source's files in the session; only the view
                // goes back to it.
                sourceOpen = true;
                selected = -1;
            }
            break;
        case CopyText:
            core::platform::SetClipboardText(popup.copy);
            Say("Copiado: " + popup.copy);
            break;
        case OpenAsSource:
            if (target == Popup::FolderFile) OpenFolderFile(subject);
            break;
        default:
            Run(action);
            break;
    }
}

// Carries out a command from the table. It can be reached without asking Enabled first, so
// commands that need something, such as a working folder or a source to compile, check again and
// tell the person why nothing happened.
void AssetEditor::Run(Action action) {
    needsFrame = true;
    static constexpr float kScales[6] = {1.0f, 1.1f, 1.25f, 1.5f, 1.75f, 2.0f};
    switch (action) {
        case ImportModel:
            PickSource(false);
            break;
        case ImportImage:
            PickSource(true);
            break;
        case ChooseFolder:
            PickSourceFolder();
            break;
        case RefreshWorkingFolder: {
            if (controller.source_folder.empty()) {
                Say("Escolha uma pasta de trabalho primeiro (Arquivo > Escolher pasta de "
                    "trabalho).");
                break;
            }
            RefreshFolder();
            dock.Show("fontes");
            Say(std::to_string(controller.source_files.size()) + " arquivos em " +
                core::Utf8Of(controller.source_folder) + ".");
            break;
        }
        case RereadLibrary: {
            const int added = controller.Rescan();
            GrowThumbBumps();
            // The manifest may have changed on disk, so the form is read again, but not over
            // adjustments the person has yet to compile.
            if (const core::SceneAsset* e = SelectedEntry(); e != nullptr && !FormDirty()) {
                FillFormFromManifest(*e);
            }
            renderer.ForgetPhotos();
            Say("Biblioteca relida: " + std::to_string(added) +
                (added == 1 ? " pacote novo." : " pacotes novos."));
            break;
        }
        case CompilePackage:
            if (CanCompile()) {
                Compile();
            } else {
                Say(CompileDisabledReason());
            }
            break;
        case Quit:
            requestClose = true;
            break;
        case CancelRead:
            // Shares the way out with the Escape handling instead of cancelling the read on its
            // own.
            Escape();
            break;
        case DeleteSelected:
            ArmSelectedRemoval();
            break;
        case DiscardAdjustments:
            if (sourceOpen) {
                ResetForm();
            } else if (const core::SceneAsset* e = SelectedEntry(); e != nullptr) {
                FillFormFromManifest(*e);
            }
            break;
        case ReleaseSource:
            ReleasePreview();
            Say("Fonte solta; nada foi gravado.");
            // With the source gone and no package selected there would be nothing on show. If a
            // package is already selected, it stays.
            if (selected == -1) SelectFirstPackage();
            break;
        case ResetCamera:
            orbitYaw = 0.6f;
            orbitPitch = 0.35f;
            orbitZoom = 1.0f;
            break;
        case ToggleCollider:
            showCollider = !showCollider;
            break;
        case ToggleLibrary:
            dock.Toggle("biblioteca");
            break;
        case ToggleSources:
            dock.Toggle("fontes");
            break;
        case ToggleProperties:
            dock.Toggle("propriedades");
            break;
        case ToggleTasks:
            dock.Toggle("tarefas");
            break;
        case ToggleLog:
            dock.Toggle("log");
            break;
        case RestoreLayout:
            dock.Restore();
            Say("Layout restaurado.");
            break;
        case EnlargeStage:
            dock.focusMode = !dock.focusMode;
            break;
        case Scale100:
        case Scale110:
        case Scale125:
        case Scale150:
        case Scale175:
        case Scale200:
            // Relies on the six Scale actions being consecutive and in the order of kScales:
            // Scale125 is two after Scale100, so it takes kScales[2], 1.25. A new scale needs its
            // place in both.
            SetUserScale(kScales[action - Scale100]);
            break;
        case Fullscreen:
            requestFullscreen = true;
            break;
        case Minimize:
            requestMinimize = true;
            break;
        case ShowShortcuts:
            dialog = 1;
            break;
        case ShowFormats:
            dialog = 2;
            break;
        case ShowAbout:
            dialog = 3;
            break;
        default:
            break;
    }
}

}  // namespace quorin::editor
