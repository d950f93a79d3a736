#pragma once
// The stack machine that runs one compiled Program: globals, interned texts,
// a reference-counted heap, a PCG32 generator, an instruction budget per run
// and at most 64 frames. It reaches the world only through ScriptHost and
// prints only through `output`. One thread at a time; no lock of its own.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/script/bytecode.h"
#include "core/script/value.h"
#include "core/script/world_api.h"

namespace quorin::core::script {

class Vm;

// The fault of the current or last run.
struct FaultInfo {
    bool failed = false;
    std::string message;  // Portuguese, for the person
    std::int32_t file = 0;
    std::uint32_t offset = 0;
    std::string function;
};

// One call of a world function; the arguments lie on the caller's stack.
struct HostCall {
    Vm* vm = nullptr;
    std::uint32_t function = 0;
    const Value* args = nullptr;
    std::int32_t count = 0;
    Value result;  // nada on entry

    // The argument at `index`, or a shared nada outside 0 to count - 1.
    const Value& Arg(std::int32_t index) const;
};

// The world functions a host offers; implemented by the world script hosting.
class ScriptHost {
public:
    virtual ~ScriptHost() = default;
    virtual const Api& Table() const = 0;
    // True with `call.result` set; on failure it may record its own message
    // with Vm::Fail on `call.vm`.
    virtual bool Invoke(HostCall& call) = 0;
};

inline constexpr std::uint64_t InstructionBudget = 2000000;
inline constexpr std::size_t MaxFrames = 64;

// The machine's value stack: a list of values whose storage the dispatch loop
// can make room in ahead of time and then fill through a raw pointer, setting
// the size only when natives, hosts or the caller look at it again.
class ValueStack {
public:
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    std::size_t capacity() const { return storage_.size(); }
    Value* data() { return storage_.data(); }
    const Value* data() const { return storage_.data(); }
    Value* begin() { return data(); }
    Value* end() { return data() + count_; }
    const Value* begin() const { return data(); }
    const Value* end() const { return data() + count_; }
    Value& operator[](std::size_t i) { return storage_[i]; }
    const Value& operator[](std::size_t i) const { return storage_[i]; }
    Value& back() { return storage_[count_ - 1]; }
    const Value& back() const { return storage_[count_ - 1]; }
    // Copied first, since `value` may be one of the stack's own values.
    void push_back(const Value& value) {
        Value copy = value;
        if (count_ == storage_.size()) reserve(count_ + 1);
        storage_[count_++] = copy;
    }
    void emplace_back() { push_back(Value()); }
    void pop_back() { --count_; }
    void clear() { count_ = 0; }
    // Values added by growing are nada; shrinking neither drops nor clears.
    void resize(std::size_t n) {
        reserve(n);
        for (std::size_t i = count_; i < n; ++i) storage_[i] = Value();
        count_ = n;
    }
    // Room for at least `n` values, growing geometrically.
    void reserve(std::size_t n) {
        if (n <= storage_.size()) return;
        std::size_t grown = storage_.size() * 2;
        storage_.resize(grown > n ? grown : n);
    }
    // Sets the size without touching values: the loop has written them already.
    void SetSize(std::size_t n) { count_ = n; }

private:
    std::vector<Value> storage_;
    std::size_t count_ = 0;
};

// An instruction as the dispatch loop runs it (vm_execute.cpp): the word's
// operands, plus, where a few instructions were fused into one step, what
// that step needs. The original instruction is always kept so that a fused
// step can fall back to running its instructions one by one.
struct DecodedOp {
    std::uint8_t step = 0;  // what the loop runs: an Op, or a fused or internal step
    std::uint8_t op = 0;    // the original operation (60 for one the machine does not know)
    std::uint8_t a = 0;
    std::uint8_t length = 1;  // instructions this step stands for
    std::uint16_t b = 0;
    std::uint8_t through = 0;  // instructions of further straight runs a fused step takes
    std::uint32_t c = 0;
    std::uint32_t run = 0;  // instructions from here to the end of the straight run
    std::uint32_t x = 0;    // fused operands: local slots
    std::uint32_t y = 0;
    std::uint32_t z = 0;
    std::uint32_t ifTrue = 0;  // next instruction of a fused test and jump
    std::uint32_t ifFalse = 0;
    std::int64_t k = 0;  // an integer constant
    float real = 0;      // a real constant

    // Steps past the 60 operations; the fused ones add a comparison (0 to 5)
    // or an arithmetic form and operation to their base.
    static constexpr std::uint8_t Unknown = 60;  // an op the machine does not know
    static constexpr std::uint8_t End = 61;      // just past the last instruction
    static constexpr std::uint8_t CompareLocals = 62;
    static constexpr std::uint8_t CompareConstant = 68;
    static constexpr std::uint8_t Arithmetic = 74;  // + form * 6 + operation
    static constexpr std::uint8_t Count = 122;      // a "para" turn's step, head and test
    static constexpr std::uint8_t Element = 123;    // a list element into a local
    static constexpr std::uint8_t Each = 124;       // a "para cada" head: guard and size test
    static constexpr std::uint8_t EachStep = 125;   // a "para cada" index step, back to its head
    static constexpr std::uint8_t IndexGet = 126;   // a list element by a local index, pushed
    static constexpr std::uint8_t IndexTest = 127;  // a logico list element, then a jump on it
    static constexpr std::uint8_t IndexSet = 128;   // a local or a constant into a list element
    static constexpr std::uint8_t KeyGet = 129;     // a dictionary value by a local key, pushed
    static constexpr std::uint8_t Size = 130;       // the size of a list or dictionary, pushed
    static constexpr std::uint8_t Divide = 131;  // the top divided by a constant, or its remainder
    static constexpr std::uint8_t KeyFetch = 132;  // "obter" with the dictionary and key in locals
    static constexpr std::uint8_t Locals = 133;    // two locals pushed
    static constexpr std::uint8_t ElementStore = 134;  // a list element into a local
    static constexpr std::uint8_t KeyUpdate = 135;  // d[k] = d.obter(k, v) + w or d[k] + w; - and *
    static constexpr int StepCount = 136;
};

class Vm {
public:
    struct Frame {
        std::int32_t function = 0;
        std::uint64_t base = 0;
        std::uint64_t pc = 0;
    };

    // The program must outlive the machine.
    explicit Vm(const Program& program);
    ~Vm();
    Vm(const Vm&) = delete;
    Vm& operator=(const Vm&) = delete;

    // Runs the initialiser once; later calls do nothing.
    bool Start();
    // The caller owns the one reference `result` carries.
    bool RunFunction(int function, const Value* args, int count, Value& result);
    // An absent hook succeeds; the result is discarded.
    bool RunHook(HookKind kind, const Value* args, int count);
    // Runs `function` with its `argc` arguments already on the stack.
    bool Execute(int function, std::uint64_t argc, Value& result);
    void SeedRandom(std::uint64_t a, std::uint64_t b);

    // Records a fault at the current frame unless one is already recorded.
    void Fail(std::string message);
    // Records a fault at instruction `index` of `function` unless one is recorded.
    void FaultAt(int function, std::uint64_t index, std::string message);
    // "file:line: erro: message", or empty text when there is no fault.
    std::string DescribeFault() const;

    Value DefaultValue(std::int32_t type);
    bool NewRecordValue(std::int32_t record, Value& out);
    // Extra values are ignored; missing ones leave the field defaults.
    Value NewRecord(std::int32_t record, const Value* values, int count);
    Value NewList(const Value* values, int count);
    // The member name, or the member position in decimal when out of range.
    std::string EnumText(const Value& value) const;
    // Drops values from the top until at most `size` remain; returns the size.
    std::uint64_t ClearStackTo(std::uint64_t size);
    // Runs one native on the last `count` stack values (natives.cpp).
    bool CallNativeAt(Native native, std::uint64_t count);

    std::function<void(const std::string&)> output;
    const Program* program = nullptr;
    Heap heap;
    std::vector<Value> globals;
    ValueStack stack;
    std::vector<Frame> frames;
    std::vector<Value> texts;
    std::uint64_t randomState = 0;
    std::uint64_t randomIncrement = 1;
    ScriptHost* host = nullptr;
    FaultInfo fault;
    std::uint64_t budget = InstructionBudget;
    std::uint64_t executed = 0;
    bool started = false;
    // Runs common instruction sequences as one step. Off, every instruction
    // runs on its own with the same results, which is how the fused steps are
    // checked. Set it before the first run.
    bool fuseSteps = true;

private:
    Value DefaultValueAt(std::int32_t type, int depth);
    // The world call of CallHost; false after recording its fault.
    bool CallHost(int function, std::uint64_t index, std::uint32_t id, std::uint32_t count);
    // The dispatch loop's form of `function`, decoded on first use.
    const DecodedOp* Decoded(int function);

    // One decoded form per program function, parallel to its code plus an end mark.
    std::vector<std::vector<DecodedOp>> decoded_;
};

// References are counted only for texts, lists, dictionaries and records.
inline bool IsReferenceKind(Kind kind) {
    auto k = static_cast<unsigned>(kind);
    constexpr unsigned kMask = (1u << static_cast<unsigned>(Kind::Texto)) |
                               (1u << static_cast<unsigned>(Kind::Lista)) |
                               (1u << static_cast<unsigned>(Kind::Dicionario)) |
                               (1u << static_cast<unsigned>(Kind::Record));
    return k < 32 && ((kMask >> k) & 1u) != 0;
}

// Heap::Retain without the call.
inline void HoldValue(Heap& heap, const Value& value) {
    if (IsReferenceKind(value.kind)) ++heap.objects[static_cast<std::size_t>(value.ref)].refs;
}

// Heap::Drop, where most drops only release a shared reference and never
// walk the object.
inline void ReleaseValue(Heap& heap, const Value& value) {
    if (!IsReferenceKind(value.kind)) return;
    HeapObject& object = heap.objects[static_cast<std::size_t>(value.ref)];
    if (object.refs > 1) {
        --object.refs;
    } else {
        heap.Drop(value);
    }
}

// Where a key stands among a dictionary's ascending keys, as a walk from the
// first key finds it (vm_keys.cpp): `at` is the first position whose key does
// not compare below the one sought (CompareValues, by the stored key's kind),
// or the number of keys; `order` is that comparison there, 1 past the end.
struct KeyPlace {
    std::size_t at = 0;
    int order = 1;
};
KeyPlace SearchKeyPlace(const Heap& heap, HeapObject& dict, const Value& key);
// The same place, for keys that mostly come in ascending order (a dictionary
// read back from the text it was written to): the last key is asked first.
KeyPlace SearchKeyPlaceFromLast(const Heap& heap, HeapObject& dict, const Value& key);
std::size_t SearchSameKey(const Heap& heap, HeapObject& dict, const Value& key);

// Whether the key last found is `key` itself: the same integer or enumeration
// value, or the very same text object, among keys known to be strictly
// ascending. Every key before it then compares below `key` and it is the same
// value, so both searches would stop there. Scripts often read a key and then
// write it (d[k] = d.obter(k, 0) + 1), which this answers without a call or a
// search.
inline bool KeyAtHint(const HeapObject& dict, const Value& key) {
    const std::size_t n = dict.keys.size();
    const std::size_t at = dict.keyHint;
    if (at >= n || dict.checkedKeys != n || !dict.orderedKeys) return false;
    const Value& stored = dict.keys[at];
    if (stored.kind != key.kind) return false;
    switch (key.kind) {
        case Kind::Inteiro:
        case Kind::Enum:
            return stored.integer == key.integer;
        case Kind::Texto:
            return stored.ref == key.ref;
        default:
            return false;
    }
}

inline KeyPlace PlaceOfKey(const Heap& heap, HeapObject& dict, const Value& key) {
    if (KeyAtHint(dict, key)) return KeyPlace{dict.keyHint, 0};
    return SearchKeyPlace(heap, dict, key);
}
// The position of the first key that is SameValue to `key`, or the number of keys.
inline std::size_t FindSameKey(const Heap& heap, HeapObject& dict, const Value& key) {
    if (KeyAtHint(dict, key)) return dict.keyHint;
    return SearchSameKey(heap, dict, key);
}
// Puts a key and its value at `at` (from PlaceOfKey, with its `order` there),
// or takes them out, keeping what is known of the keys' order; references are
// the caller's.
void InsertKey(HeapObject& dict, std::size_t at, const Value& key, const Value& value,
               int order = 1);
void EraseKey(HeapObject& dict, std::size_t at);

// One PCG32 draw from the machine's generator (also used by the natives).
std::uint32_t DrawRandom(Vm& vm);

}  // namespace quorin::core::script
