// The fonts asked of the system and their fallbacks.

#include "core/platform/system_fonts.h"

#include <filesystem>
#include <system_error>

namespace quorin::core::platform {
namespace {

bool RegularFile(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

// The toolkit's font reader takes TrueType outlines (".ttf", ".ttc", ".otf");
// a Type 1 or bitmap font that fontconfig may prefer would not load.
bool LoadableFont(const std::string& path) {
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos) return false;
    std::string ending = path.substr(dot + 1);
    for (char& c : ending)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return ending == "ttf" || ending == "ttc" || ending == "otf";
}

}  // namespace

const SystemFontChoice* SystemFontChoiceOf(SystemFont font) {
    static const SystemFontChoice kChoices[] = {
        {"sans-serif", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"},
        {"sans-serif:weight=semibold", "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"},
        {"sans-serif", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"},
        {"serif", "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf"},
    };
    const int index = static_cast<int>(font);
    if (index < 0 || index >= static_cast<int>(std::size(kChoices))) return nullptr;
    return &kChoices[index];
}

std::string ChooseSystemFontFile(const std::string& matched, const char* fallback) {
    if (LoadableFont(matched) && RegularFile(matched)) return matched;
    const std::string standIn = fallback ? fallback : "";
    return RegularFile(standIn) ? standIn : std::string();
}

}  // namespace quorin::core::platform
