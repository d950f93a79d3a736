#pragma once
// One child program run with a pipe on its standard input and one pipe that
// carries both its standard output and its standard error, read as lines.
// There is no reader thread: every operation first empties what the pipe
// holds at that moment, without blocking, so the owner sees new lines
// whenever it polls. One thread owns an object; nothing in it is locked.
//
// Every child gets its own process group and no descriptor of ours besides
// its three standard streams. With `endWithParent` set the child is also told
// to die when this process dies, so a crash of the tool leaves no server
// behind; without it (the backup run of the control tool) the child finishes
// its work even when the tool is gone. The kernel ties that death to the
// thread that started the child, so start such children from a thread that
// lives as long as the tool (the main thread).

#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace quorin::core::platform {

class ManagedProcess {
public:
    // The exit code reported when the child ended but its status could not be
    // read from the system: neither a clean end nor any code it returned.
    static constexpr std::int32_t UnknownExitCode = std::numeric_limits<std::int32_t>::min();

    struct State {
        std::int64_t process = 0;  // the child's id while it is ours to reap; 0 when none
        int input = -1;            // our write end of the child's standard input
        int output = -1;           // our read end of the child's output pipe
        std::uint64_t pid = 0;     // 0 when no child was started since the last Release
        std::int32_t exitCode = -1;
        bool finished = false;
        std::vector<std::string> lines;  // complete lines not yet taken, oldest first
        std::string partial;             // bytes after the last line feed

        // Reads whatever the pipe holds now, without blocking.
        void Drain();
        // Files received bytes into `lines` and `partial`.
        void Take(const char* bytes, std::size_t count);
    };

    ManagedProcess();
    ~ManagedProcess();
    ManagedProcess(const ManagedProcess&) = delete;
    ManagedProcess& operator=(const ManagedProcess&) = delete;

    // Starts `executable` with `arguments` in `workingFolder` (empty: ours).
    // False with a Portuguese sentence in `error` (left alone on success).
    bool Start(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
               const std::filesystem::path& workingFolder, std::string& error);
    bool Running();
    // Waits up to `seconds` for the end; true when it ended or there is no child.
    bool Wait(double seconds);
    // The exit code once the end was observed (UnknownExitCode when the system
    // could not tell it), else -1.
    std::int32_t ExitCode();
    // Ends the child and its process group (exit code 1) and waits up to 5 s.
    void Kill();
    // Writes "parar" and a line feed to the child and waits up to `seconds`.
    bool RequestStop(double seconds);
    // Writes `line` and one line feed; true only when every byte was written.
    bool SendLine(const std::string& line);
    std::vector<std::string> TakeOutput();
    // Closes our ends and forgets the child without ending it.
    void Release();
    void Detach() { Release(); }
    std::uint64_t Pid() const { return state->pid; }

    std::unique_ptr<State> state;
    bool endWithParent = false;

private:
    bool HasChild() const { return state->pid != 0; }
    // Observes the end when the child has ended; true then.
    bool CheckEnded();
    void ObserveEnd(std::int32_t code);
    bool WaitLoop(double seconds);
};

// Whether a process with this id runs (false for 0).
bool ProcessAlive(std::uint64_t pid);
// Ends the process with this id and waits up to 5 s; true when it is gone.
bool KillProcess(std::uint64_t pid);

}  // namespace quorin::core::platform
