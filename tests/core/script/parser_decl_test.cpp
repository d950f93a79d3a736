/*
 * Checks how the parser handles declarations: what it stores in a qs::Unit, which diagnostics it
 * reports and how it goes on after an error. ParseText returns the unit, the diagnostics and an ok
 * flag together, and a unit is still filled in when ok is false. Types and functions live in flat
 * lists of the unit and are referred to by index, with -1 where a type was left out. Lines turns
 * the diagnostics into text, so that position, wording and order are compared at once.
 */
#include <gtest/gtest.h>

#include "parser_support.h"

namespace qs = quorin::core::script;
using qs::Tok;
using quorin::test::script::Lines;
using quorin::test::script::ParseText;

TEST(ParserFile, StructureIsStoredWhereItBelongs) {
    // One source with nearly all kinds of declaration. It also starts with blank lines, writes one
    // hook in capitals to show that its words are matched regardless of case, mixes functions of
    // the module with those of two behaviours, and uses "camera" once as a hook and once as a
    // variable name.
    auto parsed = ParseText(
        "\n\nmodulo Jogo\n"
        "importar \"util\"\n"
        "constante LIMITE: inteiro = 10\n"
        "constante NOME = \"x\"\n"
        "vidas: inteiro = 3\n"
        "registro Ponto\n  x: real\n  y: real = 1.0\nfim\n"
        "enumeracao Cor = VERDE, AZUL\n"
        "acao pular = tecla espaco, controle A, eixo_controle LY negativo\n"
        "acao nada\n"
        "evento chegou\nevento placar: inteiro\n"
        "estado\n  publico pontos: inteiro\n  privado dono: inteiro\n  tempo: real\nfim\n"
        "progresso \"farol\"\n  nivel: inteiro\nfim\n"
        "comportamento Porta\n  parametro altura: real = 2.0\n  funcao f(): inteiro\n    retorne "
        "1\n  fim\n"
        "  ao nascer\n  fim\n  a cada tick\n  fim\nfim\n"
        "procedimento g(a: inteiro, b: lista de texto)\nfim\n"
        "comportamento Luz\n  procedimento h()\n  fim\nfim\n"
        "AO CARREGAR MAPA\nfim\n"
        "a cada quadro\nfim\n"
        "camera\nfim\n"
        "camera: vetor3\n");
    ASSERT_TRUE(parsed.ok) << parsed.diagnostics.Describe();
    const qs::Unit& u = parsed.unit;
    EXPECT_EQ(u.module.name, "Jogo");
    EXPECT_EQ(u.imports, std::vector<std::string>{"util"});
    // The stored import name has no quotes, while its span covers them, so a message can underline
    // the whole literal.
    EXPECT_EQ(u.file.Slice(u.importSpans[0]), "\"util\"");
    ASSERT_EQ(u.module.constants.size(), 2u);
    EXPECT_NE(u.module.constants[0].type, -1);
    // NOME was declared without a type, which is stored as -1; a written type gives an index into
    // the unit's type list.
    EXPECT_EQ(u.module.constants[1].type, -1);
    // The span of a constant covers just its opening word, not the whole declaration.
    EXPECT_EQ(u.file.Slice(u.module.constants[0].span), "constante");
    ASSERT_EQ(u.module.variables.size(), 2u);
    // The colon decides: "camera: vetor3" declares a variable, while "camera" alone on its line
    // opens the hook checked at the end of this test.
    EXPECT_EQ(u.module.variables[1].name, "camera");
    ASSERT_EQ(u.records.size(), 1u);
    EXPECT_EQ(u.records[0].fields.size(), 2u);
    EXPECT_EQ(u.enums[0].members, (std::vector<std::string>{"VERDE", "AZUL"}));
    ASSERT_EQ(u.actions.size(), 2u);
    ASSERT_EQ(u.actions[0].bindings.size(), 3u);
    EXPECT_EQ(u.actions[0].bindings[2].source, "eixo_controle");
    EXPECT_EQ(u.actions[0].bindings[2].name, "LY");
    EXPECT_TRUE(u.actions[0].bindings[2].negative);
    // The span of a binding runs up to and including the comma that ends it. Parameter spans,
    // checked further down, behave the same way.
    EXPECT_EQ(u.file.Slice(u.actions[0].bindings[0].span), "tecla espaco,");
    // Default bindings are optional: an action without "=" is valid and has none.
    EXPECT_TRUE(u.actions[1].bindings.empty());
    ASSERT_EQ(u.events.size(), 2u);
    EXPECT_EQ(u.events[0].type, -1);
    EXPECT_NE(u.events[1].type, -1);
    // An omitted visibility is kept apart from a written one, so pontos, dono and tempo give the
    // three cases public, private and not stated.
    ASSERT_EQ(u.module.state.size(), 3u);
    EXPECT_TRUE(u.module.state[0].hasVisibility);
    EXPECT_FALSE(u.module.state[0].isPrivate);
    EXPECT_TRUE(u.module.state[1].isPrivate);
    EXPECT_FALSE(u.module.state[2].hasVisibility);
    EXPECT_TRUE(u.module.hasState);
    EXPECT_TRUE(u.module.hasProgress);
    EXPECT_FALSE(u.module.hasVisual);
    EXPECT_EQ(u.module.progressExtension, "farol");
    // Functions of behaviours and module share the unit's list, in source order.
    ASSERT_EQ(u.functions.size(), 3u);
    ASSERT_EQ(u.behaviours.size(), 2u);
    // The numbers are positions in u.functions: f is 0, g is 1 and h is 2. The module's g lies
    // between the two behaviours in the source, and therefore in the list too.
    EXPECT_EQ(u.behaviours[0].functions, std::vector<std::int32_t>{0});
    EXPECT_EQ(u.module.functions, std::vector<std::int32_t>{1});
    EXPECT_EQ(u.behaviours[1].functions, std::vector<std::int32_t>{2});
    EXPECT_TRUE(u.functions[1].isProcedure);
    // A procedure returns nothing, so its result type is -1.
    EXPECT_EQ(u.functions[1].result, -1);
    ASSERT_EQ(u.functions[1].params.size(), 2u);
    EXPECT_EQ(u.file.Slice(u.functions[1].params[0].span), "a: inteiro,");
    EXPECT_EQ(u.behaviours[0].params.size(), 1u);
    ASSERT_EQ(u.behaviours[0].hooks.size(), 2u);
    EXPECT_EQ(u.behaviours[0].hooks[0].kind, qs::HookKind::Nascer);
    EXPECT_EQ(u.behaviours[0].hooks[1].kind, qs::HookKind::CadaTick);
    // Module hooks are kept in source order and apart from those of the behaviours, so the two "a
    // cada" hooks land in different lists.
    ASSERT_EQ(u.module.hooks.size(), 3u);
    EXPECT_EQ(u.module.hooks[0].kind, qs::HookKind::CarregarMapa);
    EXPECT_EQ(u.module.hooks[1].kind, qs::HookKind::CadaQuadro);
    EXPECT_EQ(u.module.hooks[2].kind, qs::HookKind::Camera);
}

// The module line is the only one a script needs; without other declarations the lists stay empty
// and the block flags false.
TEST(ParserFile, ModuleOnlyYieldsAnEmptyUnit) {
    auto parsed = ParseText("modulo Jogo\n");
    ASSERT_TRUE(parsed.ok);
    EXPECT_EQ(parsed.unit.module.name, "Jogo");
    EXPECT_FALSE(parsed.unit.module.isBehaviour);
    EXPECT_TRUE(parsed.unit.functions.empty());
    EXPECT_TRUE(parsed.unit.module.hooks.empty());
    EXPECT_FALSE(parsed.unit.module.hasState);
}

TEST(ParserFile, Types) {
    auto dict =
        ParseText("modulo M\nd: dicionario de texto para inteiro\nl: lista de lista de real\n");
    ASSERT_TRUE(dict.ok);
    const auto& t = dict.unit.types;
    // Inner types are stored before the type that holds them: texto 0, inteiro 1, the dictionary
    // 2, then real 3, the inner list 4 and the outer list 5.
    ASSERT_EQ(t.size(), 6u);
    EXPECT_EQ(t[0].kind, Tok::Texto);
    EXPECT_EQ(t[1].kind, Tok::Inteiro);
    EXPECT_EQ(t[2].kind, Tok::Dicionario);
    // For a dictionary, first is the value type and second the key type, the reverse of the
    // written order. For a list, first is the element type.
    EXPECT_EQ(t[2].first, 1);
    EXPECT_EQ(t[2].second, 0);
    EXPECT_EQ(dict.unit.file.Slice(t[2].span), "dicionario de texto para inteiro");
    EXPECT_EQ(t[3].kind, Tok::Real);
    EXPECT_EQ(t[4].first, 3);
    EXPECT_EQ(t[5].first, 4);

    auto missing = ParseText("modulo M\nd: dicionario de texto inteiro\nl: lista inteiro\n");
    // Both messages point at the word found where "para" or "de" was expected: in the second line
    // "inteiro" starts at column 24.
    EXPECT_EQ(Lines(missing.diagnostics),
              (std::vector<std::string>{
                  "t.qsl:2:24: erro: depois do tipo da chave vem \"para\" e o tipo do valor",
                  "t.qsl:3:10: erro: depois de \"lista\" vem \"de\" e o tipo dos elementos\n  por "
                  "exemplo: lista de inteiro"}));
    // The parser goes on as if the missing word were there, so the type list has the same shape as
    // after a correct text and the later index checks still hold.
    EXPECT_EQ(missing.unit.types[2].kind, Tok::Dicionario);
    EXPECT_EQ(missing.unit.types[4].kind, Tok::Lista);
    EXPECT_EQ(missing.unit.types[4].first, 3);

    qs::Unit unit;
    qs::Diagnostics list;
    // Neither a valid index nor the -1 that means no type, so the check below shows that the call
    // really wrote its result.
    std::int32_t type = -5;
    EXPECT_TRUE(qs::ParseTypeText("lista de real", unit, list, type));
    EXPECT_EQ(unit.types.size(), 2u);
    EXPECT_EQ(type, 1);
    EXPECT_EQ(unit.file.name, "");
    // The text has to be a single type and nothing more; a valid type followed by another word is
    // rejected as a whole, with a message that blames the host's API table and not the script.
    EXPECT_FALSE(qs::ParseTypeText("inteiro x", unit, list, type));
    EXPECT_EQ(Lines(list), (std::vector<std::string>{
                               "<api>:1:1: erro: \"inteiro x\" nao e um tipo desta linguagem\n  "
                               "defeito na tabela da API do host, e nao no script"}));
    // A fresh list for each failing call, since diagnostics are appended and the earlier message
    // would otherwise show up in the comparison.
    qs::Diagnostics other;
    EXPECT_FALSE(qs::ParseTypeText("lista de", unit, other, type));
    EXPECT_EQ(Lines(other),
              (std::vector<std::string>{
                  "<api>:1:9: erro: esperava um tipo, e veio o fim da linha\n  os tipos "
                  "sao inteiro, real, logico, texto, vetor2, vetor3, cor, objeto, "
                  "corpo, som, lista de ... e dicionario de ... para ..."}));
    qs::Diagnostics stray;
    EXPECT_FALSE(qs::ParseTypeText("inteiro;", unit, stray, type));
}

// Each source is malformed, and the complete list of messages is compared, so an extra message
// caused by poor recovery fails the test just as a missing one does.
TEST(ParserFile, DiagnosticsAndRecovery) {
    struct Case {
        const char* source;
        // One entry for each diagnostic, as file:line:column, severity and message; a hint follows
        // inside the same entry after a line break and two spaces.
        std::vector<std::string> lines;
    };
    // What follows the first error shows how far the parser recovered. A function without a result
    // type is given up at its header, so its body is read as module declarations: "y: inteiro"
    // passes, while "retorne" and "fim" are each reported. An unknown hook leaves a stray "fim" in
    // the same way, but a known hook in the wrong place is still read to its end and gives one
    // message. Something missing at the end of a line is reported just past the last character, as
    // in 1:7 for "modulo". In the estado block "Publico" is refused, whereas "publico:" is a field
    // name.
    const Case cases[] = {
        {"comportamento Porta\n",
         {"t.qsl:1:1: erro: um script comeca com \"modulo <Nome>\"\n  um comportamento mora dentro "
          "de um modulo"}},
        {"algoritmo x\n",
         {"t.qsl:1:1: erro: um script comeca com \"modulo <Nome>\"\n  o arquivo ja e o programa; "
          "comece com \"modulo <Nome>\""}},
        {"modulo\nx: inteiro\n",
         {"t.qsl:1:7: erro: esperava o nome do modulo, e veio o fim da linha"}},
        {"modulo se\n",
         {"t.qsl:1:8: erro: esperava o nome do modulo, e veio \"se\"\n  esta e uma "
          "palavra reservada da linguagem",
          "t.qsl:1:8: erro: esperava o fim da linha, e veio \"se\""}},
        {"modulo M\nconstante LIMITE: inteiro 10\n",
         {"t.qsl:2:27: erro: esperava \"=\" e o valor da constante, e veio um inteiro"}},
        {"modulo M\nprocedimento andar(): inteiro\nfim\n",
         {"t.qsl:2:21: erro: um procedimento nao devolve valor\n  para devolver um valor, use "
          "\"funcao\""}},
        {"modulo M\nfuncao dobro(x: inteiro)\ny: inteiro\nretorne x\nfim\n",
         {"t.qsl:2:25: erro: esperava \":\" e o tipo que a funcao devolve, e veio o fim da linha",
          "t.qsl:4:1: erro: esperava uma declaracao, e veio \"retorne\"",
          "t.qsl:5:1: erro: esperava uma declaracao, e veio \"fim\""}},
        {"modulo M\nfim\n", {"t.qsl:2:1: erro: esperava uma declaracao, e veio \"fim\""}},
        {"modulo M\nao nascer\nfim\n",
         {"t.qsl:2:1: erro: \"ao nascer\" so existe dentro de um comportamento"}},
        {"modulo M\ncomportamento P\nao iniciar\nfim\nfim\n",
         {"t.qsl:3:1: erro: \"ao iniciar\" e do modulo, e nao de um comportamento\n  um exemplar "
          "tem: ao nascer, ao carregar mapa, ao reiniciar mapa, a cada tick, a cada quadro, ao "
          "desenhar, ao tocar, ao soltar e ao encerrar"}},
        {"modulo M\ncomportamento P\ncamera\nfim\nfim\n",
         {"t.qsl:3:1: erro: \"camera\" e do modulo, e nao de um comportamento\n  um exemplar "
          "tem: ao nascer, ao carregar mapa, ao reiniciar mapa, a cada tick, a cada quadro, ao "
          "desenhar, ao tocar, ao soltar e ao encerrar"}},
        {"modulo M\nao iniciar\nfim\nao iniciar\nfim\n",
         {"t.qsl:4:1: erro: este modulo ja tem um \"ao iniciar\""}},
        {"modulo M\nao comecar agora\nfim\n",
         {"t.qsl:2:1: erro: \"ao comecar agora\" nao e um gancho conhecido\n  os ganchos sao: ao "
          "iniciar, ao carregar mapa, ao reiniciar mapa, ao interromper, ao desenhar, ao "
          "encerrar, ao nascer, ao tocar, ao soltar, a cada tick, a cada quadro e camera",
          "t.qsl:3:1: erro: esperava uma declaracao, e veio \"fim\""}},
        {"modulo M\na cada segundo\n",
         {"t.qsl:2:1: erro: depois de \"a cada\" vem \"tick\" ou \"quadro\""}},
        {"modulo M\ncamera x\n", {"t.qsl:2:1: erro: esperava uma declaracao, e veio um nome"}},
        {"modulo M\nevento chegou agora\n",
         {"t.qsl:2:1: erro: esperava uma declaracao, e veio um nome"}},
        {"modulo M\nvisual\npublico vidas: inteiro\nfim\n",
         {"t.qsl:3:1: erro: so um campo do bloco \"estado\" pode ser publico\n  o visual e o "
          "progresso sao de quem joga; o que vai para a rede e o estado que o servidor decide"}},
        {"modulo M\nestado\nPublico vidas: inteiro\npublico: inteiro\nfim\n",
         {"t.qsl:3:1: erro: um bloco \"estado\" so tem declaracoes, na forma \"nome: tipo\""}},
        {"modulo M\nestado\nfim\nestado\nfim\n",
         {"t.qsl:4:1: erro: este modulo ja tem um bloco \"estado\""}},
        {"modulo M\nprogresso\nfim\n",
         {"t.qsl:2:10: erro: depois de \"progresso\" vem a extensao do arquivo, entre aspas\n  por "
          "exemplo: progresso \"farol\" grava mundo.farol ao lado do mapa"}},
        {"modulo M\nimportar utilidades\n",
         {"t.qsl:2:10: erro: depois de \"importar\" vem o nome do arquivo entre aspas\n  por "
          "exemplo: importar \"utilidades\""}},
        {"modulo M\ncomportamento P\nimportar \"u\"\nregistro R\nfim\nenumeracao E = A\n"
         "acao a\nevento ev\ncomportamento Q\nfim\n",
         {"t.qsl:3:1: erro: \"importar\" vale para o arquivo inteiro e nao pode ficar dentro de um "
          "comportamento",
          "t.qsl:4:1: erro: um registro vale para o arquivo inteiro e nao pode ficar dentro de um "
          "comportamento",
          "t.qsl:6:1: erro: uma enumeracao vale para o arquivo inteiro e nao pode ficar dentro de "
          "um comportamento",
          "t.qsl:7:1: erro: uma acao vale para o jogo inteiro e nao pode ficar dentro de um "
          "comportamento",
          "t.qsl:8:1: erro: um evento vale para o jogo inteiro e nao pode ficar dentro de um "
          "comportamento",
          "t.qsl:9:1: erro: um comportamento nao fica dentro de outro"}},
        {"modulo M\nacao pular = teclado espaco\n",
         {"t.qsl:2:14: erro: \"teclado\" nao e uma fonte de entrada\n  as fontes sao tecla, mouse, "
          "controle e eixo_controle"}},
        {"modulo M\nacao pular tecla\n",
         {"t.qsl:2:12: erro: esperava \"=\" e as ligacoes padrao, e veio um nome"}},
        {"modulo M\nparametro x: inteiro\n",
         {"t.qsl:2:1: erro: \"parametro\" so existe dentro de um comportamento\n  num modulo, use "
          "\"constante\""}},
        {"modulo M\nprocedimento p(a: inteiro b)\nfim\n",
         {"t.qsl:2:27: erro: esperava \")\", e veio um nome",
          "t.qsl:2:27: erro: esperava o fim da linha, e veio um nome"}},
        {"modulo M\nregistro R\nx\nfim\n",
         {"t.qsl:3:1: erro: um registro so tem campos, na forma \"nome: tipo\""}},
        {"modulo M\nenumeracao E = A, , C\n",
         {"t.qsl:2:19: erro: esperava um nome da enumeracao, e veio \",\""}},
        {"modulo M\nfuncao f(): inteiro\nretorne 1\n",
         {"t.qsl:4:1: erro: faltou \"fim\" para fechar funcao\n  o bloco de \"funcao\" precisa "
          "terminar com \"fim\""}},
    };
    for (const Case& c : cases) {
        auto parsed = ParseText(c.source);
        // The source is printed on failure, because the table entries have no names.
        EXPECT_EQ(Lines(parsed.diagnostics), c.lines) << c.source;
        EXPECT_FALSE(parsed.ok) << c.source;
    }
}

// Separates errors that lose a declaration from those that keep it. A declaration whose own form
// is broken is dropped, while one that is well formed but misplaced or repeated is reported and
// still stored, so that later uses of its name can be resolved.
TEST(ParserFile, WhatIsDroppedAndWhatIsKept) {
    // Five broken forms: a constant and an enumeration without "=", a function without a result
    // type, an import without quotes and an unknown hook.
    auto dropped = ParseText(
        "modulo M\nconstante A 1\nfuncao f(x: inteiro)\ny: inteiro\nfim\n"
        "enumeracao E A\nimportar x\nao comecar\nfim\n");
    EXPECT_TRUE(dropped.unit.module.constants.empty());
    EXPECT_TRUE(dropped.unit.functions.empty());
    EXPECT_TRUE(dropped.unit.enums.empty());
    EXPECT_TRUE(dropped.unit.imports.empty());
    EXPECT_TRUE(dropped.unit.module.hooks.empty());
    // The body's declaration line of the dropped function became a module variable.
    ASSERT_EQ(dropped.unit.module.variables.size(), 1u);
    EXPECT_EQ(dropped.unit.module.variables[0].name, "y");

    // Here the declarations can be read but break a rule: a behaviour hook in the module, a second
    // "ao iniciar", an unknown input source, a parameter in the module, a second estado block and
    // an import inside a behaviour.
    auto kept = ParseText(
        "modulo M\nao nascer\nfim\nao iniciar\nfim\nao iniciar\nfim\n"
        "acao a = teclado x\nparametro p: inteiro\nestado\nfim\nestado\nv: real\nfim\n"
        "comportamento B\nimportar \"u\"\nfim\nconstante\n");
    // The misplaced "ao nascer" and both "ao iniciar" hooks are stored, so code that reads a unit
    // with errors must expect duplicates.
    EXPECT_EQ(kept.unit.module.hooks.size(), 3u);
    EXPECT_EQ(kept.unit.actions.size(), 1u);
    // The unknown source word is kept as written, although it is not one of the accepted sources.
    EXPECT_EQ(kept.unit.actions[0].bindings[0].source, "teclado");
    EXPECT_EQ(kept.unit.module.params.size(), 1u);
    // The fields of the repeated block are added to the same state list: the first block is empty,
    // and v comes from the second.
    EXPECT_EQ(kept.unit.module.state.size(), 1u);
    EXPECT_EQ(kept.unit.imports.size(), 1u);
    EXPECT_EQ(kept.unit.behaviours.size(), 1u);

    // After 25 diagnostics nothing more is stored, yet parsing goes on.
    std::string many = "modulo M\n";
    // Each stray "fim" would give one message, so 40 of them go well past the limit of 25.
    for (int i = 0; i < 40; ++i) many += "fim\n";
    // A valid function after all the errors; finding it in the unit shows that the parser reached
    // the end of the text.
    many += "funcao ultima(): inteiro\nretorne 1\nfim\n";
    auto full = ParseText(many);
    EXPECT_EQ(full.diagnostics.items.size(), 25u);
    ASSERT_EQ(full.unit.functions.size(), 1u);
    EXPECT_EQ(full.unit.functions[0].name, "ultima");
}

// Guards against running out of call stack: source this deep must end in a diagnostic and not in a
// crash. The test needs ok to be false and the nesting message to be among the diagnostics.
TEST(ParserFile, NestingIsBounded) {
    struct Case {
        std::string body;
    };
    std::string parens(100000, '(');
    std::string signs;
    for (int i = 0; i < 50000; ++i) signs += "- ";
    std::string nots;
    for (int i = 0; i < 50000; ++i) nots += "nao ";
    std::string brackets(100000, '[');
    std::string calls;
    for (int i = 0; i < 50000; ++i) calls += "f(";
    std::string types;
    for (int i = 0; i < 50000; ++i) types += "lista de ";
    std::string blocks;
    // Blocks opened inside one another, then closed by as many "fim" lines, so that the nesting is
    // balanced and only its depth is at fault.
    for (int i = 0; i < 5000; ++i) blocks += "se x\n";
    for (int i = 0; i < 5000; ++i) blocks += "fim\n";
    // Each body nests through a different construct: parentheses, minus signs, "nao", list
    // literals, indexing, calls, type names and blocks. A new construct that can contain itself
    // belongs in this list, since a limit that covers one path says nothing about another.
    const std::string bodies[] = {
        "x = " + parens + "1", "x = " + signs + "1", "x = " + nots + "1",       "x = " + brackets,
        "x = a" + brackets,    "x = " + calls,       "x: " + types + "inteiro", blocks};
    for (const std::string& body : bodies) {
        // Each body is placed inside a hook, because assignments and "se" blocks are statements
        // and not module declarations.
        auto parsed = ParseText("modulo M\nao iniciar\n" + body + "\nfim\n");
        ASSERT_FALSE(parsed.ok);
        bool reported = false;
        // Looks for the message anywhere in the list, as the unclosed brackets can bring further
        // diagnostics with them.
        for (const auto& d : parsed.diagnostics.items) {
            if (d.message == "isto esta aninhado fundo demais: o limite e de 256 niveis")
                reported = true;
        }
        // Prints just the first 20 characters, as a body can be hundreds of thousands long.
        EXPECT_TRUE(reported) << body.substr(0, 20) << "\n" << parsed.diagnostics.Describe();
    }
    // Exactly at the bound still parses.
    std::string deepest = "x = " + std::string(255, '(') + "1" + std::string(255, ')');
    // The 255 pairs and the expression inside them make 256 levels, the last depth allowed; this
    // keeps the limit from being tightened by one unnoticed.
    auto ok = ParseText("modulo M\nao iniciar\n" + deepest + "\nfim\n");
    EXPECT_TRUE(ok.ok) << ok.diagnostics.Describe();
}
