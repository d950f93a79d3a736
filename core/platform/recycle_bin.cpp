// The text of trash records and the names of trashed items.

#include "core/platform/recycle_bin.h"

#include <charconv>
#include <system_error>

#include "core/foundation/path_text.h"
#include "core/platform/recycle_bin_system.h"

namespace quorin::core::platform {
namespace {

// Pads with zeros on the left up to `width` digits and never shortens: 7 at width 2 gives "07",
// 2024 at width 1 gives "2024". The zeros go before whatever to_chars wrote, a minus sign
// included, so callers pass values of zero or more.
void AppendNumber(std::string& out, int value, int width) {
    char digits[16];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    if (ec != std::errc()) return;
    for (int pad = width - static_cast<int>(end - digits); pad > 0; --pad) out.push_back('0');
    out.append(digits, end);
}

}  // namespace

std::string EncodeTrashPath(std::string_view path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(path.size());
    for (char ch : path) {
        // Taken as unsigned because a plain char may be negative for bytes from 0x80 up, and the
        // shift below would then index before kHex. A space (0x20) becomes "%20", the byte 0xC3
        // "%C3", and "%" itself "%25", so an encoded path stays unambiguous.
        const unsigned char c = static_cast<unsigned char>(ch);
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                          (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == '~' ||
                          c == '/';
        if (keep) {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xF]);
        }
    }
    return out;
}

// The path must already be encoded: a raw line feed in it would break the one-line "Path=" entry.
std::string TrashInfoText(std::string_view encodedPath, std::string_view deletionDate) {
    std::string out = "[Trash Info]\nPath=";
    out.append(encodedPath);
    out.append("\nDeletionDate=");
    out.append(deletionDate);
    out.push_back('\n');
    return out;
}

std::string TrashDate(int year, int month, int day, int hour, int minute, int second) {
    std::string out;
    AppendNumber(out, year, 4);
    out.push_back('-');
    AppendNumber(out, month, 2);
    out.push_back('-');
    AppendNumber(out, day, 2);
    out.push_back('T');
    AppendNumber(out, hour, 2);
    out.push_back(':');
    AppendNumber(out, minute, 2);
    out.push_back(':');
    AppendNumber(out, second, 2);
    return out;
}

std::string TrashEntryName(std::string_view name, int attempt) {
    if (attempt <= 1) return std::string(name);
    // The ending stays last so the restored copy still opens with its program;
    // a leading dot starts a hidden name, not an ending.
    std::size_t dot = name.rfind('.');
    // With the dot set to the end, the number goes last: ".config" at attempt 2 gives ".config.2",
    // while "a.tar.gz" splits at its last dot into "a.tar.2.gz".
    if (dot == std::string_view::npos || dot == 0) dot = name.size();
    std::string out(name.substr(0, dot));
    out.push_back('.');
    AppendNumber(out, attempt, 1);
    out.append(name.substr(dot));
    return out;
}

}  // namespace quorin::core::platform

namespace quorin::core {
bool MoveToRecycleBin(const std::filesystem::path& path, std::string& message) {
    namespace fs = std::filesystem;
    message.clear();
    std::error_code ec;
    // The link itself is looked at, not its target, so a dangling link can still be trashed.
    const fs::file_status status = fs::symlink_status(path, ec);
    if (ec || !fs::exists(status)) {
        message = std::string("\"").append(Utf8Of(path.filename())).append("\" não existe mais.");
        return false;
    }
    fs::path item = fs::absolute(path, ec);
    if (ec) {
        message = "Caminho inválido: " + Utf8Of(path);
        return false;
    }
    // "pasta/" names the folder itself, which moves without the separator.
    item = item.lexically_normal();
    // Normalising keeps a trailing separator, which leaves the filename empty: "/dados/pasta/"
    // becomes "/dados/pasta". A bare root has no relative part and stays as it is.
    if (!item.has_filename() && item.has_relative_path()) item = item.parent_path();

    // A root is never sent anywhere, and an item still in its place did not move.
    bool moved = item.has_relative_path() && platform::trash::MoveItem(item);
    if (moved) {
        const fs::file_status after = fs::symlink_status(item, ec);
        // A missing item may itself be reported through `ec`, so a failed lookup counts as gone.
        moved = ec || !fs::exists(after);
    }
    if (!moved) {
        // A root, a refusal by the system and an item still in place all end in this one message.
        message = std::string("O ") + platform::trash::kSystemName + " não deixou mover \"" +
                  Utf8Of(item.filename()) +
                  "\" para a Lixeira; ele pode estar aberto em outro programa.";
        return false;
    }
    return true;
}

}  // namespace quorin::core
