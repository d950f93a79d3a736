// The compiler driver: runs the phases in their fixed order, stops before code
// generation when a declaration failed, assembles the initialisers and
// stamps the finished program with its digest.

#include "core/script/compiler.h"

#include "core/script/compiler_internal.h"
#include "core/script/number.h"
#include "core/script/parser.h"

namespace quorin::core::script {

// Drives a compilation from parsed units to a finished program, writing into the diagnostics and
// program that the caller owns. Declarations are collected first, since all later code refers to
// types, globals, behaviours and functions by index. Then the initialisers, the function bodies
// and the hooks are compiled, one function at a time. The current unit, function, scopes and depth
// counters are shared state, so each function is opened with BeginFunction and closed with
// EndFunction. Errors are counted as well as reported, and compilation goes on within a phase to
// gather more of them.
Compiler::Compiler(std::vector<Unit> moved, Diagnostics& diagnosticsOut, Program& programOut,
                   const Api* table)
    : units(std::move(moved)), diagnostics(diagnosticsOut), program(programOut), api(table) {}

void Compiler::Error(const Unit& where, Span span, std::string message, std::string hint) {
    ++reported;
    diagnostics.Add(where.file, span, std::move(message), std::move(hint));
}

// Uses the unit being compiled, or the first one while none is set. That fallback needs at least
// one unit, which Run checks before anything else.
void Compiler::Error(Span span, std::string message, std::string hint) {
    Error(unit != nullptr ? *unit : units[0], span, std::move(message), std::move(hint));
}

// The depth rises only on success, so a caller should undo it only after a true result. The flag
// is shared with CompileBlock, so deep expressions and deep blocks in one body give one message
// between them.
bool Compiler::Enter(Span span) {
    if (depth >= MaxNesting) {
        // One report per body is enough: the rest of that walk yields no type.
        if (!depthReported) {
            Error(span,
                  "isto esta aninhado fundo demais: o limite e de " + IntegerToText(MaxNesting) +
                      " niveis",
                  "divida em partes menores, com variaveis ou funcoes");
        }
        depthReported = true;
        ++reported;
        return false;
    }
    ++depth;
    return true;
}

void Compiler::CollectActions() {
    std::set<std::string> seen;
    for (const Unit& u : units) {
        for (const ActionDecl& action : u.actions) {
            // The set spans all units, so names that fold to the same text clash across files too.
            // The first declaration stays and later ones are reported and left out.
            if (!seen.insert(FoldName(action.name)).second) {
                Error(u, action.span, "ja existe uma acao chamada \"" + action.name + "\"", "");
                continue;
            }
            ActionInfo info;
            info.name = action.name;
            info.bindings = action.bindings;
            program.actions.push_back(std::move(info));
        }
    }
}

void Compiler::EndFunction() {
    Function& f = program.functions[static_cast<std::size_t>(function)];
    // The slot total is known only now that the whole body has been compiled. The resets below
    // keep an unfinished scope or depth from leaking into the next function.
    f.locals = mostLocals;
    scopes.clear();
    loops.clear();
    locals = 0;
    depth = 0;
    blockDepth = 0;
    depthReported = false;
}

void Compiler::CompileInitializers() {
    // The program initialiser walks the declarations in the order the globals
    // were numbered; a refused declaration took no index and ends its list.
    Function init;
    init.name = "valores iniciais";
    init.params = 0;
    init.result = 1;
    init.file = 0;
    program.functions.push_back(std::move(init));
    program.initialiser = static_cast<std::int32_t>(program.functions.size() - 1);
    Permits given;
    given.writable = 0x1f;
    given.known = true;
    BeginFunction(program.initialiser, -1, given, 1);

    std::size_t running = 0;
    // One counter runs through all the lists, so they must be walked in the order that numbered
    // the globals. It is also the order of execution: the first unit's constants are stored before
    // its state values are computed.
    auto walk = [&](const Unit& u, const std::vector<VarDecl>& list) {
        unit = &u;
        for (const VarDecl& decl : list) {
            if (running >= program.globals.size()) return;
            const GlobalInfo& global = program.globals[running];
            if (FoldName(global.name) != FoldName(decl.name)) return;
            std::int32_t type = global.type;
            if (decl.value < 0) {
                EmitDefault(type, decl.span);
            } else {
                std::int32_t got = CompileValue(decl.value, type);
                CheckAssign(type, got, decl.value, decl.name);
            }
            Emit(Op::StoreGlobal, 0, 0, static_cast<std::uint32_t>(running), decl.span);
            ++running;
        }
    };
    const Section& module = units[0].module;
    walk(units[0], module.constants);
    walk(units[0], module.state);
    walk(units[0], module.visual);
    walk(units[0], module.progress);
    walk(units[0], module.variables);
    // Units after the first contribute only their constants, which follow all globals of the
    // first.
    for (std::size_t i = 1; i < units.size(); ++i) walk(units[i], units[i].module.constants);
    Emit(Op::Return, 0, 0, 0, Span{});
    EndFunction();

    unit = &units[0];
    for (std::size_t j = 0; j < units[0].behaviours.size(); ++j) {
        const Section& section = units[0].behaviours[j];
        BehaviourInfo& info = program.behaviours[j];
        Function f;
        f.name = "valores iniciais de " + info.name;
        f.params = 1;
        f.result = 1;
        f.file = 0;
        program.functions.push_back(std::move(f));
        auto index = static_cast<std::int32_t>(program.functions.size() - 1);
        program.behaviours[j].initialiser = index;
        Permits behaviourGiven;
        behaviourGiven.writable = 0x1e;
        behaviourGiven.known = true;
        BeginFunction(index, static_cast<std::int32_t>(j), behaviourGiven, 1);
        // Declared fields start at index 2, and the four lists below continue the count in order.
        // Two params take 2 and 3, and the first state field takes 4.
        std::size_t field = 2;
        for (const std::vector<VarDecl>* list :
             {&section.params, &section.state, &section.visual, &section.variables}) {
            for (const VarDecl& decl : *list) {
                const BehaviourInfo& b = program.behaviours[j];
                if (field >= b.fieldNames.size()) break;
                std::int32_t type = b.fieldTypes[field];
                // The instance in slot 0 goes on the stack before the value, because FieldSet
                // takes both.
                Emit(Op::LoadLocal, 0, 0, 0, decl.span);
                if (decl.value < 0) {
                    EmitDefault(type, decl.span);
                } else {
                    std::int32_t got = CompileValue(decl.value, type);
                    CheckAssign(type, got, decl.value, decl.name);
                }
                Emit(Op::FieldSet, 0, 0, static_cast<std::uint32_t>(field), decl.span);
                ++field;
            }
        }
        Emit(Op::Return, 0, 0, 0, section.keywordSpan);
        EndFunction();
    }
}

void Compiler::CompileBodies() {
    for (const FunctionEntry& entry : functions) {
        unit = entry.unit;
        // Parameters are compiled before the body so that they get their slots first and the body
        // can resolve them.
        BeginFunction(entry.index, entry.behaviour, entry.permits, entry.result);
        CompileParams(entry.decl->params);
        CompileBlock(entry.decl->body);
        if (entry.result != 1 && !AlwaysReturns(entry.decl->body)) {
            Error(entry.decl->span,
                  "\"" + entry.decl->name + "\" devolve " + program.types.Name(entry.result) +
                      ", mas ha um caminho que termina sem \"retorne\"",
                  "");
        }
        // Emitted even when each path already returns. Jumps out of a final "se" or "escolha" are
        // patched to the position after it, and this instruction gives them somewhere to land.
        Emit(Op::Return, 0, 0, 0, entry.decl->span);
        EndFunction();
    }
}

// The order of the phases matters, because each one reads tables filled by those before it. On
// failure the program may be partly filled, so only a true result makes it usable.
bool Compiler::Run() {
    if (units.empty()) return false;
    program.module = units[0].module.name;
    for (const Unit& u : units) program.files.push_back(u.file);

    Prelude();
    CollectTypes();
    ResolveRecords();
    CollectActions();
    CollectGlobals();
    CollectBehaviours();
    for (std::size_t i = 0; i < units.size(); ++i) {
        AddFunctions(units[i], units[i].module, -1, static_cast<std::int32_t>(i));
        // Only the first unit's behaviours are registered, and their functions directly follow
        // that unit's module functions.
        if (i != 0) continue;
        for (std::size_t j = 0; j < units[0].behaviours.size(); ++j) {
            AddFunctions(units[0], units[0].behaviours[j], static_cast<std::int32_t>(j), 0);
        }
    }
    CheckReserved();
    if (Failed()) return false;

    ReservedPermits();
    AnalyseCalls();

    CompileInitializers();
    CompileBodies();

    unit = &units[0];
    for (const HookDecl& hook : units[0].module.hooks) CompileHook(hook, -1, program.hooks);
    for (std::size_t i = 0; i < units[0].behaviours.size(); ++i) {
        for (const HookDecl& hook : units[0].behaviours[i].hooks) {
            CompileHook(hook, static_cast<std::int32_t>(i), program.behaviours[i].hooks);
        }
    }
    if (Failed()) return false;
    // Computed last, when the initialisers, bodies and hooks are all in the program.
    program.digest = DigestOf(program);
    return true;
}

// Takes the units by value and moves them into a compiler that lives only for this call. An empty
// list gives false without any diagnostic.
bool Compile(std::vector<Unit> units, Diagnostics& diagnostics, Program& program, const Api* api) {
    if (units.empty()) return false;
    Compiler compiler(std::move(units), diagnostics, program, api);
    return compiler.Run();
}

}  // namespace quorin::core::script
