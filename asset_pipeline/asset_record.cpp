/*
 * Reads, checks and writes tree recipes. ReadTreeRecipe looks at the header word and sends the
 * stream either to the manifest mapping or to the token reader of the line format. Both fill a
 * local recipe, pass it through ValidTreeRecipe and move it to the caller only at the end, so a
 * failed read leaves the caller's recipe as it was. Writing goes through TreeRecipeToManifest;
 * SaveTreeRecipe validates first and merges into the manifest already at the path, while
 * WriteTreeRecipe does neither.
 */
#include "asset_pipeline/asset_record.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace quorin::core {
namespace {

constexpr std::string_view kAssetHeader = "QUORIN_ASSET_1";
constexpr std::string_view kLineHeader = "QUORIN_ARVORE_1";

// Both limits are included, and NaN and infinity are refused, which matters because the number
// parser of the line format accepts "nan" and "inf".
bool InRange(float value, float low, float high) {
    return std::isfinite(value) && value >= low && value <= high;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The seed of a manifest: base-10, unsigned 32-bit so that any seed the line
// format held survives a conversion. 1 read, 0 not wholly an integer (the
// default applies), -1 refused (negative or too large for 32 bits).
int ParseSeed(std::string_view text, std::uint32_t& seed) {
    if (text.empty()) return 0;
    std::int64_t value = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    // Too many digits for 64 bits is a refusal only if the whole text was digits:
    // "99999999999999999999" gives -1, but with an "x" after it the text is not an integer and
    // gives 0.
    if (r.ec == std::errc::result_out_of_range && r.ptr == text.data() + text.size()) return -1;
    if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return 0;
    // 4294967295 is the largest seed kept; 4294967296 and -1 are both refused.
    if (value < 0 || value > static_cast<std::int64_t>(UINT32_MAX)) return -1;
    seed = static_cast<std::uint32_t>(value);
    return 1;
}

// Blank-separated tokens of the line format; a token that starts with '"'
// runs to the next unescaped '"', a backslash taking the next byte as it is.
class Tokens {
public:
    explicit Tokens(std::string text) : text_(std::move(text)) {}

    // Returns false at the end of the text or inside an unterminated quote. The quoted flag lets
    // callers tell an empty "" from a bare word. Tokens are consumed even when a caller then
    // rejects them, so a failed read cannot be retried from the same place.
    bool Next(std::string& token, bool& quoted) {
        SkipBlanks();
        if (at_ >= text_.size()) return false;
        token.clear();
        quoted = text_[at_] == '"';
        if (quoted) {
            ++at_;
            while (at_ < text_.size()) {
                const char c = text_[at_++];
                // The token ends right at the closing quote, with no blank required after it: "a"b
                // reads as a quoted a and then the word b.
                if (c == '"') return true;
                if (c == '\\') {
                    if (at_ >= text_.size()) return false;
                    // The escaped byte is taken literally, so \" gives a quote and \n gives the
                    // letter n, not a line break.
                    token.push_back(text_[at_++]);
                } else {
                    token.push_back(c);
                }
            }
            return false;  // unterminated
        }
        while (at_ < text_.size() && !IsBlank(text_[at_])) token.push_back(text_[at_++]);
        return true;
    }
    bool Word(std::string& out) {
        bool quoted = false;
        return Next(out, quoted) && !quoted;
    }
    bool Quoted(std::string& out) {
        bool quoted = false;
        return Next(out, quoted) && quoted;
    }
    bool Keyword(std::string_view expected) {
        std::string word;
        return Word(word) && word == expected;
    }
    // The number must fill the whole token, so "1.5m" is refused and not read as 1.5. Ranges are
    // left to ValidTreeRecipe.
    bool Float(float& out) {
        std::string word;
        if (!Word(word)) return false;
        const auto r = std::from_chars(word.data(), word.data() + word.size(), out);
        return r.ec == std::errc() && r.ptr == word.data() + word.size();
    }
    // A minus sign or a value above 32 bits fails in from_chars, so nothing wraps round.
    bool Unsigned(std::uint32_t& out) {
        std::string word;
        if (!Word(word)) return false;
        const auto r = std::from_chars(word.data(), word.data() + word.size(), out);
        return r.ec == std::errc() && r.ptr == word.data() + word.size();
    }
    bool AtEnd() {
        SkipBlanks();
        return at_ >= text_.size();
    }

private:
    void SkipBlanks() {
        while (at_ < text_.size() && IsBlank(text_[at_])) ++at_;
    }
    std::string text_;
    std::size_t at_ = 0;
};

// Expects the sections in fixed order: header, TREE, PARTS, FIT, LEAVES, SHEETS. The first
// mismatch ends the read. The stump is a quoted token and may therefore be empty, written as "".
bool ReadLineFormat(std::istream& in, TreeRecipe& out) {
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    Tokens tokens(std::move(text));
    TreeRecipe recipe;
    std::string header;
    if (!tokens.Word(header) || !HeaderMatches(header, kLineHeader)) return false;
    if (!tokens.Keyword("TREE") || !tokens.Word(recipe.id) || !tokens.Quoted(recipe.name))
        return false;
    if (!tokens.Keyword("PARTS") || !tokens.Quoted(recipe.trunk) || !tokens.Quoted(recipe.stump))
        return false;
    if (!tokens.Keyword("FIT") || !tokens.Float(recipe.height) || !tokens.Float(recipe.stumpWidth))
        return false;
    if (!tokens.Keyword("LEAVES") || !tokens.Float(recipe.spacing) || !tokens.Float(recipe.tuft) ||
        !tokens.Float(recipe.crownStart) || !tokens.Float(recipe.density) ||
        !tokens.Float(recipe.tilt) || !tokens.Unsigned(recipe.seed))
        return false;
    std::uint32_t count = 0;
    // The count is checked before the loop, so a huge number in the file cannot drive it.
    if (!tokens.Keyword("SHEETS") || !tokens.Unsigned(count) || count > 8) return false;
    for (std::uint32_t i = 0; i < count; ++i) {
        TreeRecipe::Sheet sheet;
        std::uint32_t visible = 0;
        if (!tokens.Quoted(sheet.file) || !tokens.Unsigned(visible) || visible > 1) return false;
        sheet.visible = visible == 1;
        recipe.sheets.push_back(std::move(sheet));
    }
    // Text left over is an error: a count of 1 followed by two sheets is refused, not cut short.
    if (!tokens.AtEnd() || !ValidTreeRecipe(recipe)) return false;
    out = std::move(recipe);
    return true;
}

}  // namespace

bool PlainName(std::string_view name) {
    if (name.empty() || name.size() > 128) return false;
    for (const char ch : name) {
        // Compared as unsigned, otherwise bytes of 0x80 and above, as in accented UTF-8 names,
        // could be negative and be mistaken for control bytes.
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F || c == '"' || c == '/' || c == '\\') return false;
    }
    return name.find("..") == std::string_view::npos;
}

// The trunk is required and the stump optional. The recipe's name is held to looser rules than the
// file names: quotes and slashes are allowed in it, control bytes are not.
bool ValidTreeRecipe(const TreeRecipe& recipe) {
    if (!ValidAssetId(recipe.id)) return false;
    if (recipe.name.empty() || recipe.name.size() > 128) return false;
    if (!PlainName(recipe.trunk)) return false;
    for (const char ch : recipe.name) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F) return false;
    }
    if (!recipe.stump.empty() && !PlainName(recipe.stump)) return false;
    if (recipe.sheets.size() > 8) return false;
    for (const TreeRecipe::Sheet& sheet : recipe.sheets) {
        if (!PlainName(sheet.file)) return false;
    }
    return InRange(recipe.height, 0.5f, 60.0f) && InRange(recipe.stumpWidth, 0.1f, 6.0f) &&
           InRange(recipe.spacing, 0.15f, 6.0f) && InRange(recipe.tuft, 0.1f, 10.0f) &&
           InRange(recipe.crownStart, 0.0f, 0.95f) && InRange(recipe.density, 0.0f, 1.0f) &&
           InRange(recipe.tilt, 0.0f, 1.0f);
}

std::filesystem::path TreePartsFolder(const std::filesystem::path& file, const TreeRecipe& recipe) {
    // The folder follows the id, not the file name: "lib/a.arvore" with id "oak" gives "lib/oak".
    if (file.extension() == ".arvore") return file.parent_path() / recipe.id;
    return file.parent_path();
}

// Absent number keys keep the defaults of a fresh TreeRecipe, since each member is passed as its
// own fallback. An absent name falls back to the id, but a missing id or trunk stays empty and
// fails validation at the end.
bool TreeRecipeFromManifest(const Manifest& manifest, TreeRecipe& out) {
    if (!HeaderMatches(manifest.header, kAssetHeader)) return false;
    if (manifest.Text("tipo", "") != "arvore") return false;
    TreeRecipe recipe;
    recipe.id = manifest.Text("id", "");
    recipe.name = manifest.Text("nome", recipe.id);
    recipe.trunk = manifest.Text("tronco", "");
    recipe.stump = manifest.Text("toco", "");
    recipe.height = manifest.Number("altura", recipe.height);
    recipe.stumpWidth = manifest.Number("toco_largura", recipe.stumpWidth);
    recipe.spacing = manifest.Number("espaco", recipe.spacing);
    recipe.tuft = manifest.Number("tufo", recipe.tuft);
    recipe.crownStart = manifest.Number("copa_inicio", recipe.crownStart);
    recipe.density = manifest.Number("densidade", recipe.density);
    recipe.tilt = manifest.Number("inclinacao", recipe.tilt);
    // Only a refused seed stops the read. Text that is not an integer, such as "12a", leaves the
    // default seed in place.
    if (manifest.Has("semente") && ParseSeed(manifest.Text("semente", ""), recipe.seed) < 0) {
        return false;
    }
    // Visibility is stored as a second list matched by exact file name: with "folhas" a.png and
    // b.png and "folhas_ocultas" b.png, only a.png stays visible. A hidden name that matches no
    // sheet has no effect.
    const std::vector<std::string> hidden = manifest.Words("folhas_ocultas");
    for (std::string& file : manifest.Words("folhas")) {
        TreeRecipe::Sheet sheet;
        for (const std::string& name : hidden) {
            if (name == file) sheet.visible = false;
        }
        // Moved only after the comparisons above, which still need the name.
        sheet.file = std::move(file);
        recipe.sheets.push_back(std::move(sheet));
    }
    if (!ValidTreeRecipe(recipe)) return false;
    out = std::move(recipe);
    return true;
}

// Does not validate. The manifest may already hold an earlier recipe, so optional keys have to be
// removed as well as set.
void TreeRecipeToManifest(const TreeRecipe& recipe, Manifest& manifest) {
    manifest.header = std::string(kAssetHeader);
    manifest.Set("tipo", "arvore");
    manifest.Set("id", recipe.id);
    manifest.Set("nome", recipe.name);
    manifest.Set("tronco", recipe.trunk);
    if (recipe.stump.empty()) {
        // Without this, a stump stored earlier would come back on the next read. The hidden list
        // below is removed for the same reason.
        manifest.Remove("toco");
    } else {
        manifest.Set("toco", recipe.stump);
    }
    manifest.Set("altura", recipe.height);
    manifest.Set("toco_largura", recipe.stumpWidth);
    std::vector<std::string> files;
    std::vector<std::string> hidden;
    for (const TreeRecipe::Sheet& sheet : recipe.sheets) {
        files.push_back(sheet.file);
        if (!sheet.visible) hidden.push_back(sheet.file);
    }
    manifest.SetWords("folhas", files);
    if (hidden.empty()) {
        manifest.Remove("folhas_ocultas");
    } else {
        manifest.SetWords("folhas_ocultas", hidden);
    }
    manifest.Set("espaco", recipe.spacing);
    manifest.Set("tufo", recipe.tuft);
    manifest.Set("copa_inicio", recipe.crownStart);
    manifest.Set("densidade", recipe.density);
    manifest.Set("inclinacao", recipe.tilt);
    // The largest 32-bit seed has 10 digits, so the buffer cannot run out and the result needs no
    // error check. The seed is stored as decimal text, the form ParseSeed reads.
    char buffer[16];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, recipe.seed);
    manifest.Set("semente", std::string_view(buffer, static_cast<std::size_t>(r.ptr - buffer)));
}

void WriteTreeRecipe(std::ostream& out, const TreeRecipe& recipe) {
    Manifest manifest;
    TreeRecipeToManifest(recipe, manifest);
    WriteManifest(out, manifest);
}

bool SaveTreeRecipe(const std::filesystem::path& path, const TreeRecipe& recipe) {
    if (!ValidTreeRecipe(recipe)) return false;
    Manifest manifest;
    // Starts from an empty manifest when the file is absent, unreadable or has another header, so
    // a file in the line format is replaced by a manifest. Nothing of a failed load is carried
    // over.
    if (!LoadManifest(path, manifest) || manifest.header != kAssetHeader) manifest = Manifest{};
    TreeRecipeToManifest(recipe, manifest);
    return SaveManifest(path, manifest);
}

// Relies on PeekHeader leaving the header in the stream, because both readers read it again. Any
// other header goes to the line reader, which refuses those it does not know.
bool ReadTreeRecipe(std::istream& in, TreeRecipe& out) {
    const std::string word = PeekHeader(in);
    if (HeaderMatches(word, kAssetHeader)) {
        Manifest manifest;
        return ReadManifest(in, manifest) && TreeRecipeFromManifest(manifest, out);
    }
    return ReadLineFormat(in, out);
}

bool LoadTreeRecipe(const std::filesystem::path& path, TreeRecipe& out) {
    // Opened as binary so that both readers see the stored bytes; the line format treats a
    // carriage return as a blank, so Windows line ends still read.
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    return ReadTreeRecipe(in, out);
}

}  // namespace quorin::core
