// The durable write: temporary file beside the target, flush, the target's
// rights carried over, rename, folder sync. Every failure is a WriteResult;
// only the writer's own exceptions pass.

#include "core/foundation/durable_write.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <streambuf>
#include <system_error>
#include <vector>

#include "core/foundation/file_sync.h"
#include "core/foundation/path_text.h"

namespace quorin::core {
namespace {

// The armed fault step; 0 when none. One compare-and-exchange per check makes
// an armed failure fire exactly once across all threads.
std::atomic<int> injected{0};

bool InjectedAt(WriteStep step) {
    int expected = static_cast<int>(step);
    return injected.compare_exchange_strong(expected, 0);
}

// Turns every line feed into CR LF on its way to the file. It keeps no buffer
// of its own: the file buffer below does the buffering, and a short write
// there is passed up so the stream sees it as a failure.
class CrLfBuffer final : public std::streambuf {
public:
    explicit CrLfBuffer(std::streambuf* file) : file_(file) {}

protected:
    int_type overflow(int_type ch) override {
        if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
        const char c = traits_type::to_char_type(ch);
        if (c == '\n') {
            if (file_->sputn("\r\n", 2) != 2) return traits_type::eof();
        } else if (traits_type::eq_int_type(file_->sputc(c), traits_type::eof())) {
            return traits_type::eof();
        }
        return ch;
    }

    std::streamsize xsputn(const char* s, std::streamsize n) override {
        std::streamsize done = 0;
        while (done < n) {
            std::streamsize run = 0;
            while (done + run < n && s[done + run] != '\n') ++run;
            if (run > 0) {
                const std::streamsize put = file_->sputn(s + done, run);
                done += put;
                if (put != run) return done;
            }
            if (done < n) {
                if (file_->sputn("\r\n", 2) != 2) return done;
                ++done;
            }
        }
        return done;
    }

    int sync() override { return file_->pubsync(); }

private:
    std::streambuf* file_;
};

WriteResult Failure(int code, const std::string& path, std::string message) {
    WriteResult r;
    r.code = code;
    r.path = path;
    r.message = std::move(message);
    return r;
}

void RemoveQuietly(const std::filesystem::path& p) {
    std::error_code ec;
    std::filesystem::remove(p, ec);
}

// The temporaries this process is writing now, as whole paths. Two programs
// writing one file each have their own name through the process number; two
// threads of one program through this list. Never destroyed, so a write from
// a destructor at exit still finds it.
struct Claims {
    std::mutex lock;
    std::set<std::filesystem::path::string_type> names;
};
Claims& InProgress() {
    static Claims* const claims = new Claims;
    return *claims;
}

// Holds a temporary name that no other write of this process uses until the
// write ends, by return or by the writer's exception.
class TemporaryClaim {
public:
    explicit TemporaryClaim(const std::filesystem::path& target) {
        std::filesystem::path base = target;
        base += "." + std::to_string(platform::ThisProcessNumber());
        std::error_code ec;
        std::filesystem::path whole = std::filesystem::absolute(base, ec);
        if (ec) whole = base;
        const std::filesystem::path::string_type stem = whole.lexically_normal().native();
        Claims& claims = InProgress();
        const std::lock_guard<std::mutex> hold(claims.lock);
        for (int count = 1;; ++count) {
            std::filesystem::path name = base;
            std::filesystem::path::string_type key = stem;
            if (count > 1) {
                const std::filesystem::path tail("-" + std::to_string(count));
                name += tail;
                key += tail.native();
            }
            name += ".tmp";
            key += std::filesystem::path(".tmp").native();
            if (claims.names.insert(key).second) {
                path_ = std::move(name);
                key_ = std::move(key);
                return;
            }
        }
    }
    ~TemporaryClaim() {
        Claims& claims = InProgress();
        const std::lock_guard<std::mutex> hold(claims.lock);
        claims.names.erase(key_);
    }
    TemporaryClaim(const TemporaryClaim&) = delete;
    TemporaryClaim& operator=(const TemporaryClaim&) = delete;

    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
    std::filesystem::path::string_type key_;
};

// A decimal number as the names carry it: digits without a leading zero.
bool Number(std::string_view text) {
    if (text.empty() || text[0] == '0') return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// Whether `name` is a temporary of the target named `own`, and the process
// that wrote it: 0 for the bare "<own>.tmp" of earlier versions, unless that
// name is also the numbered form of a shorter one ("mapa.scene.4242.tmp" is
// the bare temporary of the checkpoint "mapa.scene.4242" and the one process
// 4242 writes for "mapa.scene"): then its number counts.
bool TemporaryOf(const std::string& name, const std::string& own, std::uint32_t& writer) {
    DurableTemporaryName read;
    const bool numbered = ReadDurableTemporaryName(name, read);
    if (numbered && read.target == own) {
        writer = read.process;
        return true;
    }
    if (name.size() == own.size() + 4 && name.compare(0, own.size(), own) == 0 &&
        name.compare(own.size(), 4, ".tmp") == 0) {
        writer = numbered ? read.process : 0;
        return true;
    }
    return false;
}

// Folders with more names than a listing per write should cost (a cache of
// thousands of cooked files): when each was last listed and the names ending
// in ".tmp" it held then. Within a minute of a listing a write there looks
// only at those; a writer that ends in the meantime leaves a temporary that
// the next listing finds.
constexpr std::size_t kListedEachWrite = 256;
constexpr std::chrono::seconds kListedAgainAfter{60};
struct Listing {
    std::chrono::steady_clock::time_point when;
    std::vector<std::string> temporaries;
};
struct Listings {
    std::mutex lock;
    std::map<std::filesystem::path::string_type, Listing> folders;
};
Listings& LargeFolders() {
    static Listings* const listings = new Listings;
    return *listings;
}

// Removes the temporaries of `target` that a process which has since ended
// left behind (killed, or cut off by a power loss, inside a write), and the
// bare "<target>.tmp" of earlier versions. A temporary of a running process
// may be a write under way: it stays. Only names made from the target's own
// name are removed, so nothing else in the folder is touched.
void RemoveLeftovers(const std::filesystem::path& target) {
    const std::string own = Utf8Of(target.filename());
    const std::filesystem::path parent = target.parent_path();
    const std::filesystem::path folder = parent.empty() ? std::filesystem::path(".") : parent;
    std::error_code ec;
    std::filesystem::path whole = std::filesystem::absolute(folder, ec);
    if (ec) whole = folder;
    const std::filesystem::path::string_type key = whole.lexically_normal().native();
    const auto now = std::chrono::steady_clock::now();

    std::vector<std::string> temporaries;
    bool listed = false;
    {
        Listings& large = LargeFolders();
        const std::lock_guard<std::mutex> hold(large.lock);
        auto known = large.folders.find(key);
        if (known != large.folders.end() && now - known->second.when < kListedAgainAfter) {
            temporaries = known->second.temporaries;
            listed = true;
        }
    }
    if (!listed) {
        // Compared in the system's own form first: almost no name ends so.
        const std::filesystem::path::string_type end = std::filesystem::path(".tmp").native();
        std::size_t names = 0;
        std::filesystem::directory_iterator it(folder, ec);
        for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
            ++names;
            const std::filesystem::path::string_type& path = it->path().native();
            if (path.size() < end.size() ||
                path.compare(path.size() - end.size(), end.size(), end) != 0) {
                continue;
            }
            temporaries.push_back(Utf8Of(it->path().filename()));
        }
        Listings& large = LargeFolders();
        const std::lock_guard<std::mutex> hold(large.lock);
        if (names > kListedEachWrite) {
            large.folders[key] = Listing{now, temporaries};
        } else {
            large.folders.erase(key);
        }
    }

    const std::uint32_t self = platform::ThisProcessNumber();
    for (const std::string& name : temporaries) {
        std::uint32_t writer = 0;
        if (!TemporaryOf(name, own, writer)) continue;
        if (writer != 0 && (writer == self || platform::ProcessRuns(writer))) continue;
        const std::filesystem::path leftover = folder / PathFromUtf8(name);
        std::error_code kind;
        const std::filesystem::file_type type =
            std::filesystem::symlink_status(leftover, kind).type();
        if (kind || type == std::filesystem::file_type::directory) continue;
        RemoveQuietly(leftover);
    }
}

}  // namespace

bool ReadDurableTemporaryName(std::string_view name, DurableTemporaryName& out) {
    constexpr std::string_view kEnd = ".tmp";
    if (name.size() <= kEnd.size() || name.substr(name.size() - kEnd.size()) != kEnd) {
        return false;
    }
    const std::string_view rest = name.substr(0, name.size() - kEnd.size());
    const std::size_t dot = rest.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return false;
    std::string_view number = rest.substr(dot + 1);
    const std::size_t dash = number.find('-');
    if (dash != std::string_view::npos) {
        const std::string_view count = number.substr(dash + 1);
        if (!Number(count) || count.size() > 9 || count == "1") return false;
        number = number.substr(0, dash);
    }
    if (!Number(number) || number.size() > 10) return false;
    std::uint64_t process = 0;
    for (char c : number) process = process * 10 + static_cast<std::uint64_t>(c - '0');
    if (process > 0xFFFFFFFFu) return false;
    out.target = std::string(rest.substr(0, dot));
    out.process = static_cast<std::uint32_t>(process);
    return true;
}

WriteResult WriteFileDurably(const std::filesystem::path& target, const DurableWriter& writer,
                             FileEncoding encoding) {
    const std::string name = Utf8Of(target.filename());
    const std::string whole = Utf8Of(target);
    const std::filesystem::path folder = target.parent_path();

    bool folderFailed = false;
    if (!folder.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        folderFailed = static_cast<bool>(ec);
    }
    if (folderFailed || InjectedAt(WriteStep::CreateFolder)) {
        return Failure(2, whole, "não foi possível criar a pasta de " + name + ".");
    }
    // Before this write's content appears, so that no one who sees it finds
    // an ended writer's temporary still beside it.
    RemoveLeftovers(target);

    const TemporaryClaim claim(target);
    const std::filesystem::path& temporary = claim.Path();
    const std::string writeFailed =
        "não foi possível gravar " + name + " (disco cheio ou pasta sem permissão).";

    {
        // Always a binary file: line ends are translated by our own buffer so
        // the bytes are the same on every system.
        std::ofstream file(temporary, std::ios::out | std::ios::binary | std::ios::trunc);
        if (!file || InjectedAt(WriteStep::OpenTemporary)) {
            file.close();
            RemoveQuietly(temporary);
            return Failure(3, whole, writeFailed);
        }

        std::string error;
        bool produced;
        bool streamFailed;
        if (encoding == FileEncoding::Binary) {
            produced = writer(file, error);
            file.close();
            streamFailed = file.fail() || file.bad();
        } else {
            CrLfBuffer translate(file.rdbuf());
            std::ostream text(&translate);
            produced = writer(text, error);
            text.flush();
            streamFailed = text.fail() || text.bad();
            file.close();
            streamFailed = streamFailed || file.fail() || file.bad();
        }

        if (!produced) {
            RemoveQuietly(temporary);
            if (error.empty()) error = "o conteúdo de " + name + " não pôde ser produzido.";
            return Failure(5, whole, std::move(error));
        }
        if (streamFailed || InjectedAt(WriteStep::WriteContent)) {
            RemoveQuietly(temporary);
            return Failure(3, whole, writeFailed);
        }
    }

    if (!platform::SyncFile(temporary) || InjectedAt(WriteStep::SyncContent)) {
        RemoveQuietly(temporary);
        return Failure(3, whole,
                       "não foi possível gravar " + name +
                           " no disco (o disco recusou a sincronização). O arquivo anterior "
                           "foi preservado.");
    }

    // The new file takes the old one's rights, so a map kept read-only for
    // others or a private file stays as its person left it.
    if (InjectedAt(WriteStep::ReplaceTarget) || !platform::TakePermissionsOf(target, temporary) ||
        !platform::ReplaceDurably(temporary, target)) {
        RemoveQuietly(temporary);
        return Failure(4, whole,
                       "não foi possível substituir " + name +
                           "; ele pode estar protegido contra escrita ou aberto em outro "
                           "programa. O arquivo anterior foi preservado.");
    }

    if (!platform::SyncDirectory(folder)) {
        return Failure(3, whole,
                       name +
                           " foi trocado, mas a pasta não confirmou a troca no disco; depois de "
                           "uma queda de energia ele pode voltar a ser o anterior.");
    }
    return WriteResult{};
}

WriteResult WriteFileDurably(const std::filesystem::path& target, std::string_view content,
                             FileEncoding encoding) {
    return WriteFileDurably(
        target,
        [content](std::ostream& out, std::string&) {
            if (!content.empty()) {
                out.write(content.data(), static_cast<std::streamsize>(content.size()));
            }
            return true;
        },
        encoding);
}

bool WriteFileReplacing(const std::filesystem::path& target, std::string_view content,
                        std::string& error) {
    WriteResult r = WriteFileDurably(target, content, FileEncoding::Binary);
    if (r.code == 0) return true;
    error = std::move(r.message);
    return false;
}

void InjectWriteFailure(WriteStep step) { injected.exchange(static_cast<int>(step)); }

}  // namespace quorin::core
