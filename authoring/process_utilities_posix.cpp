// Linux side of the process utilities: kill(2) and /proc for liveness,
// the system generator for tokens, clock_nanosleep for sleeps, mkdir/lstat for the
// owner-only folders.

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <vector>

#include "authoring/line_channel.h"
#include "authoring/process_utilities.h"
#include "core/foundation/file_sync.h"
#include "core/foundation/path_text.h"
#include "core/platform/owner_only_file.h"
#include "core/platform/system_entropy.h"

namespace quorin::core {
namespace {

// One-shot switch for tests, atomic so that it may be set from another thread.
std::atomic<bool> randomFails{false};

// A zombie has ended; only its parent has not collected it yet.
bool IsZombie(std::uint32_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    // An unreadable entry counts as no zombie, so the answer from kill stands.
    if (!std::getline(stat, line)) return false;
    // The program name sits in parentheses and may itself contain spaces or ")", so the last ")"
    // is the reliable mark. In "42 (a) b) Z 1" the state is two characters after it: Z.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos || close + 2 >= line.size()) return false;
    return line[close + 2] == 'Z' || line[close + 2] == 'X';
}

bool FillRandom(unsigned char* out, std::size_t n) {
    // The exchange clears the switch as it reads it, so exactly one call fails.
    if (randomFails.exchange(false)) return false;
    return platform::SystemEntropy(out, n);
}

}  // namespace

bool ProcessAlive(std::uint32_t pid) {
    // To kill, 0 means the caller's process group and a negative number another group. Values
    // above INT32_MAX would turn negative in the cast, so both are refused first.
    if (pid == 0 || pid > static_cast<std::uint32_t>(INT32_MAX)) return false;
    // Signal 0 delivers nothing and only checks the target. EPERM means that the process exists
    // but belongs to someone else.
    if (::kill(static_cast<pid_t>(pid), 0) != 0) return errno == EPERM;
    return !IsZombie(pid);
}

std::uint32_t CurrentProcessId() { return static_cast<std::uint32_t>(::getpid()); }

std::string RandomHex(int count) {
    // Zero and negative counts give one byte, that is two digits.
    const std::size_t n = count > 0 ? static_cast<std::size_t>(count) : 1;
    std::vector<unsigned char> bytes(n);
    if (!FillRandom(bytes.data(), n)) return {};
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(n * 2);
    for (unsigned char b : bytes) {
        // High half first: byte 0x3f becomes "3" and then "f".
        text.push_back(digits[b >> 4]);
        text.push_back(digits[b & 15]);
    }
    return text;
}

void SleepMilliseconds(int milliseconds) {
    if (milliseconds <= 0) {
        ::sched_yield();
        return;
    }
    // 1500 ms becomes 1 s and 500,000,000 ns; the nanosecond part must stay below one second.
    timespec left{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
    // The call returns its error code directly and writes the unslept time back to left, so a
    // signal does not lengthen the sleep.
    while (::clock_nanosleep(CLOCK_MONOTONIC, 0, &left, &left) == EINTR) {
    }
}

void WaitForInput(const std::vector<int>& handles, int milliseconds) {
    std::vector<pollfd> watched;
    for (int h : handles) {
        // Only input is asked for; poll reports hang-ups and errors unasked, so a closed handle
        // wakes the caller too.
        if (h >= 0) watched.push_back(pollfd{h, POLLIN, 0});
    }
    if (watched.empty()) {
        SleepMilliseconds(milliseconds);
        return;
    }
    ::poll(watched.data(), watched.size(), milliseconds < 0 ? 0 : milliseconds);
}

bool IsOwnerOnlyFolder(const std::filesystem::path& path) {
    struct stat st {};
    // lstat does not follow links, so a symbolic link to a folder fails the folder test.
    if (::lstat(path.c_str(), &st) != 0) return false;
    // Mode 0700 passes; 0750 leaves 050 under the mask and is refused.
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

bool EnsurePrivateFolder(const std::filesystem::path& folder, bool strict, std::string& error) {
    if (folder.empty()) {
        error = "a pasta privada nao tem caminho.";
        return false;
    }
    // Walk down from the first missing level so every folder we create is
    // born owner-only instead of being narrowed after the fact.
    std::vector<std::filesystem::path> missing;
    // For /a/b/c with only /a present, missing becomes /a/b/c, /a/b. A relative path ends at the
    // empty parent, an absolute one at the root, which is its own parent.
    for (std::filesystem::path p = folder; !p.empty(); p = p.parent_path()) {
        struct stat st {};
        if (::lstat(p.c_str(), &st) == 0) break;
        missing.push_back(p);
        if (p == p.parent_path()) break;
    }
    // Backwards, so that parents are created before their children.
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        // A folder that another process made in the meantime is accepted here; the checks below
        // judge the final one.
        if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST) {
            error = "nao foi possivel criar a pasta " + Utf8Of(*it) + " (" + "erro do Linux " +
                    std::to_string(errno) + ").";
            return false;
        }
    }
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        error = "o caminho " + Utf8Of(folder) + " existe, mas nao e uma pasta.";
        return false;
    }
    // Without strict, an existing folder passes whatever its owner and rights are.
    if (strict && (st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)) {
        error = "a pasta " + Utf8Of(folder) +
                " pertence a outro usuario ou da acesso a outros usuarios; por seguranca ela nao "
                "e usada.";
        return false;
    }
    return true;
}

// An unset and an empty variable both lead to the /tmp name, which carries the user id so that
// users do not collide.
std::filesystem::path PrivateRuntimeFolder(std::string& error) {
    std::filesystem::path folder;
    const char* runtime = ::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] != '\0') {
        folder = std::filesystem::path(runtime) / "quorin";
    } else {
        folder = std::filesystem::path("/tmp") / ("quorin-" + std::to_string(::geteuid()));
    }
    if (!EnsurePrivateFolder(folder, true, error)) return {};
    return folder;
}

// Writes a temporary beside the target and renames it into place. Codes: 2 for the folder, 3 for
// writing or syncing, 4 for the rename; success returns the result untouched.
WriteResult WriteOwnerOnlyFile(const std::filesystem::path& target, std::string_view content) {
    WriteResult result;
    const std::string name = Utf8Of(target.filename());
    const std::string whole = Utf8Of(target);
    auto fail = [&](int code, std::string message) {
        result.code = code;
        result.path = whole;
        result.message = std::move(message);
        return result;
    };
    std::string problem;
    const std::filesystem::path folder = target.parent_path();
    // A bare file name has an empty parent, which stands for the current folder.
    if (!EnsurePrivateFolder(folder.empty() ? std::filesystem::path(".") : folder, true, problem)) {
        return fail(2, "não foi possível criar a pasta de " + name + ": " + problem);
    }
    std::filesystem::path temporary = target;
    // Same folder means same file system, which rename needs to replace the target in one step.
    temporary += ".tmp";
    const std::string writeFailed =
        "não foi possível gravar " + name + " (disco cheio ou pasta sem permissão).";
    // A temporary left by a crash is ours to replace; the exclusive create
    // then makes sure nobody slipped a link or a wider file in its place.
    switch (platform::WriteFreshPrivateFile(temporary, content)) {
        case platform::FreshFileWrite::Written:
            break;
        case platform::FreshFileWrite::NotCreated:
            return fail(3, writeFailed);
        case platform::FreshFileWrite::NotWritten:
            return fail(3, writeFailed + " O arquivo anterior foi preservado.");
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return fail(4, "não foi possível substituir " + name +
                           "; ele pode estar protegido contra escrita. O arquivo anterior foi "
                           "preservado.");
    }
    // The rename itself lasts through a power cut only once the folder is synced. The new content
    // is already in place here, so this code 3 differs from the ones above.
    if (!platform::SyncDirectory(folder)) {
        return fail(3, name +
                           " foi trocado, mas a pasta não confirmou a troca no disco; depois de "
                           "uma queda de energia ele pode voltar a ser o anterior.");
    }
    return result;
}

void InjectRandomFailure() { randomFails.store(true); }

std::string SystemMessage(std::uint32_t code) { return "erro do Linux " + std::to_string(code); }

}  // namespace quorin::core
