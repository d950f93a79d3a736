#pragma once
// A loopback peer that plays an administration server up to a chosen step and
// then sends the next line one byte at a time, never its line end, so a client
// that grants each byte a fresh time-out would keep reading for as long as the
// trickle lasts. Bounded: the trickle ends by itself after about 6 s, and
// earlier when the client goes away.

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

namespace quorin::test {

class TricklingAdminPeer {
public:
    // Where the trickle starts: in place of the greeting, of the answer to the
    // proof, or of the reply to the first command.
    enum class Step { Greeting, ProofAnswer, CommandReply };

    explicit TricklingAdminPeer(Step step) {
#ifdef _WIN32
        WSADATA data;
        ::WSAStartup(MAKEWORD(2, 2), &data);
#endif
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = 0;
        ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(listener_, 1) == 0) {
            socklen_t size = sizeof address;
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
            port_ = ntohs(address.sin_port);
        }
        thread_ = std::thread([this, step] { Serve(step); });
    }

    ~TricklingAdminPeer() {
        stop_.store(true);
        thread_.join();
        Close(listener_);
#ifdef _WIN32
        ::WSACleanup();
#endif
    }

    TricklingAdminPeer(const TricklingAdminPeer&) = delete;
    TricklingAdminPeer& operator=(const TricklingAdminPeer&) = delete;

    std::string EndpointText() const { return "127.0.0.1:" + std::to_string(port_); }

private:
#ifdef _WIN32
    using RawSocket = SOCKET;
    static constexpr RawSocket kNone = INVALID_SOCKET;
    static void Close(RawSocket fd) {
        if (fd != kNone) ::closesocket(fd);
    }
    static bool Send(RawSocket fd, const std::string& bytes) {
        return ::send(fd, bytes.data(), static_cast<int>(bytes.size()), 0) ==
               static_cast<int>(bytes.size());
    }
#else
    using RawSocket = int;
    static constexpr RawSocket kNone = -1;
    static void Close(RawSocket fd) {
        if (fd != kNone) ::close(fd);
    }
    static bool Send(RawSocket fd, const std::string& bytes) {
        return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(bytes.size());
    }
#endif

    // Waits up to 100 ms for `fd` to be readable.
    static bool Readable(RawSocket fd) {
        fd_set set;
        FD_ZERO(&set);
        FD_SET(fd, &set);
        timeval wait{0, 100000};
        return ::select(static_cast<int>(fd) + 1, &set, nullptr, nullptr, &wait) > 0;
    }

    // True once a whole line came from the client within about 5 s.
    bool SkipLine(RawSocket fd) {
        for (int i = 0; i < 50 && !stop_.load();) {
            if (!Readable(fd)) {
                ++i;
                continue;
            }
            char byte = 0;
            if (::recv(fd, &byte, 1, 0) != 1) return false;
            if (byte == '\n') return true;
        }
        return false;
    }

    void Serve(Step step) {
        RawSocket client = kNone;
        for (int i = 0; i < 50 && client == kNone && !stop_.load(); ++i)
            if (Readable(listener_)) client = ::accept(listener_, nullptr, nullptr);
        if (client == kNone) return;
        bool going = true;
        if (step != Step::Greeting)
            going = Send(client, "QUORIN-ADMIN 1 desafio\n") && SkipLine(client);
        if (going && step == Step::CommandReply) going = Send(client, "OK\n") && SkipLine(client);
        // Each byte well inside any per-wait time-out, and no line end ever.
        for (int i = 0; going && i < 60 && !stop_.load(); ++i) {
            going = Send(client, "x");
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        Close(client);
    }

    RawSocket listener_ = kNone;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace quorin::test
