// The script machine against Lua 5.4 on the same small programs: recursive
// fib, an integer loop, real arithmetic in a loop, list append and sum, and
// text building. Each stays within one run's instruction budget and runs many
// times; the ratio printed at the end is our time over Lua's (below 1 is faster).
//
// Our programs are ".qsl" source compiled by the real build, so the machine
// runs exactly the code scripts get; Lua's are written as a Lua programmer
// would, with numeric for loops.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "core/script/script.h"
#include "core/script/vm.h"

namespace qs = quorin::core::script;

namespace {

constexpr int kFib = 20;
constexpr int kLoop = 100000;
constexpr int kReal = 50000;
constexpr int kList = 20000;
constexpr int kText = 2000;

const char* kScriptSource = R"(modulo Comparacao

funcao fib(n: inteiro): inteiro
    se n < 2 entao
        retorne n
    fim
    retorne fib(n - 1) + fib(n - 2)
fim

funcao laco(n: inteiro): inteiro
    s: inteiro = 0
    para i de 0 ate n - 1
        s = s + i
    fim
    retorne s
fim

funcao reais(n: inteiro): real
    x: real = 0.0
    para i de 0 ate n - 1
        x = x * 1.0001 + 0.5
    fim
    retorne x
fim

funcao listas(n: inteiro): inteiro
    l: lista de inteiro
    para i de 0 ate n - 1
        l.adicionar(i)
    fim
    s: inteiro = 0
    para cada v em l
        s = s + v
    fim
    retorne s
fim

funcao textos(n: inteiro): inteiro
    t: texto = ""
    para i de 1 ate n
        t = t + "a"
    fim
    retorne tamanho(t)
fim
)";

const qs::Program& Program() {
    static const qs::Program program = [] {
        qs::Program out;
        qs::Diagnostics diagnostics;
        std::vector<qs::SourceFile> files;
        files.emplace_back("comparacao.qsl", kScriptSource);
        if (!qs::Build(std::move(files), diagnostics, out, nullptr)) {
            std::fprintf(stderr, "%s", diagnostics.Describe().c_str());
            std::exit(1);
        }
        return out;
    }();
    return program;
}

int FunctionNamed(const char* name) {
    const qs::Program& program = Program();
    for (std::size_t i = 0; i < program.functions.size(); ++i) {
        if (program.functions[i].name == name) return static_cast<int>(i);
    }
    std::fprintf(stderr, "sem a funcao %s\n", name);
    std::exit(1);
}

const char* kLuaSource = R"(
function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end
function laco(n) local s = 0 for i = 0, n - 1 do s = s + i end return s end
function reais(n) local x = 0.0 for i = 0, n - 1 do x = x * 1.0001 + 0.5 end return x end
function listas(n)
  local t = {}
  for i = 0, n - 1 do t[#t + 1] = i end
  local s = 0
  for i = 1, n do s = s + t[i] end
  return s
end
function textos(n) local s = "" for i = 1, n do s = s .. "a" end return #s end
)";

// Instructions one run of each program executes, printed with the ratios.
std::map<std::string, std::uint64_t>& Executed() {
    static std::map<std::string, std::uint64_t> executed;
    return executed;
}

void RunOurs(benchmark::State& state, const char* name, std::int64_t n, double expected) {
    qs::Vm vm(Program());
    const int function = FunctionNamed(name);
    for (auto _ : state) {
        qs::Value result;
        qs::Value arg = qs::Value::Integer(n);
        if (!vm.RunFunction(function, &arg, 1, result)) {
            state.SkipWithError(vm.DescribeFault().c_str());
            return;
        }
        double got = result.kind == qs::Kind::Real ? result.real : double(result.integer);
        vm.heap.Drop(result);
        if (expected >= 0 && got != expected) {
            state.SkipWithError("resultado errado");
            return;
        }
    }
    Executed()[name] = vm.executed;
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

void BM_Ours_fib(benchmark::State& s) { RunOurs(s, "fib", kFib, kFibResult); }
void BM_Lua_fib(benchmark::State& s) { RunLua(s, "fib", kFib, kFibResult); }
void BM_Ours_laco(benchmark::State& s) { RunOurs(s, "laco", kLoop, kLoopResult); }
void BM_Lua_laco(benchmark::State& s) { RunLua(s, "laco", kLoop, kLoopResult); }
// Our reals are single precision and Lua's double, so only ours is checked
// against itself: the loop must give the same float every run.
void BM_Ours_reais(benchmark::State& s) {
    qs::Vm vm(Program());
    qs::Value arg = qs::Value::Integer(kReal);
    qs::Value first;
    vm.RunFunction(FunctionNamed("reais"), &arg, 1, first);
    RunOurs(s, "reais", kReal, first.real);
}
void BM_Lua_reais(benchmark::State& s) { RunLua(s, "reais", kReal, -1); }
void BM_Ours_lista(benchmark::State& s) { RunOurs(s, "listas", kList, kListResult); }
void BM_Lua_lista(benchmark::State& s) { RunLua(s, "listas", kList, kListResult); }
void BM_Ours_texto(benchmark::State& s) { RunOurs(s, "textos", kText, kText); }
void BM_Lua_texto(benchmark::State& s) { RunLua(s, "textos", kText, kText); }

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
// With --benchmark_repetitions the fastest repetition counts, which is the one
// least disturbed by whatever else the machine runs.
class Collector : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
            double time = run.GetAdjustedRealTime();
            auto found = times.find(run.run_name.function_name);
            if (found == times.end() || time < found->second) {
                times[run.run_name.function_name] = time;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    // In a process this small every run's lists sit at the top of the C heap,
    // which the allocator would hand back to the system after each run and
    // fault in again page by page on the next; that measures the system's
    // page faults, not either interpreter. A game process keeps its heap, so
    // both interpreters run here with freed memory kept ("--trim" measures
    // the allocator's default instead).
    bool trim = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--trim") trim = true;
    }
    if (!trim) {
        mallopt(M_TRIM_THRESHOLD, 256 << 20);
        mallopt(M_MMAP_THRESHOLD, 256 << 20);
    }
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
    for (const auto& [name, count] : Executed()) {
        std::printf("instrucoes por execucao de %s: %llu\n", name.c_str(),
                    static_cast<unsigned long long>(count));
    }
    benchmark::Shutdown();
    return 0;
}
