// Binding of scripts to the world function table. Table faults are the host
// program's defects, so they are reported apart from the script's own errors.

#include "core/script/host_binding.h"

#include <cstring>

#include "core/script/number.h"
#include "core/script/parser.h"
#include "core/script/source.h"

namespace quorin::core::script {

namespace {

const std::string kTableHint = "defeito na tabela da API do host, e nao no script";

bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

// Strips blanks and tabs only. The result is a view into the same text and lives no longer than it
// does.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// A whole real literal: sign, digits with an optional fraction, optional
// exponent. The number reader itself stops quietly at the first stray byte,
// so the shape is checked first to refuse "1.5x" instead of reading 1.5.
bool IsRealText(std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    bool digits = false;
    while (i < text.size() && IsDecimalDigit(text[i])) {
        digits = true;
        ++i;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && IsDecimalDigit(text[i])) {
            digits = true;
            ++i;
        }
    }
    // Digits on one side of the point are enough: "5." and ".5" pass, while "." or a lone sign
    // stops here.
    if (!digits) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        bool exponent = false;
        while (i < text.size() && IsDecimalDigit(text[i])) {
            exponent = true;
            ++i;
        }
        // An exponent mark needs digits after it, so "1e" and "1e+" are refused.
        if (!exponent) return false;
    }
    return i == text.size();
}

bool ReadReal(std::string_view text, float& out) {
    return IsRealText(text) && ParseRealDigits(text, out);
}

// TooLarge is kept apart from NotNumber so that a well-formed but oversized number gets its own
// message.
enum class IntegerRead { Ok, NotNumber, TooLarge };

// Sign and decimal digits. The magnitude is gathered unsigned, so a text too
// long for 64 bits is caught instead of wrapping into some other value.
IntegerRead ReadInteger(std::string_view text, std::int64_t& out) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Catches both an empty text and a sign with nothing after it.
    if (i == text.size()) return IntegerRead::NotNumber;
    constexpr std::uint64_t kMaxMagnitude = std::uint64_t{1} << 63;  // |INT64_MIN|
    std::uint64_t magnitude = 0;
    bool tooLarge = false;
    for (; i < text.size(); ++i) {
        if (!IsDecimalDigit(text[i])) return IntegerRead::NotNumber;
        auto digit = static_cast<std::uint64_t>(text[i] - '0');
        // Tests before multiplying, so the product cannot wrap. The limit is 9223372036854775808.
        // With 922337203685477580 gathered, a next digit 8 is allowed and reaches the limit
        // exactly; for 9 the quotient is 922337203685477579 and the text is too large.
        if (magnitude > (kMaxMagnitude - digit) / 10) tooLarge = true;
        // Once too large, the magnitude is frozen but the scan goes on, so a stray character
        // further along still makes the text NotNumber.
        if (!tooLarge) magnitude = magnitude * 10 + digit;
    }
    // The limit itself fits only as a negative number: "-9223372036854775808" is read, the same
    // digits without the minus are not.
    if (tooLarge || (!negative && magnitude == kMaxMagnitude)) return IntegerRead::TooLarge;
    // Two's complement negation in unsigned arithmetic, then a defined conversion.
    out = static_cast<std::int64_t>(negative ? (~magnitude + 1) : magnitude);
    return IntegerRead::Ok;
}

// Copies the float's bytes into the integer operand of PushReal, keeping its exact bits. A cast
// would convert the value instead: 1.0 must travel as 0x3F800000, not as 1.
std::uint32_t BoundRealBits(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

}  // namespace

// Lists the parameters in order and marks the optional ones. For x, y, z with two required it ends
// in "x, y, z =".
std::string LabelHint(const HostSignature& signature) {
    if (signature.parameterNames.empty()) return {};
    std::string out = "os argumentos sao ";
    for (std::size_t i = 0; i < signature.parameterNames.size(); ++i) {
        if (i > 0) out += ", ";
        out += signature.parameterNames[i];
        if (static_cast<std::int64_t>(i) >= signature.required) out += " =";
    }
    return out;
}

std::string ApiHint(const std::string& space, const HostNameMap& hostValues,
                    const HostNameMap& hostFunctions) {
    // The dot belongs to the prefix, so asking for "a" does not bring in names of a space called
    // "ab".
    std::string prefix = space + ".";
    std::string list;
    for (const HostNameMap* table : {&hostValues, &hostFunctions}) {
        // The table is sorted, so all names under the prefix stand together. The walk starts at
        // the first and ends at the first name that no longer matches.
        for (auto it = table->lower_bound(prefix);
             it != table->end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it) {
            std::string_view rest = std::string_view(it->first).substr(prefix.size());
            // A further dot means the name belongs to a nested space, so "a.b.c" is left out of
            // the hint for "a".
            if (rest.find('.') != std::string_view::npos) continue;
            if (!list.empty()) list += ", ";
            list += rest;
        }
    }
    if (list.empty()) return {};
    return "\"" + space + "\" tem " + list;
}

// Registers a space together with every space around it: "a.b" enters "a" and then "a.b".
void ApiSpace(std::string_view space, HostNameMap& spaces, std::vector<std::string>& spaceNames) {
    // Runs one step past the last character so the end of the text closes a prefix just as a dot
    // does.
    for (std::size_t i = 0; i <= space.size(); ++i) {
        if (i < space.size() && space[i] != '.') continue;
        std::string prefix(space.substr(0, i));
        if (spaces.count(prefix) != 0) continue;
        // The number given is the place the name takes in spaceNames just below. The map gets a
        // copy first, because the push_back moves the prefix away.
        spaces.emplace(prefix, static_cast<std::int32_t>(spaceNames.size()));
        spaceNames.push_back(std::move(prefix));
    }
}

// The table has no position in a script, so the fault is pinned to the start of the given file and
// the hint tells the reader that the script is not to blame.
void ApiError(Diagnostics& diagnostics, const SourceFile& first, std::string_view subject,
              std::string_view problem) {
    diagnostics.Add(
        first, Span{0, 0},
        "a API do mundo declara \"" + std::string(subject) + "\" e " + std::string(problem),
        kTableHint);
}

// Returns 1 for an empty text, 0 after reporting a fault, and the resolved type otherwise. Callers
// store the 0 and carry on, and later checks skip it.
std::int32_t ApiType(std::string_view text, std::string_view subject, Unit& first,
                     Diagnostics& diagnostics, const TypeResolver& resolve) {
    if (text.empty()) return 1;
    // Remembers how long the list was, so that only entries added by this parse are taken back if
    // it fails.
    std::size_t before = diagnostics.items.size();
    std::int32_t node = -1;
    if (ParseTypeText(text, first, diagnostics, node)) {
        // Without a resolver the type counts as unrecognised and is reported as such.
        std::int32_t type = resolve ? resolve(node) : 0;
        if (type == 0) {
            ApiError(diagnostics, first.file, subject,
                     "o tipo \"" + std::string(text) + "\" nao foi reconhecido");
        }
        return type;
    }
    // The parser's own words would point into "<api>"; one table fault replaces them.
    while (diagnostics.items.size() > before) {
        // `errors` must drop together with the entry, or the build would count an error that
        // nobody can see. Warnings were not counted, so they are just removed.
        if (diagnostics.items.back().severity == SeverityError && diagnostics.errors > 0) {
            --diagnostics.errors;
        }
        diagnostics.items.pop_back();
    }
    ApiError(diagnostics, first.file, subject,
             "o tipo \"" + std::string(text) + "\" nao existe nesta linguagem");
    return 0;
}

// Tries the forms from the most specific to the most general: truth words, enum values, empty
// handles, quoted text, numbers, then vectors. After a fault it returns a default-built value, so
// loading can go on.
HostDefault ApiDefault(std::string_view text, std::int32_t type, const TypeTable& types,
                       const EnumValueMap& enumValues, std::string_view subject,
                       Diagnostics& diagnostics, const SourceFile& first) {
    HostDefault out;
    const std::string quoted = "o valor padrao \"" + std::string(text) + "\"";
    if (text.empty()) return out;
    if (text == "verdadeiro" || text == "falso") {
        out.kind = HostDefault::Logical;
        out.integer = text == "verdadeiro" ? 1 : 0;
        return out;
    }
    auto value = enumValues.find(FoldName(text));
    if (value != enumValues.end()) {
        out.kind = HostDefault::EnumValue;
        // For an enum value, `count` holds the enum's index and `integer` the position within it.
        // EmitHostDefault reads them back the same way.
        out.count = value->second.first;
        out.integer = value->second.second;
        return out;
    }
    // The position in this list is the handle kind passed to PushHandle, so the order must not
    // change: "nenhum_corpo" gives kind 1.
    static constexpr const char* kEmptyHandles[] = {"nenhum_objeto", "nenhum_corpo", "nenhum_som"};
    for (std::int32_t kind = 0; kind < 3; ++kind) {
        if (text == kEmptyHandles[kind]) {
            out.kind = HostDefault::Handle;
            out.count = kind;
            return out;
        }
    }
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
        out.kind = HostDefault::Text;
        // Takes what stands between the quotes as it is; escapes are not interpreted.
        out.text = std::string(text.substr(1, text.size() - 2));
        return out;
    }
    std::size_t open = text.find('(');
    if (open == std::string_view::npos || text.back() != ')') {
        // The spelling or the declared type decides. "3" is read as a real for a real parameter
        // and as an integer for an integer one, while "3.0" is read as a real in either case.
        bool real = text.find('.') != std::string_view::npos ||
                    text.find('e') != std::string_view::npos || types.At(type).kind == Kind::Real;
        if (real) {
            float number = 0;
            if (ReadReal(text, number)) {
                out.kind = HostDefault::Real;
                out.reals[0] = number;
                return out;
            }
        } else {
            std::int64_t number = 0;
            IntegerRead read = ReadInteger(text, number);
            if (read == IntegerRead::Ok) {
                out.kind = HostDefault::Integer;
                out.integer = number;
                return out;
            }
            if (read == IntegerRead::TooLarge) {
                ApiError(diagnostics, first, subject, quoted + " passa do que cabe num inteiro");
                return out;
            }
        }
        ApiError(diagnostics, first, subject, quoted + " nao e um numero");
        return out;
    }
    std::string_view name = Trim(text.substr(0, open));
    // Drops the name and both parentheses. "vetor3(1, 2, 3)" has 15 characters with the
    // parenthesis at 6, which leaves the 7 characters "1, 2, 3".
    std::string_view inside = text.substr(open + 1, text.size() - open - 2);
    std::vector<std::string_view> parts;
    for (;;) {
        std::size_t comma = inside.find(',');
        // Without a comma the whole rest is the last part. Empty parentheses therefore give one
        // empty part, which the count check below refuses.
        parts.push_back(Trim(inside.substr(0, comma)));
        if (comma == std::string_view::npos) break;
        inside.remove_prefix(comma + 1);
    }
    // The name fixes the number of components, and 0 marks an unknown name. "cor" needs all four.
    std::int32_t wanted = name == "vetor2" ? 2 : name == "vetor3" ? 3 : name == "cor" ? 4 : 0;
    if (wanted == 0 || static_cast<std::int32_t>(parts.size()) != wanted) {
        ApiError(diagnostics, first, subject, quoted + " nao e um valor desta linguagem");
        return out;
    }
    for (std::int32_t i = 0; i < wanted; ++i) {
        if (!ReadReal(parts[static_cast<std::size_t>(i)], out.reals[i])) {
            ApiError(diagnostics, first, subject, quoted + " tem um numero que nao se le");
            // Returns a fresh value so that components read before the bad one are not handed on.
            return HostDefault{};
        }
    }
    out.kind = HostDefault::Vector;
    out.count = wanted;
    return out;
}

// Puts one value on the stack in the form its kind asks for. The meaning of `count` depends on the
// kind: handle kind, number of components or enum index.
void EmitHostDefault(HostCodeSink& sink, const HostDefault& value, std::int32_t type, Span span) {
    switch (value.kind) {
        case HostDefault::Integer:
            sink.EmitInt(value.integer, span);
            break;
        case HostDefault::Real:
            sink.Emit(Op::PushReal, 0, 0, BoundRealBits(value.reals[0]), span);
            break;
        case HostDefault::Logical:
            sink.Emit(Op::PushBool, value.integer != 0 ? 1 : 0, 0, 0, span);
            break;
        case HostDefault::Text:
            sink.Emit(Op::PushText, 0, 0, sink.InternText(value.text), span);
            break;
        case HostDefault::Handle:
            sink.Emit(Op::PushHandle, static_cast<std::uint8_t>(value.count), 0, 0, span);
            break;
        case HostDefault::Vector: {
            // Keeps the count within 2 to 4, so the loop reads no more than the four components a
            // "cor" can fill, and MakeVector is told the same number that was pushed.
            std::int32_t count = value.count < 2 ? 2 : value.count > 4 ? 4 : value.count;
            for (std::int32_t i = 0; i < count; ++i) {
                sink.Emit(Op::PushReal, 0, 0, BoundRealBits(value.reals[i]), span);
            }
            sink.Emit(Op::MakeVector, static_cast<std::uint8_t>(count), 0, 0, span);
            break;
        }
        case HostDefault::EnumValue:
            sink.Emit(Op::PushEnum, 0, static_cast<std::uint16_t>(value.count),
                      static_cast<std::uint32_t>(value.integer), span);
            break;
        default:
            // No stated default: the compiler supplies the default value of the parameter's type.
            sink.EmitDefault(type, span);
            break;
    }
}

// Works in two steps: first every argument is matched to a parameter without emitting code, then
// the values are emitted in parameter order. Returns the result type, or 0 when the call is
// refused.
std::int32_t CompileHostCall(HostCodeSink& sink, const HostTables& tables, const Unit& unit,
                             const Expr& call, const std::string& space,
                             const std::string& folded) {
    const std::string q = space + "." + folded;
    auto found = tables.hostFunctions.find(q);
    if (found == tables.hostFunctions.end()) {
        // The name exists but is a value, so the message says to drop the parentheses instead of
        // claiming the name is unknown.
        if (tables.hostValues.count(q) != 0) {
            sink.Error(call.span, "\"" + q + "\" e um valor, e nao uma funcao",
                       "escreva \"" + q + "\" sem os parenteses");
        } else {
            sink.Error(call.span, "\"" + space + "\" nao tem \"" + folded + "\"",
                       ApiHint(space, tables.hostValues, tables.hostFunctions));
        }
        return 0;
    }
    const HostSignature& signature = tables.signatures[static_cast<std::size_t>(found->second)];
    if (!sink.CheckHooks(signature.hooks, q, signature.changesWorld, call.span)) return 0;

    const std::size_t count = signature.parameterNames.size();
    // An index outside the unit's expressions yields an empty span, so an error can still be
    // reported.
    auto spanOf = [&unit](std::int32_t expr) {
        return expr >= 0 && static_cast<std::size_t>(expr) < unit.exprs.size()
                   ? unit.exprs[static_cast<std::size_t>(expr)].span
                   : Span{};
    };
    // Filled by name or position, then read in parameter order. For parameters x, y the call f(y =
    // 1, x = 2) pushes 2 and then 1, so arguments are evaluated in parameter order and not as
    // written.
    std::vector<std::int32_t> slots(count, -1);  // argument expression per parameter
    bool failed = false;
    bool labelled = false;
    std::size_t next = 0;
    for (std::size_t i = 0; i < call.items.size(); ++i) {
        const std::int32_t argument = call.items[i];
        const std::string label = i < call.labels.size() ? call.labels[i] : std::string();
        if (!label.empty()) {
            // Set even when the label proves wrong, so a following unlabelled argument is still
            // held to the rule that names, once begun, go on to the end.
            labelled = true;
            const std::string name = FoldName(label);
            std::size_t at = 0;
            while (at < count && signature.parameterNames[at] != name) ++at;
            if (at == count) {
                sink.Error(spanOf(argument),
                           "\"" + q + "\" nao tem um argumento chamado \"" + label + "\"",
                           LabelHint(signature));
                failed = true;
            } else if (slots[at] != -1) {
                sink.Error(spanOf(argument), "o argumento \"" + label + "\" foi dado duas vezes",
                           "");
                failed = true;
            } else {
                slots[at] = argument;
            }
        } else if (labelled) {
            sink.Error(spanOf(argument), "depois de um argumento com nome, todos precisam de nome",
                       "");
            failed = true;
        } else if (next >= count) {
            sink.Error(call.span,
                       "\"" + q + "\" espera " + IntegerToText(static_cast<std::int64_t>(count)) +
                           " argumento(s) e recebeu " +
                           IntegerToText(static_cast<std::int64_t>(call.items.size())),
                       "");
            failed = true;
            // One message covers all surplus arguments, since it already states both counts.
            break;
        } else {
            slots[next++] = argument;
        }
    }
    for (std::size_t p = 0; p < count && static_cast<std::int64_t>(p) < signature.required; ++p) {
        if (slots[p] != -1) continue;
        sink.Error(call.span,
                   "\"" + q + "\" precisa do argumento \"" + signature.parameterNames[p] + "\"",
                   LabelHint(signature));
        failed = true;
    }
    if (failed) {
        // The arguments are still compiled so that mistakes inside them show up in the same build.
        // No CallHost follows.
        for (std::int32_t argument : call.items) sink.CompileExpr(argument);
        return 0;
    }

    for (std::size_t p = 0; p < count; ++p) {
        const std::int32_t wanted =
            p < signature.parameterTypes.size() ? signature.parameterTypes[p] : 0;
        // An omitted optional argument is filled in at the call site, so the host receives a value
        // for every parameter.
        if (slots[p] == -1) {
            const HostDefault none;
            EmitHostDefault(sink, p < signature.defaults.size() ? signature.defaults[p] : none,
                            wanted, call.span);
            continue;
        }
        std::int32_t got = sink.CompileValue(slots[p], wanted);
        // A 0 on either side means that type is already unknown, so no mismatch is reported on top
        // of it.
        if (got != 0 && wanted != 0 && got != wanted) {
            sink.Error(spanOf(slots[p]),
                       "o argumento \"" + signature.parameterNames[p] + "\" de \"" + q + "\" e " +
                           sink.TypeName(wanted) + ", e veio " + sink.TypeName(got),
                       "");
        }
    }
    // The count is that of the declared parameters, not of the arguments written. It travels in
    // eight bits, so a host function can have at most 255 parameters.
    sink.Emit(Op::CallHost, static_cast<std::uint8_t>(count), 0, signature.id, call.span);
    // Returned even after a type mismatch, so the expression around the call is checked against
    // the real result type.
    return signature.result;
}

}  // namespace quorin::core::script
