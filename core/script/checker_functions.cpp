// Functions, behaviours and hooks, and the permission model: what each hook
// may write, draw and call reaches every function it calls, so a function may
// do only what every hook that reaches it may do.

#include "core/script/compiler_internal.h"
#include "core/script/number.h"

namespace quorin::core::script {

// Gives the permits a hook starts with, before any call is followed. writable is a bit mask,
// random is granted only to CadaTick, Tocar and Soltar, and hooks holds the single bit of this
// kind. A kind not listed gets the narrowest mask, 0x08, which is contained in all the others.
Permits HookPermits(HookKind kind) {
    Permits p;
    p.known = true;
    p.hooks = 1u << static_cast<std::uint32_t>(kind);
    switch (kind) {
        case HookKind::Iniciar:
        case HookKind::CarregarMapa:
            p.writable = 0x1c;
            break;
        case HookKind::ReiniciarMapa:
        case HookKind::Nascer:
            p.writable = 0x1e;
            break;
        case HookKind::Interromper:
        case HookKind::CadaQuadro:
        case HookKind::Desenhar:
            p.writable = 0x0c;
            break;
        case HookKind::CadaTick:
        case HookKind::Tocar:
        case HookKind::Soltar:
            p.writable = 0x0a;
            p.random = true;
            break;
        default:
            p.writable = 0x08;
            break;
    }
    return p;
}

namespace {

// A hook that takes an argument, with the type id its one parameter must have and the form quoted
// in the error. CompileHook refuses parameters on any kind without a row here.
struct HookArgument {
    HookKind kind;
    std::int32_t type;
    const char* written;
};

constexpr HookArgument kHookArguments[] = {
    {HookKind::CadaTick, 3, "a cada tick (passo: real)"},
    {HookKind::CadaQuadro, 3, "a cada quadro (dt: real)"},
    {HookKind::Desenhar, 3, "ao desenhar (tempo: real)"},
    {HookKind::Tocar, 9, "ao tocar (outro: objeto)"},
    {HookKind::Soltar, 9, "ao soltar (outro: objeto)"},
};

// Merges a caller's permits into a callee's; true when the callee changed.
bool Merge(Permits& callee, const Permits& caller) {
    if (!callee.known) {
        callee = caller;
        callee.known = true;
        return true;
    }
    Permits before = callee;
    callee.writable = static_cast<std::uint8_t>(callee.writable & caller.writable);
    callee.random = callee.random && caller.random;
    callee.pure = callee.pure || caller.pure;
    callee.hooks |= caller.hooks;
    return before.writable != callee.writable || before.random != callee.random ||
           before.pure != callee.pure || before.hooks != callee.hooks;
}

}  // namespace

// Lays out the fields of each behaviour in a fixed order: the two built-in ones, parameters,
// state, visual, then other variables. With two parameters, firstState is 4, and three state
// fields take 4 to 6.
void Compiler::CollectBehaviours() {
    std::set<std::string> seen;
    const Unit& main = units[0];
    for (const Section& section : main.behaviours) {
        // A repeated name is reported but still collected, so positions in program.behaviours keep
        // matching those in main.behaviours, which AnalyseCalls uses as behaviour indexes.
        if (!seen.insert(FoldName(section.name)).second) {
            Error(main, section.keywordSpan,
                  "ja existe um comportamento chamado \"" + section.name + "\"", "");
        }
        BehaviourInfo info;
        info.name = section.name;
        RecordInfo record;
        record.name = "comportamento " + section.name;
        // Adds one field to all the parallel lists of the behaviour and to its record. A field
        // must go in through here, or its index would mean different things in the two.
        auto add = [&](const std::string& name, std::int32_t type, GlobalCategory category,
                       bool published, bool isPrivate) {
            info.fieldNames.push_back(name);
            info.fieldTypes.push_back(type);
            info.fieldCategories.push_back(category);
            info.published.push_back(published ? 1 : 0);
            info.private_.push_back(isPrivate ? 1 : 0);
            record.fieldNames.push_back(name);
            record.fieldTypes.push_back(type);
        };
        add("eu", 9, GlobalCategory::DerivadoDoMapa, false, false);
        add("meu_corpo", 10, GlobalCategory::DerivadoDoMapa, false, false);
        for (const VarDecl& param : section.params) {
            std::int32_t type = ResolveType(main, param.type);
            Kind kind = program.types.At(type).kind;
            // Type 0 is let through because it stands for a type that did not resolve, and a
            // complaint about its kind would add nothing.
            if (type != 0 && kind != Kind::Inteiro && kind != Kind::Real && kind != Kind::Logico &&
                kind != Kind::Texto) {
                Error(main, param.span, "um parametro so pode ser inteiro, real, logico ou texto",
                      "ele vem de uma linha do manifesto do asset");
            }
            add(param.name, type, GlobalCategory::Constante, false, false);
            ++info.paramCount;
        }
        info.firstState = static_cast<std::int32_t>(info.fieldNames.size());
        bool anyPrivate = false;
        for (const VarDecl& field : section.state) {
            std::int32_t type = ResolveType(main, field.type);
            if (field.hasVisibility) CheckPublished(main, field.name, field.span, type);
            add(field.name, type, GlobalCategory::Estado, field.hasVisibility,
                field.hasVisibility && field.isPrivate);
            anyPrivate = anyPrivate || (field.hasVisibility && field.isPrivate);
            ++info.stateCount;
        }
        // The search runs before visual fields and other variables are added, so only a parameter
        // or a state field can be the owner. The type must be 2: a "dono" declared as real is
        // passed over, and a private field then still lacks an owner.
        for (std::size_t i = 0; i < info.fieldNames.size(); ++i) {
            if (FoldName(info.fieldNames[i]) == "dono" && info.fieldTypes[i] == 2) {
                info.owner = static_cast<std::int32_t>(i);
            }
        }
        if (anyPrivate && info.owner < 0) {
            Error(main, section.keywordSpan,
                  "o comportamento \"" + section.name + "\" tem campo privado e nao tem dono",
                  "declare \"parametro dono: inteiro\" (ou \"dono: inteiro\" no estado): o numero "
                  "do jogador que recebe os campos privados");
        }
        for (const VarDecl& field : section.visual) {
            add(field.name, ResolveType(main, field.type), GlobalCategory::Visual, false, false);
        }
        for (const VarDecl& field : section.variables) {
            add(field.name, ResolveType(main, field.type), GlobalCategory::DerivadoDoMapa, false,
                false);
        }
        if (section.hasProgress) {
            Error(main, section.keywordSpan, "um comportamento nao tem \"progresso\"",
                  "o progresso do jogador e do modulo");
        }
        // The record index is read after the push, and info is moved only once it holds that
        // index.
        program.records.push_back(std::move(record));
        info.record = static_cast<std::int32_t>(program.records.size() - 1);
        program.behaviours.push_back(std::move(info));
    }
}

// Registers signatures before bodies are compiled. Each declaration yields a Function in
// program.functions and a FunctionEntry in functions; the two lists are indexed separately, and
// entry.index leads from the second to the first. A behaviourIndex below 0 means a module
// function.
void Compiler::AddFunctions(const Unit& u, const Section& section, std::int32_t behaviourIndex,
                            std::int32_t unitIndex) {
    for (std::int32_t index : section.functions) {
        if (index < 0 || static_cast<std::size_t>(index) >= u.functions.size()) continue;
        const FunctionDecl& decl = u.functions[static_cast<std::size_t>(index)];
        FunctionEntry entry;
        for (const Param& param : decl.params) entry.params.push_back(ResolveType(u, param.type));
        entry.result = decl.isProcedure ? 1 : ResolveType(u, decl.result);
        Function f;
        f.name = decl.name;
        // Inside a behaviour one more parameter is counted, for the instance that BeginFunction
        // declares as a hidden first local.
        f.params = static_cast<std::int32_t>(decl.params.size()) + (behaviourIndex >= 0 ? 1 : 0);
        f.result = entry.result;
        f.file = behaviourIndex >= 0 ? 0 : unitIndex;
        program.functions.push_back(std::move(f));
        entry.index = static_cast<std::int32_t>(program.functions.size() - 1);
        // The entry keeps pointers to the unit and its declaration, so the unit and its function
        // list must stay in place while entries are in use.
        entry.unit = &u;
        entry.decl = &decl;
        entry.behaviour = behaviourIndex;

        std::string folded = FoldName(decl.name);
        std::vector<std::int32_t>& list = functionsByName[folded];
        // Only functions with the same owner clash. A module function and a behaviour function may
        // share a name, and so may functions of two behaviours; FindFunction is given the
        // behaviour index to choose between them.
        for (std::int32_t other : list) {
            if (functions[static_cast<std::size_t>(other)].behaviour == behaviourIndex) {
                Error(u, decl.span, "ja existe uma funcao chamada \"" + decl.name + "\"", "");
            }
        }
        if (globalsByName.count(folded) != 0) {
            Error(u, decl.span, "ja existe uma variavel chamada \"" + decl.name + "\"", "");
        }
        list.push_back(static_cast<std::int32_t>(functions.size()));
        functions.push_back(std::move(entry));
    }
}

// Adds to called the script functions named in these statements and in all the blocks nested in
// them. It does not enter the functions it finds, so recursion in the script cannot make it loop.
void Compiler::CollectCalls(const Unit& u, const std::vector<std::int32_t>& statements,
                            std::int32_t behaviourIndex, std::set<std::int32_t>& called) {
    // Counted like the blocks of the body compilation, so that the two walks
    // stop at the same places.
    if (blockDepth > MaxNesting) {
        // Counts an error without a message. The return comes before blockDepth is raised, so
        // there is nothing to lower again.
        ++reported;
        return;
    }
    ++blockDepth;
    for (std::int32_t index : statements) {
        if (index < 0 || static_cast<std::size_t>(index) >= u.stmts.size()) continue;
        const Stmt& stmt = u.stmts[static_cast<std::size_t>(index)];
        for (std::int32_t expr : {stmt.value, stmt.target, stmt.from, stmt.to, stmt.step}) {
            if (expr >= 0) CollectCallsExpr(u, expr, behaviourIndex, called);
        }
        for (const Branch& branch : stmt.branches) {
            if (branch.condition >= 0)
                CollectCallsExpr(u, branch.condition, behaviourIndex, called);
            for (std::int32_t value : branch.values) {
                CollectCallsExpr(u, value, behaviourIndex, called);
            }
            CollectCalls(u, branch.body, behaviourIndex, called);
        }
        CollectCalls(u, stmt.body, behaviourIndex, called);
        CollectCalls(u, stmt.elseBody, behaviourIndex, called);
    }
    --blockDepth;
}

// The set receives indexes into functions, not into program.functions. A call is recorded when its
// callee is a plain name that FindFunction knows; for any other callee only the parts of the
// expression are walked, which still finds calls inside an object or an argument.
void Compiler::CollectCallsExpr(const Unit& u, std::int32_t index, std::int32_t behaviourIndex,
                                std::set<std::int32_t>& called) {
    if (index < 0 || static_cast<std::size_t>(index) >= u.exprs.size()) return;
    const Expr& expr = u.exprs[static_cast<std::size_t>(index)];
    // A refused Enter returns without Leave; Leave is paired only with an Enter that succeeded.
    if (!Enter(expr.span)) return;
    if (expr.kind == ExprKind::Call && expr.left >= 0 &&
        static_cast<std::size_t>(expr.left) < u.exprs.size()) {
        const Expr& callee = u.exprs[static_cast<std::size_t>(expr.left)];
        if (callee.kind == ExprKind::Name) {
            std::int32_t found = FindFunction(FoldName(callee.text), behaviourIndex);
            if (found >= 0) called.insert(found);
        }
    }
    if (expr.left >= 0) CollectCallsExpr(u, expr.left, behaviourIndex, called);
    if (expr.right >= 0) CollectCallsExpr(u, expr.right, behaviourIndex, called);
    for (std::int32_t item : expr.items) CollectCallsExpr(u, item, behaviourIndex, called);
    for (std::int32_t key : expr.keys) CollectCallsExpr(u, key, behaviourIndex, called);
    Leave();
}

// Works out the permits of each function in three steps: hooks pass theirs to the functions they
// call, these pass them on along further calls until nothing changes, and functions still not
// reached get defaults. Functions must have been registered by AddFunctions first, since calls are
// resolved by name.
void Compiler::AnalyseCalls() {
    // A walk cut short by the nesting bound is reported when that body is
    // compiled; it still counts as an error here, so a callee it could not
    // see never runs with permits it was not given.
    auto collect = [&](const Unit& u, const std::vector<std::int32_t>& body,
                       std::int32_t behaviourIndex) {
        std::set<std::int32_t> called;
        // Setting depthReported keeps the walk from giving the nesting message, which the later
        // compilation gives. The old value is put back, and both depths return to 0 so that the
        // next body starts fresh.
        bool quiet = depthReported;
        depthReported = true;
        CollectCalls(u, body, behaviourIndex, called);
        depthReported = quiet;
        depth = 0;
        blockDepth = 0;
        return called;
    };
    const Unit& main = units[0];
    for (const HookDecl& hook : main.module.hooks) {
        Permits p = HookPermits(hook.kind);
        for (std::int32_t callee : collect(main, hook.body, -1)) {
            Merge(functions[static_cast<std::size_t>(callee)].permits, p);
        }
    }
    for (std::size_t j = 0; j < main.behaviours.size(); ++j) {
        for (const HookDecl& hook : main.behaviours[j].hooks) {
            Permits p = HookPermits(hook.kind);
            for (std::int32_t callee : collect(main, hook.body, static_cast<std::int32_t>(j))) {
                Merge(functions[static_cast<std::size_t>(callee)].permits, p);
            }
        }
    }
    // Callees are gathered once per body, because the passes below may visit the same function
    // many times.
    std::vector<std::set<std::int32_t>> callees(functions.size());
    for (std::size_t i = 0; i < functions.size(); ++i) {
        callees[i] = collect(*functions[i].unit, functions[i].decl->body, functions[i].behaviour);
    }
    // In each pass a permit change moves at least one call further, so even a chain through every
    // function settles within this bound. Usually the loop ends sooner, at the first pass without
    // changes.
    for (std::size_t pass = 0; pass < functions.size() + 2; ++pass) {
        bool changed = false;
        for (std::size_t i = 0; i < functions.size(); ++i) {
            if (!functions[i].permits.known) continue;
            // This is a copy because a function that calls itself would otherwise be merged from
            // the entry being changed.
            Permits p = functions[i].permits;
            for (std::int32_t callee : callees[i]) {
                // Merge stands on the left of the "or" on purpose. With changed first, the short
                // circuit would skip the remaining merges once one callee had changed.
                changed = Merge(functions[static_cast<std::size_t>(callee)].permits, p) || changed;
            }
        }
        if (!changed) break;
    }
    // No hook leads to these functions. They get wide write permits and random, but their hooks
    // are left alone, and where that mask is 0 CheckHooks still refuses what needs a hook.
    for (FunctionEntry& entry : functions) {
        if (entry.permits.known) continue;
        entry.permits.writable |= 0x1e;
        entry.permits.random = true;
    }
}

std::string Compiler::HookNames(std::uint32_t hooks) const {
    std::string out;
    for (int n = 0; n < HookCount; ++n) {
        if ((hooks & (1u << n)) == 0) continue;
        if (!out.empty()) out += ", ";
        out += HookName(static_cast<HookKind>(n));
    }
    // This bit does not belong to any HookKind, so the loop above cannot name it.
    if ((hooks & MapUpgradeBit) != 0) {
        if (!out.empty()) out += ", ";
        out += "atualizar_mapa";
    }
    return out.empty() ? "nenhum gancho" : out;
}

// valid holds the hooks where the named thing may be used, and permits.hooks those that reach the
// function being compiled. Every reaching hook must be valid: with reach 0110, a mask of 1110
// passes, 0010 gives the "not in all hooks" error and 1000 the "not here" error. Each refusal is
// reported here, so callers just stop.
bool Compiler::CheckHooks(std::uint32_t valid, Span span, const std::string& name,
                          bool changesWorld) {
    std::uint32_t reach = permits.hooks;
    if (changesWorld && permits.pure) {
        Error(span, "\"" + name + "\" muda o mundo, e esta funcao e uma regra de relevo ou de chao",
              "ela roda sobre uma copia do terreno, fora do quadro, e so le o que recebe");
        return false;
    }
    // An empty reach must be caught before the mask test, because 0 & valid equals 0 and would
    // pass as if every hook were allowed.
    if (reach == 0) {
        Error(span, "\"" + name + "\" precisa do mundo, e aqui nao ha gancho que o alcance",
              permits.pure ? "esta funcao e uma regra de relevo: ela roda sobre uma copia do "
                             "terreno, fora do quadro"
                           : "o valor inicial de uma variavel e calculado antes de haver mapa "
                             "(use \"ao carregar mapa\"), e foco_do_jogador so le o estado, entre "
                             "ticks");
        return false;
    }
    if ((reach & valid) == reach) return true;
    if ((reach & valid) != 0) {
        Error(
            span, "\"" + name + "\" nao vale em todos os ganchos que chamam esta funcao",
            "ela vale em: " + HookNames(valid) + "; esta funcao e chamada de: " + HookNames(reach));
        return false;
    }
    Error(span, "\"" + name + "\" nao pode ser chamada aqui", "ela vale em: " + HookNames(valid));
    return false;
}

// Clears what the previous function left behind, so it must come before any parameter or statement
// is compiled. One scope is opened for the parameters, and in a behaviour the instance is declared
// in it first, which accounts for the extra one in the parameter count.
void Compiler::BeginFunction(std::int32_t index, std::int32_t behaviourIndex, const Permits& given,
                             std::int32_t resultType) {
    function = index;
    behaviour = behaviourIndex;
    permits = given;
    result = resultType;
    scopes.clear();
    loops.clear();
    locals = 0;
    mostLocals = 0;
    depth = 0;
    blockDepth = 0;
    depthReported = false;
    PushScope();
    if (behaviourIndex >= 0) {
        const BehaviourInfo& info = program.behaviours[static_cast<std::size_t>(behaviourIndex)];
        NewLocal("  exemplar", program.types.Record(info.record, info.name), false);
    }
}

void Compiler::CompileParams(const std::vector<Param>& params) {
    const Unit& u = unit != nullptr ? *unit : units[0];
    for (const Param& param : params) {
        std::int32_t type = ResolveType(u, param.type);
        std::string folded = FoldName(param.name);
        for (const Local& local : scopes.back()) {
            if (local.foldedName == folded) {
                // The repeated parameter is reported but still declared below, so the number of
                // locals keeps matching the parameter count of the function.
                Error(u, param.span, "\"" + param.name + "\" ja e o nome de outro argumento", "");
                break;
            }
        }
        NewLocal(param.name, type, true);
    }
}

// Compiles a hook as a function of its own and records its index in table. Hooks have no entry in
// functions, so their permits come straight from HookPermits and not from AnalyseCalls.
void Compiler::CompileHook(const HookDecl& hook, std::int32_t behaviourIndex,
                           std::array<std::int32_t, HookCount>& table) {
    std::string name = HookName(hook.kind);
    if (behaviourIndex >= 0) {
        name += " de " + program.behaviours[static_cast<std::size_t>(behaviourIndex)].name;
    }
    // Type 1 means no value. Only the Camera hook returns something, and only when a type "camera"
    // is known.
    std::int32_t resultType = 1;
    if (hook.kind == HookKind::Camera) {
        auto camera = types.find("camera");
        if (camera != types.end()) resultType = camera->second;
    }
    Function f;
    f.name = name;
    f.params = static_cast<std::int32_t>(hook.params.size()) + (behaviourIndex >= 0 ? 1 : 0);
    f.result = resultType;
    f.file = 0;
    program.functions.push_back(std::move(f));
    auto index = static_cast<std::int32_t>(program.functions.size() - 1);
    auto kind = static_cast<std::size_t>(hook.kind);
    if (kind < table.size()) table[kind] = index;
    BeginFunction(index, behaviourIndex, HookPermits(hook.kind), resultType);

    const HookArgument* argument = nullptr;
    for (const HookArgument& row : kHookArguments) {
        if (row.kind == hook.kind) argument = &row;
    }
    if (argument != nullptr) {
        // The parameter's own type problems are reported once, by CompileParams.
        bool ok = false;
        if (hook.params.size() == 1) {
            // Resolving the type here is a trial. Messages and both counters are saved and put
            // back, so a bad type leaves no trace until CompileParams resolves it again. With
            // "passo: inteiro" the trial gives 2 where the table wants 3, and the error below
            // quotes the right form.
            std::size_t items = diagnostics.items.size();
            std::uint64_t errors = diagnostics.errors;
            std::uint64_t before = reported;
            ok = ResolveType(*unit, hook.params[0].type) == argument->type;
            diagnostics.items.resize(items);
            diagnostics.errors = errors;
            reported = before;
        }
        if (!ok) {
            Error(hook.span, std::string("este gancho se escreve \"") + argument->written + "\"",
                  "");
        }
    } else if (!hook.params.empty()) {
        Error(hook.span, std::string("\"") + HookName(hook.kind) + "\" nao recebe argumentos", "");
    }
    // Parameters go first so that the body can refer to them. Earlier errors about the signature
    // do not stop this, and mistakes in the body are reported in the same run.
    CompileParams(hook.params);
    CompileBlock(hook.body);
    if (resultType != 1 && !AlwaysReturns(hook.body)) {
        Error(hook.span,
              "\"" + std::string(HookName(hook.kind)) + "\" devolve " +
                  program.types.Name(resultType) +
                  ", e ha um caminho que nao chega a um \"retorne\"",
              "");
    }
    // Emitted even when the body already returned, so that execution cannot run past the end of
    // the hook.
    Emit(Op::Return, 0, 0, 0, hook.span);
    EndFunction();
}

}  // namespace quorin::core::script
