// Parses arbitrary bytes as a script file (and as a type text) and checks the
// tree's index rules: every reference points into its pool, children before
// parents, so that later walks can trust the tree.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/script/parser.h"

namespace qs = quorin::core::script;

namespace {

// -1 stands for "no reference" and passes. Otherwise the index must lie inside the pool and under
// the bound: with size 5 and below 3, index 2 passes and 3 aborts although the pool holds it.
void CheckIndex(std::int32_t index, std::size_t size, std::int64_t below) {
    if (index == -1) return;
    if (index < 0 || static_cast<std::size_t>(index) >= size || index >= below) std::abort();
}

// A body lists real statements, so -1 is refused here before CheckIndex would let it pass as an
// absent reference.
void CheckBody(const std::vector<std::int32_t>& body, const qs::Unit& unit, std::int64_t below) {
    for (std::int32_t s : body) {
        if (s < 0) std::abort();
        CheckIndex(s, unit.stmts.size(), below);
    }
}

void CheckUnit(const qs::Unit& unit) {
    // Larger than any 32-bit index, so only the pool's size limits the reference.
    const std::int64_t noBound = INT64_MAX;
    for (std::size_t i = 0; i < unit.types.size(); ++i) {
        // Entry i may refer only to entries before it, so entry 0 can refer to none. This rules
        // out cycles, and a walk down the tree must end.
        CheckIndex(unit.types[i].first, unit.types.size(), static_cast<std::int64_t>(i));
        CheckIndex(unit.types[i].second, unit.types.size(), static_cast<std::int64_t>(i));
    }
    for (std::size_t i = 0; i < unit.exprs.size(); ++i) {
        const qs::Expr& e = unit.exprs[i];
        auto here = static_cast<std::int64_t>(i);
        CheckIndex(e.left, unit.exprs.size(), here);
        CheckIndex(e.right, unit.exprs.size(), here);
        for (std::int32_t item : e.items) CheckIndex(item, unit.exprs.size(), here);
        for (std::int32_t key : e.keys) CheckIndex(key, unit.exprs.size(), here);
        // Labels run parallel to the arguments, one for each, so a walk can use the same position
        // in both.
        if ((e.kind == qs::ExprKind::Call || e.kind == qs::ExprKind::Construct) &&
            e.labels.size() != e.items.size()) {
            std::abort();
        }
        if (e.kind == qs::ExprKind::DictLit && e.keys.size() != e.items.size()) std::abort();
    }
    for (std::size_t i = 0; i < unit.stmts.size(); ++i) {
        const qs::Stmt& s = unit.stmts[i];
        auto here = static_cast<std::int64_t>(i);
        // Statements and expressions live in separate pools whose positions cannot be compared, so
        // only the range is checked.
        for (std::int32_t e : {s.value, s.target, s.from, s.to, s.step}) {
            CheckIndex(e, unit.exprs.size(), noBound);
        }
        CheckIndex(s.type, unit.types.size(), noBound);
        // Nested statements must come before the one that holds them, which keeps a body from
        // containing itself.
        CheckBody(s.body, unit, here);
        CheckBody(s.elseBody, unit, here);
        for (const qs::Branch& b : s.branches) {
            CheckIndex(b.condition, unit.exprs.size(), noBound);
            for (std::int32_t v : b.values) CheckIndex(v, unit.exprs.size(), noBound);
            CheckBody(b.body, unit, here);
        }
    }
    for (const qs::FunctionDecl& f : unit.functions) CheckBody(f.body, unit, noBound);
    // A copy, so that the module's own section can join the behaviours in one loop without
    // changing the unit.
    auto sections = unit.behaviours;
    sections.push_back(unit.module);
    for (const qs::Section& section : sections) {
        for (std::int32_t f : section.functions) CheckIndex(f, unit.functions.size(), noBound);
        for (const qs::HookDecl& h : section.hooks) CheckBody(h.body, unit, noBound);
    }
    if (unit.imports.size() != unit.importSpans.size()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    {
        qs::Unit unit;
        qs::Diagnostics diagnostics;
        // The outcome of the parse is not looked at: the index rules must hold for a text full of
        // errors as well.
        qs::Parse(qs::SourceFile("fuzz.qsl", text), diagnostics, unit);
        CheckUnit(unit);
        if (diagnostics.items.size() > qs::MaxDiagnostics) std::abort();
    }
    {
        // Most inputs fail at the header; a module line in front reaches the rest.
        qs::Unit unit;
        qs::Diagnostics diagnostics;
        // The second line opens a hook, so the input is read from inside its body.
        qs::Parse(qs::SourceFile("fuzz.qsl", "modulo F\nao iniciar\n" + text), diagnostics, unit);
        CheckUnit(unit);
    }
    if (size < 256) {
        qs::Unit unit;
        qs::Diagnostics diagnostics;
        // Starts at -1 so that the test below notices a parse that sets no type; even a text that
        // names no type must yield an entry in the pool.
        std::int32_t type = -1;
        qs::ParseTypeText(text, unit, diagnostics, type);
        CheckIndex(type, unit.types.size(), INT64_MAX);
        if (type < 0) std::abort();
    }
    return 0;
}
