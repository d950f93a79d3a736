#pragma once
// Requests the editor's commands leave for the shell: start the asset studio,
// show a path in the file manager, record or watch a match, and where the
// window goes when it leaves full screen. Each is cleared when handled and
// reports through the editor's status text.

#include <filesystem>
#include <string>

#include "core/foundation/math_types.h"
#include "ui/window_frame.h"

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

// Where the window lies when it is neither full screen nor maximised: inside
// the work area of its monitor, so that its title bar, close button and
// status bar stay within reach. Rectangles are in screen pixels, position and
// size of the window's client area.

// The working size centred on the area; a side larger than the area's takes
// the area's side.
Rectangle CentredInArea(int width, int height, const Rectangle& area);
// The window moved, and shrunk where it is larger than the area, until it
// lies inside the area; a window already inside keeps its rectangle.
Rectangle FittedInArea(const Rectangle& window, const Rectangle& area);

// The frame's normal rectangle, the one full screen returns to: the working
// size centred on the work area of the window's monitor. For the start,
// whose first full screen would otherwise remember the splash's corner.
void UseWorkingRectangle(WindowFrame& frame, int width, int height);
// After a switch of the frame: a window that has just left full screen into
// its normal rectangle is fitted into its monitor's work area when it does
// not lie inside it, and that becomes its normal rectangle. Nothing while
// full screen or maximised.
void KeepNormalWindowInWorkArea(WindowFrame& frame, bool customFrame);

// The first free "<base>.qrnworld", "<base>_2.qrnworld" ... up to 999 in
// `folder`; `number` is 1 for the plain name; empty when all are taken.
std::filesystem::path FreeWorldFolder(const std::filesystem::path& folder, const std::string& base,
                                      int& number);
// A new partitioned world of 5 x 5 cells of 256 m, or the open map converted
// into one, beside the open map; then asks to open it.
void RunWorldRequests(MapEditor& editor, core::World& world, authoring::WorldSession& session);

}  // namespace quorin::editor
