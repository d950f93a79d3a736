#include "servers/content_digest.h"

#include <algorithm>
#include <fstream>
#include <system_error>
#include <utility>
#include <vector>

namespace quorin::core {
namespace {

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() > end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool StartsWith(const std::string& text, const std::string& start) {
    return text.compare(0, start.size(), start) == 0;
}

}  // namespace

bool IsSimulationContent(const std::string& relative) {
    std::string lower = relative;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (StartsWith(lower, "scripts/")) return EndsWith(lower, ".qsl");
    if (StartsWith(lower, "maps/")) return EndsWith(lower, ".scene");
    if (StartsWith(lower, "assets/biblioteca/")) {
        static const char* const Media[] = {".png", ".jpg", ".jpeg", ".tga", ".bmp",
                                            ".dds", ".ktx", ".ktx2", ".hdr", ".ogg",
                                            ".wav", ".mp3", ".flac"};
        for (const char* end : Media)
            if (EndsWith(lower, end)) return false;
        return true;
    }
    return false;
}

std::string ContentLinkProblem(const std::filesystem::path& canonicalRoot,
                               const std::filesystem::path& file, const std::string& relative) {
    std::error_code ec;
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(file, ec))) return {};
    const std::filesystem::path target = std::filesystem::canonical(file, ec);
    if (!ec) {
        const std::filesystem::path inside = target.lexically_relative(canonicalRoot);
        if (!inside.empty() && *inside.begin() != "..") return {};
    }
    return relative + " e um link para fora do projeto; copie o arquivo para dentro do projeto";
}

ContentDigest SimulationContentDigest(const ProjectPaths& paths) {
    ContentDigest out;
    const std::filesystem::path root = paths.root.empty() ? std::filesystem::path(".") : paths.root;
    std::error_code ec;
    const std::filesystem::path canonicalRoot = std::filesystem::weakly_canonical(root, ec);
    std::vector<std::pair<std::string, std::filesystem::path>> kept;
    const std::filesystem::path roots[] = {root / "scripts", root / "maps",
                                           root / "assets" / "biblioteca"};
    for (const std::filesystem::path& start : roots) {
        if (!std::filesystem::is_directory(start, ec)) continue;
        std::filesystem::recursive_directory_iterator it(start, ec);
        const std::filesystem::recursive_directory_iterator end;
        // A folder that cannot be listed would silently drop content from the
        // digest; the caller must hear of it.
        for (; !ec && it != end; it.increment(ec)) {
            const std::filesystem::path& file = it->path();
            std::error_code typeError;
            if (!std::filesystem::is_regular_file(it->status(typeError)) || typeError) continue;
            const std::string relative = file.lexically_relative(root).generic_string();
            if (relative.empty() || !IsSimulationContent(relative)) continue;
            const std::string link = ContentLinkProblem(canonicalRoot, file, relative);
            if (!link.empty()) {
                out.error = link;
                return out;
            }
            kept.emplace_back(relative, file);
        }
        if (ec) {
            out.error = "a pasta " + (it == end ? start : it->path()).generic_string() +
                        " nao pode ser percorrida: " + ec.message();
            return out;
        }
    }
    std::sort(kept.begin(), kept.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });

    Sha256 sha(false);
    std::vector<char> buffer(65536);
    for (const auto& [relative, file] : kept) {
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            out.error = "nao abriu " + relative;
            return out;
        }
        std::error_code sizeError;
        std::uint64_t size = std::filesystem::file_size(file, sizeError);
        if (sizeError) size = ~std::uint64_t{0};
        unsigned char head[8];
        for (int i = 0; i < 8; ++i) head[i] = static_cast<unsigned char>(size >> (8 * i));
        sha.Update(relative.data(), relative.size());
        const unsigned char zero = 0;
        sha.Update(&zero, 1);
        sha.Update(head, 8);
        while (in) {
            in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
            const std::streamsize got = in.gcount();
            if (got > 0) sha.Update(buffer.data(), static_cast<std::uint64_t>(got));
        }
        if (in.bad()) {
            // A read that broke off would hash a shortened file.
            out.error = "nao abriu " + relative;
            return out;
        }
        ++out.files;
        out.bytes += size;
    }
    out.digest = sha.Finish();
    return out;
}

}  // namespace quorin::core
