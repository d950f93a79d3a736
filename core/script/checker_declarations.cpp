// Declarations: the script's records and enumerations, the written types,
// the globals with their categories and published fields, the events, and
// the six reserved functions the engine calls by name.

#include "core/script/compiler_internal.h"

namespace quorin::core::script {

namespace {

// Turns the parsed declarations of all units into the program's tables of types, globals and
// events, and ties script functions to the engine's fixed entry points. Type names are registered
// in one pass and record fields resolved in a second, so a field may name a record declared
// further down or in another unit. Globals follow, because their name check reads the type and
// enumeration tables and the self-containment check reads the resolved fields. Type id 0 stands
// for "no usable type" and passes the later publishing check without a second message.
struct ReservedRow {
    const char* name;
    // Given as the hint when a script declares the name with other types. Nothing derives it from
    // params and result, so the three must be kept in agreement by hand.
    const char* signature;
    std::vector<const char*> params;
    const char* result;
    bool pure;
    // Selects the writable mask and the hook bit in ReservedPermits; atualizar_mapa is the one row
    // that sets it.
    bool editsMap;
};

// A row's position is also its slot in program.reserved: pode_ficar sits at position 2 and fills
// reserved[2], so inserting or moving a row shifts the slots after it. Parameter and result texts
// are compared with what program.types.Name returns and must be spelled exactly that way.
const std::vector<ReservedRow>& ReservedRows() {
    static const std::vector<ReservedRow> rows = {
        {"relevo_base",
         "funcao relevo_base(x: real, z: real): real",
         {"real", "real"},
         "real",
         true,
         false},
        {"ajustar_material",
         "procedimento ajustar_material(x: real, z: real, camadas: lista de real)",
         {"real", "real", "lista de real"},
         "nada",
         true,
         false},
        {"pode_ficar",
         "funcao pode_ficar(x: real, z: real): logico",
         {"real", "real"},
         "logico",
         true,
         false},
        {"altura_do_corpo", "funcao altura_do_corpo(): real", {}, "real", true, false},
        {"atualizar_mapa", "funcao atualizar_mapa(): logico", {}, "logico", false, true},
        {"foco_do_jogador",
         "funcao foco_do_jogador(n: inteiro): vetor3",
         {"inteiro"},
         "vetor3",
         false,
         false},
    };
    return rows;
}

// Works on bytes, so an accented letter in UTF-8 fails because its bytes lie outside these ranges.
// "placar_2" passes, while "Placar" fails at its first character.
bool PublishedName(const std::string& name) {
    if (name.empty()) return false;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok) return false;
    }
    return true;
}

}  // namespace

// Records and enumerations share one table keyed by folded name. Within a unit the records go in
// first, so a clash between the two kinds is reported at the enumeration.
void Compiler::CollectTypes() {
    for (Unit& u : units) {
        for (const RecordDecl& record : u.records) {
            std::string folded = FoldName(record.name);
            if (types.count(folded) != 0) {
                Error(u, record.span, "ja existe um tipo chamado \"" + record.name + "\"", "");
                // Each declaration pushes one entry, refused ones included, because ResolveRecords
                // matches entries to declarations by counting. Without the -1 the next record's
                // fields would land in the wrong RecordInfo.
                recordOfDecl.push_back(-1);
                continue;
            }
            RecordInfo info;
            info.name = record.name;
            program.records.push_back(std::move(info));
            auto index = static_cast<std::int32_t>(program.records.size() - 1);
            recordOfDecl.push_back(index);
            types[folded] = program.types.Record(index, record.name);
        }
        for (const EnumDecl& decl : u.enums) {
            std::string folded = FoldName(decl.name);
            if (types.count(folded) != 0) {
                Error(u, decl.span, "ja existe um tipo chamado \"" + decl.name + "\"", "");
                continue;
            }
            EnumInfo info;
            info.name = decl.name;
            info.values = decl.members;
            program.enums.push_back(std::move(info));
            auto index = static_cast<std::int32_t>(program.enums.size() - 1);
            types[folded] = program.types.Enum(index, decl.name);
            for (std::size_t v = 0; v < decl.members.size(); ++v) {
                std::string value = FoldName(decl.members[v]);
                // Member names share a single key space across enumerations, so two enumerations
                // cannot both own a name. The first owner keeps it; the refused member still holds
                // its place in info.values, so the ordinals after it do not shift.
                if (enumValues.count(value) != 0) {
                    Span at = v < decl.memberSpans.size() ? decl.memberSpans[v] : decl.span;
                    Error(u, at,
                          "o nome \"" + decl.members[v] + "\" ja pertence a outra enumeracao", "");
                    continue;
                }
                enumValues[value] = {index, static_cast<std::int32_t>(v)};
            }
        }
    }
}

// Must walk units and records in the same order as CollectTypes. A repeated field is reported yet
// still appended, and an unresolved type is stored as 0, so fieldNames and fieldTypes stay
// parallel.
void Compiler::ResolveRecords() {
    std::size_t k = 0;
    for (Unit& u : units) {
        for (const RecordDecl& record : u.records) {
            if (k >= recordOfDecl.size()) return;
            // The counter advances before the skip, because a refused declaration uses up its own
            // entry too.
            std::int32_t index = recordOfDecl[k++];
            if (index < 0) continue;
            std::set<std::string> seen;
            for (const VarDecl& field : record.fields) {
                if (!seen.insert(FoldName(field.name)).second) {
                    Error(u, field.span,
                          "o registro \"" + record.name + "\" ja tem um campo chamado \"" +
                              field.name + "\"",
                          "");
                }
                std::int32_t type = ResolveType(u, field.type);
                RecordInfo& info = program.records[static_cast<std::size_t>(index)];
                info.fieldNames.push_back(field.name);
                info.fieldTypes.push_back(type);
            }
        }
    }
}

// Maps a written type to its id in the type pool, or to 0 when the reference is absent or the type
// cannot be built. The ids 2 to 11 are fixed places for the built-in types, and other methods
// compare against them as bare numbers, for instance 2 for inteiro and 3 for real.
std::int32_t Compiler::ResolveType(const Unit& u, std::int32_t ref) {
    if (ref < 0 || static_cast<std::size_t>(ref) >= u.types.size()) return 0;
    const TypeRef& type = u.types[static_cast<std::size_t>(ref)];
    switch (type.kind) {
        case Tok::Name: {
            auto found = types.find(FoldName(type.name));
            if (found != types.end()) return found->second;
            Error(u, type.span, "o tipo \"" + type.name + "\" nao foi declarado",
                  "declare um \"registro\" ou uma \"enumeracao\" com esse nome");
            return 0;
        }
        case Tok::Inteiro:
            return 2;
        case Tok::Real:
            return 3;
        case Tok::Logico:
            return 4;
        case Tok::Texto:
            return 5;
        case Tok::Vetor2:
            return 6;
        case Tok::Vetor3:
            return 7;
        case Tok::Cor:
            return 8;
        case Tok::Objeto:
            return 9;
        case Tok::Corpo:
            return 10;
        case Tok::Som:
            return 11;
        case Tok::Lista: {
            // Children come before parents in the pools, so the walk always ends;
            // the depth guard keeps a hand-made unit from exhausting the stack.
            if (type.first >= ref || !Enter(type.span)) return 0;
            std::int32_t element = ResolveType(u, type.first);
            Leave();
            // A failed element makes the whole list 0, so callers have a single value to test
            // however deep the failure was.
            return element == 0 ? 0 : program.types.List(element);
        }
        case Tok::Dicionario: {
            if (type.first >= ref || type.second >= ref || !Enter(type.span)) return 0;
            // Here second is the key and first the value. Both are resolved before either is
            // tested, so two undeclared names bring two messages.
            std::int32_t key = ResolveType(u, type.second);
            std::int32_t value = ResolveType(u, type.first);
            // Balances the successful Enter above, and therefore comes before the early returns
            // below.
            Leave();
            if (key == 0 || value == 0) return 0;
            if (!program.types.Comparable(key)) {
                Error(u, type.span,
                      "a chave de um dicionario tem de ser comparavel, e " +
                          program.types.Name(key) + " nao e",
                      "servem inteiro, real, logico, texto, uma enumeracao, objeto, corpo e som");
                return 0;
            }
            return program.types.Dict(key, value);
        }
        default:
            return 0;
    }
}

// Depth-first search for target among the records nested by value inside record. The level limit
// answers true, so nesting that reaches level 65 is treated as containment and the recursion stays
// bounded.
bool Compiler::RecordContains(std::int32_t record, std::int32_t target,
                              std::set<std::int32_t>& visited, int level) {
    if (level >= 65) return true;
    const RecordInfo& info = program.records[static_cast<std::size_t>(record)];
    for (std::int32_t fieldType : info.fieldTypes) {
        const TypeInfo& t = program.types.At(fieldType);
        // A list is not followed, which is what lets a record hold a list of itself.
        if (t.kind != Kind::Record) continue;
        std::int32_t b = t.decl;
        if (b == target) return true;
        if (b < 0 || static_cast<std::size_t>(b) >= program.records.size()) continue;
        // Marking a record before descending means one reached by two paths is expanded once, and
        // a cycle that does not pass through target still ends.
        if (visited.insert(b).second && RecordContains(b, target, visited, level + 1)) return true;
    }
    return false;
}

// The type and the name are judged separately, so one field can receive both messages. Type 0 is
// accepted here to keep an unresolved type from being reported again as unpublishable.
void Compiler::CheckPublished(const Unit& u, const std::string& name, Span span,
                              std::int32_t type) {
    Kind kind = program.types.At(type).kind;
    bool typeOk = type == 0 || kind == Kind::Inteiro || kind == Kind::Real ||
                  kind == Kind::Logico || kind == Kind::Vetor3;
    if (!typeOk) {
        Error(u, span, "um campo publico e logico, inteiro, real ou vetor3",
              "texto, lista e registro ainda nao vao para a rede");
    }
    if (!PublishedName(name)) {
        Error(u, span, "o nome de um campo publico e de letras minusculas sem acento, digitos e _",
              "e o nome que vai pela rede");
    }
}

// Globals, types and enumeration values share one namespace, so CollectTypes has to run first. A
// name clash drops the global, but a type error does not: it is registered with type 0 and later
// lookups still find it.
void Compiler::AddGlobal(const Unit& u, const VarDecl& decl, GlobalCategory category) {
    std::string folded = FoldName(decl.name);
    if (globalsByName.count(folded) != 0 || types.count(folded) != 0 ||
        enumValues.count(folded) != 0) {
        Error(u, decl.span, "ja existe algo chamado \"" + decl.name + "\"", "");
        return;
    }
    std::int32_t type = 0;
    if (decl.type >= 0) {
        type = ResolveType(u, decl.type);
    } else if (decl.value >= 0) {
        // Without a written type, a bare literal supplies it: an IntLit gives 2, inteiro. Anything
        // else, including a sign applied to a literal as a Unary node, must state its type.
        const Expr& value = u.exprs[static_cast<std::size_t>(decl.value)];
        switch (value.kind) {
            case ExprKind::IntLit:
                type = 2;
                break;
            case ExprKind::RealLit:
                type = 3;
                break;
            case ExprKind::LogicLit:
                type = 4;
                break;
            case ExprKind::TextLit:
                type = 5;
                break;
            default:
                Error(u, value.span, "esta constante precisa dizer o tipo",
                      "escreva \"constante NOME: tipo = valor\"");
                break;
        }
    } else {
        Error(u, decl.span, "esta declaracao precisa dizer o tipo", "");
    }
    if (decl.hasVisibility && decl.isPrivate) {
        Error(u, decl.span, "um campo privado e de um exemplar de comportamento com dono",
              "o estado do modulo e do jogo inteiro: para todos, use publico");
    }
    GlobalInfo info;
    info.name = decl.name;
    info.type = type;
    info.category = category;
    info.published = decl.hasVisibility;
    if (decl.hasVisibility) CheckPublished(u, decl.name, decl.span, type);
    program.globals.push_back(std::move(info));
    globalsByName[folded] = static_cast<std::int32_t>(program.globals.size() - 1);
}

void Compiler::CheckProgressExtension() {
    // The extension becomes part of the progress file's name next to the map,
    // so it may hold nothing that could reach another folder or file.
    const std::string& extension = units[0].module.progressExtension;
    bool ok = true;
    for (char c : extension) {
        ok = ok && ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_');
    }
    if (ok) return;
    Span at = units[0].module.keywordSpan;
    // The declaration keeps no span for the extension, so its quoted text is searched for in the
    // source. The added 2 covers both quotes: a six-character extension gets an eight-character
    // span. If the text is not found, the module keyword's span stands.
    std::size_t found = units[0].file.text.find("\"" + extension + "\"");
    if (found != std::string::npos) {
        at.begin = static_cast<std::uint32_t>(found);
        at.end = static_cast<std::uint32_t>(found + extension.size() + 2);
    }
    Error(units[0], at,
          "a extensao do arquivo de progresso \"" + extension +
              "\" so pode ter letras minusculas sem acento, digitos e _",
          "ela vira parte do nome do arquivo ao lado do mapa; por exemplo: progresso \"farol\"");
}

// The main unit's globals are entered before imported constants, so a name clash between them is
// reported at the import. The order of the calls also fixes each global's index in
// program.globals.
void Compiler::CollectGlobals() {
    const Section& module = units[0].module;
    for (const VarDecl& d : module.constants) AddGlobal(units[0], d, GlobalCategory::Constante);
    for (const VarDecl& d : module.state) AddGlobal(units[0], d, GlobalCategory::Estado);
    for (const VarDecl& d : module.visual) AddGlobal(units[0], d, GlobalCategory::Visual);
    for (const VarDecl& d : module.progress) AddGlobal(units[0], d, GlobalCategory::Progresso);
    for (const VarDecl& d : module.variables) {
        AddGlobal(units[0], d, GlobalCategory::DerivadoDoMapa);
    }
    program.progressExtension = module.progressExtension;
    CheckProgressExtension();

    for (std::size_t i = 1; i < units.size(); ++i) {
        const Unit& u = units[i];
        const Section& m = u.module;
        if (m.hasState || m.hasVisual || m.hasProgress || !m.hooks.empty() ||
            !m.variables.empty() || !u.behaviours.empty()) {
            Error(u, m.keywordSpan,
                  "um arquivo importado so pode trazer constantes, registros, enumeracoes, acoes "
                  "e funcoes",
                  "estado, ganchos e comportamentos moram no modulo que os usa");
        }
        // Runs even when the unit was refused just above, so its constants remain known to later
        // name lookups.
        for (const VarDecl& d : m.constants) AddGlobal(u, d, GlobalCategory::Constante);
    }

    std::set<std::string> seen;
    for (std::size_t i = 0; i < units.size(); ++i) {
        const Unit& u = units[i];
        for (const EventDecl& event : u.events) {
            if (i != 0) {
                Error(u, event.span, "um evento mora no modulo que o emite",
                      "declare \"evento " + event.name + "\" no script principal");
                continue;
            }
            if (!seen.insert(FoldName(event.name)).second) {
                Error(u, event.span, "ja existe um evento chamado \"" + event.name + "\"", "");
                continue;
            }
            // An event written without a type carries a real, id 3.
            std::int32_t type = event.type >= 0 ? ResolveType(u, event.type) : 3;
            CheckPublished(u, event.name, event.span, type);
            EventInfo info;
            info.name = event.name;
            info.type = type;
            // Appends straight to program.globals and leaves globalsByName alone, so these entries
            // are not found by name there. They are reached through the indexes kept in EventInfo.
            auto hidden = [&](const char* suffix, std::int32_t t, GlobalCategory category,
                              bool published) {
                GlobalInfo g;
                g.name = "evento." + event.name + "." + suffix;
                g.type = t;
                g.category = category;
                g.published = published;
                program.globals.push_back(std::move(g));
                return static_cast<std::int32_t>(program.globals.size() - 1);
            };
            // With five globals already present, the first event gets indexes 5, 6 and 7 for
            // count, value and seen. Count and value are published state; seen is visual and stays
            // unpublished.
            info.countGlobal = hidden("n", 2, GlobalCategory::Estado, true);
            info.valueGlobal = hidden("v", type, GlobalCategory::Estado, true);
            info.seenGlobal = hidden("visto", 2, GlobalCategory::Visual, false);
            program.events.push_back(std::move(info));
        }
    }

    // Needs the field types filled by ResolveRecords. If A has a field of type B and B one of type
    // A, both are reported: from A, the search enters B and finds A among its fields.
    for (std::size_t i = 0; i < program.records.size(); ++i) {
        std::set<std::int32_t> visited;
        auto self = static_cast<std::int32_t>(i);
        for (std::int32_t fieldType : program.records[i].fieldTypes) {
            const TypeInfo& t = program.types.At(fieldType);
            if (t.kind != Kind::Record) continue;
            std::int32_t r = t.decl;
            bool contains = r == self;
            if (!contains && r >= 0 && static_cast<std::size_t>(r) < program.records.size() &&
                visited.insert(r).second) {
                contains = RecordContains(r, self, visited, 1);
            }
            if (contains) {
                Error(units[0], Span{},
                      "o registro \"" + program.records[i].name + "\" contem a si mesmo",
                      "ele pode conter uma \"lista de\" si mesmo, que comeca vazia");
                // One message per record is enough, even if several of its fields lead back to it.
                break;
            }
        }
    }
}

// Parameter and result types of the functions must already be resolved. Functions belonging to a
// behaviour are skipped and may use these names with other signatures.
void Compiler::CheckReserved() {
    const auto& rows = ReservedRows();
    for (const FunctionEntry& entry : functions) {
        if (entry.behaviour >= 0) continue;
        std::string folded = FoldName(entry.decl->name);
        for (std::size_t g = 0; g < rows.size(); ++g) {
            if (folded != rows[g].name) continue;
            bool ok = entry.params.size() == rows[g].params.size() &&
                      program.types.Name(entry.result) == rows[g].result;
            // Testing ok in the loop condition also guards the indexing: when the counts differ,
            // the row's shorter params vector is not read past its end.
            for (std::size_t p = 0; ok && p < entry.params.size(); ++p) {
                ok = program.types.Name(entry.params[p]) == rows[g].params[p];
            }
            if (ok) {
                program.reserved[g] = entry.index;
            } else {
                Error(*entry.unit, entry.decl->span,
                      "\"" + entry.decl->name +
                          "\" e uma funcao de nome reservado, e se escreve "
                          "assim",
                      rows[g].signature);
            }
            break;
        }
    }
}

// Matches by name alone, so a function with the wrong signature gets the same permits as a correct
// one; CheckReserved reports the signature.
void Compiler::ReservedPermits() {
    const auto& rows = ReservedRows();
    for (FunctionEntry& entry : functions) {
        if (entry.behaviour >= 0) continue;
        std::string folded = FoldName(entry.decl->name);
        for (const ReservedRow& row : rows) {
            if (folded != row.name) continue;
            // Resets the permits first, so that nothing set earlier survives beside the values
            // taken from the row.
            entry.permits = Permits{};
            entry.permits.writable = row.editsMap ? 0x1c : 0;
            entry.permits.pure = row.pure;
            entry.permits.known = true;
            entry.permits.hooks = row.editsMap ? MapUpgradeBit : 0;
            entry.fixed = true;
            break;
        }
    }
}

}  // namespace quorin::core::script
