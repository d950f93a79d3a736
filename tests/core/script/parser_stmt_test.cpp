/*
 * Checks how the parser turns hook bodies into statements, and which errors it gives for malformed
 * ones. Statements live in the flat vector unit.stmts; a hook body, a loop body or a branch holds
 * indices into it, which At and Body resolve. The first test walks those indices through
 * declarations, conditionals, loops and switches, with -1 standing for an absent expression. The
 * other two compare rendered errors, including the rule that loop-control words need an enclosing
 * loop.
 */
#include <gtest/gtest.h>

#include "parser_support.h"

namespace qs = quorin::core::script;
using qs::StmtKind;
using quorin::test::script::InHook;
using quorin::test::script::Lines;
using quorin::test::script::ParseText;

namespace {

const qs::Stmt& At(const qs::Unit& unit, std::int32_t index) {
    // The reference points into unit, so the parse result must outlive it. The index must be a
    // real one, since -1 would become a huge subscript.
    return unit.stmts[static_cast<std::size_t>(index)];
}

// at(0) throws when the parser produced no hook, which ends the test with a failure instead of an
// invalid read.
const std::vector<std::int32_t>& Body(const qs::Unit& unit) { return unit.module.hooks.at(0).body; }

}  // namespace

TEST(ParserStatements, Forms) {
    auto declare = ParseText(InHook("x: inteiro\ny: lista de real = [1.0]"));
    ASSERT_TRUE(declare.ok) << declare.diagnostics.Describe();
    ASSERT_EQ(Body(declare.unit).size(), 2u);
    EXPECT_EQ(At(declare.unit, Body(declare.unit)[0]).kind, StmtKind::Declare);
    EXPECT_EQ(At(declare.unit, Body(declare.unit)[0]).value, -1);
    EXPECT_NE(At(declare.unit, Body(declare.unit)[1]).value, -1);
    // A statement's span takes in the line end that closes it.
    EXPECT_EQ(declare.unit.file.Slice(At(declare.unit, Body(declare.unit)[0]).span),
              "x: inteiro\n");

    auto oneLine = ParseText(InHook("se x entao y = 1 senao y = 2 fim"));
    ASSERT_TRUE(oneLine.ok) << oneLine.diagnostics.Describe();
    const qs::Stmt& ifs = At(oneLine.unit, Body(oneLine.unit)[0]);
    EXPECT_EQ(ifs.kind, StmtKind::If);
    ASSERT_EQ(ifs.branches.size(), 1u);
    EXPECT_EQ(ifs.branches[0].body.size(), 1u);
    EXPECT_EQ(ifs.hasElse, 1);
    EXPECT_EQ(ifs.elseBody.size(), 1u);
    EXPECT_EQ(At(oneLine.unit, ifs.elseBody[0]).kind, StmtKind::Assign);

    // A body begun on the head's line continues over the next lines.
    auto continued = ParseText(InHook("se a entao x = 1\ny = 2\nfim"));
    ASSERT_TRUE(continued.ok) << continued.diagnostics.Describe();
    EXPECT_EQ(At(continued.unit, Body(continued.unit)[0]).branches[0].body.size(), 2u);

    // "senao se" on one line adds a second branch to the same statement. "senao" followed by a
    // line break opens the else body, so the "se c" inside is a nested statement with its own
    // "fim"; hence the two at the end.
    auto chain = ParseText(InHook("se a\nx = 1\nsenao se b\nx = 2\nsenao\nse c\nx = 3\nfim\nfim"));
    ASSERT_TRUE(chain.ok) << chain.diagnostics.Describe();
    const qs::Stmt& chained = At(chain.unit, Body(chain.unit)[0]);
    EXPECT_EQ(chained.branches.size(), 2u);
    ASSERT_EQ(chained.elseBody.size(), 1u);
    EXPECT_EQ(At(chain.unit, chained.elseBody[0]).kind, StmtKind::If);

    // The second loop spells "ate" with its accent, given as UTF-8 bytes, and must parse like the
    // first. It has no "passo", so its step stays -1.
    auto loops =
        ParseText(InHook("para i de 1 ate 10 passo 2\npare\nfim\npara j de 1 at\xC3\xA9 3\n"
                         "continue\nfim\npara cada x em l\nfim\nenquanto v\nfim\nretorne"));
    ASSERT_TRUE(loops.ok) << loops.diagnostics.Describe();
    const auto& body = Body(loops.unit);
    ASSERT_EQ(body.size(), 5u);
    EXPECT_EQ(At(loops.unit, body[0]).kind, StmtKind::For);
    EXPECT_NE(At(loops.unit, body[0]).step, -1);
    EXPECT_EQ(At(loops.unit, body[1]).step, -1);
    EXPECT_EQ(At(loops.unit, body[2]).kind, StmtKind::ForEach);
    EXPECT_EQ(At(loops.unit, body[2]).name, "x");
    EXPECT_EQ(At(loops.unit, body[3]).kind, StmtKind::While);
    EXPECT_EQ(At(loops.unit, body[4]).kind, StmtKind::Return);
    EXPECT_EQ(At(loops.unit, body[4]).value, -1);

    // The switch sits inside a loop because "pare" is refused in a switch alone. The first "fim"
    // closes the switch, the second the loop.
    auto choose =
        ParseText(InHook("enquanto v\nescolha n\ncaso 1, 2\npare\ncaso 3\nsenao\nx = 0\nfim\nfim"));
    ASSERT_TRUE(choose.ok) << choose.diagnostics.Describe();
    const qs::Stmt& sw = At(choose.unit, At(choose.unit, Body(choose.unit)[0]).body[0]);
    EXPECT_EQ(sw.kind, StmtKind::Switch);
    ASSERT_EQ(sw.branches.size(), 2u);
    EXPECT_EQ(sw.branches[0].values.size(), 2u);
    // A switch branch is matched through values, so its condition stays unset.
    EXPECT_EQ(sw.branches[0].condition, -1);
    EXPECT_EQ(sw.hasElse, 1);

    // Children before parents, everywhere.
    for (std::size_t i = 0; i < choose.unit.stmts.size(); ++i) {
        // A parent is appended after its children, so the switch has a lower index than the loop
        // whose body holds it.
        for (std::int32_t child : choose.unit.stmts[i].body)
            EXPECT_LT(child, static_cast<std::int32_t>(i));
    }
}

TEST(ParserStatements, Diagnostics) {
    struct Case {
        const char* body;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"a = b = c", {"t.qsl:3:7: erro: esperava o fim da linha, e veio \"=\""}},
        {"a == b", {"t.qsl:3:1: erro: esta linha nao faz nada"}},
        {"escreval",
         {"t.qsl:3:1: erro: esta linha nao faz nada\n  escreva(...) imprime uma linha"}},
        {"algo",
         {"t.qsl:3:1: erro: esta linha nao faz nada\n  para atribuir, escreva \"nome = valor\""}},
        {"texto(x)", {"t.qsl:3:1: erro: esta linha nao faz nada"}},
        {"escolha v\ncaso 1\npare\nfim", {"t.qsl:5:1: erro: \"pare\" so vale dentro de um laco"}},
        {"continue", {"t.qsl:3:1: erro: \"continue\" so vale dentro de um laco"}},
        {"para cada x l\nfim",
         {"t.qsl:3:13: erro: depois do nome vem \"em\" e a colecao\n  por exemplo: para cada item "
          "em lista"}},
        {"para i 1 ate 2\nfim",
         {"t.qsl:3:8: erro: depois do nome vem \"de\", o primeiro valor, \"ate\" e o ultimo\n  por "
          "exemplo: para i de 1 ate 10"}},
        {"para i de 1 2\nfim", {"t.qsl:3:13: erro: faltou \"ate\" e o ultimo valor do laco"}},
        {"escolha v\nfim", {"t.qsl:3:1: erro: um \"escolha\" precisa de pelo menos um \"caso\""}},
        {"cor: cor = cor(255.0, 0.0, 0.0, 255.0)",
         {"t.qsl:3:1: erro: esperava um valor, e veio \"cor\"\n  um tipo so aparece numa "
          "declaracao "
          "ou como conversao, com parenteses",
          "t.qsl:3:1: erro: esta linha nao faz nada",
          "t.qsl:3:4: erro: esperava o fim da linha, e veio \":\""}},
        // "fimse" is a bare name; the hook's own "fim" then closes the "se".
        {"se x entao\ny = 1\nfimse",
         {"t.qsl:5:1: erro: esta linha nao faz nada\n  termine o bloco com \"fim\"",
          "t.qsl:7:1: erro: faltou \"fim\" para fechar ao iniciar\n  o bloco de \"ao iniciar\" "
          "precisa terminar com \"fim\""}},
        {"enquanto x\ny = 1",
         {"t.qsl:6:1: erro: faltou \"fim\" para fechar ao iniciar\n  o bloco "
          "de \"ao iniciar\" precisa terminar com \"fim\""}},
        {"retorne senao", {"t.qsl:3:9: erro: esperava um valor, e veio \"senao\""}},
        {"x = 1 ;", {"t.qsl:3:7: erro: \";\" nao e usado nesta linguagem"}},
    };
    for (const Case& c : cases) {
        auto parsed = ParseText(InHook(c.body));
        EXPECT_EQ(Lines(parsed.diagnostics), c.lines) << c.body;
        // Reporting an error must also make Parse return false, even where it recovered and went
        // on.
        EXPECT_FALSE(parsed.ok) << c.body;
    }
}

TEST(ParserStatements, LoopDepthReturnsToZeroAfterErrors) {
    auto parsed = ParseText(InHook("enquanto (\n)\nfim\npare"));
    EXPECT_EQ(Lines(parsed.diagnostics).back(),
              "t.qsl:6:1: erro: \"pare\" so vale dentro de um laco");
}
