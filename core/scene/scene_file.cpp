// Map files. Every file is written whole through the durable write, so a
// failed save leaves the previous file as it was.

#include "core/scene/scene_file.h"

#include <limits>
#include <system_error>

#include "core/foundation/durable_write.h"
#include "core/foundation/path_text.h"
#include "core/foundation/regular_file.h"
#include "core/scene/scene_format.h"
#include "core/scene/scene_validation.h"

namespace quorin::core {

namespace {

bool ValidUtf8(const std::string& text) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        std::size_t extra = 0;
        std::uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + extra >= n) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const unsigned char cc = static_cast<unsigned char>(text[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if ((extra == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
            (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF))) {
            return false;
        }
        i += extra + 1;
    }
    return true;
}

// Never more than a name's worth: no file name is this long, so a longer
// first line names no map either way.
constexpr std::size_t kActiveLineBytes = 4096;
// The whole of a map file, however large.
constexpr std::uint64_t kAnySceneSize = std::numeric_limits<std::uint64_t>::max() - 1;

std::string FirstLine(const FileRead& head) {
    if (!head.Ok()) return {};
    std::string line = head.bytes.substr(0, head.bytes.find('\n'));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

// A regular file stands at `path`, or something this user may not look at:
// the map it names is then opened, and its opening says why it failed,
// rather than another map taking its place unsaid.
bool StandsThere(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec) || ec == std::errc::permission_denied;
}

}  // namespace

bool SaveScene(const std::filesystem::path& path, const Scene& scene) {
    if (!Valid(scene)) return false;
    std::string error;
    return WriteFileReplacing(path, SceneText(scene), error);
}

bool SaveDocument(const std::filesystem::path& path, const SceneDocument& document,
                  std::string& error) {
    if (!Valid(document.scene)) {
        error = "o mapa tem dados inv\xc3\xa1lidos e n\xc3\xa3o foi gravado.";
        return false;
    }
    return WriteFileReplacing(path, document.Text(), error);
}

bool LoadScene(const std::filesystem::path& path, Scene& scene) {
    return LoadMapFile(path, scene).state == MapFileState::Loaded;
}

MapFileLoad LoadMapFile(const std::filesystem::path& path, Scene& scene) {
    // Only a regular file is opened: a FIFO named as a map (the start map, a
    // recent one, a client's) would hold the editor until something wrote
    // into it. A map has no size limit of its own; its reader bounds what
    // it holds.
    const FileRead read = ReadRegularFile(path, kAnySceneSize);
    MapFileLoad load;
    switch (read.state) {
        case FileReadState::Read:
            load.state =
                ReadScene(read.bytes, scene) ? MapFileState::Loaded : MapFileState::Invalid;
            break;
        case FileReadState::Missing:
            load.state = MapFileState::Missing;
            break;
        default:
            load.state = MapFileState::Unreadable;
            load.refusal = FileReadRefusal(path, read.state, kAnySceneSize);
            break;
    }
    return load;
}

bool RememberMap(const std::filesystem::path& path) {
    const std::filesystem::path name = path.filename();
    if (name.empty()) return false;
    const std::string line = name.string() + "\n";
    if (!ValidUtf8(name.string())) return false;
    const std::filesystem::path active = path.parent_path() / "active.txt";
    const FileReadState standing = ReadRegularFileHead(active, 1).state;
    if (standing != FileReadState::Read && standing != FileReadState::Missing) return false;
    std::string error;
    return WriteFileReplacing(active, line, error);
}

std::filesystem::path ActiveMap(const std::filesystem::path& folder,
                                const std::filesystem::path& fallback) {
    return ChooseStartMap(folder, fallback).path;
}

StartMap ChooseStartMap(const std::filesystem::path& folder,
                        const std::filesystem::path& fallback) {
    StartMap start;
    start.path = folder / fallback;
    // Read at start: a FIFO in its place must not hold the editor.
    const std::filesystem::path active = folder / "active.txt";
    const FileRead head = ReadRegularFileHead(active, kActiveLineBytes);
    if (head.state != FileReadState::Read && head.state != FileReadState::Missing) {
        start.refusal = FileReadRefusal(active, head.state, kActiveLineBytes);
        return start;
    }
    const std::string line = FirstLine(head);
    // Only a bare name of this folder is honoured: a path, a drive or a
    // backslash would let the file point outside the folder of maps.
    if (!line.empty() && ValidUtf8(line) && line.find('/') == std::string::npos &&
        line.find('\\') == std::string::npos && line.find(':') == std::string::npos &&
        line.find('\0') == std::string::npos) {
        const std::filesystem::path name(line);
        if (name.filename() == name) {
            const std::filesystem::path candidate = folder / name;
            if ((name.extension() == ".scene" && StandsThere(candidate)) ||
                (name.extension() == ".qrnworld" && StandsThere(candidate / "world.qrnworld"))) {
                start.path = candidate;
            }
        }
    }
    return start;
}

std::string MapsFolderRefusal(const std::filesystem::path& folder) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(folder, error);
    const std::string name = Utf8Of(folder.filename());
    if (status.type() == std::filesystem::file_type::not_found) return {};
    if (!error && status.type() != std::filesystem::file_type::directory) {
        return "A pasta de mapas " + name + " do projeto não é uma pasta e não foi lida.";
    }
    if (!error) {
        const std::filesystem::directory_iterator listing(folder, error);
        if (!error) return {};
    }
    const std::string cause = UnreadableCause(folder);
    return "A pasta de mapas " + name + " do projeto não pôde ser lida" +
           (cause.empty() ? std::string(".") : ": " + cause + ".");
}

Scene BlankScene(const std::string& name, float width, float depth, bool night) {
    Scene scene;
    scene.name = name;
    scene.night = night;
    const float sunY = scene.environment.SunDirection().y;
    if (night && sunY >= 0.0f) scene.environment.hour = 23.0f;
    if (!night && sunY < 0.0f) scene.environment.hour = 12.0f;
    scene.terrain.legacyField = false;
    scene.terrain.width = width;
    scene.terrain.depth = depth;
    scene.terrain.bodies.clear();
    scene.terrain.layers.clear();
    scene.terrain.Fill([](float, float) { return 0.0f; });
    return scene;
}

Scene NewWorldScene() { return BlankScene("Novo mundo", 128.0f, 128.0f, false); }

WaterBody& EnsureMapWater(Scene& scene) {
    for (WaterBody& w : scene.terrain.bodies) {
        if (w.kind != WaterBody::River && w.outline.empty()) return w;
    }
    WaterBody water;
    water.id = scene.nextId++;
    scene.terrain.bodies.push_back(std::move(water));
    return scene.terrain.bodies.back();
}

}  // namespace quorin::core
