// The script machine against Lua 5.4 on the same small programs: recursive
// fib, an integer loop, real arithmetic in a loop, list append and sum, text
// growth, a sieve of primes (list reads and writes by computed index), a grid
// that sums neighbours through a dictionary with sparse integer keys, word
// counts in a dictionary with text keys, record fields updated in loops, and
// a text built from numbers. Each stays within one run's instruction budget
// and runs many times, in five repetitions of each side interleaved at
// random; the ratios printed at the end are our time over Lua's (below 1 is
// faster), from the least and the median repetition of each side.
//
// Our programs are ".qsl" source compiled by the real build, so the machine
// runs exactly the code scripts get. Lua's are written as a Lua programmer
// would: local functions, locals, numeric for loops, ipairs and pairs. Every
// program's result is checked on both sides against the same value computed
// here in C++, so neither side can win by doing less.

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

#include "bench/bench_support.h"
#include "core/script/script.h"
#include "core/script/vm.h"

namespace qs = quorin::core::script;

namespace {

constexpr int kRepetitions = 5;

constexpr int kFib = 20;
constexpr int kLoop = 100000;
constexpr int kReal = 50000;
constexpr int kList = 20000;
constexpr int kText = 2000;
constexpr int kSieve = 20000;
constexpr int kGrid = 120;
constexpr int kWords = 20000;
constexpr int kBodies = 300;
constexpr int kBuild = 3000;
constexpr int kRandomReads = 20000;

const char* kScriptSource = R"(modulo Comparacao

registro Corpo
    px: inteiro
    vx: inteiro
fim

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

funcao crivo(n: inteiro): inteiro
    marcas: lista de logico
    para i de 0 ate n
        marcas.adicionar(verdadeiro)
    fim
    p: inteiro = 2
    enquanto p * p <= n
        se marcas[p] entao
            para j de p * p ate n passo p
                marcas[j] = falso
            fim
        fim
        p = p + 1
    fim
    total: inteiro = 0
    para k de 2 ate n
        se marcas[k] entao
            total = total + 1
        fim
    fim
    retorne total
fim

funcao vizinhos(n: inteiro): inteiro
    celulas: dicionario de inteiro para inteiro
    para y de 0 ate n - 1
        para x de 0 ate n - 1
            se (x * 7 + y * 3) % 5 != 0 entao
                celulas[y * 100003 + x * 17] = x + y
            fim
        fim
    fim
    s: inteiro = 0
    para y de 0 ate n - 1
        para x de 0 ate n - 1
            s = s + celulas.obter(y * 100003 + x * 17 + 17, 0)
        fim
    fim
    retorne s
fim

funcao palavras(n: inteiro): inteiro
    nomes: lista de texto
    para i de 0 ate 199
        nomes.adicionar("chave" + texto(i * 37))
    fim
    contagem: dicionario de texto para inteiro
    para i de 0 ate n - 1
        k: texto = nomes[(i * 13) % 200]
        contagem[k] = contagem.obter(k, 0) + i
    fim
    s: inteiro = 0
    para cada chave em contagem.chaves()
        s = s + contagem[chave] * tamanho(chave)
    fim
    retorne s
fim

funcao registros(n: inteiro): inteiro
    corpos: lista de Corpo
    para i de 0 ate 99
        novo: Corpo
        novo.px = i
        novo.vx = i % 7 - 3
        corpos.adicionar(novo)
    fim
    para t de 1 ate n
        para cada c em corpos
            c.px = c.px + c.vx
        fim
    fim
    s: inteiro = 0
    para cada d em corpos
        s = s + d.px
    fim
    retorne s
fim

funcao montar(n: inteiro): inteiro
    t: texto = ""
    para i de 1 ate n
        t = t + texto(i) + ","
    fim
    retorne tamanho(t)
fim

funcao aleatorio(n: inteiro): inteiro
    tabela: dicionario de inteiro para inteiro
    para i de 0 ate 63
        tabela[i * 7] = i * i
    fim
    x: inteiro = 12345
    s: inteiro = 0
    para i de 1 ate n
        x = (x * 1103515245 + 12345) % 2147483648
        s = s + tabela[(x / 65536) % 64 * 7]
    fim
    retorne s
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

// The chunk returns its functions in a table, so every call is a local
// function reaching locals, as in a Lua program.
const char* kLuaSource = R"(
local function fib(n)
  if n < 2 then return n end
  return fib(n - 1) + fib(n - 2)
end

local function laco(n)
  local s = 0
  for i = 0, n - 1 do s = s + i end
  return s
end

local function reais(n)
  local x = 0.0
  for i = 0, n - 1 do x = x * 1.0001 + 0.5 end
  return x
end

local function listas(n)
  local t = {}
  for i = 0, n - 1 do t[#t + 1] = i end
  local s = 0
  for _, v in ipairs(t) do s = s + v end
  return s
end

local function textos(n)
  local s = ""
  for i = 1, n do s = s .. "a" end
  return #s
end

local function crivo(n)
  local marcas = {}
  for i = 1, n + 1 do marcas[i] = true end
  local p = 2
  while p * p <= n do
    if marcas[p + 1] then
      for j = p * p, n, p do marcas[j + 1] = false end
    end
    p = p + 1
  end
  local total = 0
  for k = 2, n do
    if marcas[k + 1] then total = total + 1 end
  end
  return total
end

local function vizinhos(n)
  local celulas = {}
  for y = 0, n - 1 do
    for x = 0, n - 1 do
      if (x * 7 + y * 3) % 5 ~= 0 then celulas[y * 100003 + x * 17] = x + y end
    end
  end
  local s = 0
  for y = 0, n - 1 do
    for x = 0, n - 1 do
      s = s + (celulas[y * 100003 + x * 17 + 17] or 0)
    end
  end
  return s
end

local function palavras(n)
  local nomes = {}
  for i = 0, 199 do nomes[i + 1] = "chave" .. (i * 37) end
  local contagem = {}
  for i = 0, n - 1 do
    local k = nomes[(i * 13) % 200 + 1]
    contagem[k] = (contagem[k] or 0) + i
  end
  local s = 0
  for chave, v in pairs(contagem) do s = s + v * #chave end
  return s
end

local function registros(n)
  local corpos = {}
  for i = 0, 99 do corpos[i + 1] = {px = i, vx = i % 7 - 3} end
  for t = 1, n do
    for _, c in ipairs(corpos) do c.px = c.px + c.vx end
  end
  local s = 0
  for _, d in ipairs(corpos) do s = s + d.px end
  return s
end

local function montar(n)
  local t = ""
  for i = 1, n do t = t .. i .. "," end
  return #t
end

local function aleatorio(n)
  local tabela = {}
  for i = 0, 63 do tabela[i * 7] = i * i end
  local x = 12345
  local s = 0
  for i = 1, n do
    x = (x * 1103515245 + 12345) % 2147483648
    s = s + tabela[(x // 65536) % 64 * 7]
  end
  return s
end

return {
  fib = fib, laco = laco, reais = reais, listas = listas, textos = textos,
  crivo = crivo, vizinhos = vizinhos, palavras = palavras, registros = registros,
  montar = montar, aleatorio = aleatorio,
}
)";

// What each program must return, computed here without either interpreter.
std::int64_t FibOf(int n) { return n < 2 ? n : FibOf(n - 1) + FibOf(n - 2); }

std::int64_t PrimesUpTo(int n) {
    std::vector<bool> marks(static_cast<std::size_t>(n) + 1, true);
    std::int64_t total = 0;
    for (int p = 2; p <= n; ++p) {
        if (!marks[static_cast<std::size_t>(p)]) continue;
        ++total;
        for (std::int64_t j = std::int64_t{p} * p; j <= n; j += p)
            marks[static_cast<std::size_t>(j)] = false;
    }
    return total;
}

std::int64_t NeighbourSum(int n) {
    std::map<std::int64_t, std::int64_t> cells;
    for (std::int64_t y = 0; y < n; ++y) {
        for (std::int64_t x = 0; x < n; ++x) {
            if ((x * 7 + y * 3) % 5 != 0) cells[y * 100003 + x * 17] = x + y;
        }
    }
    std::int64_t s = 0;
    for (std::int64_t y = 0; y < n; ++y) {
        for (std::int64_t x = 0; x < n; ++x) {
            auto found = cells.find(y * 100003 + x * 17 + 17);
            if (found != cells.end()) s += found->second;
        }
    }
    return s;
}

std::int64_t WordSum(int n) {
    std::map<std::string, std::int64_t> counts;
    for (std::int64_t i = 0; i < n; ++i)
        counts["chave" + std::to_string(((i * 13) % 200) * 37)] += i;
    std::int64_t s = 0;
    for (const auto& [key, value] : counts) s += value * static_cast<std::int64_t>(key.size());
    return s;
}

std::int64_t BodiesSum(int n) {
    std::int64_t s = 0;
    for (std::int64_t i = 0; i < 100; ++i) s += i + n * (i % 7 - 3);
    return s;
}

std::int64_t BuiltLength(int n) {
    std::int64_t length = 0;
    for (int i = 1; i <= n; ++i) length += static_cast<std::int64_t>(std::to_string(i).size()) + 1;
    return length;
}

// A 64-key integer dictionary read at pseudo-random keys.
std::int64_t RandomReadSum(int n) {
    std::int64_t x = 12345;
    std::int64_t s = 0;
    for (int i = 1; i <= n; ++i) {
        x = (x * 1103515245 + 12345) % 2147483648;
        const std::int64_t k = (x / 65536) % 64;
        s += k * k;
    }
    return s;
}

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
    if (luaL_loadstring(L, kLuaSource) != LUA_OK || lua_pcall(L, 0, 1, 0) != LUA_OK) {
        state.SkipWithError(lua_tostring(L, -1));
        lua_close(L);
        return;
    }
    const int functions = lua_gettop(L);
    for (auto _ : state) {
        lua_getfield(L, functions, function);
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

const double kFibResult = double(FibOf(kFib));
constexpr double kLoopResult = double(kLoop) * (kLoop - 1) / 2;
constexpr double kListResult = double(kList) * (kList - 1) / 2;
const double kSieveResult = double(PrimesUpTo(kSieve));
const double kGridResult = double(NeighbourSum(kGrid));
const double kWordsResult = double(WordSum(kWords));
const double kBodiesResult = double(BodiesSum(kBodies));
const double kBuildResult = double(BuiltLength(kBuild));
const double kRandomResult = double(RandomReadSum(kRandomReads));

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
void BM_Ours_crivo(benchmark::State& s) { RunOurs(s, "crivo", kSieve, kSieveResult); }
void BM_Lua_crivo(benchmark::State& s) { RunLua(s, "crivo", kSieve, kSieveResult); }
void BM_Ours_vizinhos(benchmark::State& s) { RunOurs(s, "vizinhos", kGrid, kGridResult); }
void BM_Lua_vizinhos(benchmark::State& s) { RunLua(s, "vizinhos", kGrid, kGridResult); }
void BM_Ours_palavras(benchmark::State& s) { RunOurs(s, "palavras", kWords, kWordsResult); }
void BM_Lua_palavras(benchmark::State& s) { RunLua(s, "palavras", kWords, kWordsResult); }
void BM_Ours_registros(benchmark::State& s) { RunOurs(s, "registros", kBodies, kBodiesResult); }
void BM_Lua_registros(benchmark::State& s) { RunLua(s, "registros", kBodies, kBodiesResult); }
void BM_Ours_montar(benchmark::State& s) { RunOurs(s, "montar", kBuild, kBuildResult); }
void BM_Lua_montar(benchmark::State& s) { RunLua(s, "montar", kBuild, kBuildResult); }
void BM_Ours_aleatorio(benchmark::State& s) {
    RunOurs(s, "aleatorio", kRandomReads, kRandomResult);
}
void BM_Lua_aleatorio(benchmark::State& s) { RunLua(s, "aleatorio", kRandomReads, kRandomResult); }

#define QUORIN_PAIR(name)                                 \
    BENCHMARK(BM_Ours_##name)->Repetitions(kRepetitions); \
    BENCHMARK(BM_Lua_##name)->Repetitions(kRepetitions)
QUORIN_PAIR(fib);
QUORIN_PAIR(laco);
QUORIN_PAIR(reais);
QUORIN_PAIR(lista);
QUORIN_PAIR(texto);
QUORIN_PAIR(crivo);
QUORIN_PAIR(vizinhos);
QUORIN_PAIR(palavras);
QUORIN_PAIR(registros);
QUORIN_PAIR(montar);
QUORIN_PAIR(aleatorio);
#undef QUORIN_PAIR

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
    // The repetitions of both sides run in random order, so a burst of load
    // from elsewhere on the machine falls on both alike; a flag given on the
    // command line comes later and wins.
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + (argc > 0 ? 1 : 0), interleave.data());
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    quorin::bench::TimingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* name : {"fib", "laco", "reais", "lista", "texto", "crivo", "vizinhos",
                             "palavras", "registros", "montar", "aleatorio"}) {
        const std::string ours = std::string("BM_Ours_") + name;
        const std::string lua = std::string("BM_Lua_") + name;
        quorin::bench::PrintRatio(std::string("script_") + name + " (menor)", "quorin/lua5.4",
                                  quorin::bench::LeastRealTime(reporter, ours),
                                  quorin::bench::LeastRealTime(reporter, lua));
        quorin::bench::PrintRatio(std::string("script_") + name + " (mediana)", "quorin/lua5.4",
                                  quorin::bench::MedianRealTime(reporter, ours),
                                  quorin::bench::MedianRealTime(reporter, lua));
        // Processor time leaves out the moments a busy machine gave the
        // processor to someone else, which real time counts against whichever
        // side was running.
        quorin::bench::PrintRatio(std::string("script_") + name + " (menor, cpu)", "quorin/lua5.4",
                                  quorin::bench::LeastCpuTime(reporter, ours),
                                  quorin::bench::LeastCpuTime(reporter, lua));
        quorin::bench::PrintRatio(std::string("script_") + name + " (mediana, cpu)",
                                  "quorin/lua5.4", quorin::bench::MedianCpuTime(reporter, ours),
                                  quorin::bench::MedianCpuTime(reporter, lua));
    }
    for (const auto& [name, count] : Executed()) {
        std::printf("instrucoes por execucao de %s: %llu\n", name.c_str(),
                    static_cast<unsigned long long>(count));
    }
    benchmark::Shutdown();
    return 0;
}
