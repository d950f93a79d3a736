/*
 * Holds everything one compilation knows in a single object, so each phase can read what an
 * earlier one stored. Prelude fills the name tables from the world table, and later lookups turn
 * folded names into indexes into the program, the signatures or the parallel lists. Types travel
 * between the methods as plain numbers from program.types, with 0 standing for a type that could
 * not be determined. Beside these lasting tables sits the state of the function being compiled:
 * its unit, scopes, permits, result type and loops.
 */
#pragma once
// The private state of one compilation, shared by the compiler's source files:
// the driver (compiler.cpp), declarations (checker_declarations.cpp), the
// world table (compiler_host.cpp, on host_binding.h), functions and hooks (checker_functions.cpp),
// scopes (checker_scopes.cpp), statements (checker_statements.cpp),
// expressions (checker_expressions.cpp) and calls (checker_calls.cpp).

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/script/ast.h"
#include "core/script/bytecode.h"
#include "core/script/diagnostics.h"
#include "core/script/host_binding.h"
#include "core/script/parser.h"
#include "core/script/world_api.h"

namespace quorin::core::script {

// What a function may touch, given by the hooks that reach it.
struct Permits {
    // Eight bits wide, so a GlobalCategory numbered above 7 would have no bit here.
    std::uint8_t writable = 0;  // bit n: GlobalCategory n may be written
    bool random = false;        // aleatorio and aleatorio_real may be called
    bool pure = false;          // a terrain or ground rule, or reached by one
    bool known = false;         // given by a hook, a reserved name, an initialiser or propagation
    std::uint32_t hooks = 0;    // bit n: HookKind n reaches it; bit 31: atualizar_mapa
};

// The fixed permits of a hook kind.
Permits HookPermits(HookKind kind);

// The top bit of Permits::hooks. Hook kinds use the bit of their own number, so a kind numbered 31
// would collide with it.
inline constexpr std::uint32_t MapUpgradeBit = 0x80000000u;

// Everything is public so that helpers outside the class, such as the Sink that serves the host
// binding, can reach its methods and state.
class Compiler {
public:
    // `unit` and `decl` are borrowed pointers to parsed nodes, so whatever holds those nodes must
    // neither move nor grow while entries exist. An index or behaviour of -1 means none is set.
    struct FunctionEntry {
        std::int32_t index = -1;  // program function
        const Unit* unit = nullptr;
        const FunctionDecl* decl = nullptr;
        std::int32_t behaviour = -1;
        std::vector<std::int32_t> params;  // declared parameters only
        // Type 1 is also what ApiType gives for an empty type text, so a function without a
        // declared result and a host function without one agree.
        std::int32_t result = 1;
        Permits permits;
        bool fixed = false;
    };

    struct Local {
        std::string foldedName;
        std::string name;
        std::int32_t type = 0;
        std::int32_t slot = 0;
        bool writable = true;
    };

    // A default-built Place means the name was not found. Test kind before using index, because
    // its starting 0 would otherwise pass for the first element.
    struct Place {
        int kind = 0;  // 0 not found, 1 local, 2 behaviour field, 3 global
        std::int32_t index = 0;
        std::int32_t type = 0;
        std::uint8_t category = 4;
        bool writable = true;
    };

    // Code positions of jumps out of or back through a loop, kept until their targets are known
    // and can be filled in.
    struct LoopPatch {
        std::vector<std::size_t> breaks;
        std::vector<std::size_t> continues;
    };

    // Takes over the units but only borrows the diagnostics, the program and the api, which must
    // all outlive the compiler.
    Compiler(std::vector<Unit> moved, Diagnostics& diagnostics, Program& program, const Api* api);

    bool Run();

    // --- reporting
    void Error(const Unit& where, Span span, std::string message, std::string hint);
    void Error(Span span, std::string message, std::string hint);
    // Both counters are needed. If 25 warnings have filled the list, a new error is dropped and
    // diagnostics.errors stays 0, while reported becomes 1 and the compilation still counts as
    // failed.
    bool Failed() const { return diagnostics.errors != 0 || reported != 0; }
    // Guards every recursive walk: false (after one report) past MaxNesting.
    bool Enter(Span span);
    // Undoes one Enter. A walk that left without it would keep depth raised, and the walks after
    // it would meet the nesting limit too early.
    void Leave() { --depth; }

    // --- declarations
    void Prelude();
    void CollectTypes();
    void ResolveRecords();
    // A result of 0 means the type was not recognised; ApiType turns it into a fault of the world
    // table.
    std::int32_t ResolveType(const Unit& unit, std::int32_t ref);
    bool RecordContains(std::int32_t record, std::int32_t target, std::set<std::int32_t>& visited,
                        int depth);
    void CollectActions();
    void CollectGlobals();
    void AddGlobal(const Unit& unit, const VarDecl& decl, GlobalCategory category);
    void CheckPublished(const Unit& unit, const std::string& name, Span span, std::int32_t type);
    void CheckProgressExtension();
    void CheckReserved();
    void ReservedPermits();

    // --- world table (the binding itself lives in host_binding.h)
    std::string ApiHint(const std::string& space) const;
    // Returns the result type of the call, or 0 when it was refused and an error has been
    // reported.
    std::int32_t CompileHostCall(const Expr& call, const std::string& space,
                                 const std::string& folded);
    void EmitHostDefault(const HostDefault& value, std::int32_t type, Span span);

    // --- functions, behaviours, hooks
    void CollectBehaviours();
    void AddFunctions(const Unit& unit, const Section& section, std::int32_t behaviour,
                      std::int32_t unitIndex);
    void AnalyseCalls();
    void CollectCalls(const Unit& unit, const std::vector<std::int32_t>& statements,
                      std::int32_t behaviour, std::set<std::int32_t>& called);
    void CollectCallsExpr(const Unit& unit, std::int32_t expr, std::int32_t behaviour,
                          std::set<std::int32_t>& called);
    std::string HookNames(std::uint32_t hooks) const;
    // The host binding asks this before it looks at the arguments. On false it gives up with type
    // 0 and adds no message of its own.
    bool CheckHooks(std::uint32_t valid, Span span, const std::string& name, bool changesWorld);
    void BeginFunction(std::int32_t index, std::int32_t behaviourIndex, const Permits& given,
                       std::int32_t resultType);
    void CompileParams(const std::vector<Param>& params);
    void CompileHook(const HookDecl& hook, std::int32_t behaviourIndex,
                     std::array<std::int32_t, HookCount>& table);
    void CompileInitializers();
    void CompileBodies();
    void EndFunction();

    // --- scopes and names
    void PushScope();
    void PopScope();
    std::int32_t NewLocal(const std::string& name, std::int32_t type, bool writable);
    std::int32_t HiddenLocal(std::int32_t type);
    Place Resolve(const std::string& name) const;
    std::int32_t CompileName(const Expr& expr);
    std::int32_t FindFunction(const std::string& folded, std::int32_t behaviourIndex) const;

    // --- statements
    std::size_t Emit(Op op, std::uint8_t a, std::uint16_t b, std::uint32_t c, Span span);
    std::size_t EmitInt(std::int64_t value, Span span);
    std::uint32_t TextIndex(const std::string& text);
    std::size_t Here() const;
    void Patch(std::size_t position, std::size_t target);
    void EmitDefault(std::int32_t type, Span span);
    void CompileBlock(const std::vector<std::int32_t>& statements);
    void CompileStatement(const Stmt& stmt);
    void CompileCondition(std::int32_t expr);
    void CompileIf(const Stmt& stmt);
    void CompileWhile(const Stmt& stmt);
    void CompileFor(const Stmt& stmt);
    void CompileForEach(const Stmt& stmt);
    void CompileSwitch(const Stmt& stmt);
    void CompileReturn(const Stmt& stmt);
    void CompileDeclare(const Stmt& stmt);
    void CompileAssign(const Stmt& stmt);
    void CompileComponentAssign(const Stmt& stmt, const Expr& object, int component);
    bool AlwaysReturns(const std::vector<std::int32_t>& statements, int depth = 0) const;
    void CheckAssign(std::int32_t target, std::int32_t value, std::int32_t valueExpr,
                     const std::string& name);
    bool CheckWrite(const Place& place, Span span, const std::string& name);
    void CheckContainerWrite(std::int32_t expr);

    // --- expressions
    std::int32_t CompileExpr(std::int32_t expr);
    // Returns the type actually obtained, which may differ from `wanted`. The host binding
    // compares the two and words the mismatch itself, so a new caller must check the result too.
    std::int32_t CompileValue(std::int32_t expr, std::int32_t wanted);
    std::int32_t AsReal(std::size_t from, std::size_t to, std::int32_t have, std::int32_t want,
                        std::int32_t expr);
    bool Fits(const Expr& call, std::vector<std::int32_t>& types,
              const std::vector<std::size_t>& starts, std::size_t i, std::int32_t want);
    void ShareReal(const Expr& call, std::vector<std::int32_t>& types,
                   const std::vector<std::size_t>& starts);
    bool IsIntegerLiteral(std::int32_t expr) const;
    std::int32_t CompileUnary(const Expr& expr);
    std::int32_t CompileBinary(const Expr& expr);
    std::int32_t CompileLogical(const Expr& expr);
    std::int32_t CompileIndex(const Expr& expr);
    std::int32_t CompileListLit(const Expr& expr);
    std::int32_t CompileDictLit(const Expr& expr);
    std::int32_t CompileField(const Expr& expr);
    std::int32_t CompileInputReading(const Expr& expr, const Expr& inner, const Expr* root);
    std::int32_t CompileEventReading(const Expr& expr, const Expr& inner);
    std::int32_t PeekType(std::int32_t expr);
    static int VectorComponent(Kind kind, const std::string& folded);
    const Expr* InputRoot(std::int32_t expr) const;
    static std::int32_t RecordField(const RecordInfo& record, const std::string& folded);
    bool HasInput() const;
    bool EventsReachable() const;
    const Expr& ExprAt(std::int32_t index) const;

    // --- calls
    std::int32_t CompileCall(const Expr& call);
    std::int32_t CompileUserCall(const Expr& call, std::int32_t entry, const std::string& written);
    std::int32_t CompileNativeCall(const Expr& call, const std::string& folded,
                                   const std::string& written, std::vector<std::int32_t>& types,
                                   const std::vector<std::size_t>& starts);
    std::int32_t CompileMethodCall(const Expr& call, std::int32_t objectType,
                                   const std::string& folded, const std::string& written,
                                   std::vector<std::int32_t>& types,
                                   const std::vector<std::size_t>& starts);
    std::int32_t CompileConstruct(const Expr& expr);
    std::int32_t CompileCommand(const Expr& call, const Expr& inner, const Expr& root);
    std::int32_t CompileEmit(const Expr& call, const Expr& inner);
    std::vector<std::int32_t> CompileArguments(const Expr& call, std::vector<std::size_t>& starts);
    bool RejectLabels(const Expr& call, const std::string& name);
    const EventInfo* FindEvent(const Expr& field);

    // --- state (member names as the compiler's phases know them)
    std::vector<Unit> units;
    Diagnostics& diagnostics;
    Program& program;
    // Null means no world: Prelude then returns at once and loads no host names.
    const Api* api = nullptr;
    // Folded type name to its number in program.types. Host records and enums are entered first.
    std::map<std::string, std::int32_t> types;
    // Folded value name to the pair of enum index and position in that enum. The third value of
    // enum 0 is stored as {0, 2}.
    std::map<std::string, std::pair<std::int32_t, std::int32_t>> enumValues;
    std::map<std::string, std::int32_t> globalsByName;
    std::map<std::string, std::vector<std::int32_t>> functionsByName;
    std::vector<FunctionEntry> functions;
    // Functions are keyed by folded full name, "space.name", and lead to an index into signatures;
    // values lead to an index into valueTypes.
    HostTables host;  // name spaces, world functions and world values
    // Runs parallel to host.valueTypes, as does hostValueHooks: one index from host.hostValues
    // reads all three.
    std::vector<std::uint32_t> hostValueIds;
    std::vector<std::uint32_t> hostValueHooks;
    // Keyed by kind number, a dot and the folded field name. The number stored is the shared index
    // into the three lists that follow.
    std::map<std::string, std::int32_t> handleFields;
    std::vector<std::int32_t> handleFieldTypes;
    std::vector<std::uint32_t> handleFieldIds;
    std::vector<std::uint32_t> handleFieldHooks;
    std::int32_t apiRecordCount = 0;
    std::vector<std::int32_t> recordOfDecl;
    // First index is the host record, second the field, in the order of the record's fieldNames.
    // Prelude sizes it to apiRecordCount, so a record declared by a script must not be looked up
    // here without a check.
    std::vector<std::vector<HostDefault>> recordDefaults;
    // The unit whose expressions are being compiled. Expression indexes mean something only within
    // their own unit, so it must match the code being walked.
    const Unit* unit = nullptr;
    std::int32_t function = -1;
    std::vector<std::vector<Local>> scopes;
    std::int32_t locals = 0;
    std::int32_t mostLocals = 0;
    std::int32_t behaviour = -1;
    Permits permits;
    std::int32_t result = 1;
    std::vector<LoopPatch> loops;

    // Errors this compilation raised, counted even when the list is full.
    std::uint64_t reported = 0;
    int depth = 0;       // expression nesting of the current walk
    int blockDepth = 0;  // block nesting of the current body
    bool depthReported = false;
    std::unordered_map<std::int64_t, std::uint32_t> integerIndex;
    std::unordered_map<std::string, std::uint32_t> textIndex;
};

}  // namespace quorin::core::script
