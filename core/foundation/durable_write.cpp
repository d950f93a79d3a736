// The durable write: temporary file beside the target, flush, rename, folder
// sync. Every failure is a WriteResult; only the writer's own exceptions pass.

#include "core/foundation/durable_write.h"

#include <atomic>
#include <fstream>
#include <streambuf>
#include <system_error>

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

}  // namespace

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

    std::filesystem::path temporary = target;
    temporary += ".tmp";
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

    if (InjectedAt(WriteStep::ReplaceTarget) || !platform::ReplaceDurably(temporary, target)) {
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
