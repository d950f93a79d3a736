/*
 * Lays a script out afresh from its tokens: Format tokenizes the source, groups the tokens into
 * lines, then prints each line with four spaces for each open block. Token text is copied from the
 * source by span, so only the white space between tokens changes. Depth follows from the first and
 * last token of each line, without a parse, and SpaceBetween settles the gap between neighbours.
 * The result is built aside and handed over only on success.
 */
#include "script_tool/format.h"

#include <cstddef>
#include <vector>

#include "core/script/lexer.h"

namespace quorin::core::script {
namespace {

// Points into the token vector held by Format, which must outlive the lines and not grow. Format
// stores no line without tokens, so front() and back() are valid on each stored line.
struct Line {
    std::vector<const Token*> tokens;
    bool blankBefore = false;
};

// Senao and Caso are both here and in IsDedenting: they step back one level, print, and open
// again. With "escolha" at depth 0, each "caso" is printed at 0 and its body at 1, so a single
// "fim" closes the whole.
bool IsBlockOpener(Tok k) {
    switch (k) {
        case Tok::Se:
        case Tok::Senao:
        case Tok::Enquanto:
        case Tok::Para:
        case Tok::Escolha:
        case Tok::Caso:
        case Tok::Funcao:
        case Tok::Procedimento:
        case Tok::Registro:
        case Tok::Comportamento:
        case Tok::Estado:
        case Tok::Visual:
        case Tok::Progresso:
            return true;
        default:
            return false;
    }
}

bool IsDedenting(Tok k) { return k == Tok::Senao || k == Tok::Fim || k == Tok::Caso; }

// Tokens that can end a value. After one of these a plus or minus is binary; after anything else
// it is a sign.
bool IsOperand(Tok k) {
    switch (k) {
        case Tok::Name:
        case Tok::IntegerLit:
        case Tok::RealLit:
        case Tok::TextLit:
        case Tok::RParen:
        case Tok::RBracket:
        case Tok::Verdadeiro:
        case Tok::Falso:
            return true;
        default:
            return false;
    }
}

// Hook headers ("ao iniciar", "a cada tick", "camera") open a block without a
// keyword of their own, and keep a space before their parameter list.
bool IsHookHeader(const Line& line) {
    const Token& first = *line.tokens.front();
    if (first.kind != Tok::Name) return false;
    if (line.tokens.size() == 1) return FoldLower(first.text) == "camera";
    // An assignment to a variable named "a" or "ao" starts like a hook but opens no block.
    for (const Token* t : line.tokens)
        if (t->kind == Tok::Assign) return false;
    const std::string head = FoldLower(first.text);
    if (head == "ao") return true;
    if (head == "a")
        return line.tokens.size() >= 3 && line.tokens[1]->kind == Tok::Name &&
               FoldLower(line.tokens[1]->text) == "cada";
    return false;
}

// Says whether a space goes between tokens i and i + 1, so i must not be the last one. The rules
// run in order and the first that applies wins, which is why the two exceptions that force a space
// come first.
bool SpaceBetween(const Line& line, std::size_t i, bool hook) {
    const Tok prev = line.tokens[i]->kind;
    const Tok next = line.tokens[i + 1]->kind;
    if (hook && next == Tok::LParen) return true;
    // "1" "." "5" written together would read back as the real 1.5.
    if (prev == Tok::Dot && (next == Tok::IntegerLit || next == Tok::RealLit) && i > 0 &&
        line.tokens[i - 1]->kind == Tok::IntegerLit)
        return true;
    if (prev == Tok::LParen || prev == Tok::LBracket || prev == Tok::Dot) return false;
    if (next == Tok::RBracket || next == Tok::Comma || next == Tok::Colon || next == Tok::Dot ||
        next == Tok::RParen)
        return false;
    // A sign sticks to its operand: in "x = -1" the minus follows "=", so no space comes after it,
    // while in "x - 1" it follows a name and gets one.
    if ((prev == Tok::Plus || prev == Tok::Minus) &&
        (i == 0 || !IsOperand(line.tokens[i - 1]->kind)))
        return false;
    // Calls, indexing and type words keep the bracket tight, as in "f(x)"; after a keyword or an
    // operator it stands apart, as in "se (x)".
    if (next == Tok::LParen || next == Tok::LBracket)
        return !(prev == Tok::Name || prev == Tok::RParen || prev == Tok::RBracket ||
                 IsTypeWord(prev));
    return true;
}

// Indentation grows with every block left open, so a small file of openers
// without "fim" would otherwise ask for gigabytes.
bool TooLong(const SourceFile& source, const Token& at, Diagnostics& diagnostics) {
    // Always false, so that Format can return it directly as its own failure.
    diagnostics.Add(source, at.span,
                    "o texto formatado passaria de 64 MiB; o arquivo fica como esta",
                    "ha blocos abertos demais: feche-os com \"fim\"");
    return false;
}

}  // namespace

bool Format(const SourceFile& source, Diagnostics& diagnostics, std::string& out) {
    const std::vector<Token> tokens = Tokenize(source, diagnostics, true);
    if (diagnostics.errors != 0) return false;

    std::vector<Line> lines;
    Line current;
    bool seenToken = false;
    std::uint32_t previousEnd = 0;
    for (const Token& token : tokens) {
        if (token.kind == Tok::EndOfFile) break;
        if (token.kind == Tok::EndOfLine) {
            if (!current.tokens.empty()) lines.push_back(std::move(current));
            current = Line{};
            continue;
        }
        // Line feeds are counted from the end of the last real token, since the end-of-line tokens
        // do not move previousEnd. One feed is a plain line change; two or more give exactly one
        // blank line. Blank lines before the first token are dropped.
        if (current.tokens.empty() && seenToken) {
            int feeds = 0;
            for (std::uint32_t p = previousEnd; p < token.span.begin && p < source.text.size(); ++p)
                if (source.text[p] == '\n') ++feeds;
            current.blankBefore = feeds > 1;
        }
        current.tokens.push_back(&token);
        previousEnd = token.span.end;
        seenToken = true;
    }
    if (!current.tokens.empty()) lines.push_back(std::move(current));

    std::string text;
    int depth = 0;
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const Line& line = lines[n];
        if (text.size() > MaxFormattedBytes)
            return TooLong(source, *line.tokens.front(), diagnostics);
        const Tok k = line.tokens.front()->kind;
        if (line.blankBefore && n > 0) text += '\n';
        // Stepping back before the indent puts "fim" level with its opener. The floor at zero
        // matters: with a surplus "fim", a negative depth would turn into a huge unsigned count.
        if (depth > 0 && IsDedenting(k)) --depth;
        text.append(static_cast<std::size_t>(depth) * 4, ' ');
        const bool hook = IsHookHeader(line);
        for (std::size_t i = 0; i < line.tokens.size(); ++i) {
            text += source.Slice(line.tokens[i]->span);
            if (i + 1 == line.tokens.size()) continue;
            // Inside brackets a line feed does not end the line, so a comment
            // can be followed by more of it: those tokens go on a line of their
            // own, or the comment would swallow them.
            if (line.tokens[i]->kind == Tok::Comment) {
                // Continuation lines are indented as well, so one long bracketed line full of
                // comments can grow past the limit by itself.
                if (text.size() > MaxFormattedBytes)
                    return TooLong(source, *line.tokens[i], diagnostics);
                text += '\n';
                text.append(static_cast<std::size_t>(depth + 1) * 4, ' ');
            } else if (SpaceBetween(line, i, hook)) {
                text += ' ';
            }
        }
        text += '\n';
        // A block closed on its own line, such as "se x entao pare fim", leaves the depth alone.
        if (IsBlockOpener(k) && (line.tokens.size() == 1 || line.tokens.back()->kind != Tok::Fim))
            ++depth;
        else if (hook)
            ++depth;
    }
    out = std::move(text);
    return true;
}

}  // namespace quorin::core::script
