// Expressions: one function per precedence level, loosest first.

#include "core/script/parser_internal.h"

namespace quorin::core::script {

namespace {

// Turns the tokens of an expression into Expr nodes appended to unit.exprs and linked by index.
// ParseOr is the entry: each level asks the next tighter one for operands and then gathers its own
// operators, down to ParsePostfix and ParsePrimary, which come back to ParseOr for what stands in
// parentheses, brackets or arguments. Children are stored before their parent. The methods share
// the token cursor and the nesting depth, and each successful Enter is paired with a Leave. Bad
// input is reported and still yields a valid index.
bool IsComparison(Tok kind) { return kind >= Tok::Equal && kind <= Tok::GreaterEqual; }

}  // namespace

// Callers keep the index, not a reference, because push_back may move the nodes. In an empty unit,
// 1 + 2 * 3 stores 1, 2 and 3 at 0 to 2, the product at 3 and the sum at 4, and the sum's index is
// returned.
std::int32_t Parser::Add(Expr expr) {
    unit.exprs.push_back(std::move(expr));
    return static_cast<std::int32_t>(unit.exprs.size() - 1);
}

// Gives failed parses a real node, so callers can read unit.exprs[index].span without testing for
// failure.
std::int32_t Parser::Placeholder(Span span) {
    Expr zero;
    zero.kind = ExprKind::IntLit;
    zero.span = span;
    return Add(std::move(zero));
}

// Nested expressions pass through here, so this Enter bounds most of the recursion. When it fails
// there is no level to undo, hence no Leave on that path.
std::int32_t Parser::ParseOr() {
    if (!Enter()) return Placeholder(Here());
    std::int32_t left = ParseAnd();
    while (Check(Tok::Ou)) {
        Advance();
        std::int32_t right = ParseAnd();
        Expr node;
        node.kind = ExprKind::Logical;
        node.op = Tok::Ou;
        node.left = left;
        node.right = right;
        node.span = Join(unit.exprs[left].span, unit.exprs[right].span);
        left = Add(std::move(node));
    }
    Leave();
    return left;
}

// Binds tighter than "ou": a ou b e c becomes a ou (b e c). A long chain is a loop, not recursion,
// so it needs no Enter.
std::int32_t Parser::ParseAnd() {
    std::int32_t left = ParseNot();
    while (Check(Tok::E)) {
        Advance();
        std::int32_t right = ParseNot();
        Expr node;
        node.kind = ExprKind::Logical;
        node.op = Tok::E;
        node.left = left;
        node.right = right;
        node.span = Join(unit.exprs[left].span, unit.exprs[right].span);
        left = Add(std::move(node));
    }
    return left;
}

// "nao" sits above the comparisons, so nao a < b negates the whole of a < b. Its operand is parsed
// by this same method, which lets "nao nao a" nest.
std::int32_t Parser::ParseNot() {
    if (Check(Tok::Nao)) {
        Span opSpan = Here();
        // A run of "nao" recurses without passing through ParseOr, so it must count its own
        // levels.
        if (!Enter()) return Placeholder(opSpan);
        Advance();
        std::int32_t operand = ParseNot();
        Leave();
        Expr node;
        node.kind = ExprKind::Unary;
        node.op = Tok::Nao;
        node.left = operand;
        node.span = Join(opSpan, unit.exprs[operand].span);
        return Add(std::move(node));
    }
    std::int32_t left = ParseSum();
    // IsComparison is a range test, so the comparison kinds must stay contiguous in Tok, from
    // Equal to GreaterEqual.
    if (!IsComparison(Current().kind)) return left;
    Tok op = Current().kind;
    Advance();
    std::int32_t right = ParseSum();
    Expr node;
    node.kind = ExprKind::Binary;
    node.op = op;
    node.left = left;
    node.right = right;
    node.span = Join(unit.exprs[left].span, unit.exprs[right].span);
    std::int32_t comparison = Add(std::move(node));
    // In a < b < c the second operator and c are consumed after the error, so the caller does not
    // stumble on them. The result is a < b; the nodes of c stay in unit.exprs without a parent.
    if (IsComparison(Current().kind)) {
        Error(Here(), "nao da para encadear comparacoes", "escreva \"a < b e b < c\"");
        Advance();
        ParseSum();
    }
    return comparison;
}

// Feeding each result back in as the left operand makes the chain left-associative: 10 - 4 - 3 is
// (10 - 4) - 3, which is 3 and not 9.
std::int32_t Parser::ParseSum() {
    std::int32_t left = ParseProduct();
    while (Check(Tok::Plus) || Check(Tok::Minus)) {
        Tok op = Current().kind;
        Advance();
        std::int32_t right = ParseProduct();
        Expr node;
        node.kind = ExprKind::Binary;
        node.op = op;
        node.left = left;
        node.right = right;
        node.span = Join(unit.exprs[left].span, unit.exprs[right].span);
        left = Add(std::move(node));
    }
    return left;
}

// Operands come from ParseUnary, so -a * b is (-a) * b.
std::int32_t Parser::ParseProduct() {
    std::int32_t left = ParseUnary();
    while (Check(Tok::Star) || Check(Tok::Slash) || Check(Tok::Percent)) {
        Tok op = Current().kind;
        Advance();
        std::int32_t right = ParseUnary();
        Expr node;
        node.kind = ExprKind::Binary;
        node.op = op;
        node.left = left;
        node.right = right;
        node.span = Join(unit.exprs[left].span, unit.exprs[right].span);
        left = Add(std::move(node));
    }
    return left;
}

// The minus applies after any postfix, so -a.b negates the field. A negative number is a Unary
// node over a positive literal.
std::int32_t Parser::ParseUnary() {
    if (!Check(Tok::Minus)) return ParsePostfix();
    Span opSpan = Here();
    if (!Enter()) return Placeholder(opSpan);
    Advance();
    std::int32_t operand = ParseUnary();
    Leave();
    Expr node;
    node.kind = ExprKind::Unary;
    node.op = Tok::Minus;
    node.left = operand;
    node.span = Join(opSpan, unit.exprs[operand].span);
    return Add(std::move(node));
}

std::int32_t Parser::ParsePrimary() {
    const Token& token = Current();
    Expr node;
    node.span = token.span;
    switch (token.kind) {
        case Tok::Name:
            node.kind = ExprKind::Name;
            node.text = token.text;
            Advance();
            return Add(std::move(node));
        case Tok::IntegerLit:
            node.kind = ExprKind::IntLit;
            node.integer = token.integer;
            Advance();
            return Add(std::move(node));
        case Tok::RealLit:
            node.kind = ExprKind::RealLit;
            node.real = token.real;
            Advance();
            return Add(std::move(node));
        case Tok::TextLit:
            node.kind = ExprKind::TextLit;
            node.text = token.text;
            Advance();
            return Add(std::move(node));
        case Tok::Verdadeiro:
        case Tok::Falso:
            node.kind = ExprKind::LogicLit;
            node.logical = token.kind == Tok::Verdadeiro ? 1 : 0;
            Advance();
            return Add(std::move(node));
        // Parentheses leave no node of their own: grouping shows only in the tree's shape, and the
        // span returned is that of the inner expression.
        case Tok::LParen: {
            Advance();
            std::int32_t inner = ParseOr();
            Expect(Tok::RParen, "\")\"");
            return inner;
        }
        case Tok::LBracket:
            return ParseBracketLiteral();
        default:
            break;
    }
    // A type word directly before "(" is a conversion: op keeps the type and ParseArguments fills
    // in the operands.
    if (IsTypeWord(token.kind) && Peek(1).kind == Tok::LParen) {
        node.kind = ExprKind::Construct;
        node.op = token.kind;
        Advance();
        ParseArguments(node);
        return Add(std::move(node));
    }
    // Before a dot a type word is read as a plain name. The dot is left for ParsePostfix, which
    // builds the Field node on top.
    if (IsTypeWord(token.kind) && Peek(1).kind == Tok::Dot) {
        node.kind = ExprKind::Name;
        node.text = token.text;
        Advance();
        return Add(std::move(node));
    }
    std::string hint;
    if (token.kind == Tok::Assign) {
        hint = "faltou o que atribuir";
    } else if (IsTypeWord(token.kind)) {
        hint = "um tipo so aparece numa declaracao ou como conversao, com parenteses";
    }
    Span at = token.span;
    Error(at, std::string("esperava um valor, e veio ") + Describe(token.kind), std::move(hint));
    // Consuming the bad token keeps the parser moving, but a line end must stay for the statement
    // that has to close on it.
    if (!Check(Tok::EndOfLine) && !Check(Tok::EndOfFile)) Advance();
    return Placeholder(at);
}

// Each suffix wraps what came before, so a.b(c)[d] is an Index over a Call over a Field.
std::int32_t Parser::ParsePostfix() {
    std::int32_t expr = ParsePrimary();
    for (;;) {
        if (Check(Tok::LParen)) {
            Expr call;
            call.kind = ExprKind::Call;
            call.left = expr;
            call.span = Join(unit.exprs[expr].span, Here());
            ParseArguments(call);
            expr = Add(std::move(call));
        } else if (Check(Tok::LBracket)) {
            Span open = Here();
            if (!Enter()) return expr;
            Advance();
            Expr index;
            index.kind = ExprKind::Index;
            index.left = expr;
            index.span = Join(unit.exprs[expr].span, open);
            index.right = ParseOr();
            Expect(Tok::RBracket, "\"]\"");
            Leave();
            expr = Add(std::move(index));
        } else if (Check(Tok::Dot)) {
            Advance();
            Expr field;
            field.kind = ExprKind::Field;
            field.left = expr;
            field.span = Join(unit.exprs[expr].span, Here());
            Tok kind = Current().kind;
            // After a dot these keywords can only be field names, so their text is accepted like
            // that of a Name.
            if (kind == Tok::Name || IsTypeWord(kind) || kind == Tok::Estado ||
                kind == Tok::Visual || kind == Tok::Progresso || kind == Tok::Acao) {
                field.text = Current().text;
                Advance();
            } else {
                // The offending token is not consumed, and a Field with no text is still added.
                Error(Here(), std::string("esperava o nome do campo depois do ponto, e veio ") +
                                  Describe(kind));
            }
            expr = Add(std::move(field));
        } else {
            return expr;
        }
    }
}

// Fills labels and items in step: f(1, cor = 2) gives labels "" and "cor" beside two items. The
// call must be a local Expr, not an element of unit.exprs, because parsing the arguments can
// reallocate that vector.
void Parser::ParseArguments(Expr& call) {
    if (!Expect(Tok::LParen, "\"(\"")) return;
    if (Match(Tok::RParen)) return;
    // This level adds to the one each argument takes in ParseOr: f(g(1)) started at depth 0 peaks
    // at 5.
    if (!Enter()) return;
    for (;;) {
        std::string label;
        // Two tokens decide: a word counts as a label only when "=" follows it. Otherwise it is
        // left for ParseOr as the start of the value.
        if ((Check(Tok::Name) || IsTypeWord(Current().kind)) && Peek(1).kind == Tok::Assign) {
            label = Current().text;
            Advance();
            Advance();
        }
        call.labels.push_back(std::move(label));
        call.items.push_back(ParseOr());
        if (!Check(Tok::Comma)) break;
        Advance();
    }
    Leave();
    // Must come before Expect, while the cursor is still on the closing parenthesis.
    call.span = Join(call.span, Here());
    Expect(Tok::RParen, "\")\"");
}

// A list and a dictionary open alike; the token after the first expression decides, a colon
// meaning a dictionary.
std::int32_t Parser::ParseBracketLiteral() {
    Span open = Here();
    Expr node;
    node.span = open;
    Advance();
    if (Check(Tok::RBracket)) {
        node.kind = ExprKind::ListLit;
        node.span = Join(open, Here());
        Advance();
        Error(node.span, "uma lista vazia nao diz o tipo dos elementos",
              "declare o tipo: \"pontos: lista de inteiro\"");
        return Add(std::move(node));
    }
    if (!Enter()) return Placeholder(open);
    std::int32_t first = ParseOr();
    if (Check(Tok::Colon)) {
        node.kind = ExprKind::DictLit;
        Advance();
        node.keys.push_back(first);
        for (;;) {
            node.items.push_back(ParseOr());
            if (!Check(Tok::Comma)) break;
            Advance();
            // A trailing comma is accepted. Testing for it before the next key is parsed keeps
            // keys and items equal in length: a key, once pushed, gets its item on the next turn,
            // even when the colon is missing.
            if (Check(Tok::RBracket)) break;
            node.keys.push_back(ParseOr());
            Expect(Tok::Colon, "\":\" entre a chave e o valor");
        }
    } else {
        node.kind = ExprKind::ListLit;
        node.items.push_back(first);
        while (Check(Tok::Comma)) {
            Advance();
            if (Check(Tok::RBracket)) break;
            node.items.push_back(ParseOr());
        }
    }
    Leave();
    node.span = Join(node.span, Here());
    Expect(Tok::RBracket, "\"]\"");
    return Add(std::move(node));
}

}  // namespace quorin::core::script
