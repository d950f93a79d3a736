// Lists and dictionaries on the machine's quick paths. Keys found by binary
// search must be found exactly where a walk from the first key finds them,
// whatever the keys hold, and the steps that read, test and write elements,
// read keys and sizes through locals must give the same results, faults,
// fault positions, instruction counts and heap as the instructions one by one.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "core/script/vm.h"
#include "tests/core/script/conformance_support.h"

using namespace quorin::test::conformance;
using qs::Kind;
using qs::Value;

namespace {

// The script's own generator for keys, mirrored here to build the model.
std::int64_t NextKey(std::int64_t x) { return (x * 1103515245 + 12345) % 2147483648; }

// Inserts, replaces and removes a few hundred integer keys in shuffled order,
// then reads them back every way; the model is a std::map with the same steps.
TEST(VmContainersTest, ManyIntegerKeysAgreeWithAnOrderedModel) {
    std::map<std::int64_t, std::int64_t> model;
    std::int64_t x = 7;
    for (std::int64_t i = 0; i < 400; ++i) {
        x = NextKey(x);
        model[x % 1000] = i;
        if (i % 3 == 0) model.erase((x / 7) % 1000);
    }
    std::int64_t sum = 0;
    std::int64_t found = 0;
    for (std::int64_t q = 0; q < 1000; q += 3) {
        auto at = model.find(q);
        sum += at == model.end() ? -1 : at->second;
        if (at != model.end()) {
            ++found;
            sum += at->second * 2;
        }
    }
    std::string keys = "[";
    for (const auto& [key, value] : model)
        keys += (keys.size() > 1 ? ", " : "") + std::to_string(key);
    keys += "]";
    const std::string expected = std::to_string(sum) + " " + std::to_string(found) + " " +
                                 std::to_string(model.size()) + "\n" + keys + "\n";

    Check(Prints("integer keys",
                 Start("d: dicionario de inteiro para inteiro\nx: inteiro = 7\n"
                       "para i de 0 ate 399\n"
                       "x = (x * 1103515245 + 12345) % 2147483648\n"
                       "d[x % 1000] = i\n"
                       "se i % 3 == 0 entao\nd.remover((x / 7) % 1000)\nfim\n"
                       "fim\n"
                       "soma: inteiro = 0\nachados: inteiro = 0\n"
                       "para q de 0 ate 999 passo 3\n"
                       "soma = soma + d.obter(q, -1)\n"
                       "se contem(d, q) entao\nachados = achados + 1\nsoma = soma + d[q] * 2\nfim\n"
                       "fim\n"
                       "escreva(texto(soma) + \" \" + texto(achados) + \" \" + texto(tamanho(d)))\n"
                       "escreva(texto(d.chaves()))\n"),
                 expected));
}

TEST(VmContainersTest, ManyTextKeysAgreeWithAnOrderedModel) {
    std::map<std::string, std::int64_t> model;
    std::int64_t x = 11;
    for (std::int64_t i = 0; i < 300; ++i) {
        x = NextKey(x);
        std::string key = "k" + std::to_string(x % 500);
        model[key] = (model.count(key) ? model[key] : 0) + i;
        if (i % 4 == 0) model.erase("k" + std::to_string((x / 3) % 500));
    }
    std::int64_t sum = 0;
    for (std::int64_t q = 0; q < 500; q += 2) {
        auto at = model.find("k" + std::to_string(q));
        if (at != model.end()) sum += at->second;
    }
    std::string keys = "[";
    for (const auto& [key, value] : model) keys += (keys.size() > 1 ? ", " : "") + key;
    keys += "]";

    Check(Prints("text keys",
                 Start("d: dicionario de texto para inteiro\nx: inteiro = 11\n"
                       "para i de 0 ate 299\n"
                       "x = (x * 1103515245 + 12345) % 2147483648\n"
                       "k: texto = \"k\" + texto(x % 500)\n"
                       "d[k] = d.obter(k, 0) + i\n"
                       "se i % 4 == 0 entao\nd.remover(\"k\" + texto((x / 3) % 500))\nfim\n"
                       "fim\n"
                       "soma: inteiro = 0\n"
                       "para q de 0 ate 499 passo 2\n"
                       "c: texto = \"k\" + texto(q)\n"
                       "se contem(d, c) entao\nsoma = soma + d[c]\nfim\n"
                       "fim\n"
                       "escreva(texto(soma))\nescreva(texto(d.chaves()))\n"),
                 std::to_string(sum) + "\n" + keys + "\n"));
}

// A NaN compares equal to every real, so the instructions stop at the first
// key, while the natives, which look for the same value, never find it.
TEST(VmContainersTest, NaNAndMinusZeroKeys) {
    Check(PrintsEach("NaN and minus zero among several real keys",
                     {
                         {"d", "[0: 5, 1: 9, 2: 2, 2.5: 7, 3: 3]"},
                         {"d[n]", "5"},
                         {"d.obter(n, -1)", "-1"},
                         {"contem(d, n)", "falso"},
                         {"d.remover(n)", "falso"},
                         {"d[-z]", "5"},
                         {"d.obter(-z, -1)", "5"},
                         {"d[2.5] + 1", "8"},
                         {"tamanho(m)", "1"},
                         {"m[5.0]", "2"},
                         {"contem(m, 5.0)", "falso"},
                     },
                     "i: real = 3e38 * 10.0\nn: real = i - i\nz: real = 0.0\n"
                     "d: dicionario de real para inteiro\n"
                     "d[3.0] = 3\nd[1.0] = 1\nd[2.0] = 2\nd[n] = 9\nd.definir(z, 5)\n"
                     "d[2.5] = 7\nd.remover(2.5)\nd[2.5] = 7\n"
                     "m: dicionario de real para inteiro\nm[n] = 1\nm.definir(2.0, 2)\n"));
}

// A value written over a dictionary entry is copied a field at a time;
// every component of a vector must arrive.
TEST(VmContainersTest, VectorsWrittenOverEntriesKeepEveryComponent) {
    Check(PrintsEach(
        "vectors written over dictionary entries",
        {
            {"c", "[p: cor(5, 6, 7, 8)]"},
            {"v", "[1: vetor3(4, 5, 6)]"},
            {"w", "[1: vetor2(7, 8)]"},
        },
        "c: dicionario de texto para cor\nc[\"p\"] = cor(1, 2, 3, 4)\n"
        "c[\"p\"] = cor(5, 6, 7, 8)\n"
        "v: dicionario de inteiro para vetor3\nv[1] = vetor3(1, 2, 3)\n"
        "v[1] = vetor3(4, 5, 6)\n"
        "w: dicionario de inteiro para vetor2\nw[1] = vetor2(1, 2)\nw[1] = vetor2(7, 8)\n"));
}

// Faults of the instructions that the machine runs as one step name the
// instruction's own line, and the heap ends as it began.
TEST(VmContainersTest, FaultsInsideContainerStepsKeepTheirLines) {
    const std::string list = "a lista tem 3 itens e o indice pedido foi 3";
    const std::string setup =
        "l: lista de inteiro = [1, 2, 3]\nb: lista de logico = [verdadeiro, falso, verdadeiro]\n"
        "t: lista de texto = [\"a\", \"b\", \"c\"]\nd: dicionario de inteiro para texto = [0: "
        "\"a\", 1: \"b\", 2: \"c\"]\n"
        "i: inteiro = 0\ns: inteiro = 0\nv: texto = \"v\"\n";
    // The statements start on line 10, after the module, the hook and the setup.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"s = s + l[i]\n", list}, {"se b[i] entao\ns = 1\nfim\n", list},
        {"l[i] = 5\n", list},     {"t[i] = v\n", list},
        {"b[i] = falso\n", list}, {"v = d[i]\n", "o dicionario nao tem a chave 3"},
    };
    for (const auto& [statement, message] : cases) {
        SCOPED_TRACE(statement);
        Check(Faults(
            "container step fault",
            Start(setup + "para k de 0 ate 3\ni = k\nescreva(texto(k))\n" + statement + "fim\n"),
            "0\n1\n2\n3\n", At(13, message)));
    }
}

// One compiled function run fused and one instruction at a time, at every
// budget up to a little past what it needs.
struct Agreement {
    bool ok = false;
    std::string fault;
    std::uint32_t offset = 0;
    std::uint64_t executed = 0;
    std::string result;
    std::uint64_t live = 0;
};

Agreement RunAt(const qs::Program& program, int function, bool fuse, std::uint64_t budget,
                std::int64_t argument) {
    qs::Vm vm(program);
    vm.fuseSteps = fuse;
    vm.budget = budget;
    Agreement out;
    Value arg = Value::Integer(argument);
    Value result;
    out.ok = vm.RunFunction(function, &arg, 1, result);
    out.fault = vm.fault.message;
    out.offset = vm.fault.offset;
    out.executed = vm.executed;
    out.result = qs::ValueToText(vm.heap, result);
    vm.heap.Drop(result);
    out.live = vm.heap.live;
    EXPECT_TRUE(vm.stack.empty());
    EXPECT_EQ(HeapProblem(vm), "");
    return out;
}

// Runs `function` with `argument` fused and one instruction at a time, at
// every budget up to a little past what it needs, and returns the whole run.
Agreement AgreeAtEveryBudget(const qs::Program& program, int function, std::int64_t argument) {
    const Agreement whole = RunAt(program, function, true, qs::InstructionBudget, argument);
    for (std::uint64_t budget = 0; budget <= whole.executed + 2; ++budget) {
        const Agreement fused = RunAt(program, function, true, budget, argument);
        const Agreement plain = RunAt(program, function, false, budget, argument);
        EXPECT_EQ(fused.ok, plain.ok) << "budget " << budget;
        EXPECT_EQ(fused.fault, plain.fault) << "budget " << budget;
        EXPECT_EQ(fused.offset, plain.offset) << "budget " << budget;
        EXPECT_EQ(fused.executed, plain.executed) << "budget " << budget;
        EXPECT_EQ(fused.result, plain.result) << "budget " << budget;
        EXPECT_EQ(fused.live, plain.live) << "budget " << budget;
        if (fused.result != plain.result || fused.executed != plain.executed) break;
    }
    return whole;
}

template <typename Key>
std::string DictText(const std::map<Key, std::int64_t>& model) {
    std::string out = "[";
    for (const auto& [key, value] : model) {
        if (out.size() > 1) out += ", ";
        if constexpr (std::is_same_v<Key, std::string>) {
            out += key;
        } else {
            out += std::to_string(key);
        }
        out += ": " + std::to_string(value);
    }
    return out + "]";
}

// d[k] = d.obter(k, v) op w and d[k] = d[k] op w run as one step with one
// search on ordered keys of the key's kind; results, faults, counts and heap
// are those of the instructions, for text, integer and enumeration keys,
// defaults and operands in locals and constants, new, existing and missing
// keys, and an overflow. Real keys (where a NaN makes the searches of "obter"
// and of the write differ) run the instructions.
TEST(VmContainersTest, DictionaryUpdatesThroughObterAgreeWithTheInstructions) {
    auto compiled = quorin::test::script::CompileText(
        "modulo M\n"
        "enumeracao Dia = SEG, TER, QUA\n"
        "funcao textos(n: inteiro): texto\n"
        "nomes: lista de texto\npara j de 0 ate 29\nnomes.adicionar(\"k\" + texto(j * 7 % "
        "30))\nfim\n"
        "d: dicionario de texto para inteiro\num: inteiro = 1\n"
        "para i de 0 ate n\nk: texto = nomes[(i * 13) % 30]\n"
        "d[k] = d.obter(k, 0) + i\nd[k] = d.obter(k, um) * 3\nd[k] = d.obter(k, 5) - um\n"
        "fim\nretorne texto(d)\nfim\n"
        "funcao inteiros(n: inteiro): texto\n"
        "d: dicionario de inteiro para inteiro\npasso: inteiro = 2\n"
        "para i de 0 ate n\nk: inteiro = (i * 37) % 11 - 5\n"
        "d[k] = d.obter(k, i) + passo\nd[k] = d.obter(k, 1) * k\nfim\nretorne texto(d)\nfim\n"
        "funcao estouro(n: inteiro): texto\n"
        "d: dicionario de inteiro para inteiro\nk: inteiro = 1\nf: inteiro = 1000000\n"
        "para i de 0 ate n\nd[k] = d.obter(k, 1) * f\nfim\nretorne texto(d)\nfim\n"
        "funcao dias(n: inteiro): texto\n"
        "d: dicionario de Dia para inteiro\ndia: Dia = SEG\n"
        "para i de 0 ate n\nd[dia] = d.obter(dia, 10) - i\n"
        "se dia == SEG entao\ndia = QUA\nsenao\ndia = SEG\nfim\nfim\nretorne texto(d)\nfim\n"
        "funcao reais(n: inteiro): texto\n"
        "d: dicionario de real para inteiro\ninf: real = 3e38 * 10.0\nnan: real = inf - inf\n"
        "um: real = 1.0\nd[um] = 5\n"
        "para i de 0 ate n\nd[nan] = d.obter(nan, 0) + i\nd[um] = d.obter(um, 0) + 1\nfim\n"
        "retorne texto(d)\nfim\n"
        "funcao contar(n: inteiro): texto\n"
        "d: dicionario de texto para inteiro\n"
        "para i de 0 ate n\nk: texto = \"c\" + texto(i % 4)\n"
        "se contem(d, k) entao\nd[k] = d[k] + i\nsenao\nd[k] = 1\nfim\nd[k] = d[k] * 2\nfim\n"
        "retorne texto(d)\nfim\n"
        "funcao falta(n: inteiro): texto\n"
        "d: dicionario de inteiro para inteiro = [1: 5]\nk: inteiro = n\nd[k] = d[k] - 1\n"
        "retorne texto(d)\nfim\n");
    ASSERT_TRUE(compiled.ok) << compiled.diagnostics.Describe();
    const qs::Program& program = compiled.program;

    std::map<std::string, std::int64_t> texts;
    for (std::int64_t i = 0; i <= 12; ++i) {
        const std::string k = "k" + std::to_string(((i * 13) % 30) * 7 % 30);
        texts[k] = (texts.count(k) ? texts[k] : 0) + i;
        texts[k] = texts[k] * 3;
        texts[k] = texts[k] - 1;
    }
    std::map<std::int64_t, std::int64_t> integers;
    for (std::int64_t i = 0; i <= 25; ++i) {
        const std::int64_t k = (i * 37) % 11 - 5;
        integers[k] = (integers.count(k) ? integers[k] : i) + 2;
        integers[k] = integers[k] * k;
    }
    std::map<std::int64_t, std::int64_t> days;
    for (std::int64_t i = 0; i <= 5; ++i) {
        const std::int64_t day = i % 2 == 0 ? 0 : 2;
        days[day] = (days.count(day) ? days[day] : 10) - i;
    }
    std::map<std::string, std::int64_t> counts;
    for (std::int64_t i = 0; i <= 9; ++i) {
        const std::string k = "c" + std::to_string(i % 4);
        counts[k] = counts.count(k) ? counts[k] + i : 1;
        counts[k] = counts[k] * 2;
    }
    struct Run {
        const char* function;
        std::int64_t n;
        std::string result;  // empty for a fault
        const char* fault;
    };
    const Run runs[] = {
        {"textos", 12, DictText(texts), ""},
        {"inteiros", 25, DictText(integers), ""},
        {"estouro", 2, "[1: 1000000000000000000]", ""},
        {"estouro", 3, "", "a conta passou do que cabe num inteiro"},
        {"dias", 5, DictText(days), ""},
        {"reais", 6, "[1: 7]", ""},
        {"contar", 9, DictText(counts), ""},
        {"falta", 1, "[1: 4]", ""},
        {"falta", 3, "", "o dicionario nao tem a chave 3"},
    };
    for (const Run& run : runs) {
        SCOPED_TRACE(std::string(run.function) + " " + std::to_string(run.n));
        const int f = quorin::test::script::FunctionNamed(program, run.function);
        ASSERT_GE(f, 0);
        const Agreement whole = AgreeAtEveryBudget(program, f, run.n);
        EXPECT_EQ(whole.ok, !run.result.empty());
        if (whole.ok) {
            EXPECT_EQ(whole.result, run.result);
        }
        EXPECT_EQ(whole.fault, run.fault);
    }
}

TEST(VmContainersTest, ContainerStepsCountAndFaultAsTheInstructions) {
    auto compiled = quorin::test::script::CompileText(
        "modulo M\n"
        "funcao f(n: inteiro): texto\n"
        "l: lista de inteiro\nb: lista de logico\nt: lista de texto\nr: lista de real\n"
        "d: dicionario de inteiro para texto\nm: dicionario de texto para inteiro\n"
        "p: dicionario de inteiro para logico\nq: dicionario de inteiro para real\n"
        "para i de 0 ate 4\n"
        "l.adicionar(i * 3)\nb.adicionar(i % 2 == 0)\nt.adicionar(texto(i))\nr.adicionar(0.5)\n"
        "d[i * 2] = t[i]\nm[t[i]] = i\n"
        "fim\n"
        "s: inteiro = 0\nw: texto = \"w\"\n"
        "para i de 0 ate n\n"
        "s = s + l[i] + tamanho(l) + tamanho(d)\n"
        "se b[i] entao\ns = s + m[t[i]]\nfim\n"
        "se contem(m, t[i]) entao\ns = s + m.obter(t[i], 0) % 4 + s / 3 + tamanho(d.obter(-1, "
        "\"?\"))\nfim\n"
        "l[i] = s\nb[i] = falso\nr[i] = 1.5\nt[i] = w\nk: inteiro = i * 2\nw = d[k]\n"
        "c: texto = t[(i * 3) % 5]\nj: inteiro = k + 1\ns = s + m.obter(c, 0) + m.obter(c, n)\n"
        "w = w + d.obter(j, \"?\") + d.obter(k, w)\n"
        "se p.obter(j, verdadeiro) entao\ns = s + inteiro(q.obter(j, 1.5))\nfim\n"
        "fim\n"
        "retorne texto(s) + w + texto(l) + texto(b) + texto(t) + texto(r)\n"
        "fim\n");
    ASSERT_TRUE(compiled.ok) << compiled.diagnostics.Describe();
    const int f = quorin::test::script::FunctionNamed(compiled.program, "f");
    // 4 runs to the end; 5 faults at the first index past the lists.
    for (std::int64_t n : {4, 5}) {
        SCOPED_TRACE(n);
        const Agreement whole = RunAt(compiled.program, f, true, qs::InstructionBudget, n);
        EXPECT_EQ(whole.ok, n == 4) << whole.fault;
        for (std::uint64_t budget = 0; budget <= whole.executed + 2; ++budget) {
            const Agreement fused = RunAt(compiled.program, f, true, budget, n);
            const Agreement plain = RunAt(compiled.program, f, false, budget, n);
            ASSERT_EQ(fused.ok, plain.ok) << "budget " << budget;
            ASSERT_EQ(fused.fault, plain.fault) << "budget " << budget;
            ASSERT_EQ(fused.offset, plain.offset) << "budget " << budget;
            ASSERT_EQ(fused.executed, plain.executed) << "budget " << budget;
            ASSERT_EQ(fused.result, plain.result) << "budget " << budget;
            ASSERT_EQ(fused.live, plain.live) << "budget " << budget;
        }
    }
}

// Keys the machine did not put in itself (a restored snapshot, code outside
// the machine) may be out of order or of mixed kinds; they are walked.
class KeysFromOutside : public ::testing::Test {
protected:
    KeysFromOutside() : vm(program) {
        qs::Function f;
        f.name = "ler";
        f.params = 2;
        f.locals = 2;
        f.code = {{qs::Op::LoadLocal, 0, 0, 0},
                  {qs::Op::LoadLocal, 0, 0, 1},
                  {qs::Op::DictGet, 0, 0, 0},
                  {qs::Op::ReturnValue, 0, 0, 0}};
        f.offsets = {0, 1, 2, 3};
        program.functions.push_back(f);
    }

    Value Dict(const std::vector<Value>& keys) {
        Value dict = Value::Ref(Kind::Dicionario, vm.heap.NewDict());
        qs::HeapObject& object = vm.heap.objects[static_cast<std::size_t>(dict.ref)];
        object.keys = keys;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            object.items.push_back(Value::Integer(10 * (static_cast<std::int64_t>(i) + 1)));
        }
        return dict;
    }

    // The instruction's lookup, fused and plain; -1 for a missing key.
    std::int64_t Read(Value dict, Value key) {
        std::int64_t got[2] = {0, 0};
        for (bool fuse : {true, false}) {
            qs::Vm machine(program);
            machine.fuseSteps = fuse;
            machine.heap = vm.heap;
            Value args[2] = {dict, key};
            Value result;
            bool ok = machine.RunFunction(0, args, 2, result);
            got[fuse ? 0 : 1] = ok ? result.integer : -1;
        }
        EXPECT_EQ(got[0], got[1]);
        return got[0];
    }

    // A native on the dictionary and its arguments; the result or nada.
    Value Native(qs::Native native, std::vector<Value> args) {
        vm.heap.Retain(args[0]);
        for (const Value& a : args) vm.stack.push_back(a);
        EXPECT_TRUE(vm.CallNativeAt(native, args.size()));
        Value out;
        if (!vm.stack.empty()) {
            out = vm.stack.back();
            vm.stack.pop_back();
        }
        return out;
    }

    qs::Program program;
    qs::Vm vm;
};

TEST_F(KeysFromOutside, KeysOutOfOrderAreWalked) {
    // Values 10, 20, 30 for the keys 3, 1, 2.
    Value dict = Dict({Value::Integer(3), Value::Integer(1), Value::Integer(2)});
    EXPECT_EQ(Read(dict, Value::Integer(3)), 10);
    EXPECT_EQ(Read(dict, Value::Integer(1)), -1);  // the walk stops at 3
    EXPECT_EQ(
        Native(qs::Native::DicionarioObter, {dict, Value::Integer(1), Value::Integer(-1)}).integer,
        20);
    EXPECT_EQ(Native(qs::Native::ContemDicionario, {dict, Value::Integer(2)}).logical, 1);
    // definir stops at the first key above the new one: 0 goes in front.
    Native(qs::Native::DicionarioDefinir, {dict, Value::Integer(0), Value::Integer(5)});
    const auto& keys = vm.heap.objects[static_cast<std::size_t>(dict.ref)].keys;
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_EQ(keys[0].integer, 0);
    EXPECT_EQ(Native(qs::Native::DicionarioRemover, {dict, Value::Integer(1)}).logical, 1);
    // Keys 0, 3, 2 with values 5, 10, 30: the walk stops at 3 before it reaches 2.
    EXPECT_EQ(Read(dict, Value::Integer(3)), 10);
    EXPECT_EQ(Read(dict, Value::Integer(2)), -1);
    EXPECT_EQ(
        Native(qs::Native::DicionarioObter, {dict, Value::Integer(2), Value::Integer(-1)}).integer,
        30);
}

// d[k] = d.obter(k, 0) + 1 on keys out of order: "obter" finds the key where
// it is, the write stops at the first key above it and puts a second one
// there, exactly as the instructions one by one do.
TEST_F(KeysFromOutside, UpdateThroughObterOnKeysOutOfOrder) {
    qs::Program update;
    qs::Function f;
    f.name = "somar";
    f.params = 2;
    f.locals = 2;
    f.code = {{qs::Op::LoadLocal, 0, 0, 0},
              {qs::Op::LoadLocal, 0, 0, 1},
              {qs::Op::LoadLocal, 0, 0, 0},
              {qs::Op::LoadLocal, 0, 0, 1},
              {qs::Op::PushInt, 0, 0, 0},
              {qs::Op::CallNative, 3, 0, static_cast<std::uint32_t>(qs::Native::DicionarioObter)},
              {qs::Op::PushInt, 0, 0, 1},
              {qs::Op::AddInt, 0, 0, 0},
              {qs::Op::DictSet, 0, 0, 0},
              {qs::Op::LoadLocal, 0, 0, 0},
              {qs::Op::ReturnValue, 0, 0, 0}};
    f.offsets = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    update.functions.push_back(f);
    update.integers = {0, 1};
    // Values 10, 20, 30 for the keys 3, 1, 2.
    const Value dict = Dict({Value::Integer(3), Value::Integer(1), Value::Integer(2)});
    for (const auto& [key, expected] :
         std::vector<std::pair<std::int64_t, std::string>>{{1, "[1: 21, 3: 10, 1: 20, 2: 30]"},
                                                           {3, "[3: 11, 1: 20, 2: 30]"},
                                                           {0, "[0: 1, 3: 10, 1: 20, 2: 30]"}}) {
        SCOPED_TRACE(key);
        std::string got[2];
        std::uint64_t executed[2] = {0, 0};
        for (bool fuse : {true, false}) {
            qs::Vm machine(update);
            machine.fuseSteps = fuse;
            machine.heap = vm.heap;
            machine.heap.Retain(dict);
            Value args[2] = {dict, Value::Integer(key)};
            Value result;
            ASSERT_TRUE(machine.RunFunction(0, args, 2, result)) << machine.DescribeFault();
            got[fuse ? 0 : 1] = qs::ValueToText(machine.heap, result);
            executed[fuse ? 0 : 1] = machine.executed;
        }
        EXPECT_EQ(got[0], expected);
        EXPECT_EQ(got[1], expected);
        EXPECT_EQ(executed[0], 11u);
        EXPECT_EQ(executed[1], 11u);
    }
}

TEST_F(KeysFromOutside, MixedKindsAndKeysChangedBehindTheMachine) {
    // An enumeration value between integers: equal payloads, other kind. It
    // is not the integer 2, and as kinds order before payloads it stands
    // above 3, where the walk for 3 stops.
    Value mixed = Dict({Value::Integer(1), Value::EnumOf(0, 2), Value::Integer(3)});
    EXPECT_EQ(Read(mixed, Value::Integer(1)), 10);
    EXPECT_EQ(Read(mixed, Value::Integer(2)), -1);
    EXPECT_EQ(Read(mixed, Value::EnumOf(0, 2)), 20);
    EXPECT_EQ(Read(mixed, Value::Integer(3)), -1);

    // Put in order by the machine and read once, then a key is appended
    // from outside: the natives still find it, as the walk does.
    Value dict = Value::Ref(Kind::Dicionario, vm.heap.NewDict());
    Native(qs::Native::DicionarioDefinir, {dict, Value::Integer(2), Value::Integer(20)});
    Native(qs::Native::DicionarioDefinir, {dict, Value::Integer(4), Value::Integer(40)});
    EXPECT_EQ(Read(dict, Value::Integer(4)), 40);
    qs::HeapObject& object = vm.heap.objects[static_cast<std::size_t>(dict.ref)];
    object.keys.push_back(Value::Integer(1));
    object.items.push_back(Value::Integer(10));
    EXPECT_EQ(
        Native(qs::Native::DicionarioObter, {dict, Value::Integer(1), Value::Integer(-1)}).integer,
        10);
    EXPECT_EQ(Read(dict, Value::Integer(1)), -1);
}

}  // namespace
