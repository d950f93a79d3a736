// Lists, dictionaries, records and globals: methods, faults, sharing and copies.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/foundation/libm.h"
#include "core/script/number.h"
#include "tests/core/script/conformance_support.h"

using namespace quorin::test::conformance;

// Runs small script programs that build lists, dictionaries, records and globals, and compares
// what they print, or the fault they stop with, against text written out by hand. A program is
// assembled from a body and, where needed, declarations that go before it; Prints, PrintsEach and
// Faults pair it with its expected result, and Check judges the pair. Expected fault lines are
// counted in the assembled program, so adding or removing a line in a body or its declarations
// moves them. Much of the ground covered is sharing: which writes show through a second name, and
// which are cut off by copiar.
TEST(Conformance, ListMethods) {
    // The steps depend on one another, so a new statement changes the expected text after it.
    // inserir(5, 7) uses a position equal to the length, which appends: [9, 3, 1, 2, 5, 7].
    // remover(1) then takes out the 3 by position, while remover_valor(2) takes out the 2 by value
    // and tells whether it found one. A value that is absent gives falso from remover_valor and -1
    // from posicao_de.
    Check(Prints("list methods in sequence",
                 Start("l: lista de inteiro = [3, 1, 2]\n"
                       "l.adicionar(5)\n"
                       "l.inserir(0, 9)\n"
                       "l.inserir(5, 7)\n"
                       "escreva(texto(l))\n"
                       "l.remover(1)\n"
                       "escreva(texto(l.remover_valor(2)) + \" \" + texto(l.remover_valor(42)))\n"
                       "escreva(texto(l))\n"
                       "escreva(texto(l.posicao_de(5)) + \" \" + texto(l.posicao_de(42)))\n"
                       "l.ordenar()\n"
                       "escreva(texto(l))\n"
                       "l.inverter()\n"
                       "escreva(texto(l))\n"
                       "escreva(texto(tamanho(l)) + \" \" + texto(l.tamanho()) + \" \" + "
                       "texto(contem(l, 7)) + \" \" + texto(contem(l, 8)))\n"
                       "l[1] = 70\n"
                       "escreva(texto(l[1]) + \" \" + texto(l))\n"
                       "l.limpar()\n"
                       "escreva(texto(l) + texto(tamanho(l)))\n"),
                 "[9, 3, 1, 2, 5, 7]\nverdadeiro falso\n[9, 1, 5, 7]\n2 -1\n[1, 5, 7, 9]\n"
                 "[9, 7, 5, 1]\n4 4 verdadeiro falso\n70 [9, 70, 5, 1]\n[]0\n"));
    // Both zeros print as 0, so the text of r cannot show their order. arco_tangente2 of a zero
    // and -1.0 gives plus or minus pi by the sign of that zero, which reveals it: r was written z,
    // -z and s was written -z, z, and both keep that order after sorting. The rows run in order,
    // since x is printed before and after remover_valor(2), which removes one of the two 2s. In
    // byte order capital B comes before a.
    Check(PrintsEach("sorting is ascending by bytes and stable",
                     {
                         {"t", "[B, a, ab, b]"},
                         {"r", "[-1, 0, 0, 1]"},
                         {"arco_tangente2(r[1], -1.0) > 0.0", "verdadeiro"},
                         {"arco_tangente2(r[2], -1.0) > 0.0", "falso"},
                         {"arco_tangente2(s[1], -1.0) > 0.0", "falso"},
                         {"arco_tangente2(s[2], -1.0) > 0.0", "verdadeiro"},
                         {"x", "[1, 2, 2, 3]"},
                         {"x.remover_valor(2)", "verdadeiro"},
                         {"x", "[1, 2, 3]"},
                     },
                     "z: real = 0.0\nt: lista de texto = [\"b\", \"B\", \"ab\", \"a\"]\n"
                     "t.ordenar()\nr: lista de real = [1.0, z, -z, -1.0]\nr.ordenar()\n"
                     "s: lista de real = [1.0, -z, z, -1.0]\ns.ordenar()\n"
                     "x: lista de inteiro = [2, 3, 1, 2]\nx.ordenar()\n"));
    // b is a second name for a's list, so the 2 added through b prints under a, while c was copied
    // before and stays [1]. The second half shows that copiar goes into nested lists: adding y to
    // u[0] leaves t[0] as [x].
    Check(Prints("lists are shared by assignment and copied by copiar",
                 Start("a: lista de inteiro = [1]\nb: lista de inteiro = a\n"
                       "c: lista de inteiro = copiar(a)\nb.adicionar(2)\n"
                       "escreva(texto(a) + texto(c))\n"
                       "t: lista de lista de texto = [[\"x\"]]\n"
                       "u: lista de lista de texto = copiar(t)\nu[0].adicionar(\"y\")\n"
                       "escreva(texto(t) + texto(u))\n"),
                 "[1, 2][1]\n[[x]][[x, y]]\n"));
}

TEST(Conformance, DictionaryMethods) {
    // Keys are defined as 3, 1, 2 and come back as 1, 2, 3, with valores following the key order.
    // A second definir on key 2 replaces the value without adding an entry. obter gives its second
    // argument for the missing 9, so the line reads ?a, and the second remover(1) returns falso
    // because the first already took the key. Writing d[0] adds a new key, while d[3] replaces a
    // value.
    Check(Prints("dictionary methods in sequence",
                 Start("d: dicionario de inteiro para texto\n"
                       "d.definir(3, \"c\")\nd.definir(1, \"a\")\nd.definir(2, \"b\")\n"
                       "escreva(texto(d.chaves()) + texto(d.valores()))\n"
                       "d.definir(2, \"B\")\n"
                       "escreva(texto(d))\n"
                       "escreva(d.obter(9, \"?\") + d.obter(1, \"?\"))\n"
                       "escreva(texto(d.remover(1)) + \" \" + texto(d.remover(1)))\n"
                       "escreva(texto(contem(d, 3)) + \" \" + texto(contem(d, 1)))\n"
                       "d[0] = \"z\"\nd[3] = \"C\"\n"
                       "escreva(texto(d) + \" \" + d[3])\n"
                       "escreva(texto(tamanho(d)) + texto(d.tamanho()))\n"
                       "d.limpar()\n"
                       "escreva(texto(d) + texto(tamanho(d)))\n"),
                 "[1, 2, 3][a, b, c]\n[1: a, 2: B, 3: c]\n?a\nverdadeiro falso\n"
                 "verdadeiro falso\n[0: z, 2: B, 3: C] C\n33\n[]0\n"));
    // The entries are written out of order on purpose. Texts sort by bytes, so B comes first, and
    // reals sort by value with -1 before 0.5. Enumeration keys sort by their position and print as
    // that number inside a dictionary, so SEG and QUA appear as 0 and 2.
    Check(Prints("keys of texts, reals and enumerations keep their order",
                 Start("t: dicionario de texto para inteiro = [\"b\": 1, \"B\": 2, \"a\": 3]\n"
                       "escreva(texto(t.chaves()))\n"
                       "r: dicionario de real para logico\nr[2.5] = verdadeiro\n"
                       "r[-1.0] = falso\nr[0.5] = verdadeiro\nescreva(texto(r))\n"
                       "w: dicionario de Dia para inteiro\nw[QUA] = 3\nw[SEG] = 1\n"
                       "escreva(texto(w))\n",
                       "enumeracao Dia = SEG, TER, QUA\n"),
                 "[B, a, b]\n[-1: falso, 0.5: verdadeiro, 2.5: verdadeiro]\n[0: 1, 2: 3]\n"));
}

TEST(Conformance, ContainerFaults) {
    // One program that must stop: its label, the statements to run and the message expected. The
    // line is not stored, because the loop below works it out from the body.
    struct Fault {
        const char* name;
        std::string body;  // the faulting statement is the body's last line
        // The message alone, without the line number, which At adds.
        std::string message;
    };
    // Takes up one line of the body, so a statement put after it is the second line.
    const std::string three = "l: lista de texto = [\"a\", \"b\", \"c\"]\n";
    // The wording depends on the operation: element reads and writes speak of an indice, inserir
    // and remover of a posicao. The limits differ too. With 3 items, reading, writing and remover
    // accept 0 to 2, but inserir also accepts 3, so the refused insertion is at 4. A list of one
    // item must say item, not itens.
    const Fault cases[] = {
        {"reading past the end", three + "escreva(l[3])\n",
         "a lista tem 3 itens e o indice pedido foi 3"},
        {"reading before the start", three + "escreva(l[-1])\n",
         "a lista tem 3 itens e o indice pedido foi -1"},
        {"writing past the end", three + "l[3] = \"d\"\n",
         "a lista tem 3 itens e o indice pedido foi 3"},
        {"reading an empty list", "v: lista de texto\nescreva(v[0])\n",
         "a lista tem 0 itens e o indice pedido foi 0"},
        {"reading a one-item list", "v: lista de texto = [\"a\"]\nescreva(v[1])\n",
         "a lista tem 1 item e o indice pedido foi 1"},
        {"inserting past the end", three + "l.inserir(4, \"d\")\n",
         "a lista tem 3 itens e a posicao pedida foi 4"},
        {"inserting before the start", "v: lista de texto = [\"a\"]\nv.inserir(-1, \"d\")\n",
         "a lista tem 1 item e a posicao pedida foi -1"},
        {"removing at the end", three + "l.remover(3)\n",
         "a lista tem 3 itens e a posicao pedida foi 3"},
        {"removing from an empty list", "v: lista de texto\nv.remover(0)\n",
         "a lista tem 0 itens e a posicao pedida foi 0"},
        {"missing text key",
         "d: dicionario de texto para texto = [\"a\": \"b\"]\nescreva(d[\"k\"])\n",
         "o dicionario nao tem a chave k"},
        {"missing integer key", "d: dicionario de inteiro para texto\nescreva(d[-7])\n",
         "o dicionario nao tem a chave -7"},
        {"missing real key", "d: dicionario de real para texto\nescreva(d[2.5])\n",
         "o dicionario nao tem a chave 2.5"},
        {"missing enumeration key is written as its number",
         "d: dicionario de Dia para texto\nescreva(d[TER])\n", "o dicionario nao tem a chave 1"},
        {"too few values for formatar", "escreva(formatar(\"{} e {}\", \"a\"))\n",
         "faltam valores para \"formatar\": o modelo pede mais do que foi passado"},
    };
    // Goes before the hook in every program here, even those that do not use Dia, so that one line
    // calculation fits all the cases.
    const std::string before = "enumeracao Dia = SEG, TER, QUA\n";
    for (const Fault& f : cases) {
        int line = 3;  // "ao iniciar" is on line 3 after the enumeration
        // Every body ends with a newline, so adding one line for each newline lands on its last
        // statement. For a body of two lines this gives 3 + 2 = 5: the hook on 3, the declaration
        // on 4, the fault on 5.
        for (char ch : f.body) line += ch == '\n' ? 1 : 0;
        // The empty text is the expected output: nothing may be printed before the fault,
        // including by the escreva whose argument fails.
        Check(Faults(f.name, Start(f.body, before), "", At(line, f.message)));
    }
}

// Copying goes down a nested structure and gives up past 64 levels, which also ends a copy of
// something that contains itself. With the first record at level 1, record n sits at level 2n - 1
// and its list at 2n, so 32 records reach level 64 and 33 would reach 66.
TEST(Conformance, DeepCopiesStopAtSixtyFourLevels) {
    // cadeia(n) builds n records, each the only child of the one before; a
    // record's fields lie one level below it and its children two.
    const std::string chain =
        "registro No\nfilhos: lista de No\nfim\n"
        "funcao cadeia(n: inteiro): No\nraiz: No\natual: No = raiz\npara i de 2 ate n\n"
        "novo: No\natual.filhos.adicionar(novo)\natual = novo\nfim\nretorne raiz\nfim\n";
    const std::string deep =
        "esta estrutura e funda demais para copiar; talvez ela contenha a si mesma";
    // Clearing the copy's children must leave the original's alone, so the sizes print as 1 and 0,
    // run together as 10.
    Check(Prints("a chain of 32 records copies",
                 Start("a: No = cadeia(32)\nb: No = copiar(a)\nb.filhos.limpar()\n"
                       "escreva(texto(tamanho(a.filhos)) + texto(tamanho(b.filhos)))\n",
                       chain),
                 "10\n"));
    Check(Faults("a chain of 33 records is too deep",
                 Start("a: No = cadeia(33)\nescreva(\"antes\")\nb: No = copiar(a)\n", chain),
                 "antes\n", At(18, deep)));
    // Records are held by reference, so adding a to its own list closes a loop that a copy could
    // follow without end. The level limit turns that into the same fault as a chain that is merely
    // too long.
    Case self =
        Faults("a record that holds itself",
               Start("a: No\na.filhos.adicionar(a)\nb: No = copiar(a)\n", chain), "", At(18, deep));
    self.leaked = 2;  // the record and its list reach each other and are never freed
    // The case is checked apart from the others because its expected leak has to be set first.
    Check(self);
}

// The swap through t ends with a as dois and b as um. From d on, l, d[k] and d[j] are one list, so
// the z added through d[j] shows under both keys and in both arguments of junta. After copiar,
// writing v into r leaves p with w, and removing w from p empties its list.
TEST(Conformance, ReferencesSurviveEveryWayOfStoringThem) {
    // Each statement stores a text, list or record where it already is, or
    // swaps and returns them; the heap check at the end finds any count that
    // went wrong on the way.
    Check(Prints("self assignments, swaps, returns and repeated arguments",
                 Start("a: texto = \"um\"\nb: texto = \"dois\"\na = a\nt: texto = a\na = b\n"
                       "b = t\nescreva(a + b)\n"
                       "l: lista de texto = [\"x\", \"y\"]\nl[0] = l[0]\nl[1] = l[0] + l[1]\n"
                       "l = l\nescreva(texto(l))\n"
                       "d: dicionario de texto para lista de texto = [\"k\": l]\n"
                       "d[\"k\"] = d[\"k\"]\nd[\"j\"] = d[\"k\"]\nd[\"j\"].adicionar(\"z\")\n"
                       "escreva(texto(d))\n"
                       "escreva(junta(l, l))\nescreva(texto(nova()))\n"
                       "p: P\np.q = p.q\np.q.nomes = p.q.nomes\np.q.nomes.adicionar(\"w\")\n"
                       "r: P = copiar(p)\nr.q.nomes[0] = \"v\"\nescreva(texto(p) + texto(r))\n"
                       "escreva(texto(p.q.nomes.remover_valor(\"w\")) + texto(p))\n",
                       "registro Q\nnomes: lista de texto\nfim\nregistro P\nq: Q\nfim\n"
                       "funcao junta(a: lista de texto, b: lista de texto): texto\n"
                       "retorne texto(a) + texto(b)\nfim\n"
                       "funcao nova(): lista de texto\nv: lista de texto = [\"n\"]\n"
                       "retorne v\nfim\n"),
                 "doisum\n[x, xy]\n[j: [x, xy, z], k: [x, xy, z]]\n[x, xy, z][x, xy, z]\n[n]\n"
                 "{{[w]}}{{[v]}}\nverdadeiro{{[]}}\n"));
}

// c.pontos receives c.inicio itself and not a copy, so the name q set afterwards is read back
// through pontos[0]. An enumeration prints its name on its own, as in INICIO, but its number
// inside a record, as in {1, p, 1}, where the last 1 is MEIO. The sum 33 is 10 from LIMITE, 20
// from contagem, whose initial value uses that constant, and 3 from nivel.
TEST(Conformance, RecordsEnumerationsAndGlobals) {
    // A record field of record type starts as that record's plain default
    // (zeros, empty texts, first values), not with the initial values its
    // declaration writes; a record declared as a variable gets those.
    Check(Prints(
        "record defaults, nested records, enumerations and globals",
        "modulo M\nenumeracao Fase = INICIO, MEIO, FIM_\n"
        "registro Ponto\nx: real = 1\nnome: texto = \"p\"\nfase: Fase = MEIO\nfim\n"
        "registro Caminho\npontos: lista de Ponto\ninicio: Ponto\ncor_: cor\nfim\n"
        "constante LIMITE: inteiro = 10\nestado\ncontagem: inteiro = LIMITE * 2\nfim\n"
        "progresso \"teste\"\nnivel: inteiro = 3\nfim\n"
        "ao iniciar\nc: Caminho\nescreva(texto(c))\n"
        "c.inicio.x = 2.5\nc.pontos.adicionar(c.inicio)\nc.inicio.nome = \"q\"\n"
        "escreva(texto(c.pontos[0].nome) + \" \" + texto(c.inicio.fase))\n"
        "f: Fase\nescreva(texto(f) + \" \" + texto(f == INICIO) + \" \" + "
        "texto(LIMITE + contagem + nivel))\n"
        "nivel = nivel + 1\nescreva(texto(nivel))\np: Ponto\nescreva(texto(p))\nfim\n",
        "{[], {0, , 0}, cor(255, 255, 255, 255)}\nq INICIO\nINICIO verdadeiro 33\n4\n{1, p, 1}\n"));
}

TEST(Conformance, SearchesUseSameValue) {
    // 3e38 * 10.0 overflows a real to infinity, and infinity minus itself is NaN, which is how n
    // is made without a literal for it. The list is [0.0, n, 2.0]: finding 2.0 shows that a search
    // carries on past the NaN. b is filled with verdadeiro first, so printing falso first comes
    // from the key order.
    Check(PrintsEach("NaN is never found, minus zero finds zero, logicos order false first",
                     {
                         {"contem(r, n)", "falso"},
                         {"r.posicao_de(n)", "-1"},
                         {"r.remover_valor(n)", "falso"},
                         {"r.posicao_de(-0.0)", "0"},
                         {"contem(r, 2.0)", "verdadeiro"},
                         {"b", "[falso: 0, verdadeiro: 1]"},
                         {"contem([\"a\", \"b\"], \"b\")", "verdadeiro"},
                         {"[\"a\", \"b\"].posicao_de(\"c\")", "-1"},
                     },
                     "i: real = 3e38 * 10.0\nn: real = i - i\nr: lista de real = [0.0, n, 2.0]\n"
                     "b: dicionario de logico para inteiro\nb[verdadeiro] = 1\nb[falso] = 0\n"));
}

TEST(Conformance, NestedPlacesAreWrittenInPlace) {
    // d[a] and x are the same dictionary, so the b written through d and the c written through x
    // appear in both. Setting m[p].x must change the stored vector and not a temporary, or it
    // would still print zeros. The record is copied from the constant r0 before it is changed,
    // because adding r0 itself would share it. For g, the 9 is read from g[0] and added to g[1]
    // before g[0] is emptied.
    Check(PrintsEach("elements, fields and components reached through other places",
                     {
                         {"d", "[a: [b: 1, c: 2]]"},
                         {"x", "[b: 1, c: 2]"},
                         {"m", "[p: vetor3(3, 0, 0)]"},
                         {"l", "{5, [q]}"},
                         {"g[1]", "[1, 2, 9]"},
                         {"g[0]", "[]"},
                     },
                     "x: dicionario de texto para inteiro\n"
                     "d: dicionario de texto para dicionario de texto para inteiro\n"
                     "d[\"a\"] = x\nd[\"a\"][\"b\"] = 1\nx[\"c\"] = 2\n"
                     "m: dicionario de texto para vetor3\nm[\"p\"] = vetor3(0, 0, 0)\n"
                     "m[\"p\"].x = 3\n"
                     "p: lista de R\np.adicionar(copiar(r0))\np[0].n = 5\n"
                     "p[0].t.adicionar(\"q\")\nl: R = p[0]\n"
                     "g: lista de lista de inteiro = [[9], [1, 2]]\ng[1].adicionar(g[0][0])\n"
                     "g[0].remover(0)\n",
                     "registro R\nn: inteiro\nt: lista de texto\nfim\n"
                     "constante r0: R = R_()\n"
                     "funcao R_(): R\nr: R\nretorne r\nfim\n"));
}

TEST(Conformance, CopiesOfDictionariesAreDeep) {
    // The list under k has to be copied along with the dictionary: if both held the same list, the
    // 2 added through b would show in a. The new key j checks that the dictionaries themselves are
    // separate as well.
    Check(PrintsEach("a copied dictionary of lists",
                     {
                         {"a", "[k: [1]]"},
                         {"b", "[j: [3], k: [1, 2]]"},
                     },
                     "a: dicionario de texto para lista de inteiro = [\"k\": [1]]\n"
                     "b: dicionario de texto para lista de inteiro = copiar(a)\n"
                     "b[\"k\"].adicionar(2)\nb[\"j\"] = [3]\n"));
}

// The first key is 1.0, so d[n] reads its value a, and writing through n replaces that value
// without adding a third entry. The writes go to g and f, two copies of d, because the rows for d
// expect its entries unchanged.
TEST(Conformance, ANaNKeyMeetsTheFirstKeyInOrderedSearches) {
    // Reading, writing and definir search the sorted keys by ordering, where a
    // NaN compares equal to anything; contem, obter and remover look for a
    // key that is the same value, which a NaN never is.
    Check(PrintsEach("NaN keys",
                     {
                         {"d[n]", "a"},
                         {"contem(d, n)", "falso"},
                         {"d.obter(n, \"?\")", "?"},
                         {"d.remover(n)", "falso"},
                         {"g", "[1: z, 2: b]"},
                         {"f", "[1: y, 2: b]"},
                     },
                     "i: real = 3e38 * 10.0\nn: real = i - i\n"
                     "d: dicionario de real para texto = [1.0: \"a\", 2.0: \"b\"]\n"
                     "g: dicionario de real para texto = copiar(d)\ng[n] = \"z\"\n"
                     "f: dicionario de real para texto = copiar(d)\nf.definir(n, \"y\")\n"));
}
