// BCryptGenRandom with the system-preferred generator: no algorithm handle to
// open or keep, and nothing seeded by the program itself.

// clang-format off
#include <windows.h>
#include <bcrypt.h>
// clang-format on

#include <atomic>
#include <climits>

#include "core/platform/system_entropy.h"

namespace quorin::core::platform {
namespace {

std::atomic<bool> injectedFailure{false};

}  // namespace

void InjectEntropyFailure() { injectedFailure.store(true); }

bool SystemEntropy(unsigned char* buffer, std::size_t count) {
    if (injectedFailure.exchange(false)) return false;
    std::size_t done = 0;
    // The count is a ULONG: large requests go in slices.
    while (done < count) {
        const std::size_t left = count - done;
        const ULONG slice = left > ULONG_MAX ? ULONG_MAX : static_cast<ULONG>(left);
        if (!BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, buffer + done, slice,
                                              BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
            return false;
        }
        done += slice;
    }
    return true;
}

}  // namespace quorin::core::platform
