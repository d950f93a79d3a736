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
    std::vector<Value> stack;
    std::vector<Frame> frames;
    std::vector<Value> texts;
    std::uint64_t randomState = 0;
    std::uint64_t randomIncrement = 1;
    ScriptHost* host = nullptr;
    FaultInfo fault;
    std::uint64_t budget = InstructionBudget;
    std::uint64_t executed = 0;
    bool started = false;

private:
    Value DefaultValueAt(std::int32_t type, int depth);
    // Pushes the frame for `function` whose `argc` arguments are on the stack.
    void PushFrame(int function, std::uint64_t argc);
    // The world call of CallHost; false after recording its fault.
    bool CallHost(int function, std::uint64_t index, std::uint32_t id, std::uint32_t count);
};

// One PCG32 draw from the machine's generator (also used by the natives).
std::uint32_t DrawRandom(Vm& vm);

}  // namespace quorin::core::script
