// Manifest reading, writing and the typed accessors. Numbers go through
// from_chars/to_chars so the files read the same under every locale.

#include "core/foundation/manifest.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>

#include "core/foundation/path_text.h"
#include "core/foundation/regular_file.h"

namespace quorin::core {
namespace {

// Turns manifest text into a header plus an ordered list of key and value pairs, and back again.
// Values stay in memory as the raw text of the file, quotes included; the typed getters parse them
// on each call and the setters format and quote them before storing. Reading and setting both go
// through Store, which keeps one entry per key. Validity of header, keys and line breaks is
// checked again before writing, since the setters accept any key. Loading and saving wrap the
// stream functions with the file helpers.
bool IsTrimmed(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The result is a view into the caller's text and must not outlive it; a text of blanks alone
// gives an empty view.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsTrimmed(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsTrimmed(s.back())) s.remove_suffix(1);
    return s;
}

// Length is counted in bytes, and an empty text fails.
bool AllOf(std::string_view s, size_t maxLength, bool (*allowed)(char)) {
    if (s.empty() || s.size() > maxLength) return false;
    for (char c : s) {
        if (!allowed(c)) return false;
    }
    return true;
}

bool KeyChar(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; }
bool HeaderChar(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }

// The pointer refers into pairs, so it must not be kept across a Store or Remove.
const std::string* Find(const Manifest& m, std::string_view key) {
    for (const auto& [k, v] : m.pairs) {
        if (k == key) return &v;
    }
    return nullptr;
}

// An existing key keeps its place in the order and only its value changes. Neither key nor value
// is checked here.
void Store(Manifest& m, std::string_view key, std::string value) {
    for (auto& [k, v] : m.pairs) {
        if (k == key) {
            v = std::move(value);
            return;
        }
    }
    m.pairs.emplace_back(std::string(key), std::move(value));
}

// Which way an out-of-range conversion went: the position of the first
// significant digit against the decimal point, moved by the written exponent.
// Only its sign matters, and out-of-range texts sit far from zero.
bool ExponentIsNegative(std::string_view digits, bool hex) {
    // For 0.001e-400 the two zeros after the point give -2, and the exponent makes it -402:
    // underflow. For 123e400 it is 3 + 400: overflow.
    long long position = 0;
    bool seenPoint = false;
    bool seenSignificant = false;
    size_t i = 0;
    for (; i < digits.size(); ++i) {
        const char c = digits[i];
        if (c == '.') {
            seenPoint = true;
            continue;
        }
        const bool digit =
            hex ? std::isxdigit(static_cast<unsigned char>(c)) != 0 : (c >= '0' && c <= '9');
        if (!digit) break;
        if (c != '0') seenSignificant = true;
        if (!seenPoint && seenSignificant) ++position;
        if (seenPoint && !seenSignificant) --position;
    }
    long long exponent = 0;
    if (i < digits.size()) {
        // The scan stopped at the exponent letter, which is skipped. In hexadecimal an e is a
        // digit, so only p stops it there.
        std::string_view rest = digits.substr(i + 1);
        bool negative = false;
        if (!rest.empty() && (rest.front() == '-' || rest.front() == '+')) {
            negative = rest.front() == '-';
            rest.remove_prefix(1);
        }
        for (char c : rest) {
            if (c < '0' || c > '9') break;
            // Digits past the cap are ignored, so a very long exponent cannot overflow and still
            // keeps its sign.
            if (exponent < 1000000000LL) exponent = exponent * 10 + (c - '0');
        }
        if (negative) exponent = -exponent;
    }
    // A hexadecimal digit spans four binary places, and a p exponent counts powers of two, hence
    // the factor 4.
    return position * (hex ? 4 : 1) + exponent < 0;
}

// Floating-point text as strtod reads it (sign, decimal or 0x hexadecimal,
// exponent); false unless the whole text converts to a finite double.
bool ParseDouble(std::string_view text, double& out) {
    bool negative = false;
    // from_chars takes no plus sign, so the sign is removed here and applied at the end.
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // A second sign is refused by hand, because from_chars would accept the minus in +-5.
    if (text.empty() || text.front() == '+' || text.front() == '-') return false;
    bool hex = false;
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        hex = true;
        // from_chars expects hexadecimal digits without their 0x prefix.
        text.remove_prefix(2);
        if (text.empty() || text.front() == '+' || text.front() == '-') return false;
    }
    double value = 0.0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(
        text.data(), end, value, hex ? std::chars_format::hex : std::chars_format::general);
    // Trailing text fails the whole value. This comes before the range test because ptr marks the
    // end of the number even when it is out of range.
    if (ptr != end) return false;
    if (ec == std::errc::result_out_of_range) {
        if (!ExponentIsNegative(text, hex)) return false;  // overflow: not finite
        value = 0.0;                                       // underflow rounds to zero
    } else if (ec != std::errc()) {
        return false;
    }
    // from_chars also reads inf and nan, which are turned down here.
    if (!std::isfinite(value)) return false;
    out = negative ? -value : value;
    return true;
}

// Nearest float, with infinities past the float range instead of undefined behaviour.
float ToFloat(double d) {
    constexpr double kOverflow = 0x1.ffffffp+127;  // halfway past the largest float
    // The halfway value itself counts as overflow, as rounding to even would take it to infinity.
    if (d >= kOverflow) return std::numeric_limits<float>::infinity();
    if (d <= -kOverflow) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(d);
}

// Decimal digits with an optional sign; anything else fails and leaves out alone. Numbers beyond
// int succeed and are clamped to its nearest limit.
bool ParseInt(std::string_view text, int& out) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return false;
    int64_t magnitude = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        // Growth stops once the magnitude passes 2^32, well beyond int, so long inputs cannot
        // overflow. The remaining characters are still checked to be digits.
        if (magnitude <= (int64_t{1} << 32)) magnitude = magnitude * 10 + (c - '0');
    }
    const int64_t value = negative ? -magnitude : magnitude;
    if (value > std::numeric_limits<int>::max()) {
        out = std::numeric_limits<int>::max();
    } else if (value < std::numeric_limits<int>::min()) {
        out = std::numeric_limits<int>::min();
    } else {
        out = static_cast<int>(value);
    }
    return true;
}

}  // namespace

bool ValidManifestKey(std::string_view key) { return AllOf(key, 48, KeyChar); }
bool ValidManifestHeader(std::string_view header) { return AllOf(header, 32, HeaderChar); }

// An empty word needs quotes, or SplitWords would see no word at all. The unsigned byte keeps
// UTF-8 letters, negative where char is signed, from passing as control characters.
bool NeedsQuotes(std::string_view word) {
    if (word.empty()) return true;
    for (char c : word) {
        const unsigned char b = static_cast<unsigned char>(c);
        if (b <= 32 || c == '"' || c == '#' || c == '\\') return true;
    }
    return false;
}

// Escapes just the quote and the backslash, the form SplitWords undoes: a "b becomes "a \"b".
std::string QuoteWord(std::string_view word) {
    if (!NeedsQuotes(word)) return std::string(word);
    std::string out;
    out.reserve(word.size() + 2);
    out.push_back('"');
    for (char c : word) {
        if (c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

// Quoted and bare parts that touch form one word, so ab"c d" gives abc d. There is no error
// result: an unclosed quote runs to the end of the value.
std::vector<std::string> SplitWords(std::string_view value) {
    std::vector<std::string> words;
    std::string word;
    bool quoted = false;
    // Kept apart from word being empty, so that "" still yields an empty word.
    bool started = false;
    for (size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (quoted) {
            // A backslash escapes just inside quotes, and one that ends the value is kept as it
            // is.
            if (c == '\\' && i + 1 < value.size()) {
                word.push_back(value[++i]);
            } else if (c == '"') {
                quoted = false;
            } else {
                word.push_back(c);
            }
        } else if (c == '"') {
            quoted = true;
            started = true;
        } else if (c == ' ' || c == '\t') {
            if (started) {
                words.push_back(std::move(word));
                // A moved-from string has no specified content, so it is cleared before reuse.
                word.clear();
                started = false;
            }
        } else {
            word.push_back(c);
            started = true;
        }
    }
    if (started) words.push_back(std::move(word));
    return words;
}

bool Manifest::Has(std::string_view key) const { return Find(*this, key) != nullptr; }

// The fallback is for a missing key; a key with an empty value returns empty text. A value with a
// quote at both ends yields its first word, so "a" "b" gives a.
std::string Manifest::Text(std::string_view key, std::string_view fallback) const {
    const std::string* v = Find(*this, key);
    if (v == nullptr) return std::string(fallback);
    if (v->size() >= 2 && v->front() == '"' && v->back() == '"') {
        std::vector<std::string> words = SplitWords(*v);
        return words.empty() ? std::string() : std::move(words.front());
    }
    return *v;
}

// A missing key and an empty value both give an empty list.
std::vector<std::string> Manifest::Words(std::string_view key) const {
    const std::string* v = Find(*this, key);
    return v == nullptr ? std::vector<std::string>() : SplitWords(*v);
}

// A value too large for float but not for double, such as 1e39, gives infinity; 1e400 does not
// parse and gives the fallback.
float Manifest::Number(std::string_view key, float fallback) const {
    const std::string* v = Find(*this, key);
    if (v == nullptr || v->empty()) return fallback;
    double d = 0.0;
    if (!ParseDouble(*v, d)) return fallback;
    return ToFloat(d);
}

// A fraction such as 3.0 gives the fallback, while a whole number out of range is clamped.
int Manifest::Integer(std::string_view key, int fallback) const {
    const std::string* v = Find(*this, key);
    if (v == nullptr || v->empty()) return fallback;
    int i = 0;
    return ParseInt(*v, i) ? i : fallback;
}

// The match is exact and case-sensitive; any other word gives the fallback, as a missing key does.
bool Manifest::Flag(std::string_view key, bool fallback) const {
    const std::string* v = Find(*this, key);
    if (v == nullptr) return fallback;
    if (*v == "sim" || *v == "true" || *v == "1") return true;
    if (*v == "nao" || *v == "não" || *v == "false" || *v == "0") return false;
    return fallback;
}

void Manifest::Set(std::string_view key, std::string_view text) {
    // Empty text is stored bare rather than as "", so the line ends after its equals sign.
    Store(*this, key, !text.empty() && NeedsQuotes(text) ? QuoteWord(text) : std::string(text));
}

void Manifest::Set(std::string_view key, float value) {
    char buffer[64];
    // Six significant digits are kept, so 16777216 is stored as 1.67772e+07.
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value),
                                 std::chars_format::general, 6);
    Set(key, std::string_view(buffer, static_cast<size_t>(r.ptr - buffer)));
}

void Manifest::Set(std::string_view key, int value) {
    char buffer[16];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
    Set(key, std::string_view(buffer, static_cast<size_t>(r.ptr - buffer)));
}

void Manifest::Set(std::string_view key, bool value) {
    // The explicit string_view matters: a plain const char* would convert to bool first, and this
    // overload would call itself without end.
    Set(key, std::string_view(value ? "sim" : "nao"));
}

// The words a b, an empty one and c are stored as "a b" "" c. Store is called directly because Set
// would quote the joined list again as one word.
void Manifest::SetWords(std::string_view key, const std::vector<std::string>& words) {
    std::string value;
    for (size_t i = 0; i < words.size(); ++i) {
        if (i > 0) value.push_back(' ');
        value += QuoteWord(words[i]);
    }
    Store(*this, key, std::move(value));
}

void Manifest::Remove(std::string_view key) {
    for (auto it = pairs.begin(); it != pairs.end(); ++it) {
        if (it->first == key) {
            pairs.erase(it);
            // Returning at once matters, as erase invalidates the iterator the loop would advance.
            return;
        }
    }
}

// Returns an empty string for a manifest that can be written, otherwise a message for the first
// problem met: the header, then each pair in order.
std::string ManifestProblem(const Manifest& manifest) {
    if (!ValidManifestHeader(manifest.header)) {
        return "O cabeçalho do manifesto \"" + manifest.header +
               "\" não é válido: use de 1 a 32 letras maiúsculas, dígitos ou sublinhados.";
    }
    for (const auto& [key, value] : manifest.pairs) {
        if (!ValidManifestKey(key)) {
            return "A chave \"" + key +
                   "\" do manifesto não é válida: use de 1 a 48 letras minúsculas, dígitos ou "
                   "sublinhados.";
        }
        // Only a line feed ends a line for the reader; a carriage return inside
        // a value reads back as it was written.
        if (value.find('\n') != std::string::npos) {
            return "O valor da chave \"" + key +
                   "\" do manifesto tem uma quebra de linha, que o formato não consegue guardar.";
        }
    }
    return std::string();
}

bool ValidManifest(const Manifest& manifest) { return ManifestProblem(manifest).empty(); }

// Leaves the stream where it was, so it must be seekable.
std::string PeekHeader(std::istream& in) {
    const std::istream::pos_type start = in.tellg();
    std::string word;
    in >> word;
    // Reading a short input sets the end or fail flag, and a failed stream would refuse the seek.
    in.clear();
    in.seekg(start);
    return word;
}

// The first line must be the header, so a blank or comment line there fails, as does an empty
// stream. On failure out keeps its former content.
bool ReadManifest(std::istream& in, Manifest& out) {
    Manifest read;
    std::string line;
    bool first = true;
    while (std::getline(in, line)) {
        std::string_view view(line);
        if (!view.empty() && view.back() == '\r') view.remove_suffix(1);
        if (first) {
            first = false;
            // Drops a UTF-8 byte order mark, which would otherwise make the header invalid.
            if (view.size() >= 3 && view.substr(0, 3) == "\xEF\xBB\xBF") view.remove_prefix(3);
            view = Trim(view);
            if (!ValidManifestHeader(view)) return false;
            read.header = std::string(view);
            continue;
        }
        view = Trim(view);
        // A # starts a comment only at the beginning of a line; after an equals sign it belongs to
        // the value.
        if (view.empty() || view.front() == '#') continue;
        // The first equals sign splits the line, so in a = b=c the value is b=c.
        const size_t equals = view.find('=');
        if (equals == std::string_view::npos) return false;
        const std::string_view key = Trim(view.substr(0, equals));
        if (!ValidManifestKey(key)) return false;
        // When a key is repeated, the last value wins at the position of the first.
        Store(read, key, std::string(Trim(view.substr(equals + 1))));
    }
    if (first) return false;
    out = std::move(read);
    return true;
}

std::ostream& WriteManifest(std::ostream& out, const Manifest& manifest) {
    // The check precedes all output, so a refused manifest writes nothing and shows only as
    // failbit. Values go out as stored, already quoted.
    if (!ValidManifest(manifest)) {
        out.setstate(std::ios::failbit);
        return out;
    }
    out << manifest.header << '\n';
    for (const auto& [key, value] : manifest.pairs) out << key << " = " << value << '\n';
    return out;
}

bool LoadManifest(const std::filesystem::path& path, Manifest& out) {
    std::string refusal;
    return LoadManifest(path, out, refusal);
}

// False with an empty refusal means the file was read but its text is not a manifest; otherwise
// refusal says why it could not be read.
bool LoadManifest(const std::filesystem::path& path, Manifest& out, std::string& refusal) {
    refusal.clear();
    const FileRead read = ReadRegularFile(path, kManifestSizeLimit);
    if (!read.Ok()) {
        // A file a sudo run left behind (root's, 0600) is the usual cause,
        // and the one the person can mend, so the refusal says why.
        refusal = FileReadRefusal(path, read.state, kManifestSizeLimit);
        return false;
    }
    std::istringstream in(read.bytes);
    return ReadManifest(in, out);
}

WriteResult StoreManifest(const std::filesystem::path& path, const Manifest& manifest) {
    return WriteFileDurably(
        path,
        [&manifest](std::ostream& out, std::string& error) {
            // Asking for the problem here gives the caller its text, where WriteManifest alone
            // would merely set failbit.
            error = ManifestProblem(manifest);
            if (!error.empty()) return false;
            WriteManifest(out, manifest);
            return true;
        },
        FileEncoding::Text);
}

bool SaveManifest(const std::filesystem::path& path, const Manifest& manifest) {
    return StoreManifest(path, manifest).code == 0;
}

// Swaps the six-letter prefix for the older one in the same case and keeps the rest. Mixed case, a
// short header or another prefix gives an empty string.
std::string LegacyHeaderOf(std::string_view header) {
    if (header.size() < 6) return std::string();
    const std::string_view word = header.substr(0, 6);
    if (word == "QUORIN") return "TESKA" + std::string(header.substr(6));
    if (word == "quorin") return "teska" + std::string(header.substr(6));
    return std::string();
}

// Works one way: the older spelling is accepted where the current one is expected, not the
// reverse.
bool HeaderMatches(std::string_view line, std::string_view expected) {
    if (line == expected) return true;
    const std::string legacy = LegacyHeaderOf(expected);
    // Without the emptiness test, a blank line would match every expected header that has no older
    // form.
    return !legacy.empty() && line == legacy;
}

}  // namespace quorin::core
