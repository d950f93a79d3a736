/*
 * Checks how script calls such as som.tocar are bound to host signatures, and how the host table's
 * own type and default texts are read. RecordingSink takes the compiler's place: the binding code
 * asks it to compile arguments, emit instructions and report errors, and the tests read back the
 * recorded lists. CallFixture builds the tables, the call and its argument types, while
 * DefaultFixture feeds default texts to ApiDefault. Reports pile up within a fixture, so a test
 * that indexes them counts on that or starts a fresh one.
 */
#include "core/script/host_binding.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace qs = quorin::core::script;
using qs::HostDefault;
using qs::Op;
using qs::Span;

namespace {

// Records what a host call emits and reports instead of compiling a program.
// Expressions of the test unit compile to the type kept in `exprTypes`.
class RecordingSink : public qs::HostCodeSink {
public:
    // One recorded request, in the order it was made. `kind` is needed because "default", "value"
    // and "expr" entries share the filler op PushNothing and could not be told apart by `op`.
    struct Emitted {
        Op op;
        std::uint8_t a;
        std::uint16_t b;
        std::uint32_t c;
        std::int64_t integer;  // EmitInt value
        std::int32_t expr;     // compiled expression, -1 otherwise
        std::int32_t type;     // EmitDefault type, 0 otherwise
        std::string kind;      // "op", "int", "default", "value", "expr"
    };

    void Emit(Op op, std::uint8_t a, std::uint16_t b, std::uint32_t c, Span) override {
        code.push_back({op, a, b, c, 0, -1, 0, "op"});
    }
    void EmitInt(std::int64_t value, Span) override {
        code.push_back({Op::PushInt, 0, 0, 0, value, -1, 0, "int"});
    }
    void EmitDefault(std::int32_t type, Span) override {
        code.push_back({Op::PushNothing, 0, 0, 0, 0, -1, type, "default"});
    }
    std::uint32_t InternText(const std::string& text) override {
        texts.push_back(text);
        return static_cast<std::uint32_t>(texts.size() - 1);
    }
    // The wanted type in the second parameter is ignored and the argument's own type is returned,
    // so a mismatch has to be found by the binding code. `at` throws if an expression was added
    // without its type.
    std::int32_t CompileValue(std::int32_t expr, std::int32_t) override {
        code.push_back({Op::PushNothing, 0, 0, 0, 0, expr, 0, "value"});
        return exprTypes.at(static_cast<std::size_t>(expr));
    }
    std::int32_t CompileExpr(std::int32_t expr) override {
        code.push_back({Op::PushNothing, 0, 0, 0, 0, expr, 0, "expr"});
        return exprTypes.at(static_cast<std::size_t>(expr));
    }
    // Passes when at least one hook bit is shared: 32 & 16 is 0 and refuses, 32 & 0xFFFFFFFF is 32
    // and passes. A refusal adds nothing to `errors` here.
    bool CheckHooks(std::uint32_t hooks, const std::string& name, bool changesWorld,
                    Span) override {
        checkedName = name;
        checkedWorld = changesWorld;
        return (hooks & allowedHooks) != 0;
    }
    void Error(Span span, std::string message, std::string hint) override {
        errors.push_back({span, std::move(message), std::move(hint)});
    }
    std::string TypeName(std::int32_t type) const override {
        qs::TypeTable table;
        return table.Name(type);
    }

    struct Reported {
        Span span;
        std::string message;
        std::string hint;
    };
    std::vector<Emitted> code;
    std::vector<std::string> texts;
    std::vector<Reported> errors;
    std::vector<std::int32_t> exprTypes;
    std::uint32_t allowedHooks = 0xFFFFFFFFu;
    std::string checkedName;
    bool checkedWorld = false;
};

// som.tocar-like table: nome required, volume and repetir optional; and one
// value mapa.largura to be refused as a function.
struct CallFixture {
    qs::HostTables tables;
    qs::Unit unit;
    RecordingSink sink;

    // The number stored under a function's name is its index in `signatures`, so the push order
    // matters: som.tocar goes in first to be 0, som.parar second to be 1.
    CallFixture() {
        qs::HostSignature tocar;
        tocar.id = 300;
        tocar.parameterNames = {"nome", "volume", "repetir"};
        tocar.parameterTypes = {5, 3, 4};  // texto, real, logico
        HostDefault volume;
        volume.kind = HostDefault::Real;
        volume.reals[0] = 1.0f;
        HostDefault repetir;
        repetir.kind = HostDefault::Logical;
        tocar.defaults = {HostDefault{}, volume, repetir};
        tocar.required = 1;
        tocar.result = 11;  // som
        tocar.hooks = 99;
        tables.signatures.push_back(tocar);
        tables.hostFunctions["som.tocar"] = 0;
        qs::HostSignature parar;
        parar.id = 304;
        parar.parameterNames = {"voz"};
        parar.parameterTypes = {11};
        parar.defaults = {HostDefault{}};
        parar.required = 1;
        parar.hooks = 32;
        parar.changesWorld = true;
        tables.signatures.push_back(parar);
        tables.hostFunctions["som.parar"] = 1;
        tables.hostValues["mapa.largura"] = 0;
        tables.hostValues["mapa.ambiente.hora"] = 1;
        tables.hostFunctions["mapa.altura"] = 1;
    }

    // A call whose arguments have the given labels and types; spans 10 * i.
    qs::Expr Call(std::vector<std::string> labels, std::vector<std::int32_t> types) {
        // `labels` and `types` must be equally long, with an empty label for a positional
        // argument. The call's span begins at 100, apart from the arguments' 0, 10, 20 and 30, so
        // a report's position shows which of them it blames.
        qs::Expr call;
        call.span = Span{100, 120};
        for (std::size_t i = 0; i < types.size(); ++i) {
            qs::Expr argument;
            argument.span = Span{static_cast<std::uint32_t>(10 * i),
                                 static_cast<std::uint32_t>(10 * i + 5)};
            unit.exprs.push_back(argument);
            call.items.push_back(static_cast<std::int32_t>(unit.exprs.size() - 1));
            // Grows in step with unit.exprs, so that one index is valid for both lists.
            sink.exprTypes.push_back(types[i]);
        }
        call.labels = std::move(labels);
        return call;
    }

    std::int32_t Compile(const qs::Expr& call, const std::string& space = "som",
                         const std::string& method = "tocar") {
        return qs::CompileHostCall(sink, tables, unit, call, space, method);
    }
};

// Two arguments become three pushes: expression 0 for nome, the constant 1.0 for volume,
// expression 1 for repetir. CallHost then carries the argument count 3 in `a` and the signature's
// id 300 in `c`, not its table index 0.
TEST(HostBindingTest, LabelledArgumentsBindByNameAndEmitInParameterOrder) {
    CallFixture f;
    // som.tocar("passo", repetir: verdadeiro): volume comes from its default.
    qs::Expr call = f.Call({"", "repetir"}, {5, 4});
    ASSERT_EQ(f.Compile(call), 11);
    ASSERT_TRUE(f.sink.errors.empty());
    EXPECT_EQ(f.sink.checkedName, "som.tocar");
    ASSERT_EQ(f.sink.code.size(), 4u);
    EXPECT_EQ(f.sink.code[0].kind, "value");
    EXPECT_EQ(f.sink.code[0].expr, 0);
    EXPECT_EQ(f.sink.code[1].op, Op::PushReal);
    // The real travels as raw bits in the 32-bit operand, so it is copied back bytewise;
    // converting `c` to float would give the bit pattern's numeric value.
    float volume;
    std::memcpy(&volume, &f.sink.code[1].c, sizeof volume);
    EXPECT_EQ(volume, 1.0f);
    EXPECT_EQ(f.sink.code[2].kind, "value");
    EXPECT_EQ(f.sink.code[2].expr, 1);
    EXPECT_EQ(f.sink.code[3].op, Op::CallHost);
    EXPECT_EQ(f.sink.code[3].a, 3);
    EXPECT_EQ(f.sink.code[3].c, 300u);
}

// As written, repetir, nome and volume have indices 0, 1 and 2. The parameter order nome, volume,
// repetir therefore yields 1, 2, 0.
TEST(HostBindingTest, LabelsOutOfOrderAreCompiledInParameterOrder) {
    CallFixture f;
    qs::Expr call = f.Call({"repetir", "nome", "volume"}, {4, 5, 3});
    ASSERT_EQ(f.Compile(call), 11);
    ASSERT_EQ(f.sink.code.size(), 4u);
    EXPECT_EQ(f.sink.code[0].expr, 1);
    EXPECT_EQ(f.sink.code[1].expr, 2);
    EXPECT_EQ(f.sink.code[2].expr, 0);
}

// A call that cannot be bound gives type 0 and one error, yet its arguments are still compiled in
// written order, through CompileExpr because no parameter type applies. One "expr" per argument
// and nothing more proves that neither a default nor a CallHost was emitted.
TEST(HostBindingTest, BindingErrorsCompileEveryArgumentAndEmitNoCall) {
    struct Case {
        std::vector<std::string> labels;
        std::vector<std::int32_t> types;
        std::string message;
        std::string hint;
        // 10 is the second argument, the one at fault; 100 is the call itself, blamed when an
        // argument is absent or there are too many.
        std::uint32_t at;  // span begin of the report
    };
    // A trailing " =" marks the parameters that may be left out.
    const std::string hint = "os argumentos sao nome, volume =, repetir =";
    const std::vector<Case> cases = {
        {{"nome", ""}, {5, 3}, "depois de um argumento com nome, todos precisam de nome", "", 10},
        {{"", "altura"}, {5, 3}, "\"som.tocar\" nao tem um argumento chamado \"altura\"", hint, 10},
        {{"nome", "nome"}, {5, 5}, "o argumento \"nome\" foi dado duas vezes", "", 10},
        {{"volume"}, {3}, "\"som.tocar\" precisa do argumento \"nome\"", hint, 100},
        {{"", "", "", ""}, {5, 3, 4, 4}, "\"som.tocar\" espera 3 argumento(s) e recebeu 4", "", 100},
    };
    for (const Case& c : cases) {
        CallFixture f;
        qs::Expr call = f.Call(c.labels, c.types);
        EXPECT_EQ(f.Compile(call), 0) << c.message;
        ASSERT_EQ(f.sink.errors.size(), 1u) << c.message;
        EXPECT_EQ(f.sink.errors[0].message, c.message);
        EXPECT_EQ(f.sink.errors[0].hint, c.hint);
        EXPECT_EQ(f.sink.errors[0].span.begin, c.at) << c.message;
        ASSERT_EQ(f.sink.code.size(), c.types.size()) << c.message;
        for (std::size_t i = 0; i < f.sink.code.size(); ++i) {
            EXPECT_EQ(f.sink.code[i].kind, "expr");
            EXPECT_EQ(f.sink.code[i].expr, static_cast<std::int32_t>(i));
        }
    }
}

TEST(HostBindingTest, LabelsCompareWithoutAccents) {
    CallFixture f;
    qs::Expr call = f.Call({"nóme"}, {5});
    EXPECT_EQ(f.Compile(call), 11);
    EXPECT_TRUE(f.sink.errors.empty());
}

// A wrong type is milder than a failed binding: the error points at the second argument, but
// CallHost is still emitted and the result type 11 is returned.
TEST(HostBindingTest, WrongArgumentTypeIsReportedAndEmissionGoesOn) {
    CallFixture f;
    qs::Expr call = f.Call({"", ""}, {5, 2});  // volume given an inteiro
    EXPECT_EQ(f.Compile(call), 11);
    ASSERT_EQ(f.sink.errors.size(), 1u);
    EXPECT_EQ(f.sink.errors[0].message,
              "o argumento \"volume\" de \"som.tocar\" e real, e veio inteiro");
    EXPECT_EQ(f.sink.errors[0].span.begin, 10u);
    EXPECT_EQ(f.sink.code.back().op, Op::CallHost);
}

// A host value used as a function gets a message of its own, distinct from an unknown name. The
// member hint puts values before functions, hence largura before altura, and leaves out
// mapa.ambiente.hora, which sits one space deeper.
TEST(HostBindingTest, ValuesAndUnknownNamesAreNotFunctions) {
    CallFixture f;
    qs::Expr call = f.Call({}, {});
    EXPECT_EQ(f.Compile(call, "mapa", "largura"), 0);
    ASSERT_EQ(f.sink.errors.size(), 1u);
    EXPECT_EQ(f.sink.errors[0].message, "\"mapa.largura\" e um valor, e nao uma funcao");
    EXPECT_EQ(f.sink.errors[0].hint, "escreva \"mapa.largura\" sem os parenteses");

    EXPECT_EQ(f.Compile(call, "mapa", "voar"), 0);
    ASSERT_EQ(f.sink.errors.size(), 2u);
    EXPECT_EQ(f.sink.errors[1].message, "\"mapa\" nao tem \"voar\"");
    EXPECT_EQ(f.sink.errors[1].hint, "\"mapa\" tem largura, altura");
    EXPECT_TRUE(f.sink.code.empty());
}

// som.parar has hook bit 32 and the sink allows 16, so CheckHooks refuses. Unlike a binding error,
// this stops before the argument is compiled, as the empty code list shows.
TEST(HostBindingTest, HookRefusalYieldsNoType) {
    CallFixture f;
    f.sink.allowedHooks = 16;  // a cada tick: som.parar needs a cada quadro
    qs::Expr call = f.Call({""}, {11});
    EXPECT_EQ(f.Compile(call, "som", "parar"), 0);
    EXPECT_TRUE(f.sink.checkedWorld);
    EXPECT_TRUE(f.sink.code.empty());
}

TEST(HostBindingTest, HintsListParametersAndSpaceMembers) {
    qs::HostSignature none;
    EXPECT_EQ(qs::LabelHint(none), "");
    CallFixture f;
    EXPECT_EQ(qs::LabelHint(f.tables.signatures[1]), "os argumentos sao voz");
    EXPECT_EQ(qs::ApiHint("som", f.tables.hostValues, f.tables.hostFunctions),
              "\"som\" tem parar, tocar");
    EXPECT_EQ(qs::ApiHint("mapa.ambiente", f.tables.hostValues, f.tables.hostFunctions),
              "\"mapa.ambiente\" tem hora");
    EXPECT_EQ(qs::ApiHint("fisica", f.tables.hostValues, f.tables.hostFunctions), "");
}

// "a.b.c" adds "a", "a.b" and itself, while "mapa.ambiente" adds one entry because "mapa" is
// already there. The map holds the position in `names`: "a.b" is the fourth entry and so gets 3.
TEST(HostBindingTest, SpacesRegisterEveryDottedPrefixOnce) {
    qs::HostNameMap spaces;
    std::vector<std::string> names;
    qs::ApiSpace("mapa", spaces, names);
    qs::ApiSpace("mapa.ambiente", spaces, names);
    qs::ApiSpace("a.b.c", spaces, names);
    EXPECT_EQ(names, (std::vector<std::string>{"mapa", "mapa.ambiente", "a", "a.b", "a.b.c"}));
    EXPECT_EQ(spaces.at("a.b"), 3);
}

struct DefaultFixture {
    qs::TypeTable types;
    // ApiDefault puts the first number of a pair into `count` and the second into `integer`, so
    // MUSICA reads as 1 and 2.
    qs::EnumValueMap enums{{"EFEITOS", {1, 0}}, {"MUSICA", {1, 2}}};
    qs::Diagnostics diagnostics;
    qs::SourceFile file{"principal.qsl", "modulo x\n"};

    HostDefault Read(const std::string& text, std::int32_t type = 2) {
        return qs::ApiDefault(text, type, types, enums, "som.tocar", diagnostics, file);
    }
};

// "0.35" is read as a real although the fixture's usual type 2 is inteiro, whereas "60" needs the
// wanted type 3 to become one.
TEST(HostBindingTest, DefaultTextsOfEveryKind) {
    DefaultFixture f;
    EXPECT_EQ(f.Read("").kind, HostDefault::None);
    HostDefault yes = f.Read("verdadeiro");
    EXPECT_EQ(yes.kind, HostDefault::Logical);
    EXPECT_EQ(yes.integer, 1);
    EXPECT_EQ(f.Read("falso").integer, 0);
    HostDefault music = f.Read("MÚSICA");
    EXPECT_EQ(music.kind, HostDefault::EnumValue);
    EXPECT_EQ(music.count, 1);
    EXPECT_EQ(music.integer, 2);
    HostDefault body = f.Read("nenhum_corpo");
    EXPECT_EQ(body.kind, HostDefault::Handle);
    EXPECT_EQ(body.count, 1);
    HostDefault text = f.Read("\"passo\"");
    EXPECT_EQ(text.kind, HostDefault::Text);
    EXPECT_EQ(text.text, "passo");
    HostDefault real = f.Read("0.35");
    EXPECT_EQ(real.kind, HostDefault::Real);
    EXPECT_EQ(real.reals[0], 0.35f);
    HostDefault wantedReal = f.Read("60", 3);
    EXPECT_EQ(wantedReal.kind, HostDefault::Real);
    EXPECT_EQ(wantedReal.reals[0], 60.0f);
    HostDefault negative = f.Read("-12");
    EXPECT_EQ(negative.kind, HostDefault::Integer);
    EXPECT_EQ(negative.integer, -12);
    EXPECT_EQ(f.Read("+7").integer, 7);
    HostDefault up = f.Read("vetor3(0.0, 1.0, 0.0)");
    EXPECT_EQ(up.kind, HostDefault::Vector);
    EXPECT_EQ(up.count, 3);
    EXPECT_EQ(up.reals[1], 1.0f);
    HostDefault white = f.Read("cor(255.0,255.0 , 255.0, 128)");
    EXPECT_EQ(white.count, 4);
    EXPECT_EQ(white.reals[3], 128.0f);
    EXPECT_EQ(f.diagnostics.errors, 0u);
}

// The lowest value has a magnitude one above the highest, so it cannot be read as a positive
// 64-bit integer and then negated.
TEST(HostBindingTest, IntegerDefaultsAtTheEdgesOf64Bits) {
    DefaultFixture f;
    HostDefault top = f.Read("9223372036854775807");
    EXPECT_EQ(top.kind, HostDefault::Integer);
    EXPECT_EQ(top.integer, std::numeric_limits<std::int64_t>::max());
    HostDefault bottom = f.Read("-9223372036854775808");
    EXPECT_EQ(bottom.kind, HostDefault::Integer);
    EXPECT_EQ(bottom.integer, std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(f.diagnostics.errors, 0u);
    // One past either edge, and far past, would have wrapped into another number.
    for (const char* text :
         {"9223372036854775808", "-9223372036854775809", "18446744073709551617",
          "99999999999999999999999999"}) {
        // Fresh diagnostics keep items[0] this text's own. The third text is 2^64 + 1, which would
        // have wrapped to 1.
        DefaultFixture g;
        EXPECT_EQ(g.Read(text).kind, HostDefault::None) << text;
        ASSERT_EQ(g.diagnostics.items.size(), 1u) << text;
        EXPECT_EQ(g.diagnostics.items[0].message, "a API do mundo declara \"som.tocar\" e o valor "
                                                  "padrao \"" +
                                                      std::string(text) +
                                                      "\" passa do que cabe num inteiro");
    }
}

// Three failures are kept apart: text that is not a number, a form with an unknown name or wrong
// component count, and a component that cannot be read. "vetor2(1.0, )" has two components, the
// second empty, so it falls in the last group.
TEST(HostBindingTest, BadDefaultTextsAreTableFaults) {
    struct Case {
        const char* text;
        const char* problem;
    };
    const std::vector<Case> cases = {
        {"+", "nao e um numero"},
        {"12a", "nao e um numero"},
        {"1.5x", "nao e um numero"},
        {"e", "nao e um numero"},
        {"vetor3(0.0, 1.0)", "nao e um valor desta linguagem"},
        {"vetor4(0, 0, 0, 0)", "nao e um valor desta linguagem"},
        {"cor(1, 2, 3)", "nao e um valor desta linguagem"},
        {"vetor2(1.0, abc)", "tem um numero que nao se le"},
        {"vetor2(1.0, )", "tem um numero que nao se le"},
    };
    for (const Case& c : cases) {
        DefaultFixture f;
        EXPECT_EQ(f.Read(c.text).kind, HostDefault::None) << c.text;
        ASSERT_EQ(f.diagnostics.items.size(), 1u) << c.text;
        const qs::Diagnostic& d = f.diagnostics.items[0];
        EXPECT_EQ(d.message, "a API do mundo declara \"som.tocar\" e o valor padrao \"" +
                                 std::string(c.text) + "\" " + c.problem);
        EXPECT_EQ(d.hint, "defeito na tabela da API do host, e nao no script");
        EXPECT_EQ(d.file, "principal.qsl");
        // The faulty text comes from the host table and has no place in the script, so the report
        // is pinned to the start of the script file.
        EXPECT_EQ(d.line, 1u);
        EXPECT_EQ(d.column, 1u);
    }
}

TEST(HostBindingTest, TypeTextsParseOrReportOneTableFault) {
    qs::Unit unit;
    unit.file = qs::SourceFile("principal.qsl", "modulo x\n");
    qs::Diagnostics diagnostics;
    std::string resolvedName;
    // Gets the index of the parsed type in unit.types, so the type must already be stored in the
    // unit when this runs. Returning 0 says that the name is unknown.
    auto resolve = [&](std::int32_t node) -> std::int32_t {
        const qs::TypeRef& ref = unit.types[static_cast<std::size_t>(node)];
        resolvedName = ref.name;
        return ref.name == "Chao" ? 12 : 0;
    };
    EXPECT_EQ(qs::ApiType("", "x", unit, diagnostics, resolve), 1);
    EXPECT_EQ(qs::ApiType("Chao", "mapa.chao", unit, diagnostics, resolve), 12);
    EXPECT_EQ(resolvedName, "Chao");
    EXPECT_EQ(diagnostics.errors, 0u);

    EXPECT_EQ(qs::ApiType("Mar", "mapa.mar", unit, diagnostics, resolve), 0);
    ASSERT_EQ(diagnostics.items.size(), 1u);
    EXPECT_EQ(diagnostics.items[0].message,
              "a API do mundo declara \"mapa.mar\" e o tipo \"Mar\" nao foi reconhecido");

    // This text fails to parse, so the wording differs from that for an unknown name. The total
    // rises by just one, so the caller sees a single report however broken the text is.
    EXPECT_EQ(qs::ApiType("lista de ((", "mapa.x", unit, diagnostics, resolve), 0);
    ASSERT_EQ(diagnostics.items.size(), 2u);
    EXPECT_EQ(diagnostics.errors, 2u);
    EXPECT_EQ(diagnostics.items[1].message,
              "a API do mundo declara \"mapa.x\" e o tipo \"lista de ((\" nao existe nesta "
              "linguagem");
    EXPECT_EQ(diagnostics.items[1].file, "principal.qsl");
    // Parsing a type text must leave the unit's own file in place, since later reports take their
    // file name from it.
    EXPECT_EQ(unit.file.name, "principal.qsl");
}

TEST(HostBindingTest, OmittedArgumentsEmitTheirDefaults) {
    RecordingSink sink;
    auto emit = [&sink](const HostDefault& value, std::int32_t type = 7) {
        sink.code.clear();
        qs::EmitHostDefault(sink, value, type, Span{});
        return sink.code;
    };
    HostDefault none;
    auto code = emit(none, 7);
    ASSERT_EQ(code.size(), 1u);
    EXPECT_EQ(code[0].kind, "default");
    EXPECT_EQ(code[0].type, 7);

    // The lowest 64-bit value would not fit the 32-bit operand `c`; its arrival intact shows that
    // EmitInt carries integers in full.
    HostDefault integer;
    integer.kind = HostDefault::Integer;
    integer.integer = std::numeric_limits<std::int64_t>::min();
    code = emit(integer);
    ASSERT_EQ(code.size(), 1u);
    EXPECT_EQ(code[0].kind, "int");
    EXPECT_EQ(code[0].integer, std::numeric_limits<std::int64_t>::min());

    HostDefault logical;
    logical.kind = HostDefault::Logical;
    logical.integer = 1;
    EXPECT_EQ(emit(logical)[0].op, Op::PushBool);
    EXPECT_EQ(emit(logical)[0].a, 1);

    HostDefault text;
    text.kind = HostDefault::Text;
    text.text = "passo";
    code = emit(text);
    EXPECT_EQ(code[0].op, Op::PushText);
    EXPECT_EQ(sink.texts.at(code[0].c), "passo");

    HostDefault handle;
    handle.kind = HostDefault::Handle;
    handle.count = 2;
    code = emit(handle);
    EXPECT_EQ(code[0].op, Op::PushHandle);
    EXPECT_EQ(code[0].a, 2);
    EXPECT_EQ(code[0].c, 0u);

    // Components are pushed one by one and then joined by MakeVector, whose `a` says how many to
    // take. code[2] is therefore the third component.
    HostDefault vector;
    vector.kind = HostDefault::Vector;
    vector.count = 3;
    vector.reals[0] = 0.5f;
    vector.reals[2] = -2.0f;
    code = emit(vector);
    ASSERT_EQ(code.size(), 4u);
    float z;
    std::memcpy(&z, &code[2].c, sizeof z);
    EXPECT_EQ(z, -2.0f);
    EXPECT_EQ(code[3].op, Op::MakeVector);
    EXPECT_EQ(code[3].a, 3);

    // `count` goes to `b` and `integer` to `c`, which completes the path that starts at the pair
    // in the enum map.
    HostDefault value;
    value.kind = HostDefault::EnumValue;
    value.count = 1;
    value.integer = 2;
    code = emit(value);
    EXPECT_EQ(code[0].op, Op::PushEnum);
    EXPECT_EQ(code[0].b, 1);
    EXPECT_EQ(code[0].c, 2u);
}

}  // namespace
