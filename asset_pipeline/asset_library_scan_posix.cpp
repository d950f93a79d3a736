// The library walk on POSIX. Each folder is read once through its descriptor
// and each child's manifest is looked at relative to it, so the kernel resolves
// two names per package instead of the whole path; the names are kept per
// folder and put in path order at the end, which needs no comparison of whole
// paths. Where a whole path would be too long to name, the look goes through
// that path as ScanLibrary's does, so the walk stops where it stops.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <string_view>
#include <utility>

#include "asset_pipeline/asset_index.h"
#include "asset_pipeline/asset_library_scan.h"
#include "core/gpu_assets/library_scan.h"

namespace quorin::core {
namespace {

// One child of a folder: a package (with its manifest's size and time) or a
// folder (an index into the walk's folders).
struct Child {
    std::string name;
    long folder = -1;
    std::uint64_t size = 0;
    std::int64_t time = 0;
};

struct Folder {
    std::string path;  // native text, spelled as the walk joined it
    std::string relative;
    std::vector<Child> children;
};

// The text fs::path's operator/ gives for `base` / `name` with a plain name.
std::string Joined(const std::string& base, std::string_view name) {
    std::string text;
    text.reserve(base.size() + 1 + name.size());
    text = base;
    if (!text.empty() && text.back() != '/') text += '/';
    text.append(name);
    return text;
}

// fstatat on `name` inside the open folder, or on the whole path when that
// path is too long for the system: the answer then is the whole path's, as
// ScanLibrary meets it.
int StatIn(int folder, const char* name, const std::string& whole, struct stat& info, int flags) {
    if (whole.size() >= PATH_MAX) return ::fstatat(AT_FDCWD, whole.c_str(), &info, flags);
    return ::fstatat(folder, name, &info, flags);
}

std::int64_t TimeOf(const struct stat& info) {
    return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 +
           static_cast<std::int64_t>(info.st_mtim.tv_nsec);
}

class Walker {
public:
    explicit Walker(const std::filesystem::path& root) {
        folders_.push_back({root.native(), {}, {}});
    }

    // ScanLibrary's walk: a stack of folders, each listed in directory order;
    // false at the first folder that cannot be listed or entry that cannot be
    // looked at, with what was met until then kept.
    void Walk() {
        std::vector<long> pending{0};
        while (!pending.empty()) {
            const long current = pending.back();
            pending.pop_back();
            if (!List(current, pending)) return;
        }
    }

    PackageScan Result() {
        PackageScan scan;
        scan.folders = std::move(listed_);
        std::sort(scan.folders.begin(), scan.folders.end());
        // Names in byte order, folder by folder from the root, are the
        // component order ScanLibrary sorts whole paths into.
        for (Folder& folder : folders_) {
            std::sort(folder.children.begin(), folder.children.end(),
                      [](const Child& a, const Child& b) { return a.name < b.name; });
        }
        std::vector<std::pair<long, std::size_t>> stack{{0, 0}};
        while (!stack.empty()) {
            auto& [at, next] = stack.back();
            const Folder& folder = folders_[static_cast<std::size_t>(at)];
            if (next == folder.children.size()) {
                stack.pop_back();
                continue;
            }
            const Child& child = folder.children[next++];
            if (child.folder >= 0) {
                stack.emplace_back(child.folder, 0);
                continue;
            }
            std::string text = Joined(folder.path, child.name);
            text += '/';
            text += kPackageManifestName;
            scan.packages.push_back(
                {std::filesystem::path(std::move(text)), child.size, child.time});
        }
        return scan;
    }

private:
    bool List(long index, std::vector<long>& pending) {
        const std::string path = folders_[static_cast<std::size_t>(index)].path;
        const std::string relative = folders_[static_cast<std::size_t>(index)].relative;
        const int descriptor = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (descriptor < 0) return false;
        DIR* listing = ::fdopendir(descriptor);
        if (listing == nullptr) {
            ::close(descriptor);
            return false;
        }
        bool complete = true;
        for (;;) {
            errno = 0;
            const dirent* entry = ::readdir(listing);
            if (entry == nullptr) {
                complete = errno == 0;
                break;
            }
            const std::string_view name(entry->d_name);
            if (name == "." || name == "..") continue;
            if (!Visit(descriptor, index, path, relative, name, entry->d_type, pending)) {
                complete = false;
                break;
            }
        }
        ::closedir(listing);
        return complete;
    }

    // One entry of a folder, as ScanLibrary's walk takes it; false stops the walk.
    bool Visit(int descriptor, long parent, const std::string& parentPath,
               const std::string& parentRelative, std::string_view name, unsigned char type,
               std::vector<long>& pending) {
        const std::string childPath = Joined(parentPath, name);
        const std::string childName(name);
        struct stat info {};
        bool link = type == DT_LNK;
        if (type == DT_UNKNOWN) {
            if (StatIn(descriptor, childName.c_str(), childPath, info, AT_SYMLINK_NOFOLLOW) != 0) {
                return false;
            }
            link = S_ISLNK(info.st_mode);
            if (!link && !S_ISDIR(info.st_mode)) return true;
        } else if (!link && type != DT_DIR) {
            return true;
        }
        // A link counts by what it points at; a dangling or looping link is
        // simply not a folder.
        if (link && (StatIn(descriptor, childName.c_str(), childPath, info, 0) != 0 ||
                     !S_ISDIR(info.st_mode))) {
            return true;
        }
        const std::string inner = childName + '/' + kPackageManifestName;
        const std::string manifest = childPath + '/' + kPackageManifestName;
        if (StatIn(descriptor, inner.c_str(), manifest, info, 0) != 0) {
            // A missing file, or a part of the path that is not a folder, is no manifest.
            if (errno != ENOENT && errno != ENOTDIR) return false;
        } else if (S_ISREG(info.st_mode)) {
            folders_[static_cast<std::size_t>(parent)].children.push_back(
                {childName, -1, static_cast<std::uint64_t>(info.st_size), TimeOf(info)});
            return true;
        }
        std::string childRelative = parentRelative;
        if (!childRelative.empty()) childRelative += '/';
        childRelative += childName;
        listed_.push_back(childRelative);
        const long child = static_cast<long>(folders_.size());
        folders_.push_back({childPath, std::move(childRelative), {}});
        folders_[static_cast<std::size_t>(parent)].children.push_back({childName, child, 0, 0});
        // Never walk through a link: it may lead back up the tree.
        if (!link) pending.push_back(child);
        return true;
    }

    std::vector<Folder> folders_;
    std::vector<std::string> listed_;
};

}  // namespace

PackageScan ScanPackages(const std::filesystem::path& root) {
    const std::filesystem::path rootManifest = root / kPackageManifestName;
    std::uint64_t size = 0;
    std::int64_t time = 0;
    if (ProbeManifest(rootManifest, size, time) == ManifestProbeResult::Present) {
        PackageScan scan;
        scan.packages.push_back({rootManifest, size, time});
        return scan;
    }
    Walker walker(root);
    walker.Walk();
    return walker.Result();
}

}  // namespace quorin::core
