#pragma once
// The syntax tree of one parsed script file. Nodes point at each other by
// 32-bit index into the unit's pools (-1 none); children always come before
// their parents and nothing is ever removed, so indices stay valid.

#include <cstdint>
#include <string>
#include <vector>

#include "core/script/lexer.h"
#include "core/script/source.h"

namespace quorin::core::script {

// One written type. `kind` is the type word's Tok, Tok::Name for a named type,
// or Tok::EndOfFile (0) when a parse error left no type.
struct TypeRef {
    Tok kind = Tok::EndOfFile;
    std::string name;          // named types only
    std::int32_t first = -1;   // lista: element; dicionario: VALUE type
    std::int32_t second = -1;  // dicionario: KEY type
    Span span;
};

// A constant, variable, parameter, record field or block field.
struct VarDecl {
    std::string name;
    std::int32_t type = -1;   // -1 only for a constant written without a type
    std::int32_t value = -1;  // initial or default value
    Span span;
    bool hasVisibility = false;  // "publico" or "privado" stood before it
    bool isPrivate = false;
};

struct Param {
    std::string name;
    std::int32_t type = -1;
    Span span;
};

struct FunctionDecl {
    std::string name;
    std::vector<Param> params;
    std::int32_t result = -1;  // -1 for a procedimento
    bool isProcedure = false;
    std::vector<std::int32_t> body;
    Span span;  // the "funcao" or "procedimento" keyword
};

struct RecordDecl {
    std::string name;
    std::vector<VarDecl> fields;
    Span span;
};

struct EnumDecl {
    std::string name;
    std::vector<std::string> members;  // empty entry where a name was missing
    std::vector<Span> memberSpans;
    Span span;
};

struct HookDecl {
    HookKind kind = HookKind::Iniciar;
    std::vector<Param> params;
    std::vector<std::int32_t> body;
    Span span;  // the first word: "ao", "a" or "camera"
};

struct EventDecl {
    std::string name;
    std::int32_t type = -1;  // -1 when the event carries no value
    Span span;
};

// One default input binding of an action.
struct Binding {
    std::string source;  // FoldLower of the word: tecla, mouse, controle, eixo_controle
    std::string name;    // key, button or axis as written
    bool negative = false;
    Span span;
};

struct ActionDecl {
    std::string name;
    std::vector<Binding> bindings;
    Span span;
};

// The module body or one behaviour.
struct Section {
    std::string name;
    bool isBehaviour = false;
    Span keywordSpan;
    Span nameSpan;
    std::vector<VarDecl> params;
    std::vector<VarDecl> state;
    std::vector<VarDecl> visual;
    std::vector<VarDecl> progress;
    std::vector<VarDecl> variables;
    std::vector<VarDecl> constants;
    std::string progressExtension;
    bool hasState = false;
    bool hasVisual = false;
    bool hasProgress = false;
    std::vector<std::int32_t> functions;  // indices into Unit::functions
    std::vector<HookDecl> hooks;
};

enum class ExprKind : std::uint8_t {
    IntLit = 0,
    RealLit = 1,
    LogicLit = 2,
    TextLit = 3,
    Name = 4,
    Unary = 5,
    Binary = 6,
    Logical = 7,
    Call = 8,
    Index = 9,
    Field = 10,
    ListLit = 11,
    DictLit = 12,
    Construct = 13,
};

struct Expr {
    ExprKind kind = ExprKind::IntLit;
    Span span;
    Tok op = Tok::EndOfFile;  // operator, or the type word of a Construct
    std::int64_t integer = 0;
    float real = 0.0f;
    std::uint8_t logical = 0;
    std::string text;
    std::int32_t left = -1;
    std::int32_t right = -1;
    std::vector<std::int32_t> items;
    std::vector<std::string> labels;  // per item of a call or construct; "" positional
    std::vector<std::int32_t> keys;   // dictionary keys, parallel to items
};

enum class StmtKind : std::uint8_t {
    Declare = 0,
    Assign = 1,
    If = 2,
    While = 3,
    For = 4,
    ForEach = 5,
    Switch = 6,
    Break = 7,
    Continue = 8,
    Return = 9,
    ExprStmt = 10,
};

struct Branch {
    std::int32_t condition = -1;       // -1 for a caso
    std::vector<std::int32_t> values;  // the values after a caso
    std::vector<std::int32_t> body;
    Span span;
};

struct Stmt {
    StmtKind kind = StmtKind::ExprStmt;
    Span span;
    std::string name;
    std::int32_t type = -1;
    std::int32_t value = -1;
    std::int32_t target = -1;
    std::int32_t from = -1;
    std::int32_t to = -1;
    std::int32_t step = -1;
    std::vector<Branch> branches;
    std::vector<std::int32_t> body;
    std::vector<std::int32_t> elseBody;
    std::uint8_t hasElse = 0;
};

// The syntax tree of one source file; moved, never shared.
struct Unit {
    Unit() = default;
    Unit(Unit&&) = default;
    Unit& operator=(Unit&&) = default;
    Unit(const Unit&) = default;
    Unit& operator=(const Unit&) = default;

    SourceFile file;
    Section module;
    std::vector<Section> behaviours;
    std::vector<RecordDecl> records;
    std::vector<EnumDecl> enums;
    std::vector<ActionDecl> actions;
    std::vector<EventDecl> events;
    std::vector<std::string> imports;
    std::vector<Span> importSpans;
    std::vector<FunctionDecl> functions;
    std::vector<Expr> exprs;
    std::vector<Stmt> stmts;
    std::vector<TypeRef> types;
};

}  // namespace quorin::core::script
