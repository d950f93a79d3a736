// The OS-free half of ManagedProcess: line splitting, the waiting loop and
// the life cycle of one child.

#include "servers/managed_process.h"

#include <cmath>
#include <system_error>

#include "servers/managed_process_os.h"

namespace quorin::core::platform {

void ManagedProcess::State::Take(const char* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const char c = bytes[i];
        if (c == '\n') {
            if (!partial.empty() && partial.back() == '\r') partial.pop_back();
            lines.push_back(std::move(partial));
            partial.clear();
        } else {
            partial.push_back(c);
        }
    }
}

void ManagedProcess::State::Drain() {
    if (output < 0) return;
    char buffer[4096];
    for (;;) {
        const std::size_t n = managed_os::ReadWaiting(output, buffer, sizeof buffer);
        if (n == 0) return;
        Take(buffer, n);
    }
}

ManagedProcess::ManagedProcess() : state(std::make_unique<State>()) {}

ManagedProcess::~ManagedProcess() {
    if (HasChild() && !state->finished) {
        state->Drain();
        if (!CheckEnded()) {
            Kill();
            if (!state->finished) WaitLoop(5.0);
        }
    }
    Release();
}

void ManagedProcess::ObserveEnd(std::int32_t code) {
    state->exitCode = code;
    state->Drain();
    if (!state->partial.empty()) {
        state->lines.push_back(std::move(state->partial));
        state->partial.clear();
    }
    state->finished = true;
    // The child was reaped by the query; nothing is left to collect.
    state->process = 0;
}

bool ManagedProcess::CheckEnded() {
    if (state->finished) return true;
    if (state->process == 0) return false;
    std::int32_t code = 0;
    if (!managed_os::PollEnded(state->process, code)) return false;
    ObserveEnd(code);
    return true;
}

bool ManagedProcess::WaitLoop(double seconds) {
    // Truncated toward zero; a NaN waits not at all.
    double whole = std::trunc(seconds * 1000.0);
    if (!(whole > 0.0)) whole = 0.0;
    if (whole > 1e15) whole = 1e15;
    std::int64_t budget = static_cast<std::int64_t>(whole);
    for (;;) {
        if (state->finished || !HasChild()) return true;
        state->Drain();
        if (CheckEnded()) return true;
        if (budget <= 0) return false;
        managed_os::PauseMilliseconds(20);
        budget -= 20;
    }
}

bool ManagedProcess::Start(const std::filesystem::path& executable,
                           const std::vector<std::string>& arguments,
                           const std::filesystem::path& workingFolder, std::string& error) {
    if (HasChild() && !state->finished) {
        state->Drain();
        if (!CheckEnded()) {
            error = "o processo anterior ainda esta rodando";
            return false;
        }
    }
    Release();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(executable, ec) || ec) {
        error = "o executavel nao existe: " + executable.string();
        return false;
    }
    managed_os::Spawned spawned;
    if (!managed_os::Spawn(executable, arguments, workingFolder, endWithParent, spawned, error))
        return false;
    state->process = spawned.process;
    state->pid = spawned.pid;
    state->input = spawned.input;
    state->output = spawned.output;
    return true;
}

bool ManagedProcess::Running() {
    if (state->finished || !HasChild()) return false;
    state->Drain();
    return !CheckEnded();
}

bool ManagedProcess::Wait(double seconds) {
    if (state->finished) return true;
    return WaitLoop(seconds);
}

std::int32_t ManagedProcess::ExitCode() {
    if (state->finished || !HasChild()) return state->exitCode;
    state->Drain();
    CheckEnded();
    return state->exitCode;
}

void ManagedProcess::Kill() {
    if (state->finished || !HasChild()) return;
    state->Drain();
    if (CheckEnded()) return;
    managed_os::Terminate(state->process);
    WaitLoop(5.0);
}

bool ManagedProcess::RequestStop(double seconds) {
    if (state->finished || !HasChild()) return true;
    state->Drain();
    if (CheckEnded()) return true;
    // A child that already closed its input cannot hear the request; the
    // wait below tells the caller.
    managed_os::WriteAll(state->input, "parar\n");
    return WaitLoop(seconds);
}

bool ManagedProcess::SendLine(const std::string& line) {
    if (state->finished || !HasChild()) return false;
    state->Drain();
    if (CheckEnded()) return false;
    return managed_os::WriteAll(state->input, line + "\n");
}

std::vector<std::string> ManagedProcess::TakeOutput() {
    state->Drain();
    std::vector<std::string> taken = std::move(state->lines);
    state->lines.clear();
    return taken;
}

void ManagedProcess::Release() {
    managed_os::CloseChannel(state->input);
    managed_os::CloseChannel(state->output);
    if (state->process != 0) managed_os::ReapLater(state->process);
    state = std::make_unique<State>();
}

}  // namespace quorin::core::platform
