/*
 * Writes a script machine's state as one flat byte sequence and reads it back under strict checks.
 * Capture lays out a header, the heap, the free list and three value lists, and Decode must read
 * them in exactly that order. Decoding fills a separate structure first, then checks references,
 * shapes, counts and types in turn, each pass relying on the ones before it. Restore moves that
 * structure into the machine after all of them succeed, while Validate hands over at most the
 * instances. Values refer to heap objects by index, so the position of each object is part of the
 * format.
 */
#include "core/script/snapshot.h"

#include <cstring>
#include <utility>

#include "core/script/number.h"

namespace quorin::core::script {

namespace {

constexpr char kMagic[8] = {'Q', 'R', 'N', 'V', 'M', 'S', 'N', 'P'};
// Decode accepts this number alone, so a change in the byte layout needs a new one; otherwise
// older bytes would be read under the wrong layout.
constexpr std::uint32_t kVersion = 1;
// Upper limit for one object's text in bytes, 67,108,864, applied on decoding on top of the check
// against the bytes left.
constexpr std::uint32_t kMaxText = 0x4000000;
// The size of an object with no text, items or keys: 1 byte of kind, then 4 each for references,
// record, version, text length, item count and key count, 1 + 6 * 4 = 25. It must follow any
// change to the object layout.
constexpr std::size_t kMinObjectBytes = 25;

// Appends to a vector owned by the caller, which must outlive the writer. Integers go out lowest
// byte first, whatever the machine's own byte order.
class SnapshotWriter {
public:
    explicit SnapshotWriter(std::vector<std::uint8_t>& out) : bytes(out) {}
    void U8(std::uint8_t v) { bytes.push_back(v); }
    // 0x01020304 is written as 04 03 02 01.
    void U32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void U64(std::uint64_t v) {
        for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void Raw(const void* data, std::size_t size) {
        const auto* p = static_cast<const std::uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + size);
    }
    // One byte of kind, then a payload whose size depends on the kind. The case numbers must stay
    // in step with Reader::Val, or each later value would be read from the wrong place. Kinds that
    // fall to the default are the tag byte alone.
    void Val(const Value& v) {
        U8(static_cast<std::uint8_t>(v.kind));
        switch (static_cast<int>(v.kind)) {
            case 2:
            case 15:
                U64(static_cast<std::uint64_t>(v.integer));
                break;
            case 3: {
                std::uint32_t bits;
                // Copies the bit pattern rather than converting the number, so negative zero and
                // NaN payloads survive the round trip.
                std::memcpy(&bits, &v.real, 4);
                U32(bits);
                break;
            }
            case 4:
                U8(v.logical);
                break;
            case 5:
            case 12:
            case 13:
            case 14:
                U32(static_cast<std::uint32_t>(v.ref));
                break;
            case 6:
            case 7:
            case 8:
                Raw(v.vec, 16);
                break;
            case 9:
            case 10:
            case 11:
                U32(v.handle);
                break;
            default:
                break;
        }
    }
    void List(const std::vector<Value>& values) {
        U32(static_cast<std::uint32_t>(values.size()));
        for (const Value& v : values) Val(v);
    }

    std::vector<std::uint8_t>& bytes;
};

// A cursor over borrowed bytes. Each read tests the space left before touching the data and
// reports a shortage by returning false, so calls can be chained with || and stop at the first
// failure.
class Reader {
public:
    explicit Reader(const std::vector<std::uint8_t>& in) : bytes(in) {}
    std::size_t Left() const { return bytes.size() - at; }
    bool U8(std::uint8_t& v) {
        if (Left() < 1) return false;
        v = bytes[at++];
        return true;
    }
    bool U32(std::uint32_t& v) {
        if (Left() < 4) return false;
        v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(bytes[at++]) << (8 * i);
        return true;
    }
    bool I32(std::int32_t& v) {
        std::uint32_t u;
        if (!U32(u)) return false;
        // Brings back the negative numbers that were written as unsigned: 0xFFFFFFFF becomes -1.
        v = static_cast<std::int32_t>(u);
        return true;
    }
    bool U64(std::uint64_t& v) {
        if (Left() < 8) return false;
        v = 0;
        for (int i = 0; i < 8; ++i) v |= static_cast<std::uint64_t>(bytes[at++]) << (8 * i);
        return true;
    }
    bool Raw(void* out, std::size_t size) {
        if (Left() < size) return false;
        // An empty vector may give a null data pointer, which memcpy must not receive even for
        // zero bytes.
        if (size) std::memcpy(out, bytes.data() + at, size);
        at += size;
        return true;
    }
    bool Val(Value& v) {
        std::uint8_t kind;
        // The range is tested before the cast to Kind, so a tag above 16 never becomes a value.
        if (!U8(kind) || kind > 16) return false;
        // Clears what the destination held, so that fields the kind does not use have their
        // defaults.
        v = Value();
        v.kind = static_cast<Kind>(kind);
        switch (kind) {
            case 2:
            case 15: {
                std::uint64_t u;
                if (!U64(u)) return false;
                v.integer = static_cast<std::int64_t>(u);
                return true;
            }
            case 3:
                return Raw(&v.real, 4);
            case 4:
                // A logical is stored as one byte, and anything other than 0 or 1 is refused.
                return U8(v.logical) && v.logical <= 1;
            case 5:
            case 12:
            case 13:
            case 14:
                return I32(v.ref);
            case 6:
            case 7:
            case 8:
                return Raw(v.vec, 16);
            case 9:
            case 10:
            case 11:
                return U32(v.handle);
            default:
                return true;
        }
    }
    bool List(std::vector<Value>& out) {
        std::uint32_t count;
        // Each value takes at least its tag byte, so a count above the bytes left cannot be true.
        // Testing it first keeps a false count, say four billion in a 100-byte snapshot, from
        // reaching the resize.
        if (!U32(count) || count > Left()) return false;
        out.resize(count);
        for (Value& v : out) {
            if (!Val(v)) return false;
        }
        return true;
    }

    const std::vector<std::uint8_t>& bytes;
    // Never passes `bytes.size()`, which keeps the subtraction in Left() from wrapping around.
    // Code that moves it directly must test the length first, as Decode does for texts.
    std::size_t at = 0;
};

bool Failed(std::string& error, std::string message) {
    error = std::move(message);
    return false;
}

// Values that are not references pass. A reference must lie inside the heap, point to a live
// object and agree with that object's kind, which lets the later passes index `objects` without
// testing again.
bool ValidRef(const VmSnapshot::Decoded& d, const Value& v) {
    if (!KindReference(v.kind)) return true;
    if (v.ref < 0 || static_cast<std::size_t>(v.ref) >= d.objects.size()) return false;
    const HeapObject& object = d.objects[static_cast<std::size_t>(v.ref)];
    return object.refs > 0 && object.kind == v.kind;
}

// Checks each live object's shape against its kind and, for records, against
// the program's declaration, so that no later instruction indexes past it.
bool ShapesHold(const Program& program, const VmSnapshot::Decoded& d) {
    for (const HeapObject& object : d.objects) {
        // A freed place is not checked for shape, since ValidRef refuses any reference to it.
        if (object.refs == 0) continue;
        switch (object.kind) {
            case Kind::Texto:
                if (!object.items.empty() || !object.keys.empty()) return false;
                break;
            case Kind::Lista:
                if (!object.keys.empty() || !object.text.empty()) return false;
                break;
            case Kind::Dicionario:
                if (object.keys.size() != object.items.size() || !object.text.empty()) return false;
                break;
            // Whatever is not a text, list or dictionary is treated as a record, and its
            // declaration index is tested before use.
            default: {
                if (object.record < 0 ||
                    static_cast<std::size_t>(object.record) >= program.records.size()) {
                    return false;
                }
                const RecordInfo& info = program.records[static_cast<std::size_t>(object.record)];
                // One item for each declared field. TypesHold relies on this when it pairs item f
                // with field type f.
                if (object.items.size() != info.fieldTypes.size() || !object.keys.empty() ||
                    !object.text.empty()) {
                    return false;
                }
                break;
            }
        }
    }
    return true;
}

// The written counts must equal the references the snapshot itself holds.
bool CountsHold(const VmSnapshot::Decoded& d) {
    // Counted afresh and compared with the stored numbers. A text held by one global and twice by
    // the same list must have a count of 3; a lower one could free it while still in use, and a
    // higher one would keep it forever.
    std::vector<std::int64_t> found(d.objects.size(), 0);
    auto count = [&found](const Value& v) {
        // Indexes without a range test, so ValidRef must already have passed for these values.
        if (KindReference(v.kind)) ++found[static_cast<std::size_t>(v.ref)];
    };
    for (const HeapObject& object : d.objects) {
        if (object.refs == 0) continue;
        for (const Value& v : object.items) count(v);
        for (const Value& v : object.keys) count(v);
    }
    for (const Value& v : d.globals) count(v);
    for (const Value& v : d.texts) count(v);
    for (const Value& v : d.instances) count(v);
    for (std::size_t i = 0; i < d.objects.size(); ++i) {
        if (found[i] != d.objects[i].refs) return false;
    }
    return true;
}

// Every value reachable from a global, text or instance has the kind that the
// program declares for its place; an object met under two types is refused.
bool TypesHold(const Program& program, const VmSnapshot::Decoded& d) {
    const TypeTable& types = program.types;
    // For each object, 0 until it is visited, then the mark of the type it was met under. Table
    // types are stored plus one so that type 0 differs from "not visited".
    std::vector<std::int32_t> seen(d.objects.size(), 0);
    std::vector<std::pair<Value, std::int32_t>> work;
    for (std::size_t i = 0; i < d.globals.size() && i < program.globals.size(); ++i) {
        work.emplace_back(d.globals[i], program.globals[i].type);
    }
    for (const Value& text : d.texts) {
        if (text.kind != Kind::Texto) return false;
    }
    for (const Value& instance : d.instances) {
        if (instance.kind != Kind::Record) continue;
        const HeapObject& object = d.objects[static_cast<std::size_t>(instance.ref)];
        work.emplace_back(instance, types.entries.size() > 0 ? -1 - object.record : 0);
    }
    while (!work.empty()) {
        // A copy, because the next line removes the element.
        auto [value, type] = work.back();
        work.pop_back();
        std::int32_t record = -1;
        if (type < 0) {
            record = -1 - type;  // an instance: typed by its own record
        } else {
            const TypeInfo& info = types.At(type);
            if (value.kind != info.kind) return false;
            if (info.kind == Kind::Enum) {
                // The upper 32 bits of an enum value hold its declaration index. With declaration
                // 2, the value 2 * 2^32 + 1 = 8589934593 shifts down to 2 and passes.
                auto e = static_cast<std::uint64_t>(value.integer) >> 32;
                if (static_cast<std::int64_t>(e) != info.decl) return false;
            }
            // Plain values and texts hold nothing further to type. They leave before the marking,
            // so one text may be shared by places of different types.
            if (!KindReference(info.kind) || info.kind == Kind::Texto) continue;
            if (info.kind == Kind::Record) record = info.decl;
        }
        auto index = static_cast<std::size_t>(value.ref);
        const HeapObject& object = d.objects[index];
        std::int32_t mark = type < 0 ? type : type + 1;
        // The same object can be reached as an instance and through a field with a record type. If
        // record 3 is table entry 7, both routes give the mark 8 and agree; with the negative mark
        // kept, the second visit would be refused. A record without an entry keeps its negative
        // mark, which no table type can equal.
        if (type < 0) {
            // Instances are typed by record; mark them with that record's type when known.
            for (std::size_t t = 0; t < types.entries.size(); ++t) {
                if (types.entries[t].kind == Kind::Record && types.entries[t].decl == record) {
                    mark = static_cast<std::int32_t>(t) + 1;
                    break;
                }
            }
        }
        // Already walked under this type. This also ends the walk on objects that refer back to
        // themselves.
        if (seen[index] == mark) continue;
        if (seen[index] != 0) return false;
        seen[index] = mark;
        if (record >= 0) {
            // Must hold before the field types are used, since the item count was checked against
            // the object's own record.
            if (object.record != record) return false;
            const RecordInfo& info = program.records[static_cast<std::size_t>(record)];
            for (std::size_t f = 0; f < object.items.size(); ++f) {
                work.emplace_back(object.items[f], info.fieldTypes[f]);
            }
        } else {
            const TypeInfo& info = types.At(type);
            for (const Value& item : object.items) work.emplace_back(item, info.element);
            // Does nothing for lists, whose keys ShapesHold has required to be empty.
            for (const Value& key : object.keys) work.emplace_back(key, info.key);
        }
    }
    return true;
}

}  // namespace

bool VmSnapshot::Capture(const Vm& vm, const std::vector<Value>& instances,
                         std::vector<std::uint8_t>& out, std::string& error) {
    // Tested before `out` is cleared, so a refusal leaves the caller's earlier bytes intact. The
    // format has no place for stack or frames.
    if (!vm.stack.empty() || !vm.frames.empty()) {
        return Failed(error, "a maquina esta no meio de uma chamada: o snapshot e entre ticks");
    }
    out.clear();
    SnapshotWriter w(out);
    w.Raw(kMagic, 8);
    w.U32(kVersion);
    w.Raw(vm.program->digest.data(), 32);
    w.U8(vm.started ? 1 : 0);
    w.U64(vm.randomState);
    w.U64(vm.randomIncrement);
    w.U32(static_cast<std::uint32_t>(vm.heap.objects.size()));
    // Freed places are written too. Leaving them out would shift the later objects, and references
    // to them would point elsewhere.
    for (const HeapObject& object : vm.heap.objects) {
        w.U8(static_cast<std::uint8_t>(object.kind));
        w.U32(static_cast<std::uint32_t>(object.refs));
        w.U32(static_cast<std::uint32_t>(object.record));
        w.U32(object.version);
        w.U32(static_cast<std::uint32_t>(object.text.size()));
        w.Raw(object.text.data(), object.text.size());
        w.List(object.items);
        w.List(object.keys);
    }
    w.U32(static_cast<std::uint32_t>(vm.heap.free.size()));
    // Kept in its stored order, so a restored heap has the same list and not merely the same set
    // of places.
    for (std::int32_t index : vm.heap.free) w.U32(static_cast<std::uint32_t>(index));
    w.U64(vm.heap.live);
    w.U64(vm.heap.taken);
    w.List(vm.globals);
    w.List(vm.texts);
    w.List(instances);
    return true;
}

// On failure `out` may be partly filled, so callers must drop it. The framing is read first, and
// the passes over the whole heap begin once all the lists are in memory.
bool VmSnapshot::Decode(const Vm& vm, const std::vector<std::uint8_t>& bytes, Decoded& out,
                        std::string& error) {
    Reader r(bytes);
    char magic[8];
    if (!r.Raw(magic, 8) || std::memcmp(magic, kMagic, 8) != 0) {
        return Failed(error, "nao e um snapshot de maquina do QuorinScript");
    }
    std::uint32_t version = 0;
    // A missing version counts as 0, which differs from the expected 1 and falls into the same
    // refusal below.
    if (!r.U32(version)) version = 0;
    if (version != kVersion) {
        return Failed(error, "snapshot de maquina versao " + IntegerToText(version) +
                                 "; esta engine le a " + IntegerToText(kVersion));
    }
    std::uint8_t digest[32];
    if (!r.Raw(digest, 32)) return Failed(error, "o snapshot de maquina esta truncado");
    // Record, type and global indexes have meaning only within one program, so this comes before
    // any of them is used.
    if (std::memcmp(digest, vm.program->digest.data(), 32) != 0) {
        return Failed(error, "o snapshot e de outro programa (o resumo do bytecode nao e o deste)");
    }
    const char* heapTruncated = "o heap do snapshot esta truncado ou grande demais";
    std::uint8_t started;
    std::uint32_t objectCount;
    // The object count is limited by the smallest size an object can have: with 1000 bytes left,
    // at most 1000 / 25 = 40 objects are allocated.
    if (!r.U8(started) || started > 1 || !r.U64(out.randomState) || !r.U64(out.randomIncrement) ||
        !r.U32(objectCount) || objectCount > r.Left() / kMinObjectBytes) {
        return Failed(error, heapTruncated);
    }
    out.started = started == 1;
    out.objects.assign(objectCount, HeapObject{});
    for (HeapObject& object : out.objects) {
        // A kind that cannot be read becomes 0, which the next test refuses.
        std::uint8_t kind = 0;
        if (!r.U8(kind)) kind = 0;
        if (kind != 5 && kind != 12 && kind != 13 && kind != 14) {
            return Failed(error, "um objeto do heap tem especie " + IntegerToText(kind) +
                                     ", que o heap nao guarda");
        }
        object.kind = static_cast<Kind>(kind);
        std::uint32_t length;
        if (!r.I32(object.refs) || !r.I32(object.record) || !r.U32(object.version) ||
            !r.U32(length) || length > kMaxText || length > r.Left()) {
            return Failed(error, "um objeto do heap esta truncado");
        }
        // Takes the text straight from the buffer, so the cursor has to be moved by hand; the
        // length was tested against the bytes left just above.
        object.text.assign(reinterpret_cast<const char*>(bytes.data() + r.at), length);
        r.at += length;
        if (!r.List(object.items) || !r.List(object.keys) || object.refs < 0) {
            return Failed(error, "um objeto do heap esta truncado");
        }
    }
    std::uint32_t freeCount;
    if (!r.U32(freeCount) || freeCount > objectCount) {
        return Failed(error, "os lugares livres do heap nao cabem nele");
    }
    std::vector<std::uint8_t> isFree(objectCount, 0);
    out.free.resize(freeCount);
    for (std::int32_t& index : out.free) {
        // The order matters: the range tests come before the index is used. A place listed twice
        // is refused, as is one whose object still has references.
        if (!r.I32(index) || index < 0 || static_cast<std::uint32_t>(index) >= objectCount ||
            isFree[static_cast<std::size_t>(index)] ||
            out.objects[static_cast<std::size_t>(index)].refs != 0) {
            return Failed(error, "um lugar livre do heap nao e um objeto livre");
        }
        isFree[static_cast<std::size_t>(index)] = 1;
    }
    // Ten objects with three free places must give seven live ones. The subtraction cannot wrap,
    // because the free count was limited to the object count.
    if (!r.U64(out.live) || !r.U64(out.taken) ||
        out.live != static_cast<std::uint64_t>(objectCount) - freeCount) {
        return Failed(error, "os vivos e os livres do heap nao somam os objetos");
    }
    // Bytes left over after the last list are an error too, so the snapshot must end exactly here.
    if (!r.List(out.globals) || !r.List(out.texts) || !r.List(out.instances) || r.Left() != 0) {
        return Failed(error, "as globais do snapshot estao truncadas ou ha bytes a mais");
    }
    // Restore replaces both lists whole, so their sizes must match those the machine already has.
    if (out.globals.size() != vm.globals.size() || out.texts.size() != vm.texts.size()) {
        return Failed(error, "o snapshot nao tem as globais e os textos deste programa");
    }
    // References are checked once all objects are read, since an object may refer to one stored
    // after it.
    for (const HeapObject& object : out.objects) {
        if (object.refs == 0) continue;
        for (const Value& v : object.items) {
            if (!ValidRef(out, v)) {
                return Failed(error,
                              "uma lista ou registro do heap aponta para um lugar que nao vale");
            }
        }
        for (const Value& v : object.keys) {
            if (!ValidRef(out, v)) {
                return Failed(error, "um dicionario do heap aponta para um lugar que nao vale");
            }
        }
    }
    for (const std::vector<Value>* list : {&out.globals, &out.texts, &out.instances}) {
        for (const Value& v : *list) {
            if (!ValidRef(out, v)) {
                return Failed(
                    error, "uma global ou um exemplar aponta para um lugar do heap que nao vale");
            }
        }
    }
    // A live object with zero references would never be freed, and the free
    // list must cover every object whose count is 0.
    for (std::size_t i = 0; i < out.objects.size(); ++i) {
        if (out.objects[i].refs == 0 && !isFree[i]) {
            return Failed(error, "um lugar livre do heap nao e um objeto livre");
        }
    }
    // Must come before TypesHold, which indexes declared fields by item position.
    if (!ShapesHold(*vm.program, out)) {
        return Failed(error, "um objeto do heap tem uma forma que nao combina com a sua especie");
    }
    if (!CountsHold(out)) {
        return Failed(error,
                      "as contagens de referencias do heap nao batem com as referencias guardadas "
                      "nele");
    }
    if (!TypesHold(*vm.program, out)) {
        return Failed(error, "um valor do snapshot nao tem o tipo que o programa declara para ele");
    }
    return true;
}

// Runs the same decoding as Restore, so bytes accepted here are accepted there for the same
// program. With a refusal, `instances` is not touched.
bool VmSnapshot::Validate(const Vm& vm, const std::vector<std::uint8_t>& bytes,
                          std::vector<Value>* instances, std::string& error) {
    Decoded decoded;
    if (!Decode(vm, bytes, decoded, error)) return false;
    if (instances) *instances = std::move(decoded.instances);
    return true;
}

bool VmSnapshot::Restore(Vm& vm, const std::vector<std::uint8_t>& bytes,
                         std::vector<Value>& instances, std::string& error) {
    if (!vm.stack.empty() || !vm.frames.empty()) {
        return Failed(error, "a maquina esta no meio de uma chamada: a restauracao e entre ticks");
    }
    // Decoded into a local, so a refusal returns before the first assignment to the machine or to
    // `instances`.
    Decoded decoded;
    if (!Decode(vm, bytes, decoded, error)) return false;
    vm.heap.objects = std::move(decoded.objects);
    vm.heap.free = std::move(decoded.free);
    vm.heap.live = decoded.live;
    vm.heap.taken = decoded.taken;
    vm.globals = std::move(decoded.globals);
    vm.texts = std::move(decoded.texts);
    // The fault is not part of the snapshot; a machine restored after one starts with a fresh
    // record.
    vm.fault = FaultInfo{};
    vm.started = decoded.started;
    vm.randomState = decoded.randomState;
    vm.randomIncrement = decoded.randomIncrement;
    instances = std::move(decoded.instances);
    return true;
}

}  // namespace quorin::core::script
