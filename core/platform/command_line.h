#pragma once
// The process's own command line as UTF-8 words, and the Windows quoting
// rules: joining words so that the Windows argument splitter gives them back,
// and that splitter itself, so text quoted for Windows can be started here
// as an argument vector without ever passing through a shell.

#include <string>
#include <string_view>
#include <vector>

namespace quorin::core {

// The program name first, then each argument, as UTF-8. Here the system
// hands the words over already split, so they are returned as they came
// (a word that is not valid UTF-8 is passed on unchanged).
std::vector<std::string> Arguments(int argc, char** argv);

// Words joined by one blank; a word that is empty or holds a blank, a tab or
// a double quote is quoted with its backslashes doubled where the splitter
// would otherwise eat them. Other white space does not cause quoting.
std::u16string QuoteWindowsArguments(const std::vector<std::u16string>& words);
// The same rules on UTF-8 words (every character they look at is ASCII).
std::string QuoteArguments(const std::vector<std::string>& words);
// The words of a command-line tail as the Windows splitter reads it: blanks
// and tabs separate words outside quotes; 2n backslashes and a quote give n
// backslashes and toggle quoting; 2n+1 and a quote give n and a literal
// quote; two quotes inside quotes give one literal quote.
std::vector<std::string> SplitWindowsArguments(std::string_view text);

}  // namespace quorin::core
