#include "asset_pipeline/tree_id.h"

namespace quorin::core {
namespace {

bool Continuation(unsigned char c) { return c >= 0x80 && c <= 0xBF; }

// The base letter of a Latin-1 letter code from 0xC0 to 0xDF (upper and lower
// case share one code here), or 0 for one that does not fold.
char Folded(unsigned code) {
    if (code >= 0xC0 && code <= 0xC5) return 'a';
    if (code == 0xC7) return 'c';
    if (code >= 0xC8 && code <= 0xCB) return 'e';
    if (code >= 0xCC && code <= 0xCF) return 'i';
    if (code == 0xD1) return 'n';
    if (code >= 0xD2 && code <= 0xD6) return 'o';
    if (code >= 0xD9 && code <= 0xDC) return 'u';
    return 0;
}

void DropTrailingSeparators(std::string& id) {
    while (!id.empty() && id.back() == '_') id.pop_back();
}

}  // namespace

std::string TreeIdFromName(std::string_view name) {
    std::string id;
    auto separate = [&] {
        if (!id.empty() && id.back() != '_') id.push_back('_');
    };
    auto fold = [&](unsigned code) {
        const char base = Folded(code);
        if (base != 0) {
            id.push_back(base);
        } else {
            separate();
        }
    };
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        const bool followed =
            i + 1 < name.size() && Continuation(static_cast<unsigned char>(name[i + 1]));
        if (c >= 'A' && c <= 'Z') {
            id.push_back(static_cast<char>(c - 'A' + 'a'));
        } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            id.push_back(static_cast<char>(c));
        } else if (c < 0x80) {
            separate();
        } else if (Continuation(c)) {
            // The tail of a character already handled, or a stray byte.
        } else if (c == 0xC3 && followed) {
            fold(0xC0u + (static_cast<unsigned char>(name[i + 1]) & 0x1Fu));
            ++i;
        } else if (c == 0xC3) {
            // A lone 0xC3 is the Latin-1 letter itself.
            id.push_back('a');
        } else if (followed) {
            // A character outside Latin-1; its continuation bytes are skipped above.
            separate();
        } else {
            // A Latin-1 byte on its own.
            fold(0xC0u + (c & 0x1Fu));
        }
    }
    DropTrailingSeparators(id);
    if (id.size() > 40) id.resize(40);
    DropTrailingSeparators(id);
    if (id.empty()) return "arvore";
    return id;
}

}  // namespace quorin::core
