/*
 * Keeps the editor's preferences and graphics profile as small text files, and turns the last view
 * into the project's thumbnail. A file's read state goes through PassOver, which builds an entry
 * only when something stood at the path and was not read. For graphics, those entries return to
 * ApplyGraphicsChange, where they block a save to the same path. The preferences have no keys for
 * their first lines, so the reader and the writer must keep the same order. The thumbnail
 * functions nest: GPU texture, read-back pixels, finished picture, file.
 */
#include "studio/shell/editor_settings.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <locale>
#include <sstream>
#include <string_view>
#include <system_error>

#include "core/foundation/path_text.h"
#include "core/foundation/regular_file.h"
#include "core/platform/frame_pacing.h"
#include "core/platform/log.h"
#include "core/platform/paths.h"
#include "core/platform/window.h"
#include "core/render/renderer.h"
#include "core/rhi/api.h"
#include "core/rhi/image_draw.h"
#include "core/rhi/image_edit.h"
#include "studio/map_editor.h"
#include "studio/shell/host.h"

namespace quorin::editor {

namespace {

// Both comparisons are strict, so 16 x 9 is the smallest picture accepted. From that size up,
// ThumbnailCropFor gives at least 16 x 9 pixels, never an empty crop.
constexpr int kSmallestWidth = 15, kSmallestHeight = 8;  // not larger: no thumbnail

bool ThumbnailWanted(int width, int height) {
    return width > kSmallestWidth && height > kSmallestHeight;
}

// A graphics file is a few lines of numbers.
constexpr std::uint64_t kGraphicsSizeLimit = 1024 * 1024;

}  // namespace

std::filesystem::path EditorSettingsFile(const core::ProjectPaths& paths) {
    return paths.Maps() / "editor.settings";
}

bool PassOver(const std::filesystem::path& file, core::FileReadState state, std::uint64_t limit,
              std::string_view why, PassedOverFile& out) {
    // Returns before touching `out`, so a caller may look at the entry only after true.
    if (state == core::FileReadState::Read || state == core::FileReadState::Missing) return false;
    out = PassedOverFile{};
    out.file = file;
    out.state = state;
    if (state == core::FileReadState::Unreadable) {
        // The usual reason a settings file will not open is one a `sudo` run
        // left behind, and the shared reader's words name it.
        out.refusal = core::FileReadRefusal(file, state, limit);
#ifndef _WIN32
        // The one cause it names on this system is a missing read permission.
        out.noPermission = !core::UnreadableCause(file).empty();
#endif
    } else {
        // `why` is used only here: a remark on how short the file should be would not explain one
        // that cannot be opened.
        out.refusal = core::FileReadRefusal(file, state, limit, why);
    }
    return true;
}

const PassedOverFile* FindPassedOver(const std::vector<PassedOverFile>& passedOver,
                                     const std::filesystem::path& file) {
    if (file.empty()) return nullptr;
    for (const PassedOverFile& entry : passedOver) {
        // Paths are compared as written, without asking the disk, so another spelling of the same
        // file does not match. The pointer leads into the caller's vector and lasts only until
        // that vector changes.
        if (entry.file == file) return &entry;
    }
    return nullptr;
}

bool ReadEditorSettings(std::istream& in, MapEditor& editor) {
    // The file is written with the classic locale; a process locale with a
    // decimal comma must not change how it reads back.
    in.imbue(std::locale::classic());
    double scale = 0.0;
    // A number out of range, such as 7, is consumed and ignored, and reading goes on. Text that is
    // no number fails the stream, and then the frame flag and the keyword pairs are not read
    // either.
    if (in >> scale && scale >= 0.0 && scale <= 4.0) {
        editor.uiScaleSetting = static_cast<float>(scale);
    }
    int storedFrame = 0;
    // The flag is read only to get past it. Dropping the rest of its line leaves the stream at the
    // start of the dock's text.
    if (in >> storedFrame) in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');

    // Replaced before the stored layout is read, so nothing of an earlier dock remains when the
    // stream holds none.
    editor.dock = tk::DockLayout{};
    editor.InitDock();
    editor.dock.Read(in);

    bool relative = false;
    std::string word;
    int value = 0;
    // An unknown word is skipped together with its number, so a new keyword needs an integer value
    // to leave the later pairs readable. A value that is no integer ends the loop.
    while (in >> word >> value) {
        if (word == "escala-relativa") {
            // The word alone is the mark; its number is not looked at.
            relative = true;
        } else if (word == "abertura") {
            editor.introSetting = value != 0;
        }
    }
    // Whatever the file said, the editor draws its own frame.
    editor.customFrameSetting = true;
    return !relative && editor.uiScaleSetting > 0.0f;
}

bool ReadEditorSettingsFile(const std::filesystem::path& file, MapEditor& editor, bool* refused,
                            std::string* notice) {
    // Read before the window opens: a FIFO in its place would keep the
    // window from ever showing, so only a regular file is opened. What is
    // not read reads as empty, and the defaults stand.
    const core::FileRead read = core::ReadRegularFile(file, kEditorSettingsSizeLimit);
    PassedOverFile passed;
    const bool passedOver = PassOver(file, read.state, kEditorSettingsSizeLimit,
                                     "as preferências têm poucas linhas", passed);
    // Both optional outputs are set on every call, so a value from an earlier read does not
    // linger.
    if (refused != nullptr) *refused = passedOver;
    if (notice != nullptr) notice->clear();
    if (passedOver) {
        core::platform::LogMessage(
            core::platform::LogLevel::Warning,
            "EDITOR: %s O editor segue com os valores padrão e não grava por cima dele.",
            passed.refusal.c_str());
        if (notice != nullptr) {
            *notice = passed.refusal +
                      " As preferências do editor valem só nesta sessão e não são gravadas por "
                      "cima dele.";
        }
    }
    // Parsed even after a refusal, because ReadEditorSettings also sets up the default dock and
    // turns the custom frame on.
    std::istringstream in(read.bytes);
    return ReadEditorSettings(in, editor);
}

// `monitorScale` must be above 0. Stored 2.0 on a 1.5 monitor gives 1.333, then 10.67 eighths,
// rounded to 11: 1.375. Stored 1.0 on a 2.0 monitor gives 0.5, raised to 1.0. A ratio of 1.05 lies
// outside the 4 % band and becomes a fixed 1.0, not 0.
float RelativeScaleOf(float storedScale, float monitorScale) {
    const float s = storedScale / monitorScale;
    if (std::fabs(s - 1.0f) < 0.04f) return 0.0f;
    return std::clamp(std::round(8.0f * s) / 8.0f, 1.0f, 2.5f);
}

std::string EditorSettingsText(const MapEditor& editor) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    // The frame flag must stay on the second line although its value is dropped on reading: the
    // reader finds it by position.
    out << editor.uiScaleSetting << '\n' << (editor.customFrameSetting ? 1 : 0) << '\n';
    editor.dock.Write(out);
    // Written every time, so the next ReadEditorSettings returns false and the scale is not taken
    // for an absolute one again.
    out << "escala-relativa 1\n"
        << "abertura " << (editor.introSetting ? 1 : 0) << '\n';
    return out.str();
}

core::WriteResult WriteEditorSettings(const std::filesystem::path& file, const MapEditor& editor) {
    return core::WriteFileDurably(file, EditorSettingsText(editor), core::FileEncoding::Text);
}

std::filesystem::path EditorGraphicsFile(const core::ProjectPaths& paths) {
    return paths.Maps() / "editor.graphics.settings";
}

StartQuality LoadStartQuality(const core::ProjectPaths& paths) {
    StartQuality start;
    // Set before either load, as the profile to fall back on.
    start.profile = core::QualityProfile::For(core::QualityLevel(2));
    start.savePath = paths.GraphicsSettings();
    // Says why a file of the two was passed over, in the log and to the window.
    const auto passOver = [&start](const std::filesystem::path& file, core::FileReadState state,
                                   const char* consequence) {
        PassedOverFile passed;
        if (!PassOver(file, state, kGraphicsSizeLimit, "um perfil tem cinco linhas", passed))
            return;
        // Built before `passed` is moved into the list below, which would take its refusal text
        // away.
        const std::string said = passed.refusal + " " + consequence;
        core::platform::LogMessage(core::platform::LogLevel::Warning, "EDITOR: %s", said.c_str());
        if (!start.notice.empty()) start.notice += ' ';
        start.notice += said;
        start.passedOver.push_back(std::move(passed));
    };
    const std::filesystem::path own = EditorGraphicsFile(paths);
    core::FileReadState read = core::FileReadState::Missing;
    // Success ends here, so the project's file is neither read nor reported when the editor's own
    // one serves.
    if (core::LoadQualityProfile(own, start.profile, read)) {
        start.savePath = own;
        return start;
    }
    // Must come before the second load, which overwrites `read`.
    passOver(own, read, "O editor não grava por cima dele nesta sessão.");
    core::LoadQualityProfile(paths.GraphicsSettings(), start.profile, read);
    // With this file passed over too, `savePath` names an entry of the list, and
    // ApplyGraphicsChange then refuses each save.
    passOver(paths.GraphicsSettings(), read,
             "Os gráficos valem só nesta sessão e não são gravados por cima dele.");
    return start;
}

bool ApplyGraphicsChange(const core::QualityProfile& profile, core::Renderer* renderer,
                         core::WorldRuntime* runtime, core::WorldStreamer* streamer,
                         const std::filesystem::path& savePath, std::string& status,
                         const std::vector<PassedOverFile>& passedOver) {
    // Comes first because the vsync flag and the frame limit below are taken from the renderer's
    // options.
    ApplyQualityTo(profile, renderer, runtime, streamer);
    if (renderer != nullptr) {
        if (renderer->options.vsync) {
            core::platform::AddWindowFlags(core::platform::window_flag::VSync);
        } else {
            core::platform::RemoveWindowFlags(core::platform::window_flag::VSync);
        }
        core::platform::LimitFrameRate(renderer->options.frameLimit);
    }
    if (savePath.empty()) return true;
    // A notice about a settings file joins what the line says; a run of
    // failed changes says it once.
    const auto tell = [&status](const std::string& notice) {
        // Only the end of the line is compared, so the notice is added again once other text
        // follows it.
        if (!status.ends_with(notice)) status += notice;
    };
    // Looked up before saving, so a passed-over file is not touched; the change itself is already
    // in effect.
    if (const PassedOverFile* kept = FindPassedOver(passedOver, savePath)) {
        tell(" Gráficos aplicados só nesta sessão, sem gravar. " + kept->refusal);
        return false;
    }
    if (!core::SaveQualityProfile(savePath, profile)) {
        tell(" Não foi possível salvar os gráficos.");
        return false;
    }
    return true;
}

// The side in excess is cut and fractions are rounded down. 1920 x 1000 gives width 1777 (from
// 1777.8), height 1000, left 71 (from 71.5) and top 0. 1000 x 1000 gives 1000 x 562 with top 219.
ThumbnailCrop ThumbnailCropFor(int width, int height) {
    const double w = width, h = height;
    ThumbnailCrop crop;
    crop.width = static_cast<int>(std::floor(std::min(w, 16.0 * h / 9.0)));
    crop.height = static_cast<int>(std::floor(std::min(h, 9.0 * w / 16.0)));
    crop.left = static_cast<int>(std::floor((w - crop.width) / 2.0));
    crop.top = static_cast<int>(std::floor((h - crop.height) / 2.0));
    return crop;
}

Image ProjectThumbnailImage(const Image& readBack) {
    if (readBack.data == nullptr || !ThumbnailWanted(readBack.width, readBack.height)) {
        return Image{};
    }
    // All the work is done on a copy; `readBack` stays unchanged and still belongs to the caller.
    Image image = core::CopyImage(readBack);
    if (image.data == nullptr) return Image{};
    // A float or 16-bit view target still gives an ordinary 8-bit picture.
    core::ConvertImage(&image, core::PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
    // The format is the test of whether the conversion worked.
    if (image.format != core::PIXELFORMAT_UNCOMPRESSED_R8G8B8A8) {
        core::FreeImage(image);
        return Image{};
    }
    // Flipped before the crop, so that `top` counts from the upper edge of the upright picture.
    core::FlipImageVertically(&image);
    const ThumbnailCrop crop = ThumbnailCropFor(image.width, image.height);
    core::CropImage(&image,
                    Rectangle{static_cast<float>(crop.left), static_cast<float>(crop.top),
                              static_cast<float>(crop.width), static_cast<float>(crop.height)});
    core::ResizeImage(&image, kThumbnailWidth, kThumbnailHeight);
    // Checked so that a failed crop or resize does not pass on a picture of another size.
    if (image.data == nullptr || image.width != kThumbnailWidth ||
        image.height != kThumbnailHeight) {
        core::FreeImage(image);
        return Image{};
    }
    return image;
}

bool WriteProjectThumbnail(const Image& readBack, const std::filesystem::path& file) {
    // Tested here as well because ProjectThumbnailImage returns an empty image both for a small
    // picture and for a failure, and only the failure should warn.
    if (file.empty() || readBack.data == nullptr ||
        !ThumbnailWanted(readBack.width, readBack.height)) {
        return true;
    }
    Image thumbnail = ProjectThumbnailImage(readBack);
    bool saved = false;
    if (thumbnail.data != nullptr) {
        // Not examined: if the folder could not be made, the save below fails and is reported
        // there.
        std::error_code error;
        std::filesystem::create_directories(file.parent_path(), error);
        const std::string narrow = core::NarrowFilePath(file);
        saved = !narrow.empty() && core::SaveImageFile(thumbnail, narrow.c_str());
    }
    core::FreeImage(thumbnail);
    if (!saved) {
        core::platform::LogMessage(core::platform::LogLevel::Warning,
                                   "EDITOR: a miniatura do projeto nao foi gravada");
    }
    return saved;
}

bool SaveProjectThumbnail(const RenderTexture& target, const std::filesystem::path& file) {
    const Texture& texture = target.texture;
    // Tested before the read-back, so a skipped thumbnail costs no transfer from the GPU.
    if (texture.id == 0 || !ThumbnailWanted(texture.width, texture.height) || file.empty()) {
        return true;
    }
    Image readBack = core::rhi::ReadTexture(texture);
    if (readBack.data == nullptr) return true;
    const bool saved = WriteProjectThumbnail(readBack, file);
    // WriteProjectThumbnail only borrows the pixels, so they are freed here whether or not it
    // saved.
    core::FreeImage(readBack);
    return saved;
}

}  // namespace quorin::editor
