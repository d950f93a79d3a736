#pragma once
// A loopback HTTPS site for the download tests: a fresh certificate made with
// `openssl req -x509` for 127.0.0.1, and tests/launcher/https_server.py
// serving on 127.0.0.1 only. It ends with the object (or by itself after two
// minutes, should a test die first).

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace quorin::test {

class LoopbackSite {
public:
    // `work` holds the certificate; `files` is served under "/files/".
    LoopbackSite(const std::filesystem::path& work, const std::filesystem::path& files) {
        ca_ = (work / "site-cert.pem").string();
        const std::string key = (work / "site-key.pem").string();
        const std::string make =
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 "
            "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '" +
            key + "' -out '" + ca_ + "' >/dev/null 2>&1";
        if (std::system(make.c_str()) != 0) return;
        const std::string run = std::string("exec python3 '") + QUORIN_HTTPS_SERVER + "' '" + ca_ +
                                "' '" + key + "' '" + files.string() + "' 120";
        pipe_ = ::popen(run.c_str(), "r");
        if (pipe_ == nullptr) return;
        if (std::fscanf(pipe_, "%d %d", &port_, &pid_) != 2) port_ = 0;
    }
    ~LoopbackSite() {
        if (pid_ > 0) ::kill(pid_, SIGTERM);
        if (pipe_ != nullptr) ::pclose(pipe_);
    }
    LoopbackSite(const LoopbackSite&) = delete;
    LoopbackSite& operator=(const LoopbackSite&) = delete;

    bool Ready() const { return port_ > 0; }
    // "https://127.0.0.1:<port>" with no trailing slash.
    std::string Base() const { return "https://127.0.0.1:" + std::to_string(port_); }
    std::string Url(const std::string& path) const { return Base() + path; }
    const std::string& CaFile() const { return ca_; }
    int Port() const { return port_; }

private:
    std::string ca_;
    std::FILE* pipe_ = nullptr;
    int port_ = 0;
    int pid_ = 0;
};

// Byte i of the server's generated bodies.
inline std::string ServerPattern(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + 3) % 251);
    return s;
}

}  // namespace quorin::test
