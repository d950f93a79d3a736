// Replay report reader on arbitrary bytes. A refused text must leave the
// caller's report untouched; an accepted one must write back to a text that
// reads to the same report, so the editor shows what the runtime meant.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/runtime/replay_report.h"

using namespace quorin::core;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    ReplayReport report;
    report.message = "antes";
    report.resources.push_back("marca");
    std::string problem;
    if (!ParseReplayReport(text, report, problem)) {
        if (problem.empty() || report.message != "antes" || report.resources.size() != 1) {
            std::abort();
        }
        return 0;
    }
    if (!problem.empty()) std::abort();

    // One pass through the writer cleans the texts; from then on it is stable.
    const std::string once = FormatReplayReport(report);
    ReplayReport again;
    if (!ParseReplayReport(once, again, problem)) std::abort();
    const std::string twice = FormatReplayReport(again);
    if (twice != once) std::abort();
    if (again.differences.size() != report.differences.size()) std::abort();
    if (again.resources.size() != report.resources.size()) std::abort();
    if (again.ExitCode() != report.ExitCode()) std::abort();
    return 0;
}
