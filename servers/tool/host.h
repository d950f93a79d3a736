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

// What one pass of the frame loop does. A frame is drawn when something asks
// for one (the person, the window, the monitor's scale or the interface; and
// the frame after each of those, `budget`). While only the tool's work runs
// (servers, games, jobs: their state is read in Update, on the update
// counter), it is updated on every pass, as often as a frame would be, but
// drawn at most every `kWorkingFrameSeconds`: under a software rasteriser a
// frame of this window takes most of a processor, and a monitor that redraws
// sixty times a second to show a state read four times a second kept two
// processors busy for as long as a server ran.
enum class LoopPass { Idle, Update, Draw };
inline constexpr double kWorkingFrameSeconds = 0.1;
LoopPass NextPass(bool asked, int budget, bool working, double sinceDraw);

// The whole life of the program; returns the exit code: 0 after a close or a
// saved capture, 2 when the window does not open, 3 when the capture was not
// saved.
int RunServersTool(int argc, char** argv);

}  // namespace quorin::server_tools
