#pragma once
// The per-process log of quorin_mcp: every line goes to standard error with
// the prefix "[quorin_mcp] " and, time-stamped, into a small file rewritten
// on every line: appended while it holds the kept text, rewritten whole
// (atomically, without a disk sync) at the first line, after a cut or after a
// failed write.

#include <cstddef>
#include <filesystem>
#include <string>

namespace quorin::mcp {

class LogFile {
public:
    // Past this size the kept text is cut to its last KeepBytes bytes.
    static constexpr std::size_t CapBytes = 262144;
    static constexpr std::size_t KeepBytes = 131072;

    // An empty path logs to standard error only.
    explicit LogFile(std::filesystem::path path) : path_(std::move(path)) {}

    // Records one line; a file that cannot be written is retried on the next line.
    void Line(const std::string& text);

    const std::string& Text() const { return text_; }

private:
    std::filesystem::path path_;
    std::string text_;
    // The file on disk holds exactly `text_`; false until the first whole write
    // (an older process with our id may have left a file) and after a failure.
    bool file_matches_ = false;
};

// "<MCP home>/logs/quorin_mcp-<pid>.log".
std::filesystem::path LogPath();

}  // namespace quorin::mcp
