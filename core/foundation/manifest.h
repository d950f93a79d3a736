#pragma once
// The small key/value text format of the asset pipeline: a header word on the
// first line, then one "key = value" line per pair. Also the helper through
// which every versioned text reader accepts headers under the earlier product
// word.

#include <cstdint>
#include <filesystem>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/foundation/durable_write.h"

namespace quorin::core {

// A header word and ordered, unique key/value pairs. One thread at a time.
struct Manifest {
    std::string header;
    std::vector<std::pair<std::string, std::string>> pairs;

    bool Has(std::string_view key) const;
    // The value, unquoted when it is one quoted word; `fallback` only when absent.
    std::string Text(std::string_view key, std::string_view fallback) const;
    // The value split into words; empty when absent.
    std::vector<std::string> Words(std::string_view key) const;
    // `fallback` when absent, empty, not wholly a number, or not finite.
    float Number(std::string_view key, float fallback) const;
    // Decimal integer clamped to 32 bits; `fallback` when absent, empty or not wholly digits.
    int Integer(std::string_view key, int fallback) const;
    // "sim"/"true"/"1" and "nao"/"não"/"false"/"0"; anything else gives `fallback`.
    bool Flag(std::string_view key, bool fallback) const;

    // Stores the text quoted as one word when it needs quotes.
    void Set(std::string_view key, std::string_view text);
    void Set(std::string_view key, const std::string& text) { Set(key, std::string_view(text)); }
    // Without this a string literal would pick the bool form.
    void Set(std::string_view key, const char* text) { Set(key, std::string_view(text)); }
    // At most 6 significant digits, as a default output stream writes it.
    void Set(std::string_view key, float value);
    void Set(std::string_view key, int value);
    // "sim" or "nao".
    void Set(std::string_view key, bool value);
    // Each word quoted when needed, joined by single blanks.
    void SetWords(std::string_view key, const std::vector<std::string>& words);
    void Remove(std::string_view key);
};

// 1 to 48 of a-z, 0-9 and underscore.
bool ValidManifestKey(std::string_view key);
// 1 to 32 of A-Z, 0-9 and underscore.
bool ValidManifestHeader(std::string_view header);

// True when the word must be written inside double quotes.
bool NeedsQuotes(std::string_view word);
// The word in double quotes with '"' and '\' escaped when it needs quotes, else unchanged.
std::string QuoteWord(std::string_view word);
// A manifest is a header and a few dozen "key = value" lines; a file far past
// this is no manifest, and reading it whole would hold the program that lists
// the library.
inline constexpr std::uint64_t kManifestSizeLimit = 4 * 1024 * 1024;

// The words of a list value; quoted pieces may hold blanks.
std::vector<std::string> SplitWords(std::string_view value);

// First problem that would keep the manifest from reading back as written
// (bad header or key, a line break in a value), or empty text.
std::string ManifestProblem(const Manifest& manifest);
bool ValidManifest(const Manifest& manifest);

// The first whitespace-delimited word, leaving the read position where it was.
std::string PeekHeader(std::istream& in);
// Replaces `out` only when the whole stream is a valid manifest.
bool ReadManifest(std::istream& in, Manifest& out);
// Writes LF line ends (the durable write's text encoding adds the CR). A
// manifest that would not read back is not written: the stream's failbit is set.
std::ostream& WriteManifest(std::ostream& out, const Manifest& manifest);
// False, `out` untouched, when the file is missing, no regular file (a FIFO
// is never waited on), over kManifestSizeLimit or no valid manifest.
bool LoadManifest(const std::filesystem::path& path, Manifest& out);
// The same, and when the file exists but could not be read at all, one
// sentence saying so and why in `refusal` ("O asset.quorin não pôde ser lido:
// sem permissão de leitura."), so that an intact file this user may not read
// is not called broken; `refusal` is emptied when the file was read, whatever
// it holds, or is missing.
bool LoadManifest(const std::filesystem::path& path, Manifest& out, std::string& refusal);
// Durable write with CR LF line ends; a manifest with a problem is refused with code 5.
WriteResult StoreManifest(const std::filesystem::path& path, const Manifest& manifest);
bool SaveManifest(const std::filesystem::path& path, const Manifest& manifest);

// The header under the earlier product word ("QUORIN_X_1" -> "TESKA_X_1",
// "quorin..." -> "teska..."), or empty text for any other header.
std::string LegacyHeaderOf(std::string_view header);
// True when `line` is `expected` or its legacy form.
bool HeaderMatches(std::string_view line, std::string_view expected);

}  // namespace quorin::core
