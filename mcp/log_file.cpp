#include "mcp/log_file.h"

#include <cstdio>
#include <fstream>
#include <system_error>

#include "authoring/editor_record.h"
#include "authoring/mcp_home.h"
#include "authoring/process_utilities.h"

namespace quorin::mcp {

std::filesystem::path LogPath() {
    return core::McpHome() / "logs" /
           ("quorin_mcp-" + std::to_string(core::CurrentProcessId()) + ".log");
}

void LogFile::Line(const std::string& text) {
    std::fprintf(stderr, "[quorin_mcp] %s\n", text.c_str());
    std::fflush(stderr);
    if (path_.empty()) return;
    const std::string line = core::LocalTimestamp() + " " + text + "\n";
    text_ += line;
    bool whole = !file_matches_;
    if (text_.size() > CapBytes) {
        text_.erase(0, text_.size() - KeepBytes);
        whole = true;
    }
    // The file always holds exactly the kept text. While it already holds
    // everything before this line, appending the line is enough; a rewrite of
    // up to 256 KiB on every tool call would cost more than the call itself.
    if (!whole) {
        std::ofstream file(path_, std::ios::binary | std::ios::app);
        file.write(line.data(), static_cast<std::streamsize>(line.size()));
        file.close();
        file_matches_ = static_cast<bool>(file);
        return;
    }
    // Whole and atomic (temporary copy, then a rename), but not flushed to the
    // disk: a log may lose its last lines in a power cut. A failure leaves the
    // rewrite for the next line.
    file_matches_ = false;
    std::error_code ec;
    std::filesystem::create_directories(path_.parent_path(), ec);
    std::filesystem::path temporary = path_;
    temporary += ".tmp";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file.write(text_.data(), static_cast<std::streamsize>(text_.size()));
        file.close();
        if (!file) {
            std::filesystem::remove(temporary, ec);
            return;
        }
    }
    std::filesystem::rename(temporary, path_, ec);
    if (ec) {
        std::filesystem::remove(temporary, ec);
        return;
    }
    file_matches_ = true;
}

}  // namespace quorin::mcp
