// getrandom(2) without flags: blocks only until the kernel's generator has been
// seeded once after boot, then never; short reads and signals just continue.

#include <errno.h>
#include <sys/random.h>

#include <atomic>

#include "core/platform/system_entropy.h"

namespace quorin::core::platform {
namespace {

std::atomic<bool> injectedFailure{false};

}  // namespace

void InjectEntropyFailure() { injectedFailure.store(true); }

bool SystemEntropy(unsigned char* buffer, std::size_t count) {
    if (injectedFailure.exchange(false)) return false;
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = ::getrandom(buffer + done, count - done, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(got);
    }
    return true;
}

}  // namespace quorin::core::platform
