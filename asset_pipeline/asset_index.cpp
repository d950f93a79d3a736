/*
 * Keeps a text cache of what the library's manifests say and supplies the paths, keys and stamps
 * that go with it. AssetIndexText writes the record map and then the bounds map; ReadAssetIndex
 * parses the same lines back, skipping those that do not parse instead of failing. Records and
 * bounds carry a manifest size and time, which a caller can compare with the file's present ones.
 * The functions that build cache paths create nothing on disk.
 */
#include "asset_pipeline/asset_index.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <system_error>
#include <tuple>
#include <vector>

#include "core/foundation/environment.h"
#include "core/foundation/fnv.h"

namespace quorin::core {
namespace {

std::string GenericUtf8Of(const std::filesystem::path& path) {
    const std::u8string text = path.generic_u8string();
    return std::string(text.begin(), text.end());
}

std::filesystem::path PathOf(std::string_view utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

template <typename T>
void PutNumber(std::string& out, T value) {
    char buffer[32];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, r.ptr);
}

// Nine significant digits bring a 32-bit float back exactly: 0.1f is written as 0.100000001.
void PutFloat(std::string& out, float value) {
    char buffer[48];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value),
                                 std::chars_format::general, 9);
    out.append(buffer, r.ptr);
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

// Reads one white-space separated field from `rest`.
std::string_view Field(std::string_view& rest) {
    std::size_t start = 0;
    while (start < rest.size() && IsSpace(rest[start])) ++start;
    std::size_t end = start;
    while (end < rest.size() && !IsSpace(rest[end])) ++end;
    const std::string_view field = rest.substr(start, end - start);
    // `rest` keeps the blank after the field; the next call skips it. At the end of the line the
    // field is empty.
    rest.remove_prefix(end);
    return field;
}

// The whole field must be one number, so "12x" fails, as do a missing field and a non-finite
// float. The field is consumed even then.
template <typename T>
bool Number(std::string_view& rest, T& out) {
    const std::string_view field = Field(rest);
    if (field.empty()) return false;
    const auto r = std::from_chars(field.data(), field.data() + field.size(), out);
    if (r.ec != std::errc() || r.ptr != field.data() + field.size()) return false;
    if constexpr (std::is_floating_point_v<T>) return std::isfinite(out);
    return true;
}

// Feeds the value in byte by byte from the lowest, so the hash does not depend on the machine's
// byte order.
void AddPlace(std::uint64_t& hash, std::uint64_t value) {
    unsigned char bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(value >> (8 * i));
    hash = Fnv1a64(bytes, 8, hash);
}

std::filesystem::path CacheBase() {
    // Read as UTF-16 on Windows: a user folder outside the ANSI code page
    // still names the right cache.
    const auto env = [](const char* name) { return EnvironmentVariable(name); };
    const std::string local = env("LOCALAPPDATA");
    if (!local.empty()) return PathOf(local);
    const std::string xdg = env("XDG_CACHE_HOME");
    // A relative XDG_CACHE_HOME is passed over in favour of HOME, since it would depend on the
    // working directory.
    if (!xdg.empty() && PathOf(xdg).is_absolute()) return PathOf(xdg);
    const std::string home = env("HOME");
    if (!home.empty()) return PathOf(home) / ".cache";
    return {};
}

}  // namespace

// A record line reads like "120 5000 1 rocha lib/pedra grande": manifest size, time, published,
// id, key. The key goes last because it may hold blanks; the id is read back as a single field.
// Manifest pairs follow their record on lines starting with "= ", and the bounds lines come after
// the last record.
std::string AssetIndexText(const AssetIndexMap& index, const AssetBoundsMap& bounds) {
    std::string text = "QUORIN_INDICE_2\n";
    auto breaks = [](std::string_view text) {
        return text.find_first_of("\r\n") != std::string_view::npos;
    };
    for (const auto& [key, record] : index) {
        // A line break would split the record; such a path is read again instead.
        if (breaks(key)) continue;
        PutNumber(text, record.manifestSize);
        text += ' ';
        PutNumber(text, record.manifestTime);
        text += record.published ? " 1 " : " 0 ";
        text += record.id + " " + key + "\n";
        if (!record.manifestValid) continue;
        for (const auto& [k, value] : record.manifest.pairs) {
            if (breaks(k) || breaks(value)) continue;
            text += "= " + k + " " + value + "\n";
        }
    }
    for (const auto& [id, known] : bounds) {
        text += "limites " + id + " ";
        PutNumber(text, known.manifestSize);
        text += ' ';
        PutNumber(text, known.manifestTime);
        const Vector3& lo = known.bounds.min;
        const Vector3& hi = known.bounds.max;
        for (const float v : {lo.x, lo.y, lo.z, hi.x, hi.y, hi.z}) {
            text += ' ';
            PutFloat(text, v);
        }
        text += '\n';
    }
    return text;
}

void ReadAssetIndex(std::istream& in, AssetIndexMap& index, AssetBoundsMap& bounds) {
    // The whole text is read at once and its lines are looked at in place.
    std::string text;
    char buffer[1 << 16];
    // The last, short read puts the stream in a failed state but still delivers bytes; the gcount
    // test keeps them.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
    }
    // The writer puts records in key order and bounds in id order, so each
    // usually belongs at the end of its map and needs no search there.
    auto recordAt = [&index](std::string key) -> AssetIndexRecord& {
        if (index.empty() || index.rbegin()->first < key) {
            return index.emplace_hint(index.end(), std::move(key), AssetIndexRecord{})->second;
        }
        return index[std::move(key)];
    };
    auto boundsAt = [&bounds](std::string_view id) -> AssetKnownBounds& {
        if (bounds.empty() || std::string_view(bounds.rbegin()->first) < id) {
            return bounds.emplace_hint(bounds.end(), std::string(id), AssetKnownBounds{})->second;
        }
        return bounds[std::string(id)];
    };
    bool first = true;
    bool headerSeen = false;
    AssetIndexRecord* last = nullptr;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t stop = text.find('\n', start);
        if (stop == std::string::npos) stop = text.size();
        std::string_view rest(text.data() + start, stop - start);
        start = stop + 1;
        if (!rest.empty() && rest.back() == '\r') rest.remove_suffix(1);
        // A first line other than the header is parsed as an ordinary line. Records are then still
        // read, but with manifestValid false, while bounds are taken either way.
        if (first) {
            first = false;
            if (rest == "QUORIN_INDICE_2") {
                headerSeen = true;
                continue;
            }
        }
        if (rest.rfind("= ", 0) == 0) {
            // `last` is null after a refused record line, so that record's pairs are dropped
            // instead of joining the record before it.
            if (last == nullptr) continue;
            rest.remove_prefix(2);
            // Only the first blank separates: "= nome Pedra grande" gives "nome" and "Pedra
            // grande". With no blank the value is empty.
            const std::size_t blank = rest.find(' ');
            std::string key(rest.substr(0, blank));
            std::string value(blank == std::string_view::npos ? std::string_view()
                                                              : rest.substr(blank + 1));
            last->manifest.pairs.emplace_back(std::move(key), std::move(value));
            continue;
        }
        if (rest.rfind("limites ", 0) == 0) {
            rest.remove_prefix(8);
            const std::string_view id = Field(rest);
            AssetKnownBounds known;
            float v[6];
            bool ok =
                !id.empty() && Number(rest, known.manifestSize) && Number(rest, known.manifestTime);
            for (float& f : v) ok = ok && Number(rest, f);
            // All eight numbers or nothing: a damaged line leaves no half-read box.
            if (!ok) continue;
            known.bounds = {{v[0], v[1], v[2]}, {v[3], v[4], v[5]}};
            boundsAt(id) = known;
            continue;
        }
        last = nullptr;
        AssetIndexRecord record;
        long long published = 0;
        if (!Number(rest, record.manifestSize) || !Number(rest, record.manifestTime) ||
            !Number(rest, published)) {
            continue;
        }
        const std::string_view id = Field(rest);
        std::size_t keyStart = 0;
        while (keyStart < rest.size() && IsSpace(rest[keyStart])) ++keyStart;
        std::string key(rest.substr(keyStart));
        if (id.empty() || key.empty()) continue;
        record.published = published != 0;
        record.id = std::string(id);
        // The index text does not store the manifest's header line, so it is put back here.
        record.manifest.header = "QUORIN_ASSET_1";
        record.manifestValid = headerSeen;
        AssetIndexRecord& stored = recordAt(std::move(key));
        // Replaces the whole record, so when a key is repeated the last line wins and the earlier
        // line's pairs are gone.
        stored = std::move(record);
        last = &stored;
    }
}

// The path is made absolute before hashing, so "assets" seen from /jogo and "/jogo/assets" share
// one file. The result is empty when CacheBase finds no folder, and the file need not exist.
std::filesystem::path DefaultAssetIndexFile(const std::filesystem::path& libraryFolder) {
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(libraryFolder, ec);
    if (ec) absolute = libraryFolder;
    const std::uint64_t hash = Fnv1a64(GenericUtf8Of(absolute), FnvSeed);
    char name[40];
    std::snprintf(name, sizeof name, "indice_%016llx.txt", static_cast<unsigned long long>(hash));
    const std::filesystem::path base = CacheBase();
    if (base.empty()) return {};
    return base / "QUORIN" / "cache" / "bibliotecas" / name;
}

std::filesystem::path UserCacheFolder() {
    const std::filesystem::path base = CacheBase();
    if (base.empty()) return {};
    return base / "QUORIN" / "cache";
}

// weakly_canonical resolves links in the part of the path that exists and accepts a missing tail,
// so a destination not yet created can be compared too. On error the absolute path is used, with
// links unresolved.
std::filesystem::path Canonical(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::path result = std::filesystem::weakly_canonical(path, ec);
    if (ec) {
        std::error_code ignored;
        result = std::filesystem::absolute(path, ignored);
    }
    return result.lexically_normal();
}

// Resolves like Canonical, then gives UTF-8 text with forward slashes, so that different spellings
// of one place lead to one key.
std::string PlaceKey(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::path place = std::filesystem::weakly_canonical(path, ec);
    if (ec) {
        std::error_code ignored;
        place = std::filesystem::absolute(path, ignored).lexically_normal();
    }
    std::string key = GenericUtf8Of(place);
#if defined(_WIN32)
    // Windows ignores letter case; elsewhere "Foo" and "foo" are two places.
    for (char& c : key) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
#endif
    return key;
}

// Hashes names, sizes and times of the regular files directly in the folder; subfolders are not
// entered. 0 means the folder could not be opened or held no file that could be stamped.
// `totalBytes`, when given, is zeroed first, so it has a value on every return.
std::uint64_t PackageFolderStamp(const std::filesystem::path& folder, std::uint64_t* totalBytes) {
    if (totalBytes != nullptr) *totalBytes = 0;
    struct File {
        std::string name;
        std::uint64_t size;
        std::int64_t time;
    };
    std::vector<File> files;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec) return 0;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const std::filesystem::directory_entry& entry = *it;
        std::error_code typeError;
        bool regular = entry.is_regular_file(typeError);
        if (typeError) regular = false;
        if (!regular) continue;
        std::uint64_t size = 0;
        std::int64_t time = 0;
        if (!ManifestStamp(entry.path(), size, time)) continue;
        const std::u8string name = entry.path().filename().u8string();
        files.push_back({std::string(name.begin(), name.end()), size, time});
    }
    if (files.empty()) return 0;
    // Directory order is unspecified; sorting makes the stamp depend on the files alone.
    std::sort(files.begin(), files.end(), [](const File& a, const File& b) {
        return std::tie(a.name, a.size, a.time) < std::tie(b.name, b.size, b.time);
    });
    std::uint64_t hash = FnvSeed;
    for (const File& file : files) {
        hash = Fnv1a64(file.name, hash);
        AddPlace(hash, file.size);
        AddPlace(hash, static_cast<std::uint64_t>(file.time));
        if (totalBytes != nullptr) *totalBytes += file.size;
    }
    // 0 is kept for "no stamp", so a real hash of 0 becomes 1.
    return hash == 0 ? 1 : hash;
}

}  // namespace quorin::core
