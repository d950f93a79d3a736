#pragma once
// A child program driven through its standard input and output, for the
// benchmarks that time other programs (POSIX only).

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "authoring/editor_record.h"
#include "authoring/local_pipe.h"

namespace quorin::bench {

// Blocks until `fd` has bytes to read (or has ended); both paths wait here.
inline void WaitReadable(int fd) {
    pollfd entry{fd, POLLIN, 0};
    while (::poll(&entry, 1, -1) < 0) {
    }
}

struct Child {
    pid_t pid = -1;
    int in = -1;   // its standard input, ours to write
    int out = -1;  // its standard output, ours to read
    std::string pending;

    static Child Start(const std::vector<std::string>& argv) {
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) std::abort();
        Child c;
        c.pid = ::fork();
        if (c.pid == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            for (int fd : {in[0], in[1], out[0], out[1]}) ::close(fd);
            std::vector<char*> args;
            for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            ::execv(args[0], args.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        c.in = in[1];
        c.out = out[0];
        return c;
    }
    void Write(const std::string& line) {
        const std::string bytes = line + "\n";
        if (::write(in, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            std::abort();
    }
    std::string ReadLine() {
        for (;;) {
            const std::size_t lf = pending.find('\n');
            if (lf != std::string::npos) {
                std::string line = pending.substr(0, lf);
                pending.erase(0, lf + 1);
                return line;
            }
            char buffer[65536];
            WaitReadable(out);
            const ssize_t n = ::read(out, buffer, sizeof buffer);
            if (n <= 0) std::abort();
            pending.append(buffer, static_cast<std::size_t>(n));
        }
    }
    void Stop() {
        ::close(in);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::close(out);
    }
};

// A private scratch folder that is also the MCP home's parent and the runtime
// folder of the sockets, so no real editor takes part; empty on failure.
inline std::string PrivateScratch() {
    char pattern[] = "/tmp/quorin-bench-XXXXXX";
    const char* scratch = ::mkdtemp(pattern);
    if (scratch == nullptr) return {};
    ::setenv("QUORIN_MCP_HOME", (std::string(scratch) + "/h").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", scratch, 1);
    ::setenv("QUORIN_TEST_TMP", scratch, 1);
    return scratch;
}

// Both ends of an editor's bridge for a benchmark: the direct client greeted
// by the one editor of the home, and quorin_mcp started and initialised.
struct BridgeAndMcp {
    quorin::core::EditorRecord record;
    quorin::core::LocalPipeClient direct;
    Child mcp;
    std::string hello;  // the editor's answer to the hello

    // Empty when both are ready, else why not.
    std::string Open(const std::string& mcpProgram) {
        const auto records = quorin::core::ListEditorRecords();
        if (records.empty()) return "sem editor";
        record = records[0];
        std::string error;
        if (!direct.Connect(record.pipe, 3000, error)) return error;
        direct.Send("{\"id\":0,\"op\":\"hello\",\"token\":\"" + record.token +
                        "\",\"bridge\":\"quorin-bridge/1\"}",
                    error);
        std::vector<std::string> lines;
        while (lines.empty()) {
            WaitReadable(direct.Handle());
            if (!direct.Receive(lines, error)) return error;
        }
        hello = lines[0];
        mcp = Child::Start({mcpProgram});
        mcp.Write(
            R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-06-18","clientInfo":{"name":"bench","version":"1"}}})");
        mcp.ReadLine();
        return "";
    }
    void Close() {
        direct.Close();
        if (mcp.pid > 0) mcp.Stop();
    }
};

}  // namespace quorin::bench
