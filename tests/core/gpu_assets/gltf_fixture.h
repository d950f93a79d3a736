/*
 * Collects test data in one growing byte buffer while writing the matching buffer view and
 * accessor JSON as comma-joined text. Callers add data first, put the returned indices into their
 * own JSON for meshes and nodes, and then have it all assembled as text or GLB. Assembly changes
 * no state, so one fixture can give both forms. Nothing is validated, so mismatched counts or
 * types go into the file as given.
 */
#pragma once
// Builds small glTF files for the tests: binary data laid out in one buffer
// (embedded as base64, or in a GLB chunk) and the JSON around it.

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace quorin::test {

class GltfFixture {
public:
    // Appends data as a new buffer view; returns its index.
    int View(const void* data, std::size_t size, int stride = 0) {
        while (bin_.size() % 4 != 0) bin_.push_back(0);
        // The offset is taken after padding to four bytes, which keeps 32-bit elements aligned. A
        // 48-byte view followed by a 6-byte one ends at 54, so the next starts at 56.
        const std::size_t offset = bin_.size();
        const auto* p = static_cast<const unsigned char*>(data);
        bin_.insert(bin_.end(), p, p + size);
        views_ += (views_.empty() ? "" : ",");
        // The length leaves out the padding, and a stride of 0 leaves the member out, meaning
        // tightly packed elements.
        views_ += "{\"buffer\":0,\"byteOffset\":" + std::to_string(offset) +
                  ",\"byteLength\":" + std::to_string(size) +
                  (stride != 0 ? ",\"byteStride\":" + std::to_string(stride) : "") + "}";
        return viewCount_++;
    }
    // An accessor over a whole view; returns its index.
    int Accessor(int view, int componentType, std::size_t count, const char* type,
                 const std::string& extra = "") {
        accessors_ += (accessors_.empty() ? "" : ",");
        // The text in extra is pasted in before the closing brace, so it must bring its own
        // leading comma.
        accessors_ += "{\"bufferView\":" + std::to_string(view) +
                      ",\"componentType\":" + std::to_string(componentType) +
                      ",\"count\":" + std::to_string(count) + ",\"type\":\"" + type + "\"" + extra +
                      "}";
        return accessorCount_++;
    }
    // The count is in elements, not in values: 12 floats of type VEC3 are 4. T must have the size
    // and kind that componentType names.
    template <typename T>
    int Data(const std::vector<T>& values, int componentType, std::size_t count, const char* type) {
        return Accessor(View(values.data(), values.size() * sizeof(T)), componentType, count, type);
    }

    // The JSON with the buffer embedded; `rest` holds the other top-level members.
    std::string Text(const std::string& rest) const {
        // The byteLength is that of the decoded data, not of the base64 text. A comma is already
        // written before rest, so it must hold at least one member and no outer braces.
        return "{\"asset\":{\"version\":\"2.0\"},\"buffers\":[{\"byteLength\":" +
               std::to_string(bin_.size()) + ",\"uri\":\"data:application/octet-stream;base64," +
               Base64(bin_) + "\"}],\"bufferViews\":[" + views_ + "],\"accessors\":[" + accessors_ +
               "]," + rest + "}";
    }

    // The same as a GLB with the data in its binary chunk.
    std::vector<unsigned char> Binary(const std::string& rest) const {
        // A buffer without a uri refers to the GLB's binary chunk. Its byteLength stays unpadded,
        // so the chunk may be up to three bytes longer.
        std::string json = "{\"asset\":{\"version\":\"2.0\"},\"buffers\":[{\"byteLength\":" +
                           std::to_string(bin_.size()) + "}],\"bufferViews\":[" + views_ +
                           "],\"accessors\":[" + accessors_ + "]," + rest + "}";
        while (json.size() % 4 != 0) json.push_back(' ');
        std::vector<unsigned char> bin = bin_;
        while (bin.size() % 4 != 0) bin.push_back(0);
        std::vector<unsigned char> out;
        // GLB integers are little-endian, so the low byte goes first whatever the host's byte
        // order: 2 becomes 02 00 00 00.
        auto u32 = [&](std::uint32_t v) {
            for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
        };
        out.insert(out.end(), {'g', 'l', 'T', 'F'});
        u32(2);
        // The total covers the 12-byte file header and an 8-byte header for each chunk. With 100
        // bytes of JSON and 20 of data it is 148.
        u32(static_cast<std::uint32_t>(12 + 8 + json.size() + 8 + bin.size()));
        u32(static_cast<std::uint32_t>(json.size()));
        u32(0x4E4F534A);
        out.insert(out.end(), json.begin(), json.end());
        u32(static_cast<std::uint32_t>(bin.size()));
        u32(0x004E4942);
        out.insert(out.end(), bin.begin(), bin.end());
        return out;
    }

    static std::string Base64(const std::vector<unsigned char>& data) {
        static const char* table =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::string out;
        std::size_t i = 0;
        // Three bytes make four symbols of six bits, highest first. Writing the test as i + 2 <
        // size avoids the unsigned wrap that size - 2 would give for short input.
        for (; i + 2 < data.size(); i += 3) {
            const unsigned v = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
            for (int k = 3; k >= 0; --k) out.push_back(table[(v >> (6 * k)) & 63]);
        }
        // One leftover byte gives two symbols and "==", two give three symbols and "=". The single
        // byte 77 becomes "TQ==".
        if (i < data.size()) {
            unsigned v = data[i] << 16;
            if (i + 1 < data.size()) v |= data[i + 1] << 8;
            out.push_back(table[(v >> 18) & 63]);
            out.push_back(table[(v >> 12) & 63]);
            out.push_back(i + 1 < data.size() ? table[(v >> 6) & 63] : '=');
            out.push_back('=');
        }
        return out;
    }

private:
    std::vector<unsigned char> bin_;
    std::string views_;
    std::string accessors_;
    int viewCount_ = 0;
    int accessorCount_ = 0;
};

inline void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}
// Passing the length keeps zero bytes, and binary mode prevents newline translation. The temporary
// stream is flushed and closed at the end of the statement.
inline void WriteFile(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

}  // namespace quorin::test
