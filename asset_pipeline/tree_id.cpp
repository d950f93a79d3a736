#include "asset_pipeline/tree_id.h"

namespace quorin::core {
namespace {

// The base letter of a two-byte UTF-8 Latin-1 letter after the 0xC3 lead
// byte, or 0 for one that does not fold.
char Folded(unsigned char second) {
    const unsigned char lower = second >= 0xA0 ? second : static_cast<unsigned char>(second + 0x20);
    if (lower >= 0xA0 && lower <= 0xA5) return 'a';
    if (lower == 0xA7) return 'c';
    if (lower >= 0xA8 && lower <= 0xAB) return 'e';
    if (lower >= 0xAC && lower <= 0xAF) return 'i';
    if (lower == 0xB1) return 'n';
    if (lower >= 0xB2 && lower <= 0xB6) return 'o';
    if (lower >= 0xB9 && lower <= 0xBC) return 'u';
    return 0;
}

void DropTrailingSeparator(std::string& id) {
    if (!id.empty() && id.back() == '_') id.pop_back();
}

}  // namespace

std::string TreeIdFromName(std::string_view name) {
    std::string id;
    bool pendingSeparator = false;
    auto put = [&](char c) {
        if (pendingSeparator && !id.empty()) id.push_back('_');
        pendingSeparator = false;
        id.push_back(c);
    };
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c >= 'A' && c <= 'Z') {
            put(static_cast<char>(c - 'A' + 'a'));
        } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            put(static_cast<char>(c));
        } else if (c == 0xC3 && i + 1 < name.size() &&
                   (static_cast<unsigned char>(name[i + 1]) & 0xC0) == 0x80) {
            const char base = Folded(static_cast<unsigned char>(name[i + 1]));
            ++i;
            if (base != 0) {
                put(base);
            } else {
                pendingSeparator = true;
            }
        } else {
            pendingSeparator = true;
        }
    }
    DropTrailingSeparator(id);
    if (id.size() > 40) id.resize(40);
    DropTrailingSeparator(id);
    if (id.empty()) return "arvore";
    return id;
}

}  // namespace quorin::core
