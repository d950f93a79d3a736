// The dispatch loop: threaded code over one contiguous value stack. Script
// calls push a frame record and never recurse here.
//
// Each function is decoded once into DecodedOp steps parallel to its code
// (vm_decode.cpp). Where the compiler's usual sequences appear (load two
// operands, compute, store; load, compare, jump; the jump back to a loop's
// test; a "para" turn's step, head and test; a "para cada" head and index
// step; a list element into a local) the first step of the sequence runs the
// whole of it at once. A fused
// step only commits when every instruction of it would succeed; otherwise it
// falls back to the first instruction's own step, so faults and their
// positions are exactly those of running the instructions one by one. Jumps
// into the middle of a sequence land on the plain steps every position keeps.
//
// The budget is charged a straight run at a time: whenever control arrives
// somewhere other than by falling through, the instructions up to the next
// jump, call or return are paid for at once. A run the budget cannot pay for
// in full is carried out counting instruction by instruction, so the fault
// still points at the first instruction past the budget; a fault inside a
// paid run gives back what it did not carry out.
//
// The stack is reached through a raw pointer. Between two jumps a function
// runs forward only, and no instruction pushes more than two values, so room
// for twice the function's length, made at every frame entry and every jump,
// covers every push in between.

#include <bit>
#include <cstddef>
#include <cstring>

#include "core/script/number.h"
#include "core/script/vm.h"

namespace quorin::core::script {

namespace {

constexpr const char* kOverflow = "a conta passou do que cabe num inteiro";
constexpr const char* kTooDeep =
    "chamadas demais encaixadas (64); ha uma funcao que chama a si mesma sem parar";
constexpr const char* kBudget =
    "o tick gastou o orcamento de instrucoes; ha um laco que nao termina";

// The step numbers of DecodedOp, by shorter names.
constexpr std::uint8_t kEnd = DecodedOp::End;
constexpr int kStepCount = DecodedOp::StepCount;

inline int VectorComponents(Kind kind) { return static_cast<int>(kind) - 4; }

inline bool IsVector(Kind kind) {
    return kind == Kind::Vetor2 || kind == Kind::Vetor3 || kind == Kind::Cor;
}

// Copies a value a field at a time: its kind, then the 8 bytes of payload
// that every kind but the vectors keeps whole, then for the vectors the other
// 8 (snapshots write all 16 bytes of a vector). Steps write numbers onto the
// stack a field at a time, and a wide load of a value just written that way
// waits for the writes to land instead of taking them as they go.
inline void CopyFields(Value& to, const Value& from) {
    static_assert(sizeof(Value) == 24 && offsetof(Value, integer) == 8,
                  "a value is its kind, then 16 bytes of payload");
    const Kind kind = from.kind;
    std::uint64_t low;
    std::memcpy(&low, reinterpret_cast<const char*>(&from) + 8, sizeof low);
    to.kind = kind;
    std::memcpy(reinterpret_cast<char*>(&to) + 8, &low, sizeof low);
    if (IsVector(kind)) {
        std::memcpy(reinterpret_cast<char*>(&to) + 16, reinterpret_cast<const char*>(&from) + 16,
                    8);
    }
}

// Puts key and value (both references moving in) as DictSet does.
void PutKey(Heap& heap, std::int32_t dict, const Value& key, const Value& value) {
    HeapObject& object = heap.objects[static_cast<std::size_t>(dict)];
    const KeyPlace place = PlaceOfKey(heap, object, key);
    if (place.order == 0) {
        Value old = object.items[place.at];
        CopyFields(object.items[place.at], value);
        ReleaseValue(heap, old);
        ReleaseValue(heap, key);
        return;
    }
    InsertKey(object, place.at, key, value);
}

std::string ListIndexMessage(std::size_t count, std::int64_t index) {
    return "a lista tem " + Counted(static_cast<std::int64_t>(count), "item", "itens") +
           " e o indice pedido foi " + IntegerToText(index);
}

// Writes a number or logico straight into a stack or container slot. Built
// as a whole Value first, the compiler assembles it in memory with narrow
// stores and copies it with a wide load, which stalls the processor on every
// push; the payload bytes a kind does not use are never read.
static_assert(std::endian::native == std::endian::little,
              "a logico's byte and a real's bits sit at the low end of the integer payload");
inline void PutInteger(Value* slot, std::int64_t v) {
    slot->kind = Kind::Inteiro;
    slot->integer = v;
}
inline void PutLogical(Value* slot, bool v) {
    slot->kind = Kind::Logico;
    slot->integer = v ? 1 : 0;
}
inline void PutReal(Value* slot, float v) {
    slot->kind = Kind::Real;
    slot->integer = 0;
    slot->real = v;
}

// Comparison a of Compare on two numbers of the same kind, with the rules of
// SameValue and CompareValues: NaN is never equal and orders as equal.
template <typename T>
inline bool CompareNumbers(std::uint8_t a, T x, T y) {
    switch (a) {
        case 0:
            return x == y;
        case 1:
            return !(x == y);
        case 2:
            return x < y;
        case 3:
            return !(x > y);
        case 4:
            return x > y;
        default:
            return !(x < y);
    }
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

bool Vm::Execute(int function, std::uint64_t argc, Value& result) {
// The step table, in step order: the 60 operations, the two internal steps,
// the fused comparisons and the fused arithmetic forms.
#define QUORIN_ARITH_LABELS(F) \
    &&F##_AddInt, &&F##_SubInt, &&F##_MulInt, &&F##_AddReal, &&F##_SubReal, &&F##_MulReal
    static const void* const kSteps[] = {
        &&op_PushInt,
        &&op_PushReal,
        &&op_PushBool,
        &&op_PushText,
        &&op_PushNothing,
        &&op_PushEnum,
        &&op_PushHandle,
        &&op_MakeVector,
        &&op_Pop,
        &&op_Dup,
        &&op_Dup2,
        &&op_LoadLocal,
        &&op_StoreLocal,
        &&op_LoadGlobal,
        &&op_StoreGlobal,
        &&op_FieldGet,
        &&op_FieldSet,
        &&op_ListGet,
        &&op_ListSet,
        &&op_DictGet,
        &&op_DictSet,
        &&op_VecGet,
        &&op_VecSet,
        &&op_MakeList,
        &&op_MakeDict,
        &&op_MakeRecord,
        &&op_NewRecord,
        &&op_NewList,
        &&op_NewDict,
        &&op_AddInt,
        &&op_SubInt,
        &&op_MulInt,
        &&op_DivInt,
        &&op_ModInt,
        &&op_NegInt,
        &&op_AddReal,
        &&op_SubReal,
        &&op_MulReal,
        &&op_DivReal,
        &&op_NegReal,
        &&op_AddVec,
        &&op_SubVec,
        &&op_NegVec,
        &&op_ScaleVec,
        &&op_DivVec,
        &&op_ConcatText,
        &&op_Not,
        &&op_Compare,
        &&op_Jump,
        &&op_JumpIfFalse,
        &&op_JumpIfTrue,
        &&op_JumpIfFalseKeep,
        &&op_JumpIfTrueKeep,
        &&op_Call,
        &&op_CallNative,
        &&op_Return,
        &&op_ReturnValue,
        &&op_Raise,
        &&op_ForEachGuard,
        &&op_CallHost,
        &&step_Unknown,
        &&step_End,
        &&cmpL_0,
        &&cmpL_1,
        &&cmpL_2,
        &&cmpL_3,
        &&cmpL_4,
        &&cmpL_5,
        &&cmpK_0,
        &&cmpK_1,
        &&cmpK_2,
        &&cmpK_3,
        &&cmpK_4,
        &&cmpK_5,
        QUORIN_ARITH_LABELS(LK),
        QUORIN_ARITH_LABELS(LKS),
        QUORIN_ARITH_LABELS(LL),
        QUORIN_ARITH_LABELS(LLS),
        QUORIN_ARITH_LABELS(K),
        QUORIN_ARITH_LABELS(KS),
        QUORIN_ARITH_LABELS(L),
        QUORIN_ARITH_LABELS(LS),
        &&step_Count,
        &&step_Element,
        &&step_Each,
        &&step_EachStep,
        &&step_IndexGet,
        &&step_IndexTest,
        &&step_IndexSet,
        &&step_KeyGet,
        &&step_Size,
        &&step_Divide,
        &&step_KeyFetch,
        &&step_Locals,
        &&step_ElementStore,
        &&step_KeyUpdate,
    };
#undef QUORIN_ARITH_LABELS
    static_assert(sizeof kSteps / sizeof kSteps[0] == kStepCount, "one label per step");
    // Every step counted one by one, for the run the budget cannot pay in full.
#define QUORIN_COUNT2 &&counting, &&counting
#define QUORIN_COUNT8 QUORIN_COUNT2, QUORIN_COUNT2, QUORIN_COUNT2, QUORIN_COUNT2
#define QUORIN_COUNT16 QUORIN_COUNT8, QUORIN_COUNT8
    static const void* const kCounting[] = {
        QUORIN_COUNT16, QUORIN_COUNT16, QUORIN_COUNT16, QUORIN_COUNT16,
        QUORIN_COUNT16, QUORIN_COUNT16, QUORIN_COUNT16, QUORIN_COUNT8,
        QUORIN_COUNT2,  QUORIN_COUNT2,  QUORIN_COUNT2,  QUORIN_COUNT2,
        QUORIN_COUNT2,  QUORIN_COUNT2,  QUORIN_COUNT2,  QUORIN_COUNT2,
    };
#undef QUORIN_COUNT2
#undef QUORIN_COUNT8
#undef QUORIN_COUNT16
    static_assert(sizeof kCounting / sizeof kCounting[0] == kStepCount, "one entry per step");
    const void* const* table = kSteps;

    const std::size_t depth = frames.size();
    const std::vector<Function>& functions = program->functions;
    const std::int64_t* const integers = program->integers.data();
    std::uint64_t remaining = budget > executed ? budget - executed : 0;

    // The running function, its code and frame, and the stack, all in locals.
    int current = function;
    const DecodedOp* code = nullptr;
    const DecodedOp* ip = nullptr;
    std::size_t room = 0;
    Value* data = stack.data();
    Value* sp = data + stack.size();
    Value* bp = sp;
    Value* limit = data + stack.capacity();
    std::uint64_t index = 0;  // the instruction that failed
    std::string text;         // the message of a fault

// The stack's size as natives, hosts and the caller see it.
#define SYNC() stack.SetSize(static_cast<std::size_t>(sp - data))
// After anything that may have moved or resized the stack.
#define RELOAD()                         \
    do {                                 \
        data = stack.data();             \
        sp = data + stack.size();        \
        bp = data + frames.back().base;  \
        limit = data + stack.capacity(); \
    } while (0)
// Measured in bytes, so that no division by the size of a value is needed.
#define MAKE_ROOM(extra)                                                                     \
    do {                                                                                     \
        if (reinterpret_cast<std::uintptr_t>(limit) - reinterpret_cast<std::uintptr_t>(sp) < \
            (extra) * sizeof(Value)) {                                                       \
            auto top = static_cast<std::size_t>(sp - data);                                  \
            auto base = static_cast<std::size_t>(bp - data);                                 \
            stack.SetSize(top);                                                              \
            stack.reserve(top + (extra));                                                    \
            data = stack.data();                                                             \
            sp = data + top;                                                                 \
            bp = data + base;                                                                \
            limit = data + stack.capacity();                                                 \
        }                                                                                    \
    } while (0)
#define NEXT() goto* table[ip->step]
// Every plain step starts here; `ip` moves on before the step is carried out.
#define BEGIN()                   \
    const DecodedOp& ins = *ip++; \
    (void)ins
// Where the step being carried out sits in its function.
#define HERE() static_cast<std::uint64_t>(ip - 1 - code)
// Pays for the straight run at `ip`, or starts counting when it cannot.
#define CHARGE()                                            \
    do {                                                    \
        if (table == kSteps) {                              \
            if (__builtin_expect(remaining < ip->run, 0)) { \
                table = kCounting;                          \
            } else {                                        \
                remaining -= ip->run;                       \
            }                                               \
        }                                                   \
    } while (0)
#define FAIL(m)     \
    do {            \
        text = (m); \
        goto fail;  \
    } while (0)
#define FALLBACK() goto* kSteps[ip->op]

    // Enters `callee` with its `count` arguments on top of the stack.
#define ENTER(callee, count)                                                            \
    do {                                                                                \
        current = (callee);                                                             \
        code = Decoded(current);                                                        \
        const Function& entered = functions[static_cast<std::size_t>(current)];         \
        auto base = static_cast<std::size_t>(sp - data) - (count);                      \
        frames.push_back(Frame{current, base, 0});                                      \
        room = 2 * entered.code.size() + 4;                                             \
        auto slots = static_cast<std::size_t>(entered.locals < 0 ? 0 : entered.locals); \
        bp = data + base;                                                               \
        MAKE_ROOM(slots + room);                                                        \
        for (Value* slot = sp; slot < bp + slots; ++slot) *slot = Value();              \
        if (sp < bp + slots) sp = bp + slots;                                           \
        ip = code;                                                                      \
        CHARGE();                                                                       \
    } while (0)
#define RESUME()                                                                 \
    do {                                                                         \
        const Frame& caller = frames.back();                                     \
        current = caller.function;                                               \
        code = decoded_[static_cast<std::size_t>(current)].data();               \
        ip = code + caller.pc;                                                   \
        bp = data + caller.base;                                                 \
        room = 2 * functions[static_cast<std::size_t>(current)].code.size() + 4; \
        CHARGE();                                                                \
    } while (0)

    ENTER(function, argc);
    NEXT();

op_PushInt : {
    BEGIN();
    PutInteger(sp++, integers[ins.c]);
    NEXT();
}
op_PushReal : {
    BEGIN();
    float real;
    std::memcpy(&real, &ins.c, sizeof real);
    PutReal(sp++, real);
    NEXT();
}
op_PushBool : {
    BEGIN();
    PutLogical(sp++, ins.a != 0);
    NEXT();
}
op_PushText : {
    BEGIN();
    *sp = texts[ins.c];
    HoldValue(heap, *sp);
    ++sp;
    NEXT();
}
op_PushNothing : {
    BEGIN();
    *sp++ = Value();
    NEXT();
}
op_PushEnum : {
    BEGIN();
    *sp++ = Value::EnumOf(ins.b, static_cast<std::int32_t>(ins.c));
    NEXT();
}
op_PushHandle : {
    BEGIN();
    *sp++ = Value::Handle(ins.a == 0 ? Kind::Objeto : ins.a == 1 ? Kind::Corpo : Kind::Som, ins.c);
    NEXT();
}
op_MakeVector : {
    BEGIN();
    int n = ins.a < 2 ? 2 : ins.a > 4 ? 4 : ins.a;
    Value v = Value::Vector(n == 2 ? Kind::Vetor2 : n == 3 ? Kind::Vetor3 : Kind::Cor, 0, 0);
    sp -= n;
    for (int i = 0; i < n; ++i) v.vec[i] = sp[i].real;
    *sp++ = v;
    NEXT();
}
op_Pop : {
    BEGIN();
    ReleaseValue(heap, *--sp);
    NEXT();
}
op_Dup : {
    BEGIN();
    *sp = sp[-1];
    HoldValue(heap, *sp);
    ++sp;
    NEXT();
}
op_Dup2 : {
    BEGIN();
    Value x = sp[-2];
    Value y = sp[-1];
    HoldValue(heap, x);
    HoldValue(heap, y);
    sp[0] = x;
    sp[1] = y;
    sp += 2;
    NEXT();
}
op_LoadLocal : {
    BEGIN();
    *sp = bp[ins.c];
    HoldValue(heap, *sp);
    ++sp;
    NEXT();
}
op_StoreLocal : {
    BEGIN();
    --sp;
    Value old = bp[ins.c];
    CopyFields(bp[ins.c], *sp);
    ReleaseValue(heap, old);
    NEXT();
}
op_LoadGlobal : {
    BEGIN();
    *sp = globals[ins.c];
    HoldValue(heap, *sp);
    ++sp;
    NEXT();
}
op_StoreGlobal : {
    BEGIN();
    --sp;
    Value old = globals[ins.c];
    CopyFields(globals[ins.c], *sp);
    ReleaseValue(heap, old);
    NEXT();
}
op_FieldGet : {
    BEGIN();
    Value record = sp[-1];
    Value field = heap.objects[static_cast<std::size_t>(record.ref)].items[ins.c];
    HoldValue(heap, field);
    sp[-1] = field;
    ReleaseValue(heap, record);
    NEXT();
}
op_FieldSet : {
    BEGIN();
    sp -= 2;
    const Value& value = sp[1];
    const Value& record = sp[0];
    Value& slot = heap.objects[static_cast<std::size_t>(record.ref)].items[ins.c];
    Value old = slot;
    CopyFields(slot, value);
    ReleaseValue(heap, old);
    ReleaseValue(heap, record);
    NEXT();
}
op_VecGet : {
    BEGIN();
    float component = sp[-1].vec[ins.a & 3];
    sp[-1] = Value::RealOf(component);
    NEXT();
}
op_VecSet : {
    BEGIN();
    float real = (--sp)->real;
    sp[-1].vec[ins.a & 3] = real;
    NEXT();
}
op_ListGet : {
    BEGIN();
    std::int64_t i = sp[-1].integer;
    Value list = sp[-2];
    sp -= 2;
    const std::vector<Value>& items = heap.objects[static_cast<std::size_t>(list.ref)].items;
    if (i < 0 || static_cast<std::uint64_t>(i) >= items.size()) {
        text = ListIndexMessage(items.size(), i);
        ReleaseValue(heap, list);
        goto fail;
    }
    Value element = items[static_cast<std::size_t>(i)];
    HoldValue(heap, element);
    *sp++ = element;
    ReleaseValue(heap, list);
    NEXT();
}
op_ListSet : {
    BEGIN();
    sp -= 3;
    const Value& list = sp[0];
    const std::int64_t i = sp[1].integer;
    const Value& value = sp[2];
    std::vector<Value>& items = heap.objects[static_cast<std::size_t>(list.ref)].items;
    if (i < 0 || static_cast<std::uint64_t>(i) >= items.size()) {
        text = ListIndexMessage(items.size(), i);
        ReleaseValue(heap, value);
        ReleaseValue(heap, list);
        goto fail;
    }
    Value old = items[static_cast<std::size_t>(i)];
    CopyFields(items[static_cast<std::size_t>(i)], value);
    ReleaseValue(heap, old);
    ReleaseValue(heap, list);
    NEXT();
}
op_DictGet : {
    BEGIN();
    Value key = sp[-1];
    Value dict = sp[-2];
    sp -= 2;
    HeapObject& object = heap.objects[static_cast<std::size_t>(dict.ref)];
    const KeyPlace place = PlaceOfKey(heap, object, key);
    if (place.order != 0) {
        text = "o dicionario nao tem a chave " + ValueToText(heap, key);
        ReleaseValue(heap, key);
        ReleaseValue(heap, dict);
        goto fail;
    }
    Value value = object.items[place.at];
    HoldValue(heap, value);
    *sp++ = value;
    ReleaseValue(heap, key);
    ReleaseValue(heap, dict);
    NEXT();
}
op_DictSet : {
    BEGIN();
    // The operands are used where they lie: the steps before often wrote the
    // value a field at a time, and copying it whole at once would wait for
    // those writes to land.
    sp -= 3;
    PutKey(heap, sp[0].ref, sp[1], sp[2]);
    ReleaseValue(heap, sp[0]);
    NEXT();
}
op_MakeList : {
    BEGIN();
    Value* first = sp - ins.a;
    int list = heap.NewList();
    heap.objects[static_cast<std::size_t>(list)].items.assign(first, sp);
    sp = first;
    *sp++ = Value::Ref(Kind::Lista, list);
    NEXT();
}
op_MakeDict : {
    BEGIN();
    Value* first = sp - 2 * static_cast<std::ptrdiff_t>(ins.a);
    int dict = heap.NewDict();
    for (Value* pair = first; pair < sp; pair += 2) PutKey(heap, dict, pair[0], pair[1]);
    sp = first;
    *sp++ = Value::Ref(Kind::Dicionario, dict);
    NEXT();
}
op_MakeRecord : {
    BEGIN();
    std::size_t n = program->records[ins.c].fieldTypes.size();
    Value* first = sp - n;
    int record = heap.NewRecord(static_cast<std::int32_t>(ins.c), 0);
    heap.objects[static_cast<std::size_t>(record)].items.assign(first, sp);
    sp = first;
    *sp++ = Value::Ref(Kind::Record, record);
    NEXT();
}
op_NewRecord : {
    BEGIN();
    Value record;
    frames.back().pc = HERE() + 1;
    if (!NewRecordValue(static_cast<std::int32_t>(ins.c), record)) goto failed;
    *sp++ = record;
    NEXT();
}
op_NewList : {
    BEGIN();
    *sp++ = Value::Ref(Kind::Lista, heap.NewList());
    NEXT();
}
op_NewDict : {
    BEGIN();
    *sp++ = Value::Ref(Kind::Dicionario, heap.NewDict());
    NEXT();
}
op_AddInt : {
    BEGIN();
    std::int64_t y = (--sp)->integer;
    if (__builtin_add_overflow(sp[-1].integer, y, &sp[-1].integer)) FAIL(kOverflow);
    NEXT();
}
op_SubInt : {
    BEGIN();
    std::int64_t y = (--sp)->integer;
    if (__builtin_sub_overflow(sp[-1].integer, y, &sp[-1].integer)) FAIL(kOverflow);
    NEXT();
}
op_MulInt : {
    BEGIN();
    std::int64_t y = (--sp)->integer;
    if (__builtin_mul_overflow(sp[-1].integer, y, &sp[-1].integer)) FAIL(kOverflow);
    NEXT();
}
op_DivInt : {
    BEGIN();
    std::int64_t y = (--sp)->integer;
    std::int64_t& x = sp[-1].integer;
    if (y == 0) FAIL("divisao por zero");
    if (y == -1 && x == INT64_MIN) FAIL(kOverflow);
    x /= y;
    NEXT();
}
op_ModInt : {
    BEGIN();
    std::int64_t y = (--sp)->integer;
    std::int64_t& x = sp[-1].integer;
    if (y == 0) FAIL("resto de divisao por zero");
    x = y == -1 ? 0 : x % y;
    NEXT();
}
op_NegInt : {
    BEGIN();
    std::int64_t& x = sp[-1].integer;
    if (x == INT64_MIN) FAIL(kOverflow);
    x = -x;
    NEXT();
}
op_AddReal : {
    BEGIN();
    float y = (--sp)->real;
    sp[-1].real = sp[-1].real + y;
    NEXT();
}
op_SubReal : {
    BEGIN();
    float y = (--sp)->real;
    sp[-1].real = sp[-1].real - y;
    NEXT();
}
op_MulReal : {
    BEGIN();
    float y = (--sp)->real;
    sp[-1].real = sp[-1].real * y;
    NEXT();
}
op_DivReal : {
    BEGIN();
    float y = sp[-1].real;
    if (y == 0.0f) FAIL("divisao por zero");
    --sp;
    sp[-1].real = sp[-1].real / y;
    NEXT();
}
op_NegReal : {
    BEGIN();
    sp[-1].real = -sp[-1].real;
    NEXT();
}
op_AddVec : {
    BEGIN();
    Value y = *--sp;
    Value& x = sp[-1];
    if (IsVector(x.kind)) {
        for (int i = 0; i < VectorComponents(x.kind); ++i) x.vec[i] = x.vec[i] + y.vec[i];
    }
    NEXT();
}
op_SubVec : {
    BEGIN();
    Value y = *--sp;
    Value& x = sp[-1];
    if (IsVector(x.kind)) {
        for (int i = 0; i < VectorComponents(x.kind); ++i) x.vec[i] = x.vec[i] - y.vec[i];
    }
    NEXT();
}
op_NegVec : {
    BEGIN();
    Value& x = sp[-1];
    if (IsVector(x.kind)) {
        for (int i = 0; i < VectorComponents(x.kind); ++i) x.vec[i] = -x.vec[i];
    }
    NEXT();
}
op_ScaleVec : {
    BEGIN();
    float y = (--sp)->real;
    Value& x = sp[-1];
    if (IsVector(x.kind)) {
        for (int i = 0; i < VectorComponents(x.kind); ++i) x.vec[i] = x.vec[i] * y;
    }
    NEXT();
}
op_DivVec : {
    BEGIN();
    float y = sp[-1].real;
    if (y == 0.0f) FAIL("divisao por zero");
    --sp;
    Value& x = sp[-1];
    if (IsVector(x.kind)) {
        for (int i = 0; i < VectorComponents(x.kind); ++i) x.vec[i] = x.vec[i] / y;
    }
    NEXT();
}
op_ConcatText : {
    BEGIN();
    Value y = sp[-1];
    Value x = sp[-2];
    sp -= 2;
    int made;
    {
        // Scoped so that no destructor lies between here and the next step.
        std::string joined;
        const std::string& left = heap.objects[static_cast<std::size_t>(x.ref)].text;
        const std::string& right = heap.objects[static_cast<std::size_t>(y.ref)].text;
        joined.reserve(left.size() + right.size());
        joined.append(left).append(right);
        made = heap.NewText(std::move(joined));
    }
    ReleaseValue(heap, x);
    ReleaseValue(heap, y);
    *sp++ = Value::Ref(Kind::Texto, made);
    NEXT();
}
op_Not : {
    BEGIN();
    sp[-1].logical = sp[-1].logical ? 0 : 1;
    NEXT();
}
op_Compare : {
    BEGIN();
    Value y = sp[-1];
    Value x = sp[-2];
    sp -= 2;
    bool r;
    if (x.kind == Kind::Inteiro) {
        r = CompareNumbers(ins.a, x.integer, y.integer);
        ReleaseValue(heap, y);
    } else if (x.kind == Kind::Real) {
        r = CompareNumbers(ins.a, x.real, y.real);
        ReleaseValue(heap, y);
    } else {
        if (ins.a <= 1) {
            r = SameValue(heap, x, y) == (ins.a == 0);
        } else {
            int c = CompareValues(heap, x, y);
            r = ins.a == 2 ? c < 0 : ins.a == 3 ? c <= 0 : ins.a == 4 ? c > 0 : c >= 0;
        }
        ReleaseValue(heap, x);
        ReleaseValue(heap, y);
    }
    PutLogical(sp++, r);
    NEXT();
}
op_Jump : {
    BEGIN();
    ip = code + ins.c;
    CHARGE();
    MAKE_ROOM(room);
    NEXT();
}
op_JumpIfFalse : {
    BEGIN();
    if ((--sp)->logical == 0) ip = code + ins.c;
    CHARGE();
    MAKE_ROOM(room);
    NEXT();
}
op_JumpIfTrue : {
    BEGIN();
    if ((--sp)->logical != 0) ip = code + ins.c;
    CHARGE();
    MAKE_ROOM(room);
    NEXT();
}
op_JumpIfFalseKeep : {
    BEGIN();
    if (sp[-1].logical == 0) ip = code + ins.c;
    CHARGE();
    MAKE_ROOM(room);
    NEXT();
}
op_JumpIfTrueKeep : {
    BEGIN();
    if (sp[-1].logical != 0) ip = code + ins.c;
    CHARGE();
    MAKE_ROOM(room);
    NEXT();
}
op_Call : {
    BEGIN();
    if (frames.size() >= MaxFrames) FAIL(kTooDeep);
    frames.back().pc = HERE() + 1;
    ENTER(static_cast<int>(ins.c), static_cast<std::size_t>(ins.a));
    NEXT();
}
op_CallNative : {
    BEGIN();
    // Appending to a list cannot fail: the element's reference moves into
    // the list and the list's own argument reference is given back, as the
    // native's calling frame does.
    if (ins.c == static_cast<std::uint32_t>(Native::ListaAdicionar) && ins.a == 2 &&
        sp[-2].kind == Kind::Lista) {
        HeapObject& list = heap.objects[static_cast<std::size_t>(sp[-2].ref)];
        ++list.version;
        list.items.push_back(sp[-1]);
        sp -= 2;
        ReleaseValue(heap, *sp);
        NEXT();
    }
    // Reading a dictionary cannot fail either. The result takes its own
    // reference before the arguments are given back, first to last.
    if (ins.c == static_cast<std::uint32_t>(Native::DicionarioObter) && ins.a == 3 &&
        sp[-3].kind == Kind::Dicionario) {
        HeapObject& dict = heap.objects[static_cast<std::size_t>(sp[-3].ref)];
        const std::size_t found = FindSameKey(heap, dict, sp[-2]);
        const Value got = found < dict.keys.size() ? dict.items[found] : sp[-1];
        HoldValue(heap, got);
        sp -= 3;
        ReleaseValue(heap, sp[0]);
        ReleaseValue(heap, sp[1]);
        ReleaseValue(heap, sp[2]);
        *sp++ = got;
        NEXT();
    }
    if (ins.c == static_cast<std::uint32_t>(Native::ContemDicionario) && ins.a == 2 &&
        sp[-2].kind == Kind::Dicionario) {
        HeapObject& dict = heap.objects[static_cast<std::size_t>(sp[-2].ref)];
        const bool found = FindSameKey(heap, dict, sp[-1]) < dict.keys.size();
        sp -= 2;
        ReleaseValue(heap, sp[0]);
        ReleaseValue(heap, sp[1]);
        PutLogical(sp++, found);
        NEXT();
    }
    frames.back().pc = HERE() + 1;  // natives locate their faults through the frame
    SYNC();
    bool ok = CallNativeAt(static_cast<Native>(ins.c), ins.a);
    RELOAD();
    if (!ok) FAIL("a funcao nativa falhou");
    NEXT();
}
op_Return : {
    BEGIN();
    while (sp > bp) ReleaseValue(heap, *--sp);
    frames.pop_back();
    if (frames.size() <= depth) {
        result = Value();
        goto done;
    }
    RESUME();
    NEXT();
}
op_ReturnValue : {
    BEGIN();
    Value value = *--sp;
    while (sp > bp) ReleaseValue(heap, *--sp);
    frames.pop_back();
    if (frames.size() <= depth) {
        result = value;
        goto done;
    }
    *sp++ = value;
    RESUME();
    NEXT();
}
op_Raise : {
    BEGIN();
    FAIL(program->texts[ins.c]);
}
op_ForEachGuard : {
    BEGIN();
    const Value& list = bp[ins.b];
    auto saved = static_cast<std::uint32_t>(bp[ins.c].integer);
    if (heap.objects[static_cast<std::size_t>(list.ref)].version != saved) {
        FAIL("a lista mudou enquanto \"para cada\" a percorria");
    }
    NEXT();
}
op_CallHost : {
    BEGIN();
    frames.back().pc = HERE() + 1;
    SYNC();
    bool ok = CallHost(current, HERE(), ins.c, ins.a);
    RELOAD();
    if (!ok) goto failed;
    NEXT();
}
step_Unknown : {
    BEGIN();
    NEXT();
}
step_End : {
    // Running off the end of a function: no budget unit, as no instruction runs.
    while (sp > bp) ReleaseValue(heap, *--sp);
    frames.pop_back();
    if (frames.size() <= depth) {
        result = Value();
        goto done;
    }
    *sp++ = Value();
    RESUME();
    NEXT();
}

// Fused comparisons: the left operand a local inteiro or real, the right a
// local or an integer constant. Anything else runs the plain steps.
#define QUORIN_COMPARE_STEPS(N)                                                 \
    cmpL_##N : {                                                                \
        const DecodedOp& d = *ip;                                               \
        const Value& x = bp[d.x];                                               \
        const Value& y = bp[d.y];                                               \
        if (remaining < d.through) FALLBACK();                                  \
        bool r;                                                                 \
        if (x.kind == Kind::Inteiro) {                                          \
            r = CompareNumbers(N, x.integer, y.integer);                        \
        } else if (x.kind == Kind::Real) {                                      \
            r = CompareNumbers(N, x.real, y.real);                              \
        } else {                                                                \
            FALLBACK();                                                         \
        }                                                                       \
        remaining -= d.through;                                                 \
        ip = code + (r ? d.ifTrue : d.ifFalse);                                 \
        CHARGE();                                                               \
        MAKE_ROOM(room);                                                        \
        NEXT();                                                                 \
    }                                                                           \
    cmpK_##N : {                                                                \
        const DecodedOp& d = *ip;                                               \
        const Value& x = bp[d.x];                                               \
        if (remaining < d.through || x.kind != Kind::Inteiro) FALLBACK();       \
        remaining -= d.through;                                                 \
        ip = code + (CompareNumbers(N, x.integer, d.k) ? d.ifTrue : d.ifFalse); \
        CHARGE();                                                               \
        MAKE_ROOM(room);                                                        \
        NEXT();                                                                 \
    }
    QUORIN_COMPARE_STEPS(0)
    QUORIN_COMPARE_STEPS(1)
    QUORIN_COMPARE_STEPS(2)
    QUORIN_COMPARE_STEPS(3)
    QUORIN_COMPARE_STEPS(4)
    QUORIN_COMPARE_STEPS(5)
#undef QUORIN_COMPARE_STEPS

// The end of a "para" turn through its head and test: the variable, the
// step and the bound must be inteiros and the step must not overflow, and the
// budget must pay for the runs the jumps reach (the head, then the bound test
// of the step's direction); otherwise the plain steps run.
step_Count : {
    const DecodedOp& d = *ip;
    Value& variable = bp[d.x];
    const Value& end = bp[d.y];
    const Value& step = bp[d.z];
    std::int64_t stepped;
    if (variable.kind != Kind::Inteiro || step.kind != Kind::Inteiro || end.kind != Kind::Inteiro ||
        __builtin_add_overflow(variable.integer, step.integer, &stepped))
        FALLBACK();
    const bool up = step.integer > 0;
    const std::uint64_t through = up ? 9 : 8;
    if (remaining < through) FALLBACK();
    remaining -= through;
    variable.integer = stepped;
    const bool inside = up ? stepped <= end.integer : stepped >= end.integer;
    ip = code + (inside ? d.ifTrue : d.ifFalse);
    CHARGE();
    MAKE_ROOM(room);
    NEXT();
}

// A list element into a local; an index out of range, or operands of other
// kinds, run the plain steps, which raise the fault.
step_Element : {
    const DecodedOp& d = *ip;
    const Value& list = bp[d.x];
    const Value& position = bp[d.y];
    if (list.kind != Kind::Lista || position.kind != Kind::Inteiro) FALLBACK();
    const std::vector<Value>& items = heap.objects[static_cast<std::size_t>(list.ref)].items;
    std::int64_t at = position.integer;
    if (at < 0 || static_cast<std::uint64_t>(at) >= items.size()) FALLBACK();
    Value element = items[static_cast<std::size_t>(at)];
    HoldValue(heap, element);
    Value old = bp[d.z];
    bp[d.z] = element;
    ReleaseValue(heap, old);
    ip += 4;
    NEXT();
}

// A "para cada" head: the guard holds and the index is compared with the
// list's size. A changed version, or operands of other kinds, run the plain
// steps, which raise the fault.
#define QUORIN_EACH_HEAD_READY(d)                                        \
    (bp[(d).x].kind == Kind::Lista && bp[(d).z].kind == Kind::Inteiro && \
     heap.objects[static_cast<std::size_t>(bp[(d).x].ref)].version ==    \
         static_cast<std::uint32_t>(bp[(d).z].integer))
#define QUORIN_EACH_HEAD_NEXT(d, position)                                                \
    ((position) < static_cast<std::int64_t>(                                              \
                      heap.objects[static_cast<std::size_t>(bp[(d).x].ref)].items.size()) \
         ? (d).ifTrue                                                                     \
         : (d).ifFalse)
step_Each : {
    const DecodedOp& d = *ip;
    const Value& position = bp[d.y];
    if (position.kind != Kind::Inteiro || !QUORIN_EACH_HEAD_READY(d)) FALLBACK();
    ip = code + QUORIN_EACH_HEAD_NEXT(d, position.integer);
    CHARGE();
    MAKE_ROOM(room);
    NEXT();
}
// The end of a "para cada" turn: the index stepped, the jump back, and the
// head as above, whose run the budget must pay.
step_EachStep : {
    const DecodedOp& d = *ip;
    Value& position = bp[d.y];
    std::int64_t stepped;
    if (position.kind != Kind::Inteiro || remaining < d.through ||
        __builtin_add_overflow(position.integer, d.k, &stepped) || !QUORIN_EACH_HEAD_READY(d))
        FALLBACK();
    remaining -= d.through;
    position.integer = stepped;
    ip = code + QUORIN_EACH_HEAD_NEXT(d, stepped);
    CHARGE();
    MAKE_ROOM(room);
    NEXT();
}
#undef QUORIN_EACH_HEAD_READY
#undef QUORIN_EACH_HEAD_NEXT

// Containers reached through locals. A list index out of range, a key that
// is missing, or operands of other kinds run the plain steps, which raise
// the fault at their own instruction; what the plain steps retain and drop
// around the container cancels out, so only the element's reference moves.
step_IndexGet : {
    const DecodedOp& d = *ip;
    const Value& list = bp[d.x];
    const Value& position = bp[d.y];
    if (list.kind != Kind::Lista || position.kind != Kind::Inteiro) FALLBACK();
    const std::vector<Value>& items = heap.objects[static_cast<std::size_t>(list.ref)].items;
    const std::int64_t at = position.integer;
    if (at < 0 || static_cast<std::uint64_t>(at) >= items.size()) FALLBACK();
    *sp = items[static_cast<std::size_t>(at)];
    HoldValue(heap, *sp);
    ++sp;
    ip += 3;
    NEXT();
}
step_IndexTest : {
    const DecodedOp& d = *ip;
    const Value& list = bp[d.x];
    const Value& position = bp[d.y];
    if (list.kind != Kind::Lista || position.kind != Kind::Inteiro) FALLBACK();
    const std::vector<Value>& items = heap.objects[static_cast<std::size_t>(list.ref)].items;
    const std::int64_t at = position.integer;
    if (at < 0 || static_cast<std::uint64_t>(at) >= items.size()) FALLBACK();
    const Value& element = items[static_cast<std::size_t>(at)];
    if (element.kind != Kind::Logico) FALLBACK();
    ip = code + (element.logical != 0 ? d.ifTrue : d.ifFalse);
    CHARGE();
    MAKE_ROOM(room);
    NEXT();
}
step_IndexSet : {
    const DecodedOp& d = *ip;
    const Value& list = bp[d.x];
    const Value& position = bp[d.y];
    if (list.kind != Kind::Lista || position.kind != Kind::Inteiro) FALLBACK();
    std::vector<Value>& items = heap.objects[static_cast<std::size_t>(list.ref)].items;
    const std::int64_t at = position.integer;
    if (at < 0 || static_cast<std::uint64_t>(at) >= items.size()) FALLBACK();
    Value& slot = items[static_cast<std::size_t>(at)];
    const Value old = slot;
    if (d.ifTrue == 0) {
        slot = bp[d.z];
        HoldValue(heap, slot);
    } else {
        // The constant's payload as decoded: an integer, a logico's 0 or 1,
        // or a real's bits, in the low 8 bytes.
        slot.kind = static_cast<Kind>(d.ifTrue);
        slot.integer = d.k;
    }
    ReleaseValue(heap, old);
    ip += 4;
    NEXT();
}
step_KeyGet : {
    const DecodedOp& d = *ip;
    const Value& dict = bp[d.x];
    if (dict.kind != Kind::Dicionario) FALLBACK();
    HeapObject& object = heap.objects[static_cast<std::size_t>(dict.ref)];
    const KeyPlace place = PlaceOfKey(heap, object, bp[d.y]);
    if (place.order != 0) FALLBACK();
    *sp = object.items[place.at];
    HoldValue(heap, *sp);
    ++sp;
    ip += 3;
    NEXT();
}
step_Divide : {
    const DecodedOp& d = *ip;
    std::int64_t& x = sp[-1].integer;
    x = d.ifTrue != 0 ? x % d.k : x / d.k;
    ip += 2;
    NEXT();
}
// "obter" on a dictionary and a key in locals, with a constant or local
// default: nothing is released to the end, so only the result's reference
// is new, as after the plain instructions.
step_KeyFetch : {
    const DecodedOp& d = *ip;
    const Value& dict = bp[d.x];
    if (dict.kind != Kind::Dicionario) FALLBACK();
    HeapObject& object = heap.objects[static_cast<std::size_t>(dict.ref)];
    const std::size_t found = FindSameKey(heap, object, bp[d.y]);
    if (found < object.keys.size()) {
        *sp = object.items[found];
        HoldValue(heap, *sp);
    } else if (d.ifTrue == 0) {
        *sp = bp[d.z];
        HoldValue(heap, *sp);
    } else if (d.ifTrue == static_cast<std::uint32_t>(Kind::Texto)) {
        *sp = texts[d.z];
        HoldValue(heap, *sp);
    } else {
        sp->kind = static_cast<Kind>(d.ifTrue);
        sp->integer = d.k;
    }
    ++sp;
    ip += 4;
    NEXT();
}
step_Locals : {
    const DecodedOp& d = *ip;
    sp[0] = bp[d.x];
    HoldValue(heap, sp[0]);
    sp[1] = bp[d.y];
    HoldValue(heap, sp[1]);
    sp += 2;
    ip += 2;
    NEXT();
}
// The list is released before the local's old value, as the two plain
// steps do, so that objects freed by both are freed in the same order.
step_ElementStore : {
    const DecodedOp& d = *ip;
    const Value list = sp[-2];
    const Value& position = sp[-1];
    if (list.kind != Kind::Lista || position.kind != Kind::Inteiro) FALLBACK();
    const std::vector<Value>& items = heap.objects[static_cast<std::size_t>(list.ref)].items;
    const std::int64_t at = position.integer;
    if (at < 0 || static_cast<std::uint64_t>(at) >= items.size()) FALLBACK();
    const Value element = items[static_cast<std::size_t>(at)];
    HoldValue(heap, element);
    sp -= 2;
    ReleaseValue(heap, list);
    const Value old = bp[d.z];
    bp[d.z] = element;
    ReleaseValue(heap, old);
    ip += 2;
    NEXT();
}
// d[k] = d.obter(k, v) op w or d[k] = d[k] op w on keys of one kind,
// strictly ascending, of the key's own kind (inteiro, enumeration or texto):
// there the same-value search of "obter" and the ordered search of the read
// and the write stop at the same key, so one search serves all. The entry, or
// the default when the key is missing, must be an inteiro, as must a local
// operand, and the result must fit; a key missing for a read by index, or
// anything else, runs the plain steps, which raise the fault. The plain steps
// hold and release the dictionary and the key around the write, which
// cancels out, except that a new key's reference moves into the dictionary.
step_KeyUpdate : {
    const DecodedOp& d = *ip;
    const Value& dict = bp[d.x];
    const Value& key = bp[d.y];
    if (dict.kind != Kind::Dicionario ||
        (key.kind != Kind::Inteiro && key.kind != Kind::Enum && key.kind != Kind::Texto))
        FALLBACK();
    HeapObject& object = heap.objects[static_cast<std::size_t>(dict.ref)];
    const KeyPlace place = PlaceOfKey(heap, object, key);
    const std::size_t n = object.keys.size();
    if (object.checkedKeys != n || !object.orderedKeys ||
        (n != 0 && object.keys[0].kind != key.kind))
        FALLBACK();
    std::int64_t base;
    if (place.order == 0) {
        const Value& entry = object.items[place.at];
        if (entry.kind != Kind::Inteiro) FALLBACK();
        base = entry.integer;
    } else if ((d.ifTrue & 16u) != 0) {
        FALLBACK();
    } else if ((d.ifTrue & 1u) != 0) {
        if (bp[d.z].kind != Kind::Inteiro) FALLBACK();
        base = bp[d.z].integer;
    } else {
        base = integers[d.z];
    }
    std::int64_t operand;
    if ((d.ifTrue & 2u) != 0) {
        if (bp[d.ifFalse].kind != Kind::Inteiro) FALLBACK();
        operand = bp[d.ifFalse].integer;
    } else {
        operand = integers[d.ifFalse];
    }
    std::int64_t r;
    const std::uint32_t operation = (d.ifTrue >> 2) & 3u;
    const bool overflow = operation == 0   ? __builtin_add_overflow(base, operand, &r)
                          : operation == 1 ? __builtin_sub_overflow(base, operand, &r)
                                           : __builtin_mul_overflow(base, operand, &r);
    if (overflow) FALLBACK();
    if (place.order == 0) {
        object.items[place.at].integer = r;
    } else {
        HoldValue(heap, key);
        InsertKey(object, place.at, key, Value::Integer(r));
    }
    ip += (d.ifTrue & 16u) != 0 ? 8 : 9;
    NEXT();
}
step_Size : {
    const DecodedOp& d = *ip;
    const Value& container = bp[d.x];
    const Kind expected =
        d.z == static_cast<std::uint32_t>(Native::TamanhoLista) ? Kind::Lista : Kind::Dicionario;
    if (container.kind != expected) FALLBACK();
    PutInteger(sp++, static_cast<std::int64_t>(
                         heap.objects[static_cast<std::size_t>(container.ref)].items.size()));
    ip += 2;
    NEXT();
}

// Fused arithmetic. An operand taken from a local must already have the
// operation's kind (so no reference is involved), a local written over must
// not hold a reference, and an integer result must fit; otherwise the plain
// steps run and raise whatever fault is due at its own instruction.
#define QUORIN_ARITH_STEPS(NAME, KIND, FIELD, TYPE, CONSTANT, APPLY)                       \
    LK_##NAME : {                                                                          \
        const DecodedOp& d = *ip;                                                          \
        const Value& x = bp[d.x];                                                          \
        TYPE r;                                                                            \
        if (x.kind != KIND || APPLY(x.FIELD, d.CONSTANT, &r)) FALLBACK();                  \
        sp->kind = KIND;                                                                   \
        sp->FIELD = r;                                                                     \
        ++sp;                                                                              \
        ip += 3;                                                                           \
        NEXT();                                                                            \
    }                                                                                      \
    LKS_##NAME : {                                                                         \
        const DecodedOp& d = *ip;                                                          \
        const Value& x = bp[d.x];                                                          \
        Value& out = bp[d.z];                                                              \
        TYPE r;                                                                            \
        if (x.kind != KIND || IsReferenceKind(out.kind) || APPLY(x.FIELD, d.CONSTANT, &r)) \
            FALLBACK();                                                                    \
        out.kind = KIND;                                                                   \
        out.FIELD = r;                                                                     \
        ip += 4;                                                                           \
        NEXT();                                                                            \
    }                                                                                      \
    LL_##NAME : {                                                                          \
        const DecodedOp& d = *ip;                                                          \
        const Value& x = bp[d.x];                                                          \
        const Value& y = bp[d.y];                                                          \
        TYPE r;                                                                            \
        if (x.kind != KIND || y.kind != KIND || APPLY(x.FIELD, y.FIELD, &r)) FALLBACK();   \
        sp->kind = KIND;                                                                   \
        sp->FIELD = r;                                                                     \
        ++sp;                                                                              \
        ip += 3;                                                                           \
        NEXT();                                                                            \
    }                                                                                      \
    LLS_##NAME : {                                                                         \
        const DecodedOp& d = *ip;                                                          \
        const Value& x = bp[d.x];                                                          \
        const Value& y = bp[d.y];                                                          \
        Value& out = bp[d.z];                                                              \
        TYPE r;                                                                            \
        if (x.kind != KIND || y.kind != KIND || IsReferenceKind(out.kind) ||               \
            APPLY(x.FIELD, y.FIELD, &r))                                                   \
            FALLBACK();                                                                    \
        out.kind = KIND;                                                                   \
        out.FIELD = r;                                                                     \
        ip += 4;                                                                           \
        NEXT();                                                                            \
    }                                                                                      \
    K_##NAME : {                                                                           \
        const DecodedOp& d = *ip;                                                          \
        Value& top = sp[-1];                                                               \
        TYPE r;                                                                            \
        if (APPLY(top.FIELD, d.CONSTANT, &r)) FALLBACK();                                  \
        top.FIELD = r;                                                                     \
        ip += 2;                                                                           \
        NEXT();                                                                            \
    }                                                                                      \
    KS_##NAME : {                                                                          \
        const DecodedOp& d = *ip;                                                          \
        const Value& top = sp[-1];                                                         \
        Value& out = bp[d.z];                                                              \
        TYPE r;                                                                            \
        if (IsReferenceKind(out.kind) || APPLY(top.FIELD, d.CONSTANT, &r)) FALLBACK();     \
        Kind kind = top.kind;                                                              \
        --sp;                                                                              \
        out.kind = kind;                                                                   \
        out.FIELD = r;                                                                     \
        ip += 3;                                                                           \
        NEXT();                                                                            \
    }                                                                                      \
    L_##NAME : {                                                                           \
        const DecodedOp& d = *ip;                                                          \
        Value& top = sp[-1];                                                               \
        const Value& y = bp[d.y];                                                          \
        TYPE r;                                                                            \
        if (y.kind != KIND || APPLY(top.FIELD, y.FIELD, &r)) FALLBACK();                   \
        top.FIELD = r;                                                                     \
        ip += 2;                                                                           \
        NEXT();                                                                            \
    }                                                                                      \
    LS_##NAME : {                                                                          \
        const DecodedOp& d = *ip;                                                          \
        const Value& top = sp[-1];                                                         \
        const Value& y = bp[d.y];                                                          \
        Value& out = bp[d.z];                                                              \
        TYPE r;                                                                            \
        if (y.kind != KIND || IsReferenceKind(out.kind) || APPLY(top.FIELD, y.FIELD, &r))  \
            FALLBACK();                                                                    \
        Kind kind = top.kind;                                                              \
        --sp;                                                                              \
        out.kind = kind;                                                                   \
        out.FIELD = r;                                                                     \
        ip += 3;                                                                           \
        NEXT();                                                                            \
    }
#define QUORIN_ADD_REAL(x, y, out) (*(out) = (x) + (y), false)
#define QUORIN_SUB_REAL(x, y, out) (*(out) = (x) - (y), false)
#define QUORIN_MUL_REAL(x, y, out) (*(out) = (x) * (y), false)
    QUORIN_ARITH_STEPS(AddInt, Kind::Inteiro, integer, std::int64_t, k, __builtin_add_overflow)
    QUORIN_ARITH_STEPS(SubInt, Kind::Inteiro, integer, std::int64_t, k, __builtin_sub_overflow)
    QUORIN_ARITH_STEPS(MulInt, Kind::Inteiro, integer, std::int64_t, k, __builtin_mul_overflow)
    QUORIN_ARITH_STEPS(AddReal, Kind::Real, real, float, real, QUORIN_ADD_REAL)
    QUORIN_ARITH_STEPS(SubReal, Kind::Real, real, float, real, QUORIN_SUB_REAL)
    QUORIN_ARITH_STEPS(MulReal, Kind::Real, real, float, real, QUORIN_MUL_REAL)
#undef QUORIN_ADD_REAL
#undef QUORIN_SUB_REAL
#undef QUORIN_MUL_REAL
#undef QUORIN_ARITH_STEPS

counting:
    // Running off the end costs nothing, as no instruction runs.
    if (ip->op == kEnd) goto step_End;
    if (remaining == 0) goto out_of_budget;
    --remaining;
    goto* kSteps[ip->op];

out_of_budget:
    index = static_cast<std::uint64_t>(ip - code);
    frames.back().pc = index;
    FaultAt(current, index, kBudget);
    executed = budget + 1;
    SYNC();
    return false;

fail:
    FaultAt(current, HERE(), std::move(text));
failed:
    // What the paid run did not get to is given back.
    index = HERE();
    executed = budget - remaining - (table == kSteps ? code[index].run - 1 : 0);
    SYNC();
    return false;

done:
    executed = budget - remaining;
    SYNC();
    return true;

#undef SYNC
#undef RELOAD
#undef MAKE_ROOM
#undef NEXT
#undef BEGIN
#undef HERE
#undef CHARGE
#undef FAIL
#undef FALLBACK
#undef ENTER
#undef RESUME
}

}  // namespace quorin::core::script
