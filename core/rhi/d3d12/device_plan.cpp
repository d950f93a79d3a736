/*
 * Turns environment texts, lists of draws and shader texts into plain decisions, keeping no state
 * between calls. ReadSwitches asks the lookup for each variable and hands the batch text to
 * BatchLimitFrom only when it is not empty. The three shader functions serve one fallback:
 * RefusedProfile tells whether a failure was about the profile, UsesShaderModel51 whether the text
 * can do without 5.1, and ShaderModel50Target gives the target to compile for instead.
 */
#include "core/rhi/d3d12/device_plan.h"

#include <charconv>
#include <cstring>

namespace quorin::core::rhi::d3d12 {

namespace {

// An empty value reads as no variable at all, as the system's own variable
// lookup reports it with length 0.
bool Set(const char* value) { return value != nullptr && value[0] != '\0'; }
bool Zero(const char* value) { return value != nullptr && value[0] == '0'; }

}  // namespace

std::int32_t BatchLimitFrom(const char* text) {
    // Null gives the default of 32, while a text that is no number turns batching off: "abc" and
    // "0" both give kNoBatchLimit.
    if (text == nullptr) return kDefaultBatchLimit;
    // The device reads the variable into a 16-byte buffer: longer texts are cut.
    char buffer[16] = {};
    // Copies at most 15 characters; the zeroed last byte keeps the buffer terminated.
    std::strncpy(buffer, text, sizeof buffer - 1);
    const char* begin = buffer;
    const char* end = buffer + std::strlen(buffer);
    while (begin < end && (*begin == ' ' || *begin == '\t')) ++begin;
    std::int64_t value = 0;
    // Parsing stops at the first character that is no digit, so "12abc" gives 12. A leading '+' is
    // an error.
    const auto [stop, error] = std::from_chars(begin, end, value);
    (void)stop;
    if (error != std::errc() || value < 1) return kNoBatchLimit;
    return value > kNoBatchLimit ? kNoBatchLimit : static_cast<std::int32_t>(value);
}

DeviceSwitches ReadSwitches(SwitchLookup lookup) {
    DeviceSwitches s;
    if (lookup == nullptr) return s;
    const char* debug = lookup("QUORIN_D3D12_DEBUG");
    const char* dred = lookup("QUORIN_D3D12_DRED");
    const char* reversed = lookup("QUORIN_D3D12_REVERSO");
    const char* copy = lookup("QUORIN_D3D12_COPIA");
    const char* batch = lookup("QUORIN_D3D12_LOTE");
    s.debugLayer = Set(debug) && !Zero(debug);
    s.breadcrumbs = Set(dred) && !Zero(dred);
    // These two test only for "0", so a missing or empty variable leaves them on.
    s.reversedDepth = !Zero(reversed);
    s.copyQueue = !Zero(copy);
    if (Set(batch)) s.batchLimit = BatchLimitFrom(batch);
    return s;
}

std::vector<IndexedDraw> DrawsWithWork(const IndexedDraw* draws, int count) {
    std::vector<IndexedDraw> kept;
    if (draws == nullptr || count <= 0) return kept;
    kept.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        // Negative counts are dropped as well as zero ones.
        if (draws[i].indexCount > 0 && draws[i].instanceCount > 0) kept.push_back(draws[i]);
    }
    return kept;
}

std::string ShaderModel50Target(std::string_view target) {
    if (target.size() != 6 || target.substr(2) != "_5_1") return {};
    return std::string(target.substr(0, 2)) + "_5_0";
}

bool UsesShaderModel51(std::string_view text) {
    for (std::size_t at = text.find("register"); at != std::string_view::npos;
         at = text.find("register", at + 8)) {
        const std::size_t open = text.find_first_not_of(" \t", at + 8);
        if (open == std::string_view::npos || text[open] != '(') continue;
        const std::size_t close = text.find(')', open);
        // Without a closing parenthesis the search for "space" runs to the end of the text.
        if (text.substr(open, close == std::string_view::npos ? close : close - open)
                .find("space") != std::string_view::npos) {
            return true;
        }
    }
    // An unbounded array is a name right before "[]".
    for (std::size_t at = text.find("[]"); at != std::string_view::npos;
         at = text.find("[]", at + 2)) {
        std::size_t before = at;
        while (before > 0 && (text[before - 1] == ' ' || text[before - 1] == '\t')) --before;
        if (before > 0) {
            const char c = text[before - 1];
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                c == '_') {
                return true;
            }
        }
    }
    return false;
}

bool RefusedProfile(std::string_view errors, std::string_view target) {
    // Finding an empty target would succeed in any text, so it is excluded first.
    return errors.find_first_not_of(" \t\r\n") == std::string_view::npos ||
           (!target.empty() && errors.find(target) != std::string_view::npos);
}

}  // namespace quorin::core::rhi::d3d12
