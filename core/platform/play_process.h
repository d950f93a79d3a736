#pragma once
// One instance of the outside game runtime: started on a map or with an
// argument list, visible or hidden, watched, waited for and asked to close.
// Main thread only; the object has no lock.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quorin::core {

// The argument list of a run on a map: "--mapa" and the map made absolute
// against the working folder, for a hidden run "--oculta" "--quadros" "90",
// then `extra` in order.
std::vector<std::string> PlayMapArguments(const std::filesystem::path& map, bool hidden,
                                          const std::vector<std::string>& extra);

class PlayProcess {
public:
    PlayProcess() = default;
    // Asks a running child to close and lets it go without waiting.
    ~PlayProcess();
    PlayProcess(const PlayProcess&) = delete;
    PlayProcess& operator=(const PlayProcess&) = delete;

    // Starts `executable` with `arguments`; false with a Portuguese sentence in
    // `message` when a child already runs, the file is missing or the start
    // failed. A hidden child's console output goes nowhere.
    bool Start(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
               std::string& message, bool hidden);
    // Starts a run on `map` (see PlayMapArguments).
    bool Start(const std::filesystem::path& executable, const std::filesystem::path& map,
               std::string& message, bool hidden, const std::vector<std::string>& extra);

    // Whether the tracked child still runs; records its exit code once it ended.
    bool Running();
    // Waits at most `milliseconds` (no limit when negative); true when no
    // child runs any more.
    bool Wait(std::int32_t milliseconds);
    // Asks the child to close (SIGTERM); neither waits nor forces.
    void Stop();
    // Ends the child (and its process group) at once and waits for its end;
    // for a child that ignored Stop. Its exit code then reads 1.
    void Kill();

    std::uint32_t processId = 0;  // 0 when no child is tracked
    std::int32_t exitCode = -1;   // -1 from every start until the end is seen; 1 when killed

private:
    void Forget();
    // The checks every start makes first: the program file to run, or empty
    // with the sentence in `message`.
    std::filesystem::path StartableProgram(const std::filesystem::path& executable,
                                           std::string& message);

    int handle_ = -1;  // a descriptor that becomes readable when the child ends, or -1
};

}  // namespace quorin::core
