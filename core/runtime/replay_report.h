#pragma once
// The result of verifying a recorded match: the game runtime writes it as key
// and value lines when the editor asks it to verify a replay, and the editor
// reads it back once that process has ended. The exit code of the verifying
// process follows the verdict.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quorin::core {

enum class ReplayVerdict : std::int32_t {
    Ok = 0,
    Diverged = 1,
    Invalid = 2,
    Version = 3,
    Resources = 4,
    OtherGame = 5,
    NotRun = 6,
};

// Every verdict in the order the reader tries their keys.
inline constexpr ReplayVerdict Verdicts[] = {
    ReplayVerdict::Ok,      ReplayVerdict::Diverged,  ReplayVerdict::Invalid,
    ReplayVerdict::Version, ReplayVerdict::Resources, ReplayVerdict::OtherGame,
    ReplayVerdict::NotRun,
};

// The report key of a verdict; "nao_executado" for any value outside the table.
const char* ReplayVerdictKey(ReplayVerdict verdict);

struct FieldDifference {
    std::string section;
    bool hasEntity = false;
    std::uint64_t entity = 0;
    std::string key;
    std::string recorded;
    std::string obtained;
};

struct ReplayReport {
    ReplayVerdict verdict = ReplayVerdict::Ok;
    std::string message;  // shown for an unreadable recording, another game or a run cut short
    std::string engine;   // the simulation version the recording was made with
    std::uint64_t ticks = 0;
    std::uint64_t checkpoints = 0;   // checkpoints that matched
    std::uint64_t tick = 0;          // checkpoint where the divergence was found
    std::uint64_t previousTick = 0;  // last checkpoint where the states agreed
    std::string section;
    std::vector<FieldDifference> differences;
    std::vector<std::string> resources;  // asset ids the project lacks

    // Process exit code of the verdict: 0, 5, 4, 4, 7, 8, and 4 for anything else.
    int ExitCode() const;
};

// The report's text with line feeds, as the writer puts it on disk.
std::string FormatReplayReport(const ReplayReport& report);

// Writes the report durably with CR LF line ends; tabs and line breaks inside
// texts become spaces so every value stays on its line.
bool WriteReplayReport(const std::filesystem::path& path, const ReplayReport& report);

// Fills `out` only when the file names a known verdict; otherwise `out` is
// untouched and `problem` says why.
bool ReadReplayReport(const std::filesystem::path& path, ReplayReport& out, std::string& problem);

// The same reading over text already in memory (the file reader's core).
bool ParseReplayReport(std::string_view text, ReplayReport& out, std::string& problem);

}  // namespace quorin::core
