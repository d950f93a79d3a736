// The machine's life, runs, faults and the values it builds for natives and
// hosts. The dispatch loop itself is in vm_execute.cpp.

#include "core/script/vm.h"

#include "core/script/number.h"

namespace quorin::core::script {

namespace {

// Shared nada value that lets HostCall::Arg return a reference even when there is no argument to
// refer to.
const Value kNothing;

// Records nest at most as deep as the parser lets types nest; the compiler
// refuses a record that contains itself, so this bound is never the limit of
// a valid program.
constexpr int kMaxDefaultDepth = 256;

}  // namespace

// A native may ask for an argument that was not passed and gets nada, so it need not check `count`
// first.
const Value& HostCall::Arg(std::int32_t index) const {
    if (index < 0 || index >= count || args == nullptr) return kNothing;
    return args[index];
}

// Keeps a pointer to `source`, which must therefore outlive the machine. Texts are loaded first
// into an empty heap, so text i gets heap index i; each holds one reference until the destructor.
Vm::Vm(const Program& source) : program(&source) {
    texts.reserve(source.texts.size());
    for (const std::string& text : source.texts) {
        texts.push_back(Value::Ref(Kind::Texto, heap.NewText(text)));
    }
    frames.reserve(MaxFrames + 1);
    decoded_.resize(source.functions.size());
    globals.reserve(source.globals.size());
    for (const GlobalInfo& global : source.globals) globals.push_back(DefaultValue(global.type));
}

// Drop looks objects up by index, so all drops come before Clear. Clear then destroys what
// counting could not free, such as lists that contain each other.
Vm::~Vm() {
    while (!stack.empty()) {
        heap.Drop(stack.back());
        stack.pop_back();
    }
    for (const Value& value : globals) heap.Drop(value);
    for (const Value& value : texts) heap.Drop(value);
    heap.Clear();
}

bool Vm::Start() {
    if (started) return true;
    // Set before the run, so the initialiser is executed at most once, even if it fails.
    started = true;
    if (program->initialiser == -1) return true;
    Value result;
    bool ok = RunFunction(program->initialiser, nullptr, 0, result);
    heap.Drop(result);
    return ok;
}

// Arguments are retained as they are pushed: the stack owns its own references and the caller
// keeps those it had. `result` passes to the caller, who drops it, as Start and RunHook do.
bool Vm::RunFunction(int function, const Value* args, int count, Value& result) {
    // Cleared first so that a refused call never reports an earlier run's fault.
    fault = FaultInfo{};
    if (function < 0 || static_cast<std::size_t>(function) >= program->functions.size()) {
        Fail("funcao desconhecida");
        return false;
    }
    executed = 0;
    std::size_t stackSize = stack.size();
    std::size_t frameCount = frames.size();
    for (int i = 0; i < count; ++i) {
        heap.Retain(args[i]);
        stack.push_back(args[i]);
    }
    bool ok = Execute(function, static_cast<std::uint64_t>(count < 0 ? 0 : count), result);
    // After a failure, the stack and frames are cut back to their sizes at entry and not to zero,
    // so whatever was there before this run survives.
    if (!ok) {
        ClearStackTo(stackSize);
        if (frames.size() > frameCount) frames.resize(frameCount);
    }
    return ok;
}

bool Vm::RunHook(HookKind kind, const Value* args, int count) {
    auto index = static_cast<std::size_t>(kind);
    if (index >= program->hooks.size()) return true;
    std::int32_t function = program->hooks[index];
    // A hook the script does not define counts as success, so hosts can call hooks
    // unconditionally.
    if (function == -1) return true;
    Value result;
    bool ok = RunFunction(function, args, count, result);
    heap.Drop(result);
    return ok;
}

// Only the sum a + b, wrapping at 64 bits, enters the state: (1, 2) and (3, 0) start the same
// sequence. The shifts and multiplications spread it, so that nearby sums give very different
// states.
void Vm::SeedRandom(std::uint64_t a, std::uint64_t b) {
    randomIncrement = 11;
    std::uint64_t z = a + b + 0x9E3779B97F4A7C15ull;
    z ^= z >> 30;
    z *= 0xBF58476D1CE4E5B9ull;
    z ^= z >> 27;
    z *= 0x94D049BB133111EBull;
    z ^= z >> 31;
    randomState = z * 0x5851F42D4C957F2Dull + 0xCB857DF24A6C76FAull;
}

// One step of a PCG generator: the output is computed from the old state, then the state advances.
// Equal seeds therefore give equal sequences as long as the draws come in the same order.
std::uint32_t DrawRandom(Vm& vm) {
    std::uint64_t s = vm.randomState;
    auto x = static_cast<std::uint32_t>(((s >> 18) ^ s) >> 27);
    auto rotation = static_cast<std::uint32_t>(s >> 59);
    // Rotates x right. The mask matters when `rotation` is 0: the left shift becomes 0 instead of
    // 32, which would be undefined for a 32-bit value. A rotation of 5 pairs with a left shift of
    // 27.
    std::uint32_t out = (x >> rotation) | (x << ((32 - rotation) & 31));
    // An odd increment is needed for the state to run through all 2^64 values before repeating.
    vm.randomIncrement |= 1;
    vm.randomState = s * 6364136223846793005ull + vm.randomIncrement;
    return out;
}

// The first fault wins; later ones, often consequences of it, are ignored until RunFunction clears
// `fault`. Without a frame only the message is recorded.
void Vm::Fail(std::string message) {
    if (fault.failed) return;
    fault.failed = true;
    fault.message = std::move(message);
    if (frames.empty()) return;
    const Frame& frame = frames.back();
    const Function& function = program->functions[static_cast<std::size_t>(frame.function)];
    fault.function = function.name;
    fault.file = function.file;
    // Takes the instruction before `pc`, which the code treats as already advanced: pc 8 reports
    // the offset of instruction 7. At pc 0 it stays at 0 instead of wrapping.
    std::uint64_t index = frame.pc == 0 ? 0 : frame.pc - 1;
    if (index < function.offsets.size()) fault.offset = function.offsets[index];
}

// Like Fail, but the caller names the function and the exact instruction, so neither the frames
// nor the step back from `pc` is involved.
void Vm::FaultAt(int function, std::uint64_t index, std::string message) {
    if (fault.failed) return;
    fault.failed = true;
    fault.message = std::move(message);
    if (function < 0 || static_cast<std::size_t>(function) >= program->functions.size()) return;
    const Function& f = program->functions[static_cast<std::size_t>(function)];
    fault.function = f.name;
    fault.file = f.file;
    if (index < f.offsets.size()) fault.offset = f.offsets[index];
}

// Gives "name:line: erro: message", with the line worked out from the byte offset only now. If the
// file index is out of range, the text starts with "script:1:".
std::string Vm::DescribeFault() const {
    if (!fault.failed) return {};
    std::string name = "script";
    std::uint32_t line = 1;
    if (fault.file >= 0 && static_cast<std::size_t>(fault.file) < program->files.size()) {
        const SourceFile& file = program->files[static_cast<std::size_t>(fault.file)];
        name = file.name;
        line = file.At(fault.offset).line;
    }
    return name + ":" + IntegerToText(line) + ": erro: " + fault.message;
}

Value Vm::DefaultValue(std::int32_t type) { return DefaultValueAt(type, 0); }

// Texts and containers are fresh heap objects whose single reference goes to the caller. An
// unknown type id reads as entry 0 and gives nada.
Value Vm::DefaultValueAt(std::int32_t type, int depth) {
    const TypeInfo& info = program->types.At(type);
    switch (info.kind) {
        case Kind::Inteiro:
            return Value::Integer(0);
        case Kind::Real:
            return Value::RealOf(0.0f);
        case Kind::Logico:
            return Value::Logical(false);
        case Kind::Texto:
            return Value::Ref(Kind::Texto, heap.NewText(std::string()));
        case Kind::Vetor2:
            return Value::Vector(Kind::Vetor2, 0, 0);
        case Kind::Vetor3:
            return Value::Vector(Kind::Vetor3, 0, 0, 0);
        case Kind::Cor:
            // A colour starts with all four components at 255, unlike the vectors, which start at
            // zero.
            return Value::Vector(Kind::Cor, 255, 255, 255, 255);
        case Kind::Objeto:
        case Kind::Corpo:
        case Kind::Som:
            return Value::Handle(info.kind, 0);
        case Kind::Lista:
            return Value::Ref(Kind::Lista, heap.NewList());
        case Kind::Dicionario:
            return Value::Ref(Kind::Dicionario, heap.NewDict());
        case Kind::Record: {
            if (info.decl < 0 || static_cast<std::size_t>(info.decl) >= program->records.size() ||
                depth >= kMaxDefaultDepth) {
                return Value();
            }
            const RecordInfo& record = program->records[static_cast<std::size_t>(info.decl)];
            int index = heap.NewRecord(info.decl, record.fieldTypes.size());
            for (std::size_t i = 0; i < record.fieldTypes.size(); ++i) {
                // The field is built before the record is looked up again by index, because the
                // recursive call may add objects and move `heap.objects`. The field's one
                // reference moves into the record, so no Retain is needed.
                Value field = DefaultValueAt(record.fieldTypes[i], depth + 1);
                heap.objects[static_cast<std::size_t>(index)].items[i] = field;
            }
            return Value::Ref(Kind::Record, index);
        }
        case Kind::Enum:
            return Value::EnumOf(info.decl, 0);
        default:
            return Value();
    }
}

bool Vm::NewRecordValue(std::int32_t record, Value& out) {
    if (record < 0 || static_cast<std::size_t>(record) >= program->records.size()) {
        Fail("registro desconhecido");
        return false;
    }
    const RecordInfo& info = program->records[static_cast<std::size_t>(record)];
    int index = heap.NewRecord(record, info.fieldTypes.size());
    for (std::size_t i = 0; i < info.fieldTypes.size(); ++i) {
        // Starts at depth 1 because the record built here is already level 0, which matches the
        // count in DefaultValueAt.
        Value field = DefaultValueAt(info.fieldTypes[i], 1);
        heap.objects[static_cast<std::size_t>(index)].items[i] = field;
    }
    out = Value::Ref(Kind::Record, index);
    return true;
}

// Every field is first given its default, then the leading `count` fields are replaced. Missing
// values keep their defaults and surplus ones are ignored; an unknown record sets the fault and
// returns nada.
Value Vm::NewRecord(std::int32_t record, const Value* values, int count) {
    Value out;
    if (!NewRecordValue(record, out)) return Value();
    HeapObject& object = heap.objects[static_cast<std::size_t>(out.ref)];
    std::size_t fields = object.items.size();
    for (std::size_t i = 0; i < fields && static_cast<int>(i) < count; ++i) {
        Value old = heap.objects[static_cast<std::size_t>(out.ref)].items[i];
        // The default may be a heap object, such as an empty text, and would stay allocated if it
        // were overwritten without this.
        heap.Drop(old);
        heap.Retain(values[i]);
        heap.objects[static_cast<std::size_t>(out.ref)].items[i] = values[i];
    }
    return out;
}

Value Vm::NewList(const Value* values, int count) {
    int index = heap.NewList();
    // Holding this reference across the loop works because Retain changes only counts and never
    // adds objects.
    std::vector<Value>& items = heap.objects[static_cast<std::size_t>(index)].items;
    for (int i = 0; i < count; ++i) {
        heap.Retain(values[i]);
        items.push_back(values[i]);
    }
    return Value::Ref(Kind::Lista, index);
}

// Undoes the packing of Value::EnumOf: enumeration 2, position 1 is stored as 8589934593, whose
// upper half is 2 and lower half 1. If either part is out of range, the position is written as a
// number.
std::string Vm::EnumText(const Value& value) const {
    std::int64_t payload = value.integer;
    auto bits = static_cast<std::uint64_t>(payload);
    auto e = static_cast<std::uint32_t>(bits >> 32);
    auto m = static_cast<std::int32_t>(static_cast<std::uint32_t>(bits));
    if (payload >= 0 && e < program->enums.size() && m >= 0 &&
        static_cast<std::size_t>(m) < program->enums[e].values.size()) {
        return program->enums[e].values[static_cast<std::size_t>(m)];
    }
    return IntegerToText(m);
}

// Each value leaves the stack before its reference is given back. A `size` at or above the current
// one changes nothing; from 5 values, ClearStackTo(3) drops two and returns 3.
std::uint64_t Vm::ClearStackTo(std::uint64_t size) {
    while (stack.size() > size) {
        Value top = stack.back();
        stack.pop_back();
        heap.Drop(top);
    }
    return stack.size();
}

}  // namespace quorin::core::script
