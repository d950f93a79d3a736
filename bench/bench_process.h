#pragma once
// A child program driven through its standard input and output, for the
// benchmarks that time other programs (POSIX only).

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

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

}  // namespace quorin::bench
