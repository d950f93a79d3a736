/*
 * Builders return asset bytes as strings, and writers place files under a folder the caller
 * chooses and return a path for a test to import. WriteBox feeds BoxObj text to disk, BoxGlb wraps
 * the output of BoxGltf, and StoredZip packs one entry by hand. With both node macros defined,
 * BuiltStudioFiles also runs a script and adds further files to one temporary folder, which later
 * calls in the process share. Tests should treat that folder as read-only, and look at the skip
 * reason and the failure text before using its paths.
 */
#pragma once
// Small source files for the asset studio suites, written at test time: an
// OBJ box with an MTL and a PNG texture, a plain PNG, and a project folder.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "tests/asset_pipeline/import_fixtures.h"
#include "tests/support/test_support.h"

namespace quorin::test {

// An axis-aligned box of the given size as OBJ text (12 triangles) using the
// material "tijolo" from "<stem>.mtl".
inline std::string BoxObj(const std::string& stem, float sx, float sy, float sz) {
    std::string text = "mtllib " + stem + ".mtl\nusemtl tijolo\n";
    // Bits 0, 1 and 2 of i pick the far side in x, y and z, so the box has one corner at the
    // origin. OBJ counts from 1: i = 3 becomes vertex 4, at (sx, sy, 0).
    for (int i = 0; i < 8; ++i) {
        text += "v " + std::to_string((i & 1) ? sx : 0.0f) + " " +
                std::to_string((i & 2) ? sy : 0.0f) + " " + std::to_string((i & 4) ? sz : 0.0f) +
                "\n";
    }
    text += "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n";
    // Each row walks one side's corners in an order that makes its normal point outwards.
    // Reordering a row can flip that side.
    const int faces[6][4] = {{1, 3, 4, 2}, {5, 6, 8, 7}, {1, 2, 6, 5},
                             {3, 7, 8, 4}, {1, 5, 7, 3}, {2, 4, 8, 6}};
    for (const auto& f : faces) {
        // Each quad is split along the diagonal from its first to its third corner, and each
        // corner keeps its own texture coordinate. The first row gives triangles 1 3 4 and 1 4 2.
        text += "f " + std::to_string(f[0]) + "/1 " + std::to_string(f[1]) + "/2 " +
                std::to_string(f[2]) + "/3\n";
        text += "f " + std::to_string(f[0]) + "/1 " + std::to_string(f[2]) + "/3 " +
                std::to_string(f[3]) + "/4\n";
    }
    return text;
}

// Writes <folder>/<stem>.obj, its .mtl and the texture "<stem>.png"; the OBJ's path.
inline std::filesystem::path WriteBox(const std::filesystem::path& folder, const std::string& stem,
                                      float sx = 1.0f, float sy = 2.0f, float sz = 1.0f) {
    std::filesystem::create_directories(folder);
    WriteFileBytes(folder / (stem + ".obj"), BoxObj(stem, sx, sy, sz));
    // The material name must match the usemtl line in BoxObj, and the texture is named without a
    // folder because it lies beside the MTL.
    WriteFileBytes(folder / (stem + ".mtl"), "newmtl tijolo\nKd 1 1 1\nmap_Kd " + stem + ".png\n");
    WriteFileBytes(folder / (stem + ".png"), SolidPng(8, 8, 180, 90, 60, 255));
    return folder / (stem + ".obj");
}

// A 1 x 2 x 1 box as glTF text with its buffer inline, for a tree's trunk.
inline std::string BoxGltf() {
    std::string bytes;
    const auto put = [&](const void* data, std::size_t size) {
        bytes.append(static_cast<const char*>(data), size);
    };
    // Corners are numbered by the same bits as in BoxObj but from 0, and the box is centred in x
    // and z with its base at y = 0. These extents are repeated as min and max in the JSON below,
    // so change both together.
    for (int i = 0; i < 8; ++i) {
        const float p[3] = {(i & 1) ? 0.5f : -0.5f, (i & 2) ? 2.0f : 0.0f, (i & 4) ? 0.5f : -0.5f};
        put(p, sizeof(p));
    }
    const std::uint16_t faces[36] = {0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6, 0, 1, 5, 0, 5, 4,
                                     2, 6, 7, 2, 7, 3, 0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5};
    // The indices follow the positions directly: 8 corners of 12 bytes fill 0 to 95, and 36
    // indices of 2 bytes take the next 72. The offsets, lengths and total of 168 in the JSON
    // depend on this order.
    put(faces, sizeof(faces));
    static const char* const kDigits =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string base64;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t left = bytes.size() - i;
        // Going through uint8_t keeps bytes above 127 from being sign-extended into the other bits
        // of v.
        std::uint32_t v = static_cast<std::uint8_t>(bytes[i]) << 16;
        if (left > 1) v |= static_cast<std::uint8_t>(bytes[i + 1]) << 8;
        if (left > 2) v |= static_cast<std::uint8_t>(bytes[i + 2]);
        base64 += kDigits[(v >> 18) & 63];
        base64 += kDigits[(v >> 12) & 63];
        // A short last group is padded with '=': one byte left gives two digits and two signs. The
        // 168 bytes here divide by 3, so they give 224 digits and no padding.
        base64 += left > 1 ? kDigits[(v >> 6) & 63] : '=';
        base64 += left > 2 ? kDigits[v & 63] : '=';
    }
    return R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],)"
           R"("meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":1}]}],)"
           R"("accessors":[{"bufferView":0,"componentType":5126,"count":8,"type":"VEC3",)"
           R"("min":[-0.5,0,-0.5],"max":[0.5,2,0.5]},)"
           R"({"bufferView":1,"componentType":5123,"count":36,"type":"SCALAR"}],)"
           R"("bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":96},)"
           R"({"buffer":0,"byteOffset":96,"byteLength":72}],)"
           R"("buffers":[{"byteLength":168,"uri":"data:application/octet-stream;base64,)" +
           base64 + R"("}]})";
}

// The same box as a GLB file: the glTF text as its only chunk, padded with
// spaces to four bytes as the container asks.
inline std::string BoxGlb() {
    std::string json = BoxGltf();
    // The outer % 4 adds nothing when the length already fits; a remainder of 1 adds 3 spaces.
    // This must come before the lengths are written, since both count the padding.
    json.append((4 - json.size() % 4) % 4, ' ');
    std::string glb;
    const auto put32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) glb += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    glb = "glTF";
    put32(2);
    // The total covers the 12-byte file header, the 8-byte chunk header and the padded text; the
    // next field counts the text alone.
    put32(static_cast<std::uint32_t>(12 + 8 + json.size()));
    put32(static_cast<std::uint32_t>(json.size()));
    put32(0x4E4F534Au);  // "JSON"
    return glb + json;
}

// A ZIP archive holding one stored file.
inline std::string StoredZip(const std::string& name, const std::string& content) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : content) {
        crc ^= static_cast<std::uint8_t>(c);
        // The subtraction turns the low bit into a mask of all ones or all zeros, so the
        // polynomial is applied only when the bit shifted out is 1.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    crc = ~crc;
    std::string zip;
    const auto put = [&](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) zip += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    const auto size = static_cast<std::uint32_t>(content.size());
    const auto nameSize = static_cast<std::uint32_t>(name.size());
    put(0x04034b50u, 4);  // local header: version, flags, stored, time, date
    put(20, 2), put(0, 2), put(0, 2), put(0, 2), put(0, 2);
    // The size appears twice, as packed and unpacked length, because a stored entry is not
    // compressed.
    put(crc, 4), put(size, 4), put(size, 4), put(nameSize, 2), put(0, 2);
    zip += name + content;
    // The end record needs this offset. A 5-byte name with 3 bytes of content gives 30 + 5 + 3 =
    // 38.
    const auto directory = static_cast<std::uint32_t>(zip.size());
    put(0x02014b50u, 4);  // central record
    put(20, 2), put(20, 2), put(0, 2), put(0, 2), put(0, 2), put(0, 2);
    put(crc, 4), put(size, 4), put(size, 4), put(nameSize, 2), put(0, 2), put(0, 2);
    // The last of these fields is the local header's offset, 0 because the entry opens the
    // archive.
    put(0, 2), put(0, 2), put(0, 4), put(0, 4);
    zip += name;
    // Measured before the end record is appended, so it counts the central record and its name
    // only.
    const auto directorySize = static_cast<std::uint32_t>(zip.size()) - directory;
    put(0x06054b50u, 4);  // end record
    put(0, 2), put(0, 2), put(1, 2), put(1, 2), put(directorySize, 4), put(directory, 4), put(0, 2);
    return zip;
}

// A project folder: "assets/biblioteca" and "maps".
inline std::filesystem::path MakeProject(const std::filesystem::path& root) {
    std::filesystem::create_directories(root / "assets" / "biblioteca");
    std::filesystem::create_directories(root / "maps");
    return root;
}

// Calls `done` until it answers true or `seconds` pass; its last answer.
inline bool WaitFor(const std::function<bool()>& done, double seconds = 60.0) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // One more try after the deadline catches a condition met during the last sleep, and means
    // `done` runs at least once even with zero seconds.
    return done();
}

}  // namespace quorin::test

#if defined(QUORIN_NODE_PROGRAM) && defined(QUORIN_GLTF_CLIENT_DIR)
#include <cstdio>
#include <memory>

#include "core/rhi/image.h"

namespace quorin::test {

// Real files for the studio, made once per process: glTF and GLB written by
// glTF-Transform and its command line (make_studio_fixtures.mjs), an OBJ with
// its MTL, the import suite's FBX, a PNG, a JPG and a zipped glTF.
struct StudioFiles {
    std::unique_ptr<TempDir> dir;
    std::string skipReason;
    std::string failure;
    // Needs `dir`, which stays null when skipReason is set.
    std::filesystem::path Path(const std::string& name) const { return dir->Path() / name; }
};

inline const StudioFiles& BuiltStudioFiles() {
    // The static runs the lambda on the first call only, so a skip or failure result is kept for
    // later callers too.
    static const StudioFiles files = [] {
        namespace fs = std::filesystem;
        StudioFiles f;
        const fs::path client = QUORIN_GLTF_CLIENT_DIR;
        const std::string node = QUORIN_NODE_PROGRAM;
        if (node.empty() || !fs::exists(node)) {
            f.skipReason = "node was not found when the build was configured";
            return f;
        }
        if (!fs::exists(client / "node_modules" / "@gltf-transform" / "cli")) {
            f.skipReason = "run scripts/setup.sh to install " + (client / "node_modules").string();
            return f;
        }
        f.dir = std::make_unique<TempDir>();
        const fs::path out = f.dir->Path();
        const std::string command = "'" + node + "' '" +
                                    (client / "make_studio_fixtures.mjs").string() + "' '" +
                                    out.string() + "' 2>&1";
        // Standard error is merged into the pipe, so the script's messages end up in the failure
        // text.
        std::FILE* pipe = ::popen(command.c_str(), "r");
        std::string output;
        char chunk[512];
        std::size_t n;
        while (pipe != nullptr && (n = std::fread(chunk, 1, sizeof(chunk), pipe)) > 0) {
            output.append(chunk, n);
        }
        // The pipe is read to its end before pclose waits for the script; a null pipe
        // short-circuits and never reaches pclose.
        if (pipe == nullptr || ::pclose(pipe) != 0) {
            f.failure = "make_studio_fixtures.mjs failed:\n" + output;
            return f;
        }
        WriteBox(out, "caixa");
        fs::copy_file(fs::path(QUORIN_FBX_DIR) / "cubos.fbx", out / "cubos.fbx");
        WriteFileBytes(out / "pedra.png", SolidPng(64, 32, 120, 110, 100, 255));
        Image photo;
        photo.width = 32;
        photo.height = 32;
        photo.mipmaps = 1;
        photo.format = core::PIXELFORMAT_UNCOMPRESSED_R8G8B8A8;
        photo.data = std::calloc(32 * 32, 4);
        for (int i = 0; i < 32 * 32; ++i) {
            auto* px = static_cast<unsigned char*>(photo.data) + 4 * i;
            // Red climbs by one per pixel and wraps after 256, so the ramp spans 8 rows and
            // repeats four times down the picture.
            px[0] = static_cast<unsigned char>(i % 256);
            px[1] = 128;
            px[2] = 64;
            px[3] = 255;
        }
        core::SaveImageFile(photo, (out / "madeira.jpg").string().c_str());
        core::FreeImage(photo);
        // Reads files that the script left in the folder, so it has to come after the script has
        // succeeded. The three entries share one folder in the archive, which keeps them side by
        // side.
        WriteFileBytes(out / "cena.zip",
                       BuildZip({{"cena/varias.gltf", ReadFileBytes(out / "varias.gltf")},
                                 {"cena/varias.bin", ReadFileBytes(out / "varias.bin")},
                                 {"cena/varias.png", ReadFileBytes(out / "varias.png")}}));
        return f;
    }();
    return files;
}

}  // namespace quorin::test
#endif
