/*
 * Runs short script snippets through the parser and checks the expression nodes it builds and the
 * errors it reports. InHook wraps a snippet in a module hook, and ParseText returns the unit, the
 * diagnostics and the success flag. Expression nodes sit in one flat vector, unit.exprs, and point
 * to their children by index. The shape test flattens a tree to text with ValueOf and Show, the
 * node test reads the vector directly, and the error test compares rendered messages with their
 * positions.
 */
#include <gtest/gtest.h>

#include "parser_support.h"

namespace qs = quorin::core::script;
using qs::ExprKind;
using qs::Tok;
using quorin::test::script::InHook;
using quorin::test::script::Lines;
using quorin::test::script::ParseText;

namespace {

// Writes an expression tree as a compact prefix form for comparisons.
std::string Show(const qs::Unit& unit, std::int32_t index) {
    // A negative index marks an absent child, so it has to be caught before the cast to size_t
    // turns it into a huge subscript.
    if (index < 0) return "-";
    const qs::Expr& e = unit.exprs[static_cast<std::size_t>(index)];
    switch (e.kind) {
        case ExprKind::IntLit:
            return std::to_string(e.integer);
        case ExprKind::RealLit:
            return "r";
        case ExprKind::LogicLit:
            return e.logical ? "V" : "F";
        case ExprKind::TextLit:
            return "'" + e.text + "'";
        case ExprKind::Name:
            return e.text;
        case ExprKind::Unary:
            // Minus is the one operator singled out here; any other unary operator prints as
            // "nao(".
            return std::string(e.op == Tok::Minus ? "neg(" : "nao(") + Show(unit, e.left) + ")";
        case ExprKind::Binary:
        case ExprKind::Logical: {
            // Describe gives the operator wrapped in quotes, which substr strips: a quoted + has
            // length 3, so substr(1, 1) leaves the bare +.
            std::string op = qs::Describe(e.op);
            return "(" + Show(unit, e.left) + " " + op.substr(1, op.size() - 2) + " " +
                   Show(unit, e.right) + ")";
        }
        case ExprKind::Call:
        case ExprKind::Construct: {
            // A call prints its callee from left, while a construct takes its name from op and
            // keeps the quotes Describe adds. The quotes are what tell the two kinds apart in the
            // expected text.
            std::string out = e.kind == ExprKind::Call ? Show(unit, e.left) + "("
                                                       : std::string(qs::Describe(e.op)) + "(";
            for (std::size_t i = 0; i < e.items.size(); ++i) {
                if (i) out += ",";
                // labels runs parallel to items and holds an empty string for a positional
                // argument, so f(cor = c, 2) prints as f(cor=c,2).
                if (!e.labels[i].empty()) out += e.labels[i] + "=";
                out += Show(unit, e.items[i]);
            }
            return out + ")";
        }
        case ExprKind::Index:
            return Show(unit, e.left) + "[" + Show(unit, e.right) + "]";
        case ExprKind::Field:
            return Show(unit, e.left) + "." + e.text;
        case ExprKind::ListLit: {
            std::string out = "[";
            for (std::size_t i = 0; i < e.items.size(); ++i)
                out += (i ? "," : "") + Show(unit, e.items[i]);
            return out + "]";
        }
        case ExprKind::DictLit: {
            // The script writes lists and dictionaries both with square brackets; braces here make
            // the node kind visible. keys and items pair up by index.
            std::string out = "{";
            for (std::size_t i = 0; i < e.items.size(); ++i) {
                out += (i ? "," : "") + Show(unit, e.keys[i]) + ":" + Show(unit, e.items[i]);
            }
            return out + "}";
        }
    }
    return "?";
}

// The value of the single statement "x = <expr>" in a hook body.
std::string ValueOf(const std::string& expression) {
    auto parsed = ParseText(InHook("x = " + expression));
    const qs::Unit& unit = parsed.unit;
    // Checked before indexing, so a snippet that yields no statement fails with a readable marker.
    if (unit.module.hooks.empty() || unit.module.hooks[0].body.empty()) return "<none>";
    const qs::Stmt& s = unit.stmts[static_cast<std::size_t>(unit.module.hooks[0].body[0])];
    return Show(unit, s.value);
}

}  // namespace

TEST(ParserExpressions, PrecedenceAndShapes) {
    struct Case {
        const char* source;
        const char* tree;
    };
    // These rows pin grouping as well as binding strength: 8 - 3 - 2 groups from the left, nao
    // binds looser than ==, and a leading minus binds looser than field access. A trailing comma
    // adds no element.
    const Case cases[] = {
        {"1 + 2 * 3", "(1 + (2 * 3))"},
        {"8 - 3 - 2", "((8 - 3) - 2)"},
        {"a ou b e c", "(a ou (b e c))"},
        {"nao a == b", "nao((a == b))"},
        {"- - x", "neg(neg(x))"},
        {"nao nao x", "nao(nao(x))"},
        {"-a.b", "neg(a.b)"},
        {"(1 + 2) * 3", "((1 + 2) * 3)"},
        {"a.b.c(1)", "a.b.c(1)"},
        {"vetor3(1, 2, 3)", "\"vetor3\"(1,2,3)"},
        {"vetor2(x = 1, y = 2)", "\"vetor2\"(x=1,y=2)"},
        {"f(cor = c, 2)", "f(cor=c,2)"},
        {"som.tocar(\"a\")", "som.tocar('a')"},
        {"[1, 2, 3,]", "[1,2,3]"},
        {"[1: 2, 3: 4,]", "{1:2,3:4}"},
        {"[1: \"a\", 2: \"b\"]", "{1:'a',2:'b'}"},
        {"m[k].estado", "m[k].estado"},
        {"verdadeiro e falso", "(V e F)"},
        {"a % b / c", "((a % b) / c)"},
    };
    for (const Case& c : cases) EXPECT_EQ(ValueOf(c.source), c.tree) << c.source;
}

TEST(ParserExpressions, NodeOrderAndSpans) {
    auto parsed = ParseText(InHook("a.b.c(1)"));
    const auto& exprs = parsed.unit.exprs;
    // Children are stored before their parents: a is 0, the two fields are 1 and 2, the argument
    // is 3 and the call is 4. The size is asserted because the lines below index up to 4.
    ASSERT_EQ(exprs.size(), 5u);
    EXPECT_EQ(exprs[0].kind, ExprKind::Name);
    EXPECT_EQ(exprs[1].kind, ExprKind::Field);
    EXPECT_EQ(exprs[1].left, 0);
    EXPECT_EQ(exprs[2].kind, ExprKind::Field);
    EXPECT_EQ(exprs[2].left, 1);
    EXPECT_EQ(exprs[3].kind, ExprKind::IntLit);
    EXPECT_EQ(exprs[4].kind, ExprKind::Call);
    EXPECT_EQ(exprs[4].left, 2);
    EXPECT_EQ(exprs[4].labels, std::vector<std::string>{""});
    EXPECT_TRUE(parsed.ok);

    auto spans = ParseText(InHook("f()\nf(1)"));
    const qs::SourceFile& file = spans.unit.file;
    std::vector<std::string> calls;
    for (const auto& e : spans.unit.exprs) {
        if (e.kind == ExprKind::Call) calls.push_back(file.Slice(e.span));
    }
    // The expected spans differ in where they end: without arguments the call stops at its opening
    // parenthesis, with one it runs through the closing parenthesis.
    EXPECT_EQ(calls, (std::vector<std::string>{"f(", "f(1)"}));
}

TEST(ParserExpressions, Diagnostics) {
    struct Case {
        const char* body;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"x = a < b < c",
         {"t.qsl:3:11: erro: nao da para encadear comparacoes\n  escreva \"a < b e b < c\""}},
        {"x = inteiro",
         {"t.qsl:3:5: erro: esperava um valor, e veio \"inteiro\"\n  um tipo so aparece numa "
          "declaracao ou como conversao, com parenteses"}},
        {"x = = 1",
         {"t.qsl:3:5: erro: esperava um valor, e veio \"=\"\n  faltou o que atribuir",
          "t.qsl:3:7: erro: esperava o fim da linha, e veio um inteiro"}},
        {"x = []",
         {"t.qsl:3:5: erro: uma lista vazia nao diz o tipo dos elementos\n  declare o tipo: "
          "\"pontos: lista de inteiro\""}},
        {"x = a.\"t\"",
         {"t.qsl:3:7: erro: esperava o nome do campo depois do ponto, e veio um texto",
          "t.qsl:3:7: erro: esperava o fim da linha, e veio um texto"}},
        {"x = f(1,)",
         {"t.qsl:3:9: erro: esperava um valor, e veio \")\"",
          "t.qsl:3:10: erro: esperava \")\", e veio o fim da linha"}},
        // The open bracket swallows the line ends, so "fim" lands on the same logical line.
        {"x = (1",
         {"t.qsl:4:1: erro: esperava \")\", e veio \"fim\"",
          "t.qsl:4:1: erro: esperava o fim da linha, e veio \"fim\"",
          "t.qsl:5:1: erro: faltou \"fim\" para fechar ao iniciar\n  o bloco de \"ao "
          "iniciar\" precisa terminar com \"fim\""}},
        {"x = a == nao b",
         {"t.qsl:3:10: erro: esperava um valor, e veio \"nao\"",
          "t.qsl:3:14: erro: esperava o fim da linha, e veio um nome"}},
        {"x = [1: 2, 3 4]",
         {"t.qsl:3:14: erro: esperava \":\" entre a chave e o valor, e veio um inteiro"}},
    };
    for (const Case& c : cases) {
        auto parsed = ParseText(InHook(c.body));
        // Comparing whole lists also fails on an extra, missing or reordered follow-on error.
        EXPECT_EQ(Lines(parsed.diagnostics), c.lines) << c.body;
    }
    // The bad-token path leaves a placeholder with the offending token's span.
    auto placeholder = ParseText(InHook("x = inteiro"));
    const auto& value = placeholder.unit.exprs.back();
    EXPECT_EQ(value.kind, ExprKind::IntLit);
    EXPECT_EQ(placeholder.unit.file.Slice(value.span), "inteiro");
}
