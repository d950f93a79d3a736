#pragma once
// How the program's standard streams carry bytes: the language server's
// frames and the console commands' output must reach the reader exactly,
// without any line-end translation by the C runtime.

namespace quorin::script_lsp {

// Called once at the start of the program, before anything is read or written.
void UseBinaryStandardStreams();

}  // namespace quorin::script_lsp
