#pragma once
// Shared by the conformance suites: script programs whose printed results and
// faults the language fixes exactly. Every program runs with the fused steps
// on and off, and the heap must end as it began.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "core/foundation/canonical_writer.h"
#include "core/foundation/libm.h"
#include "core/foundation/sha256.h"
#include "core/script/canonical.h"
#include "core/script/number.h"
#include "tests/core/script/compiler_support.h"

namespace qs = quorin::core::script;
using quorin::test::script::CompileText;
using quorin::test::script::HeapProblem;

namespace quorin::test::conformance {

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
    std::string state;  // SHA-256 of the machine's canonical state after the runs
};

// Compiles `source`, starts the machine and runs `hook` `runs` times, stopping
// at a fault; a fault of the global initialiser is reported as the run's fault.
inline Outcome RunProgram(const std::string& source, qs::HookKind hook, bool fuse, int runs = 1) {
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
    // "a cada tick" receives the length of the tick.
    qs::Value step = qs::Value::RealOf(0.05f);
    int count = hook == qs::HookKind::CadaTick ? 1 : 0;
    for (int i = 0; i < runs; ++i) {
        out.ok = vm.RunHook(hook, &step, count);
        if (!out.ok) break;
    }
    out.fault = vm.DescribeFault();
    out.executed = vm.executed;
    quorin::core::CanonicalWriter state;
    qs::WriteScriptState(vm, state, "script");
    out.state =
        quorin::core::ToHex(quorin::core::HashSha256(state.bytes.data(), state.bytes.size()));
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

inline Case Prints(const char* name, std::string source, std::string output) {
    Case c;
    c.name = name;
    c.source = std::move(source);
    c.output = std::move(output);
    return c;
}

inline Case Faults(const char* name, std::string source, std::string output, std::string fault) {
    Case c = Prints(name, std::move(source), std::move(output));
    c.fault = std::move(fault);
    return c;
}

// With QUORIN_SCRIPT_DIGESTS naming a file, every checked case appends one
// line to it: its name, the mode and the SHA-256 of its output, fault and
// canonical state. The Windows test run writes them from the Linux and the
// Windows build and compares the two files.
inline void RecordDigest(const std::string& where, const Outcome& ran) {
    const char* file = std::getenv("QUORIN_SCRIPT_DIGESTS");
    if (file == nullptr || file[0] == '\0') return;
    const std::string record = ran.output + '\0' + ran.fault + '\0' + ran.state;
    const std::string line =
        where + " " + quorin::core::ToHex(quorin::core::HashSha256(record.data(), record.size())) +
        "\n";
    std::FILE* out = std::fopen(file, "ab");
    ASSERT_NE(out, nullptr) << file;
    std::fwrite(line.data(), 1, line.size(), out);
    std::fclose(out);
}

inline void Check(const Case& c) {
    for (bool fuse : {true, false}) {
        Outcome ran = RunProgram(c.source, c.hook, fuse);
        const std::string where = std::string(c.name) + (fuse ? " (fused)" : " (step by step)");
        RecordDigest(where, ran);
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
inline std::string Start(const std::string& body, const std::string& before = "") {
    return "modulo M\n" + before + "ao iniciar\n" + body + "fim\n";
}

inline std::string Tick(const std::string& body, const std::string& before = "") {
    return "modulo M\n" + before + "a cada tick(passo: real)\n" + body + "fim\n";
}

inline std::string At(int line, const std::string& message) {
    return "t.qsl:" + std::to_string(line) + ": erro: " + message;
}

// One expression whose text form the run prints, and that text.
struct Shown {
    std::string expr;
    std::string text;
};

// A program that prints texto(expr) of each entry, one per line, after `setup`.
inline Case PrintsEach(const char* name, const std::vector<Shown>& shown,
                       const std::string& setup = "", const std::string& before = "") {
    std::string body = setup;
    std::string output;
    for (const Shown& s : shown) {
        body += "escreva(texto(" + s.expr + "))\n";
        output += s.text + "\n";
    }
    return Prints(name, Start(body, before), output);
}

inline std::string R(float value) { return qs::RealToText(value); }

// The generator as the language defines it: PCG32 with SplitMix64 seeding.
struct Pcg32 {
    std::uint64_t state = 0;
    std::uint64_t increment = 1;
    std::uint64_t mixed = 0;  // the seed after the SplitMix64 finaliser

    void Seed(std::uint64_t a, std::uint64_t b) {
        increment = 11;
        std::uint64_t z = a + b + 0x9E3779B97F4A7C15ull;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        mixed = z;
        state = z * 0x5851F42D4C957F2Dull + 0xCB857DF24A6C76FAull;
    }
    std::uint32_t Draw() {
        std::uint64_t s = state;
        auto x = static_cast<std::uint32_t>(((s >> 18) ^ s) >> 27);
        auto r = static_cast<unsigned>(s >> 59);
        std::uint32_t out = (x >> r) | (x << ((32u - r) & 31u));
        increment |= 1;
        state = s * 6364136223846793005ull + increment;
        return out;
    }
    float Unit() { return static_cast<float>(Draw() >> 8) * 0x1p-24f; }
    std::int64_t Between(std::int64_t from, std::int64_t to) {
        if (to < from) {
            increment |= 1;
            return from;
        }
        auto width = static_cast<std::uint32_t>(static_cast<std::uint64_t>(to) -
                                                static_cast<std::uint64_t>(from) + 1);
        std::uint32_t threshold = static_cast<std::uint32_t>((std::uint64_t{1} << 32) % width);
        std::uint32_t x = Draw();
        while (x < threshold) x = Draw();
        return from + static_cast<std::int64_t>(x % width);
    }
    float Real(float from, float to) {
        float u = Unit();
        float width = to - from;
        float scaled = u * width;
        return scaled + from;
    }
};

inline constexpr const char* kOverflow = "a conta passou do que cabe num inteiro";

}  // namespace quorin::test::conformance
