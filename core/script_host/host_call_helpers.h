#pragma once
// Two steps every world function of the script hosting takes: reading a text
// argument and failing the call with a message. Private to the hosting.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "core/script/vm.h"

namespace quorin::core::host_call {

// The text of argument `index`, or "" when it is not a text.
inline std::string ArgText(const script::HostCall& call, std::int32_t index) {
    const script::Value& value = call.Arg(index);
    if (value.kind != script::Kind::Texto || value.ref < 0 ||
        static_cast<std::size_t>(value.ref) >= call.vm->heap.objects.size()) {
        return {};
    }
    return call.vm->heap.objects[static_cast<std::size_t>(value.ref)].text;
}

// Records `message` as the call's fault; returns false for the caller to return.
inline bool Fail(script::HostCall& call, std::string message) {
    call.vm->Fail(std::move(message));
    return false;
}

}  // namespace quorin::core::host_call
