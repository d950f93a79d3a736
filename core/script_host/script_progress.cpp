// Writing and reading the progress file's tagged value notation.

#include "core/script_host/script_progress.h"

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "core/script/number.h"

namespace quorin::core {

namespace qs = quorin::core::script;

namespace {

// Shared bound for the writer, the reader and Fits. A global's own value is depth 0 and each
// container adds one, so depths 0 to 64 are handled. At 65 the writer puts "n" while ReadValue and
// Fits fail, which keeps the recursion from running deeper. The three must go on using the same
// number.
constexpr int MaxDepth = 65;

// Length prefix in bytes, then the raw bytes: "a b" becomes "3:a b". Nothing is escaped, so a text
// may hold blanks, colons or line feeds, and the reader finds its end by counting alone.
std::string Sized(const std::string& text) {
    return qs::IntegerToText(static_cast<std::int64_t>(text.size())) + ":" + text;
}

void WriteReal(std::string& out, float value) {
    // Also false for NaN.
    bool finite = value >= -3.4028235e38f && value <= 3.4028235e38f;
    // Infinity and NaN are stored as zero, so a broken number does not come back into a later
    // game.
    out += finite ? qs::RealToText(value) : std::string("0");
}

// Appends one value in prefix form: a tag, then the payload, and for containers a count followed
// by that many values. A list of the integers 1 and 2 gives "L 2 i 1 i 2". There is no closing
// mark, so the counts must match what is really written. Each tag here needs its counterpart in
// ReadValue.
void WriteValue(std::string& out, const qs::Program& program, const qs::Heap& heap,
                const qs::Value& value, int depth) {
    if (depth == MaxDepth) {
        out += "n";
        return;
    }
    switch (value.kind) {
        case qs::Kind::Inteiro:
            out += "i " + qs::IntegerToText(value.integer);
            return;
        case qs::Kind::Real:
            out += "r ";
            WriteReal(out, value.real);
            return;
        case qs::Kind::Logico:
            out += value.logical != 0 ? "b 1" : "b 0";
            return;
        case qs::Kind::Texto:
            out += "t " + Sized(heap.objects[static_cast<std::size_t>(value.ref)].text);
            return;
        case qs::Kind::Vetor2:
        case qs::Kind::Vetor3:
        case qs::Kind::Cor: {
            // Number of components written after the tag. ReadValue derives the same 2, 3 or 4
            // from the tag, since no count is stored for vectors and colours.
            int n = value.kind == qs::Kind::Vetor2 ? 2 : value.kind == qs::Kind::Vetor3 ? 3 : 4;
            out += value.kind == qs::Kind::Vetor2   ? "v2"
                   : value.kind == qs::Kind::Vetor3 ? "v3"
                                                    : "c";
            for (int i = 0; i < n; ++i) {
                out += " ";
                WriteReal(out, value.vec[i]);
            }
            return;
        }
        case qs::Kind::Objeto:
            // Only the handle number is kept for the three handle kinds, nothing about what it
            // refers to.
            out += "o " + qs::IntegerToText(value.handle);
            return;
        case qs::Kind::Corpo:
            out += "p " + qs::IntegerToText(value.handle);
            return;
        case qs::Kind::Som:
            out += "s " + qs::IntegerToText(value.handle);
            return;
        case qs::Kind::Lista: {
            const qs::HeapObject& list = heap.objects[static_cast<std::size_t>(value.ref)];
            out += "L " + qs::IntegerToText(static_cast<std::int64_t>(list.items.size()));
            for (const qs::Value& item : list.items) {
                out += " ";
                WriteValue(out, program, heap, item, depth + 1);
            }
            return;
        }
        case qs::Kind::Dicionario: {
            const qs::HeapObject& dict = heap.objects[static_cast<std::size_t>(value.ref)];
            // Keys and values alternate: a dictionary from "a" to 5 gives "D 1 t 1:a i 5". The
            // count is that of the keys, and the reader expects a value after each of them.
            out += "D " + qs::IntegerToText(static_cast<std::int64_t>(dict.keys.size()));
            for (std::size_t i = 0; i < dict.keys.size() && i < dict.items.size(); ++i) {
                out += " ";
                WriteValue(out, program, heap, dict.keys[i], depth + 1);
                out += " ";
                WriteValue(out, program, heap, dict.items[i], depth + 1);
            }
            return;
        }
        case qs::Kind::Record: {
            const qs::HeapObject& record = heap.objects[static_cast<std::size_t>(value.ref)];
            std::string name;
            // The type goes out by name, not by index, so it can still be found in a program whose
            // records are declared in another order. An index outside the table gives the empty
            // name "0:".
            if (record.record >= 0 &&
                static_cast<std::size_t>(record.record) < program.records.size()) {
                name = program.records[static_cast<std::size_t>(record.record)].name;
            }
            out += "R " + Sized(name) + " " +
                   qs::IntegerToText(static_cast<std::int64_t>(record.items.size()));
            // The fields carry no names. They are written in slot order, and the reader puts them
            // back by position.
            for (const qs::Value& field : record.items) {
                out += " ";
                WriteValue(out, program, heap, field, depth + 1);
            }
            return;
        }
        case qs::Kind::Enum: {
            // An enum value packs two indexes in one integer: the enumeration in the high 32 bits
            // and the member in the low 32. Member 3 of enumeration 2 is 2 * 4294967296 + 3 =
            // 8589934595.
            auto word = static_cast<std::uint64_t>(value.integer);
            auto enumeration = static_cast<std::uint32_t>(word >> 32);
            auto member = static_cast<std::uint32_t>(word & 0xFFFFFFFFu);
            std::string enumName;
            std::string memberName;
            // Both indexes become names, so reordering the enumerations or their members between
            // two versions of a script does not change the meaning of a saved value.
            if (enumeration < program.enums.size()) {
                const qs::EnumInfo& info = program.enums[enumeration];
                enumName = info.name;
                if (member < info.values.size()) memberName = info.values[member];
            }
            out += "e " + Sized(enumName) + " " + Sized(memberName);
            return;
        }
        default:
            // Kinds without a tag of their own are written as "n", which reads back as a default
            // value.
            out += "n";
            return;
    }
}

// The line feed is left out on purpose: SkipSpace then never crosses into the next line, and an
// empty Word tells that the current line or the text has ended.
bool IsSpace(char c) { return c == '\t' || c == '\r' || c == ' '; }

// A cursor over the whole text. Each parsing method goes on from offset_, so the calls must follow
// the order in which the writer put the parts down.
class Reader {
public:
    explicit Reader(const std::string& text) : text_(text) {}

    bool AtEnd() const { return offset_ >= text_.size(); }

    void SkipSpace() {
        while (offset_ < text_.size() && IsSpace(text_[offset_])) ++offset_;
    }

    // A view into the text, which outlives the reader: tags and numbers are
    // only looked at, so no copy is made for each of them.
    std::string_view Word() {
        // Stops before the line feed without consuming it. At a line end it returns an empty view
        // however often it is called, and only SkipLine moves on.
        SkipSpace();
        std::size_t start = offset_;
        while (offset_ < text_.size() && !IsSpace(text_[offset_]) && text_[offset_] != '\n') {
            ++offset_;
        }
        return std::string_view(text_).substr(start, offset_ - start);
    }

    // Moves just past the next line feed, or to the end of the text when there is none, so a last
    // line without a line end also finishes the caller's loop.
    void SkipLine() {
        std::size_t lf = text_.find('\n', offset_);
        offset_ = lf == std::string::npos ? text_.size() : lf + 1;
    }

    // A signed decimal integer. A value outside 64 bits fails like a missing
    // digit does, with the offset back where the number began.
    bool Integer(std::int64_t& out, bool* negative = nullptr) {
        SkipSpace();
        std::size_t start = offset_;
        bool minus = false;
        if (offset_ < text_.size() && (text_[offset_] == '+' || text_[offset_] == '-')) {
            minus = text_[offset_] == '-';
            ++offset_;
        }
        // The negative range is one larger: 2^63 is allowed after a minus, 2^63 - 1 otherwise.
        const std::uint64_t limit =
            minus ? std::uint64_t{1} << 63
                  : static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
        std::uint64_t magnitude = 0;
        bool digits = false;
        while (offset_ < text_.size() && text_[offset_] >= '0' && text_[offset_] <= '9') {
            auto digit = static_cast<std::uint64_t>(text_[offset_] - '0');
            // Tests magnitude * 10 + digit > limit without computing it, since the product could
            // wrap. With the limit 9223372036854775807 and magnitude 922337203685477580, the digit
            // 7 gives a bound of 922337203685477580 and passes, while 8 gives 922337203685477579
            // and is refused.
            if (magnitude > (limit - digit) / 10) {
                offset_ = start;
                return false;
            }
            magnitude = magnitude * 10 + digit;
            digits = true;
            ++offset_;
        }
        // A sign alone is no number. On success the first character that is no digit stays unread,
        // and Sized relies on this to find its colon.
        if (!digits) {
            offset_ = start;
            return false;
        }
        if (minus) {
            // A magnitude of 2^63 has no positive counterpart in 64 signed bits, so the minimum is
            // assigned directly instead of by negation.
            out = magnitude == (std::uint64_t{1} << 63) ? std::numeric_limits<std::int64_t>::min()
                                                        : -static_cast<std::int64_t>(magnitude);
        } else {
            out = static_cast<std::int64_t>(magnitude);
        }
        if (negative) *negative = minus;
        return true;
    }

    // Reads what the writer's Sized produced. After the colon the bytes are taken as they are,
    // without skipping blanks, because they belong to the text: "3:a b" yields the three bytes "a
    // b".
    bool Sized(std::string& out) {
        std::int64_t count = 0;
        bool minus = false;
        if (!Integer(count, &minus)) return false;
        if ((minus && count > 0) || count < 0) return false;
        if (offset_ >= text_.size() || text_[offset_] != ':') return false;
        ++offset_;
        // Compared with the bytes that remain, not by adding to the offset, so a huge count cannot
        // wrap. Without this test substr would cut the text short and offset_ would run past the
        // end.
        if (static_cast<std::uint64_t>(count) > text_.size() - offset_) return false;
        out = text_.substr(offset_, static_cast<std::size_t>(count));
        offset_ += static_cast<std::size_t>(count);
        return true;
    }

    // Takes a whole word, so "1.5x" is handed to the parser as one token and not split. Unlike
    // Integer, a failure leaves the offset after the word.
    bool Real(float& out) {
        const std::string_view token = Word();
        if (token.empty()) return false;
        bool minus = token[0] == '-';
        std::string_view digits = minus ? token.substr(1) : token;
        // One "-" at most, and never "+": the writer puts neither elsewhere.
        if (digits.empty() || digits[0] == '+' || digits[0] == '-') return false;
        float value = 0.0f;
        if (!qs::ParseRealDigits(digits, value)) return false;
        // The sign is applied after parsing because the parser is given the digits only: "-2.5" is
        // parsed as "2.5" and then negated.
        out = minus ? -value : value;
        return true;
    }

private:
    // A reference, not a copy: a reader built on a temporary string would be left dangling.
    const std::string& text_;
    std::size_t offset_ = 0;
};

// Reads one value by its tag, the mirror of WriteValue, calling itself for what containers hold.
// It builds whatever the text describes; whether that suits the variable is decided later by Fits.
// On success the caller owns the value and must store or drop it. On failure out is untouched and
// the containers begun here have been dropped.
bool ReadValue(Reader& reader, qs::Vm& vm, const qs::Program& program, qs::Value& out, int depth) {
    if (depth == MaxDepth) return false;
    const std::string_view tag = reader.Word();
    qs::Heap& heap = vm.heap;
    if (tag == "n") {
        out = qs::Value();
        return true;
    }
    if (tag == "i" || tag == "b" || tag == "o" || tag == "p" || tag == "s") {
        std::int64_t number = 0;
        if (!reader.Integer(number)) return false;
        // Handles take the low 32 bits of the number, so "-1" would become 4294967295. An integer
        // value keeps all 64 bits.
        auto low = static_cast<std::uint32_t>(static_cast<std::uint64_t>(number));
        if (tag == "i") out = qs::Value::Integer(number);
        if (tag == "b") out = qs::Value::Logical(number != 0);
        if (tag == "o") out = qs::Value::Handle(qs::Kind::Objeto, low);
        if (tag == "p") out = qs::Value::Handle(qs::Kind::Corpo, low);
        if (tag == "s") out = qs::Value::Handle(qs::Kind::Som, low);
        return true;
    }
    if (tag == "r" || tag == "v2" || tag == "v3" || tag == "c") {
        int n = tag == "r" ? 1 : tag == "v2" ? 2 : tag == "v3" ? 3 : 4;
        // Components the tag does not have stay zero, so the same four-part call serves v2, v3 and
        // c.
        float parts[4] = {0, 0, 0, 0};
        for (int i = 0; i < n; ++i) {
            if (!reader.Real(parts[i])) return false;
        }
        if (tag == "r") {
            out = qs::Value::RealOf(parts[0]);
        } else {
            qs::Kind kind = tag == "v2"   ? qs::Kind::Vetor2
                            : tag == "v3" ? qs::Kind::Vetor3
                                          : qs::Kind::Cor;
            out = qs::Value::Vector(kind, parts[0], parts[1], parts[2], parts[3]);
        }
        return true;
    }
    if (tag == "t") {
        std::string text;
        if (!reader.Sized(text)) return false;
        out = qs::Value::Ref(qs::Kind::Texto, heap.NewText(std::move(text)));
        return true;
    }
    if (tag == "e") {
        std::string enumName;
        std::string memberName;
        if (!reader.Sized(enumName) || !reader.Sized(memberName)) return false;
        // Both names are turned back into the indexes of the running program. A member that no
        // longer exists fails the whole value, so the variable's line is reported as unreadable.
        for (std::size_t e = 0; e < program.enums.size(); ++e) {
            if (program.enums[e].name != enumName) continue;
            const auto& values = program.enums[e].values;
            for (std::size_t m = 0; m < values.size(); ++m) {
                if (values[m] == memberName) {
                    out = qs::Value::EnumOf(static_cast<std::int32_t>(e),
                                            static_cast<std::int32_t>(m));
                    return true;
                }
            }
        }
        return false;
    }
    if (tag == "L") {
        std::int64_t count = 0;
        if (!reader.Integer(count) || count < 0) return false;
        qs::Value list = qs::Value::Ref(qs::Kind::Lista, heap.NewList());
        // The count only bounds the loop and reserves nothing. A count larger than the line's
        // content ends at the first missing item, where the empty tag fails.
        for (std::int64_t i = 0; i < count; ++i) {
            qs::Value item;
            if (!ReadValue(reader, vm, program, item, depth + 1)) {
                // Items already read belong to the list, so dropping the list is enough.
                heap.Drop(list);
                return false;
            }
            // The list is looked up by index each time: reading the item may have added objects to
            // the heap, and a reference taken before it could be stale.
            heap.objects[static_cast<std::size_t>(list.ref)].items.push_back(item);
        }
        out = list;
        return true;
    }
    if (tag == "D") {
        std::int64_t count = 0;
        if (!reader.Integer(count) || count < 0) return false;
        qs::Value dict = qs::Value::Ref(qs::Kind::Dicionario, heap.NewDict());
        for (std::int64_t i = 0; i < count; ++i) {
            qs::Value key;
            if (!ReadValue(reader, vm, program, key, depth + 1)) {
                heap.Drop(dict);
                return false;
            }
            qs::Value value;
            if (!ReadValue(reader, vm, program, value, depth + 1)) {
                // The key is not in the dictionary yet, so it needs a drop of its own.
                heap.Drop(key);
                heap.Drop(dict);
                return false;
            }
            // The machine's own search stops where a walk from the first key
            // would, at once for a key written after the ones before it and
            // in logarithmic time for any other while the keys are in order.
            qs::HeapObject& object = heap.objects[static_cast<std::size_t>(dict.ref)];
            const qs::KeyPlace place = qs::SearchKeyPlaceFromLast(heap, object, key);
            // A repeated key keeps its place and takes the later value: "D 2 i 1 i 5 i 1 i 7" ends
            // as one entry, 1 to 7. The new key and the replaced value are then surplus and are
            // dropped.
            if (place.at < object.keys.size() && qs::SameValue(heap, object.keys[place.at], key)) {
                qs::Value old = object.items[place.at];
                object.items[place.at] = value;
                heap.Drop(old);
                heap.Drop(key);
            } else {
                qs::InsertKey(object, place.at, key, value, place.order);
            }
        }
        out = dict;
        return true;
    }
    if (tag == "R") {
        std::string typeName;
        if (!reader.Sized(typeName)) return false;
        std::int64_t count = 0;
        if (!reader.Integer(count) || count < 0) return false;
        std::int32_t type = -1;
        for (std::size_t r = 0; r < program.records.size(); ++r) {
            if (program.records[r].name == typeName) {
                type = static_cast<std::int32_t>(r);
                break;
            }
        }
        // A record type the program no longer has fails the value, since its fields would have no
        // declaration to go by.
        if (type < 0) return false;
        // The count comes from the file and must not decide an allocation.
        // A record of another size cannot fit its type anyway: its fields are
        // read and dropped, and the value stands as nada, which fits no
        // declared type, so the line reads as written with another type.
        if (static_cast<std::uint64_t>(count) !=
            program.records[static_cast<std::size_t>(type)].fieldTypes.size()) {
            for (std::int64_t i = 0; i < count; ++i) {
                qs::Value field;
                // Each field is fully parsed although it is thrown away, so that the reader stands
                // after the record and the values behind it in an outer container are read from
                // the right place.
                if (!ReadValue(reader, vm, program, field, depth + 1)) return false;
                heap.Drop(field);
            }
            out = qs::Value();
            return true;
        }
        qs::Value record = qs::Value::Ref(qs::Kind::Record,
                                          heap.NewRecord(type, static_cast<std::uint64_t>(count)));
        // Position decides which field a value goes to. Its type is not compared here but in Fits.
        for (std::int64_t i = 0; i < count; ++i) {
            qs::Value field;
            if (!ReadValue(reader, vm, program, field, depth + 1)) {
                heap.Drop(record);
                return false;
            }
            heap.objects[static_cast<std::size_t>(record.ref)].items[static_cast<std::size_t>(i)] =
                field;
        }
        out = record;
        return true;
    }
    // Reached for an unknown tag and for the empty one, meaning the line or the text ended where a
    // value was due.
    return false;
}

// Checks a finished value against a declared type, down through every element, key and field.
// ReadValue follows the file alone, so without this a list of texts could land in a variable
// declared as a list of integers. Kinds must be equal and nothing is converted: "i 3" does not fit
// a Real.
bool Fits(const qs::Program& program, const qs::Heap& heap, std::int32_t type,
          const qs::Value& value, int depth) {
    if (depth == MaxDepth) return false;
    const qs::TypeInfo& entry = program.types.At(type);
    if (entry.kind != value.kind) return false;
    switch (value.kind) {
        case qs::Kind::Lista: {
            const qs::HeapObject& list = heap.objects[static_cast<std::size_t>(value.ref)];
            for (const qs::Value& item : list.items) {
                if (!Fits(program, heap, entry.element, item, depth + 1)) return false;
            }
            return true;
        }
        case qs::Kind::Dicionario: {
            const qs::HeapObject& dict = heap.objects[static_cast<std::size_t>(value.ref)];
            for (std::size_t i = 0; i < dict.keys.size(); ++i) {
                if (!Fits(program, heap, entry.key, dict.keys[i], depth + 1)) return false;
                if (i >= dict.items.size() ||
                    !Fits(program, heap, entry.element, dict.items[i], depth + 1)) {
                    return false;
                }
            }
            return true;
        }
        case qs::Kind::Record: {
            const qs::HeapObject& record = heap.objects[static_cast<std::size_t>(value.ref)];
            // All records share one kind, so the declaration index must be compared as well to
            // tell one record type from another.
            if (entry.decl < 0 || entry.decl != record.record ||
                static_cast<std::size_t>(entry.decl) >= program.records.size()) {
                return false;
            }
            const qs::RecordInfo& info = program.records[static_cast<std::size_t>(entry.decl)];
            if (record.items.size() != info.fieldTypes.size()) return false;
            for (std::size_t i = 0; i < record.items.size(); ++i) {
                if (!Fits(program, heap, info.fieldTypes[i], record.items[i], depth + 1))
                    return false;
            }
            return true;
        }
        case qs::Kind::Enum: {
            if (entry.decl < 0 || static_cast<std::size_t>(entry.decl) >= program.enums.size())
                return false;
            // The high half must name the declared enumeration. The kind alone is the same for all
            // enumerations, and a member index valid in one may mean something else in another.
            auto word = static_cast<std::uint64_t>(value.integer);
            auto enumeration = static_cast<std::uint32_t>(word >> 32);
            auto member = static_cast<std::uint32_t>(word & 0xFFFFFFFFu);
            return enumeration == static_cast<std::uint32_t>(entry.decl) &&
                   member < program.enums[static_cast<std::size_t>(entry.decl)].values.size();
        }
        default:
            return true;
    }
}

std::string Quoted(const std::string& name) { return "o progresso \"" + name + "\""; }

}  // namespace

// Writes two header lines, then one "name value" line for each variable of the progress category:
// a variable moedas holding 12 gives "moedas i 12". The machine must have a program.
// ReadScriptProgress takes the name as one word, so a name must not contain blanks.
std::string WriteScriptProgress(const qs::Vm& machine) {
    const qs::Program& program = *machine.program;
    std::string out = "QUORINSCRIPT PROGRESSO 1\n";
    out += "modulo " + program.module + "\n";
    for (std::size_t i = 0; i < program.globals.size() && i < machine.globals.size(); ++i) {
        const qs::GlobalInfo& global = program.globals[i];
        if (global.category != qs::GlobalCategory::Progresso) continue;
        out += global.name + " ";
        WriteValue(out, program, machine.heap, machine.globals[i], 0);
        out += "\n";
    }
    return out;
}

// Checks the header first and touches no variable until it has passed. After that each line stands
// alone: a refused one adds a message, leaves its variable as it was, and reading goes on. If a
// name occurs twice, the later fitting line wins.
bool ReadScriptProgress(const std::string& text, qs::Vm& machine,
                        std::vector<std::string>& messages) {
    const qs::Program& program = *machine.program;
    Reader reader(text);
    if (reader.Word() != "QUORINSCRIPT" || reader.Word() != "PROGRESSO") return false;
    std::int64_t version = 0;
    if (!reader.Integer(version) || version != 1) return false;
    reader.SkipLine();
    if (reader.Word() != "modulo") return false;
    // The module name is read past and not compared, so variables are matched by their own names
    // even when the module has been renamed.
    reader.Word();
    reader.SkipLine();
    while (!reader.AtEnd()) {
        const std::string name(reader.Word());
        // A blank line, or blanks at the end of the text. SkipLine still advances, so the loop
        // cannot stall here.
        if (name.empty()) {
            reader.SkipLine();
            continue;
        }
        std::int64_t index = -1;
        for (std::size_t i = 0; i < program.globals.size(); ++i) {
            if (program.globals[i].category == qs::GlobalCategory::Progresso &&
                program.globals[i].name == name) {
                index = static_cast<std::int64_t>(i);
                break;
            }
        }
        qs::Value value;
        // The value is read even when the name is unknown. A text value can contain line feeds,
        // and only parsing it brings the reader to the true end of the entry before SkipLine.
        bool ok = ReadValue(reader, machine, program, value, 0);
        reader.SkipLine();
        if (!ok) {
            messages.push_back(Quoted(name) + " nao pode ser lido deste arquivo");
            continue;
        }
        if (index < 0) {
            // The value was built on the machine's heap, so every path that does not store it has
            // to drop it.
            machine.heap.Drop(value);
            messages.push_back(Quoted(name) + " nao existe mais neste script");
            continue;
        }
        const qs::GlobalInfo& global = program.globals[static_cast<std::size_t>(index)];
        if (!Fits(program, machine.heap, global.type, value, 0)) {
            machine.heap.Drop(value);
            messages.push_back(Quoted(name) +
                               " foi gravado com outro tipo, e ficou no valor inicial");
            continue;
        }
        if (static_cast<std::size_t>(index) < machine.globals.size()) {
            // The variable's previous value is released before the slot is overwritten, and the
            // slot then owns the new one.
            machine.heap.Drop(machine.globals[static_cast<std::size_t>(index)]);
            machine.globals[static_cast<std::size_t>(index)] = value;
        } else {
            machine.heap.Drop(value);
        }
    }
    return true;
}

// Must be applied to the finished text, and undone before reading, because the length prefixes
// count LF text: a value "a", LF, "b" is stored with length 3 but takes 4 bytes on disk.
std::string ProgressTextToDisk(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        // Every LF gets a CR, even one that already follows a CR. CR LF inside a value becomes CR
        // CR LF on disk, and ProgressTextFromDisk removes exactly one CR, so the value returns
        // unchanged.
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

std::string ProgressTextFromDisk(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Only a CR directly before an LF is removed. A lone CR is content and stays, since
        // dropping it would upset the length of the text around it.
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
        out += bytes[i];
    }
    return out;
}

}  // namespace quorin::core
