// Script programs whose printed results and faults the language fixes
// exactly: arithmetic and its faults, real rounding and the text of reals,
// logic, loops, texts, lists, dictionaries, copies, the natives, the random
// generator, call depth and the instruction budget. Every program runs with
// the fused steps on and off, and the heap must end as it began.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "compiler_support.h"
#include "core/foundation/libm.h"
#include "core/script/number.h"

namespace qs = quorin::core::script;
using quorin::test::script::CompileText;
using quorin::test::script::HeapProblem;

namespace {

// RunProgram seeds the machine with this pair, and the random test seeds its reference generator
// with the same pair, so both sides of that comparison start from one state.
constexpr std::uint64_t kSeedA = 1;
constexpr std::uint64_t kSeedB = 2;

// What one run left behind, filled in stages. After a refused compilation only the compile flag
// and the diagnostics mean anything. After a failed start the fault and the heap check are set
// too, while ok stays false and both counts stay zero.
struct Outcome {
    bool compiled = false;
    bool ok = false;
    std::string output;
    std::string fault;
    std::string diagnostics;
    std::string heap;            // empty when the heap holds exactly what is reachable
    std::int64_t liveDelta = 0;  // heap objects alive after the hook minus before it
    // Read once after the last run. The machine starts its count again for each run, so with two
    // runs this is the cost of the second alone, not a total.
    std::uint64_t executed = 0;
};

// Compiles `source`, starts the machine and runs `hook` `runs` times, stopping
// at a fault; a fault of the global initialiser is reported as the run's fault.
Outcome RunProgram(const std::string& source, qs::HookKind hook, bool fuse, int runs = 1) {
    Outcome out;
    auto compiled = CompileText(source);
    out.compiled = compiled.ok;
    out.diagnostics = compiled.diagnostics.Describe();
    // The machine below needs a finished program, so a refused source leaves here with its
    // diagnostics and the caller must look at the compile flag first.
    if (!compiled.ok) return out;
    qs::Vm vm(compiled.program);
    // Set before Start, because the global initialiser runs instructions as well and must run in
    // the chosen mode.
    vm.fuseSteps = fuse;
    // The callback writes through a reference to the outcome. The outcome is declared before the
    // machine and so outlives it, which keeps the reference valid for every call the machine can
    // make.
    vm.output = [&out](const std::string& line) { out.output += line + "\n"; };
    vm.SeedRandom(kSeedA, kSeedB);
    // Global initial values are computed here, and they can fault. No hook runs after that:
    // liveDelta keeps its zero, so Check can still compare it with a case that expects no leak.
    if (!vm.Start()) {
        out.fault = vm.DescribeFault();
        out.heap = HeapProblem(vm);
        return out;
    }
    // The baseline is taken after the start so that lists and records owned by globals are already
    // counted. The later difference then shows only what the hook runs added or released.
    std::uint64_t live = vm.heap.live;
    // "a cada tick" receives the length of the tick.
    qs::Value step = qs::Value::RealOf(0.05f);
    // The tick length is handed over in every case, but the count says whether the machine should
    // take it: one argument for the tick hook, none for any other.
    int count = hook == qs::HookKind::CadaTick ? 1 : 0;
    for (int i = 0; i < runs; ++i) {
        // The flag holds the result of the last run made, because the loop ends at the first
        // fault. With zero runs it would keep its initial false.
        out.ok = vm.RunHook(hook, &step, count);
        if (!out.ok) break;
    }
    // After a run that succeeded this text is empty, which is why Check can compare it with the
    // empty fault of a case that only prints.
    out.fault = vm.DescribeFault();
    out.executed = vm.executed;
    // Both counts are unsigned, so each is turned into a signed number before subtracting. A run
    // that releases more than it creates, say 3 objects left out of 5, then gives -2 and not a
    // huge positive number.
    out.liveDelta = static_cast<std::int64_t>(vm.heap.live) - static_cast<std::int64_t>(live);
    // The heap is inspected while the machine still exists, since what its globals hold counts as
    // reachable.
    out.heap = HeapProblem(vm);
    return out;
}

// One program with everything it must do. An empty fault means that the run has to succeed. The
// name is a bare pointer, so it must point to text that outlives the case, such as a string
// literal.
struct Case {
    const char* name;
    std::string source;
    std::string output;
    std::string fault;  // "t.qsl:<line>: erro: <message>", empty when the run succeeds
    qs::HookKind hook = qs::HookKind::Iniciar;
    // Check expects exactly this many extra live objects and, when it is not zero, leaves out the
    // reachability check, which a structure kept alive only by itself could not pass.
    int leaked = 0;  // objects a structure that reaches itself keeps alive by design
};

// Builds a case that must succeed. The hook stays "ao iniciar" and the leak count stays zero, so a
// test that needs another hook or a leak changes the returned case before checking it.
Case Prints(const char* name, std::string source, std::string output) {
    Case c;
    c.name = name;
    c.source = std::move(source);
    c.output = std::move(output);
    return c;
}

// The output given here is what the program prints before it stops. Check compares it as well, so
// a fault that comes too early or too late is noticed even when its message is right.
Case Faults(const char* name, std::string source, std::string output, std::string fault) {
    Case c = Prints(name, std::move(source), std::move(output));
    c.fault = std::move(fault);
    return c;
}

// Runs one case in both modes against a single set of expectations, which also forces the two
// modes to agree with each other. The ASSERT on compilation returns from this function only, so a
// loop over cases in the caller goes on to the next case.
void Check(const Case& c) {
    for (bool fuse : {true, false}) {
        Outcome ran = RunProgram(c.source, c.hook, fuse);
        const std::string where = std::string(c.name) + (fuse ? " (fused)" : " (step by step)");
        ASSERT_TRUE(ran.compiled) << where << "\n" << ran.diagnostics;
        EXPECT_EQ(ran.output, c.output) << where;
        EXPECT_EQ(ran.fault, c.fault) << where;
        // Whether the run should succeed is derived from the expected fault, so a case cannot
        // state the two inconsistently.
        EXPECT_EQ(ran.ok, c.fault.empty()) << where;
        if (c.leaked == 0) {
            EXPECT_EQ(ran.heap, "") << where;
        }
        // This is checked for leaking cases too: a deliberate leak must have exactly the stated
        // size, neither more nor less.
        EXPECT_EQ(ran.liveDelta, c.leaked) << where;
    }
}

// A module whose "ao iniciar" hook holds `body`; the body starts on line 3,
// or later by the lines of `before`.
std::string Start(const std::string& body, const std::string& before = "") {
    return "modulo M\n" + before + "ao iniciar\n" + body + "fim\n";
}

// Same line count as Start, because the hook header also takes one line. A case built on this must
// also set its hook to CadaTick: the default is "ao iniciar", which this module lacks, and running
// an absent hook does nothing and succeeds.
std::string Tick(const std::string& body, const std::string& before = "") {
    return "modulo M\n" + before + "a cada tick(passo: real)\n" + body + "fim\n";
}

// Builds the full fault text as DescribeFault gives it, for example "t.qsl:4: erro: divisao por
// zero".
std::string At(int line, const std::string& message) {
    return "t.qsl:" + std::to_string(line) + ": erro: " + message;
}

// One expression whose text form the run prints, and that text.
struct Shown {
    std::string expr;
    std::string text;
};

// A program that prints texto(expr) of each entry, one per line, after `setup`.
Case PrintsEach(const char* name, const std::vector<Shown>& shown, const std::string& setup = "",
                const std::string& before = "") {
    // The setup and all the prints share one hook body, so entries run in order and an entry with
    // an effect is visible to those after it. The sorting test uses this by removing a value
    // between two prints of the same list.
    std::string body = setup;
    std::string output;
    for (const Shown& s : shown) {
        body += "escreva(texto(" + s.expr + "))\n";
        output += s.text + "\n";
    }
    return Prints(name, Start(body, before), output);
}

// Used where the expected number comes from a C++ computation. The text then goes through the
// language's own formatter, so such an entry checks the value, while the format itself is fixed by
// the cases that spell out their text.
std::string R(float value) { return qs::RealToText(value); }

// The generator as the language defines it: PCG32 with SplitMix64 seeding.
struct Pcg32 {
    std::uint64_t state = 0;
    std::uint64_t increment = 1;
    std::uint64_t mixed = 0;  // the seed after the SplitMix64 finaliser

    // The two seeds are added before mixing, so Seed(1, 2) and Seed(2, 1) give the same stream.
    // All the arithmetic is unsigned and wraps modulo 2^64, which the mixing relies on.
    void Seed(std::uint64_t a, std::uint64_t b) {
        increment = 11;
        std::uint64_t z = a + b + 0x9E3779B97F4A7C15ull;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        mixed = z;
        // This folds two steps of the generator into one. With m the multiplier that Draw writes
        // in decimal, it equals (z + 11) * m + 11 modulo 2^64, where 11 is the increment set
        // above. Another increment would therefore need another added constant here.
        state = z * 0x5851F42D4C957F2Dull + 0xCB857DF24A6C76FAull;
    }
    // Takes its 32 bits from the state as it was on entry and only then advances it, so the first
    // draw after Seed depends on the seeded state itself.
    std::uint32_t Draw() {
        std::uint64_t s = state;
        auto x = static_cast<std::uint32_t>(((s >> 18) ^ s) >> 27);
        // The top five bits of the state choose the rotation, so it lies between 0 and 31.
        auto r = static_cast<unsigned>(s >> 59);
        // Rotates right by r. Without the mask a rotation of 0 would shift a 32-bit value left by
        // 32, which C++ leaves undefined. With it, r = 0 gives x | x, which is x.
        std::uint32_t out = (x >> r) | (x << ((32u - r) & 31u));
        // An odd increment is needed for the state to pass through all 2^64 values before
        // repeating. Seed leaves 11, which is odd already, so the stream is not altered here.
        increment |= 1;
        state = s * 6364136223846793005ull + increment;
        return out;
    }
    // Keeps the upper 24 bits because a float holds 24 bits exactly, so nothing is rounded. The
    // result lies in [0, 1): the largest is 16777215 / 16777216, which stays below one.
    float Unit() { return static_cast<float>(Draw() >> 8) * 0x1p-24f; }
    // Both ends are included. The span must be at most 4294967294; one more would make the 32-bit
    // width below zero and the remainder a division by zero. The script's own function faults at
    // that point, as the test of random faults checks.
    std::int64_t Between(std::int64_t from, std::int64_t to) {
        // A reversed range answers its first bound without drawing, so the state does not move:
        // Between(5, 4) is 5 and costs nothing. Between(5, 5) also gives 5 but has width 1 and
        // does use a draw, which shifts every later result.
        if (to < from) {
            increment |= 1;
            return from;
        }
        // Subtracts as unsigned numbers because the signed difference of two distant bounds could
        // overflow. From the lowest integer to the lowest plus 4294967294 this still gives the
        // right width, 4294967295.
        auto width = static_cast<std::uint32_t>(static_cast<std::uint64_t>(to) -
                                                static_cast<std::uint64_t>(from) + 1);
        // The lowest draws are thrown away so that the rest divides evenly. For width 6, 2^32 % 6
        // is 4: draws 0 to 3 are rejected, and the 4294967292 left give each remainder equally
        // often. Rejected draws still advance the state, so skipping this step would change the
        // stream as well as the odds.
        std::uint32_t threshold = static_cast<std::uint32_t>((std::uint64_t{1} << 32) % width);
        std::uint32_t x = Draw();
        while (x < threshold) x = Draw();
        return from + static_cast<std::int64_t>(x % width);
    }
    // The order of the float operations decides the last digit of the result, so width, product
    // and sum are separate steps. The bounds may be reversed: from 4 to 2 the width is -2 and
    // results run from 4 down towards 2.
    float Real(float from, float to) {
        float u = Unit();
        float width = to - from;
        float scaled = u * width;
        return scaled + from;
    }
};

// One message serves every integer overflow: sums, differences, products, negation, division, abs
// and the step of a counting loop.
const char* const kOverflow = "a conta passou do que cabe num inteiro";

}  // namespace

// The lowest integer is written as -9223372036854775807 - 1 because its digits alone do not fit an
// integer literal; the test of refused programs covers that. Products such as -4611686018427387904
// * 2 reach exactly -2^63 and must not fault.
TEST(Conformance, IntegerArithmetic) {
    // Some results pin down grouping: 100 / 10 / 5 is 2 only when read from the left, and 7 % 4 *
    // 2 is 6 because both operators bind equally. The lowest integer % -1 must give 0, although
    // the matching C++ expression is undefined. A leading zero does not mean octal, so 0123 is
    // 123.
    const Case cases[] = {
        Prints(
            "division rounds towards zero and the remainder takes the dividend's sign",
            Start("escreva(texto(7 / 2) + \" \" + texto(-7 / 2) + \" \" + texto(7 / -2) + \" \" + "
                  "texto(-7 / -2))\n"
                  "escreva(texto(7 % 2) + \" \" + texto(-7 % 2) + \" \" + texto(7 % -2) + \" \" + "
                  "texto(-7 % -2))\n"
                  "escreva(texto(100 / 10 / 5) + \" \" + texto(7 % 4 * 2) + \" \" + "
                  "texto(2 + 3 * 4) + \" \" + texto(8 - 3 - 2) + \" \" + texto(2 - -3))\n"),
            "3 -3 -3 3\n1 -1 1 -1\n2 6 14 3 5\n"),
        Prints("results at the edges of 64 bits",
               Start("m: inteiro = -9223372036854775807 - 1\n"
                     "escreva(texto(m))\n"
                     "escreva(texto(m % -1))\n"
                     "escreva(texto(m * 1) + \" \" + texto(0 * m) + \" \" + texto(m / 1))\n"
                     "escreva(texto(-4611686018427387904 * 2))\n"
                     "escreva(texto(m + 9223372036854775807))\n"
                     "escreva(texto(9223372036854775807 - 9223372036854775807))\n"
                     "escreva(texto(abs(-9223372036854775807)))\n"),
               "-9223372036854775808\n0\n-9223372036854775808 0 -9223372036854775808\n"
               "-9223372036854775808\n-1\n0\n9223372036854775807\n"),
        Prints(
            "literals in other bases and with separators",
            Start("escreva(texto(0xFF) + \" \" + texto(0b101) + \" \" + texto(1_000_000) + \" \" + "
                  "texto(0123))\n"
                  "escreva(texto(0x7FFF_FFFF_FFFF_FFFF))\n"),
            "255 5 1000000 123\n9223372036854775807\n"),
    };
    for (const Case& c : cases) Check(c);
}

TEST(Conformance, IntegerFaults) {
    struct Fault {
        const char* name;
        std::string body;  // the faulting statement is the body's last line
        int line;          // line of the faulting statement in the program
        std::string message;
    };
    const std::string min = "m: inteiro = -9223372036854775807 - 1\n";
    // The value 4611686018427387904 is 2^62, so x + x and x * 2 give 2^63, one past the largest. x
    // * 4 gives 2^64, which wraps to 0 in 64 bits, so a check that only looked at the sign of the
    // result would miss it. For the lowest integer, negation, abs and division by -1 fail because
    // +2^63 does not exist.
    const Fault cases[] = {
        {"sum past the largest", "x: inteiro = 4611686018427387904\nescreva(texto(x + x))\n", 4,
         kOverflow},
        {"product past the largest", "x: inteiro = 4611686018427387904\nescreva(texto(x * 4))\n", 4,
         kOverflow},
        {"product of two past the largest",
         "x: inteiro = 4611686018427387904\nescreva(texto(x * 2))\n", 4, kOverflow},
        {"difference below the lowest", min + "escreva(texto(m - 1))\n", 4, kOverflow},
        {"negated lowest", min + "escreva(texto(-m))\n", 4, kOverflow},
        {"lowest times minus one", min + "escreva(texto(-1 * m))\n", 4, kOverflow},
        {"lowest divided by minus one", min + "escreva(texto(m / -1))\n", 4, kOverflow},
        {"abs of the lowest", min + "escreva(texto(abs(m)))\n", 4, kOverflow},
        {"division by zero", "z: inteiro = 0\nescreva(texto(5 / z))\n", 4, "divisao por zero"},
        {"remainder by zero", "z: inteiro = 0\nescreva(texto(5 % z))\n", 4,
         "resto de divisao por zero"},
        {"zero divided by zero", "escreva(texto(0 / 0))\n", 3, "divisao por zero"},
    };
    for (const Fault& f : cases) {
        // The expected output is empty: the argument of "escreva" faults before anything is
        // printed.
        Check(Faults(f.name, Start(f.body), "", At(f.line, f.message)));
    }
}

TEST(Conformance, AFaultInTheInitialValuesStopsTheStart) {
    Check(Faults("overflow in a constant",
                 "modulo M\nconstante X: inteiro = 9223372036854775807 + 1\nao iniciar\nfim\n", "",
                 At(2, kOverflow)));
}

// The text is the shortest that identifies the 32-bit value: 16777217.0 needs 25 bits, rounds to
// 16777216 and prints so. Plain digits are used from 0.00001 up to 100000000, and an exponent at
// 0.000001 and at 1e9. Minus zero prints as "0", so its sign cannot be tested through text.
TEST(Conformance, RealsRoundToSinglePrecisionAndPrintShortest) {
    Check(PrintsEach("text of reals", {
                                          {"0.1", "0.1"},
                                          {"1.0 / 3.0", "0.33333334"},
                                          {"100.0", "100"},
                                          {"2.5", "2.5"},
                                          {"-0.5", "-0.5"},
                                          {"7.0", "7"},
                                          {"1234.5677490234375", "1234.5677"},
                                          {"123456.7890625", "123456.79"},
                                          {"16777216.0", "16777216"},
                                          {"123456792.0", "123456790"},
                                          {"1e8", "100000000"},
                                          {"1e9", "1e9"},
                                          {"1e10", "1e10"},
                                          {"0.05", "0.05"},
                                          {"0.00001", "0.00001"},
                                          {"0.000001", "1e-6"},
                                          {"1.5e-7", "1.5e-7"},
                                          {"1.17549435e-38", "1.1754944e-38"},
                                          {"1e38", "1e38"},
                                          {"-0.0", "0"},
                                          {"3.4028234e38", "3.40282347e38"},
                                          {"1e-50", "0"},
                                          {"1.5e-3", "0.0015"},
                                          {"2.5E+2", "250"},
                                          {"12345000000.0", "1.2345e10"},
                                          {"-1.5e-7", "-1.5e-7"},
                                          {"0.000123", "0.000123"},
                                          {"12345678.0", "12345678"},
                                          {"999999999.0", "1e9"},
                                          {"1.1", "1.1"},
                                          {"16777217.0", "16777216"},
                                      }));
    // Rounding must happen after every operation: 16777216.0 + 1.0 lies halfway between two 32-bit
    // reals and goes back to 16777216. An integer literal beside a real is taken as a real, while
    // real(16777217) converts at run time and may round.
    Check(PrintsEach("every operation rounds to a 32-bit real",
                     {
                         {"16777216.0 + 1.0", "16777216"},
                         {"16777216 + 0.5", "16777216"},
                         {"1 + 2.5", "3.5"},
                         {"7.0 / 2.0", "3.5"},
                         {"-3 * 0.5", "-1.5"},
                         {"x * 2", "5"},
                         {"real(16777217)", "16777216"},
                         {"real(-3)", "-3"},
                         {"real(9223372036854775807)", R(9223372036854775808.0f)},
                     },
                     "x: real = 2.5\n"));
}

// Plain arithmetic may overflow to infinity without a fault, which is how i and n come about. For
// NaN, "<=" and ">=" are true, as if written "not greater" and "not less", unlike in C++. maior
// and menor return their second argument when either is NaN, so maior(n, 1.0) is 1 and maior(1.0,
// n) is NaN. Results that are NaN are shown by comparing them with themselves.
TEST(Conformance, InfinitiesAndNotANumberFollowTheirRules) {
    // i is an infinity reached without a fault, n the not-a-number of i - i.
    Check(PrintsEach("comparisons and natives on infinities and NaN",
                     {
                         {"i > g", "verdadeiro"},
                         {"n == n", "falso"},
                         {"n != n", "verdadeiro"},
                         {"n < 1.0", "falso"},
                         {"n <= 1.0", "verdadeiro"},
                         {"n >= 1.0", "verdadeiro"},
                         {"n > 1.0", "falso"},
                         {"0.0 == -0.0", "verdadeiro"},
                         {"q != q", "verdadeiro"},
                         {"maior(n, 1.0)", "1"},
                         {"menor(n, 2.0)", "2"},
                         {"maior(1.0, n) != maior(1.0, n)", "verdadeiro"},
                         {"limitar(n, 0.0, 1.0) != limitar(n, 0.0, 1.0)", "verdadeiro"},
                         {"abs(n) != abs(n)", "verdadeiro"},
                         {"piso(n) != teto(n)", "verdadeiro"},
                         {"arredondar(i) > g", "verdadeiro"},
                         {"raiz(i) > g", "verdadeiro"},
                         {"abs(-i) > g", "verdadeiro"},
                         {"piso(i) > g", "verdadeiro"},
                         {"teto(-i) < -g", "verdadeiro"},
                         {"potencia(i, 0.0)", "1"},
                         {"exp(-100.0) < 1e-30", "verdadeiro"},
                         {"arco_tangente(i)", R(quorin_libm_atanf(INFINITY))},
                     },
                     "g: real = 3.0e38\ni: real = g * 10.0\nn: real = i - i\nq: real = 1.0 / n\n"));
}

TEST(Conformance, TheSignOfZeroIsKept) {
    // The sign of a zero shows only through arco_tangente2 against -1.
    const std::string plus = R(quorin_libm_atan2f(0.0f, -1.0f));
    const std::string minus = R(quorin_libm_atan2f(-0.0f, -1.0f));
    // Guards the test itself: if the two expected texts were equal, the cases below could not tell
    // a kept sign from a lost one.
    ASSERT_NE(plus, minus);
    // Rounding a small negative number to zero keeps the minus, as in teto(-0.5) and
    // arredondar(-0.4). raiz accepts -0 because it is not less than zero, and abs returns it
    // unchanged. Going through an integer drops the sign, since integers have one zero.
    Check(PrintsEach("zeros and their signs",
                     {
                         {"arco_tangente2(z, -1.0)", plus},
                         {"arco_tangente2(-z, -1.0)", minus},
                         {"arco_tangente2(teto(-0.5), -1.0)", minus},
                         {"arco_tangente2(piso(0.5), -1.0)", plus},
                         {"arco_tangente2(raiz(-z), -1.0)", minus},
                         {"arco_tangente2(abs(-z), -1.0)", minus},
                         {"arco_tangente2(arredondar(-0.4), -1.0)", minus},
                         {"arco_tangente2(real(inteiro(-0.5)), -1.0)", plus},
                     },
                     "z: real = 0.0\n"));
}

TEST(Conformance, RealFaults) {
    struct Fault {
        const char* name;
        std::string expr;
        std::string message;
    };
    // Converting to integer refuses -2^63 as well, although an integer can hold it.
    // interpolar(-3e38, 3e38, 0.5) fails on its way: the difference 6e38 is past the largest real,
    // even though the midpoint is 0. distancia_plana reports its overflow under the name
    // "distancia".
    const Fault cases[] = {
        {"real division by zero", "1.0 / 0.0", "divisao por zero"},
        {"real division by minus zero", "1.0 / -0.0", "divisao por zero"},
        {"zero divided by zero", "0.0 / 0.0", "divisao por zero"},
        {"vector divided by zero", "vetor3(1, 2, 3) / 0.0", "divisao por zero"},
        {"real too large for an integer", "inteiro(1e19)", "este real nao cabe num inteiro"},
        {"two to the 63rd", "inteiro(9223372036854775808.0)", "este real nao cabe num inteiro"},
        {"minus two to the 64th", "inteiro(-18446744073709551616.0)",
         "este real nao cabe num inteiro"},
        {"NaN to integer", "inteiro(n)", "este real nao cabe num inteiro"},
        {"the lowest integer as a real", "inteiro(-9223372036854775808.0)",
         "este real nao cabe num inteiro"},
        {"an infinity to integer", "inteiro(i)", "este real nao cabe num inteiro"},
        {"square root of a negative", "raiz(-1.0)",
         "\"raiz\" de um numero negativo nao existe nos reais"},
        {"log of zero", "log(0.0)", "\"log\" so existe para numeros maiores que zero"},
        {"log of a negative", "log(-1.0)", "\"log\" so existe para numeros maiores que zero"},
        {"arcsine past one", "arco_seno(1.5)", "\"arco_seno\" so existe entre -1 e 1"},
        {"arccosine below minus one", "arco_cosseno(-1.5)",
         "\"arco_cosseno\" so existe entre -1 e 1"},
        {"power too large", "potencia(10.0, 39.0)",
         "o resultado de \"potencia\" nao cabe num real"},
        {"power without a real result", "potencia(-1.0, 0.5)",
         "o resultado de \"potencia\" nao cabe num real"},
        {"exponential too large", "exp(100.0)", "o resultado de \"exp\" nao cabe num real"},
        {"sine of an infinity", "seno(i)", "o resultado de \"seno\" nao cabe num real"},
        {"cosine of an infinity", "cosseno(i)", "o resultado de \"cosseno\" nao cabe num real"},
        {"log of an infinity", "log(i)", "o resultado de \"log\" nao cabe num real"},
        {"interpolating by an infinity", "interpolar(0.0, 1.0, i)",
         "o resultado de \"interpolar\" nao cabe num real"},
        {"interpolation too wide", "interpolar(-3e38, 3e38, 0.5)",
         "o resultado de \"interpolar\" nao cabe num real"},
        {"distance too large", "distancia(vetor2(3e38, 0), vetor2(-3e38, 0))",
         "o resultado de \"distancia\" nao cabe num real"},
        {"flat distance too large", "distancia_plana(vetor3(3e38, 0, 0), vetor3(-3e38, 0, 0))",
         "o resultado de \"distancia\" nao cabe num real"},
        {"length too large", "comprimento(vetor3(3e38, 3e38, 0))",
         "o resultado de \"comprimento\" nao cabe num real"},
    };
    for (const Fault& f : cases) {
        Check(Faults(
            f.name,
            Start("i: real = 3e38 * 10.0\nn: real = i - i\nescreva(texto(" + f.expr + "))\n"), "",
            At(5, f.message)));
    }
}

// Expected values of the transcendental functions come from the project's own math functions, not
// from the platform's, whose last digits may differ between systems. The square root can use
// std::sqrt because IEEE 754 fixes its rounding.
TEST(Conformance, NativesOnNumbers) {
    // Halves round away from zero. arredondar(0.49999997) must be 0, which rules out adding 0.5
    // and taking the floor, since that sum rounds up to 1. limitar applies the lower bound first
    // and the upper bound last, so limitar(5, 10, 0) goes to 10 and then to 0. The largest real
    // that converts to an integer is 2^63 - 2^39, the last one below 2^63.
    Check(PrintsEach(
        "results of the number natives",
        {
            {"abs(-4)", "4"},
            {"abs(7)", "7"},
            {"abs(-2.5)", "2.5"},
            {"piso(-0.5)", "-1"},
            {"piso(2.7)", "2"},
            {"teto(2.1)", "3"},
            {"teto(-1.5)", "-1"},
            {"piso(1e10)", "1e10"},
            {"arredondar(2.5)", "3"},
            {"arredondar(-2.5)", "-3"},
            {"arredondar(1.5)", "2"},
            {"arredondar(0.49999997)", "0"},
            {"raiz(16.0)", "4"},
            {"raiz(2)", R(std::sqrt(2.0f))},
            {"potencia(2.0, 10.0)", R(quorin_libm_powf(2.0f, 10.0f))},
            {"potencia(2, 0.5)", R(quorin_libm_powf(2.0f, 0.5f))},
            {"exp(1.0)", R(quorin_libm_expf(1.0f))},
            {"log(2.0)", R(quorin_libm_logf(2.0f))},
            {"seno(1.0)", R(quorin_libm_sinf(1.0f))},
            {"cosseno(1.0)", R(quorin_libm_cosf(1.0f))},
            {"tangente(1.0)", R(quorin_libm_tanf(1.0f))},
            {"arco_seno(0.5)", R(quorin_libm_asinf(0.5f))},
            {"arco_seno(1.0)", R(quorin_libm_asinf(1.0f))},
            {"arco_cosseno(-1.0)", R(quorin_libm_acosf(-1.0f))},
            {"arco_tangente(1.0)", R(quorin_libm_atanf(1.0f))},
            {"arco_tangente2(1.0, 2.0)", R(quorin_libm_atan2f(1.0f, 2.0f))},
            {"maior(2, 7)", "7"},
            {"maior(2.5, 1)", "2.5"},
            {"menor(-1, 3)", "-1"},
            {"menor(2, 1.5)", "1.5"},
            {"limitar(12, 0, 10)", "10"},
            {"limitar(-5, 0, 10)", "0"},
            {"limitar(5, 10, 0)", "0"},
            {"limitar(5.5, 0, 1)", "1"},
            {"limitar(5.0, 10.0, 0.0)", "0"},
            {"limitar(0.5, 0.0, 1.0)", "0.5"},
            {"interpolar(0, 10, 0.5)", "5"},
            {"interpolar(1.0, 2.0, 2.0)", "3"},
            {"interpolar(vetor2(0, 0), vetor2(2, 4), 0.5)", "vetor2(1, 2)"},
            {"interpolar(vetor3(1, 1, 1), vetor3(3, 5, 7), 0.5)", "vetor3(2, 3, 4)"},
            {"interpolar(cor(0, 0, 0), cor(255, 255, 255), 0.5)", "cor(127.5, 127.5, 127.5, 255)"},
            {"distancia(vetor3(1, 2, 3), vetor3(4, 6, 3))", "5"},
            {"distancia(vetor2(0, 0), vetor2(3, 4))", "5"},
            {"distancia(cor(0, 0, 9), cor(3, 4, 0))", "5"},
            {"distancia_plana(vetor3(0, 7, 0), vetor3(3, -2, 4))", "5"},
            {"distancia_plana(vetor2(0, 0), vetor2(3, 4))", "5"},
            {"comprimento(vetor2(3, 4))", "5"},
            {"comprimento(vetor3(2, 3, 6))", "7"},
            {"normalizar(vetor3(0, 0, 0))", "vetor3(0, 0, 0)"},
            {"normalizar(vetor2(3, 4))", "vetor2(0.6, 0.8)"},
            {"normalizar(vetor3(0, 3, 4))", "vetor3(0, 0.6, 0.8)"},
            {"normalizar(cor(3, 4, 7, 9))", "cor(0.6, 0.8, 7, 9)"},
            {"inteiro(-2.7)", "-2"},
            {"inteiro(2.9)", "2"},
            {"inteiro(9223371487098961920.0)", "9223371487098961920"},
            {"inteiro(-9223371487098961920.0)", "-9223371487098961920"},
        }));
}

// The second component of a vetor2 is called z, not y. Vectors are copied on assignment: setting
// u.x to 7 leaves v alone, and v.x + v.y * 10 + v.z * 100 is still 1 + 20 + 300. Writing l[0].z,
// in contrast, changes the element inside the list.
TEST(Conformance, VectorsAndColours) {
    // A colour without a fourth component gets 255 there, both when it is written with three and
    // when a variable is declared without a value.
    Check(PrintsEach("vector arithmetic, components and text",
                     {
                         {"v + vetor3(1, 1, 1)", "vetor3(2, 3, 4)"},
                         {"v - vetor3(1, 1, 1)", "vetor3(0, 1, 2)"},
                         {"v * 2", "vetor3(2, 4, 6)"},
                         {"v / 2", "vetor3(0.5, 1, 1.5)"},
                         {"-v", "vetor3(-1, -2, -3)"},
                         {"v.x + v.y * 10.0 + v.z * 100.0", "321"},
                         {"w", "vetor2(1.5, -2)"},
                         {"w.z", "-2"},
                         {"c", "cor(255, 255, 255, 255)"},
                         {"cor(255, 0, 0)", "cor(255, 0, 0, 255)"},
                         {"cor(1, 2, 3, 4).a", "4"},
                         {"v == vetor3(1.0, 2.0, 3.0)", "verdadeiro"},
                         {"v != vetor3(1.0, 2.0, 3.0)", "falso"},
                         {"w == vetor2(1.5, 2)", "falso"},
                         {"u", "vetor3(7, 2, 3)"},
                         {"l[0]", "vetor2(0, 9)"},
                     },
                     "v: vetor3 = vetor3(1, 2, 3)\nw: vetor2 = vetor2(1.5, -2)\nc: cor\n"
                     "u: vetor3 = v\nu.x = 7\nl: lista de vetor2 = [vetor2(0, 0)]\nl[0].z = 9\n"));
}

TEST(Conformance, LogicShortCircuitsAndComparesTexts) {
    // diz prints its text and returns its answer, so the output shows which
    // operands ran.
    const std::string diz = "funcao diz(t: texto, r: logico): logico\nescreva(t)\nretorne r\nfim\n";
    // The letters in the output are the operands that ran: after "a" is false, "b" must be absent.
    // The last program line puts 1 / 0 on the right of a false "e", so running that side would end
    // the test in a fault.
    Check(Prints("e and ou run the right side only when the left does not decide",
                 Start("escreva(texto(diz(\"a\", falso) e diz(\"b\", verdadeiro)))\n"
                       "escreva(texto(diz(\"c\", verdadeiro) ou diz(\"d\", falso)))\n"
                       "escreva(texto(diz(\"e\", verdadeiro) e diz(\"f\", falso)))\n"
                       "escreva(texto(diz(\"g\", falso) ou diz(\"h\", falso) ou "
                       "diz(\"i\", verdadeiro)))\n"
                       "x: logico = falso e 1 / 0 == 1\n"
                       "escreva(texto(x))\n",
                       diz),
                 "a\nfalso\nc\nverdadeiro\ne\nf\nfalso\ng\nh\ni\nverdadeiro\nfalso\n"));
    // "e" binds tighter than "ou". "nao" binds tighter than both but looser than "==", so nao 1 ==
    // 2 means nao (1 == 2). Texts compare byte by byte: "B" comes before "a", and the accented
    // letter, whose first UTF-8 byte is 0xC3, comes after "z".
    Check(PrintsEach("precedence of nao, e and ou; texts compare by bytes",
                     {
                         {"verdadeiro ou falso e falso", "verdadeiro"},
                         {"falso e falso ou verdadeiro", "verdadeiro"},
                         {"nao verdadeiro ou verdadeiro", "verdadeiro"},
                         {"nao (verdadeiro ou verdadeiro)", "falso"},
                         {"nao 1 == 2", "verdadeiro"},
                         {"nao nao falso", "falso"},
                         {"\"B\" < \"a\"", "verdadeiro"},
                         {"\"ab\" < \"abc\"", "verdadeiro"},
                         {"\"b\" <= \"a\"", "falso"},
                         {"\"abc\" == \"ab\" + \"c\"", "verdadeiro"},
                         {"\"a\" != \"a\"", "falso"},
                         {"\"\" < \"a\"", "verdadeiro"},
                         {"\"é\" > \"z\"", "verdadeiro"},
                         {"3 >= 3", "verdadeiro"},
                         {"-1 < 0", "verdadeiro"},
                     }));
}

TEST(Conformance, TextNativesAndConversions) {
    // Length counts characters, so the four-letter word with two accents gives 4 although it takes
    // 6 bytes. Splitting keeps empty parts, always yields at least one part here, and with an
    // empty separator returns the text whole. In formatar only the exact pair "{}" is replaced:
    // "{{}}" keeps its outer braces, and surplus values are ignored.
    Check(PrintsEach(
        "texts: length in characters, search, splitting and formatting",
        {
            {"tamanho(\"ação\")", "4"},
            {"tamanho(\"\")", "0"},
            {"contem(\"abc\", \"bc\")", "verdadeiro"},
            {"contem(\"abc\", \"\")", "verdadeiro"},
            {"contem(\"\", \"a\")", "falso"},
            {"contem(\"abc\", \"ac\")", "falso"},
            {"dividir(\"a,,b\", \",\")", "[a, , b]"},
            {"tamanho(dividir(\"a,,b\", \",\"))", "3"},
            {"dividir(\"abc\", \"\")", "[abc]"},
            {"tamanho(dividir(\"\", \",\"))", "1"},
            {"dividir(\",a,\", \",\")", "[, a, ]"},
            {"dividir(\"a--b--\", \"--\")", "[a, b, ]"},
            {"dividir(\"a---b\", \"--\")", "[a, -b]"},
            {"formatar(\"{} e {}\", 1, verdadeiro)", "1 e verdadeiro"},
            {"formatar(\"{}{\", 7)", "7{"},
            {"formatar(\"}{x}{}\", 2.5)", "}{x}2.5"},
            {"formatar(\"{{}}\", 5)", "{5}"},
            {"formatar(\"sem\", 1, 2)", "sem"},
            {"formatar(\"{}|{}|{}\", \"t\", vetor2(1, 2), [1, 2])", "t|vetor2(1, 2)|[1, 2]"},
            {"\"a\" + \"\" + \"b\"", "ab"},
            {"\"linha\\tcom\\\\\"", "linha\tcom\\"},
        }));
    // The whole text must be an optional sign followed by ASCII digits, otherwise the second
    // argument comes back. The digits are limited to 9223372036854775807 with either sign, so the
    // lowest integer in text form also gives the fallback.
    Check(PrintsEach("integers from text",
                     {
                         {"inteiro_de_texto(\"+12\", -1)", "12"},
                         {"inteiro_de_texto(\"-0\", -1)", "0"},
                         {"inteiro_de_texto(\"007\", -1)", "7"},
                         {"inteiro_de_texto(\" 12\", -1)", "-1"},
                         {"inteiro_de_texto(\"12 \", -1)", "-1"},
                         {"inteiro_de_texto(\"12a\", -1)", "-1"},
                         {"inteiro_de_texto(\"\", -1)", "-1"},
                         {"inteiro_de_texto(\"-\", -1)", "-1"},
                         {"inteiro_de_texto(\"+\", -1)", "-1"},
                         {"inteiro_de_texto(\"+-1\", -1)", "-1"},
                         {"inteiro_de_texto(\"٣\", -1)", "-1"},
                         {"inteiro_de_texto(\"1.5\", -1)", "-1"},
                         {"inteiro_de_texto(\"9223372036854775807\", -1)", "9223372036854775807"},
                         {"inteiro_de_texto(\"-9223372036854775807\", -1)", "-9223372036854775807"},
                         {"inteiro_de_texto(\"9223372036854775808\", -1)", "-1"},
                         {"inteiro_de_texto(\"-9223372036854775808\", -1)", "-1"},
                         {"inteiro_de_texto(\"99999999999999999999\", -1)", "-1"},
                     }));
    // This reader is looser than the integer one. "1.5.5" gives the 1.5 at its front, and "e5" or
    // "--1" give 0. A text with another kind of character, such as a comma, a space or the letters
    // of "nan", gives the fallback, and so does a value past the largest real. A value too small
    // becomes 0.
    Check(PrintsEach("reals from text",
                     {
                         {"real_de_texto(\"2.5e3\", -1.0)", "2500"},
                         {"real_de_texto(\"1,5\", -1.0)", "-1"},
                         {"real_de_texto(\"\", -1.0)", "-1"},
                         {"real_de_texto(\" 1\", -1.0)", "-1"},
                         {"real_de_texto(\"abc\", -1.0)", "-1"},
                         {"real_de_texto(\"1e39\", -1.0)", "-1"},
                         {"real_de_texto(\"3.4028234e38\", -1.0)", "3.40282347e38"},
                         {"real_de_texto(\".5\", -1.0)", "0.5"},
                         {"real_de_texto(\"-.5\", -1.0)", "-0.5"},
                         {"real_de_texto(\"+7\", -1.0)", "7"},
                         {"real_de_texto(\"1.5.5\", -1.0)", "1.5"},
                         {"real_de_texto(\"e5\", -1.0)", "0"},
                         {"real_de_texto(\"--1\", -1.0)", "0"},
                         {"real_de_texto(\"1e-50\", -1.0)", "0"},
                         {"real_de_texto(\"0.1\", -1)", "0.1"},
                         {"real_de_texto(\"-3.4028235e38\", -1.0)", "-1"},
                         {"real_de_texto(\"nan\", -1.0)", "-1"},
                         {"real_de_texto(\"inf\", -1.0)", "-1"},
                     }));
}

// An enumeration value prints its name only when it is passed directly; inside a list, a record or
// a dictionary key it prints as a number.
TEST(Conformance, TextFormsOfValues) {
    const std::string types =
        "enumeracao Dia = SEG, TER, QUA\nenumeracao Cor_ = CLARA, ESCURA\n"
        "registro P\nn: inteiro = 1\nt: texto = \"x\"\nd: Dia = QUA\nv: vetor2\n"
        "fim\n";
    // 4294967297 is 2^32 + 1, and ESCURA is value 1 of the second enumeration, while values of the
    // first print as plain 1 and 2. Dictionaries print in key order, and when a literal repeats a
    // key the last value stays: "b" is given 1 and then 3, and prints 3.
    Check(PrintsEach("values of every kind as text",
                     {
                         {"verdadeiro", "verdadeiro"},
                         {"falso", "falso"},
                         {"o", "objeto(0)"},
                         {"k", "corpo(0)"},
                         {"s", "som(0)"},
                         {"d", "SEG"},
                         {"ESCURA", "ESCURA"},
                         {"formatar(\"{} {}\", TER, [TER, QUA])", "TER [1, 2]"},
                         {"[ESCURA]", "[4294967297]"},
                         {"p", "{1, x, 2, vetor2(0, 0)}"},
                         {"[[1, 2], [3]]", "[[1, 2], [3]]"},
                         {"[\"b\": 1, \"a\": 2]", "[a: 2, b: 1]"},
                         {"[\"b\": 1, \"a\": 2, \"b\": 3]", "[a: 2, b: 3]"},
                         {"[2: \"a\", 1: \"b\", 2: \"c\"]", "[1: b, 2: c]"},
                         {"vazio", "[]"},
                         {"nada_", "[]"},
                         {"[1.5, -0.25]", "[1.5, -0.25]"},
                     },
                     "o: objeto\nk: corpo\ns: som\nd: Dia\np: P\n"
                     "vazio: dicionario de texto para inteiro\nnada_: lista de real\n",
                     types));
}

TEST(Conformance, ListMethods) {
    // The inserir at 5 is given the length of the list, which is allowed and appends. That makes
    // [9, 3, 1, 2, 5, 7]. remover takes a position, so remover(1) drops the 3, while remover_valor
    // takes a value and answers whether it found one. After both the list is [9, 1, 5, 7].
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
    // Stability is shown with zeros of opposite sign, which compare equal but can be told apart
    // through arco_tangente2. In r the plus zero goes in first and must come out first; in s the
    // order is the other way round. The entry that removes a 2 runs between the two prints of x
    // and takes away one of the two.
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
    // b is another name for the list of a, so adding through b shows in a, while c keeps its
    // single element. The second half shows that copiar also copies the inner lists: "y" goes into
    // u and not into t.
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
    // Keys are put in as 3, 1, 2 and come out sorted. obter with a missing key returns the given
    // text and adds nothing, so 9 does not appear in the later print. The "33" in the output is
    // the length 3 written twice, once by each form of tamanho.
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
    // Text keys sort by bytes, so "B" precedes "a". Enumeration keys sort by position in the
    // declaration: QUA is written before SEG but prints after it, as 2 after 0.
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
    struct Fault {
        const char* name;
        std::string body;  // the faulting statement is the body's last line
        std::string message;
    };
    // Takes one line of the program, so the statement added after it is the second line of the
    // body.
    const std::string three = "l: lista de texto = [\"a\", \"b\", \"c\"]\n";
    // Reading and writing with brackets speak of an index, while inserir and remover speak of a
    // position. The count uses the singular only for one item, so an empty list has "0 itens". For
    // a list of 3, inserir accepts position 3 and faults at 4, but remover already faults at 3.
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
    const std::string before = "enumeracao Dia = SEG, TER, QUA\n";
    for (const Fault& f : cases) {
        int line = 3;  // "ao iniciar" is on line 3 after the enumeration
        // Each line of the body ends in a newline and the faulting statement is the last, so a
        // body of two lines gives 3 + 2 = 5. An extra newline at the end of a body would shift the
        // expected line by one.
        for (char ch : f.body) line += ch == '\n' ? 1 : 0;
        Check(Faults(f.name, Start(f.body, before), "", At(line, f.message)));
    }
}

// With the first record at level 0, the 32nd lies at level 62 and its list at 63, the last of the
// 64 levels. A 33rd record would be at level 64, so 32 records copy and 33 do not.
TEST(Conformance, DeepCopiesStopAtSixtyFourLevels) {
    // cadeia(n) builds n records, each the only child of the one before; a
    // record's fields lie one level below it and its children two.
    const std::string chain =
        "registro No\nfilhos: lista de No\nfim\n"
        "funcao cadeia(n: inteiro): No\nraiz: No\natual: No = raiz\npara i de 2 ate n\n"
        "novo: No\natual.filhos.adicionar(novo)\natual = novo\nfim\nretorne raiz\nfim\n";
    const std::string deep =
        "esta estrutura e funda demais para copiar; talvez ela contenha a si mesma";
    // Emptying the copy's list must leave the source alone: the lengths 1 and 0 print as "10". The
    // source chain is released as usual, so no leak is expected.
    Check(Prints("a chain of 32 records copies",
                 Start("a: No = cadeia(32)\nb: No = copiar(a)\nb.filhos.limpar()\n"
                       "escreva(texto(tamanho(a.filhos)) + texto(tamanho(b.filhos)))\n",
                       chain),
                 "10\n"));
    Check(Faults("a chain of 33 records is too deep",
                 Start("a: No = cadeia(33)\nescreva(\"antes\")\nb: No = copiar(a)\n", chain),
                 "antes\n", At(18, deep)));
    Case self =
        Faults("a record that holds itself",
               Start("a: No\na.filhos.adicionar(a)\nb: No = copiar(a)\n", chain), "", At(18, deep));
    self.leaked = 2;  // the record and its list reach each other and are never freed
    Check(self);
}

TEST(Conformance, CountingLoops) {
    // Changing n or p inside the loop must not move the end or the step: the loops still give 123
    // and 13579. With step 4 from 1 to 10 the turns are 1, 5 and 9; the end need not be hit
    // exactly. A range that runs against its step makes no turn and adds only the "-" written
    // before it.
    Check(PrintsEach("bounds are inclusive and the end and the step are read once",
                     {{"s", "123 13579 10741 159 5 - - -2-1012"}},
                     "s: texto = \"\"\nn: inteiro = 3\npara i de 1 ate n\nn = 10\n"
                     "s = s + texto(i)\nfim\ns = s + \" \"\np: inteiro = 2\n"
                     "para i de 1 ate 9 passo p\np = 100\ns = s + texto(i)\nfim\n"
                     "s = s + \" \"\npara i de 10 ate 1 passo -3\ns = s + texto(i)\nfim\n"
                     "s = s + \" \"\npara i de 1 ate 10 passo 4\ns = s + texto(i)\nfim\n"
                     "s = s + \" \"\npara i de 5 ate 5\ns = s + texto(i)\nfim\n"
                     "s = s + \" -\"\npara i de 5 ate 4\ns = s + texto(i)\nfim\n"
                     "s = s + \" -\"\npara i de 4 ate 5 passo -1\ns = s + texto(i)\nfim\n"
                     "s = s + \" \"\npara i de -2 ate 2\ns = s + texto(i)\nfim\n"));
    // Both values are printed first. Moving on from the largest integer then overflows, and the
    // fault is reported on the line of the loop header even though no further turn was due.
    Check(Faults("the step past the largest integer faults after the last turn",
                 Start("para i de 9223372036854775806 ate 9223372036854775807\n"
                       "escreva(texto(i))\nfim\n"),
                 "9223372036854775806\n9223372036854775807\n", At(3, kOverflow)));
    Check(Faults("counting down past the lowest integer",
                 Start("para i de -9223372036854775807 ate -9223372036854775807 - 1 passo -1\n"
                       "escreva(texto(i))\nfim\n"),
                 "-9223372036854775807\n-9223372036854775808\n", At(3, kOverflow)));
    Check(Faults("a zero step faults even when the range is empty",
                 Start("escreva(\"a\")\np: inteiro = 0\npara i de 1 ate 0 passo p\n"
                       "escreva(\"nunca\")\nfim\n"),
                 "a\n", At(5, "o passo de um laco \"para\" nao pode ser zero")));
}

TEST(Conformance, AZeroStepWrittenAsALiteralFaultsToo) {
    // All three forms must compile and then fault when run, because Check asserts that the program
    // compiled. The literal also serves as the name of the case.
    for (const char* step : {"0", "-0", "- -0"}) {
        Check(Faults(
            step,
            Start(std::string("para i de 1 ate 3 passo ") + step + "\nescreva(\"nunca\")\nfim\n"),
            "", At(3, "o passo de um laco \"para\" nao pode ser zero")));
    }
}

TEST(Conformance, ContinueAndStopInEveryLoop) {
    // In the "enquanto" part i grows before "continue", otherwise the value 2 would repeat for
    // ever. The nested loops show that "pare" ends only the inner one, since a goes on to 2 and 3.
    // Inside "escolha", "pare" leaves the loop around it and not just the choice, so the last loop
    // prints 1 and 2 and ends at 3.
    Check(Prints("continue goes to the next turn and pare leaves the innermost loop",
                 Start("s: texto = \"\"\npara i de 1 ate 6\nse i == 2 entao continue fim\n"
                       "se i == 5 entao pare fim\ns = s + texto(i)\nfim\nescreva(s)\n"
                       "s = \"\"\ni: inteiro = 0\nenquanto i < 6\ni = i + 1\n"
                       "se i % 2 == 0 entao continue fim\ns = s + texto(i)\nfim\nescreva(s)\n"
                       "s = \"\"\npara cada x em [1, 2, 3, 4]\nse x == 2 entao continue fim\n"
                       "se x == 4 entao pare fim\ns = s + texto(x)\nfim\nescreva(s)\n"
                       "s = \"\"\npara a de 1 ate 3\npara b de 1 ate 3\nse b > a entao pare fim\n"
                       "s = s + texto(a * 10 + b) + \" \"\nfim\nfim\nescreva(s)\n"
                       "s = \"\"\npara k de 1 ate 5\nescolha k\ncaso 3\npare\nsenao\n"
                       "s = s + texto(k)\nfim\nfim\nescreva(s)\n"
                       "enquanto falso\nescreva(\"nunca\")\nfim\n"),
                 "134\n135\n13\n11 21 22 31 32 33 \n12\n"));
}

TEST(Conformance, ChoiceTakesTheFirstEqualCase) {
    // The value 2 appears in two cases and only the first runs, giving "a2". The value 4 matches
    // none and, without a "senao", prints nothing. Integer cases are compared as reals when the
    // chosen value is real, and NaN equals no case, so it reaches "senao".
    Check(Prints("escolha on integers, texts, reals and enumerations",
                 Start("para i de 1 ate 4\nescolha i\ncaso 1, 2\nescreva(\"a\" + texto(i))\n"
                       "caso 2, 3\nescreva(\"b\" + texto(i))\nfim\nfim\n"
                       "escolha \"x\" + \"y\"\ncaso \"x\"\nescreva(\"x\")\ncaso \"xy\"\n"
                       "escreva(\"xy\")\nsenao\nescreva(\"outro\")\nfim\n"
                       "r: real = 2.0\nescolha r\ncaso 1\nescreva(\"um\")\ncaso 2\n"
                       "escreva(\"dois\")\nfim\n"
                       "d: Dia = QUA\nescolha d\ncaso SEG\nescreva(\"seg\")\nsenao\n"
                       "escreva(texto(d))\nfim\n"
                       "i: real = 3e38 * 10.0\nn: real = i - i\nescolha n\ncaso 1.0\n"
                       "escreva(\"um\")\nsenao\nescreva(\"NaN\")\nfim\n",
                       "enumeracao Dia = SEG, TER, QUA\n"),
                 "a1\na2\nb3\nxy\ndois\nQUA\nNaN\n"));
}

TEST(Conformance, WalkingAList) {
    const std::string changed = "a lista mudou enquanto \"para cada\" a percorria";
    // Giving l a new list does not disturb the walk over the old one. Writing an element and
    // removing a value that is not there do not count as changes. The walk over chaves() may
    // remove from the dictionary because the keys are a list of their own. The last loop adds to m
    // but leaves at once, before the walk looks at the list again.
    Check(Prints("the walk keeps the list it started with and allows element writes",
                 Start("l: lista de inteiro = [1, 2, 3]\ns: inteiro = 0\npara cada x em l\n"
                       "l = [7]\nescreva(texto(x))\nfim\nescreva(texto(l))\n"
                       "m: lista de inteiro = [1, 2, 3]\npara cada x em m\nm[0] = x * 10\n"
                       "m.remover_valor(42)\ns = s + x\nfim\nescreva(texto(s) + texto(m))\n"
                       "d: dicionario de texto para inteiro = [\"a\": 1, \"b\": 2]\n"
                       "para cada k em d.chaves()\nd.remover(k)\nfim\nescreva(texto(d))\n"
                       "para cada x em m\nm.adicionar(x)\npare\nfim\nescreva(texto(m))\n"),
                 "1\n2\n3\n[7]\n6[30, 2, 3]\n[]\n[30, 2, 3, 30]\n"));
    struct Fault {
        const char* name;
        std::string change;
        std::string output;
    };
    // What counts is that the list was touched, not that it differs: sorting a sorted list faults
    // too. The check comes when the walk moves on, so the turn that made the change finishes and
    // prints. Adding during the last turn therefore still faults, after all three values are out.
    const Fault cases[] = {
        {"adding during the last turn", "se x == 3 entao l.adicionar(4) fim", "1\n2\n3\n"},
        {"sorting a sorted list", "l.ordenar()", "1\n"},
        {"reversing", "l.inverter()", "1\n"},
        {"emptying", "l.limpar()", "1\n"},
        {"removing a value that is there", "l.remover_valor(x)", "1\n"},
        {"inserting", "l.inserir(0, x)", "1\n"},
    };
    for (const Fault& f : cases) {
        Check(Faults(f.name,
                     Start("l: lista de inteiro = [1, 2, 3]\npara cada x em l\n"
                           "escreva(texto(x))\n" +
                           f.change + "\nfim\n"),
                     f.output, At(4, changed)));
    }
}

TEST(Conformance, CallDepthStopsAtSixtyFourFrames) {
    // The hook holds one frame, so desce(62) fills the 64 and desce(63)
    // would need a 65th.
    const std::string desce =
        "funcao desce(n: inteiro): inteiro\nse n == 0 entao\nretorne 0\nfim\n"
        "retorne 1 + desce(n - 1)\nfim\n";
    const std::string message =
        "chamadas demais encaixadas (64); ha uma funcao que chama a si mesma sem parar";
    Check(Faults("from ao iniciar",
                 Start("escreva(texto(desce(62)))\nescreva(texto(desce(63)))\n", desce), "62\n",
                 At(6, message)));
    // The tick hook also counts as one frame, so the same two depths must sit on either side of
    // the limit.
    Case tick = Faults("from a cada tick",
                       Tick("escreva(texto(desce(62)))\nescreva(texto(desce(63)))\n", desce),
                       "62\n", At(6, message));
    tick.hook = qs::HookKind::CadaTick;
    Check(tick);
    Check(Faults("two functions calling each other",
                 Start("escreva(texto(par(20)))\nescreva(texto(par(63)))\n",
                       "funcao par(n: inteiro): logico\nse n == 0 entao\nretorne verdadeiro\n"
                       "fim\nretorne impar(n - 1)\nfim\nfuncao impar(n: inteiro): logico\n"
                       "se n == 0 entao\nretorne falso\nfim\nretorne par(n - 1)\nfim\n"),
                 "verdadeiro\n", At(6, message)));
}

TEST(Conformance, TheBudgetStopsARunAtItsTwoMillionAndFirstInstruction) {
    for (bool fuse : {true, false}) {
        // Every instruction of this loop is on its line, whatever order they run in.
        Outcome endless = RunProgram(Start("n: inteiro = 0\nenquanto verdadeiro\nfim\n"),
                                     qs::HookKind::Iniciar, fuse);
        ASSERT_TRUE(endless.compiled) << endless.diagnostics;
        EXPECT_FALSE(endless.ok);
        // The instruction that goes over the limit is counted before the run stops, hence the one
        // extra. The figure must be the same in both modes, so a fused step has to count as the
        // separate steps it replaces.
        EXPECT_EQ(endless.executed, qs::InstructionBudget + 1);
        EXPECT_EQ(endless.fault,
                  At(4, "o tick gastou o orcamento de instrucoes; ha um laco que nao termina"));
        EXPECT_EQ(endless.heap, "");

        // Each run of this loop takes well over half the budget; the second
        // run succeeds only because every run starts counting from zero.
        Outcome twice =
            RunProgram(Start("para i de 1 ate 135000\nfim\n"), qs::HookKind::Iniciar, fuse, 2);
        ASSERT_TRUE(twice.compiled) << twice.diagnostics;
        EXPECT_TRUE(twice.ok) << twice.fault;
        // Without this the test could lose its meaning: if the loop took less than half the
        // budget, two runs would fit even when the count was not reset between them.
        EXPECT_GT(twice.executed, qs::InstructionBudget / 2);
        EXPECT_EQ(twice.heap, "");
    }
}

TEST(Conformance, RandomDrawsFollowTheSeededGenerator) {
    // The reference generator agrees with the language's worked seeds first.
    Pcg32 check;
    // These values check the reference itself, so a mistake in it is not taken for one in the
    // machine. The second pair, 2 and 1, has the same sum as the seeds used for the scripts, so it
    // also checks the state from which the expected draws below start.
    check.Seed(0, 0);
    EXPECT_EQ(check.mixed, 0xE220A8397B1DCDAFull);
    EXPECT_EQ(check.state, 0x0160094C628E6FBDull);
    check.Seed(2, 1);
    EXPECT_EQ(check.state, 0x7E7ED21EB10A56A3ull);

    // The order of these calls and of the reference calls further down must stay the same, line by
    // line. One draw more or less on either side shifts everything after it.
    const std::string body =
        "escreva(texto(aleatorio(1, 6)))\nescreva(texto(aleatorio(1, 6)))\n"
        "escreva(texto(aleatorio(1, 6)))\nescreva(texto(aleatorio()))\n"
        "escreva(texto(aleatorio_real(2.0, 4.0)))\nescreva(texto(aleatorio(5, 5)))\n"
        "escreva(texto(aleatorio(5, 4)))\nescreva(texto(aleatorio(0, 4294967294)))\n"
        "escreva(texto(aleatorio(-3, 3)))\nescreva(texto(aleatorio_real(4, 2)))\n"
        "m: inteiro = -9223372036854775807 - 1\n"
        "escreva(texto(aleatorio(m, m + 4294967294)))\n"
        "escreva(texto(aleatorio(9223372036854775807 - 9, 9223372036854775807)))\n"
        "escreva(texto(sorteia()))\n";
    const std::string before = "funcao sorteia(): inteiro\nretorne aleatorio(10, 20)\nfim\n";
    Pcg32 g;
    g.Seed(kSeedA, kSeedB);
    std::string expected;
    // Two rounds stand for the two ticks run below. The reference is not seeded again between
    // them, because the machine keeps its generator state from one tick to the next.
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 3; ++i) expected += qs::IntegerToText(g.Between(1, 6)) + "\n";
        expected += R(g.Unit()) + "\n";
        expected += R(g.Real(2.0f, 4.0f)) + "\n";
        expected += qs::IntegerToText(g.Between(5, 5)) + "\n";
        // The reversed range uses no draw. Had the machine used one here, the next line and all
        // after it would differ.
        expected += qs::IntegerToText(g.Between(5, 4)) + "\n";
        expected += qs::IntegerToText(g.Between(0, 4294967294)) + "\n";
        expected += qs::IntegerToText(g.Between(-3, 3)) + "\n";
        expected += R(g.Real(4.0f, 2.0f)) + "\n";
        // The widest range allowed, placed at the lowest integer, where a signed subtraction or a
        // 32-bit bound would go wrong.
        expected += qs::IntegerToText(g.Between(INT64_MIN, INT64_MIN + 4294967294)) + "\n";
        expected += qs::IntegerToText(g.Between(INT64_MAX - 9, INT64_MAX)) + "\n";
        expected += qs::IntegerToText(g.Between(10, 20)) + "\n";
    }
    for (bool fuse : {true, false}) {
        // Two ticks in a row: the generator's state carries from one run to the next.
        Outcome ran = RunProgram(Tick(body, before), qs::HookKind::CadaTick, fuse, 2);
        ASSERT_TRUE(ran.compiled) << ran.diagnostics;
        EXPECT_TRUE(ran.ok) << ran.fault;
        EXPECT_EQ(ran.output, expected);
        EXPECT_EQ(ran.heap, "");
    }
}

TEST(Conformance, RandomFaults) {
    const std::string wide = "\"aleatorio\" nao cobre um intervalo maior que 4 bilhoes";
    // The first range has 2^32 values, one more than the widest that works, and its width would
    // become 0 in 32 bits. The whole range has 2^64 values, which is 0 even in 64 bits. From the
    // lowest integer to zero the difference is 2^63, too large for a signed number.
    const std::pair<const char*, const char*> cases[] = {
        {"a width of 2^32", "aleatorio(0, 4294967295)"},
        {"the whole integer range", "aleatorio(-9223372036854775807 - 1, 9223372036854775807)"},
        {"from the lowest to zero", "aleatorio(-9223372036854775807 - 1, 0)"},
    };
    for (const auto& [name, call] : cases) {
        // The call sits in the tick hook because the compiler refuses "aleatorio" elsewhere, and
        // the case would then stop at compilation instead of reaching the fault.
        Case c = Faults(name, Tick(std::string("escreva(texto(") + call + "))\n"), "", At(3, wide));
        c.hook = qs::HookKind::CadaTick;
        Check(c);
    }
}

TEST(Conformance, LiteralLimitsAndRefusedProgramsAreReported) {
    struct Refused {
        std::string body;  // starts on line 3 of the program
        // Closes a block that the body leaves open, so that the missing "fim" does not add a
        // problem of its own. It stays apart from the body because the expected line is that of
        // the body's last line.
        std::string tail;  // lines after the one with the problem
        int column;        // of the problem, on the body's last line
        std::string message;
        std::string hint;
    };
    const std::string inexact = "este numero nao cabe exatamente num real";
    const std::string inexactHint = "escreva-o com ponto, para dizer qual real voce quer";
    // Columns count from 1. For -9223372036854775808 the column is that of the digits, one past
    // the sign: the sign is separate and the digits alone are too large. 16777217 is refused where
    // a real is wanted, since it would change silently, while 16777217.0 is accepted and rounds,
    // as the text of reals shows.
    const Refused cases[] = {
        {"x: inteiro = 9223372036854775808", "", 14, "este numero nao cabe num inteiro de 64 bits",
         ""},
        {"x: inteiro = -9223372036854775808", "", 15, "este numero nao cabe num inteiro de 64 bits",
         ""},
        {"x: inteiro = 0x1_0000_0000_0000_0000", "", 14,
         "este numero nao cabe num inteiro de 64 bits", ""},
        {"x: inteiro = 0x", "", 14, "faltam os digitos depois de \"0x\"", ""},
        {"x: inteiro = 0b", "", 14, "faltam os digitos depois de \"0b\"", ""},
        {"x: real = 3.4028235e38", "", 11, "este numero nao cabe num real", ""},
        {"x: real = 1e39", "", 11, "este numero nao cabe num real", ""},
        {"x: real = 16777217 + 0.5", "", 11, inexact, inexactHint},
        {"x: real = 16777217", "", 11, inexact, inexactHint},
        {"x: real = raiz(16777217)", "", 16, inexact, inexactHint},
        {"x: real = aleatorio()", "", 11,
         "\"aleatorio\" so pode ser chamada dentro de \"a cada tick\"",
         "o sorteio muda o estado do gerador, e isso decide os ticks seguintes"},
        {"x: real = 7.0 % 2.0", "", 11, "\"%\" so vale entre inteiros", ""},
        {"x: lista de real = [1, 2.5]", "", 24, "esta lista comecou com inteiro e aqui veio real",
         "todos os elementos de uma lista tem o mesmo tipo"},
        {"para i de 1 ate 3 passo 0.5", "fim", 25, "o passo de um laco e um inteiro, e este e real",
         ""},
        {"para i de 1 ate 3\ni = 2", "fim", 1,
         "\"i\" e a variavel do laco e nao pode ser mudada aqui", ""},
        {"l: lista de inteiro = [1]\npara cada x em l\nx = 2", "fim", 1,
         "\"x\" e a variavel do laco e nao pode ser mudada aqui", ""},
        {"d: dicionario de texto para inteiro\npara cada k em d", "fim", 16,
         "\"para cada\" percorre uma lista, e isto e dicionario de texto para inteiro",
         "para um dicionario, percorra as \"chaves()\", que ja vem em ordem"},
        {"v: vetor2\nx: real = v.y", "", 11, "\"vetor2\" nao tem um campo chamado \"y\"",
         "os campos sao x, y e z"},
        {"v: vetor3\nescolha v\ncaso vetor3(0, 0, 0)", "fim", 6, "vetor3 nao se compara com \"==\"",
         ""},
        {"se 1 entao", "fim", 4, "uma condicao e logica, e esta e inteiro",
         "para comparar, escreva \"== 0\" ou \"> 0\""},
    };
    for (const Refused& r : cases) {
        auto compiled = CompileText(Start(r.body + "\n" + (r.tail.empty() ? "" : r.tail + "\n")));
        EXPECT_FALSE(compiled.ok) << r.body;
        // One diagnostic that matches in line, column, message and hint is enough. Others may
        // stand beside it, and the full list is printed when none matches.
        bool found = false;
        for (const qs::Diagnostic& d : compiled.diagnostics.items) {
            int line = 3;
            for (char ch : r.body) line += ch == '\n' ? 1 : 0;
            if (static_cast<int>(d.line) == line && static_cast<int>(d.column) == r.column &&
                d.message == r.message && d.hint == r.hint) {
                found = true;
            }
        }
        EXPECT_TRUE(found) << r.body << "\n" << compiled.diagnostics.Describe();
    }
}

TEST(Conformance, OperandsRunLeftToRightAndOnce) {
    // n prints its argument and returns it.
    const std::string n = "funcao n(v: inteiro): inteiro\nescreva(texto(v))\nretorne v\nfim\n";
    // Each argument appears in the output once, at the moment it runs. The product binds tighter,
    // but n(1) still runs before n(2) and n(3), and 1 - 2 * 3 gives -5. Loop bounds run before the
    // step, so 12 and 13 come before 1. The chosen value 14 prints once, although two cases are
    // compared with it.
    Check(Prints("operands, arguments, literals and loop bounds in order",
                 Start("x: inteiro = n(1) - n(2) * n(3)\n"
                       "escreva(\"=\" + texto(x))\n"
                       "l: lista de inteiro = [n(4), n(5)]\n"
                       "d: dicionario de inteiro para inteiro = [n(6): n(7), n(8): n(9)]\n"
                       "escreva(texto(maior(n(10), n(11))))\n"
                       "para i de n(12) ate n(13) passo n(1)\nfim\n"
                       "escolha n(14)\ncaso 1\nescreva(\"um\")\ncaso 2\nescreva(\"dois\")\n"
                       "senao\nescreva(\"outro\")\nfim\n",
                       n),
                 "1\n2\n3\n=-5\n4\n5\n6\n7\n8\n9\n10\n11\n11\n12\n13\n1\n14\noutro\n"));
}

// d holds the same list under "k" and "j", and l is that list too, so the "z" added through "j"
// shows in all three. The copy r is separate: its name becomes "v" while p keeps "w".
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

// The list receives the record itself and not a copy, so the name "q" set afterwards is seen
// through c.pontos[0]. The sum 33 is the constant 10, the state value 10 * 2 and the progress
// value 3, which shows that constants are ready before the state that uses them.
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

TEST(Conformance, VectorNativesDoNotCheckWhatTheyDoNotName) {
    // interpolar of vectors leaves its components unchecked; comprimento
    // checks its result.
    Check(Faults("an infinite vector passes interpolar and stops at comprimento",
                 Start("v: vetor2 = interpolar(vetor2(-3e38, 0), vetor2(3e38, 0), 0.5)\n"
                       "escreva(\"sem falha\")\nescreva(texto(comprimento(v)))\n"),
                 "sem falha\n", At(5, "o resultado de \"comprimento\" nao cabe num real")));
    // The fourth component takes part in the arithmetic like the others: halving a colour written
    // with three components turns its 255 into 127.5. Negating the zero of a vector gives minus
    // zero, which prints as 0.
    Check(PrintsEach("colour arithmetic",
                     {
                         {"-cor(1, 2, 3, 4)", "cor(-1, -2, -3, -4)"},
                         {"cor(1, 2, 3, 4) + cor(1, 1, 1, 1)", "cor(2, 3, 4, 5)"},
                         {"cor(10, 20, 30) * 0.5", "cor(5, 10, 15, 127.5)"},
                         {"cor(10, 20, 30, 40) / 4", "cor(2.5, 5, 7.5, 10)"},
                         {"-vetor2(0, 1)", "vetor2(0, -1)"},
                     }));
}

// Only the end of the run is fixed here and not the text itself, so the test uses RunProgram
// directly where Check would compare an exact output. The heap check is left out because the cycle
// remains.
TEST(Conformance, TheTextOfAStructureThatHoldsItselfEnds) {
    for (bool fuse : {true, false}) {
        Outcome ran = RunProgram(Start("a: No\na.filhos.adicionar(a)\nescreva(texto(a))\n",
                                       "registro No\nfilhos: lista de No\nfim\n"),
                                 qs::HookKind::Iniciar, fuse);
        ASSERT_TRUE(ran.compiled) << ran.diagnostics;
        EXPECT_TRUE(ran.ok) << ran.fault;
        EXPECT_FALSE(ran.output.empty());
        EXPECT_EQ(ran.liveDelta, 2);  // the record and its list keep each other alive
    }
}

TEST(Conformance, AFaultDeepInCallsReleasesEverythingTheCallsHeld) {
    // Texts, lists and records sit in the locals and operands of every frame
    // when the fault stops the run; the heap must end as it began.
    const std::string desce =
        "registro R\nt: texto = \"r\"\nfim\n"
        "funcao desce(n: inteiro, t: texto, l: lista de texto): texto\n"
        "r: R\nl.adicionar(t)\nse n == 0 entao\nretorne l[99]\nfim\n"
        "retorne t + desce(n - 1, t + \"x\", [t, r.t])\nfim\n";
    // Every inner call receives a list of two texts and adds one, so the innermost list has 3
    // items when index 99 is read.
    Check(Faults("an index fault ten calls deep",
                 Start("escreva(desce(10, \"a\", [\"b\"]))\n", desce), "",
                 At(9, "a lista tem 3 itens e o indice pedido foi 99")));
    Check(Faults("the depth fault with texts in every frame",
                 Start("escreva(desce(100, \"a\", [\"b\"]))\n", desce), "",
                 At(11,
                    "chamadas demais encaixadas (64); ha uma funcao que chama a si mesma "
                    "sem parar")));
    // The first turn stores "aa" under "a" and then looks for "ba", which is missing. The walk is
    // still open at that moment, so its hold on the list and the texts joined so far must be
    // released by the fault.
    Check(Faults("a fault inside a walk over a list of texts",
                 Start("l: lista de texto = [\"a\", \"b\"]\nd: dicionario de texto para texto\n"
                       "para cada t em l\nd[t] = t + t\nescreva(d[\"b\" + t])\nfim\n"),
                 "", At(7, "o dicionario nao tem a chave ba")));
}

TEST(Conformance, IntegerLiteralsBecomeRealsWhereARealIsWanted) {
    // The divisions show whether the conversion took place: with integers, x / 4 would be 0 and
    // um() / 2 would be 0, while reals give 0.75 and 0.5. The literal becomes real by the type
    // expected at that place, be it a parameter, a result or a component.
    Check(PrintsEach("arguments, results, declarations and components",
                     {
                         {"metade(7)", "3.5"},
                         {"um() / 2", "0.5"},
                         {"x / 4", "0.75"},
                         {"-x / 2", "-1.5"},
                         {"maior(x, 1) / 2", "1.5"},
                         {"v.y / 2", "2.5"},
                         {"[x, 2.0]", "[3, 2]"},
                     },
                     "x: real = 3\nv: vetor3\nv.y = 5\n",
                     "funcao metade(x: real): real\nretorne x / 2\nfim\n"
                     "funcao um(): real\nretorne 1\nfim\n"));
}

TEST(Conformance, LiteralsOfTheLargestSize) {
    std::string list = "[";
    std::string dict = "[";
    // The list holds 1 to 255 in order, so l[254] is 255 and the sum is 255 * 256 / 2 = 32640. The
    // dictionary is written with its keys descending, from 255 for the value 1 to 1 for the value
    // 255, so the first sorted key is the one written last.
    for (int i = 1; i <= 255; ++i) {
        list += (i > 1 ? ", " : "") + std::to_string(i);
        dict += (i > 1 ? ", " : "") + std::to_string(256 - i) + ": " + std::to_string(i);
    }
    list += "]";
    dict += "]";
    Check(PrintsEach("255 elements and 255 pairs",
                     {
                         {"tamanho(l)", "255"},
                         {"l[254]", "255"},
                         {"s", "32640"},
                         {"tamanho(d)", "255"},
                         {"d.chaves()[0]", "1"},
                         {"d[1]", "255"},
                     },
                     "l: lista de inteiro = " + list +
                         "\nd: dicionario de inteiro para inteiro = " + dict +
                         "\ns: inteiro = 0\npara cada x em l\ns = s + x\nfim\n"));
    // Cuts off the closing bracket and adds a 256th element, so that the limit is tested one past
    // the literal that worked.
    auto refused =
        CompileText(Start("l: lista de inteiro = " + list.substr(0, list.size() - 1) + ", 256]\n"));
    EXPECT_FALSE(refused.ok);
    // The lines below read the first entry, so the test must stop here if the list of diagnostics
    // is empty.
    ASSERT_FALSE(refused.diagnostics.items.empty());
    EXPECT_EQ(refused.diagnostics.items[0].message,
              "uma lista escrita no codigo cabe ate 255 elementos");
    EXPECT_EQ(refused.diagnostics.items[0].hint, "monte a lista com \"adicionar\"");
}

TEST(Conformance, SearchesUseSameValue) {
    // The list is [0.0, n, 2.0], so finding 2.0 also shows that a NaN on the way does not stop a
    // search. A NaN is not found even though the very same variable is in the list. The logic keys
    // are written true first and print false first.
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

TEST(Conformance, ConditionsFollowTheComparisonRules) {
    // The comparisons as conditions of "se" and "enquanto", where each meets
    // its jump; n is NaN, k the lowest integer.
    const std::pair<const char*, const char*> tests[] = {
        {"n < y", "0"},   {"n <= y", "1"},     {"n > y", "0"},
        {"n >= y", "1"},  {"n == n", "0"},     {"n != n", "1"},
        {"z == -z", "1"}, {"n <= 1", "1"},     {"a < b", "1"},
        {"b <= a", "0"},  {"a == \"B\"", "1"}, {"d != TER", "1"},
        {"k < j", "1"},   {"j <= k", "0"},     {"k == -9223372036854775807 - 1", "1"},
        {"y >= 2", "0"},  {"j > 4", "1"},      {"k < 0", "1"},
    };
    std::string body =
        "i: real = 3e38 * 10.0\nn: real = i - i\ny: real = 1\nz: real = 0.0\n"
        "a: texto = \"B\"\nb: texto = \"a\"\nd: Dia = QUA\nj: inteiro = 5\n"
        "k: inteiro = -9223372036854775807 - 1\n";
    std::string output;
    for (const auto& [test, result] : tests) {
        // Every comparison gets both branches, so a wrong jump prints the other digit and does not
        // merely leave a gap in the output.
        body += std::string("se ") + test + " entao\nescreva(\"1\")\nsenao\nescreva(\"0\")\nfim\n";
        output += std::string(result) + "\n";
    }
    // Since "<=" is true for NaN, this loop would not end by its condition. It leaves at the third
    // turn, and the printed 3 shows that the condition held each time.
    body +=
        "c: inteiro = 0\nenquanto n <= y\nc = c + 1\nse c == 3 entao pare fim\nfim\n"
        "escreva(texto(c))\n";
    output += "3\n";
    Check(Prints("conditions on locals and constants",
                 Start(body, "enumeracao Dia = SEG, TER, QUA\n"), output));
}

TEST(Conformance, NestedPlacesAreWrittenInPlace) {
    // d["a"] and x are the same dictionary, so a write through either shows in both. m["p"].x
    // changes the vector where it is stored, with no need to store it again. The list p takes a
    // copy of the constant record, so the writes that follow do not reach the constant. g[0] is
    // emptied only after its 9 was added to g[1].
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

TEST(Conformance, MoreLoopAndTextEdges) {
    // 1 + 9223372036854775807 is one past the largest integer, so the fault follows the first
    // turn. In the next check the same step starts from 0 and reaches exactly the largest integer,
    // which fits and merely ends the loop.
    Check(Faults("a constant step that overflows on the first turn",
                 Start("para i de 1 ate 10 passo 9223372036854775807\nescreva(texto(i))\nfim\n"),
                 "1\n", At(3, kOverflow)));
    Check(PrintsEach("steps under signs, characters of four bytes, early return",
                     {
                         {"s", "147 0"},
                         {"tamanho(\"😀a\")", "2"},
                         {"formatar(\"{}{}{}{}{}{}{}{}\", 1, 2, 3, 4, 5, 6, 7, 8)", "12345678"},
                     },
                     "s: texto = \"\"\npara i de 1 ate 7 passo - -3\ns = s + texto(i)\nfim\n"
                     "para i de 0 ate 10 passo 9223372036854775807\ns = s + \" \" + texto(i)\n"
                     "fim\n"));
    Check(Prints("retorne leaves a hook early",
                 Start("escreva(\"a\")\nse verdadeiro entao\nretorne\nfim\nescreva(\"b\")\n"),
                 "a\n"));
}

TEST(Conformance, RunsOneAfterAnother) {
    // The state lives on between runs: the first tick makes n equal to 1 and faults on 1 / 0, the
    // second finds n at 1 and makes it 2. Both machines below use this one compiled program, so
    // each must start with fresh state.
    auto compiled = CompileText(
        "modulo M\nestado\nn: inteiro\nnomes: lista de texto\nfim\n"
        "a cada tick(passo: real)\nn = n + 1\nnomes.adicionar(texto(n))\n"
        "se n == 1 entao\nescreva(texto(1 / (n - 1)))\nfim\nescreva(texto(nomes))\nfim\n");
    ASSERT_TRUE(compiled.ok) << compiled.diagnostics.Describe();
    for (bool fuse : {true, false}) {
        qs::Vm vm(compiled.program);
        vm.fuseSteps = fuse;
        std::string output;
        vm.output = [&output](const std::string& line) { output += line + "\n"; };
        ASSERT_TRUE(vm.Start());
        EXPECT_TRUE(vm.RunHook(qs::HookKind::Iniciar, nullptr, 0));  // absent: nothing runs
        qs::Value step = qs::Value::RealOf(0.05f);
        EXPECT_FALSE(vm.RunHook(qs::HookKind::CadaTick, &step, 1));
        EXPECT_EQ(vm.DescribeFault(), At(10, "divisao por zero"));
        // The fault kept what the run changed before it; the next run clears it.
        EXPECT_TRUE(vm.RunHook(qs::HookKind::CadaTick, &step, 1)) << vm.DescribeFault();
        EXPECT_EQ(vm.DescribeFault(), "");
        // The list holds "1" from the tick that failed, since its change is not undone. The first
        // tick prints nothing because the fault comes before its last line.
        EXPECT_EQ(output, "[1, 2]\n");
        // A fault can leave values and frames in the middle of an expression. Nothing of that may
        // remain once the next run has ended.
        EXPECT_TRUE(vm.stack.empty());
        EXPECT_TRUE(vm.frames.empty());
        EXPECT_EQ(HeapProblem(vm), "");
    }
}

TEST(Conformance, AStartThatFailedIsNotRunAgain) {
    // The constant calls a function that does not end, so the start itself runs out of
    // instructions. This shows that the budget holds for initial values as well as for hooks.
    auto compiled = CompileText(
        "modulo M\nconstante X: inteiro = sem_fim()\n"
        "funcao sem_fim(): inteiro\nenquanto verdadeiro\nfim\nretorne 1\nfim\n"
        "ao iniciar\nescreva(texto(X))\nfim\n");
    ASSERT_TRUE(compiled.ok) << compiled.diagnostics.Describe();
    qs::Vm vm(compiled.program);
    std::string output;
    vm.output = [&output](const std::string& line) { output += line + "\n"; };
    EXPECT_FALSE(vm.Start());
    EXPECT_EQ(vm.DescribeFault(),
              At(4, "o tick gastou o orcamento de instrucoes; ha um laco que nao termina"));
    EXPECT_EQ(vm.executed, qs::InstructionBudget + 1);
    // The second call reports success without running the initial values again, since running them
    // would meet the same endless loop. The hook can then run, with the constant unset.
    EXPECT_TRUE(vm.Start());
    EXPECT_TRUE(vm.RunHook(qs::HookKind::Iniciar, nullptr, 0)) << vm.DescribeFault();
    EXPECT_EQ(output, "0\n");  // the constant kept its default
    EXPECT_EQ(HeapProblem(vm), "");
}

TEST(Conformance, NamesMatchWithoutAccentsAndPrintAsDeclared) {
    // "força" and "forca" are one variable, so the second assignment replaces 1 by 3. The value is
    // written MEDIO in the code but prints with the accent of its declaration.
    Check(PrintsEach("enumeration values, fields and variables under accent folding",
                     {
                         {"d", "MÉDIO"},
                         {"d == MEDIO", "verdadeiro"},
                         {"p.posicao", "2"},
                         {"força", "3"},
                     },
                     "d: Nível = MEDIO\np: Peça\np.posição = 2\nforça: inteiro = 1\nforca = 3\n",
                     "enumeracao Nível = BAIXO, MÉDIO\nregistro Peça\nposicao: inteiro\nfim\n"));
}

TEST(Conformance, FormatarTakesUpTo254Values) {
    std::string values;
    std::string model;
    std::string expected;
    for (int i = 1; i <= 254; ++i) {
        // Single digits keep the expected text easy to build: one digit for each "{}" and each
        // value.
        values += ", " + std::to_string(i % 10);
        model += "{}";
        expected += std::to_string(i % 10);
    }
    Check(Prints("254 values", Start("escreva(formatar(\"" + model + "\"" + values + "))\n"),
                 expected + "\n"));
    // Only a value is added and the model keeps its 254 places, so what is refused is the number
    // of values. At run time a surplus value would simply be ignored.
    auto refused = CompileText(Start("escreva(formatar(\"" + model + "\"" + values + ", 0))\n"));
    EXPECT_FALSE(refused.ok);
    ASSERT_FALSE(refused.diagnostics.items.empty());
    EXPECT_EQ(refused.diagnostics.items[0].message,
              "\"formatar\" se escreve formatar com ate 254 valores");
}

TEST(Conformance, CopiesOfDictionariesAreDeep) {
    // Both kinds of change are tried on the copy: adding to a list it holds and adding a key.
    // Neither may reach a, which a shallow copy would allow for the list under "k".
    Check(PrintsEach("a copied dictionary of lists",
                     {
                         {"a", "[k: [1]]"},
                         {"b", "[j: [3], k: [1, 2]]"},
                     },
                     "a: dicionario de texto para lista de inteiro = [\"k\": [1]]\n"
                     "b: dicionario de texto para lista de inteiro = copiar(a)\n"
                     "b[\"k\"].adicionar(2)\nb[\"j\"] = [3]\n"));
}

TEST(Conformance, FaultsPointAtTheLineWhereTheFailingPartBegins) {
    // Inside brackets an expression runs over several lines; the fault names
    // the line where the failing operation or call begins.
    Check(Faults("a division on the second line of a call",
                 Start("z: inteiro = 0\nescreva(texto(\n1 / z))\n"), "",
                 At(5, "divisao por zero")));
    Check(Faults("a native call that begins on the first line",
                 Start("escreva(texto(raiz(\n-1.0)))\n"), "",
                 At(3, "\"raiz\" de um numero negativo nao existe nos reais")));
    Check(Faults("an element read on the third line of a list literal",
                 Start("l: lista de inteiro = [1,\n2,\n[3][1]]\n"), "",
                 At(5, "a lista tem 1 item e o indice pedido foi 1")));
}

TEST(Conformance, DeepCallsWithManyLocalsAndAliasedArguments) {
    // Sixty frames of thirty text locals each make the value stack grow while
    // values taken from it are being pushed.
    std::string f = "funcao f(n: inteiro, t: texto): texto\nv0: texto = t + \"a\"\n";
    // Every local is set from the one before, so all thirty in a frame hold the same text and each
    // one adds to its count of references. Leaving the frame must take them all away again.
    for (int i = 1; i < 30; ++i) {
        f += "v" + std::to_string(i) + ": texto = v" + std::to_string(i - 1) + "\n";
    }
    f += "se n == 0 entao\nretorne v29\nfim\nretorne f(n - 1, v29)\nfim\n";
    // f runs for n from 60 down to 0, which is 61 calls, and each adds one letter, hence the
    // length 61. With the hook that makes 62 frames, still below the limit of 64.
    Check(Prints("sixty frames of texts", Start("escreva(texto(tamanho(f(60, \"\"))))\n", f),
                 "61\n"));
    // The argument comes from the container that the call then changes, so it must stay valid
    // while the container grows. Adding l[0] gives [a, b, c, a], and inserting l[2] in front gives
    // [c, a, b, c, a].
    Check(PrintsEach("natives given values read from the same container",
                     {
                         {"l", "[c, a, b, c, a]"},
                         {"contem(l, l[1])", "verdadeiro"},
                         {"d", "[k: vv]"},
                     },
                     "l: lista de texto = [\"a\", \"b\", \"c\"]\nl.adicionar(l[0])\n"
                     "l.inserir(0, l[2])\nd: dicionario de texto para texto = [\"k\": \"v\"]\n"
                     "d.definir(\"k\", d.obter(\"k\", \"\") + d[\"k\"])\n"));
}

// Writing through a NaN therefore replaces the value of key 1 and does not create a NaN key: g
// stays at two entries with "z" under 1. The same dictionary still denies having the key when
// contem or obter asks for it.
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
