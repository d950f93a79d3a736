#pragma once
// Wavefront OBJ text held in memory into plain arrays: positions, normals,
// texture coordinates, fan-triangulated corners with resolved indices, and the
// groups named by "g" and "o" lines. A pure function of its input: no files,
// no material libraries, no error texts. Any thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quorin::core {

// Zero-based indices after reading; a negative value means the face gave none.
// Indices are not checked against the list sizes.
struct ObjCorner {
    std::int32_t position = 0;
    std::int32_t texcoord = 0;
    std::int32_t normal = 0;
};

struct ObjGroup {
    std::string name;             // bytes after "g " or "o ", unchanged
    std::int32_t first_face = 0;  // index among all face lines of the text
    std::int32_t face_count = 0;  // face lines in the group, at least 1
    bool named = false;           // the name is not empty
};

struct ObjData {
    std::vector<float> positions;          // x, y, z per "v" line
    std::vector<float> normals;            // x, y, z per "vn" line
    std::vector<float> texcoords;          // u, v per "vt" line
    std::vector<ObjCorner> corners;        // three per triangle
    std::vector<std::int32_t> face_sizes;  // one 3 per triangle
    std::vector<ObjGroup> groups;          // every face line in exactly one group
};

// Empties `out`, then reads exactly `length` bytes (no terminator needed).
// False only for an empty text; malformed numbers read as 0, unknown lines are
// skipped, and index numbers beyond 32 bits saturate.
bool ReadObj(const char* text, std::size_t length, ObjData& out);

}  // namespace quorin::core
