#pragma once
// The editor's own per-project preferences beside the maps ("editor.settings":
// interface scale, custom frame, dock layout, intro; "editor.graphics.settings":
// the quality profile, with the project's "graphics.settings" as fallback), and
// the launcher's picture of the project left at exit. Main thread only.

#include <cstdint>
#include <filesystem>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "core/foundation/durable_write.h"
#include "core/foundation/regular_file.h"
#include "core/platform/project_paths.h"
#include "core/render/quality_profile.h"
#include "core/rhi/image.h"
#include "core/rhi/types.h"

namespace quorin::core {
class Renderer;
class WorldRuntime;
class WorldStreamer;
}  // namespace quorin::core

namespace quorin::editor {

class MapEditor;

// "editor.settings" in the project's maps folder.
std::filesystem::path EditorSettingsFile(const core::ProjectPaths& paths);

// A settings file that stood at its path at start but was not read: it could
// not be opened or read (a file a `sudo` run left behind), or it was no
// regular file, or far too large. The run goes on with the defaults and
// writes, renames and removes nothing at that path: what the person kept
// there is not lost to a guess.
struct PassedOverFile {
    std::filesystem::path file;
    core::FileReadState state = core::FileReadState::Unreadable;
    bool noPermission = false;  // unreadable because its user may not read it
    std::string refusal;        // one sentence naming the file and why
};
// What the start tells of `file` read as `state`: nothing (false) for a file
// read or missing.
bool PassOver(const std::filesystem::path& file, core::FileReadState state, std::uint64_t limit,
              std::string_view why, PassedOverFile& out);
// The entry for `file`, or null when the run may write it.
const PassedOverFile* FindPassedOver(const std::vector<PassedOverFile>& passedOver,
                                     const std::filesystem::path& file);

// Reads the settings into the editor: a scale in 0..4 replaces its scale
// setting, the stored custom-frame value is dropped (the custom frame is
// always on afterwards), the dock starts from its default layout and takes
// the stored one, and the keyword pairs set the intro and the relative-scale
// mark. Whatever could not be read keeps the editor's value. True when the
// scale is a legacy absolute one (no relative mark, above 0).
bool ReadEditorSettings(std::istream& in, MapEditor& editor);
// A scale, a frame flag, the dock's line and a few keyword lines: a file far
// past this is no settings file, and is not read whole.
inline constexpr std::uint64_t kEditorSettingsSizeLimit = 1024 * 1024;

// The same from a file; a missing file reads as empty, and so does one that
// could not be read, is no regular file (a folder, a FIFO, a device: never
// opened) or is over kEditorSettingsSizeLimit, which a warning line names and
// `refused` (when given) reports: such a file is not written over at exit.
// `notice` (when given) gets the sentences the window shows for it, empty
// when the file was read or missing.
bool ReadEditorSettingsFile(const std::filesystem::path& file, MapEditor& editor,
                            bool* refused = nullptr, std::string* notice = nullptr);

// A scale stored absolute by older versions, seen on a monitor of that DPI
// scale: 0 (follow the monitor) when it is within 4 % of the monitor's own,
// else the nearest eighth of the relative scale within 1..2.5.
float RelativeScaleOf(float storedScale, float monitorScale);

// The file's text with line feeds; the durable write turns them into CR LF.
std::string EditorSettingsText(const MapEditor& editor);
core::WriteResult WriteEditorSettings(const std::filesystem::path& file, const MapEditor& editor);

// "editor.graphics.settings" beside "editor.settings".
std::filesystem::path EditorGraphicsFile(const core::ProjectPaths& paths);

// The profile an interactive start uses and the file the graphics dialog saves
// it to: the editor's own file when it reads, else the project's file (also the
// save target then); neither leaves the level-2 preset. A file of the two that
// stands there but was not read is in `passedOver`, named in a warning line
// and in `notice` for the window, and the run writes nothing over it.
struct StartQuality {
    core::QualityProfile profile;
    std::filesystem::path savePath;
    std::vector<PassedOverFile> passedOver;
    std::string notice;
};
StartQuality LoadStartQuality(const core::ProjectPaths& paths);

// A profile the graphics dialog changed: applied to each target given, the
// window's vsync flag and the frame-rate limit follow the renderer's
// settings, and the profile is saved to `savePath`; an empty path (the
// unattended runs) saves nothing, and neither does a path in `passedOver`.
// False, with the notice appended to the status line, when the save failed
// or was refused.
bool ApplyGraphicsChange(const core::QualityProfile& profile, core::Renderer* renderer,
                         core::WorldRuntime* runtime, core::WorldStreamer* streamer,
                         const std::filesystem::path& savePath, std::string& status,
                         const std::vector<PassedOverFile>& passedOver = {});

// The launcher's picture of a project: 384 x 216.
inline constexpr int kThumbnailWidth = 384;
inline constexpr int kThumbnailHeight = 216;

// The centred 16:9 part of a width x height picture, in whole pixels.
struct ThumbnailCrop {
    int left = 0, top = 0, width = 0, height = 0;
};
ThumbnailCrop ThumbnailCropFor(int width, int height);

// The thumbnail of a view target's read-back pixels (rows from the bottom):
// flipped, cut to the centred 16:9 part and resampled to 384 x 216, as RGBA8.
// Empty (null data) when the picture is not wider than 15 or not taller than
// 8 pixels, or cannot be converted. The caller frees the result.
Image ProjectThumbnailImage(const Image& readBack);

// Makes the file's folder and writes the thumbnail of `readBack` there as a
// PNG. A picture too small or an empty path writes nothing and returns true;
// a failed write logs the warning and returns false.
bool WriteProjectThumbnail(const Image& readBack, const std::filesystem::path& file);
// The same from the view target, read back from the GPU; nothing happens
// without a texture or when it cannot be read back.
bool SaveProjectThumbnail(const RenderTexture& target, const std::filesystem::path& file);

}  // namespace quorin::editor
