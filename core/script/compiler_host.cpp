// The prelude: the world table loaded into the compiler before any script
// declaration is seen, so host names are always taken first. The binding of
// world calls and defaults is host_binding.h's; this file hands it the
// compiler through a HostCodeSink.

#include "core/script/compiler_internal.h"

namespace quorin::core::script {

namespace {

// Carries each request of the host binding back to the compiler that owns it. It keeps only a
// reference, so a Sink is built on the stack for one call and must not outlive its Compiler.
class Sink final : public HostCodeSink {
public:
    explicit Sink(Compiler& owner) : compiler(owner) {}

    void Emit(Op op, std::uint8_t a, std::uint16_t b, std::uint32_t c, Span span) override {
        compiler.Emit(op, a, b, c, span);
    }
    void EmitInt(std::int64_t value, Span span) override { compiler.EmitInt(value, span); }
    void EmitDefault(std::int32_t type, Span span) override { compiler.EmitDefault(type, span); }
    std::uint32_t InternText(const std::string& text) override { return compiler.TextIndex(text); }
    std::int32_t CompileValue(std::int32_t expr, std::int32_t type) override {
        return compiler.CompileValue(expr, type);
    }
    std::int32_t CompileExpr(std::int32_t expr) override { return compiler.CompileExpr(expr); }
    bool CheckHooks(std::uint32_t hooks, const std::string& name, bool changesWorld,
                    Span span) override {
        // The compiler takes the span second and the name third, so the arguments change places
        // here.
        return compiler.CheckHooks(hooks, span, name, changesWorld);
    }
    void Error(Span span, std::string message, std::string hint) override {
        compiler.Error(span, std::move(message), std::move(hint));
    }
    std::string TypeName(std::int32_t type) const override {
        return compiler.program.types.Name(type);
    }

private:
    Compiler& compiler;
};

}  // namespace

std::string Compiler::ApiHint(const std::string& space) const {
    return script::ApiHint(space, host.hostValues, host.hostFunctions);
}

std::int32_t Compiler::CompileHostCall(const Expr& call, const std::string& space,
                                       const std::string& folded) {
    Sink sink(*this);
    // The current unit is dereferenced, so a unit must be set before a world call is compiled. The
    // binding needs it to turn argument indexes into spans.
    return script::CompileHostCall(sink, host, *unit, call, space, folded);
}

void Compiler::EmitHostDefault(const HostDefault& value, std::int32_t type, Span span) {
    Sink sink(*this);
    script::EmitHostDefault(sink, value, type, span);
}

// The order of the passes matters. Record and enum names go in before a field type or default is
// read, so a field may name a record listed further down and a default may name an enum value.
// Functions go in before world values, whose keys are checked against both. A refused entry is
// reported and skipped, and loading goes on.
void Compiler::Prelude() {
    if (api == nullptr) return;
    // Needs at least one unit. Type texts from the table are parsed and resolved against this
    // unit, and faults are shown at its start, since the table has no source text of its own.
    Unit& first = units[0];
    const SourceFile& file = first.file;
    auto resolve = [this, &first](std::int32_t node) { return ResolveType(first, node); };
    auto apiType = [&](const std::string& text, const std::string& subject) {
        return ApiType(text, subject, first, diagnostics, resolve);
    };
    auto apiError = [&](const std::string& subject, const std::string& problem) {
        // Counted here as well as in the diagnostics, so Failed() turns true even when the list is
        // full and drops the entry.
        ++reported;
        ApiError(diagnostics, file, subject, problem);
    };

    for (const ApiRecord& record : api->records) {
        std::string folded = FoldName(record.name);
        // Names are compared folded, and records and enums share this map, so an enum cannot reuse
        // a record's name either.
        if (types.count(folded) != 0) {
            apiError(record.name, "esse registro duas vezes");
            continue;
        }
        RecordInfo info;
        info.name = record.name;
        program.records.push_back(std::move(info));
        auto index = static_cast<std::int32_t>(program.records.size() - 1);
        types[folded] = program.types.Record(index, record.name);
    }
    // Taken as the size of the whole list, so no other record may be in the program before this
    // point. Record indexes below this count belong to the host and have an entry in
    // recordDefaults.
    apiRecordCount = static_cast<std::int32_t>(program.records.size());

    for (const ApiEnum& e : api->enums) {
        std::string folded = FoldName(e.name);
        if (types.count(folded) != 0) {
            apiError(e.name, "esse nome duas vezes");
            continue;
        }
        EnumInfo info;
        info.name = e.name;
        // Every value is stored, even one refused below as a duplicate, so the remaining values
        // keep their table positions as numbers.
        for (const char* value : e.values) info.values.emplace_back(value);
        program.enums.push_back(std::move(info));
        auto index = static_cast<std::int32_t>(program.enums.size() - 1);
        types[folded] = program.types.Enum(index, e.name);
        for (std::size_t v = 0; v < e.values.size(); ++v) {
            std::string value = FoldName(e.values[v]);
            // One map serves all enums: a value name belongs to the first enum that lists it, and
            // a later enum using the same name is refused.
            if (enumValues.count(value) != 0) {
                apiError(e.values[v], "esse valor duas vezes");
                continue;
            }
            enumValues[value] = {index, static_cast<std::int32_t>(v)};
        }
    }

    recordDefaults.assign(static_cast<std::size_t>(apiRecordCount), {});
    // Host records were appended in table order, skipping refused duplicates;
    // walk the table again to find each accepted record's own entry.
    std::size_t r = 0;
    for (const ApiRecord& record : api->records) {
        if (r >= static_cast<std::size_t>(apiRecordCount)) break;
        // For a table A, A, B the program holds A, B. The first A matches entry 0, the second is
        // compared with B and skipped, then B matches entry 1.
        if (program.records[r].name != record.name) continue;
        std::set<std::string> seen;
        for (const ApiParam& field : record.fields) {
            std::string subject = std::string(record.name) + "." + field.name;
            if (!seen.insert(FoldName(field.name)).second) {
                apiError(subject, "esse campo duas vezes");
                continue;
            }
            std::int32_t type = apiType(field.type, subject);
            RecordInfo& info = program.records[r];
            info.fieldNames.emplace_back(field.name);
            info.fieldTypes.push_back(type);
            // Pushed together with the field's name and type, so recordDefaults[r][i] belongs to
            // field i. A field without a default still takes a place.
            recordDefaults[r].push_back(ApiDefault(field.defaultText, type, program.types,
                                                   enumValues, subject, diagnostics, file));
        }
        ++r;
    }

    for (const ApiFunction& fn : api->functions) {
        std::string folded = FoldName(fn.name);
        // The last dot splits space from name, so "a.b.c" is function "c" in space "a.b".
        std::size_t dot = folded.rfind('.');
        if (dot == std::string::npos) {
            apiError(fn.name, "uma funcao sem agrupamento");
            continue;
        }
        if (host.hostFunctions.count(folded) != 0) {
            apiError(fn.name, "essa funcao duas vezes");
            continue;
        }
        script::ApiSpace(folded.substr(0, dot), host.spaces, host.spaceNames);
        // The index is taken before the signature is appended. Nothing between here and the
        // push_back may skip the entry, or this index would point at the next function's
        // signature.
        host.hostFunctions[folded] = static_cast<std::int32_t>(host.signatures.size());
        HostSignature signature;
        signature.id = fn.id;
        signature.result = apiType(fn.result, fn.name);
        signature.hooks = fn.hooks;
        signature.changesWorld = fn.writes != 0;
        bool optional = false;
        for (const ApiParam& param : fn.params) {
            std::int32_t type = apiType(param.type, fn.name);
            // Each parameter adds one element to parameterTypes, parameterNames and defaults, so
            // the three can be read with one index.
            signature.parameterTypes.push_back(type);
            signature.parameterNames.push_back(FoldName(param.name));
            std::string text = param.defaultText;
            if (!text.empty()) {
                optional = true;
                signature.defaults.push_back(
                    ApiDefault(text, type, program.types, enumValues, fn.name, diagnostics, file));
            } else {
                signature.defaults.emplace_back();
                // Required parameters must come first, because the call binding treats the first
                // `required` slots as mandatory. With parameters x, y, z where only z has a
                // default, required ends at 2.
                if (optional) {
                    apiError(fn.name, "um parametro sem padrao depois de um com padrao");
                } else {
                    ++signature.required;
                }
            }
        }
        host.signatures.push_back(std::move(signature));
    }

    for (const ApiNamespaceField& value : api->spaceFields) {
        std::string space = value.space;
        if (space.empty()) {
            apiError(value.name, "um campo sem agrupamento");
            continue;
        }
        std::string foldedSpace = FoldName(space);
        script::ApiSpace(foldedSpace, host.spaces, host.spaceNames);
        std::string key = foldedSpace + "." + FoldName(value.name);
        // Functions and values share one set of full names, so "space.name" cannot be both.
        if (host.hostValues.count(key) != 0 || host.hostFunctions.count(key) != 0) {
            apiError(key, "esse nome duas vezes");
            continue;
        }
        // This index also finds the value's type, id and hooks, which are appended together below.
        // Adding to one list alone would shift the others.
        host.hostValues[key] = static_cast<std::int32_t>(host.valueTypes.size());
        host.valueTypes.push_back(apiType(value.type, key));
        hostValueIds.push_back(value.id);
        hostValueHooks.push_back(value.hooks);
    }

    // Gives the input readings a name space even if no table entry mentions it. ApiSpace adds
    // nothing when the space is already there.
    if (HasInput()) script::ApiSpace("entrada", host.spaces, host.spaceNames);

    for (const ApiValueField& field : api->valueFields) {
        // The kind number is part of the key, so two kinds may each have a field of the same name.
        // Field "x" of kind 2 is stored as "2.x".
        std::string key = std::to_string(field.kind) + "." + FoldName(field.name);
        if (handleFields.count(key) != 0) {
            apiError(field.name, "esse campo duas vezes na mesma especie");
            continue;
        }
        handleFields[key] = static_cast<std::int32_t>(handleFieldTypes.size());
        handleFieldTypes.push_back(apiType(field.type, field.name));
        handleFieldIds.push_back(field.id);
        handleFieldHooks.push_back(field.hooks);
    }
}

}  // namespace quorin::core::script
