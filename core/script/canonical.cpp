/*
 * Flattens script values into keyed records, so that two machines can be compared record by
 * record. WriteScriptState writes the program's identity and the random generator first, then
 * passes each estado global to WriteValue, which recurses through lists, dictionaries and records
 * and extends the key at each step. WriteScriptValue enters the same recursion for a single value.
 * Keys and their order are part of the output, so changing either makes equal states compare as
 * different.
 */
#include "core/script/canonical.h"

#include "core/foundation/sha256.h"
#include "core/script/number.h"

namespace quorin::core::script {

namespace {

constexpr int kMaxDepth = 64;

// The key carries the path to the value: a list "itens" holding 7 and 9 gives "itens.n" = 2,
// "itens[0]" = 7 and "itens[1]" = 9. Objects are followed by reference and written in full
// wherever they are met, so sharing between two places is not recorded. A ref must be a valid
// index into heap.objects, as it is used without a check.
void WriteValue(quorin::core::CanonicalWriter& w, const Program& program, const Heap& heap,
                const std::string& key, const Value& value, int depth) {
    // Depth starts at 0, so level 64 is still written and level 65 becomes the marker. This also
    // ends the recursion when a container holds itself.
    if (depth > kMaxDepth) {
        w.Text(key.c_str(), "<profundo>");
        return;
    }
    switch (value.kind) {
        case Kind::Inteiro:
        case Kind::Enum:
            w.I64(key.c_str(), value.integer);
            return;
        case Kind::Real:
            w.Float(key.c_str(), value.real);
            return;
        case Kind::Logico:
            w.Bool(key.c_str(), value.logical != 0);
            return;
        case Kind::Texto:
            w.Text(key.c_str(), heap.objects[static_cast<std::size_t>(value.ref)].text);
            return;
        case Kind::Vetor2:
            w.Float((key + ".x").c_str(), value.vec[0]);
            // The second component is keyed ".z", not ".y": (3, 5) gives x = 3 and z = 5.
            w.Float((key + ".z").c_str(), value.vec[1]);
            return;
        case Kind::Vetor3:
            w.Float((key + ".x").c_str(), value.vec[0]);
            w.Float((key + ".y").c_str(), value.vec[1]);
            w.Float((key + ".z").c_str(), value.vec[2]);
            return;
        case Kind::Cor:
            w.Float((key + ".r").c_str(), value.vec[0]);
            w.Float((key + ".g").c_str(), value.vec[1]);
            w.Float((key + ".b").c_str(), value.vec[2]);
            w.Float((key + ".a").c_str(), value.vec[3]);
            return;
        case Kind::Objeto:
        case Kind::Corpo:
        case Kind::Som:
            w.U32(key.c_str(), value.handle);
            return;
        case Kind::Lista: {
            const HeapObject& list = heap.objects[static_cast<std::size_t>(value.ref)];
            // The count comes first so that an empty list still leaves a record.
            w.U32((key + ".n").c_str(), static_cast<std::uint32_t>(list.items.size()));
            for (std::size_t i = 0; i < list.items.size(); ++i) {
                WriteValue(w, program, heap,
                           key + "[" + IntegerToText(static_cast<std::int64_t>(i)) + "]",
                           list.items[i], depth + 1);
            }
            return;
        }
        case Kind::Dicionario: {
            const HeapObject& dict = heap.objects[static_cast<std::size_t>(value.ref)];
            w.U32((key + ".n").c_str(), static_cast<std::uint32_t>(dict.keys.size()));
            // Entries follow their stored order, so the same pairs stored in another order give
            // different records. The loop stops at the shorter of the two arrays, while the count
            // above is that of the keys.
            for (std::size_t i = 0; i < dict.keys.size() && i < dict.items.size(); ++i) {
                std::string at = key + "[" + IntegerToText(static_cast<std::int64_t>(i)) + "]";
                WriteValue(w, program, heap, at + ".chave", dict.keys[i], depth + 1);
                WriteValue(w, program, heap, at, dict.items[i], depth + 1);
            }
            return;
        }
        case Kind::Record: {
            const HeapObject& record = heap.objects[static_cast<std::size_t>(value.ref)];
            // An index outside the program's records gives null, and fields are then keyed by
            // position, such as ".0" and ".1".
            const RecordInfo* info = record.record >= 0 && static_cast<std::size_t>(record.record) <
                                                               program.records.size()
                                         ? &program.records[static_cast<std::size_t>(record.record)]
                                         : nullptr;
            for (std::size_t i = 0; i < record.items.size(); ++i) {
                std::string name = info && i < info->fieldNames.size()
                                       ? info->fieldNames[i]
                                       : IntegerToText(static_cast<std::int64_t>(i));
                WriteValue(w, program, heap, key + "." + name, record.items[i], depth + 1);
            }
            return;
        }
        default:
            // Any other kind still writes a zero, so its key does not vanish from the output.
            w.U8(key.c_str(), 0);
            return;
    }
}

}  // namespace

void WriteScriptState(const Vm& vm, quorin::core::CanonicalWriter& writer, const char* section) {
    const Program& program = *vm.program;
    if (section != nullptr) writer.Section(section);
    writer.U32("formato", 1);
    writer.Text("modulo", program.module);
    // The stored digest is used as it stands and not computed here, so it must be set beforehand.
    writer.Text("programa", quorin::core::ToHex(program.digest));
    // Without the generator's state, two machines with equal globals could match here and still
    // draw different numbers later.
    writer.U64("aleatorio_estado", vm.randomState);
    writer.U64("aleatorio_incremento", vm.randomIncrement);
    for (std::size_t i = 0; i < program.globals.size() && i < vm.globals.size(); ++i) {
        // Globals of other categories are skipped, so a difference in a visual or progresso value
        // does not show in these records.
        if (program.globals[i].category != GlobalCategory::Estado) continue;
        WriteValue(writer, program, vm.heap, program.globals[i].name, vm.globals[i], 0);
    }
}

void WriteScriptValue(quorin::core::CanonicalWriter& writer, const Program& program,
                      const Heap& heap, const std::string& key, const Value& value) {
    WriteValue(writer, program, heap, key, value, 0);
}

}  // namespace quorin::core::script
