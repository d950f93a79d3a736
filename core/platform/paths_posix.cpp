// Linux side of the path helpers. File names are bytes here and narrow text
// is UTF-8, so conversion is validation: a name that is not valid UTF-8 has
// no narrow form, as a name outside the code page has none on Windows.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "core/platform/paths.h"

namespace quorin::core::platform {
namespace {

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF, no
// zero byte (a char path would end there).
bool ValidUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        if (b == 0) return false;
        if (b < 0x80) {
            ++i;
            continue;
        }
        int extra;
        uint32_t code;
        uint32_t least;
        if ((b & 0xE0) == 0xC0) {
            extra = 1, code = b & 0x1Fu, least = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2, code = b & 0x0Fu, least = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3, code = b & 0x07u, least = 0x10000;
        } else {
            return false;
        }
        if (s.size() - i <= static_cast<size_t>(extra)) return false;
        for (int k = 1; k <= extra; ++k) {
            const unsigned char c = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
            if ((c & 0xC0) != 0x80) return false;
            code = (code << 6) | (c & 0x3Fu);
        }
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += static_cast<size_t>(extra) + 1;
    }
    return true;
}

}  // namespace

std::string NarrowPath(const std::filesystem::path& path) {
    const std::string& text = path.native();
    if (text.empty() || !ValidUtf8(text)) return std::string();
    return text;
}

std::filesystem::path WidePath(std::string_view narrow) {
    if (narrow.empty() || !ValidUtf8(narrow)) return std::filesystem::path();
    return std::filesystem::path(std::string(narrow));
}

std::filesystem::path ExecutablePath() {
    constexpr size_t kCapacity = 32768;
    std::string buffer(kCapacity, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), kCapacity);
    if (n <= 0 || static_cast<size_t>(n) >= kCapacity) return std::filesystem::path();
    buffer.resize(static_cast<size_t>(n));
    return std::filesystem::path(std::move(buffer));
}

bool PrivateTempFolder(std::filesystem::path& folder, std::string& error) {
    // A relative value would put the folder wherever the program happens to run.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') {
        folder = std::filesystem::path(runtime) / "quorin";
    } else {
        folder = std::filesystem::path("/tmp") / ("quorin-" + std::to_string(::getuid()));
    }
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        error = "Não foi possível criar a pasta temporária " + folder.string() + ".";
        return false;
    }
    // lstat: a link planted under our name is refused, not followed.
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
        (st.st_mode & 077) != 0) {
        error = "A pasta temporária " + folder.string() +
                " não é só deste usuário; por segurança ela não é usada.";
        return false;
    }
    return true;
}

std::uint32_t ProcessId() { return static_cast<std::uint32_t>(::getpid()); }

bool ProcessRunning(std::uint32_t pid) {
    // Ids that kill() reads as a process group or as every process name no
    // single program.
    if (pid == 0 || pid > static_cast<std::uint32_t>(INT32_MAX)) return false;
    // EPERM: it runs, under another user.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

std::int64_t SystemStartSeconds() {
    std::ifstream in("/proc/stat");
    std::string word;
    while (in >> word) {
        if (word == "btime") {
            long long seconds = 0;
            return in >> seconds && seconds > 0 ? static_cast<std::int64_t>(seconds) : 0;
        }
    }
    return 0;
}

}  // namespace quorin::core::platform

namespace quorin::core {

bool PathExists(const std::string& narrow) {
    if (narrow.empty() || narrow.find('\0') != std::string::npos) return false;
    return ::access(narrow.c_str(), F_OK) == 0;
}

}  // namespace quorin::core
