/*
 * Keeps the index of a world's cells: writes it as text, reads it back, checks its rules and looks
 * cells up by key. Reading parses the tokens into a local manifest, runs Problem on it and only
 * then hands it to the caller. The writer and the reader spell out the same sequence of fields
 * separately, so a change to one needs the same change in the other. Lookup is a binary search
 * that relies on the cell order Problem enforces.
 */
#include "core/partition/world_manifest.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iomanip>
#include <iterator>
#include <sstream>

#include "core/foundation/sha256.h"
#include "core/partition/token_reader.h"

namespace quorin::core::partition {

namespace {

// Rows first, then columns: x 5, z 0 comes before x -3, z 1. The order is strict, so a key is not
// before itself, which is how Problem detects duplicates.
bool CellBefore(CellKey a, CellKey b) { return a.z < b.z || (a.z == b.z && a.x < b.x); }

// The limit is 128 bytes, not characters, so accented letters in UTF-8 use it up faster.
bool NameRule(const std::string& text) {
    if (text.empty() || text.size() > 128) return false;
    // Unsigned matters: where char is signed, UTF-8 bytes above 127 would be negative, fall under
    // 32 and be refused.
    for (unsigned char c : text) {
        if (c < 32 || c == 127) return false;
    }
    return true;
}

// Lowercase only, giving each digest a single spelling; ReadCellFile compares digests as plain
// strings.
bool HexDigest(const std::string& text) {
    if (text.size() != 64) return false;
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool InCellRange(std::int32_t v) { return v >= MinCellCoordinate && v <= MaxCellCoordinate; }

// Nine significant digits bring any finite float back to the same value, and to_chars ignores the
// locale, so the decimal mark is always a point. For example, 0.1f becomes 0.100000001.
std::string Height(float v) {
    char buffer[32];
    auto [ptr, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::general, 9);
    (void)ec;
    // to_chars writes no terminating zero, so the end pointer sets the length. The longest finite
    // result takes 15 characters, well within the buffer, which is why the error code is dropped.
    return std::string(buffer, ptr);
}

}  // namespace

// Needs `cells` sorted by CellBefore without repeats; after an append out of order it can miss
// cells that are present. The pointer refers into the vector and dies when that reallocates.
const CellEntry* WorldManifest::Find(CellKey key) const {
    auto it = std::lower_bound(cells.begin(), cells.end(), key,
                               [](const CellEntry& e, CellKey k) { return CellBefore(e.key, k); });
    // lower_bound gives the first entry not before the key, which may be a later cell, hence the
    // equality test.
    if (it != cells.end() && it->key == key) return &*it;
    return nullptr;
}

CellEntry* WorldManifest::Find(CellKey key) {
    // Casting const away is valid because this overload runs only on a non-const manifest.
    // Changing the key through the result could break the sort order.
    return const_cast<CellEntry*>(static_cast<const WorldManifest&>(*this).Find(key));
}

// Returns the first broken rule, or an empty string when all hold.
std::string WorldManifest::Problem() const {
    if (!NameRule(id)) return "id vazio ou invalido";
    if (!NameRule(name)) return "nome vazio ou invalido";
    for (std::int32_t v : extent) {
        if (!InCellRange(v)) return "extensao fora de -32 a 31 celulas";
    }
    // The extent is min x, min z, max x, max z with both ends included, so 0 0 0 0 is a world of
    // one cell.
    if (extent[0] > extent[2] || extent[1] > extent[3]) return "extensao vazia";
    // Must precede the range tests: comparisons with NaN are false, so a NaN height would pass
    // them all.
    if (!std::isfinite(baseHeight) || !std::isfinite(minHeight) || !std::isfinite(maxHeight)) {
        return "altura nao finita";
    }
    if (minHeight < -4000.0f || maxHeight > 8000.0f || maxHeight - minHeight < 4.0f) {
        return "faixa de altura invalida";
    }
    if (baseHeight < minHeight || baseHeight > maxHeight) return "altura base fora da faixa";
    if (nextId < 1 || nextId > 999999999) return "proximo id fora da faixa";
    if (generators.size() > static_cast<std::size_t>(MaxGenerators)) return "geradores demais";
    for (const auto& [generatorName, version] : generators) {
        if (!NameRule(generatorName) || version < 0) return "gerador invalido";
    }
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const CellEntry& e = cells[i];
        if (e.key.x < extent[0] || e.key.x > extent[2] || e.key.z < extent[1] ||
            e.key.z > extent[3]) {
            return "celula " + CellName(e.key) + " fora da extensao";
        }
        // Comparing neighbours is enough to prove the whole list sorted and free of repeats, since
        // the order is strict.
        if (i > 0 && !CellBefore(cells[i - 1].key, e.key)) {
            return "indice de celulas fora de ordem ou repetido";
        }
        if (!HexDigest(e.sha256)) return "celula " + CellName(e.key) + " sem SHA-256 valido";
        if (e.bytes < 1 || e.bytes > MaxCellFileBytes) {
            return "celula " + CellName(e.key) + " com tamanho invalido";
        }
    }
    return {};
}

std::ostream& WriteManifest(std::ostream& out, const WorldManifest& m) {
    std::string text;
    text += "QUORIN_WORLD_1\n";
    text += "ID " + QuoteText(m.id) + "\n";
    text += "NAME " + QuoteText(m.name) + "\n";
    // Literals that ReadManifestText compares with CellMetres and CellSamples; they have to change
    // together with those constants.
    text += "CELL 256 257\n";
    text += "EXTENT";
    for (std::int32_t v : m.extent) text += " " + std::to_string(v);
    text += "\nHEIGHT " + Height(m.baseHeight) + " " + Height(m.minHeight) + " " +
            Height(m.maxHeight) + "\n";
    text += "NEXTID " + std::to_string(m.nextId) + "\n";
    text += "REVISION " + std::to_string(m.revision) + "\n";
    text += "GENERATORS " + std::to_string(m.generators.size()) + "\n";
    for (const auto& [generatorName, version] : m.generators) {
        text += QuoteText(generatorName) + " " + std::to_string(version) + "\n";
    }
    text += "CELLS " + std::to_string(m.cells.size()) + "\n";
    for (const CellEntry& e : m.cells) {
        text += std::to_string(e.key.x) + " " + std::to_string(e.key.z) + " " +
                std::to_string(e.revision) + " " + e.sha256 + " " + std::to_string(e.bytes) + "\n";
    }
    text += "END\n";
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // The text above went out unformatted, so these settings only affect what the caller writes to
    // the stream next.
    out << std::defaultfloat << std::setprecision(9);
    return out;
}

std::string ManifestText(const WorldManifest& manifest) {
    std::ostringstream out;
    WriteManifest(out, manifest);
    return std::move(out).str();
}

// On failure `manifest` keeps its old value and `error` is replaced; on success `error` is left
// alone.
bool ReadManifestText(std::string_view text, WorldManifest& manifest, std::string& error) {
    auto fail = [&error](const std::string& detail) {
        error = "manifesto invalido: " + detail;
        return false;
    };
    TokenReader in(text);
    WorldManifest m;
    std::string token;
    if (!in.Token(token)) return fail("vazio");
    if (token != "QUORIN_WORLD_1") {
        // Tells a manifest of another version from an unrelated file: QUORIN_WORLD_2 is reported
        // as unknown version 2.
        constexpr std::string_view prefix = "QUORIN_WORLD_";
        if (token.compare(0, prefix.size(), prefix) == 0) {
            return fail("versao " + token.substr(prefix.size()) +
                        " desconhecida (este editor le a 1)");
        }
        return fail("nao e um manifesto de mundo");
    }
    if (!in.Expect("ID") || !in.Quoted(m.id)) return fail("sem ID");
    if (!in.Expect("NAME") || !in.Quoted(m.name)) return fail("sem NAME");
    std::int32_t cellMetres = 0;
    std::int32_t cellSamples = 0;
    if (!in.Expect("CELL") || !in.Int32(cellMetres) || !in.Int32(cellSamples)) {
        return fail("sem CELL");
    }
    if (cellMetres != CellMetres || cellSamples != CellSamples) {
        return fail("celula de " + std::to_string(cellMetres) + " m e " +
                    std::to_string(cellSamples) + " amostras (este editor usa 256 e 257)");
    }
    if (!in.Expect("EXTENT") || !in.Int32(m.extent[0]) || !in.Int32(m.extent[1]) ||
        !in.Int32(m.extent[2]) || !in.Int32(m.extent[3])) {
        return fail("sem EXTENT");
    }
    if (!in.Expect("HEIGHT") || !in.Float(m.baseHeight) || !in.Float(m.minHeight) ||
        !in.Float(m.maxHeight)) {
        return fail("sem HEIGHT");
    }
    if (!in.Expect("NEXTID") || !in.Int32(m.nextId)) return fail("sem NEXTID");
    if (!in.Expect("REVISION") || !in.Uint64(m.revision)) return fail("sem REVISION");
    std::int64_t count = 0;
    if (!in.Expect("GENERATORS") || !in.Int64(count) || count < 0 || count > MaxGenerators) {
        return fail("GENERATORS invalido");
    }
    for (std::int64_t i = 0; i < count; ++i) {
        std::pair<std::string, std::int32_t> generator;
        if (!in.Quoted(generator.first) || !in.Int32(generator.second)) {
            return fail("gerador ilegivel");
        }
        m.generators.push_back(std::move(generator));
    }
    if (!in.Expect("CELLS") || !in.Int64(count) || count < 0 || count > MaxManifestCells) {
        return fail("CELLS invalido");
    }
    // The count was bounded just above, so a damaged number cannot request a huge reservation.
    m.cells.reserve(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i) {
        CellEntry e;
        if (!in.Int32(e.key.x) || !in.Int32(e.key.z) || !in.Uint64(e.revision) ||
            !in.Token(e.sha256, 65) || !in.Uint64(e.bytes)) {
            return fail("celula ilegivel");
        }
        m.cells.push_back(std::move(e));
    }
    if (!in.Expect("END")) return fail("sem END");
    if (!in.AtEnd()) return fail("texto depois de END");
    // Parsing proves only that the fields are there; ranges, cell order and digest form are
    // settled here, before the caller sees anything.
    std::string problem = m.Problem();
    if (!problem.empty()) return fail(problem);
    manifest = std::move(m);
    return true;
}

bool ReadManifest(std::istream& in, WorldManifest& manifest, std::string& error) {
    // Stream buffer iterators take every byte, whitespace included, where formatted extraction
    // would skip it.
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return ReadManifestText(text, manifest, error);
}

std::string Sha256Hex(std::string_view text) { return ToHex(HashSha256(text.data(), text.size())); }

}  // namespace quorin::core::partition
