#include "mcp/log_file.h"

#include <cstdio>

#include "authoring/editor_record.h"
#include "authoring/mcp_home.h"
#include "authoring/process_utilities.h"
#include "core/foundation/durable_write.h"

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
    core::WriteFileDurably(path_, text_, core::FileEncoding::Binary);
}

}  // namespace quorin::mcp
