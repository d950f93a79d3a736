// The OS-free part of the console line channel: what is left when the input ends.

#include "authoring/stdio_channel.h"

#include <utility>

namespace quorin::core {

void StdioChannel::EndInput(std::vector<std::string>& lines) {
    ended_ = true;
    if (incoming_.empty()) return;
    // A last line without its line feed still counts.
    std::string last = std::move(incoming_);
    incoming_.clear();
    if (!last.empty() && last.back() == '\r') last.pop_back();
    if (!last.empty()) lines.push_back(std::move(last));
}

}  // namespace quorin::core
