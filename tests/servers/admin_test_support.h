#pragma once
// A running administration endpoint for the protocol tests: a credential file
// written owner-only, the endpoint on a free loopback port, and a thread that
// polls it the way a server loop would, recording commands and log lines.

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "servers/admin_client.h"
#include "servers/admin_endpoint.h"
#include "tests/support/test_support.h"

namespace quorin::test {

inline std::vector<unsigned char> Bytes(const std::string& text) {
    return std::vector<unsigned char>(text.begin(), text.end());
}

class PolledEndpoint {
public:
    // The command "falha" answers "ERRO " and its second word; "status" the
    // reply set by SetStatusReply; any other a JSON status naming the command.
    PolledEndpoint() {
        credentialFile = dir / "admin.credencial";
        const core::Error made = server_tools::CreateCredential(credentialFile, false);
        if (!made.Ok()) throw std::runtime_error(made.message);
        std::string error;
        if (!endpoint.Open(server::Endpoint{"127.0.0.1", 0}, "arquivo:" + credentialFile.string(),
                           error)) {
            throw std::runtime_error(error);
        }
        port = endpoint.Listener.Port();
        thread = std::thread([this] {
            while (!stop.load()) {
                // A silent server keeps its port open and never greets again.
                if (stopRequested && silentOnStop) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    continue;
                }
                endpoint.Poll(
                    [this](const std::vector<std::string>& words, const std::string& origin,
                           std::string& reply, std::string& error) {
                        std::lock_guard<std::mutex> hold(mutex);
                        commands.push_back(words);
                        origins.push_back(origin);
                        if (words[0] == "parar") stopRequested = true;
                        if (words[0] == "status" && !statusReply.empty()) {
                            reply = statusReply;
                            return true;
                        }
                        if (words[0] == "falha") {
                            error = words.size() > 1 ? words[1] : "";
                            return false;
                        }
                        reply = "{\"estado\":\"rodando\",\"comando\":\"" + words[0] + "\"}";
                        return true;
                    },
                    [this](const std::string& line) {
                        std::lock_guard<std::mutex> hold(mutex);
                        log.push_back(line);
                    });
                if (stopRequested && closeOnStop) endpoint.Close();
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    ~PolledEndpoint() { Stop(); }

    void Stop() {
        stop.store(true);
        if (thread.joinable()) thread.join();
        endpoint.Close();
    }

    std::vector<unsigned char> Credential() const {
        return server::TrimCredential(Bytes(ReadFileBytes(credentialFile)));
    }
    std::string EndpointText() const { return "127.0.0.1:" + std::to_string(port); }
    // The line answered to "status" from now on; empty restores the default.
    void SetStatusReply(const std::string& text) {
        std::lock_guard<std::mutex> hold(mutex);
        statusReply = text;
    }
    // Makes the server close its endpoint once it was asked to stop.
    void CloseOnStop() { closeOnStop.store(true); }
    // Makes the server stop answering once it was asked to stop, its port still open.
    void FallSilentOnStop() { silentOnStop.store(true); }

    std::vector<std::string> Log() {
        std::lock_guard<std::mutex> hold(mutex);
        return log;
    }

    TempDir dir;
    std::filesystem::path credentialFile;
    server::AdminEndpoint endpoint;
    std::uint16_t port = 0;
    std::mutex mutex;
    std::vector<std::vector<std::string>> commands;
    std::vector<std::string> origins;
    std::vector<std::string> log;

private:
    std::string statusReply;     // guarded by `mutex`
    bool stopRequested = false;  // polling thread only
    std::atomic<bool> closeOnStop{false};
    std::atomic<bool> silentOnStop{false};
    std::atomic<bool> stop{false};
    std::thread thread;
};

}  // namespace quorin::test
