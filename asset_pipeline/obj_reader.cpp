/*
 * Turns OBJ text into flat arrays in three steps. The first cuts the bytes into lines and parses
 * each known line into a Statement, with the raw corners of all faces in one shared list. The
 * second replays the statements in text order, appending vertex data and resolving and
 * triangulating faces against the vertex counts reached so far. The third walks the same
 * statements again and cuts the face lines into groups. Group names stay views into the caller's
 * text until they are copied into the output, so that text must stay alive and unchanged for the
 * whole call.
 */
#include "asset_pipeline/obj_reader.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <limits>
#include <string_view>
#include <system_error>

namespace quorin::core {

namespace {

// Marks a corner field that the face did not write. Resolve adds a list count to it, and for any
// count below 2^31 the sum is still negative, so the mark survives as "none given".
constexpr std::int32_t Absent = INT32_MIN;

enum class Kind { None, Position, Normal, Texcoord, Face, Group };

struct Statement {
    Kind kind = Kind::None;
    float values[3] = {0.0f, 0.0f, 0.0f};
    std::size_t firstCorner = 0;  // into the shared corner scratch list
    std::size_t cornerCount = 0;
    std::string_view name;  // view into the caller's text
};

bool Blank(char c) { return c == ' ' || c == '\t'; }
// The NUL counts as a token end, so every scan that stops here also stops at the terminator of the
// line string.
bool TokenEnd(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\0'; }
bool Digit(char c) { return c >= '0' && c <= '9'; }

// One real from a NUL-terminated line; the cursor ends after the token.
float ParseFloat(const char*& cursor) {
    while (Blank(*cursor)) ++cursor;
    // The token's bounds are fixed before it is parsed, so the cursor moves past the whole token
    // even when the number is malformed and reads as 0. At the end of the line the token is empty,
    // which also gives 0, so "v 1 2" yields z = 0.
    const char* start = cursor;
    while (!TokenEnd(*cursor)) ++cursor;
    const char* end = cursor;
    const char* p = start;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    const char* digits = p;
    // A digit must come first: ".5", "nan" and a lone "-" all read as 0.
    if (p >= end || !Digit(*p)) return 0.0f;
    while (p < end && Digit(*p)) ++p;
    if (p < end && *p == '.') {
        ++p;
        while (p < end && Digit(*p)) ++p;
    }
    bool negativeExponent = false;
    if (p < end && (*p == 'e' || *p == 'E')) {
        const char* q = p + 1;
        if (q < end && (*q == '+' || *q == '-')) {
            negativeExponent = *q == '-';
            ++q;
        }
        // An exponent mark without digits voids the whole number, so "1e" gives 0 and not 1.
        if (q >= end || !Digit(*q)) return 0.0f;
        while (q < end && Digit(*q)) ++q;
        p = q;
    }
    double value = 0.0;
    // Only the checked span is passed on, without its sign, because from_chars rejects a leading
    // plus. Trailing letters are left out: "1.5abc" gives 1.5.
    const auto result = std::from_chars(digits, p, value, std::chars_format::general);
    // from_chars leaves the value untouched when it is out of range, so the exponent's sign picks
    // the result: 1e-400 becomes 0 and 1e400 becomes infinity.
    if (result.ec == std::errc::result_out_of_range) {
        value = negativeExponent ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (result.ec != std::errc()) {
        value = 0.0;
    }
    if (negative) value = -value;
    return static_cast<float>(value);
}

// Optional sign and digits, saturating at the 32-bit limits; 0 without digits.
std::int32_t ParseIndex(const char*& cursor) {
    bool negative = false;
    if (*cursor == '+' || *cursor == '-') {
        negative = *cursor == '-';
        ++cursor;
    }
    std::int64_t value = 0;
    while (Digit(*cursor)) {
        // Stops accumulating once the value is past the 32-bit range, so it cannot overflow 64
        // bits, yet keeps consuming digits. For "99999999999" the first ten digits give
        // 9999999999, the eleventh is skipped, and the limit below returns 2147483647.
        if (value <= static_cast<std::int64_t>(INT32_MAX) + 1) value = value * 10 + (*cursor - '0');
        ++cursor;
    }
    if (negative) value = -value;
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<std::int32_t>(value);
}

bool Stop(char c) { return c == '/' || TokenEnd(c); }

const char* ToStop(const char* p) {
    while (!Stop(*p)) ++p;
    return p;
}

// Appends one corner per token in the forms "7", "7/2", "7//3" and "7/2/3". A field whose slash is
// present but whose digits are missing reads as 0, not Absent. The loop ends because each round
// either leaves a non-separator character behind or steps over a slash.
void ReadCorners(const char* p, std::vector<ObjCorner>& corners) {
    while (Blank(*p)) ++p;
    while (true) {
        while (*p == ' ' || *p == '\t' || *p == '\r') ++p;
        if (*p == '\0') return;
        ObjCorner corner;
        const char* first = p;
        // Numbers are read through q while p jumps from the field's start to its separator, so
        // stray characters after the digits are passed over: "12abc/3" gives position 12 and
        // texcoord 3.
        const char* q = first;
        corner.position = ParseIndex(q);
        p = ToStop(first);
        corner.texcoord = Absent;
        corner.normal = Absent;
        if (*p == '/') {
            if (p[1] == '/') {
                q = p + 2;
                corner.normal = ParseIndex(q);
                p = ToStop(p + 2);
            } else {
                q = p + 1;
                corner.texcoord = ParseIndex(q);
                p = ToStop(p + 1);
                if (*p == '/') {
                    q = p + 1;
                    corner.normal = ParseIndex(q);
                    p = ToStop(p + 1);
                }
            }
        }
        corners.push_back(corner);
    }
}

// Converts a one-based or relative index to a zero-based one. With 8 entries, 3 becomes 2 and -1
// becomes 7, while -9 becomes -1 and so looks like a field that was not given. Zero maps to 0.
std::int32_t Resolve(std::int32_t k, std::size_t count) {
    if (k > 0) return k - 1;
    if (k < 0) {
        const std::int64_t resolved =
            static_cast<std::int64_t>(k) + static_cast<std::int64_t>(count);
        return resolved > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(resolved);
    }
    return 0;
}

}  // namespace

bool ReadObj(const char* text, std::size_t length, ObjData& out) {
    // Emptied before the check, so a false return also leaves no old data behind.
    out = ObjData{};
    if (length == 0 || text == nullptr) return false;

    std::vector<Statement> statements;
    std::vector<ObjCorner> scratchCorners;
    // A line is rarely shorter than 16 bytes; the guess only saves regrowth.
    statements.reserve(length / 16);
    // One buffer reused for each line. The parsers need a terminator to stop at, and the caller's
    // text need not have one.
    std::string line;
    std::size_t at = 0;
    while (at < length) {
        std::size_t end = at;
        std::size_t next = length;
        bool terminated = false;
        while (end < length) {
            const char c = text[end];
            // A NUL ends a line just as a line feed does, so no line contains one and the text
            // after it is still read.
            if (c == '\n' || c == '\0') {
                next = end + 1;
                terminated = true;
                break;
            }
            if (c == '\r') {
                // CR LF is taken as one ending. In "a\r\nb" the line ends at offset 1 and the next
                // begins at 3, without an empty line between them.
                if (end + 1 < length && text[end + 1] == '\n') {
                    next = end + 2;
                    terminated = true;
                    break;
                }
                if (end + 1 < length) {
                    next = end + 1;
                    terminated = true;
                    break;
                }
                // A CR as the very last byte is part of the last line.
            }
            ++end;
        }
        if (!terminated) next = length;
        const std::size_t lineStart = at;
        const std::size_t lineEnd = end;
        at = next;

        line.assign(text + lineStart, lineEnd - lineStart);
        const char* p = line.c_str();
        std::size_t skipped = 0;
        while (Blank(p[skipped])) ++skipped;
        p += skipped;
        Statement statement;
        // The blank after the keyword tells "v" from "vn" and "vt". Tests run left to right and
        // fail on the NUL, so a short line is never read past its end.
        if (p[0] == 'v' && Blank(p[1])) {
            statement.kind = Kind::Position;
            const char* cursor = p + 2;
            for (float& value : statement.values) value = ParseFloat(cursor);
        } else if (p[0] == 'v' && p[1] == 'n' && Blank(p[2])) {
            statement.kind = Kind::Normal;
            const char* cursor = p + 3;
            for (float& value : statement.values) value = ParseFloat(cursor);
        } else if (p[0] == 'v' && p[1] == 't' && Blank(p[2])) {
            statement.kind = Kind::Texcoord;
            const char* cursor = p + 3;
            statement.values[0] = ParseFloat(cursor);
            statement.values[1] = ParseFloat(cursor);
        } else if (p[0] == 'f' && Blank(p[1])) {
            statement.kind = Kind::Face;
            // Kept as an offset and a count, since the shared list may move in memory as later
            // faces grow it.
            statement.firstCorner = scratchCorners.size();
            ReadCorners(p + 2, scratchCorners);
            statement.cornerCount = scratchCorners.size() - statement.firstCorner;
        } else if ((p[0] == 'g' || p[0] == 'o') && Blank(p[1])) {
            statement.kind = Kind::Group;
            // A view into the caller's text, not the scratch line, so the name
            // outlives this loop.
            statement.name =
                std::string_view(text + lineStart + skipped + 2, lineEnd - lineStart - skipped - 2);
        } else {
            continue;
        }
        statements.push_back(statement);
    }

    for (const Statement& statement : statements) {
        switch (statement.kind) {
            case Kind::Position:
                out.positions.insert(out.positions.end(), statement.values, statement.values + 3);
                break;
            case Kind::Normal:
                out.normals.insert(out.normals.end(), statement.values, statement.values + 3);
                break;
            case Kind::Texcoord:
                out.texcoords.insert(out.texcoords.end(), statement.values, statement.values + 2);
                break;
            case Kind::Face: {
                // Such a face yields no triangle but is still counted as a face line when groups
                // are cut.
                if (statement.cornerCount < 3) break;
                // These counts cover only the lines before this face, which is what a relative
                // index refers to: -1 is the latest vertex so far, not the last of the text.
                const std::size_t positions = out.positions.size() / 3;
                const std::size_t texcoords = out.texcoords.size() / 2;
                const std::size_t normals = out.normals.size() / 3;
                auto resolved = [&](std::size_t i) {
                    const ObjCorner& c = scratchCorners[statement.firstCorner + i];
                    return ObjCorner{Resolve(c.position, positions), Resolve(c.texcoord, texcoords),
                                     Resolve(c.normal, normals)};
                };
                const ObjCorner first = resolved(0);
                // Fans around the first corner: five corners give (0,1,2), (0,2,3) and (0,3,4).
                // This keeps the shape only for faces where such a fan stays inside the outline.
                for (std::size_t k = 2; k < statement.cornerCount; ++k) {
                    out.corners.push_back(first);
                    out.corners.push_back(resolved(k - 1));
                    out.corners.push_back(resolved(k));
                    out.face_sizes.push_back(3);
                }
                break;
            }
            default:
                break;
        }
    }

    std::string_view pendingName;
    std::int64_t start = 0;
    // Counts face lines, not triangles: a quad adds one here but two entries to face_sizes.
    std::int64_t faces = 0;
    // Closes the group running from start to the current face count, or does nothing when it holds
    // no faces, so "o a" directly followed by "g b" leaves only b. Two faces, "g a" and three more
    // faces give an unnamed group (0, 2) and then a (2, 3).
    auto flush = [&]() {
        if (faces > start) {
            ObjGroup group;
            group.name.assign(pendingName.data(), pendingName.size());
            group.first_face = static_cast<std::int32_t>(std::min<std::int64_t>(start, INT32_MAX));
            group.face_count =
                static_cast<std::int32_t>(std::min<std::int64_t>(faces - start, INT32_MAX));
            group.named = !group.name.empty();
            out.groups.push_back(std::move(group));
        }
    };
    for (const Statement& statement : statements) {
        if (statement.kind == Kind::Face) {
            ++faces;
        } else if (statement.kind == Kind::Group) {
            flush();
            pendingName = statement.name;
            start = faces;
        }
    }
    // The last group has no later group line to close it.
    flush();
    return true;
}

}  // namespace quorin::core
