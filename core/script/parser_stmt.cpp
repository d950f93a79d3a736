// Statements of function, hook and behaviour bodies; a statement ends at its
// line end and a block ends with "fim".

#include "core/script/parser_internal.h"

namespace quorin::core::script {

// Turns the statements of a body into Stmt records in unit.stmts, linked by index. ParseBlock
// calls ParseStatement in a loop, and ParseStatement comes back to ParseBlock, or to ParseIfBody
// through ParseBranch, for the bodies it contains; expressions go to ParseOr. A statement is added
// once its parts are parsed, so nested statements have lower indexes than the one around them. The
// token cursor, depth, loopDepth and inlineBody are shared, and what raises or sets one of the
// last three puts it back afterwards.
std::int32_t Parser::AddStmt(Stmt stmt) {
    unit.stmts.push_back(std::move(stmt));
    return static_cast<std::int32_t>(unit.stmts.size() - 1);
}

// Expects "se" to be consumed already. "entao" is optional, since the result of Match is ignored.
void Parser::ParseBranch(Stmt& stmt) {
    Branch branch;
    branch.span = Here();
    branch.condition = ParseOr();
    Match(Tok::Entao);
    branch.body = ParseIfBody();
    stmt.branches.push_back(std::move(branch));
}

// A line end after the condition opens an ordinary block. Otherwise statements are read from the
// same line until "senao", "fim" or the line end, none of which is consumed.
std::vector<std::int32_t> Parser::ParseIfBody() {
    if (Match(Tok::EndOfLine)) return ParseBlock();
    std::vector<std::int32_t> body;
    // Restored, not cleared, so that a one-line "se" inside another leaves the flag set for the
    // outer one.
    bool saved = inlineBody;
    inlineBody = true;
    while (!Check(Tok::Senao) && !Check(Tok::Fim) && !Check(Tok::EndOfLine) &&
           !Check(Tok::EndOfFile)) {
        std::uint64_t before = pos;
        std::int32_t s = ParseStatement();
        if (s != -1) body.push_back(s);
        // A statement that consumed nothing would repeat forever; stopping leaves its token to the
        // caller.
        if (pos == before) break;
    }
    inlineBody = saved;
    return body;
}

// The closing word is left for the caller, which knows whether "senao", "caso" or "fim" fits
// there. This lets loops, "se" and "escolha" share the method.
std::vector<std::int32_t> Parser::ParseBlock() {
    std::vector<std::int32_t> body;
    for (;;) {
        SkipLineEnds();
        if (Check(Tok::Senao) || Check(Tok::Fim) || Check(Tok::Caso) || Check(Tok::EndOfFile)) {
            return body;
        }
        std::uint64_t before = pos;
        std::int32_t s = ParseStatement();
        if (s != -1) body.push_back(s);
        // With no progress, the rest of the line is dropped so that the loop is sure to advance.
        if (pos == before) {
            while (!Check(Tok::EndOfLine) && !Check(Tok::EndOfFile)) Advance();
            if (Check(Tok::EndOfFile)) return body;
            Advance();
        }
    }
}

std::int32_t Parser::ParseStatement() {
    Stmt stmt;
    stmt.span = Here();
    Tok kind = Current().kind;

    // Tested before the switch, where a Name would be taken for the start of an expression. The
    // initial value is optional.
    if (kind == Tok::Name && Peek(1).kind == Tok::Colon) {
        stmt.kind = StmtKind::Declare;
        stmt.name = Current().text;
        Advance();
        Advance();
        stmt.type = ParseType();
        if (Match(Tok::Assign)) stmt.value = ParseOr();
        stmt.span = Join(stmt.span, Here());
        EndOfLine();
        return AddStmt(std::move(stmt));
    }

    // Only statements with bodies take a nesting level. Their cases must end in break, not return,
    // to reach the Leave after the switch.
    bool compound =
        kind == Tok::Se || kind == Tok::Enquanto || kind == Tok::Para || kind == Tok::Escolha;
    if (compound && !Enter()) {
        // Too deep: the rest of the line is already skipped; keep a statement
        // so that every index stays valid.
        stmt.kind = StmtKind::ExprStmt;
        stmt.value = Placeholder(stmt.span);
        EndOfLine();
        return AddStmt(std::move(stmt));
    }

    switch (kind) {
        case Tok::Se: {
            stmt.kind = StmtKind::If;
            Advance();
            ParseBranch(stmt);
            // "senao se" on one line adds a branch to the same If, so one "fim" closes the whole
            // chain. With a line end between the words, the "se" is a nested statement needing its
            // own "fim".
            while (Check(Tok::Senao) && Peek(1).kind == Tok::Se) {
                Advance();
                Advance();
                ParseBranch(stmt);
            }
            if (Match(Tok::Senao)) {
                stmt.hasElse = 1;
                stmt.elseBody = ParseIfBody();
            }
            ExpectEnd("se");
            break;
        }
        case Tok::Enquanto: {
            stmt.kind = StmtKind::While;
            Advance();
            stmt.value = ParseOr();
            EndOfLine();
            // Covers just the body; "pare" and "continue" are accepted while the count is above
            // zero.
            ++loopDepth;
            stmt.body = ParseBlock();
            --loopDepth;
            ExpectEnd("enquanto");
            break;
        }
        case Tok::Para: {
            Advance();
            // Checked first, so the variable of a counting loop cannot be called "cada".
            if (CheckWord("cada", 0)) {
                Advance();
                stmt.kind = StmtKind::ForEach;
                stmt.name = ExpectName("o nome da variavel do laco");
                if (CheckWord("em", 0)) {
                    Advance();
                } else {
                    // A missing word is reported without consuming anything; parsing goes on so
                    // that the body and its "fim" are still matched to this loop.
                    Error(Here(), "depois do nome vem \"em\" e a colecao",
                          "por exemplo: para cada item em lista");
                }
                stmt.value = ParseOr();
                EndOfLine();
                ++loopDepth;
                stmt.body = ParseBlock();
                --loopDepth;
                ExpectEnd("para cada");
                break;
            }
            stmt.kind = StmtKind::For;
            stmt.name = ExpectName("o nome da variavel do laco");
            if (CheckWord("de", 0)) {
                Advance();
            } else {
                Error(Here(), "depois do nome vem \"de\", o primeiro valor, \"ate\" e o ultimo",
                      "por exemplo: para i de 1 ate 10");
            }
            stmt.from = ParseOr();
            if (CheckWord("ate", 0)) {
                Advance();
            } else {
                Error(Here(), "faltou \"ate\" e o ultimo valor do laco");
            }
            stmt.to = ParseOr();
            // "passo" is optional: para i de 1 ate 10 passo 2 fills from, to and step, and without
            // it step keeps its default.
            if (CheckWord("passo", 0)) {
                Advance();
                stmt.step = ParseOr();
            }
            EndOfLine();
            ++loopDepth;
            stmt.body = ParseBlock();
            --loopDepth;
            ExpectEnd("para");
            break;
        }
        case Tok::Escolha: {
            stmt.kind = StmtKind::Switch;
            Advance();
            stmt.value = ParseOr();
            EndOfLine();
            SkipLineEnds();
            // One "caso" may list several values, as in caso 1, 2. Its body ends at the next
            // "caso", where ParseBlock stops. loopDepth is not raised, so "pare" in here still
            // needs a loop around the "escolha".
            while (Check(Tok::Caso)) {
                Branch branch;
                branch.span = Here();
                Advance();
                branch.values.push_back(ParseOr());
                while (Match(Tok::Comma)) branch.values.push_back(ParseOr());
                EndOfLine();
                branch.body = ParseBlock();
                stmt.branches.push_back(std::move(branch));
                SkipLineEnds();
            }
            if (stmt.branches.empty()) {
                Error(stmt.span, "um \"escolha\" precisa de pelo menos um \"caso\"");
            }
            // "senao" has to come last: a "caso" after it ends the else body and meets ExpectEnd
            // instead.
            if (Match(Tok::Senao)) {
                EndOfLine();
                stmt.hasElse = 1;
                stmt.elseBody = ParseBlock();
            }
            ExpectEnd("escolha");
            break;
        }
        case Tok::Pare:
        case Tok::Continue: {
            stmt.kind = kind == Tok::Pare ? StmtKind::Break : StmtKind::Continue;
            Advance();
            if (loopDepth == 0) {
                Error(stmt.span, std::string("\"") + (kind == Tok::Pare ? "pare" : "continue") +
                                     "\" so vale dentro de um laco");
            }
            EndOfLine();
            break;
        }
        case Tok::Retorne: {
            stmt.kind = StmtKind::Return;
            Advance();
            // A bare "retorne" leaves value at its default.
            if (!Check(Tok::EndOfLine) && !Check(Tok::EndOfFile)) stmt.value = ParseOr();
            EndOfLine();
            break;
        }
        default: {
            // The left side can be as long as a.b[0], so it is parsed as an expression first and
            // "=" is looked for afterwards. Whether it can be assigned to is not judged here.
            std::int32_t e = ParseOr();
            if (Check(Tok::Assign)) {
                stmt.kind = StmtKind::Assign;
                stmt.target = e;
                Advance();
                stmt.value = ParseOr();
                stmt.span = Join(unit.exprs[e].span, unit.exprs[stmt.value].span);
                EndOfLine();
                break;
            }
            stmt.kind = StmtKind::ExprStmt;
            stmt.value = e;
            stmt.span = unit.exprs[e].span;
            // This reference points into unit.exprs, so no expression may be parsed while it is in
            // use.
            const Expr& expr = unit.exprs[e];
            // Of the bare expressions only a call is accepted; a + b or a lone name is reported,
            // yet the statement is still stored.
            if (expr.kind != ExprKind::Call) {
                std::string hint;
                if (expr.kind == ExprKind::Name) {
                    hint = LegacyHint(expr.text);
                    if (hint.empty()) hint = "para atribuir, escreva \"nome = valor\"";
                }
                Error(stmt.span, "esta linha nao faz nada", std::move(hint));
            }
            EndOfLine();
            break;
        }
    }
    // Pairs with the Enter before the switch.
    if (compound) Leave();
    return AddStmt(std::move(stmt));
}

}  // namespace quorin::core::script
