#include "asset_pipeline/asset_edits.h"

#include <cctype>
#include <system_error>

namespace quorin::core {
namespace {

bool ValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t extra = 0;
        unsigned int code = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            code = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            code = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            code = c & 0x07;
        } else {
            return false;
        }
        if (i + extra >= text.size()) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto d = static_cast<unsigned char>(text[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            code = (code << 6) | (d & 0x3F);
        }
        if ((extra == 2 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
            (extra == 3 && (code < 0x10000 || code > 0x10FFFF))) {
            return false;
        }
        i += extra + 1;
    }
    return true;
}

}  // namespace

bool ValidLibraryFolderName(std::string_view name) {
    if (name.empty() || name.size() > 120) return false;
    if (name.front() == ' ' || name.front() == '.' || name.back() == ' ' || name.back() == '.') {
        return false;
    }
    if (name == "asset.quorin") return false;
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 32 || c == 127) return false;
        if (std::string_view("/\\:*?\"<>|").find(ch) != std::string_view::npos) return false;
    }
    std::string lowered(name);
    for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* reserved : {"con", "prn", "aux", "nul", "com1", "com2", "com3", "com4", "lpt1",
                                 "lpt2", "lpt3", "lpt4"}) {
        if (lowered == reserved) return false;
    }
    return true;
}

bool CreateLibraryFolder(const std::filesystem::path& parent, const std::string& name,
                         std::string& error) {
    if (!ValidLibraryFolderName(name)) {
        error = "Nome de pasta inválido: evite / \\ : * ? \" < > | e pontos no início.";
        return false;
    }
    const std::filesystem::path target =
        parent / std::filesystem::path(std::u8string(name.begin(), name.end()));
    std::error_code ec;
    const auto status = std::filesystem::symlink_status(target, ec);
    if (status.type() != std::filesystem::file_type::not_found &&
        status.type() != std::filesystem::file_type::none) {
        error = "Já existe uma pasta chamada " + name + " aqui.";
        return false;
    }
    std::filesystem::create_directories(target, ec);
    if (ec || !std::filesystem::is_directory(target)) {
        error = "Não foi possível criar a pasta " + name + ".";
        return false;
    }
    return true;
}

bool SafePackageFile(std::string_view name) {
    if (name.empty() || !ValidUtf8(name)) return false;
    if (name.front() == '/' || name.front() == '\\') return false;
    if (name.size() >= 2 && name[1] == ':') return false;  // a drive, on any system
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = name.size();
        if (name.substr(start, end - start) == "..") return false;
        start = end + 1;
    }
    return true;
}

std::vector<std::string> PackageDependencies(const Manifest& manifest) {
    std::vector<std::string> files;
    const std::string kind = manifest.Text("tipo", "");
    if (kind == "objeto") {
        std::string model = manifest.Text("modelo", "modelo.glb");
        if (SafePackageFile(model)) files.push_back(std::move(model));
        if (manifest.Has("colisao_malha")) {
            std::string mesh = manifest.Text("colisao_malha", "");
            if (SafePackageFile(mesh)) files.push_back(std::move(mesh));
        }
    } else if (kind == "arvore") {
        if (manifest.Has("tronco")) files.push_back(manifest.Text("tronco", ""));
        const std::string stump = manifest.Text("toco", "");
        if (!stump.empty()) files.push_back(stump);
        for (std::string& sheet : manifest.Words("folhas")) files.push_back(std::move(sheet));
    }
    return files;
}

}  // namespace quorin::core
