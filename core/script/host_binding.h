#pragma once
// How scripts are bound to the world function table: the compiler's host
// tables (name spaces, signatures, defaults), the reading of the table's type
// and default texts, and the code of a world function call with labelled and
// positional arguments. The compiler owns the tables and the code it emits;
// everything here reaches it through plain containers and HostCodeSink.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/script/ast.h"
#include "core/script/bytecode.h"
#include "core/script/diagnostics.h"
#include "core/script/types.h"

namespace quorin::core::script {

// Folded name to index (name spaces, host functions, host values).
using HostNameMap = std::map<std::string, std::int32_t>;
// Folded enumeration value name to (enumeration index, value index).
using EnumValueMap = std::map<std::string, std::pair<std::int32_t, std::int32_t>>;

// A default value read from the table's text.
struct HostDefault {
    enum : std::uint8_t {
        None = 0,
        Integer = 1,
        Real = 2,
        Logical = 3,
        Text = 4,
        Handle = 5,
        Vector = 6,
        EnumValue = 7,
    };
    std::uint8_t kind = None;
    // The integer, the logical value 0 or 1, or the value index of an enumeration.
    std::int64_t integer = 0;
    // The real in the first, or the vector components.
    float reals[4] = {0, 0, 0, 0};
    // Handle kind (0 objeto, 1 corpo, 2 som), component count, or enumeration index.
    std::int32_t count = 0;
    std::string text;
};

// One world function as the compiler sees it.
struct HostSignature {
    std::uint32_t id = 0;
    std::vector<std::int32_t> parameterTypes;
    std::vector<std::string> parameterNames;  // folded
    std::vector<HostDefault> defaults;        // kind None where the argument is required
    std::int32_t required = 0;                // leading parameters without default
    std::int32_t result = 1;                  // nada when the table gives no result
    std::uint32_t hooks = 0;
    bool changesWorld = false;
};

// What binding a world call needs of the compiler that emits it.
class HostCodeSink {
public:
    virtual ~HostCodeSink() = default;
    virtual void Emit(Op op, std::uint8_t a, std::uint16_t b, std::uint32_t c, Span span) = 0;
    // Pushes an integer through the constant pool.
    virtual void EmitInt(std::int64_t value, Span span) = 0;
    // Pushes the default value of `type`.
    virtual void EmitDefault(std::int32_t type, Span span) = 0;
    // Index of `text` in the program's text constants, added when new.
    virtual std::uint32_t InternText(const std::string& text) = 0;
    // Compiles expression `expr` of the current unit wanting `type`; 0 after an error.
    virtual std::int32_t CompileValue(std::int32_t expr, std::int32_t type) = 0;
    // Compiles expression `expr` for its own errors; 0 after an error.
    virtual std::int32_t CompileExpr(std::int32_t expr) = 0;
    // The hook check of a call of `name`; false after it has reported a refusal.
    virtual bool CheckHooks(std::uint32_t hooks, const std::string& name, bool changesWorld,
                            Span span) = 0;
    // Reports an error in the current unit.
    virtual void Error(Span span, std::string message, std::string hint) = 0;
    virtual std::string TypeName(std::int32_t type) const = 0;
};

// The host tables a build fills from the world table, besides the program's types.
struct HostTables {
    std::vector<std::string> spaceNames;
    HostNameMap spaces;
    HostNameMap hostFunctions;  // into signatures
    HostNameMap hostValues;     // into valueTypes
    std::vector<HostSignature> signatures;
    std::vector<std::int32_t> valueTypes;
};

// Compiles the call `call` (an expression of `unit`) of world function
// `folded` of name space `space`; returns the result type, or 0 after errors.
std::int32_t CompileHostCall(HostCodeSink& sink, const HostTables& tables, const Unit& unit,
                             const Expr& call, const std::string& space, const std::string& folded);

// "os argumentos sao a, b, c =": the parameters, optional ones marked.
std::string LabelHint(const HostSignature& signature);

// "\"space\" tem x, y": what a name space holds, or empty text.
std::string ApiHint(const std::string& space, const HostNameMap& hostValues,
                    const HostNameMap& hostFunctions);

// Registers `space` and each of its dotted prefixes with the next number.
void ApiSpace(std::string_view space, HostNameMap& spaces, std::vector<std::string>& spaceNames);

// Reports a fault of the host table itself, at the start of `first`.
void ApiError(Diagnostics& diagnostics, const SourceFile& first, std::string_view subject,
              std::string_view problem);

// Turns a type node parsed into a unit into a type id; 0 when unknown.
using TypeResolver = std::function<std::int32_t(std::int32_t node)>;

// The type of a table type text, parsed against `first`; 0 after reporting.
std::int32_t ApiType(std::string_view text, std::string_view subject, Unit& first,
                     Diagnostics& diagnostics, const TypeResolver& resolve);

// The default of a table default text for a parameter or field of `type`.
HostDefault ApiDefault(std::string_view text, std::int32_t type, const TypeTable& types,
                       const EnumValueMap& enumValues, std::string_view subject,
                       Diagnostics& diagnostics, const SourceFile& first);

// Emits the value of an omitted argument or host record field.
void EmitHostDefault(HostCodeSink& sink, const HostDefault& value, std::int32_t type, Span span);

}  // namespace quorin::core::script
