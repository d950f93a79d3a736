// Linux side of the trash. An item on the device of the home trash
// ($XDG_DATA_HOME/Trash, else ~/.local/share/Trash) goes there with its
// absolute path recorded; an item on another device goes to the trash at the
// top of its own mount ("$top/.Trash/$uid" when the administrator made a
// sticky ".Trash", else "$top/.Trash-$uid") with its path relative to that
// top. The record is created first, exclusively, which also claims the name;
// then one rename moves the item, so nothing is ever copied.

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "core/foundation/path_text.h"
#include "core/platform/recycle_bin.h"
#include "core/platform/recycle_bin_system.h"

namespace quorin::core {
namespace {

namespace fs = std::filesystem;

constexpr int kNameAttempts = 10000;

fs::path HomeTrash() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && data[0] == '/') return fs::path(data) / "Trash";
    const char* home = std::getenv("HOME");
    if (home && home[0] != '\0') return fs::path(home) / ".local" / "share" / "Trash";
    return {};
}

// A folder of ours, made when missing; a link or someone else's folder is refused.
bool OwnFolder(const fs::path& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

bool MakeTrashFolders(const fs::path& trash, bool makeParents) {
    if (makeParents) {
        std::error_code ec;
        fs::create_directories(trash.parent_path(), ec);
    }
    return OwnFolder(trash) && OwnFolder(trash / "files") && OwnFolder(trash / "info");
}

// Device of the nearest existing folder at or above `p`.
bool DeviceOf(fs::path p, dev_t& device) {
    struct stat st {};
    for (;;) {
        if (::stat(p.c_str(), &st) == 0) {
            device = st.st_dev;
            return true;
        }
        if (!p.has_relative_path()) return false;
        p = p.parent_path();
    }
}

// The highest folder above `item` still on its device: its mount's top.
fs::path TopOfMount(const fs::path& item, dev_t device) {
    fs::path top = item.parent_path();
    while (top.has_relative_path()) {
        struct stat st {};
        if (::stat(top.parent_path().c_str(), &st) != 0 || st.st_dev != device) break;
        top = top.parent_path();
    }
    return top;
}

struct Trash {
    fs::path folder;
    fs::path recordBase;  // empty: record absolute paths; else relative to this top
};

bool ChooseTrash(const fs::path& item, dev_t itemDevice, Trash& out) {
    const fs::path home = HomeTrash();
    dev_t homeDevice = 0;
    if (!home.empty() && DeviceOf(home, homeDevice) && homeDevice == itemDevice) {
        out = {home, {}};
        return MakeTrashFolders(home, true);
    }
    const fs::path top = TopOfMount(item, itemDevice);
    const std::string uid = std::to_string(::getuid());
    struct stat st {};
    const fs::path shared = top / ".Trash";
    if (::lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
        if (MakeTrashFolders(shared / uid, false)) {
            out = {shared / uid, top};
            return true;
        }
    }
    out = {top / (".Trash-" + uid), top};
    return MakeTrashFolders(out.folder, false);
}

std::string Now() {
    const time_t now = ::time(nullptr);
    struct tm local {};
    ::localtime_r(&now, &local);
    return platform::TrashDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                               local.tm_min, local.tm_sec);
}

bool WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool MoveIntoTrash(const fs::path& item, const Trash& trash) {
    const std::string name = Utf8Of(item.filename());
    const fs::path recorded =
        trash.recordBase.empty() ? item : item.lexically_relative(trash.recordBase);
    const std::string info =
        platform::TrashInfoText(platform::EncodeTrashPath(Utf8Of(recorded)), Now());
    for (int attempt = 1; attempt <= kNameAttempts; ++attempt) {
        const std::string entry = platform::TrashEntryName(name, attempt);
        const fs::path record = trash.folder / "info" / (entry + ".trashinfo");
        const int fd =
            ::open(record.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        const bool written = WriteAll(fd, info) && ::fsync(fd) == 0;
        ::close(fd);
        const fs::path target = trash.folder / "files" / entry;
        struct stat st {};
        const bool taken = ::lstat(target.c_str(), &st) == 0;
        if (written && !taken && ::rename(item.c_str(), target.c_str()) == 0) return true;
        ::unlink(record.c_str());
        if (!written || !taken) return false;
        // A leftover item without its record holds this name: try the next.
    }
    return false;
}

}  // namespace

namespace platform::trash {

const char* const kSystemName = "Linux";

bool MoveItem(const fs::path& item) {
    struct stat st {};
    Trash trash;
    return ::lstat(item.c_str(), &st) == 0 && ChooseTrash(item, st.st_dev, trash) &&
           MoveIntoTrash(item, trash);
}

}  // namespace platform::trash

}  // namespace quorin::core
