#pragma once
// The servers tool program: its command line, its window and frame loop, the
// optional capture of one frame into an image, and the shut-down in order.

#include <string>
#include <vector>

namespace quorin::server_tools {

struct ToolOptions {
    int startTab = 0;         // 0 "Perfis" .. 4 "Destinos"
    std::string capturePath;  // UTF-8; empty when not capturing
};

// "--aba" <number> and "--captura" <path>. Every word after the program's
// path is read as an option word and the one after it as its value; a value
// is itself read as an option word too, and the last word is never one.
ToolOptions ScanOptions(const std::vector<std::string>& words);
// The page number of an "--aba" value: a decimal integer (leading blanks, an
// optional sign, digits up to the first other character; 0 without digits),
// clamped to 0..4.
int TabFromText(const std::string& text);

// The whole life of the program; returns the exit code: 0 after a close or a
// saved capture, 2 when the window does not open, 3 when the capture was not
// saved.
int RunServersTool(int argc, char** argv);

}  // namespace quorin::server_tools
