/*
 * Turns SIGTERM into a flag that ordinary code polls. The handler raises the atomic flag, then
 * passes the signal to the handler it replaced.
 */
#include <signal.h>

#include <atomic>

#include "core/platform/termination_signal.h"

namespace quorin::core::platform {

namespace {

std::atomic<bool> gTerminated{false};
struct sigaction gPrevious {};

void OnTermination(int signal, siginfo_t* info, void* context) {
    gTerminated.store(true);
    if (gPrevious.sa_flags & SA_SIGINFO) {
        if (gPrevious.sa_sigaction != nullptr) gPrevious.sa_sigaction(signal, info, context);
    } else if (gPrevious.sa_handler != SIG_DFL && gPrevious.sa_handler != SIG_IGN &&
               gPrevious.sa_handler != nullptr) {
        gPrevious.sa_handler(signal);
    }
}

}  // namespace

void WatchForTermination() {
    static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");
    struct sigaction previous {};
    if (::sigaction(SIGTERM, nullptr, &previous) != 0) return;
    // A second call must not chain the handler to itself.
    if ((previous.sa_flags & SA_SIGINFO) && previous.sa_sigaction == &OnTermination) return;
    // Saved before the new handler goes in, because a signal may arrive right after that and the
    // handler reads gPrevious.
    gPrevious = previous;
    struct sigaction action {};
    action.sa_sigaction = &OnTermination;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
}

// Reading and clearing in one step loses no signal that lands in between; several signals before a
// call count as one.
bool TakeTermination() { return gTerminated.exchange(false); }

}  // namespace quorin::core::platform
