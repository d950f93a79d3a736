/*
 * Moves the estado globals of one machine into another, matching by name whatever the two programs
 * may number differently: globals, records, fields and enumeration members. MigrateState first
 * pairs the globals and compares their types without touching the target, then has Copier rebuild
 * each value in the target's heap, and only then puts the finished copies into the globals. Copier
 * works recursively and gives back what it built when a nested value fails, so a failed move
 * leaves the target's globals and random generator as they were.
 */
#include "core/script/migrate.h"

#include <optional>

namespace quorin::core::script {

namespace {

// The value of a global is at depth 0 and its elements at depth 1, so depth 64 is still copied and
// depth 65 fails. The limit also ends the recursion for a container that reaches itself.
constexpr int kMigrateMaxDepth = 64;

struct Copier {
    const Vm& from;
    Vm& to;
    std::string error;

    const Program& Old() const { return *from.program; }
    const Program& New() const { return *to.program; }

    // The copy in the new heap, or nothing with `error` set (possibly empty).
    std::optional<Value> Copy(const Value& value, int depth) {
        if (depth > kMigrateMaxDepth) {
            error = "um valor encaixado demais";
            return std::nullopt;
        }
        const Heap& old = from.heap;
        switch (value.kind) {
            case Kind::Texto:
                return Value::Ref(Kind::Texto, to.heap.NewText(old.objects[Index(value)].text));
            case Kind::Lista: {
                // Two references to one list become two separate lists, since no record of already
                // copied objects is kept.
                Value list = Value::Ref(Kind::Lista, to.heap.NewList());
                std::size_t n = old.objects[Index(value)].items.size();
                for (std::size_t i = 0; i < n; ++i) {
                    std::optional<Value> item = Copy(old.objects[Index(value)].items[i], depth + 1);
                    if (!item) {
                        to.heap.Drop(list);
                        return std::nullopt;
                    }
                    to.heap.objects[Index(list)].items.push_back(*item);
                }
                return list;
            }
            case Kind::Dicionario:
                return CopyDict(value, depth);
            case Kind::Record:
                return CopyRecord(value, depth);
            case Kind::Enum:
                return CopyEnum(value);
            default:
                return value;
        }
    }

    static std::size_t Index(const Value& v) { return static_cast<std::size_t>(v.ref); }

    std::optional<Value> CopyDict(const Value& value, int depth) {
        const Heap& old = from.heap;
        Value dict = Value::Ref(Kind::Dicionario, to.heap.NewDict());
        std::size_t n = old.objects[Index(value)].keys.size();
        for (std::size_t i = 0; i < n; ++i) {
            std::optional<Value> key = Copy(old.objects[Index(value)].keys[i], depth + 1);
            if (!key) {
                to.heap.Drop(dict);
                return std::nullopt;
            }
            std::optional<Value> item = Copy(old.objects[Index(value)].items[i], depth + 1);
            if (!item) {
                // The key is not in the dictionary yet, so dropping the dictionary would not reach
                // it.
                to.heap.Drop(*key);
                to.heap.Drop(dict);
                return std::nullopt;
            }
            // Renumbered enumeration keys may change order; the machine's
            // lookups stop at the first greater key, so keep them ascending.
            HeapObject& object = to.heap.objects[Index(dict)];
            // Searches from the end, so keys that kept their order are simply appended. If the
            // keys 0 and 1 become 1 and 0, the second compares below the first, the position falls
            // from 1 to 0 and the pair goes in front.
            std::size_t at = object.keys.size();
            while (at > 0 && CompareValues(to.heap, object.keys[at - 1], *key) > 0) --at;
            object.keys.insert(object.keys.begin() + static_cast<std::ptrdiff_t>(at), *key);
            object.items.insert(object.items.begin() + static_cast<std::ptrdiff_t>(at), *item);
        }
        return dict;
    }

    // Starts from a record filled by NewRecordValue and overwrites the fields that both programs
    // share by name and type. Fields that only the new program has keep what NewRecordValue gave
    // them; fields that only the old one has are left behind.
    std::optional<Value> CopyRecord(const Value& value, int depth) {
        const HeapObject& source = from.heap.objects[Index(value)];
        if (source.record < 0 || static_cast<std::size_t>(source.record) >= Old().records.size()) {
            error = "um registro que o programa antigo nao conhece";
            return std::nullopt;
        }
        const RecordInfo& oldRecord = Old().records[static_cast<std::size_t>(source.record)];
        std::int32_t target = -1;
        for (std::size_t r = 0; r < New().records.size(); ++r) {
            if (New().records[r].name == oldRecord.name) {
                target = static_cast<std::int32_t>(r);
                break;
            }
        }
        if (target < 0) {
            error = "o registro \"" + oldRecord.name + "\" saiu do script";
            return std::nullopt;
        }
        // A failed NewRecordValue may leave a fault in the new machine. It is cleared because the
        // failure is reported through error, but a fault that was there before the call is kept.
        bool hadFault = to.fault.failed;
        Value record;
        if (!to.NewRecordValue(target, record)) {
            if (!hadFault) to.fault = FaultInfo{};
            error = "nao consegui criar \"" + oldRecord.name + "\"";
            return std::nullopt;
        }
        const RecordInfo& newRecord = New().records[static_cast<std::size_t>(target)];
        for (std::size_t f = 0; f < oldRecord.fieldNames.size(); ++f) {
            std::size_t match = newRecord.fieldNames.size();
            for (std::size_t g = 0; g < newRecord.fieldNames.size(); ++g) {
                if (newRecord.fieldNames[g] == oldRecord.fieldNames[f]) {
                    match = g;
                    break;
                }
            }
            if (match == newRecord.fieldNames.size() || match >= newRecord.fieldTypes.size() ||
                f >= oldRecord.fieldTypes.size()) {
                continue;
            }
            // A field whose type changed keeps its default: the machine trusts
            // every field to hold a value of its declared type.
            if (Old().types.Name(oldRecord.fieldTypes[f]) !=
                New().types.Name(newRecord.fieldTypes[match])) {
                continue;
            }
            const std::vector<Value>& oldItems = from.heap.objects[Index(value)].items;
            if (f >= oldItems.size()) continue;
            std::optional<Value> field = Copy(oldItems[f], depth + 1);
            if (!field) {
                to.heap.Drop(record);
                return std::nullopt;
            }
            // Taken after Copy, which may add objects to the new heap and so make an earlier
            // reference stale. The replaced default is dropped last, once the slot holds the copy.
            Value& slot = to.heap.objects[Index(record)].items[match];
            Value old = slot;
            slot = *field;
            to.heap.Drop(old);
        }
        return record;
    }

    // The value packs the enumeration's index in the upper 32 bits and the member's index in the
    // lower 32, so 8589934593 is member 1 of enumeration 2. Both are looked up again by name and
    // may come out as different numbers.
    std::optional<Value> CopyEnum(const Value& value) {
        auto bits = static_cast<std::uint64_t>(value.integer);
        auto e = static_cast<std::uint32_t>(bits >> 32);
        auto m = static_cast<std::int32_t>(static_cast<std::uint32_t>(bits));
        if (value.integer < 0 || e >= Old().enums.size() || m < 0 ||
            static_cast<std::size_t>(m) >= Old().enums[e].values.size()) {
            // Numbers that name no member of the old program cannot be translated and pass through
            // unchanged.
            return value;
        }
        const EnumInfo& oldEnum = Old().enums[e];
        const std::string& member = oldEnum.values[static_cast<std::size_t>(m)];
        for (std::size_t n = 0; n < New().enums.size(); ++n) {
            const EnumInfo& candidate = New().enums[n];
            if (candidate.name != oldEnum.name || candidate.values.empty()) continue;
            for (std::size_t p = 0; p < candidate.values.size(); ++p) {
                if (candidate.values[p] == member) {
                    return Value::EnumOf(static_cast<std::int32_t>(n),
                                         static_cast<std::int32_t>(p));
                }
            }
            break;
        }
        error = "o valor \"" + member + "\" saiu da enumeracao \"" + oldEnum.name + "\"";
        return std::nullopt;
    }
};

struct Entry {
    std::string name;
    std::size_t index;
};

// Lists the estado globals in program order; the index serves for both the program's globals and
// the machine's.
std::vector<Entry> EstadoGlobals(const Program& program) {
    std::vector<Entry> out;
    for (std::size_t i = 0; i < program.globals.size(); ++i) {
        if (program.globals[i].category == GlobalCategory::Estado) {
            out.push_back({program.globals[i].name, i});
        }
    }
    return out;
}

}  // namespace

Migration MigrateState(const Vm& from, Vm& to) {
    Migration m;
    const Program& oldProgram = *from.program;
    const Program& newProgram = *to.program;
    std::vector<Entry> a = EstadoGlobals(oldProgram);
    std::vector<Entry> b = EstadoGlobals(newProgram);

    struct Pair {
        std::string name;
        std::size_t oldIndex;
        std::size_t newIndex;
    };
    std::vector<Pair> pairs;
    for (const Entry& entry : b) {
        const Entry* found = nullptr;
        for (const Entry& old : a) {
            if (old.name == entry.name) {
                found = &old;
                break;
            }
        }
        if (!found) {
            m.added.push_back(entry.name);
            continue;
        }
        std::string oldType = oldProgram.types.Name(oldProgram.globals[found->index].type);
        std::string newType = newProgram.types.Name(newProgram.globals[entry.index].type);
        // Type numbers belong to their own program, so the names are compared. A global pontos
        // that goes from inteiro to real is refused, and the message says it era inteiro e agora e
        // real.
        if (oldType != newType) {
            m.refused.push_back(entry.name);
            if (m.message.empty()) {
                m.message = "\"" + entry.name + "\" era " + oldType + " e agora e " + newType;
            }
            continue;
        }
        pairs.push_back({entry.name, found->index, entry.index});
    }
    for (const Entry& old : a) {
        bool kept = false;
        for (const Entry& entry : b) kept = kept || entry.name == old.name;
        if (kept) continue;
        m.refused.push_back(old.name);
        if (m.message.empty()) m.message = "\"" + old.name + "\" saiu do bloco estado";
    }
    if (!m.added.empty()) {
        if (m.message.empty()) m.message = "\"" + m.added.front() + "\" e nova no bloco estado";
        return m;
    }
    if (!m.refused.empty()) return m;

    // From here on the new heap grows, but the globals stay untouched until every copy exists.
    Copier copier{from, to, {}};
    std::vector<Value> copies;
    for (const Pair& pair : pairs) {
        copier.error.clear();
        std::optional<Value> copy =
            pair.oldIndex < from.globals.size() && pair.newIndex < to.globals.size()
                ? copier.Copy(from.globals[pair.oldIndex], 0)
                : std::nullopt;
        // An index without a slot in its machine's globals gives no copy and leaves error empty,
        // which selects the general message.
        if (!copy) {
            // No global holds these copies yet, so they would otherwise stay in the heap.
            for (const Value& made : copies) to.heap.Drop(made);
            m.refused.push_back(pair.name);
            m.message = copier.error.empty() ? "\"" + pair.name + "\" nao cabe no programa novo"
                                             : copier.error;
            return m;
        }
        copies.push_back(*copy);
    }
    // This loop has no failing path. Each copy's reference moves into its global, and the initial
    // value it replaces is dropped.
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        Value& slot = to.globals[pairs[i].newIndex];
        Value old = slot;
        slot = copies[i];
        to.heap.Drop(old);
        m.carried.push_back(pairs[i].name);
    }
    // With both parts of the generator copied, the new machine continues the old one's random
    // sequence instead of starting its own.
    to.randomState = from.randomState;
    to.randomIncrement = from.randomIncrement;
    m.ok = true;
    return m;
}

}  // namespace quorin::core::script
