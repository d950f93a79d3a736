// Windows command-line quoting, as pure text work.

#include "core/platform/command_line.h"

namespace quorin::core {
namespace {

template <typename Char>
bool NeedsQuotes(const std::basic_string<Char>& word) {
    // An empty word written bare would vanish between its neighbours' blanks, so it becomes a pair
    // of quotes.
    if (word.empty()) return true;
    for (Char c : word)
        if (c == Char(' ') || c == Char('\t') || c == Char('"')) return true;
    return false;
}

template <typename Char>
std::basic_string<Char> Quote(const std::vector<std::basic_string<Char>>& words) {
    std::basic_string<Char> out;
    for (std::size_t w = 0; w < words.size(); ++w) {
        if (w > 0) out.push_back(Char(' '));
        const std::basic_string<Char>& word = words[w];
        if (!NeedsQuotes(word)) {
            out += word;
            continue;
        }
        out.push_back(Char('"'));
        // Backslashes are only counted while they run, because the character after them decides
        // how many to write.
        std::size_t backslashes = 0;
        for (Char c : word) {
            if (c == Char('\\')) {
                ++backslashes;
                continue;
            }
            if (c == Char('"')) {
                // The doubled run keeps its own backslashes and one more escapes the quote: a run
                // of 1 before a quote is written as 3 backslashes and the quote.
                out.append(backslashes * 2 + 1, Char('\\'));
            } else {
                out.append(backslashes, Char('\\'));
            }
            backslashes = 0;
            out.push_back(c);
        }
        out.append(backslashes * 2, Char('\\'));
        out.push_back(Char('"'));
    }
    return out;
}

}  // namespace

std::u16string QuoteWindowsArguments(const std::vector<std::u16string>& words) {
    return Quote(words);
}

std::string QuoteArguments(const std::vector<std::string>& words) { return Quote(words); }

std::vector<std::string> SplitWindowsArguments(std::string_view text) {
    std::vector<std::string> words;
    std::size_t i = 0;
    const std::size_t n = text.size();
    for (;;) {
        while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
        if (i >= n) break;
        std::string word;
        bool quoted = false;
        while (i < n) {
            const char c = text[i];
            if (!quoted && (c == ' ' || c == '\t')) break;
            if (c == '\\') {
                std::size_t run = 0;
                while (i < n && text[i] == '\\') ++run, ++i;
                if (i < n && text[i] == '"') {
                    word.append(run / 2, '\\');
                    // With 3 backslashes the word gets one and a literal quote, and the quote is
                    // consumed. With 2 it gets one, and the quote stays for the next pass, where
                    // it toggles quoting.
                    if (run % 2 == 1) {
                        word.push_back('"');
                        ++i;
                    }
                } else {
                    word.append(run, '\\');
                }
                continue;
            }
            if (c == '"') {
                if (quoted && i + 1 < n && text[i + 1] == '"') {
                    word.push_back('"');
                    i += 2;
                    continue;
                }
                quoted = !quoted;
                ++i;
                continue;
            }
            word.push_back(c);
            ++i;
        }
        // Pushed even when empty, so "" gives an empty word; an unclosed quote simply ends with
        // the text.
        words.push_back(std::move(word));
    }
    return words;
}

}  // namespace quorin::core
