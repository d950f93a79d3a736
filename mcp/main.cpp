// quorin_mcp: the MCP server an AI client starts as a standard-input/output
// server. It answers JSON-RPC lines and carries tool calls to the world editor
// open on this machine. One thread polls standard input and the editor pipes.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "authoring/mcp_home.h"
#include "authoring/process_utilities.h"
#include "authoring/stdio_channel.h"
#include "core/platform/file_size_limit.h"
#include "mcp/editor_gateway.h"
#include "mcp/log_file.h"
#include "mcp/program_os.h"
#include "mcp/program_texts.h"
#include "mcp/server.h"

namespace {

void Print(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

// Test suites shorten the tool-call deadline; anything unusable keeps 120 s.
std::int64_t DeadlineMilliseconds() {
    const char* text = std::getenv("QUORIN_MCP_PRAZO_MS");
    if (text == nullptr || text[0] == '\0') return quorin::mcp::ToolDeadlineMilliseconds;
    std::int64_t value = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9' || value > 100000000) return quorin::mcp::ToolDeadlineMilliseconds;
        value = value * 10 + (*p - '0');
    }
    return value > 0 ? value : quorin::mcp::ToolDeadlineMilliseconds;
}

}  // namespace

int main(int argc, char** argv) {
    quorin::core::platform::KeepRunningPastTheFileSizeLimit();
    using namespace quorin;
    mcp::PrepareStandardStreams();
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        if (word == "--version") {
            Print(mcp::VersionText());
            return 0;
        }
        if (word == "--catalogo") {
            Print(mcp::CatalogueText());
            return 0;
        }
        if (word == "--help") {
            Print(mcp::HelpText());
            return 0;
        }
    }

    const std::filesystem::path home = core::McpHome();
    std::string ignored;
    core::EnsurePrivateFolder(home, false, ignored);
    mcp::LogFile log(mcp::LogPath());
    const std::u8string homeText = home.u8string();
    log.Line(std::string("iniciado: ") + mcp::ServerName + " " + mcp::ServerVersion +
             ", registro em " + std::string(homeText.begin(), homeText.end()));

    core::StdioChannel channel;
    mcp::PipeGateway gateway;
    bool alive = true;
    mcp::Server server(
        gateway,
        [&](const std::string& line) {
            if (!channel.Write(line)) alive = false;
        },
        [&](const std::string& text) { log.Line(text); }, DeadlineMilliseconds());

    std::vector<std::string> lines;
    std::vector<int> handles;
    for (;;) {
        lines.clear();
        bool ended = false;
        channel.Poll(lines, ended);
        for (const std::string& line : lines) server.Receive(line);
        server.Poll();
        if (ended || !alive) break;
        // Between passes the loop rests 1 ms while calls are pending and 4 ms
        // when idle, but wakes at once when the client or an editor writes, so
        // a round trip does not pay for the rest.
        if (lines.empty()) {
            handles.clear();
            handles.push_back(channel.InputHandle());
            gateway.CollectHandles(handles);
            core::WaitForInput(handles, server.PendingCount() > 0 ? 1 : 4);
        }
    }
    log.Line("encerrado");
    return 0;
}
