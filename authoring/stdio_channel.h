#pragma once
// The line channel over the process's standard input and output, through which
// the MCP server reads its client's requests and writes the answers. Standard
// input is read without blocking when it is a pipe or a socket (as when an MCP
// client starts the server); a terminal or a file gets one blocking read of up
// to 64 KiB per poll.

#include <string>
#include <vector>

namespace quorin::core {

class StdioChannel {
public:
    // Standard input and output of the process.
    StdioChannel();
    // Any two descriptors (tests); the channel never closes them. -1 is "absent".
    StdioChannel(int input, int output);

    // Appends the complete lines now available and sets `ended` once standard
    // input has closed, failed, or sent an unfinished line over 16 MiB (that
    // line is lost). A last line without LF is delivered with the end. After
    // the end every call returns at once with `ended` true.
    void Poll(std::vector<std::string>& lines, bool& ended);

    // Writes the line and one LF; true when every byte was accepted.
    bool Write(const std::string& line);

    bool InputIsPipe() const { return input_is_pipe_; }
    // The input's system handle while input may still come, else -1; for
    // waiting on it together with other channels.
    int InputHandle() const { return ended_ || !input_is_pipe_ ? -1 : input_; }

private:
    // Ends the input, delivering the unfinished last line when there is one.
    void EndInput(std::vector<std::string>& lines);

    std::string incoming_;
    int input_ = -1;
    int output_ = -1;
    bool input_is_pipe_ = false;
    bool ended_ = false;
};

}  // namespace quorin::core
