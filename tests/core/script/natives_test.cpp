/*
 * Runs the script language's native functions without bytecode, by pushing arguments on a qs::Vm
 * stack and calling CallNativeAt. The fixture's Call does the stack work, and Shown turns the
 * outcome into text, either the result or "falha: " and the fault message, so most checks compare
 * one string. References are counted by hand: a native uses up those of its arguments, so a test
 * that needs a list or dictionary afterwards retains it before the call and drops it at the end.
 * TearDown demands an empty heap, which makes each fixture test a leak check for the success and
 * the fault paths.
 */
#include "core/script/natives.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/script/vm.h"

namespace qs = quorin::core::script;
using qs::Kind;
using qs::Native;
using qs::Value;

namespace {

// A machine with no code: natives run straight on its stack.
class Natives : public ::testing::Test {
protected:
    Natives() : vm(program) {}

    // Returns a new text whose single reference belongs to the caller, who passes it to a native
    // or a list, or drops it.
    Value Text(const std::string& text) { return Value::Ref(Kind::Texto, vm.heap.NewText(text)); }
    // Moves the items into a new list: NewList takes references of its own, so the caller's are
    // dropped here and the list ends up as the only owner of a fresh item.
    Value List(std::vector<Value> items) {
        Value list = vm.NewList(items.data(), static_cast<int>(items.size()));
        for (const Value& item : items) vm.heap.Drop(item);
        return list;
    }
    std::string Show(const Value& value) { return qs::ValueToText(vm.heap, value); }
    // A reference value's ref is an index into heap.objects; this gives access to items and
    // version, which the text form does not show.
    qs::HeapObject& Object(const Value& value) {
        return vm.heap.objects[static_cast<std::size_t>(value.ref)];
    }

    // Calls the native with `args` (their references move onto the stack).
    // Returns true and the result, or false with the fault message in `fault`.
    bool Call(Native native, std::vector<Value> args, Value& result) {
        // Clears the fault of an earlier call, so that a message read afterwards belongs to this
        // one.
        vm.fault = qs::FaultInfo{};
        for (const Value& arg : args) vm.stack.push_back(arg);
        // The depth before the arguments were pushed. With two arguments on a stack of depth 0 the
        // size is 2, and before is 0.
        std::size_t before = vm.stack.size() - args.size();
        bool ok = vm.CallNativeAt(native, args.size());
        result = Value();
        // A native without a result leaves the stack at its old depth, and result then stays the
        // Nada value set above.
        if (ok && vm.stack.size() > before) {
            result = vm.stack.back();
            vm.stack.pop_back();
        }
        // Holds after a fault as well: a failing native must also take its arguments off the
        // stack.
        EXPECT_EQ(vm.stack.size(), before);
        return ok;
    }
    // The result's text; the fault message after a failure.
    std::string Shown(Native native, std::vector<Value> args) {
        Value result;
        if (!Call(native, std::move(args), result)) return "falha: " + vm.fault.message;
        std::string text = result.kind == Kind::Nada ? "nada" : Show(result);
        // Call took the result off the stack, so its reference now belongs to this method and has
        // to be released after the text is made.
        vm.heap.Drop(result);
        return text;
    }
    void TearDown() override { EXPECT_EQ(vm.heap.live, 0u) << "an object leaked"; }

    // Must stay declared before vm: members are constructed in declaration order, and vm is built
    // from program.
    qs::Program program;
    qs::Vm vm;
};

Value I(std::int64_t v) { return Value::Integer(v); }
Value R(float v) { return Value::RealOf(v); }
Value V2(float x, float y) { return Value::Vector(Kind::Vetor2, x, y); }
Value V3(float x, float y, float z) { return Value::Vector(Kind::Vetor3, x, y, z); }

constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

}  // namespace

TEST_F(Natives, ConversionsAndTexts) {
    // Conversion cuts toward zero, so -2.7 gives -2 and not -3. 1e19 and NaN have no int64
    // counterpart and fault instead of being cast, which would be undefined in C++.
    EXPECT_EQ(Shown(Native::Inteiro, {R(-2.7f)}), "-2");
    EXPECT_EQ(Shown(Native::Inteiro, {R(2.9f)}), "2");
    EXPECT_EQ(Shown(Native::Inteiro, {R(1e19f)}), "falha: este real nao cabe num inteiro");
    EXPECT_EQ(Shown(Native::Inteiro, {R(std::nanf(""))}), "falha: este real nao cabe num inteiro");
    EXPECT_EQ(Shown(Native::Real, {I(3)}), "3");

    struct Case {
        const char* text;
        const char* expected;
    };
    // The second argument, -1, is the fallback, so an expected "-1" means the text was rejected.
    // Spaces, trailing letters and a lone sign are rejected, while a leading plus is accepted. The
    // most negative int64 also yields the fallback, although its positive neighbour
    // 9223372036854775807 is read.
    const Case integers[] = {{"+12", "12"},
                             {" 12", "-1"},
                             {"12a", "-1"},
                             {"", "-1"},
                             {"-", "-1"},
                             {"9223372036854775807", "9223372036854775807"},
                             {"-9223372036854775808", "-1"},
                             {"-45", "-45"}};
    for (const Case& c : integers) {
        EXPECT_EQ(Shown(Native::InteiroDeTexto, {Text(c.text), I(-1)}), c.expected) << c.text;
    }
    // The decimal mark is a point, so "1,5" falls back; "1e39" is well formed but too large for a
    // float and falls back as well.
    const Case reals[] = {
        {"1,5", "-1"}, {"2.5e3", "2500"}, {"", "-1"}, {"1e39", "-1"}, {"-0.25", "-0.25"}};
    for (const Case& c : reals) {
        EXPECT_EQ(Shown(Native::RealDeTexto, {Text(c.text), R(-1)}), c.expected) << c.text;
    }

    EXPECT_EQ(Shown(Native::Formatar, {Text("{} e {}"), I(1), Value::Logical(true)}),
              "1 e verdadeiro");
    // Only the exact pair {} takes a value. A lone brace is copied as it is.
    EXPECT_EQ(Shown(Native::Formatar, {Text("{}{"), I(5)}), "5{");
    // "{x}" is plain text too, and the 5 that no {} asks for is ignored without a fault; only too
    // few values are an error.
    EXPECT_EQ(Shown(Native::Formatar, {Text("} {x}"), I(5)}), "} {x}");
    EXPECT_EQ(Shown(Native::Formatar, {Text("{}")}),
              "falha: faltam valores para \"formatar\": o modelo pede mais do que foi passado");

    // Length counts characters and not bytes: in UTF-8 this word takes 6 bytes, two each for the
    // c-cedilla and the a-tilde.
    EXPECT_EQ(Shown(Native::TamanhoTexto, {Text("ação")}), "4");
    EXPECT_EQ(Shown(Native::ContemTexto, {Text("abc"), Text("")}), "verdadeiro");
    EXPECT_EQ(Shown(Native::ContemTexto, {Text("abc"), Text("cd")}), "falso");
    // Neighbouring separators keep the empty piece between them, while an empty separator returns
    // the whole text as one piece.
    EXPECT_EQ(Shown(Native::Dividir, {Text("a,,b"), Text(",")}), "[a, , b]");
    EXPECT_EQ(Shown(Native::Dividir, {Text("abc"), Text("")}), "[abc]");
    EXPECT_EQ(Shown(Native::Dividir, {Text(""), Text(",")}), "[]");  // one empty text
    // An empty list and a list with one empty text both print as "[]", so the item count has to be
    // read from the object itself.
    Value parts;
    ASSERT_TRUE(Call(Native::Dividir, {Text(""), Text(",")}, parts));
    EXPECT_EQ(Object(parts).items.size(), 1u);
    vm.heap.Drop(parts);

    std::string printed;
    vm.output = [&printed](const std::string& text) { printed += text; };
    EXPECT_EQ(Shown(Native::Escreva, {Text("ola")}), "nada");
    EXPECT_EQ(printed, "ola");
}

TEST_F(Natives, ListMethods) {
    Value list = List({I(1), I(2)});
    vm.heap.Retain(list);
    // Position 2 equals the size and appends. Inserting accepts 0 to the size, while removing
    // accepts only 0 to the size minus one, which is why 3 fails below on a list of three.
    EXPECT_EQ(Shown(Native::ListaInserir, {list, I(2), Text("x")}), "nada");
    EXPECT_EQ(Show(list), "[1, 2, x]");
    vm.heap.Retain(list);
    EXPECT_EQ(Shown(Native::ListaInserir, {list, I(4), I(0)}),
              "falha: a lista tem 3 itens e a posicao pedida foi 4");
    vm.heap.Retain(list);
    EXPECT_EQ(Shown(Native::ListaRemover, {list, I(3)}),
              "falha: a lista tem 3 itens e a posicao pedida foi 3");
    vm.heap.Retain(list);
    EXPECT_EQ(Shown(Native::ListaRemover, {list, I(2)}), "nada");
    vm.heap.Retain(list);
    EXPECT_EQ(Shown(Native::ListaAdicionar, {list, I(2)}), "nada");
    vm.heap.Retain(list);
    // The list is [1, 2, 2] here. The search reports the first match, at 1, and removing by value
    // takes out just one of the two.
    EXPECT_EQ(Shown(Native::ListaPosicaoDe, {list, I(2)}), "1");
    vm.heap.Retain(list);
    EXPECT_EQ(Shown(Native::ListaRemoverValor, {list, I(2)}), "verdadeiro");
    vm.heap.Retain(list);
    EXPECT_EQ(Shown(Native::ListaRemoverValor, {list, I(9)}), "falso");
    vm.heap.Retain(list);
    EXPECT_EQ(Shown(Native::ContemLista, {list, I(2)}), "verdadeiro");
    EXPECT_EQ(Show(list), "[1, 2]");
    // inserir, remover, adicionar, remover_valor: four changes of structure.
    vm.heap.Retain(list);
    // The two calls that faulted and the removal of the absent 9 do not count, so the version
    // moves only when the structure really changed.
    EXPECT_EQ(Shown(Native::ListaVersao, {list}), "4");
    vm.heap.Retain(list);
    EXPECT_EQ(Shown(Native::ListaLimpar, {list}), "nada");
    vm.heap.Retain(list);
    EXPECT_EQ(Shown(Native::TamanhoLista, {list}), "0");
    vm.heap.Drop(list);

    Value one = List({Text("a")});
    // This call gets the only reference to the list, so the fault path itself has to free it
    // together with the text inside.
    EXPECT_EQ(Shown(Native::ListaInserir, {one, I(-1), I(0)}),
              "falha: a lista tem 1 item e a posicao pedida foi -1");

    // A stable sort: the two equal reals keep their first order.
    Value reals = List({R(2), R(1), R(2), R(0)});
    vm.heap.Retain(reals);
    EXPECT_EQ(Shown(Native::ListaOrdenar, {reals}), "nada");
    EXPECT_EQ(Show(reals), "[0, 1, 2, 2]");
    vm.heap.Retain(reals);
    EXPECT_EQ(Shown(Native::ListaInverter, {reals}), "nada");
    EXPECT_EQ(Show(reals), "[2, 2, 1, 0]");
    vm.heap.Drop(reals);

    Value texts = List({Text("b"), Text("a")});
    vm.heap.Retain(texts);
    EXPECT_EQ(Shown(Native::ListaOrdenar, {texts}), "nada");
    EXPECT_EQ(Show(texts), "[a, b]");
    vm.heap.Drop(texts);
}

TEST_F(Natives, DictionaryMethods) {
    Value dict = Value::Ref(Kind::Dicionario, vm.heap.NewDict());
    // The keys go in as 3, 1, 2 to show that listing them follows key order and not insertion
    // order.
    for (std::int64_t key : {3, 1, 2}) {
        vm.heap.Retain(dict);
        EXPECT_EQ(Shown(Native::DicionarioDefinir, {dict, I(key), Text("v" + std::to_string(key))}),
                  "nada");
    }
    EXPECT_EQ(Object(dict).version, 3u);
    vm.heap.Retain(dict);
    EXPECT_EQ(Shown(Native::DicionarioDefinir, {dict, I(2), Text("novo")}), "nada");
    // Replacing the value of a present key leaves the version alone, since the set of keys is the
    // same.
    EXPECT_EQ(Object(dict).version, 3u);
    vm.heap.Retain(dict);
    EXPECT_EQ(Shown(Native::DicionarioChaves, {dict}), "[1, 2, 3]");
    vm.heap.Retain(dict);
    EXPECT_EQ(Shown(Native::DicionarioValores, {dict}), "[v1, novo, v3]");
    vm.heap.Retain(dict);
    EXPECT_EQ(Shown(Native::DicionarioObter, {dict, I(9), Text("padrao")}), "padrao");
    vm.heap.Retain(dict);
    // The unused default text still has to be released by the native, or TearDown would find it
    // alive.
    EXPECT_EQ(Shown(Native::DicionarioObter, {dict, I(1), Text("padrao")}), "v1");
    vm.heap.Retain(dict);
    EXPECT_EQ(Shown(Native::ContemDicionario, {dict, I(3)}), "verdadeiro");
    vm.heap.Retain(dict);
    EXPECT_EQ(Shown(Native::DicionarioRemover, {dict, I(3)}), "verdadeiro");
    vm.heap.Retain(dict);
    EXPECT_EQ(Shown(Native::DicionarioRemover, {dict, I(3)}), "falso");
    vm.heap.Retain(dict);
    EXPECT_EQ(Shown(Native::TamanhoDicionario, {dict}), "2");
    vm.heap.Retain(dict);
    EXPECT_EQ(Shown(Native::DicionarioLimpar, {dict}), "nada");
    EXPECT_EQ(Show(dict), "[]");
    vm.heap.Drop(dict);
}

TEST_F(Natives, DeepCopiesStopAtSixtyFiveLevels) {
    // The copied list and 64 lists inside it, one in the other.
    auto chain = [this](bool innermostHoldsOne) {
        // The loop wraps this list 64 times, which makes 65 lists. With an empty innermost list
        // the copy succeeds; an integer inside it sits one level deeper, and the same copy fails.
        Value inner = innermostHoldsOne ? List({I(1)}) : List({});
        for (int i = 0; i < 64; ++i) inner = List({inner});
        return inner;
    };
    Value shallow = chain(false);
    vm.heap.Retain(shallow);
    std::string before = Show(shallow);
    Value copy;
    ASSERT_TRUE(Call(Native::CopiarLista, {shallow}, copy));
    EXPECT_NE(copy.ref, shallow.ref);
    // Dropping the copy first and printing the source afterwards shows that the two share no
    // reference that was counted once.
    vm.heap.Drop(copy);
    EXPECT_EQ(Show(shallow), before);
    vm.heap.Drop(shallow);

    Value deep = chain(true);
    EXPECT_EQ(Shown(Native::CopiarLista, {deep}),
              "falha: esta estrutura e funda demais para copiar; talvez ela contenha a si mesma");

    // A list that holds itself.
    Value self = List({});
    // This reference is for the item that points back to the list; push_back does not count it by
    // itself.
    vm.heap.Retain(self);
    Object(self).items.push_back(self);
    vm.heap.Retain(self);
    EXPECT_EQ(Shown(Native::CopiarLista, {self}),
              "falha: esta estrutura e funda demais para copiar; talvez ela contenha a si mesma");
    // Reference counting cannot free a list that holds itself, so the test breaks the cycle by
    // hand. The item is saved, the list emptied, and only then are both references dropped, so
    // that the list is already empty when it is freed.
    Value held = Object(self).items[0];
    Object(self).items.clear();
    vm.heap.Drop(held);
    vm.heap.Drop(self);
}

TEST_F(Natives, NumbersAndTheirFaults) {
    EXPECT_EQ(Shown(Native::AbsInteiro, {I(-kMax)}), "9223372036854775807");
    // The lowest int64 has no positive counterpart, as its magnitude is one more than the highest.
    EXPECT_EQ(Shown(Native::AbsInteiro, {I(kMin)}),
              "falha: a conta passou do que cabe num inteiro");
    EXPECT_EQ(Shown(Native::Piso, {R(-0.5f)}), "-1");
    Value zero;
    ASSERT_TRUE(Call(Native::Teto, {R(-0.5f)}, zero));
    // Reads the sign bit directly, because a negative zero is written as "0" and the text would
    // hide the difference.
    EXPECT_TRUE(zero.real == 0.0f && std::signbit(zero.real));
    EXPECT_EQ(Shown(Native::Arredondar, {R(2.5f)}), "3");
    EXPECT_EQ(Shown(Native::Arredondar, {R(-2.5f)}), "-3");
    // This is the largest float below one half. Adding 0.5 in float arithmetic rounds up to 1, so
    // floor(x + 0.5) would wrongly give 1.
    EXPECT_EQ(Shown(Native::Arredondar, {R(0.49999997f)}), "0");
    ASSERT_TRUE(Call(Native::Raiz, {R(-0.0f)}, zero));
    EXPECT_TRUE(zero.real == 0.0f && std::signbit(zero.real));
    EXPECT_EQ(Shown(Native::Raiz, {R(-1)}),
              "falha: \"raiz\" de um numero negativo nao existe nos reais");
    EXPECT_EQ(Shown(Native::Log, {R(0)}), "falha: \"log\" so existe para numeros maiores que zero");
    EXPECT_EQ(Shown(Native::ArcoSeno, {R(1.5f)}), "falha: \"arco_seno\" so existe entre -1 e 1");
    EXPECT_EQ(Shown(Native::ArcoCosseno, {R(-2)}),
              "falha: \"arco_cosseno\" so existe entre -1 e 1");
    EXPECT_EQ(Shown(Native::Exp, {R(100)}), "falha: o resultado de \"exp\" nao cabe num real");
    EXPECT_EQ(Shown(Native::Potencia, {R(2), R(10)}), "1024");
    EXPECT_EQ(Shown(Native::Seno, {R(0)}), "0");
    EXPECT_EQ(Shown(Native::MaiorReal, {R(std::nanf("")), R(1)}), "1");
    EXPECT_EQ(Shown(Native::MenorInteiro, {I(4), I(-3)}), "-3");
    // The bounds are reversed here and the upper one wins: 5 is first raised to 10 and then cut to
    // 2.
    EXPECT_EQ(Shown(Native::LimitarInteiro, {I(5), I(10), I(2)}), "2");
    EXPECT_EQ(Shown(Native::LimitarReal, {R(std::nanf("")), R(0), R(1)}), "NaN");
    EXPECT_EQ(Shown(Native::InterpolarReal, {R(0), R(10), R(0.25f)}), "2.5");
    EXPECT_EQ(Shown(Native::InterpolarVetor2, {V2(0, 0), V2(2, 4), R(0.5f)}), "vetor2(1, 2)");
    EXPECT_EQ(Shown(Native::Distancia3, {V3(0, 0, 0), V3(2, 3, 6)}), "7");
    // Height is left out: x and z differ by 3 and 4, which gives 5, whereas the 9 in y would make
    // it about 10.3.
    EXPECT_EQ(Shown(Native::DistanciaPlana, {V3(0, 9, 0), V3(3, 0, 4)}), "5");
    // Both components fit a float, but the distance of about 4.2e38 is above the largest one, near
    // 3.4e38.
    EXPECT_EQ(Shown(Native::Distancia2, {V2(0, 0), V2(3e38f, 3e38f)}),
              "falha: o resultado de \"distancia\" nao cabe num real");
    EXPECT_EQ(Shown(Native::Normalizar2, {V2(3, 4)}), "vetor2(0.6, 0.8)");
    // The zero vector has no direction and comes back unchanged instead of being divided by its
    // length of 0.
    EXPECT_EQ(Shown(Native::Normalizar3, {V3(0, 0, 0)}), "vetor3(0, 0, 0)");
    EXPECT_EQ(Shown(Native::Comprimento3, {V3(2, 3, 6)}), "7");
}

TEST_F(Natives, RandomDraws) {
    vm.SeedRandom(0, 0);
    std::uint64_t state = vm.randomState;
    EXPECT_EQ(Shown(Native::AleatorioInteiro, {I(5), I(5)}), "5");
    // Equal bounds leave no choice, yet the generator still advances. Reversed bounds return the
    // first argument and leave the state alone.
    EXPECT_NE(vm.randomState, state);
    state = vm.randomState;
    EXPECT_EQ(Shown(Native::AleatorioInteiro, {I(5), I(4)}), "5");
    EXPECT_EQ(vm.randomState, state);
    Value drawn;
    // The widest range accepted: 0 to 4294967294 holds 2^32 - 1 values, and one more is refused.
    // For kMin to kMax the plain difference would overflow int64, and it must still be refused.
    ASSERT_TRUE(Call(Native::AleatorioInteiro, {I(0), I(4294967294)}, drawn));
    EXPECT_NE(vm.randomState, state);
    const char* wide = "falha: \"aleatorio\" nao cobre um intervalo maior que 4 bilhoes";
    EXPECT_EQ(Shown(Native::AleatorioInteiro, {I(0), I(4294967295)}), wide);
    EXPECT_EQ(Shown(Native::AleatorioInteiro, {I(kMin), I(kMax)}), wide);

    // The same seed gives the same draws; each real lies in [0, 1).
    auto draws = [this](std::uint64_t a, std::uint64_t b) {
        vm.SeedRandom(a, b);
        std::vector<float> out;
        for (int i = 0; i < 1000; ++i) {
            Value r;
            EXPECT_TRUE(Call(Native::Aleatorio, {}, r));
            EXPECT_GE(r.real, 0.0f);
            EXPECT_LT(r.real, 1.0f);
            out.push_back(r.real);
        }
        return out;
    };
    // The two seed words can be swapped without changing the sequence, though changing one of them
    // does alter it.
    EXPECT_EQ(draws(7, 9), draws(9, 7));
    EXPECT_NE(draws(7, 9), draws(7, 10));

    // First draw after SeedRandom(0, 0), computed by hand from the state.
    vm.SeedRandom(0, 0);
    std::uint64_t s = vm.randomState;
    // This is the PCG32 output step: the state is folded down to 32 bits, which are then rotated
    // by the amount in its top five bits.
    auto x = static_cast<std::uint32_t>(((s >> 18) ^ s) >> 27);
    auto rot = static_cast<std::uint32_t>(s >> 59);
    // The mask matters when rot is 0, since shifting a 32-bit value by 32 is undefined; it turns
    // the shift into 0 and leaves x as it was.
    std::uint32_t expected = (x >> rot) | (x << ((32 - rot) & 31));
    Value r;
    ASSERT_TRUE(Call(Native::AleatorioReal, {R(10), R(20)}, r));
    // Only the top 24 bits are used, as many as a float's mantissa holds. The largest fraction is
    // therefore (2^24 - 1) / 2^24, exactly representable and below 1.
    EXPECT_EQ(r.real, static_cast<float>(expected >> 8) * 0x1p-24f * 10.0f + 10.0f);
    // The output comes from the state before the step; the state then moves on with wrapping
    // 64-bit arithmetic.
    EXPECT_EQ(vm.randomState, s * 6364136223846793005ull + 11);
}

TEST(NativeNames, TableAndOutOfRange) {
    EXPECT_STREQ(qs::NativeName(Native::Escreva), "escreva");
    EXPECT_STREQ(qs::NativeName(Native::DistanciaPlana), "distancia_plana");
    EXPECT_STREQ(qs::NativeName(Native::AleatorioReal), "aleatorio_real");
    EXPECT_STREQ(qs::NativeName(static_cast<Native>(68)), "?");
}
