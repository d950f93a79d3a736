/*
 * Turns the text of a material library into a list of materials in one pass over its lines.
 * ParseMtl cuts each line into tokens that point into the caller's text, compares the lower-cased
 * first token with the known keywords, and writes into the material opened by the latest "newmtl".
 * Map statements go through ReadMap, which takes the options first and treats the rest of the line
 * as the file name. Both lean on LeadingNumber, through a lenient wrapper for plain values and a
 * strict one for option arguments. No state outlives a call.
 */
#include "asset_pipeline/import_mtl.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <system_error>

namespace quorin::core::import_detail {

namespace {

// Only ASCII letters change, whatever the locale, so the bytes of UTF-8 text pass through
// untouched.
std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool Digit(char c) { return c >= '0' && c <= '9'; }

// The longest decimal number at the start of the token (sign, digits with an
// optional point, optional exponent), as the C library's strtof reads one but
// without its locale. `whole` is set when the number spans the whole token.
bool LeadingNumber(std::string_view token, float& value, bool& whole) {
    std::size_t p = 0;
    if (p < token.size() && (token[p] == '+' || token[p] == '-')) ++p;
    const std::size_t mantissa = p;
    std::size_t digits = 0;
    while (p < token.size() && Digit(token[p])) ++p, ++digits;
    if (p < token.size() && token[p] == '.') {
        ++p;
        while (p < token.size() && Digit(token[p])) ++p, ++digits;
    }
    // Tokens such as "-", ".", "nan" or "inf" have no digits and are refused here, with `value`
    // and `whole` left as they were.
    if (digits == 0) return false;
    // An exponent counts only when a digit follows it. "2e3" is read to its end, while "2e" stops
    // after the 2 and is reported as not whole.
    if (p < token.size() && (token[p] == 'e' || token[p] == 'E')) {
        std::size_t q = p + 1;
        if (q < token.size() && (token[q] == '+' || token[q] == '-')) ++q;
        if (q < token.size() && Digit(token[q])) {
            while (q < token.size() && Digit(token[q])) ++q;
            p = q;
        }
    }
    // from_chars takes neither a leading "+" nor a leading "." without a digit
    // before it, so give it a normalised copy.
    std::string text;
    if (token[0] == '-') text.push_back('-');
    if (token[mantissa] == '.') text.push_back('0');
    text.append(token.substr(mantissa, p - mantissa));
    double parsed = 0.0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), parsed);
    // from_chars leaves `parsed` alone when the number is out of range, so the result is picked
    // here: "1e-400" becomes 0 and "1e400" infinity, each keeping its sign.
    if (result.ec == std::errc::result_out_of_range) {
        const bool tiny =
            text.find("e-") != std::string::npos || text.find("E-") != std::string::npos;
        parsed = tiny ? 0.0 : std::numeric_limits<double>::infinity();
        if (text[0] == '-') parsed = -parsed;
    } else if (result.ec != std::errc()) {
        return false;
    }
    value = static_cast<float>(parsed);
    whole = p == token.size();
    return true;
}

// Accepts a number followed by other characters, so "0.5x" gives 0.5. On false `value` is
// unchanged and the caller supplies the default.
bool NumberStart(const std::vector<std::string_view>& tokens, std::size_t i, float& value) {
    if (i >= tokens.size()) return false;
    bool whole = false;
    return LeadingNumber(tokens[i], value, whole);
}

// The token must be a number to its last character. ReadMap relies on this to see where an
// option's arguments end: in "-s 2 2k_wood.png" the second token is a number and the third starts
// the file name.
bool WholeNumber(const std::vector<std::string_view>& tokens, std::size_t i, float& value) {
    if (i >= tokens.size()) return false;
    bool whole = false;
    float parsed = 0.0f;
    if (!LeadingNumber(tokens[i], parsed, whole) || !whole) return false;
    value = parsed;
    return true;
}

MtlMap ReadMap(const std::vector<std::string_view>& tokens) {
    MtlMap map;
    // Token 0 is the keyword itself.
    std::size_t i = 1;
    while (i < tokens.size() && tokens[i].size() >= 2 && tokens[i][0] == '-') {
        const std::string option = Lower(tokens[i]);
        ++i;
        float number = 0.0f;
        if (option == "-o") {
            // Up to three numbers are consumed but only two are kept. The third has to be taken as
            // well, or "-o 0.5 0.25 0 wood.png" would give a file called "0 wood.png".
            for (int k = 0; k < 3 && WholeNumber(tokens, i, number); ++k, ++i)
                if (k < 2) map.offset[k] = number;
        } else if (option == "-s") {
            float values[3];
            int count = 0;
            while (count < 3 && WholeNumber(tokens, i, values[count])) ++count, ++i;
            // A single number scales both axes, so "-s 2" gives 2 and 2; with none the scale
            // returns to 1.
            if (count == 0) {
                map.scale[0] = map.scale[1] = 1.0f;
            } else if (count == 1) {
                map.scale[0] = map.scale[1] = values[0];
            } else {
                map.scale[0] = values[0];
                map.scale[1] = values[1];
            }
        } else if (option == "-bm") {
            if (WholeNumber(tokens, i, number)) {
                map.bumpMultiplier = number;
                ++i;
            } else {
                map.bumpMultiplier = 1.0f;
            }
        } else if (option == "-clamp") {
            if (i < tokens.size()) {
                map.clamp = Lower(tokens[i]) == "on";
                ++i;
            }
        } else if (option == "-blendu" || option == "-blendv" || option == "-cc" ||
                   option == "-imfchan") {
            // The argument is unused, but it must be stepped over so that it does not become the
            // start of the file name.
            if (i < tokens.size()) ++i;
        } else if (option == "-mm" || option == "-t" || option == "-texres" || option == "-boost") {
            const int most = option == "-mm" ? 2 : option == "-t" ? 3 : 1;
            for (int k = 0; k < most && WholeNumber(tokens, i, number); ++k) ++i;
        }
    }
    // File names may contain spaces, so the remaining tokens are joined again. A run of blanks
    // between them comes out as one space.
    for (std::size_t k = i; k < tokens.size(); ++k) {
        if (k > i) map.file.push_back(' ');
        map.file.append(tokens[k]);
    }
    std::replace(map.file.begin(), map.file.end(), '\\', '/');
    return map;
}

}  // namespace

std::vector<MtlMaterial> ParseMtl(std::string_view text) {
    std::vector<MtlMaterial> materials;
    std::size_t at = 0;
    std::vector<std::string_view> tokens;
    while (at <= text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        // After the last line this is one past the size of the text, which is what ends the loop;
        // an empty text gets one pass with an empty line.
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        tokens.clear();
        std::size_t p = 0;
        while (p < line.size()) {
            while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) ++p;
            const std::size_t start = p;
            while (p < line.size() && line[p] != ' ' && line[p] != '\t') ++p;
            if (p > start) tokens.push_back(line.substr(start, p - start));
        }
        if (tokens.empty() || tokens[0][0] == '#') continue;
        const std::string keyword = Lower(tokens[0]);

        if (keyword == "newmtl") {
            MtlMaterial material;
            // The name is cut from the line rather than from the tokens, so blanks inside and
            // after it survive. PrepareObjText keeps them in "usemtl" names too, and ImportObj
            // compares the two exactly.
            const std::size_t first = line.find(tokens[0]) + tokens[0].size();
            std::size_t nameStart = first;
            while (nameStart < line.size() && (line[nameStart] == ' ' || line[nameStart] == '\t'))
                ++nameStart;
            material.name = std::string(line.substr(nameStart));
            materials.push_back(std::move(material));
            continue;
        }
        if (materials.empty()) continue;
        MtlMaterial& m = materials.back();
        float number = 0.0f;
        // Missing components repeat the first one: "Kd 0.5" is the grey 0.5, 0.5, 0.5. The loop
        // must fill component 0 first; if that is unreadable it keeps its earlier value.
        if (keyword == "kd") {
            for (int c = 0; c < 3; ++c)
                m.diffuse[c] = NumberStart(tokens, static_cast<std::size_t>(c) + 1, number)
                                   ? number
                                   : m.diffuse[0];
        } else if (keyword == "ke") {
            // Unlike "Kd", missing components are zero here: "Ke 1" gives 1, 0, 0.
            for (int c = 0; c < 3; ++c)
                m.emissive[c] =
                    NumberStart(tokens, static_cast<std::size_t>(c) + 1, number) ? number : 0.0f;
        } else if (keyword == "d") {
            m.dissolve = NumberStart(tokens, 1, number) ? number : 1.0f;
        } else if (keyword == "tr") {
            // The inverse of "d", written to the same field: "Tr 0.25" gives a dissolve of 0.75.
            // The later of the two statements in a block wins.
            m.dissolve = NumberStart(tokens, 1, number) ? 1.0f - number : 1.0f;
        } else if (keyword == "ns") {
            // An unreadable value goes back to -1, the mark for "not given" that ConvertMaterial
            // tests for.
            m.shininess = NumberStart(tokens, 1, number) ? number : -1.0f;
        } else if (keyword == "pr") {
            m.roughness = NumberStart(tokens, 1, number) ? number : -1.0f;
        } else if (keyword == "pm") {
            m.metallic = NumberStart(tokens, 1, number) ? number : -1.0f;
        } else if (keyword == "map_kd") {
            m.diffuseMap = ReadMap(tokens);
        } else if (keyword == "map_ke") {
            m.emissiveMap = ReadMap(tokens);
        } else if (keyword == "map_d") {
            m.dissolveMap = ReadMap(tokens);
        } else if (keyword == "map_pr") {
            m.roughnessMap = ReadMap(tokens);
        } else if (keyword == "map_pm") {
            m.metallicMap = ReadMap(tokens);
        } else if (keyword == "norm" || keyword == "map_bump" || keyword == "bump") {
            m.normalMap = ReadMap(tokens);
        }
    }
    return materials;
}

}  // namespace quorin::core::import_detail
