#include "core/platform/input_preferences.h"

#include <fstream>
#include <system_error>

#include "core/foundation/durable_write.h"
#include "core/foundation/manifest.h"

namespace quorin::core {

namespace {

constexpr std::string_view kDefaultsKept = "; os padrões continuam valendo.";

// The messages name the file only, never the folders above it.
std::string Name(const std::filesystem::path& path) {
    const std::u8string name = path.filename().u8string();
    return std::string(reinterpret_cast<const char*>(name.data()), name.size());
}

}  // namespace

std::string WriteInputPreferences(const InputService& service) {
    std::string text(kInputPreferencesHeader);
    text += '\n';
    text += service.Save();
    return text;
}

bool SaveInputPreferences(const std::filesystem::path& path, const InputService& service,
                          std::string& message) {
    std::string error;
    if (WriteFileReplacing(path, WriteInputPreferences(service), error)) return true;
    message = std::move(error);
    return false;
}

bool ReadInputPreferences(std::string_view text, InputService& service, std::string& message) {
    message.clear();
    if (text.empty()) {
        message = "Os controles gravados estão vazios; os padrões continuam valendo.";
        return false;
    }
    const std::size_t lineEnd = text.find('\n');
    std::string_view header = text.substr(0, lineEnd);
    if (!header.empty() && header.back() == '\r') header.remove_suffix(1);
    if (!HeaderMatches(header, kInputPreferencesHeader)) {
        message = "Os controles gravados não são deste formato; os padrões continuam valendo.";
        return false;
    }
    const std::string_view rest =
        lineEnd == std::string_view::npos ? std::string_view() : text.substr(lineEnd + 1);
    if (!service.Load(rest)) {
        message =
            "Os controles gravados têm uma linha que não se lê; os padrões continuam valendo.";
        return false;
    }
    return true;
}

bool LoadInputPreferences(const std::filesystem::path& path, InputService& service,
                          std::string& message) {
    message.clear();
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (error || !std::filesystem::exists(status)) return true;  // nothing saved yet
    // Only a plain file is opened: a folder would open and then fail its read,
    // and a pipe or a device could block or never end.
    std::ifstream in;
    if (std::filesystem::is_regular_file(status)) in.open(path, std::ios::binary);
    if (!in.is_open()) {
        message = "Não foi possível ler " + Name(path) + std::string(kDefaultsKept);
        return false;
    }
    // Read in blocks: the stream turns a failing read into badbit here, where a
    // buffer iterator would let the library's exception escape instead.
    std::string text;
    char block[16384];
    while (in.read(block, sizeof block) || in.gcount() > 0) {
        text.append(block, static_cast<std::size_t>(in.gcount()));
    }
    if (in.bad()) {
        message = "Falha ao ler " + Name(path) + std::string(kDefaultsKept);
        return false;
    }
    return ReadInputPreferences(text, service, message);
}

}  // namespace quorin::core
