#pragma once
// The recursive-descent parser object shared by the parser's source files
// (cursor and types, expressions, statements, declarations). Not public.

#include <cstdint>
#include <string>
#include <vector>

#include "core/script/ast.h"
#include "core/script/diagnostics.h"
#include "core/script/lexer.h"

namespace quorin::core::script {

class Parser {
public:
    Parser(Diagnostics& diagnostics, Unit& unit, std::vector<Token> tokens)
        : diagnostics(diagnostics), unit(unit), tokens(std::move(tokens)) {}

    // Cursor (parser_cursor.cpp).
    const Token& Current() const { return Peek(0); }
    const Token& Peek(std::uint64_t offset) const {
        std::uint64_t at = pos + offset;
        return at < tokens.size() ? tokens[at] : tokens.back();
    }
    Span Here() const { return Current().span; }
    bool Check(Tok kind) const { return Current().kind == kind; }
    void Advance();
    bool Match(Tok kind);
    bool CheckWord(const char* word, std::uint64_t offset) const;
    void Error(Span span, std::string message, std::string hint = {});
    void RecoverLine();
    void EndOfLine();
    void ExpectEnd(const std::string& what);
    bool Expect(Tok kind, const std::string& what);
    std::string ExpectName(const std::string& what);
    std::int32_t ParseType();
    void SkipLineEnds();

    // Nesting bound: Enter reports and gives false when one more level would
    // pass MaxNesting; the rest of the line is then skipped in silence.
    bool Enter();
    void Leave() { --depth; }

    // Expressions (parser_expr.cpp).
    std::int32_t Add(Expr expr);
    std::int32_t ParseOr();
    std::int32_t ParseAnd();
    std::int32_t ParseNot();
    std::int32_t ParseSum();
    std::int32_t ParseProduct();
    std::int32_t ParseUnary();
    std::int32_t ParsePostfix();
    void ParseArguments(Expr& call);
    std::int32_t ParsePrimary();
    std::int32_t ParseBracketLiteral();
    std::int32_t Placeholder(Span span);

    // Statements (parser_stmt.cpp).
    std::int32_t AddStmt(Stmt stmt);
    std::int32_t ParseStatement();
    std::vector<std::int32_t> ParseBlock();
    std::vector<std::int32_t> ParseIfBody();
    void ParseBranch(Stmt& stmt);

    // Declarations (parser_decl.cpp).
    void ParseFile();
    void ParseParams(std::vector<Param>& params);
    void ParseDeclarations(Section& section, bool nested);
    void ParseDeclaration(Section& section, bool nested);
    void ParseStateBlock(Section& section);
    void ParseHookTail(Section& section, HookDecl hook);

    Diagnostics& diagnostics;
    Unit& unit;
    std::vector<Token> tokens;
    std::uint64_t pos = 0;
    std::int32_t loopDepth = 0;
    bool inlineBody = false;
    std::int32_t depth = 0;
    bool silent = false;  // set after a nesting error until the line ends
};

// Span from a's start to the later of the two ends.
inline Span Join(Span a, Span b) { return {a.begin, a.end > b.end ? a.end : b.end}; }

}  // namespace quorin::core::script
