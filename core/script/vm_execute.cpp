// The dispatch loop: one switch over the 60 operations on one contiguous
// value stack. Script calls push a frame record and never recurse here.

#include <cstring>

#include "core/script/number.h"
#include "core/script/vm.h"

namespace quorin::core::script {

namespace {

constexpr const char* kOverflow = "a conta passou do que cabe num inteiro";
constexpr const char* kTooDeep =
    "chamadas demais encaixadas (64); ha uma funcao que chama a si mesma sem parar";

// KindReference, visible to the compiler in the dispatch loop.
inline bool IsRef(Kind kind) {
    return kind == Kind::Texto || kind == Kind::Lista || kind == Kind::Dicionario ||
           kind == Kind::Record;
}

// Most drops release a shared reference; only the last one walks the object.
inline void Release(Heap& heap, const Value& value) {
    if (!IsRef(value.kind)) return;
    HeapObject& object = heap.objects[static_cast<std::size_t>(value.ref)];
    if (object.refs > 1) {
        --object.refs;
    } else {
        heap.Drop(value);
    }
}

inline void Hold(Heap& heap, const Value& value) {
    if (IsRef(value.kind)) ++heap.objects[static_cast<std::size_t>(value.ref)].refs;
}

inline int ComponentCount(Kind kind) { return static_cast<int>(kind) - 4; }

inline bool IsVector(Kind kind) {
    return kind == Kind::Vetor2 || kind == Kind::Vetor3 || kind == Kind::Cor;
}

// Where a key belongs among ascending keys: found at `at`, or to be inserted there.
bool FindKey(const Heap& heap, const HeapObject& dict, const Value& key, std::size_t& at) {
    std::size_t i = 0;
    for (; i < dict.keys.size(); ++i) {
        int r = CompareValues(heap, dict.keys[i], key);
        if (r == 0) {
            at = i;
            return true;
        }
        if (r > 0) break;
    }
    at = i;
    return false;
}

// Puts key and value (both references moving in) as DictSet does.
void PutKey(Heap& heap, std::int32_t dict, const Value& key, const Value& value) {
    std::size_t at = 0;
    HeapObject& object = heap.objects[static_cast<std::size_t>(dict)];
    if (FindKey(heap, object, key, at)) {
        Value old = object.items[at];
        object.items[at] = value;
        Release(heap, old);
        Release(heap, key);
        return;
    }
    object.keys.insert(object.keys.begin() + static_cast<std::ptrdiff_t>(at), key);
    object.items.insert(object.items.begin() + static_cast<std::ptrdiff_t>(at), value);
}

std::string ListIndexMessage(std::size_t count, std::int64_t index) {
    return "a lista tem " + Counted(static_cast<std::int64_t>(count), "item", "itens") +
           " e o indice pedido foi " + IntegerToText(index);
}

}  // namespace

bool Vm::CallHost(int function, std::uint64_t index, std::uint32_t id, std::uint32_t count) {
    if (stack.size() < count) {
        FaultAt(function, index, "faltam argumentos para a funcao do mundo");
        return false;
    }
    std::size_t first = stack.size() - count;
    if (host == nullptr) {
        ClearStackTo(first);
        FaultAt(function, index,
                "esta funcao precisa do mundo, e nao ha mundo nesta execucao (\"quorin_script "
                "executar\" roda o script sem mapa)");
        return false;
    }
    HostCall call;
    call.vm = this;
    call.function = id;
    call.args = stack.data() + first;
    call.count = static_cast<std::int32_t>(count);
    bool ok = host->Invoke(call);
    ClearStackTo(first);
    if (!ok) {
        heap.Drop(call.result);
        FaultAt(function, index, "a funcao do mundo falhou");
        return false;
    }
    stack.push_back(call.result);
    return true;
}

// Flattened so that the stack's push and pop paths are inlined into the loop.
__attribute__((flatten)) bool Vm::Execute(int function, std::uint64_t argc, Value& result) {
    const std::size_t depth = frames.size();
    PushFrame(function, argc);

    const std::vector<Function>& functions = program->functions;
    const std::vector<std::int64_t>& integers = program->integers;

    for (;;) {
        // The running frame lives in locals until a call or a return changes frames.
        Frame* const frame = &frames.back();
        const int current = frame->function;
        const Function& running = functions[static_cast<std::size_t>(current)];
        const Instruction* const code = running.code.data();
        const std::uint64_t size = running.code.size();
        const std::uint64_t base = frame->base;
        std::uint64_t pc = frame->pc;
        bool switched = false;

        while (!switched) {
            if (pc >= size) {
                frames.pop_back();
                ClearStackTo(base);
                if (frames.size() <= depth) {
                    result = Value();
                    return true;
                }
                stack.emplace_back();
                break;
            }

            if (++executed > budget) {
                frame->pc = pc;
                FaultAt(current, pc,
                        "o tick gastou o orcamento de instrucoes; ha um laco que nao termina");
                return false;
            }

            const std::uint64_t index = pc++;
            const Instruction ins = code[index];

            // Record the fault at this instruction and stop the run.
            auto fail = [&](std::string message) {
                FaultAt(current, index, std::move(message));
                return false;
            };

            switch (ins.op) {
                case Op::PushInt:
                    stack.push_back(Value::Integer(integers[ins.c]));
                    break;
                case Op::PushReal: {
                    float real;
                    std::memcpy(&real, &ins.c, sizeof real);
                    stack.push_back(Value::RealOf(real));
                    break;
                }
                case Op::PushBool:
                    stack.push_back(Value::Logical(ins.a != 0));
                    break;
                case Op::PushText: {
                    Value text = texts[ins.c];
                    Hold(heap, text);
                    stack.push_back(text);
                    break;
                }
                case Op::PushNothing:
                    stack.emplace_back();
                    break;
                case Op::PushEnum:
                    stack.push_back(Value::EnumOf(ins.b, static_cast<std::int32_t>(ins.c)));
                    break;
                case Op::PushHandle:
                    stack.push_back(Value::Handle(ins.a == 0   ? Kind::Objeto
                                                  : ins.a == 1 ? Kind::Corpo
                                                               : Kind::Som,
                                                  ins.c));
                    break;
                case Op::MakeVector: {
                    int n = ins.a < 2 ? 2 : ins.a > 4 ? 4 : ins.a;
                    Value v = Value::Vector(n == 2   ? Kind::Vetor2
                                            : n == 3 ? Kind::Vetor3
                                                     : Kind::Cor,
                                            0, 0);
                    std::size_t first = stack.size() - static_cast<std::size_t>(n);
                    for (int i = 0; i < n; ++i)
                        v.vec[i] = stack[first + static_cast<std::size_t>(i)].real;
                    stack.resize(first);
                    stack.push_back(v);
                    break;
                }
                case Op::Pop: {
                    Value top = stack.back();
                    stack.pop_back();
                    Release(heap, top);
                    break;
                }
                case Op::Dup: {
                    Value top = stack.back();
                    Hold(heap, top);
                    stack.push_back(top);
                    break;
                }
                case Op::Dup2: {
                    Value x = stack[stack.size() - 2];
                    Value y = stack.back();
                    Hold(heap, x);
                    Hold(heap, y);
                    stack.push_back(x);
                    stack.push_back(y);
                    break;
                }
                case Op::LoadLocal: {
                    Value v = stack[base + ins.c];
                    Hold(heap, v);
                    stack.push_back(v);
                    break;
                }
                case Op::StoreLocal: {
                    Value v = stack.back();
                    stack.pop_back();
                    Value old = stack[base + ins.c];
                    stack[base + ins.c] = v;
                    Release(heap, old);
                    break;
                }
                case Op::LoadGlobal: {
                    Value v = globals[ins.c];
                    Hold(heap, v);
                    stack.push_back(v);
                    break;
                }
                case Op::StoreGlobal: {
                    Value v = stack.back();
                    stack.pop_back();
                    Value old = globals[ins.c];
                    globals[ins.c] = v;
                    Release(heap, old);
                    break;
                }
                case Op::FieldGet: {
                    Value record = stack.back();
                    Value field = heap.objects[static_cast<std::size_t>(record.ref)].items[ins.c];
                    Hold(heap, field);
                    stack.back() = field;
                    Release(heap, record);
                    break;
                }
                case Op::FieldSet: {
                    Value value = stack.back();
                    Value record = stack[stack.size() - 2];
                    stack.resize(stack.size() - 2);
                    Value& slot = heap.objects[static_cast<std::size_t>(record.ref)].items[ins.c];
                    Value old = slot;
                    slot = value;
                    Release(heap, old);
                    Release(heap, record);
                    break;
                }
                case Op::VecGet: {
                    Value& top = stack.back();
                    float component = top.vec[ins.a & 3];
                    top = Value::RealOf(component);
                    break;
                }
                case Op::VecSet: {
                    float real = stack.back().real;
                    stack.pop_back();
                    stack.back().vec[ins.a & 3] = real;
                    break;
                }
                case Op::ListGet: {
                    std::int64_t i = stack.back().integer;
                    Value list = stack[stack.size() - 2];
                    stack.resize(stack.size() - 2);
                    const std::vector<Value>& items =
                        heap.objects[static_cast<std::size_t>(list.ref)].items;
                    if (i < 0 || static_cast<std::uint64_t>(i) >= items.size()) {
                        std::string message = ListIndexMessage(items.size(), i);
                        Release(heap, list);
                        return fail(std::move(message));
                    }
                    Value element = items[static_cast<std::size_t>(i)];
                    Hold(heap, element);
                    stack.push_back(element);
                    Release(heap, list);
                    break;
                }
                case Op::ListSet: {
                    Value value = stack.back();
                    std::int64_t i = stack[stack.size() - 2].integer;
                    Value list = stack[stack.size() - 3];
                    stack.resize(stack.size() - 3);
                    std::vector<Value>& items =
                        heap.objects[static_cast<std::size_t>(list.ref)].items;
                    if (i < 0 || static_cast<std::uint64_t>(i) >= items.size()) {
                        std::string message = ListIndexMessage(items.size(), i);
                        Release(heap, value);
                        Release(heap, list);
                        return fail(std::move(message));
                    }
                    Value old = items[static_cast<std::size_t>(i)];
                    items[static_cast<std::size_t>(i)] = value;
                    Release(heap, old);
                    Release(heap, list);
                    break;
                }
                case Op::DictGet: {
                    Value key = stack.back();
                    Value dict = stack[stack.size() - 2];
                    stack.resize(stack.size() - 2);
                    const HeapObject& object = heap.objects[static_cast<std::size_t>(dict.ref)];
                    std::size_t at = 0;
                    if (!FindKey(heap, object, key, at)) {
                        std::string message =
                            "o dicionario nao tem a chave " + ValueToText(heap, key);
                        Release(heap, key);
                        Release(heap, dict);
                        return fail(std::move(message));
                    }
                    Value value = object.items[at];
                    Hold(heap, value);
                    stack.push_back(value);
                    Release(heap, key);
                    Release(heap, dict);
                    break;
                }
                case Op::DictSet: {
                    Value value = stack.back();
                    Value key = stack[stack.size() - 2];
                    Value dict = stack[stack.size() - 3];
                    stack.resize(stack.size() - 3);
                    PutKey(heap, dict.ref, key, value);
                    Release(heap, dict);
                    break;
                }
                case Op::MakeList: {
                    std::size_t first = stack.size() - ins.a;
                    int list = heap.NewList();
                    heap.objects[static_cast<std::size_t>(list)].items.assign(
                        stack.begin() + static_cast<std::ptrdiff_t>(first), stack.end());
                    stack.resize(first);
                    stack.push_back(Value::Ref(Kind::Lista, list));
                    break;
                }
                case Op::MakeDict: {
                    std::size_t first = stack.size() - 2 * static_cast<std::size_t>(ins.a);
                    int dict = heap.NewDict();
                    for (std::size_t i = first; i < stack.size(); i += 2) {
                        PutKey(heap, dict, stack[i], stack[i + 1]);
                    }
                    stack.resize(first);
                    stack.push_back(Value::Ref(Kind::Dicionario, dict));
                    break;
                }
                case Op::MakeRecord: {
                    std::size_t n = program->records[ins.c].fieldTypes.size();
                    std::size_t first = stack.size() - n;
                    int record = heap.NewRecord(static_cast<std::int32_t>(ins.c), 0);
                    heap.objects[static_cast<std::size_t>(record)].items.assign(
                        stack.begin() + static_cast<std::ptrdiff_t>(first), stack.end());
                    stack.resize(first);
                    stack.push_back(Value::Ref(Kind::Record, record));
                    break;
                }
                case Op::NewRecord: {
                    Value record;
                    frame->pc = pc;
                    if (!NewRecordValue(static_cast<std::int32_t>(ins.c), record)) return false;
                    stack.push_back(record);
                    break;
                }
                case Op::NewList:
                    stack.push_back(Value::Ref(Kind::Lista, heap.NewList()));
                    break;
                case Op::NewDict:
                    stack.push_back(Value::Ref(Kind::Dicionario, heap.NewDict()));
                    break;
                case Op::AddInt: {
                    std::int64_t y = stack.back().integer;
                    stack.pop_back();
                    std::int64_t& x = stack.back().integer;
                    if (__builtin_add_overflow(x, y, &x)) return fail(kOverflow);
                    break;
                }
                case Op::SubInt: {
                    std::int64_t y = stack.back().integer;
                    stack.pop_back();
                    std::int64_t& x = stack.back().integer;
                    if (__builtin_sub_overflow(x, y, &x)) return fail(kOverflow);
                    break;
                }
                case Op::MulInt: {
                    std::int64_t y = stack.back().integer;
                    stack.pop_back();
                    std::int64_t& x = stack.back().integer;
                    if (__builtin_mul_overflow(x, y, &x)) return fail(kOverflow);
                    break;
                }
                case Op::DivInt: {
                    std::int64_t y = stack.back().integer;
                    stack.pop_back();
                    std::int64_t& x = stack.back().integer;
                    if (y == 0) return fail("divisao por zero");
                    if (y == -1 && x == INT64_MIN) return fail(kOverflow);
                    x /= y;
                    break;
                }
                case Op::ModInt: {
                    std::int64_t y = stack.back().integer;
                    stack.pop_back();
                    std::int64_t& x = stack.back().integer;
                    if (y == 0) return fail("resto de divisao por zero");
                    x = y == -1 ? 0 : x % y;
                    break;
                }
                case Op::NegInt: {
                    std::int64_t& x = stack.back().integer;
                    if (x == INT64_MIN) return fail(kOverflow);
                    x = -x;
                    break;
                }
                case Op::AddReal: {
                    float y = stack.back().real;
                    stack.pop_back();
                    stack.back().real = stack.back().real + y;
                    break;
                }
                case Op::SubReal: {
                    float y = stack.back().real;
                    stack.pop_back();
                    stack.back().real = stack.back().real - y;
                    break;
                }
                case Op::MulReal: {
                    float y = stack.back().real;
                    stack.pop_back();
                    stack.back().real = stack.back().real * y;
                    break;
                }
                case Op::DivReal: {
                    float y = stack.back().real;
                    if (y == 0.0f) return fail("divisao por zero");
                    stack.pop_back();
                    stack.back().real = stack.back().real / y;
                    break;
                }
                case Op::NegReal:
                    stack.back().real = -stack.back().real;
                    break;
                case Op::AddVec:
                case Op::SubVec: {
                    Value y = stack.back();
                    stack.pop_back();
                    Value& x = stack.back();
                    if (!IsVector(x.kind)) break;
                    int n = ComponentCount(x.kind);
                    for (int i = 0; i < n; ++i) {
                        x.vec[i] = ins.op == Op::AddVec ? x.vec[i] + y.vec[i] : x.vec[i] - y.vec[i];
                    }
                    break;
                }
                case Op::NegVec: {
                    Value& x = stack.back();
                    if (!IsVector(x.kind)) break;
                    for (int i = 0; i < ComponentCount(x.kind); ++i) x.vec[i] = -x.vec[i];
                    break;
                }
                case Op::ScaleVec:
                case Op::DivVec: {
                    float y = stack.back().real;
                    if (ins.op == Op::DivVec && y == 0.0f) return fail("divisao por zero");
                    stack.pop_back();
                    Value& x = stack.back();
                    if (!IsVector(x.kind)) break;
                    for (int i = 0; i < ComponentCount(x.kind); ++i) {
                        x.vec[i] = ins.op == Op::ScaleVec ? x.vec[i] * y : x.vec[i] / y;
                    }
                    break;
                }
                case Op::ConcatText: {
                    Value y = stack.back();
                    Value x = stack[stack.size() - 2];
                    stack.resize(stack.size() - 2);
                    std::string joined;
                    const std::string& left = heap.objects[static_cast<std::size_t>(x.ref)].text;
                    const std::string& right = heap.objects[static_cast<std::size_t>(y.ref)].text;
                    joined.reserve(left.size() + right.size());
                    joined.append(left).append(right);
                    int text = heap.NewText(std::move(joined));
                    Release(heap, x);
                    Release(heap, y);
                    stack.push_back(Value::Ref(Kind::Texto, text));
                    break;
                }
                case Op::Not:
                    stack.back().logical = stack.back().logical ? 0 : 1;
                    break;
                case Op::Compare: {
                    Value y = stack.back();
                    Value x = stack[stack.size() - 2];
                    stack.resize(stack.size() - 2);
                    bool r;
                    if (ins.a <= 1) {
                        r = SameValue(heap, x, y) == (ins.a == 0);
                    } else {
                        int c = CompareValues(heap, x, y);
                        r = ins.a == 2 ? c < 0 : ins.a == 3 ? c <= 0 : ins.a == 4 ? c > 0 : c >= 0;
                    }
                    Release(heap, x);
                    Release(heap, y);
                    stack.push_back(Value::Logical(r));
                    break;
                }
                case Op::Jump:
                    pc = ins.c;
                    break;
                case Op::JumpIfFalse: {
                    bool v = stack.back().logical != 0;
                    stack.pop_back();
                    if (!v) pc = ins.c;
                    break;
                }
                case Op::JumpIfTrue: {
                    bool v = stack.back().logical != 0;
                    stack.pop_back();
                    if (v) pc = ins.c;
                    break;
                }
                case Op::JumpIfFalseKeep:
                    if (stack.back().logical == 0) pc = ins.c;
                    break;
                case Op::JumpIfTrueKeep:
                    if (stack.back().logical != 0) pc = ins.c;
                    break;
                case Op::Call:
                    if (frames.size() >= MaxFrames) return fail(kTooDeep);
                    frame->pc = pc;
                    PushFrame(static_cast<int>(ins.c), ins.a);  // `frame` is stale from here
                    switched = true;
                    break;
                case Op::CallNative:
                    frame->pc = pc;  // natives locate their faults through the frame
                    if (!CallNativeAt(static_cast<Native>(ins.c), ins.a)) {
                        return fail("a funcao nativa falhou");
                    }
                    break;
                case Op::Return:
                case Op::ReturnValue: {
                    Value value;
                    if (ins.op == Op::ReturnValue) {
                        value = stack.back();
                        stack.pop_back();
                    }
                    frames.pop_back();
                    ClearStackTo(base);
                    if (frames.size() <= depth) {
                        result = value;
                        return true;
                    }
                    if (ins.op == Op::ReturnValue) stack.push_back(value);
                    switched = true;
                    break;
                }
                case Op::Raise:
                    return fail(program->texts[ins.c]);
                case Op::ForEachGuard: {
                    const Value& list = stack[base + ins.b];
                    auto saved = static_cast<std::uint32_t>(stack[base + ins.c].integer);
                    if (heap.objects[static_cast<std::size_t>(list.ref)].version != saved) {
                        return fail("a lista mudou enquanto \"para cada\" a percorria");
                    }
                    break;
                }
                case Op::CallHost:
                    frame->pc = pc;
                    if (!CallHost(current, index, ins.c, ins.a)) return false;
                    break;
                default:
                    break;
            }
        }
    }
}

}  // namespace quorin::core::script
