// Bundle files on disk and the verified-packages list. The list exists to skip
// the checksum pass over large bundles that did not change since their last
// full check; it never skips the structural reading or the final validation.

#include "core/foundation/asset_bundle_storage.h"

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <system_error>

#include "core/foundation/asset_bundle_file.h"
#include "core/foundation/environment.h"
#include "core/foundation/path_text.h"

namespace quorin::core {

namespace {

const char* const VerifiedPackagesName = "pacotes_conferidos.txt";

// The list's process-wide state. Loads run on many job workers at once, so
// every access goes through `verifiedLock`; it is held only for lookups,
// recordings and the copy taken to save, never while a bundle is read.
struct VerifiedState {
    std::mutex verifiedLock;
    std::filesystem::path verifiedFile;  // empty: the list is off
    std::map<std::string, Verified> verified;
    bool verifiedChanged = false;
};

VerifiedState& State() {
    static VerifiedState state;
    return state;
}

std::filesystem::path PathFromUtf8(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

// A key is one line of the list file, so a path holding a line break could
// forge an entry for another file; such files are simply never listed.
bool ListableKey(const std::string& key) {
    return !key.empty() && key.find_first_of("\r\n") == std::string::npos;
}

std::string EnvironmentOr(const char* name) { return EnvironmentVariable(name); }

// The per-user cache folder's base: LOCALAPPDATA when set, else the XDG cache
// folder; empty when none can be named.
std::filesystem::path CacheBase() {
    const std::string local = EnvironmentOr("LOCALAPPDATA");
    if (!local.empty()) return PathFromUtf8(local);
    // The XDG rules ignore a relative value.
    const std::string xdg = EnvironmentOr("XDG_CACHE_HOME");
    if (!xdg.empty() && PathFromUtf8(xdg).is_absolute()) return PathFromUtf8(xdg);
    const std::string home = EnvironmentOr("HOME");
    if (!home.empty()) return PathFromUtf8(home) / ".cache";
    return {};
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// One list line: size, time, then the key to the end of the line.
bool ParseLine(std::string_view line, std::string& key, Verified& entry) {
    const char* p = line.data();
    const char* end = p + line.size();
    while (p < end && IsBlank(*p)) ++p;
    auto size = std::from_chars(p, end, entry.size);
    if (size.ec != std::errc()) return false;
    p = size.ptr;
    while (p < end && IsBlank(*p)) ++p;
    auto time = std::from_chars(p, end, entry.time);
    if (time.ec != std::errc()) return false;
    p = time.ptr;
    while (p < end && IsBlank(*p)) ++p;
    key.assign(p, end);
    return !key.empty();
}

}  // namespace

std::map<std::string, Verified> ParseVerifiedPackages(std::string_view text) {
    std::map<std::string, Verified> entries;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t stop = text.find('\n', start);
        if (stop == std::string_view::npos) stop = text.size();
        std::string_view line = text.substr(start, stop - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::string key;
        Verified entry;
        if (ParseLine(line, key, entry)) entries[key] = entry;
        start = stop + 1;
    }
    return entries;
}

WriteResult StoreAssetBundle(const std::filesystem::path& target, const AssetBundle& bundle) {
    return WriteFileDurably(
        target,
        [&bundle](std::ostream& out, std::string& error) {
            return WriteAssetBundle(out, bundle, error);
        },
        FileEncoding::Binary);
}

bool SaveAssetBundle(const std::filesystem::path& target, const AssetBundle& bundle,
                     std::string& problem) {
    WriteResult result = StoreAssetBundle(target, bundle);
    switch (result.code) {
        case 0:
            return true;
        case 2:
            problem = "Não deu para criar a pasta " + Utf8Of(target.parent_path()) + ".";
            return false;
        case 4:
            problem = "Não deu para renomear o pacote para " + Utf8Of(target) + ".";
            return false;
        case 5:
            problem = std::move(result.message);
            return false;
        default:
            problem = "Não deu para gravar " + Utf8Of(target) + ".";
            return false;
    }
}

bool LoadAssetBundle(const std::filesystem::path& path, AssetBundle& bundle, std::string& problem) {
    std::ifstream in(path, std::ios::in | std::ios::binary);
    if (!in) {
        problem = "Não deu para abrir " + Utf8Of(path) + ".";
        return false;
    }

    std::string key;
    Verified now;
    {
        std::error_code sizeError;
        std::error_code timeError;
        std::error_code absoluteError;
        const std::uintmax_t size = std::filesystem::file_size(path, sizeError);
        const auto time = std::filesystem::last_write_time(path, timeError);
        const std::filesystem::path absolute = std::filesystem::absolute(path, absoluteError);
        if (!sizeError && !timeError && !absoluteError) {
            key = Utf8Of(absolute.generic_u8string());
            now.size = static_cast<std::uint64_t>(size);
            now.time = static_cast<std::int64_t>(time.time_since_epoch().count());
            if (!ListableKey(key)) key.clear();
        }
    }

    bool vouched = false;
    if (!key.empty()) {
        VerifiedState& state = State();
        std::lock_guard<std::mutex> lock(state.verifiedLock);
        if (!state.verifiedFile.empty()) {
            auto found = state.verified.find(key);
            vouched = found != state.verified.end() && found->second.size == now.size &&
                      found->second.time == now.time;
        }
    }

    std::string sentence;
    if (!ReadAssetBundle(in, bundle, sentence, !vouched)) {
        problem = Utf8Of(path.filename()) + ": " + sentence;
        return false;
    }

    if (!vouched && !key.empty()) {
        VerifiedState& state = State();
        std::lock_guard<std::mutex> lock(state.verifiedLock);
        if (!state.verifiedFile.empty()) {
            state.verified[key] = now;
            state.verifiedChanged = true;
        }
    }
    return true;
}

std::filesystem::path DefaultVerifiedPackagesFile() {
    const std::filesystem::path base = CacheBase();
    if (base.empty()) return {};
    return base / "QUORIN" / "cache" / VerifiedPackagesName;
}

void UseVerifiedPackages(const std::filesystem::path& file) {
    VerifiedState& state = State();
    std::lock_guard<std::mutex> lock(state.verifiedLock);
    state.verifiedFile = file;
    state.verified.clear();
    state.verifiedChanged = false;
    if (file.empty()) return;
    std::ifstream in(file, std::ios::in | std::ios::binary);
    if (!in) return;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    state.verified = ParseVerifiedPackages(text);
}

void SaveVerifiedPackages() {
    std::map<std::string, Verified> entries;
    std::filesystem::path file;
    {
        VerifiedState& state = State();
        std::lock_guard<std::mutex> lock(state.verifiedLock);
        if (state.verifiedFile.empty() || !state.verifiedChanged) return;
        entries = state.verified;
        file = state.verifiedFile;
        state.verifiedChanged = false;
    }

    std::string text;
    for (const auto& [key, entry] : entries) {
        if (!ListableKey(key)) continue;
        std::error_code ec;
        const std::filesystem::file_status status = std::filesystem::status(PathFromUtf8(key), ec);
        if (ec || !std::filesystem::exists(status)) continue;
        char number[24];
        auto size = std::to_chars(number, number + sizeof(number), entry.size);
        text.append(number, size.ptr);
        text.push_back(' ');
        auto time = std::to_chars(number, number + sizeof(number), entry.time);
        text.append(number, time.ptr);
        text.push_back(' ');
        text += key;
        text.push_back('\n');
    }

    std::error_code ignored;
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ignored);
    WriteFileDurably(file, text, FileEncoding::Text);
}

}  // namespace quorin::core
