#pragma once
// Helpers shared by the parser tests: parse a snippet, list its diagnostics.

#include <string>
#include <vector>

#include "core/script/parser.h"

namespace quorin::test::script {

struct Parsed {
    quorin::core::script::Unit unit;
    quorin::core::script::Diagnostics diagnostics;
    bool ok = false;
};

inline Parsed ParseText(const std::string& text) {
    Parsed out;
    out.ok = quorin::core::script::Parse(quorin::core::script::SourceFile("t.qsl", text),
                                         out.diagnostics, out.unit);
    return out;
}

inline std::vector<std::string> Lines(const quorin::core::script::Diagnostics& list) {
    std::vector<std::string> lines;
    for (const auto& d : list.items) lines.push_back(d.Describe());
    return lines;
}

// A statement body wrapped in a module hook, so that its line numbers start at 3.
inline std::string InHook(const std::string& body) {
    return "modulo M\nao iniciar\n" + body + "\nfim\n";
}

}  // namespace quorin::test::script
