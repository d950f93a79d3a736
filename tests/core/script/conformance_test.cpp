// Script programs whose printed results and faults the language fixes
// exactly: arithmetic and its faults, real rounding and the text of reals,
// logic, loops, texts, lists, dictionaries, copies, the natives, the random
// generator, call depth and the instruction budget. Every program runs with
// the fused steps on and off, and the heap must end as it began.

#include <gtest/gtest.h>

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

constexpr std::uint64_t kSeedA = 1;
constexpr std::uint64_t kSeedB = 2;

struct Outcome {
    bool compiled = false;
    bool ok = false;
    std::string output;
    std::string fault;
    std::string diagnostics;
    std::string heap;            // empty when the heap holds exactly what is reachable
    std::int64_t liveDelta = 0;  // heap objects alive after the hook minus before it
    std::uint64_t executed = 0;
};

// Compiles `source`, starts the machine and runs `hook` once; a fault of the
// global initialiser is reported as the run's fault.
Outcome RunProgram(const std::string& source, qs::HookKind hook, bool fuse, int runs = 1) {
    Outcome out;
    auto compiled = CompileText(source);
    out.compiled = compiled.ok;
    out.diagnostics = compiled.diagnostics.Describe();
    if (!compiled.ok) return out;
    qs::Vm vm(compiled.program);
    vm.fuseSteps = fuse;
    vm.output = [&out](const std::string& line) { out.output += line + "\n"; };
    vm.SeedRandom(kSeedA, kSeedB);
    if (!vm.Start()) {
        out.fault = vm.DescribeFault();
        out.heap = HeapProblem(vm);
        return out;
    }
    std::uint64_t live = vm.heap.live;
    for (int i = 0; i < runs; ++i) {
        out.ok = vm.RunHook(hook, nullptr, 0);
        if (!out.ok) break;
    }
    out.fault = vm.DescribeFault();
    out.executed = vm.executed;
    out.liveDelta = static_cast<std::int64_t>(vm.heap.live) - static_cast<std::int64_t>(live);
    out.heap = HeapProblem(vm);
    return out;
}

struct Case {
    const char* name;
    std::string source;
    std::string output;
    std::string fault;  // "t.qsl:<line>: erro: <message>", empty when the run succeeds
    qs::HookKind hook = qs::HookKind::Iniciar;
    int leaked = 0;  // objects a structure that reaches itself keeps alive by design
};

Case Prints(const char* name, std::string source, std::string output) {
    Case c;
    c.name = name;
    c.source = std::move(source);
    c.output = std::move(output);
    return c;
}

Case Faults(const char* name, std::string source, std::string output, std::string fault) {
    Case c = Prints(name, std::move(source), std::move(output));
    c.fault = std::move(fault);
    return c;
}

void Check(const Case& c) {
    for (bool fuse : {true, false}) {
        Outcome ran = RunProgram(c.source, c.hook, fuse);
        const std::string where = std::string(c.name) + (fuse ? " (fused)" : " (step by step)");
        ASSERT_TRUE(ran.compiled) << where << "\n" << ran.diagnostics;
        EXPECT_EQ(ran.output, c.output) << where;
        EXPECT_EQ(ran.fault, c.fault) << where;
        EXPECT_EQ(ran.ok, c.fault.empty()) << where;
        if (c.leaked == 0) {
            EXPECT_EQ(ran.heap, "") << where;
        }
        EXPECT_EQ(ran.liveDelta, c.leaked) << where;
    }
}

// A module whose "ao iniciar" hook holds `body`; the body starts on line 3,
// or later by the lines of `before`.
std::string Start(const std::string& body, const std::string& before = "") {
    return "modulo M\n" + before + "ao iniciar\n" + body + "fim\n";
}

[[maybe_unused]] std::string Tick(const std::string& body, const std::string& before = "") {
    return "modulo M\n" + before + "a cada tick\n" + body + "fim\n";
}

std::string At(int line, const std::string& message) {
    return "t.qsl:" + std::to_string(line) + ": erro: " + message;
}

const char* const kOverflow = "a conta passou do que cabe num inteiro";

}  // namespace

TEST(Conformance, IntegerArithmetic) {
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
        Check(Faults(f.name, Start(f.body), "", At(f.line, f.message)));
    }
}

TEST(Conformance, AFaultInTheInitialValuesStopsTheStart) {
    Check(Faults("overflow in a constant",
                 "modulo M\nconstante X: inteiro = 9223372036854775807 + 1\nao iniciar\nfim\n", "",
                 At(2, kOverflow)));
}
