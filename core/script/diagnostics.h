#pragma once
// The one list of problems that every stage of a script build appends to.
// It keeps at most 25 entries; a stage succeeds only when `errors` is 0.

#include <cstdint>
#include <string>
#include <vector>

#include "core/script/source.h"

namespace quorin::core::script {

using Severity = std::uint32_t;  // 0 error, 1 warning
inline constexpr Severity SeverityError = 0;
inline constexpr Severity SeverityWarning = 1;

struct Diagnostic {
    Severity severity = SeverityError;
    std::string file;  // name of the source file
    Span span;
    std::uint32_t line = 1;
    std::uint32_t column = 1;
    std::string message;  // Portuguese, no final period
    std::string hint;     // may be empty

    // "file:line:column: erro: message", plus "\n  hint" when there is a hint.
    std::string Describe() const;
};

inline constexpr std::size_t MaxDiagnostics = 25;

class Diagnostics {
public:
    // Appends an error unless 25 entries are already held.
    void Add(const SourceFile& file, Span span, std::string message, std::string hint);
    // Appends a warning (empty hint) unless 25 entries are already held.
    void Warn(const SourceFile& file, Span span, std::string message);
    bool Full() const { return items.size() >= MaxDiagnostics; }
    // Every entry's description, each followed by a line feed.
    std::string Describe() const;

    std::vector<Diagnostic> items;
    std::uint64_t errors = 0;
};

}  // namespace quorin::core::script
