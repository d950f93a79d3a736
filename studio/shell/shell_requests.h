#pragma once
// Requests the editor's commands leave for the shell: start the asset studio,
// show a path in the file manager, record or watch a match. Each is cleared
// when handled and reports through the editor's status text.

#include <filesystem>
#include <string>

namespace quorin::authoring {
class WorldSession;
}

namespace quorin::core {
class PlayProcess;
class World;
}  // namespace quorin::core

namespace quorin::editor {

class MapEditor;

struct ShellPlaces {
    std::filesystem::path programFolder;  // where the asset studio lies
    std::filesystem::path workingFolder;  // the project's folder
    std::filesystem::path replaysFolder;
};

// "quorin_asset_studio.exe" beside the editor, on the asked asset when there is one.
void StartAssetStudio(MapEditor& editor, const ShellPlaces& places);
// Windows: Explorer from %WINDIR% with "/select," and the path in quotes;
// elsewhere the desktop opener on the folder that holds the path.
void RevealPath(MapEditor& editor);
// A recording or a watch request; a recording whose map does not save stops
// there, as the test run does, instead of playing the old file.
void RunReplayRequest(MapEditor& editor, core::World& world, core::PlayProcess& play,
                      const ShellPlaces& places);

// The loop's close step. `windowClose` is the window's own close request,
// `terminated` a SIGTERM (a logout or shutdown, which kills the program a
// few seconds later); the editor's commands (the title bar's close button,
// Arquivo > Sair, the palette's "Sair") leave theirs in its requests. Under
// automation any of them ends the run; interactively each one goes to the
// leave question, so unsaved work is never dropped by the way out that was
// taken, and a SIGTERM first writes the recovery checkpoint, since nobody
// may be there to answer. True when the loop ends now.
bool TakeCloseRequests(MapEditor& editor, core::World& world, bool windowClose, bool terminated,
                       bool automation);

// The first free "<base>.qrnworld", "<base>_2.qrnworld" ... up to 999 in
// `folder`; `number` is 1 for the plain name; empty when all are taken.
std::filesystem::path FreeWorldFolder(const std::filesystem::path& folder, const std::string& base,
                                      int& number);
// A new partitioned world of 5 x 5 cells of 256 m, or the open map converted
// into one, beside the open map; then asks to open it.
void RunWorldRequests(MapEditor& editor, core::World& world, authoring::WorldSession& session);

}  // namespace quorin::editor
