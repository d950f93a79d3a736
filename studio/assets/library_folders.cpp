// The library's folders as the content panel organises them: a new folder,
// a renamed folder or package, the selection moved into a folder and every
// asset of a folder selected. Disk work belongs to the asset library; this
// decides when it runs and what the person is told. Asset ids never change.

#include "asset_pipeline/asset_edits.h"
#include "asset_pipeline/asset_library.h"
#include "core/foundation/path_text.h"
#include "studio/assets/library.h"
#include "studio/map_editor.h"

namespace quorin::editor {

bool EditorFiles::CreateLibraryFolder(const std::filesystem::path& parent, const std::string& name,
                                      std::string& error) const {
    return core::CreateLibraryFolder(parent, name, error);
}

// Compares the paths as text, without touching the disk or resolving links. Below root "a/lib",
// the folder "a/lib/x/./y" gives "x/y". The root itself and a folder outside it both give an empty
// string, so callers cannot tell those two apart.
std::string EditorFiles::RelativeFolder(const std::filesystem::path& folder,
                                        const std::filesystem::path& root) const {
    const std::filesystem::path relative =
        folder.lexically_normal().lexically_relative(root.lexically_normal());
    std::string joined;
    for (const std::filesystem::path& part : relative) {
        const std::string text = core::Utf8Of(part);
        if (text.empty() || text == ".") continue;
        // One step upwards means the folder lies outside the root, so the whole result is dropped.
        if (text == "..") return {};
        // Joined with '/' on each platform, the separator CommitFolderName looks for when it
        // replaces a path's last part.
        if (!joined.empty()) joined += '/';
        joined += text;
    }
    return joined;
}

// Turns a row of the category list into a library folder's path. The first three rows, rows out of
// range and categories missing from assets.folders give an empty string, which callers read as
// "not a folder".
std::string MapEditor::LibraryFolderAt(const EditorContext& ctx, int row) const {
    const core::AssetLibrary& assets = ctx.Assets();
    const std::vector<std::string> list = CategoryList(assets);
    if (row < 3 || row >= static_cast<int>(list.size())) return {};
    const std::string& text = list[static_cast<std::size_t>(row)];
    for (const std::string& folder : assets.folders) {
        if (folder == text) return text;
    }
    return {};
}

// New folders are created inside the open folder, or at the library's root when the open row is
// not a library folder.
std::filesystem::path MapEditor::FolderDirectory(const EditorContext& ctx) const {
    const std::filesystem::path root = ctx.Assets().LibraryFolder();
    const std::string open = LibraryFolderAt(ctx, library.category);
    return open.empty() ? root : root / core::PathFromUtf8(open);
}

namespace {

// The new folder's path below the library root, or the bare name.
std::string NewFolderPath(const EditorFiles& files, const std::filesystem::path& directory,
                          const std::filesystem::path& root, const std::string& name) {
    // With "arvores" open and the name "pinheiros" this gives "arvores/pinheiros", the form in
    // which SelectCategory and MoveSelectedAssets receive folders.
    const std::string relative = files.RelativeFolder(directory / core::PathFromUtf8(name), root);
    return relative.empty() ? name : relative;
}

}  // namespace

void MapEditor::CreateFolder(EditorContext& ctx) {
    core::AssetLibrary& assets = ctx.Assets();
    const std::filesystem::path directory = FolderDirectory(ctx);
    std::string error;
    // A failure leaves the name field open with its text, so the person can correct it and try
    // again.
    if (!files.CreateLibraryFolder(directory, library.folderName, error)) {
        status = error;
        return;
    }
    library.folderNameOpen = false;
    // The library has to read the disk again before the new folder is selected by its path.
    assets.Refresh();
    SelectCategory(ctx,
                   NewFolderPath(files, directory, assets.LibraryFolder(), library.folderName));
    status =
        "Pasta criada: arraste assets da biblioteca para ela, ou selecione com Ctrl e use "
        "Mover para.";
}

// One name field serves four tasks, told apart by libraryNameMode: rename a folder, create one for
// the selection, rename a package, or else plainly create. In the first three an error returns
// with field and mode untouched for another try, and success resets both.
void MapEditor::CommitFolderName(EditorContext& ctx) {
    core::AssetLibrary& assets = ctx.Assets();
    const std::string name = library.folderName;
    switch (libraryNameMode) {
        case 1: {
            std::string error;
            const std::string target = libraryNameTarget;
            if (!assets.RenameFolder(target, name, error)) {
                status = error;
                return;
            }
            // The typed name replaces the last part of the path: "a/b/c" renamed to "d" becomes
            // "a/b/d", while a top folder "c" simply becomes "d".
            const std::size_t slash = target.rfind('/');
            const std::string renamed =
                slash == std::string::npos ? name : target.substr(0, slash + 1) + name;
            library.folderNameOpen = false;
            libraryNameMode = 0;
            SelectCategory(ctx, renamed);
            status = "Pasta renomeada: " + renamed +
                     ". Os assets dela continuam com o mesmo id, e o mapa não muda.";
            return;
        }
        case 2: {
            const std::filesystem::path directory = FolderDirectory(ctx);
            std::string error;
            if (!files.CreateLibraryFolder(directory, name, error)) {
                status = error;
                return;
            }
            library.folderNameOpen = false;
            libraryNameMode = 0;
            assets.Refresh();
            const std::string folder =
                NewFolderPath(files, directory, assets.LibraryFolder(), name);
            // The move comes first because MoveSelectedAssets may reselect the folder that was
            // open before. Selecting the new folder afterwards makes it the one that stays open.
            MoveSelectedAssets(ctx, folder);
            SelectCategory(ctx, folder);
            return;
        }
        case 3: {
            const int index = AssetIndex(assets, libraryNameTarget);
            // The package left the library while its name was being typed. The field closes and
            // the status is left alone.
            if (index < 0) {
                library.folderNameOpen = false;
                libraryNameMode = 0;
                return;
            }
            // Copied before the rename, which changes the entry's name. The entry is fetched again
            // afterwards, and the message relies on the index still meaning the same asset.
            const std::string oldName = assets.entries[static_cast<std::size_t>(index)].name;
            std::string error;
            if (!assets.RenamePackage(index, name, error)) {
                status = error;
                return;
            }
            library.folderNameOpen = false;
            libraryNameMode = 0;
            const core::SceneAsset& entry = assets.entries[static_cast<std::size_t>(index)];
            status = oldName + " agora se chama " + entry.name + ". O id (" + entry.id +
                     ") fica, e o mapa não muda.";
            return;
        }
        default:
            CreateFolder(ctx);
            return;
    }
}

// Replaces the selection with the folder's assets, leaving out retired entries and those without
// an id. An empty result also ends the selecting mode.
void MapEditor::SelectFolderAssets(EditorContext& ctx, const std::string& folder) {
    const core::AssetLibrary& assets = ctx.Assets();
    library.selected.clear();
    for (const core::SceneAsset& entry : assets.entries) {
        if (entry.retired || entry.id.empty()) continue;
        if (InFolder(entry.category, folder)) library.selected.push_back(entry.id);
    }
    librarySelecting = !library.selected.empty();
    const std::size_t n = library.selected.size();
    status = n == 0 ? "A pasta " + folder + " não tem assets."
                    : std::to_string(n) + " assets de " + folder +
                          " selecionados: arraste para outra pasta ou use Mover para.";
}

// Moves what it can and reports the rest in one status line. An empty folder name or selection
// returns without changing the status.
void MapEditor::MoveSelectedAssets(EditorContext& ctx, const std::string& folder) {
    if (folder.empty() || library.selected.empty()) return;
    core::AssetLibrary& assets = ctx.Assets();
    // The open row is remembered by its text, since moving packages can change the list and with
    // it the row numbers.
    const std::vector<std::string> before = CategoryList(assets);
    const std::string open =
        library.category >= 0 && static_cast<std::size_t>(library.category) < before.size()
            ? before[static_cast<std::size_t>(library.category)]
            : std::string();
    const std::filesystem::path destination = assets.LibraryFolder() / core::PathFromUtf8(folder);
    int moved = 0, game = 0;
    std::vector<std::string> errors;
    for (const std::string& id : library.selected) {
        // Looked up for each id in turn, because a move may reorder the entries. Ids no longer in
        // the library are passed over and not reported.
        const int index = AssetIndex(assets, id);
        if (index < 0) continue;
        if (!assets.InLibrary(index)) {
            ++game;
            continue;
        }
        std::string error;
        if (assets.MovePackage(index, destination, error)) {
            ++moved;
        } else {
            errors.push_back(error);
        }
    }
    if (library.category >= 3) SelectCategory(ctx, open);
    // One success clears the whole selection, including assets that stayed behind. If nothing
    // moved, it is kept, ready for another folder.
    if (moved > 0) {
        library.selected.clear();
        librarySelecting = false;
        status = std::to_string(moved) + (moved == 1 ? " asset em " : " assets em ") + folder + ".";
    } else {
        status = "Nenhum asset foi movido.";
    }
    if (game > 0) {
        status += " " + std::to_string(game) +
                  (game == 1 ? " é do jogo e fica onde está." : " são do jogo e ficam onde estão.");
    }
    if (!errors.empty()) {
        // Quotes the first error and counts the others: three errors end in "(e mais 2)".
        status += " " + errors.front();
        if (errors.size() > 1) status += " (e mais " + std::to_string(errors.size() - 1) + ")";
    }
}

}  // namespace quorin::editor
