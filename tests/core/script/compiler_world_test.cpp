// Programs compiled against the world table: world calls with labels and
// defaults, world values and handle fields, input, events, hook permissions.

#include <gtest/gtest.h>

#include "compiler_support.h"
#include "core/script/world_api.h"

namespace qs = quorin::core::script;
using quorin::test::script::CompileText;
using quorin::test::script::DiagnosticLines;
using quorin::test::script::HeapProblem;

namespace {

// Records every world call as "id(arg, arg)"; mapa.largura answers 10.
class RecordingHost : public qs::ScriptHost {
public:
    // The same table that Table() below hands to the compiler, so the function ids in a compiled
    // program mean the same thing to this host.
    const qs::Api& Table() const override { return quorin::core::WorldApi(); }
    // Writes down the call first and then answers by id. Only ids 2, 103 and 700 get a result; for
    // any other id call.result is left as it came in. It returns true in every case, so no test
    // here sees a call refused by the host.
    bool Invoke(qs::HostCall& call) override {
        std::string line = std::to_string(call.function) + "(";
        for (int i = 0; i < call.count; ++i) {
            if (i > 0) line += ", ";
            // The machine's heap is needed because an argument may be a reference, such as a text,
            // and not a plain number.
            line += qs::ValueToText(call.vm->heap, call.Arg(i));
        }
        calls.push_back(line + ")");
        if (call.function == 2) call.result = qs::Value::RealOf(10.0f);
        // The tests below reach this id by reading the x field of an objeto handle, so a field
        // read is a host call like any other.
        if (call.function == 103) call.result = qs::Value::RealOf(1.5f);
        // This is the "apertado" reading, and answering true sends the input test into its "se"
        // branch.
        if (call.function == 700) call.result = qs::Value::Logical(true);
        return true;
    }
    // Kept in call order across all hooks run with the same host, so the expected lists also fix
    // the order in which the hooks were run.
    std::vector<std::string> calls;
};

struct World {
    quorin::test::script::Compiled compiled;
    RecordingHost host;
    std::string output;
};

// Pointer form for CompileText, whose default of nullptr compiles a script without any world.
const qs::Api* Table() { return &quorin::core::WorldApi(); }

}  // namespace

TEST(CompilerWorld, WorldCallsBindLabelsAndDefaultsInParameterOrder) {
    auto compiled = CompileText(
        "modulo M\nao desenhar (tempo: real)\n"
        "desenhar.esfera(raio = 2, em = vetor3(1, 2, 3))\n"
        "desenhar.caixa(vetor3(0, 0, 0), vetor3(1, 1, 1), cor(1, 2, 3))\nfim\n"
        "ao iniciar\nescreva(texto(mapa.largura))\no: objeto\nx: real = o.x\n"
        "escreva(texto(x))\nfim\n",
        Table());
    ASSERT_TRUE(compiled.ok) << compiled.diagnostics.Describe();
    // A world procedure still pushes a nada, which its statement drops.
    const qs::Function& draw =
        compiled.program.functions[static_cast<std::size_t>(compiled.program.hooks[6])];
    int hostCalls = 0;
    // Stops one short of the end so that code[i + 1] stays inside the code.
    for (std::size_t i = 0; i + 1 < draw.code.size(); ++i) {
        if (draw.code[i].op != qs::Op::CallHost) continue;
        ++hostCalls;
        EXPECT_EQ(draw.code[i + 1].op, qs::Op::Pop);
    }
    // Makes sure the loop did find both drawing calls; with none found, the Pop check above would
    // pass without testing anything.
    EXPECT_EQ(hostCalls, 2);
    qs::Vm vm(compiled.program);
    RecordingHost host;
    // The host must be attached before a hook runs, since each world call of the program goes
    // through it.
    vm.host = &host;
    std::string output;
    vm.output = [&output](const std::string& line) { output += line + "\n"; };
    ASSERT_TRUE(vm.Start());
    qs::Value time = qs::Value::RealOf(0.5f);
    // The drawing hook is run before "ao iniciar" by choice of the test, and the recorded calls
    // below follow that order.
    ASSERT_TRUE(vm.RunHook(qs::HookKind::Desenhar, &time, 1)) << vm.DescribeFault();
    ASSERT_TRUE(vm.RunHook(qs::HookKind::Iniciar, nullptr, 0)) << vm.DescribeFault();
    // The sphere was written as raio, then em, yet is recorded as position, radius, colour, with
    // the white default filled in for the colour it left out. The three-part cor(1, 2, 3) arrives
    // with 255 as its fourth part. The unset handle o reaches the host as objeto(0).
    EXPECT_EQ(host.calls, (std::vector<std::string>{
                              "402(vetor3(1, 2, 3), 2, cor(255, 255, 255, 255))",
                              "401(vetor3(0, 0, 0), vetor3(1, 1, 1), cor(1, 2, 3, 255))",
                              "2()",
                              "103(objeto(0))",
                          }));
    EXPECT_EQ(output, "10\n1.5\n");
    EXPECT_EQ(HeapProblem(vm), "");
}

TEST(CompilerWorld, InputReadingsCommandsAndEvents) {
    auto compiled = CompileText(
        "modulo M\nacao pular = tecla ESPACO\nacao mirar\nevento placar: inteiro\n"
        "a cada quadro (dt: real)\nse entrada.pular.apertado entao\nescreva(\"sim\")\nfim\n"
        "x: real = entrada(2).pular.valor\nentrada.mirar.enviar(3)\n"
        "se eventos.placar.chegou entao\nescreva(texto(eventos.placar.valor))\nfim\n"
        "escreva(texto(eventos.placar.quantos))\nfim\n"
        "a cada tick (passo: real)\neventos.placar.emitir(7)\nfim\n",
        Table());
    ASSERT_TRUE(compiled.ok) << compiled.diagnostics.Describe();
    qs::Vm vm(compiled.program);
    RecordingHost host;
    vm.host = &host;
    std::string output;
    vm.output = [&output](const std::string& line) { output += line + "\n"; };
    ASSERT_TRUE(vm.Start());
    qs::Value step = qs::Value::RealOf(0.1f);
    // The tick hook goes first because it emits the event with value 7, which the frame hook then
    // reads.
    ASSERT_TRUE(vm.RunHook(qs::HookKind::CadaTick, &step, 1)) << vm.DescribeFault();
    ASSERT_TRUE(vm.RunHook(qs::HookKind::CadaQuadro, &step, 1)) << vm.DescribeFault();
    // Plain "entrada" reads as player 1 and "entrada(2)" as player 2, while "enviar" passes the
    // action and its value only. Nothing from "eventos" is listed: events live in the machine's
    // globals and do not go through the host.
    EXPECT_EQ(host.calls,
              (std::vector<std::string>{"700(pular, 1)", "703(pular, 2)", "704(mirar, 3)"}));
    // "sim" comes from the host's answer to id 700; 7 is the emitted value and 1 the number of
    // events that arrived.
    EXPECT_EQ(output, "sim\n7\n1\n");
    const qs::EventInfo& event = compiled.program.events.at(0);
    // The event records which global holds its count, so the test finds it without relying on the
    // order of declarations.
    EXPECT_EQ(vm.globals[static_cast<std::size_t>(event.countGlobal)].integer, 1);
    EXPECT_EQ(HeapProblem(vm), "");
}

TEST(CompilerWorld, HookPermissionsReachEveryCalledFunction) {
    // soa is reached only through meio, and meio is called from both the tick and the frame hook.
    // A function therefore answers to every hook that can reach it, through any number of calls in
    // between.
    auto compiled = CompileText(
        "modulo M\nprogresso \"p\"\nnivel: inteiro\nfim\n"
        "procedimento soa()\nnivel = nivel + 1\nsom.emitir(1, \"x\")\nfim\n"
        "procedimento meio()\nsoa()\nfim\n"
        "a cada tick (passo: real)\nmeio()\nfim\na cada quadro (dt: real)\nmeio()\nfim\n",
        Table());
    EXPECT_FALSE(compiled.ok);
    EXPECT_EQ(DiagnosticLines(compiled.diagnostics),
              std::vector<std::string>{
                  "t.qsl:7:1: erro: \"som.emitir\" nao vale em todos os ganchos que chamam esta "
                  "funcao\n  ela vale em: a cada tick; esta funcao e chamada de: a cada tick, a "
                  "cada quadro"});
}

TEST(CompilerWorld, RefusedWorldUses) {
    struct Case {
        std::string source;
        // Every error the source must give, in order. Several rows expect more than one, so the
        // compiler has to carry on after the first.
        std::vector<std::string> lines;
    };
    // A refusal can depend on where the code stands: som.parar is a proper call but not in "ao
    // iniciar", and mapa.largura fails both in a global's initial value and in a function no hook
    // calls. The relief function is recognised by its name, relevo_base. In the camera row the
    // "se" has no "senao", which leaves a path without "retorne". Columns count from 1, so mapa in
    // "largura: real = mapa.largura" is at 17.
    const Case cases[] = {
        {"modulo M\nlargura: real = mapa.largura\nfuncao f(): real\nretorne mapa.largura\nfim\n",
         {"t.qsl:2:17: erro: \"mapa.largura\" precisa do mundo, e aqui nao ha gancho que o "
          "alcance\n  o valor inicial de uma variavel e calculado antes de haver mapa (use \"ao "
          "carregar mapa\"), e foco_do_jogador so le o estado, entre ticks",
          "t.qsl:4:9: erro: \"mapa.largura\" precisa do mundo, e aqui nao ha gancho que o "
          "alcance\n  o valor inicial de uma variavel e calculado antes de haver mapa (use \"ao "
          "carregar mapa\"), e foco_do_jogador so le o estado, entre ticks"}},
        {"modulo M\nfuncao relevo_base(x: real, z: real): real\no: objeto = mapa.criar(\"a\", x, "
         "z)\nretorne x\nfim\n",
         {"t.qsl:3:13: erro: \"mapa.criar\" muda o mundo, e esta funcao e uma regra de relevo ou "
          "de chao\n  ela roda sobre uma copia do terreno, fora do quadro, e so le o que recebe"}},
        {"modulo M\nao iniciar\nsom.parar(nenhum_som)\nx: real = mapa.largura()\n"
         "mapa.voar()\nd: real = mapa\nfim\n",
         {"t.qsl:3:1: erro: \"som.parar\" nao pode ser chamada aqui\n  ela vale em: a cada "
          "quadro",
          "t.qsl:4:11: erro: \"mapa.largura\" e um valor, e nao uma funcao\n  escreva "
          "\"mapa.largura\" sem os parenteses",
          "t.qsl:5:1: erro: \"mapa\" nao tem \"voar\"\n  \"mapa\" tem largura, nome, objetos, "
          "profundidade, agua_em, altura, chao, criar, dentro, objeto",
          "t.qsl:6:11: erro: \"mapa\" e um agrupamento da API do mundo, e nao um valor\n  "
          "\"mapa\" tem largura, nome, objetos, profundidade, agua_em, altura, chao, "
          "criar, dentro, objeto"}},
        {"modulo M\nao desenhar (tempo: real)\ndesenhar.esfera(vetor3(0, 0, 0), raio = 1, "
         "vetor3(1, 1, 1))\ndesenhar.esfera(raio = 1)\nfim\n",
         {"t.qsl:3:44: erro: depois de um argumento com nome, todos precisam de nome",
          "t.qsl:4:1: erro: \"desenhar.esfera\" precisa do argumento \"em\"\n  os argumentos sao "
          "em, raio, cor ="}},
        {"modulo M\nacao pular = tecla ESPACO\na cada quadro (dt: real)\n"
         "x: logico = entrada.correr.apertado\ny: logico = entrada.pular.cheio\n"
         "entrada.pular.enviar(1.0)\nfim\n",
         {"t.qsl:4:13: erro: este script nao declara a acao \"correr\"\n  as acoes deste script "
          "sao pular",
          "t.qsl:5:13: erro: uma acao nao tem \"cheio\"\n  as leituras sao apertado, pressionado, "
          "solto e valor",
          "t.qsl:6:1: erro: \"pular\" tem ligacao de dispositivo, e so uma acao sem ligacao e um "
          "comando\n  declare o comando a parte: \"acao pular_comando\""}},
        {"modulo M\nevento placar: inteiro\nao iniciar\neventos.placar.emitir(1)\nfim\n"
         "a cada tick (passo: real)\neventos.gol.emitir(1)\neventos.placar.emitir(1.5)\nfim\n",
         {"t.qsl:4:1: erro: \"eventos.placar.emitir\" nao pode ser chamada aqui\n  ela vale em: "
          "a cada tick",
          "t.qsl:7:1: erro: este script nao declara o evento \"gol\"\n  os eventos deste script "
          "sao placar",
          "t.qsl:8:23: erro: o valor de \"placar\" e inteiro, e veio real"}},
        {"modulo M\ncamera\nse verdadeiro entao\nretorne camera.livre(vetor3(0, 0, 0), vetor3(1, "
         "1, 1))\nfim\nfim\n",
         {"t.qsl:2:1: erro: \"camera\" devolve camera, e ha um caminho que nao chega a um "
          "\"retorne\""}},
        {"modulo M\na cada tick\nfim\nao iniciar (x: real)\nfim\n",
         {"t.qsl:2:1: erro: este gancho se escreve \"a cada tick (passo: real)\"",
          "t.qsl:4:1: erro: \"ao iniciar\" nao recebe argumentos"}},
    };
    for (const Case& c : cases) {
        auto compiled = CompileText(c.source, Table());
        EXPECT_FALSE(compiled.ok) << c.source;
        // Whole lists are compared, so an extra, missing or reordered error fails as well. The
        // hints list the members of the world table, so adding one to "mapa" changes the texts
        // above.
        EXPECT_EQ(DiagnosticLines(compiled.diagnostics), c.lines) << c.source;
    }
}

TEST(CompilerWorld, WithoutAWorldTheWorldNamesAreUnknown) {
    // No table is passed here, which leaves the world out entirely.
    auto compiled = CompileText(
        "modulo M\nao iniciar\nx: real = mapa.largura\no: objeto\ny: real = o.x\nfim\n");
    EXPECT_FALSE(compiled.ok);
    EXPECT_EQ(DiagnosticLines(compiled.diagnostics),
              (std::vector<std::string>{
                  "t.qsl:3:11: erro: \"mapa\" nao foi declarada",
                  "t.qsl:5:11: erro: objeto nao tem um campo chamado \"x\"\n  um script sem mundo "
                  "nao alcanca os campos de objeto"}));
    auto camera = CompileText("modulo M\ncamera\nfim\n");
    // Without a table an empty camera hook is accepted, while with the table RefusedWorldUses
    // expects an error when some path returns nothing.
    EXPECT_TRUE(camera.ok) << camera.diagnostics.Describe();
}

TEST(CompilerWorld, DefectsOfTheTableAreReportedAsSuch) {
    qs::Api api;
    // Holds a repeated field, a and a, and a repeated record, R and R. The lowercase r causes no
    // error, because names that differ in case are different names.
    api.records = {{"R", {{"a", "inteiro", ""}, {"a", "real", ""}}}, {"r", {}}, {"R", {}}};
    // The enumeration R clashes with the record R, so both kinds of type share one set of names.
    api.enums = {{"R", {"X"}}, {"E", {"V", "V"}}};
    qs::ApiFunction loose;
    loose.id = 1;
    // A name without a dot belongs to no group, and that is the defect here.
    loose.name = "solta";
    qs::ApiFunction first;
    first.id = 2;
    first.name = "a.f";
    // y has no default but follows x, which has one.
    first.params = {{"x", "real", "1.0"}, {"y", "real", ""}};
    // The copy carries the same bad parameters, yet the expected list has that error only once;
    // the second function is reported just as a duplicate.
    qs::ApiFunction again = first;
    again.name = "a.f";
    api.functions = {loose, first, again};
    // The script is a bare module line, so every error must come from the table. They are all
    // placed at 1:1, as there is no script line to point at.
    auto compiled = CompileText("modulo M\n", &api);
    EXPECT_FALSE(compiled.ok);
    const std::string hint = "\n  defeito na tabela da API do host, e nao no script";
    // The order is not that of the table: type names and enumeration values come first, then the
    // repeated field R.a, and the functions last.
    EXPECT_EQ(
        DiagnosticLines(compiled.diagnostics),
        (std::vector<std::string>{
            "t.qsl:1:1: erro: a API do mundo declara \"R\" e esse registro duas vezes" + hint,
            "t.qsl:1:1: erro: a API do mundo declara \"R\" e esse nome duas vezes" + hint,
            "t.qsl:1:1: erro: a API do mundo declara \"V\" e esse valor duas vezes" + hint,
            "t.qsl:1:1: erro: a API do mundo declara \"R.a\" e esse campo duas vezes" + hint,
            "t.qsl:1:1: erro: a API do mundo declara \"solta\" e uma funcao sem "
            "agrupamento" +
                hint,
            "t.qsl:1:1: erro: a API do mundo declara \"a.f\" e um parametro sem padrao "
            "depois de um com padrao" +
                hint,
            "t.qsl:1:1: erro: a API do mundo declara \"a.f\" e essa funcao duas vezes" + hint}));
}

TEST(CompilerWorld, HostRecordDefaultsAndScriptTypesBesideThem) {
    auto compiled = CompileText(
        "modulo M\nregistro Agua\nfim\nao iniciar\na: Andarilho\nescreva(texto(a.altura))\n"
        "escreva(texto(a.no_chao))\nfim\n",
        Table());
    EXPECT_FALSE(compiled.ok);
    // The one error is the name clash with the host's own Agua. The rest of the script, which uses
    // the host's Andarilho, adds nothing to the list.
    EXPECT_EQ(DiagnosticLines(compiled.diagnostics),
              std::vector<std::string>{"t.qsl:2:1: erro: ja existe um tipo chamado \"Agua\""});

    auto fine = CompileText(
        "modulo M\nao iniciar\na: Andarilho\nescreva(texto(a.altura) + \" \" + texto(a.no_chao))\n"
        "fim\n",
        Table());
    ASSERT_TRUE(fine.ok) << fine.diagnostics.Describe();
    // No host is attached: the fields of a host record are ordinary values in the machine, unlike
    // the fields of an objeto handle, which call the host.
    qs::Vm vm(fine.program);
    std::string output;
    // Unlike the other tests this one adds no newline, so the expected text has none.
    vm.output = [&output](const std::string& line) { output += line; };
    ASSERT_TRUE(vm.Start() && vm.RunHook(qs::HookKind::Iniciar, nullptr, 0)) << vm.DescribeFault();
    // The script sets neither field, so both values are the defaults written in the host's table.
    EXPECT_EQ(output, "1.8 falso");
    EXPECT_EQ(HeapProblem(vm), "");
}

TEST(CompilerWorld, TheMapUpgradeReachesItsCalleesAsItsOwnHook) {
    // atualizar_mapa is written as a plain "funcao", but its name makes it count as a hook that
    // may change the map, and cria inherits that right because nothing else calls it.
    auto allowed = CompileText(
        "modulo M\nprocedimento cria()\no: objeto = mapa.criar(\"casa\", 1.0, 2.0)\nfim\n"
        "funcao atualizar_mapa(): logico\ncria()\nretorne verdadeiro\nfim\n",
        Table());
    EXPECT_TRUE(allowed.ok) << allowed.diagnostics.Describe();

    // The same program, now with "ao iniciar" calling cria too. One caller without the right is
    // enough to refuse mapa.criar for the whole function.
    auto shared = CompileText(
        "modulo M\nprocedimento cria()\no: objeto = mapa.criar(\"casa\", 1.0, 2.0)\nfim\n"
        "funcao atualizar_mapa(): logico\ncria()\nretorne verdadeiro\nfim\n"
        "ao iniciar\ncria()\nfim\nevento ev\na cada tick (passo: real)\n"
        "x: logico = eventos.ev.chegou\nfim\n",
        Table());
    EXPECT_FALSE(shared.ok);
    EXPECT_EQ(DiagnosticLines(shared.diagnostics),
              (std::vector<std::string>{
                  "t.qsl:3:13: erro: \"mapa.criar\" nao vale em todos os ganchos que chamam esta "
                  "funcao\n  ela vale em: atualizar_mapa; esta funcao e chamada de: ao iniciar, "
                  "atualizar_mapa",
                  "t.qsl:14:13: erro: \"eventos.ev.chegou\" nao pode ser chamada aqui\n  ela vale "
                  "em: a cada quadro"}));
}
