// Tokenizes arbitrary bytes as a script and checks what every caller relies
// on: a complete list ending in end of line and end of file, spans inside the
// text, and real literals whose shortest text reads back to the same float.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/script/lexer.h"
#include "core/script/number.h"

namespace qs = quorin::core::script;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    qs::SourceFile file("fuzz.qsl", text);
    for (bool keepComments : {false, true}) {
        qs::Diagnostics diagnostics;
        auto tokens = qs::Tokenize(file, diagnostics, keepComments);
        if (tokens.size() < 2 || tokens.back().kind != qs::Tok::EndOfFile ||
            tokens[tokens.size() - 2].kind != qs::Tok::EndOfLine) {
            std::abort();
        }
        for (const qs::Token& token : tokens) {
            if (token.span.begin > token.span.end || token.span.end > text.size()) std::abort();
            // Every normal float below the largest survives the trip through text.
            if (token.kind == qs::Tok::RealLit && token.real >= 1.17549435e-38f &&
                token.real < 3.40282347e38f) {
                float back = 0;
                if (!qs::ParseRealDigits(qs::RealToText(token.real), back) ||
                    std::memcmp(&back, &token.real, sizeof back) != 0) {
                    std::abort();
                }
            }
        }
        if (diagnostics.items.size() > qs::MaxDiagnostics) std::abort();
        for (const qs::Diagnostic& d : diagnostics.items) (void)d.Describe();
    }
    return 0;
}
