// Map files. Every file is written whole through the durable write, so a
// failed save leaves the previous file as it was.

#include "core/scene/scene_file.h"

#include <limits>
#include <system_error>

#include "core/foundation/durable_write.h"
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

std::string FirstLine(const std::filesystem::path& file) {
    // Read at start: a FIFO in its place must not hold the editor.
    const FileRead head = ReadRegularFileHead(file, kActiveLineBytes);
    if (!head.Ok()) return {};
    std::string line = head.bytes.substr(0, head.bytes.find('\n'));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

bool IsRegularFile(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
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
    // Only a regular file is opened: a FIFO named as a map (the start map, a
    // recent one, a client's) would hold the editor until something wrote
    // into it. A map has no size limit of its own; its reader bounds what
    // it holds.
    const FileRead read = ReadRegularFile(path, kAnySceneSize);
    if (!read.Ok()) return false;
    return ReadScene(read.bytes, scene);
}

bool RememberMap(const std::filesystem::path& path) {
    const std::filesystem::path name = path.filename();
    if (name.empty()) return false;
    const std::string line = name.string() + "\n";
    if (!ValidUtf8(name.string())) return false;
    std::string error;
    return WriteFileReplacing(path.parent_path() / "active.txt", line, error);
}

std::filesystem::path ActiveMap(const std::filesystem::path& folder,
                                const std::filesystem::path& fallback) {
    const std::string line = FirstLine(folder / "active.txt");
    // Only a bare name of this folder is honoured: a path, a drive or a
    // backslash would let the file point outside the folder of maps.
    if (!line.empty() && ValidUtf8(line) && line.find('/') == std::string::npos &&
        line.find('\\') == std::string::npos && line.find(':') == std::string::npos &&
        line.find('\0') == std::string::npos) {
        const std::filesystem::path name(line);
        if (name.filename() == name) {
            const std::filesystem::path candidate = folder / name;
            if (name.extension() == ".scene" && IsRegularFile(candidate)) return candidate;
            if (name.extension() == ".qrnworld" && IsRegularFile(candidate / "world.qrnworld")) {
                return candidate;
            }
        }
    }
    return folder / fallback;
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
