#pragma once
// The per-process log of quorin_mcp: every line goes to standard error with
// the prefix "[quorin_mcp] " and, time-stamped, into a small file rewritten
// whole on every line (atomically, without a disk sync).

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
};

// "<MCP home>/logs/quorin_mcp-<pid>.log".
std::filesystem::path LogPath();

}  // namespace quorin::mcp
