#pragma once
// The result record the world store, the simulation host and the server tools
// return: callers test the code against 0 and show the message.

#include <cstdint>
#include <string>

namespace quorin::core {

// 0 success; 1 a file does not exist; 2 a folder could not be created; 3 a write,
// flush, folder sync or deletion failed; 4 a new file did not replace its target;
// 5 the data is not acceptable; 8 the request itself is invalid. Subsystems may
// use further numbers of their own.
using ErrorCode = std::int32_t;

struct Error {
    ErrorCode code = 0;
    std::string subject;  // what the failure concerns, usually a path as UTF-8
    std::string message;  // one complete Portuguese sentence; empty on success

    bool Ok() const { return code == 0; }
};

}  // namespace quorin::core
