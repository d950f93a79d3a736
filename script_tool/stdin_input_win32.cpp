// Windows side of the language server's byte source: blocking reads of the
// standard input handle, which are raw bytes (no text-mode translation).
// A closed pipe reads as the end of input.

#include <windows.h>

#include "script_tool/lsp_transport.h"

namespace quorin::script_lsp {

std::size_t StdinInput::Read(char* data, std::size_t size) {
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    if (input == nullptr || input == INVALID_HANDLE_VALUE) return 0;
    const DWORD want = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    DWORD got = 0;
    if (!::ReadFile(input, data, want, &got, nullptr)) return 0;
    return got;
}

}  // namespace quorin::script_lsp
