// What the compiler refuses, with its exact texts and positions.

#include <gtest/gtest.h>

#include "compiler_support.h"
#include "core/script/compiler.h"
#include "core/script/world_api.h"

namespace qs = quorin::core::script;
using quorin::test::script::CompileText;
using quorin::test::script::DiagnosticLines;

namespace {

// A source that must be refused and the complete list of diagnostics expected for it, in order.
struct Case {
    std::string source;
    std::vector<std::string> lines;
};

// Compares the whole list, so a missing, additional or reordered diagnostic fails just as a wrong
// text does. A source that compiles fails too. The source is printed with each failure, since many
// cases go through the same two checks.
void Check(const std::vector<Case>& cases, const qs::Api* api = nullptr) {
    for (const Case& c : cases) {
        auto compiled = CompileText(c.source, api);
        EXPECT_FALSE(compiled.ok) << c.source;
        EXPECT_EQ(DiagnosticLines(compiled.diagnostics), c.lines) << c.source;
    }
}

std::string Hook(const std::string& body, const std::string& before = "") {
    return "modulo M\n" + before + "ao iniciar\n" + body + "\nfim\n";
}

}  // namespace

TEST(CompilerDiagnostics, Declarations) {
    // Type names are compared without their accents, so "Posicao" and "Posição" clash, and the
    // message quotes the second spelling. Records that contain each other are each reported, at
    // the start of the file and not at their declaration. One declaration can also break two
    // rules: the event "Grande" is refused both for its type and for its capital letter, at the
    // same position. "constante A = 1 + 2" has to state its type, because its value is not a plain
    // literal.
    Check({
        {"modulo M\nregistro P\nx: inteiro\nfim\nregistro P\nfim\n",
         {"t.qsl:5:1: erro: ja existe um tipo chamado \"P\""}},
        {"modulo M\nregistro Posicao\nfim\nregistro Posi\xC3\xA7\xC3\xA3o\nfim\n",
         {"t.qsl:4:1: erro: ja existe um tipo chamado \"Posi\xC3\xA7\xC3\xA3o\""}},
        {"modulo M\nenumeracao A = X, Y\nenumeracao B = Y, Z\n",
         {"t.qsl:3:16: erro: o nome \"Y\" ja pertence a outra enumeracao"}},
        {"modulo M\nregistro R\nx: inteiro\nx: real\nfim\n",
         {"t.qsl:4:1: erro: o registro \"R\" ja tem um campo chamado \"x\""}},
        {"modulo M\nregistro A\nb: B\nfim\nregistro B\na: A\nfim\n",
         {"t.qsl:1:1: erro: o registro \"A\" contem a si mesmo\n  ele pode conter uma \"lista "
          "de\" si mesmo, que comeca vazia",
          "t.qsl:1:1: erro: o registro \"B\" contem a si mesmo\n  ele pode conter uma \"lista "
          "de\" si mesmo, que comeca vazia"}},
        {"modulo M\nx: Nada\n",
         {"t.qsl:2:4: erro: o tipo \"Nada\" nao foi declarado\n  declare um \"registro\" ou uma "
          "\"enumeracao\" com esse nome"}},
        {"modulo M\nd: dicionario de vetor3 para inteiro\n",
         {"t.qsl:2:4: erro: a chave de um dicionario tem de ser comparavel, e vetor3 nao e\n  "
          "servem inteiro, real, logico, texto, uma enumeracao, objeto, corpo e som"}},
        {"modulo M\nacao pular\nacao pular = tecla ESPACO\n",
         {"t.qsl:3:1: erro: ja existe uma acao chamada \"pular\""}},
        {"modulo M\nconstante A = 1 + 2\nb: inteiro = 1\nb: real\n",
         {"t.qsl:2:15: erro: esta constante precisa dizer o tipo\n  escreva \"constante NOME: "
          "tipo = valor\"",
          "t.qsl:4:1: erro: ja existe algo chamado \"b\""}},
        {"modulo M\nestado\npublico Vida: inteiro\npublico nome: texto\nprivado x: inteiro\nfim\n",
         {"t.qsl:3:9: erro: o nome de um campo publico e de letras minusculas sem acento, digitos "
          "e _\n  e o nome que vai pela rede",
          "t.qsl:4:9: erro: um campo publico e logico, inteiro, real ou vetor3\n  texto, lista e "
          "registro ainda nao vao para a rede",
          "t.qsl:5:9: erro: um campo privado e de um exemplar de comportamento com dono\n  o "
          "estado do modulo e do jogo inteiro: para todos, use publico"}},
        {"modulo M\nevento ok\nevento ok: inteiro\nevento Grande: texto\n",
         {"t.qsl:3:1: erro: ja existe um evento chamado \"ok\"",
          "t.qsl:4:1: erro: um campo publico e logico, inteiro, real ou vetor3\n  texto, lista e "
          "registro ainda nao vao para a rede",
          "t.qsl:4:1: erro: o nome de um campo publico e de letras minusculas sem acento, digitos "
          "e _\n  e o nome que vai pela rede"}},
        {"modulo M\nfuncao relevo_base(x: inteiro, z: real): real\nretorne z\nfim\n"
         "procedimento pode_ficar(x: real, z: real)\nfim\n",
         {"t.qsl:2:1: erro: \"relevo_base\" e uma funcao de nome reservado, e se escreve assim\n  "
          "funcao relevo_base(x: real, z: real): real",
          "t.qsl:5:1: erro: \"pode_ficar\" e uma funcao de nome reservado, e se escreve assim\n  "
          "funcao pode_ficar(x: real, z: real): logico"}},
        {"modulo M\nx: inteiro\nfuncao x(): inteiro\nretorne 1\nfim\nprocedimento f()\nfim\n"
         "procedimento f()\nfim\n",
         {"t.qsl:3:1: erro: ja existe uma variavel chamada \"x\"",
          "t.qsl:8:1: erro: ja existe uma funcao chamada \"f\""}},
        {"modulo M\ncomportamento P\nparametro v: vetor3\nestado\nprivado s: inteiro\nfim\n"
         "fim\ncomportamento P\nfim\n",
         {"t.qsl:3:1: erro: um parametro so pode ser inteiro, real, logico ou texto\n  ele vem "
          "de uma linha do manifesto do asset",
          "t.qsl:2:1: erro: o comportamento \"P\" tem campo privado e nao tem dono\n  declare "
          "\"parametro dono: inteiro\" (ou \"dono: inteiro\" no estado): o numero do jogador que "
          "recebe os campos privados",
          "t.qsl:8:1: erro: ja existe um comportamento chamado \"P\""}},
    });
}

// The extension becomes part of a file name, so path parts, capitals, spaces and accented letters
// are all refused by one rule with one message.
TEST(CompilerDiagnostics, ProgressExtensionMustBeSafeInAFileName) {
    // A hex escape takes in every hex digit that follows it. Here the letter l ends it; a letter
    // from a to f in that place would become part of the byte.
    for (const char* bad : {"../x", "Farol", "a b", "far\xC3\xB3l", "x/y"}) {
        auto compiled =
            CompileText(std::string("modulo M\nprogresso \"") + bad + "\"\nnivel: inteiro\nfim\n");
        EXPECT_FALSE(compiled.ok) << bad;
        // The items are read by index below, so the test stops here if there is not exactly one.
        ASSERT_EQ(compiled.diagnostics.items.size(), 1u) << bad;
        EXPECT_EQ(compiled.diagnostics.items[0].message,
                  std::string("a extensao do arquivo de progresso \"") + bad +
                      "\" so pode ter letras minusculas sem acento, digitos e _");
        EXPECT_EQ(compiled.diagnostics.items[0].line, 2u);
        // Column 11 is the opening quote, after the nine letters of "progresso" and a space.
        EXPECT_EQ(compiled.diagnostics.items[0].column, 11u);
    }
    for (const char* good : {"farol", "mundo_2", ""}) {
        auto compiled =
            CompileText(std::string("modulo M\nprogresso \"") + good + "\"\nnivel: inteiro\nfim\n");
        EXPECT_TRUE(compiled.ok) << good << compiled.diagnostics.Describe();
    }
}

// Covers conditions, loops, returns, and where each block may be written. Errors point at the
// offending part: a wrong value is reported at the value, a forbidden write at the start of the
// statement. A failed statement does not hide the ones after it, so the cases put several mistakes
// in one body.
TEST(CompilerDiagnostics, StatementsAndWrites) {
    // The shadowing cases belong together. A local directly over a global is refused, but a
    // parameter may hide a global and a local may hide a parameter: in f the line "x: real = 1.0"
    // gives no error, and "retorne x" is then refused because x is now real. Declaring y twice in
    // the same block is an error. State can be written in "a cada tick" but not in "a cada
    // quadro", and visual fields the other way round, which one source checks in both directions.
    Check({
        {Hook("x: inteiro = 1\nse x entao\nfim"),
         {"t.qsl:4:4: erro: uma condicao e logica, e esta e inteiro\n  para comparar, escreva "
          "\"== 0\" ou \"> 0\""}},
        {Hook("para i de 1.0 ate 3\ni = 2\nfim"),
         {"t.qsl:3:11: erro: o laco \"para\" conta com inteiros, e este comeco e real",
          "t.qsl:4:1: erro: \"i\" e a variavel do laco e nao pode ser mudada aqui"}},
        {Hook("d: dicionario de texto para inteiro\npara cada k em d\nfim"),
         {"t.qsl:4:16: erro: \"para cada\" percorre uma lista, e isto e dicionario de texto para "
          "inteiro\n  para um dicionario, percorra as \"chaves()\", que ja vem em ordem"}},
        {Hook("v: vetor3\nescolha v\ncaso v\nfim"),
         {"t.qsl:5:6: erro: vetor3 nao se compara com \"==\""}},
        {Hook("escolha 1\ncaso \"a\"\nfim"),
         {"t.qsl:4:6: erro: o \"escolha\" compara inteiro, e este caso e texto"}},
        {"modulo M\nprocedimento p()\nretorne 1\nfim\nfuncao f(): real\nretorne\nfim\n"
         "funcao g(): inteiro\nse verdadeiro entao\nretorne 1\nfim\nfim\n",
         {"t.qsl:3:1: erro: um procedimento nao devolve valor\n  para devolver um valor, declare "
          "uma \"funcao\"",
          "t.qsl:6:1: erro: esta funcao devolve real, entao \"retorne\" precisa de um valor",
          "t.qsl:8:1: erro: \"g\" devolve inteiro, mas ha um caminho que termina sem \"retorne\""}},
        {Hook("y = 1\nv: vetor3\nn: inteiro = 2\nv.x = n\nl: lista de inteiro\nl[0] = 1.5"),
         {"t.qsl:3:1: erro: \"y\" nao foi declarada\n  para declarar, escreva \"y: tipo = valor\"",
          "t.qsl:6:7: erro: o componente de um vetor e um real, e o valor e inteiro\n  escreva "
          "real(...) ou ponha um ponto no numero",
          "t.qsl:8:8: erro: \"este lugar\" e inteiro e o valor e real\n  nao ha conversao "
          "automatica; escreva real(...) ou inteiro(...)"}},
        {"modulo M\nconstante C: inteiro = 1\nestado\nen: inteiro\nfim\nvisual\nv: real\nfim\n"
         "a cada quadro (dt: real)\nen = 1\nC = 2\nfim\na cada tick (passo: real)\nv = 1.0\nfim\n",
         {"t.qsl:10:1: erro: \"en\" e do bloco \"estado\" e nao pode ser mudada aqui\n  o bloco "
          "\"estado\" decide os ticks seguintes, entao so \"a cada tick\" e \"ao reiniciar "
          "mapa\" escrevem nele",
          "t.qsl:11:1: erro: \"C\" e uma constante e nao pode ser mudada",
          "t.qsl:14:1: erro: \"v\" e do bloco \"visual\" e nao pode ser mudada aqui\n  o bloco "
          "\"visual\" e apresentacao: escreva nele em \"a cada quadro\", \"ao desenhar\" ou \"ao "
          "carregar mapa\""}},
        {"modulo M\nx: inteiro\nfuncao f(x: inteiro): inteiro\ny: inteiro\ny: real\n"
         "x: real = 1.0\nretorne x\nfim\n",
         {"t.qsl:5:1: erro: \"y\" ja foi declarada aqui",
          "t.qsl:7:9: erro: esta funcao devolve inteiro, e este valor e real"}},
        {Hook("x: inteiro = 1", "x: inteiro\n"),
         {"t.qsl:4:1: erro: \"x\" ja existe fora deste bloco\n  use outro nome, para nao "
          "esconder a de fora"}},
        {"modulo M\nestado\nn: inteiro\nfim\nfuncao relevo_base(x: real, z: real): real\n"
         "retorne x + real(n)\nfim\n",
         {"t.qsl:6:18: erro: \"n\" nao pode ser lida aqui: esta funcao e uma regra de relevo ou "
          "de chao\n  ela roda sobre uma copia do terreno, fora do quadro, e so alcanca os "
          "argumentos e as constantes"}},
    });
}

// Number kinds are never mixed silently. Only a literal is adapted to a real beside it, and only
// when the real can hold it exactly; a variable such as i has to be converted by hand. Errors
// about an operation are placed at the start of its left operand.
TEST(CompilerDiagnostics, Expressions) {
    // 16777217 is 2^24 + 1, the first whole number a 32-bit float cannot hold, so it is refused
    // instead of being rounded to 16777216. A list takes its type from the first element, which is
    // why 2.5 after 1 is an error and the 1 is not turned into a real. The hint for "escreval" is
    // taken from LegacyHint, so the expected text follows that function when its wording changes.
    Check({
        {Hook("i: inteiro = 1\nx: real = i + 2.5"),
         {"t.qsl:4:11: erro: nao da para juntar inteiro com real\n  nao ha conversao "
          "automatica; escreva real(...) ou inteiro(...) num dos dois"}},
        // Joining and comparing the two number kinds give the same hint, either way round.
        {Hook("i: inteiro = 1\nx: real = 2.5 - i\nb: logico = 2.5 < i"),
         {"t.qsl:4:11: erro: nao da para juntar real com inteiro\n  nao ha conversao "
          "automatica; escreva real(...) ou inteiro(...) num dos dois",
          "t.qsl:5:13: erro: nao da para comparar real com inteiro\n  nao ha conversao "
          "automatica; escreva real(...) ou inteiro(...) num dos dois"}},
        {Hook("x: real = 16777217 + 0.5"),
         {"t.qsl:3:11: erro: este numero nao cabe exatamente num real\n  escreva-o com ponto, "
          "para dizer qual real voce quer"}},
        {Hook("v: vetor3\nw: vetor3 = 2 * v\nu: vetor3 = v * v"),
         {"t.qsl:4:13: erro: nao da para juntar inteiro com vetor3",
          "t.qsl:5:13: erro: dois vetores nao se multiplicam nem se dividem\n  multiplique por "
          "um real, ou use \"distancia\" e \"comprimento\""}},
        {Hook("x: real = 7.0 % 2.0\nt: texto = \"a\" - \"b\"\nb: logico = verdadeiro < falso"),
         {"t.qsl:3:11: erro: \"%\" so vale entre inteiros",
          "t.qsl:4:12: erro: esta conta nao vale para texto",
          "t.qsl:5:13: erro: logico nao tem ordem\n  \"<\" e \">\" valem entre inteiro, real e "
          "texto"}},
        {Hook("x: logico = verdadeiro e 3"),
         {"t.qsl:3:26: erro: \"e\" so junta logicos, e este lado e inteiro"}},
        {Hook("l: lista de inteiro = [1, 2.5]"),
         {"t.qsl:3:27: erro: esta lista comecou com inteiro e aqui veio real\n  todos os "
          "elementos de uma lista tem o mesmo tipo"}},
        {Hook("v: vetor2\nx: real = v.y\nt: texto = \"ab\"\ny: texto = t[0]"),
         {"t.qsl:4:11: erro: \"vetor2\" nao tem um campo chamado \"y\"\n  os campos sao x, y e z",
          "t.qsl:6:12: erro: texto nao aceita indice\n  um texto nao se le por letra; use "
          "\"dividir\""}},
        {Hook("escreval(\"oi\")\nx: inteiro = fib"),
         {"t.qsl:3:1: erro: \"escreval\" nao foi declarada\n  " + qs::LegacyHint("escreval"),
          "t.qsl:4:14: erro: \"fib\" nao foi declarada"}},
        {"modulo M\nfuncao f(): inteiro\nretorne 1\nfim\nao iniciar\nx: inteiro = f\nfim\n",
         {"t.qsl:6:14: erro: \"f\" e uma funcao e so aparece numa chamada\n  escreva \"f(...)\""}},
    });
}

// Script functions, built-in functions, conversions and list methods each have their own wording
// for a wrong call. A wrong number of arguments is reported at the call, a wrong type at the
// argument itself: column 16 for the text passed to f.
TEST(CompilerDiagnostics, Calls) {
    // Literals are adapted in arguments too. vetor3(1, 2, 3) is accepted as a call, and the only
    // complaint about that line is that its result does not fit a text. raiz(i) is refused because
    // i is a variable. aleatorio is limited to "a cada tick", since each draw changes the
    // generator's state.
    Check({
        {"modulo M\nfuncao f(a: inteiro, b: real): real\nretorne b\nfim\nao iniciar\n"
         "x: real = f(1)\ny: real = f(1, \"t\")\nz: real = f(a = 1, b = 2)\nfim\n",
         {"t.qsl:6:11: erro: \"f\" espera 2 argumento(s) e recebeu 1",
          "t.qsl:7:16: erro: o argumento 2 de \"f\" e real, e veio texto",
          "t.qsl:8:11: erro: \"f\" nao tem argumentos com nome\n  passe os valores na ordem"}},
        {Hook("i: inteiro = 2\nx: real = raiz(i)\nn: real = aleatorio()"),
         {"t.qsl:4:16: erro: \"raiz\" trabalha com real, e este e inteiro\n  escreva real(...)",
          "t.qsl:5:11: erro: \"aleatorio\" so pode ser chamada dentro de \"a cada tick\"\n  o "
          "sorteio muda o estado do gerador, e isso decide os ticks seguintes"}},
        {Hook("c: cor = cor(1, 2)\nt: texto = vetor3(1, 2, 3)\nl: lista de inteiro\n"
              "l.ordenar(1)\nl.somar()"),
         {"t.qsl:3:10: erro: esta conversao se escreve cor(r, g, b) ou cor(r, g, b, a)",
          "t.qsl:4:12: erro: \"t\" e texto e o valor e vetor3",
          "t.qsl:6:1: erro: \"ordenar\" se escreve ordenar()",
          "t.qsl:7:1: erro: uma lista nao tem \"somar\"\n  ela tem adicionar, inserir, remover, "
          "remover_valor, limpar, tamanho, posicao_de, ordenar e inverter"}},
        {Hook("l: lista de vetor3\nl.ordenar()\nescreva(1)\nx: inteiro = maior(1, \"a\")"),
         {"t.qsl:4:1: erro: nao da para ordenar uma lista de vetor3\n  so listas de inteiro, "
          "real e texto tem ordem",
          "t.qsl:5:1: erro: \"escreva\" se escreve escreva(um texto)",
          "t.qsl:6:14: erro: \"maior\" se escreve com dois valores do mesmo tipo"}},
    });
}

// A long sum looks flat but groups to the left, so each further "+ 1" puts the expression one
// level deeper. With 5000 of them it goes far past the limit of 256 levels and has to end in an
// ordinary diagnostic.
TEST(CompilerDiagnostics, DeepExpressionsAreRefusedNotCrashed) {
    std::string sum = "1";
    for (int i = 0; i < 5000; ++i) sum += " + 1";
    auto compiled = CompileText(Hook("x: inteiro = " + sum));
    EXPECT_FALSE(compiled.ok);
    // Only the first message is fixed here; how many follow it is left open.
    ASSERT_FALSE(compiled.diagnostics.items.empty());
    EXPECT_EQ(compiled.diagnostics.items[0].message,
              "isto esta aninhado fundo demais: o limite e de 256 niveis");

    std::string shallow = "1";
    // A hundred additions stay below the limit, which shows that long sums as such are allowed.
    for (int i = 0; i < 100; ++i) shallow += " + 1";
    auto fine = CompileText(Hook("x: inteiro = " + shallow));
    EXPECT_TRUE(fine.ok) << fine.diagnostics.Describe();
}

// A false result does not promise a diagnostic. With no source units there is no position to
// report, so a caller that shows errors has to cope with an empty list.
TEST(CompilerDiagnostics, NoUnitsIsAQuietFailure) {
    qs::Diagnostics diagnostics;
    qs::Program program;
    EXPECT_FALSE(qs::Compile({}, diagnostics, program, nullptr));
    EXPECT_TRUE(diagnostics.items.empty());
}
