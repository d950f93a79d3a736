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
    text_ += core::LocalTimestamp() + " " + text + "\n";
    if (text_.size() > CapBytes) text_.erase(0, text_.size() - KeepBytes);
    // Whole and atomic like every file we write (temporary copy, then a
    // rename), but not flushed to the disk: a sync per line would cost
    // milliseconds on every tool call, and a log may lose its last lines in a
    // power cut. Failures are left for the next line to retry.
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
    if (ec) std::filesystem::remove(temporary, ec);
}

}  // namespace quorin::mcp
