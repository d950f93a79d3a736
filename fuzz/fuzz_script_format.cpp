// Formats arbitrary bytes as a script file. A file the tokenizer reads must
// come out with the same tokens (kind and bytes, comments included) and with
// the same non-blank bytes in the same order, laid out canonically: a second
// pass changes nothing.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/script/lexer.h"
#include "script_tool/format.h"

namespace qs = quorin::core::script;

namespace {

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string NonBlank(const std::string& text) {
    std::string out;
    for (char c : text)
        if (!Blank(c)) out += c;
    return out;
}

// Kind and source bytes of every token but the line ends.
std::vector<std::pair<qs::Tok, std::string>> Tokens(const qs::SourceFile& file) {
    qs::Diagnostics diagnostics;
    std::vector<std::pair<qs::Tok, std::string>> out;
    for (const qs::Token& t : qs::Tokenize(file, diagnostics, true))
        if (t.kind != qs::Tok::EndOfLine) out.emplace_back(t.kind, std::string(file.Slice(t.span)));
    if (diagnostics.errors != 0) std::abort();
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const qs::SourceFile source("fuzz.qsl", std::string(reinterpret_cast<const char*>(data), size));
    qs::Diagnostics diagnostics;
    std::string first = "intocado";
    if (!qs::Format(source, diagnostics, first)) {
        if (first != "intocado" || diagnostics.errors == 0) std::abort();
        return 0;
    }
    if (!first.empty() && (first.back() != '\n' || first.front() == '\n')) std::abort();
    if (first.size() >= 2 && first.compare(first.size() - 2, 2, "\n\n") == 0) std::abort();
    if (first.find("\n\n\n") != std::string::npos) std::abort();

    const qs::SourceFile formatted("fuzz.qsl", first);
    if (Tokens(source) != Tokens(formatted)) std::abort();
    // Blanks inside texts and comments are kept, so the other bytes match too.
    if (NonBlank(source.text) != NonBlank(first)) std::abort();

    qs::Diagnostics again;
    std::string second;
    if (!qs::Format(formatted, again, second) || second != first) std::abort();
    return 0;
}
