/*
 * Reads a release description and a list of version notes from JSON text, straight into their
 * fields. JsonReader moves one position through the text; both parsers open the object and give
 * Members a callback that reads the names it knows and passes the others to Skip.
 * ParseReleaseManifest then checks the version, the installer's name and the digest, in that
 * order, and reports the first failure. The results are meant for use only after a true return,
 * since a failed parse can leave them partly filled.
 */
#include "launcher/release_manifest.h"

#include <cstdint>

#include "core/foundation/utf8.h"

namespace quorin::editor::launcher {
namespace {

constexpr const char* kUnreadable = "A resposta do servidor de atualização não pôde ser lida.";
constexpr const char* kBadVersion = "O servidor de atualização publicou uma versão ilegível.";
constexpr const char* kBadInstaller =
    "O servidor de atualização publicou um instalador com nome inesperado.";
constexpr const char* kBadDigest =
    "O servidor de atualização publicou um resumo do instalador ilegível.";

constexpr std::size_t kMaxNotes = 20;
// A skipped value may nest this many containers; one more is malformed.
constexpr int kDepthLimit = 33;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A cursor over the text; it builds no value tree.
struct JsonReader {
    // A view of the caller's text, which must outlive the reader. pos never passes text.size(), so
    // the subtractions text.size() - pos below cannot wrap.
    std::string_view text;
    std::size_t pos = 0;

    void SkipSpace() {
        while (pos < text.size() && IsSpace(text[pos])) ++pos;
    }
    bool At(char c) const { return pos < text.size() && text[pos] == c; }

    // Four digits, highest first: "00e9" gives 0xE9. On failure pos stays where it was.
    bool Hex4(std::uint32_t& value) {
        if (text.size() - pos < 4) return false;
        value = 0;
        for (int i = 0; i < 4; ++i) {
            const int h = HexValue(text[pos + i]);
            if (h < 0) return false;
            value = value * 16 + static_cast<std::uint32_t>(h);
        }
        pos += 4;
        return true;
    }

    // Called just after the opening quotation mark.
    bool String(std::string& out) {
        out.clear();
        while (pos < text.size()) {
            const char c = text[pos++];
            if (c == '"') return true;
            // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative
            // there and be refused as a control character.
            if (static_cast<unsigned char>(c) < 0x20) return false;
            if (c != '\\') {
                out.push_back(c);
                continue;
            }
            if (pos >= text.size()) return false;
            const char e = text[pos++];
            switch (e) {
                case '"':
                    out.push_back('"');
                    break;
                case '/':
                    out.push_back('/');
                    break;
                case '\\':
                    out.push_back('\\');
                    break;
                case 'b':
                    out.push_back('\b');
                    break;
                case 'f':
                    out.push_back('\f');
                    break;
                case 'n':
                    out.push_back('\n');
                    break;
                case 'r':
                    out.push_back('\r');
                    break;
                case 't':
                    out.push_back('\t');
                    break;
                case 'u': {
                    std::uint32_t cp = 0;
                    if (!Hex4(cp)) return false;
                    if (cp >= 0xDC00 && cp <= 0xDFFF) return false;
                    // A high surrogate needs a low one escaped right after it, and the two make
                    // one code point: D83D and DE00 give 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600.
                    if (cp >= 0xD800 && cp <= 0xDBFF) {
                        if (text.size() - pos < 2 || text[pos] != '\\' || text[pos + 1] != 'u')
                            return false;
                        pos += 2;
                        std::uint32_t low = 0;
                        if (!Hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
                        cp = 0x10000 + (cp - 0xD800) * 0x400 + (low - 0xDC00);
                    }
                    core::AppendUtf8(out, cp);
                    break;
                }
                default:
                    return false;
            }
        }
        return false;
    }

    // After a value: "," then the next member or element, or the closing mark.
    // Returns 1 for another, 0 for the end, -1 for malformed.
    int Next(char close) {
        // After a comma the callers demand another value or name, so a trailing comma, as in
        // "[1,]", makes the text malformed.
        SkipSpace();
        if (At(close)) {
            ++pos;
            return 0;
        }
        if (!At(',')) return -1;
        ++pos;
        SkipSpace();
        return 1;
    }

    bool Skip(int depth) {
        // Bounds the recursion, so deeply nested text cannot exhaust the call stack. A member of
        // the top-level object starts at depth 0 and scalars count too: inside 32 containers a
        // scalar is at depth 32 and passes, while a 33rd container passes only when empty.
        if (depth >= kDepthLimit) return false;
        SkipSpace();
        if (pos >= text.size()) return false;
        const char c = text[pos];
        // Decoded although thrown away, so a bad escape in a skipped value still makes the text
        // malformed.
        if (c == '"') {
            ++pos;
            std::string ignored;
            return String(ignored);
        }
        if (c == '{') {
            ++pos;
            SkipSpace();
            if (At('}')) {
                ++pos;
                return true;
            }
            for (;;) {
                if (!At('"')) return false;
                ++pos;
                std::string name;
                if (!String(name)) return false;
                SkipSpace();
                if (!At(':')) return false;
                ++pos;
                if (!Skip(depth + 1)) return false;
                const int next = Next('}');
                if (next < 0) return false;
                if (next == 0) return true;
            }
        }
        if (c == '[') {
            ++pos;
            SkipSpace();
            if (At(']')) {
                ++pos;
                return true;
            }
            for (;;) {
                if (!Skip(depth + 1)) return false;
                const int next = Next(']');
                if (next < 0) return false;
                if (next == 0) return true;
            }
        }
        // Numbers, true, false and null are passed over as one run of characters, without checking
        // their form; an empty run, as at a stray comma, is malformed.
        const std::size_t start = pos;
        while (pos < text.size()) {
            const char s = text[pos];
            const bool word = (s >= 'a' && s <= 'z') || (s >= 'A' && s <= 'Z') ||
                              (s >= '0' && s <= '9') || s == '+' || s == '-' || s == '.';
            if (!word) break;
            ++pos;
        }
        return pos > start;
    }

    // Byte-order mark, white space, then the opening brace.
    bool Open() {
        if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
            static_cast<unsigned char>(text[1]) == 0xBB &&
            static_cast<unsigned char>(text[2]) == 0xBF)
            pos = 3;
        SkipSpace();
        if (!At('{')) return false;
        ++pos;
        return true;
    }

    // Reads a string value after optional white space; false when the value
    // is not a string or is malformed.
    bool StringValue(std::string& out) {
        SkipSpace();
        if (!At('"')) return false;
        ++pos;
        return String(out);
    }

    // An array of strings: non-empty ones appended while fewer than 20 are held.
    bool StringArray(std::vector<std::string>& notes) {
        ++pos;  // past "["
        SkipSpace();
        if (At(']')) {
            ++pos;
            return true;
        }
        for (;;) {
            std::string element;
            if (!StringValue(element)) return false;
            // Strings past the limit are still read, so that the cursor reaches the closing
            // bracket and the members after it can be parsed.
            if (!element.empty() && notes.size() < kMaxNotes) notes.push_back(std::move(element));
            const int next = Next(']');
            if (next < 0) return false;
            if (next == 0) return true;
        }
    }

    // Walks the members of the top-level object; `member` reads or skips each
    // value. True when the object closed and only white space follows.
    template <typename Member>
    bool Members(Member&& member) {
        SkipSpace();
        if (At('}')) {
            ++pos;
        } else {
            for (;;) {
                if (!At('"')) return false;
                ++pos;
                std::string name;
                if (!String(name)) return false;
                SkipSpace();
                if (!At(':')) return false;
                ++pos;
                // member must leave pos just past its value, because Next looks there for the
                // comma or the brace. A repeated name calls it again: a string is then replaced,
                // while notes are appended.
                if (!member(name)) return false;
                const int next = Next('}');
                if (next < 0) return false;
                if (next == 0) break;
            }
        }
        SkipSpace();
        return pos == text.size();
    }
};

}  // namespace

bool ParseReleaseManifest(std::string_view text, ReleaseManifest& manifest, std::string& error) {
    manifest = ReleaseManifest{};
    JsonReader reader{text};
    std::string versionText;
    bool hasVersion = false, hasInstaller = false, hasDigest = false;
    const bool read = reader.Open() && reader.Members([&](const std::string& name) {
        // The assignment both records the member and returns the result to Members, so a value
        // that is not a string ends the reading at once.
        if (name == "versao") return hasVersion = reader.StringValue(versionText);
        if (name == "instalador") return hasInstaller = reader.StringValue(manifest.installer);
        if (name == "sha256") return hasDigest = reader.StringValue(manifest.sha256);
        if (name == "novidades") {
            // Members stops right after the colon and At looks at a single character, so white
            // space goes first. A value that is neither string nor array is skipped, not refused.
            reader.SkipSpace();
            if (reader.At('"')) {
                std::string line;
                if (!reader.StringValue(line)) return false;
                if (!line.empty()) manifest.notes.push_back(std::move(line));
                return true;
            }
            if (reader.At('[')) return reader.StringArray(manifest.notes);
        }
        return reader.Skip(0);
    });
    if (!read) {
        error = kUnreadable;
        return false;
    }
    // The flags come first, so the version is parsed only when all three members were read. The
    // installer's expected name below is built from that parsed version.
    if (!hasVersion || !hasInstaller || !hasDigest ||
        !core::ParseEngineVersion(versionText, manifest.version)) {
        error = kBadVersion;
        return false;
    }
    // An exact match: if Text() gives "1.4.0", only "QuorinSetup-1.4.0.exe" passes, so the name
    // cannot carry a folder or another version.
    if (manifest.installer != "QuorinSetup-" + manifest.version.Text() + ".exe") {
        error = kBadInstaller;
        return false;
    }
    // A SHA-256 digest is 32 bytes, written as two hexadecimal digits each.
    if (manifest.sha256.size() != 64) {
        error = kBadDigest;
        return false;
    }
    // By reference, so the digest is stored in lower case: "A" becomes "a" and passes, "G" becomes
    // "g" and is refused.
    for (char& c : manifest.sha256) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            error = kBadDigest;
            return false;
        }
    }
    return true;
}

// A true return can come with empty notes: the object may lack "usuarios", or hold something other
// than an array there, which is skipped. Empty text is a failure.
bool ParseVersionNotes(std::string_view text, std::vector<std::string>& notes) {
    notes.clear();
    if (text.empty()) return false;
    JsonReader reader{text};
    return reader.Open() && reader.Members([&](const std::string& name) {
        if (name == "usuarios") {
            reader.SkipSpace();
            if (reader.At('[')) return reader.StringArray(notes);
        }
        return reader.Skip(0);
    });
}

}  // namespace quorin::editor::launcher
