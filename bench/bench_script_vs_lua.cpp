// The script machine against Lua 5.4 on the same small programs: recursive
// fib, an integer loop, real arithmetic in a loop, list append and sum, and
// text building. Each stays within one run's instruction budget and runs many
// times; the ratio printed at the end is our time over Lua's (below 1 is faster).
//
// Our programs are assembled by hand as the compiler's loops and calls would
// be; Lua's are written as a Lua programmer would, with numeric for loops.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "core/script/vm.h"

namespace qs = quorin::core::script;
using qs::Instruction;
using qs::Op;

namespace {

constexpr int kFib = 20;
constexpr int kLoop = 100000;
constexpr int kReal = 50000;
constexpr int kList = 20000;
constexpr int kText = 2000;

Instruction I(Op op, std::uint8_t a = 0, std::uint32_t c = 0) { return Instruction{op, a, 0, c}; }

std::uint32_t RealBits(float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

std::uint32_t Native(qs::Native n) { return static_cast<std::uint32_t>(n); }

qs::Program MakeProgram() {
    qs::Program p;
    // integers: 0 -> 0, 1 -> 1, 2 -> 2, 3.. the sizes
    p.integers = {0, 1, 2, kLoop, kReal, kList, kText};
    p.texts = {"", "a"};
    auto add = [&p](const char* name, int params, int locals, std::vector<Instruction> code) {
        qs::Function f;
        f.name = name;
        f.params = params;
        f.locals = locals;
        f.offsets.assign(code.size(), 0);
        f.code = std::move(code);
        p.functions.push_back(std::move(f));
    };
    add("fib", 1, 1,
        {I(Op::LoadLocal, 0, 0), I(Op::PushInt, 0, 2), I(Op::Compare, 2), I(Op::JumpIfFalse, 0, 6),
         I(Op::LoadLocal, 0, 0), I(Op::ReturnValue), I(Op::LoadLocal, 0, 0), I(Op::PushInt, 0, 1),
         I(Op::SubInt), I(Op::Call, 1, 0), I(Op::LoadLocal, 0, 0), I(Op::PushInt, 0, 2),
         I(Op::SubInt), I(Op::Call, 1, 0), I(Op::AddInt), I(Op::ReturnValue)});
    add("laco", 0, 2,
        {I(Op::PushInt, 0, 0), I(Op::StoreLocal, 0, 0), I(Op::PushInt, 0, 0),
         I(Op::StoreLocal, 0, 1), I(Op::LoadLocal, 0, 0), I(Op::PushInt, 0, 3), I(Op::Compare, 2),
         I(Op::JumpIfFalse, 0, 17), I(Op::LoadLocal, 0, 1), I(Op::LoadLocal, 0, 0), I(Op::AddInt),
         I(Op::StoreLocal, 0, 1), I(Op::LoadLocal, 0, 0), I(Op::PushInt, 0, 1), I(Op::AddInt),
         I(Op::StoreLocal, 0, 0), I(Op::Jump, 0, 4), I(Op::LoadLocal, 0, 1), I(Op::ReturnValue)});
    add("reais", 0, 2,
        {I(Op::PushInt, 0, 0),
         I(Op::StoreLocal, 0, 0),
         I(Op::PushReal, 0, RealBits(0)),
         I(Op::StoreLocal, 0, 1),
         I(Op::LoadLocal, 0, 0),
         I(Op::PushInt, 0, 4),
         I(Op::Compare, 2),
         I(Op::JumpIfFalse, 0, 19),
         I(Op::LoadLocal, 0, 1),
         I(Op::PushReal, 0, RealBits(1.0001f)),
         I(Op::MulReal),
         I(Op::PushReal, 0, RealBits(0.5f)),
         I(Op::AddReal),
         I(Op::StoreLocal, 0, 1),
         I(Op::LoadLocal, 0, 0),
         I(Op::PushInt, 0, 1),
         I(Op::AddInt),
         I(Op::StoreLocal, 0, 0),
         I(Op::Jump, 0, 4),
         I(Op::LoadLocal, 0, 1),
         I(Op::ReturnValue)});
    add("lista", 0, 3,
        {I(Op::NewList), I(Op::StoreLocal, 0, 1), I(Op::PushInt, 0, 0), I(Op::StoreLocal, 0, 0),
         // 4: fill
         I(Op::LoadLocal, 0, 0), I(Op::PushInt, 0, 5), I(Op::Compare, 2), I(Op::JumpIfFalse, 0, 16),
         I(Op::LoadLocal, 0, 1), I(Op::LoadLocal, 0, 0),
         I(Op::CallNative, 2, Native(qs::Native::ListaAdicionar)), I(Op::LoadLocal, 0, 0),
         I(Op::PushInt, 0, 1), I(Op::AddInt), I(Op::StoreLocal, 0, 0), I(Op::Jump, 0, 4),
         // 16: sum
         I(Op::PushInt, 0, 0), I(Op::StoreLocal, 0, 2), I(Op::PushInt, 0, 0),
         I(Op::StoreLocal, 0, 0),
         // 20
         I(Op::LoadLocal, 0, 0), I(Op::PushInt, 0, 5), I(Op::Compare, 2), I(Op::JumpIfFalse, 0, 35),
         I(Op::LoadLocal, 0, 2), I(Op::LoadLocal, 0, 1), I(Op::LoadLocal, 0, 0), I(Op::ListGet),
         I(Op::AddInt), I(Op::StoreLocal, 0, 2), I(Op::LoadLocal, 0, 0), I(Op::PushInt, 0, 1),
         I(Op::AddInt), I(Op::StoreLocal, 0, 0), I(Op::Jump, 0, 20),
         // 35
         I(Op::LoadLocal, 0, 2), I(Op::ReturnValue)});
    add("texto", 0, 2,
        {I(Op::PushText, 0, 0),
         I(Op::StoreLocal, 0, 1),
         I(Op::PushInt, 0, 0),
         I(Op::StoreLocal, 0, 0),
         I(Op::LoadLocal, 0, 0),
         I(Op::PushInt, 0, 6),
         I(Op::Compare, 2),
         I(Op::JumpIfFalse, 0, 17),
         I(Op::LoadLocal, 0, 1),
         I(Op::PushText, 0, 1),
         I(Op::ConcatText),
         I(Op::StoreLocal, 0, 1),
         I(Op::LoadLocal, 0, 0),
         I(Op::PushInt, 0, 1),
         I(Op::AddInt),
         I(Op::StoreLocal, 0, 0),
         I(Op::Jump, 0, 4),
         I(Op::LoadLocal, 0, 1),
         I(Op::CallNative, 1, Native(qs::Native::TamanhoTexto)),
         I(Op::ReturnValue)});
    return p;
}

const qs::Program& Program() {
    static const qs::Program program = MakeProgram();
    return program;
}

const char* kLuaSource = R"(
function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end
function laco(n) local s = 0 for i = 0, n - 1 do s = s + i end return s end
function reais(n) local x = 0.0 for i = 0, n - 1 do x = x * 1.0001 + 0.5 end return x end
function lista(n)
  local t = {}
  for i = 0, n - 1 do t[#t + 1] = i end
  local s = 0
  for i = 1, n do s = s + t[i] end
  return s
end
function texto(n) local s = "" for i = 1, n do s = s .. "a" end return #s end
)";

void RunOurs(benchmark::State& state, int function, double expected) {
    qs::Vm vm(Program());
    for (auto _ : state) {
        qs::Value result;
        qs::Value arg = qs::Value::Integer(kFib);
        if (!vm.RunFunction(function, &arg, function == 0 ? 1 : 0, result)) {
            state.SkipWithError(vm.DescribeFault().c_str());
            return;
        }
        double got = result.kind == qs::Kind::Real ? result.real : double(result.integer);
        if (got != expected) {
            state.SkipWithError("resultado errado");
            return;
        }
        vm.heap.Drop(result);
    }
}

void RunLua(benchmark::State& state, const char* function, lua_Integer n, double expected) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    if (luaL_dostring(L, kLuaSource) != LUA_OK) {
        state.SkipWithError(lua_tostring(L, -1));
        lua_close(L);
        return;
    }
    for (auto _ : state) {
        lua_getglobal(L, function);
        lua_pushinteger(L, n);
        if (lua_pcall(L, 1, 1, 0) != LUA_OK) {
            state.SkipWithError(lua_tostring(L, -1));
            break;
        }
        double got = lua_tonumber(L, -1);
        lua_pop(L, 1);
        // Lua's reals are doubles; only the integer programs must agree exactly.
        if (expected >= 0 && got != expected) {
            state.SkipWithError("resultado errado");
            break;
        }
    }
    lua_close(L);
}

constexpr double kFibResult = 6765;
constexpr double kLoopResult = double(kLoop) * (kLoop - 1) / 2;
constexpr double kListResult = double(kList) * (kList - 1) / 2;

void BM_Ours_fib(benchmark::State& s) { RunOurs(s, 0, kFibResult); }
void BM_Lua_fib(benchmark::State& s) { RunLua(s, "fib", kFib, kFibResult); }
void BM_Ours_laco(benchmark::State& s) { RunOurs(s, 1, kLoopResult); }
void BM_Lua_laco(benchmark::State& s) { RunLua(s, "laco", kLoop, kLoopResult); }
void BM_Ours_reais(benchmark::State& s) {
    qs::Vm vm(Program());
    qs::Value result;
    vm.RunFunction(2, nullptr, 0, result);
    RunOurs(s, 2, result.real);
}
void BM_Lua_reais(benchmark::State& s) { RunLua(s, "reais", kReal, -1); }
void BM_Ours_lista(benchmark::State& s) { RunOurs(s, 3, kListResult); }
void BM_Lua_lista(benchmark::State& s) { RunLua(s, "lista", kList, kListResult); }
void BM_Ours_texto(benchmark::State& s) { RunOurs(s, 4, kText); }
void BM_Lua_texto(benchmark::State& s) { RunLua(s, "texto", kText, kText); }

BENCHMARK(BM_Ours_fib);
BENCHMARK(BM_Lua_fib);
BENCHMARK(BM_Ours_laco);
BENCHMARK(BM_Lua_laco);
BENCHMARK(BM_Ours_reais);
BENCHMARK(BM_Lua_reais);
BENCHMARK(BM_Ours_lista);
BENCHMARK(BM_Lua_lista);
BENCHMARK(BM_Ours_texto);
BENCHMARK(BM_Lua_texto);

// Keeps each benchmark's time per iteration so main can print the ratios.
class Collector : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (!run.error_occurred) times[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    for (const char* name : {"fib", "laco", "reais", "lista", "texto"}) {
        auto ours = collector.times.find(std::string("BM_Ours_") + name);
        auto lua = collector.times.find(std::string("BM_Lua_") + name);
        if (ours == collector.times.end() || lua == collector.times.end() || lua->second <= 0) {
            continue;
        }
        std::printf("razao script_%s quorin/lua5.4: %.2f\n", name, ours->second / lua->second);
    }
    benchmark::Shutdown();
    return 0;
}
