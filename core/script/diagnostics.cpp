/*
 * Adds problems to the capped list and renders them as text. Add and Warn both pass through one
 * helper, which works out line and column from the span's start while the source is at hand, so an
 * entry can be printed later without the file.
 */
#include "core/script/diagnostics.h"

#include "core/script/number.h"

namespace quorin::core::script {

namespace {

void Append(Diagnostics& list, Severity severity, const SourceFile& file, Span span,
            std::string message, std::string hint) {
    // A full list drops the entry and leaves `errors` unchanged as well, which is why the compiler
    // keeps a count of its own.
    if (list.items.size() >= MaxDiagnostics) return;
    Diagnostic entry;
    entry.severity = severity;
    entry.file = file.name;
    entry.span = span;
    Location at = file.At(span.begin);
    entry.line = at.line;
    entry.column = at.column;
    entry.message = std::move(message);
    entry.hint = std::move(hint);
    list.items.push_back(std::move(entry));
    if (severity == SeverityError) ++list.errors;
}

}  // namespace

std::string Diagnostic::Describe() const {
    std::string out = file;
    out += ':';
    out += IntegerToText(line);
    out += ':';
    out += IntegerToText(column);
    out += ": ";
    out += severity == SeverityError ? "erro: " : "aviso: ";
    out += message;
    if (!hint.empty()) {
        out += "\n  ";
        out += hint;
    }
    return out;
}

void Diagnostics::Add(const SourceFile& file, Span span, std::string message, std::string hint) {
    Append(*this, SeverityError, file, span, std::move(message), std::move(hint));
}

void Diagnostics::Warn(const SourceFile& file, Span span, std::string message) {
    Append(*this, SeverityWarning, file, span, std::move(message), {});
}

std::string Diagnostics::Describe() const {
    std::string out;
    for (const Diagnostic& d : items) {
        out += d.Describe();
        out += '\n';
    }
    return out;
}

}  // namespace quorin::core::script
