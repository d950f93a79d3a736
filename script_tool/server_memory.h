#pragma once
// How the language server's process treats freed memory.

namespace quorin::script_lsp {

// Every edit parses and compiles the whole document again, allocating and
// freeing the same few megabytes: keep them in the process instead of handing
// them back to the system and faulting fresh pages in on the next edit.
void KeepFreedMemory();

}  // namespace quorin::script_lsp
