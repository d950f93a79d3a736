// The building kit's pieces, their OBJ sources and the installer.

#include "authoring/generators/building_kit.h"

#include <charconv>
#include <system_error>

#include "asset_pipeline/asset_descriptor.h"
#include "asset_pipeline/compile_asset.h"
#include "asset_pipeline/process_model.h"
#include "core/foundation/durable_write.h"
#include "core/foundation/path_text.h"
#include "core/platform/file_lock.h"
#include "core/platform/paths.h"

namespace quorin::authoring {
namespace {

// Six significant digits at most, no trailing zeros, no locale.
std::string Coordinate(float value) {
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value),
                                       std::chars_format::general, 6);
    return std::string(buffer, written.ptr);
}

}  // namespace

const std::vector<BuildingKitPiece>& BuildingKit() {
    static const std::vector<BuildingKitPiece> kit = {
        {"parede", "Parede (kit)", {-0.5f, 0.0f, -0.1f}, {0.5f, 1.0f, 0.1f}, "caixa"},
        {"piso", "Piso (kit)", {-0.5f, 0.0f, -0.5f}, {0.5f, 0.1f, 0.5f}, "caixa"},
        {"degrau", "Degrau (kit)", {-0.5f, 0.0f, -0.5f}, {0.5f, 1.0f, 0.5f}, "caixa"},
        {"porta", "Folha de porta (kit)", {-0.45f, 0.0f, -0.025f}, {0.45f, 2.05f, 0.025f}, "caixa"},
        {"telhado", "Telhado (kit)", {-0.5f, 0.0f, -0.5f}, {0.5f, 0.1f, 0.5f}, "caixa"},
        {"marco",
         "Marco de construcao (kit)",
         {-0.1f, 0.0f, -0.1f},
         {0.1f, 0.02f, 0.1f},
         "passagem"},
    };
    return kit;
}

std::string BuildingKitSource(const BuildingKitPiece& piece, const std::string& package_id) {
    const auto& a = piece.box_min;
    const auto& b = piece.box_max;
    const std::array<std::array<float, 3>, 8> corners = {{
        {a[0], a[1], a[2]},
        {b[0], a[1], a[2]},
        {b[0], b[1], a[2]},
        {a[0], b[1], a[2]},
        {a[0], a[1], b[2]},
        {b[0], a[1], b[2]},
        {b[0], b[1], b[2]},
        {a[0], b[1], b[2]},
    }};
    static constexpr int Faces[6][4] = {{1, 4, 3, 2}, {5, 6, 7, 8}, {1, 5, 8, 4},
                                        {2, 3, 7, 6}, {1, 2, 6, 5}, {4, 8, 7, 3}};
    std::string text = "# QUORIN kit de construcao: " + package_id + " (gerado por building_kit)\n";
    text += "o " + package_id + "\n";
    for (const auto& corner : corners) {
        text += "v " + Coordinate(corner[0]) + " " + Coordinate(corner[1]) + " " +
                Coordinate(corner[2]) + "\n";
    }
    text += "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n";
    text += "vn 0 0 -1\nvn 0 0 1\nvn -1 0 0\nvn 1 0 0\nvn 0 -1 0\nvn 0 1 0\n";
    for (int face = 0; face < 6; ++face) {
        text += "f";
        for (int corner = 0; corner < 4; ++corner) {
            text += " " + std::to_string(Faces[face][corner]) + "/" + std::to_string(corner + 1) +
                    "/" + std::to_string(face + 1);
        }
        text += "\n";
    }
    return text;
}

bool ValidKitName(const std::string& kit_name) {
    for (const BuildingKitPiece& piece : BuildingKit()) {
        if (!core::ValidAssetId(kit_name + "_" + piece.id)) return false;
    }
    return !kit_name.empty() && core::ValidAssetId(kit_name);
}

std::filesystem::path KitSourcesFolder() {
    std::filesystem::path base;
    std::string ignored;
    if (!core::platform::PrivateTempFolder(base, ignored)) return {};
    return base / "quorin-kit-fontes";
}

bool InstallBuildingKit(const std::filesystem::path& library_folder, const std::string& kit_name,
                        const std::filesystem::path& sources_folder,
                        std::vector<std::string>& installed, std::string& error) {
    // The kit name becomes a folder and the prefix of six package ids: it must
    // be an id that keeps every package id valid (never a path).
    if (!ValidKitName(kit_name)) {
        error = "o nome de kit '" + kit_name +
                "' nao serve: use de 1 a 40 letras minusculas (a-z), digitos ou _";
        return false;
    }
    // Folder failures show in the write or compile that follows.
    std::error_code ignored;
    std::filesystem::create_directories(sources_folder, ignored);
    // Every program of the user writes the kit through the same sources
    // folder, and a durable write's temporary file is named after its target:
    // two installs at once would replace each other's sources mid-write, one
    // failing and the other compiling whatever was there. They take turns.
    // A folder that cannot hold the lock cannot hold the sources either, and
    // the first write below says so.
    core::platform::ExclusiveFileLock turn;
    std::string unlocked;
    turn.Lock(sources_folder / "instalando.lock", unlocked);
    const std::filesystem::path kit_folder = library_folder / core::PathFromUtf8(kit_name);
    std::filesystem::create_directories(kit_folder, ignored);
    for (const BuildingKitPiece& piece : BuildingKit()) {
        const std::string package_id = kit_name + "_" + piece.id;
        const std::filesystem::path source =
            sources_folder / core::PathFromUtf8(package_id + ".obj");
        const core::WriteResult written = core::WriteFileDurably(
            source, BuildingKitSource(piece, package_id), core::FileEncoding::Text);
        if (written.code != 0) {
            error =
                "nao deu para escrever a fonte " + core::Utf8Of(source) + ": " + written.message;
            return false;
        }
        core::CompileRequest request;
        request.sources = {source};
        request.name = piece.title;
        request.id = package_id;
        request.libraryFolder = kit_folder;
        request.assetClass = "objeto";
        request.options = core::OptionsForClass("objeto");
        request.size = 0.0f;
        request.collision = piece.collision;
        request.pivot = "base";
        request.keepSources = true;
        request.replace =
            std::filesystem::exists(kit_folder / core::PathFromUtf8(package_id), ignored);
        core::CompileResult result;
        std::string compile_error;
        if (!core::CompileAsset(request, result, compile_error)) {
            error = package_id + ": " + compile_error;
            return false;
        }
        installed.push_back(package_id);
    }
    return true;
}

}  // namespace quorin::authoring
