#pragma once
// The editor's local channel: a named endpoint on this machine, open only to
// the user who runs the editor, carrying LF-framed JSON lines both ways. The
// server (the editor's bridge) and the client (the MCP server) start no thread
// and take no lock: their owner's loop drives them by polling, and no call
// waits except Connect while the endpoint is busy and Receive for a read that
// has begun.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace quorin::core {

// The system path of a pipe name: the socket "<private runtime folder>/<name>".
// Empty (with `error` set) when the private folder is refused or the name holds
// "/", is "." or "..", or does not fit a socket address.
std::filesystem::path PipePath(const std::string& name, std::string& error);

class LocalPipeServer {
public:
    // One received line and the connection it came from.
    struct Message {
        std::int32_t connection = 0;
        std::string line;
    };

    // Most bytes a connection may have waiting to be written; a client that
    // stops reading past this is dropped as lost rather than left to grow.
    static constexpr std::size_t MaxQueuedBytes = 64u * 1024u * 1024u;

    LocalPipeServer();
    ~LocalPipeServer();
    LocalPipeServer(const LocalPipeServer&) = delete;
    LocalPipeServer& operator=(const LocalPipeServer&) = delete;

    // Starts listening under `name`; a limit of 0 or less counts as 1. Ends
    // every connection first. Fails while another live server holds the name.
    bool Open(const std::string& name, std::string& error, std::int32_t max_connections = 4);
    bool IsOpen() const;
    const std::string& Name() const;
    // Connected clients, those being dropped included.
    std::int32_t Connections() const;
    // The system handles a loop may wait on with WaitForInput (the listener
    // and every connection); empty where the endpoints cannot be waited on.
    std::vector<int> Handles() const;
    // Accepts clients, reads lines, writes queued lines; never waits. Appends to
    // both lists, never clears them. Lost: connections that failed or closed.
    void Poll(std::vector<Message>& messages, std::vector<std::int32_t>& lost);
    // Queues one line for a connected client not being dropped; false otherwise.
    bool Send(std::int32_t connection, const std::string& line);
    // Closes the connection once its queued lines are written; not reported lost.
    void Drop(std::int32_t connection);
    // Ends every connection and stops listening; ids keep counting up.
    void Close();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

class LocalPipeClient {
public:
    LocalPipeClient();
    ~LocalPipeClient();
    LocalPipeClient(const LocalPipeClient&) = delete;
    LocalPipeClient& operator=(const LocalPipeClient&) = delete;

    // Connects to the server of `name`, retrying while it is busy until
    // `timeout_ms` has passed. Refuses a server run by another user.
    bool Connect(const std::string& name, std::int32_t timeout_ms, std::string& error);
    bool Connected() const;
    // The connection's system handle, -1 when not connected; for waiting.
    int Handle() const;
    // Ends the connection; queued lines are discarded, never sent.
    void Close();
    // Queues the line and writes what the connection takes now.
    bool Send(const std::string& line, std::string& error);
    // Writes what is queued, then appends every line completed by the bytes now
    // waiting. False (and closed) when the connection ended; lines completed
    // before the end stay in `lines`.
    bool Receive(std::vector<std::string>& lines, std::string& error);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace quorin::core
