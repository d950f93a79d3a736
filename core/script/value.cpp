/*
 * Implements the reference-counted heap and the operations that read values through it. Take hands
 * out a slot, reusing a freed one when it can, and Drop returns slots to the `free` list together
 * with buffers that the next Take may reuse. Objects are named by index, because `objects` may
 * move when it grows. Counting alone cannot free a container that reaches itself; such objects
 * stay until Clear. Comparison and text conversion take the heap as const and change no reference
 * count.
 */
#include "core/script/value.h"

#include <algorithm>
#include <cstring>

#include "core/script/number.h"

namespace quorin::core::script {

namespace {

// What a freed object still holds for reuse (its contents are always empty).
std::size_t StorageBytes(const HeapObject& object) {
    // A string's inline buffer is not storage of its own.
    const std::size_t text =
        object.text.capacity() > std::string().capacity() ? object.text.capacity() : 0;
    // `keySlots` is left out of the sum because Drop releases it before measuring.
    return text + (object.items.capacity() + object.keys.capacity()) * sizeof(Value);
}

}  // namespace

// Keeps `live` equal to the number of objects minus the number of free slots. Appending may
// reallocate `objects`, so a HeapObject reference obtained before a call to Take must not be used
// after it.
int Heap::Take(Kind kind) {
    ++live;
    ++taken;
    if (!free.empty()) {
        int index = free.back();
        free.pop_back();
        HeapObject& object = objects[static_cast<std::size_t>(index)];
        object.record = -1;
        object.version = 0;
        // Takes back what Drop added for this slot. Capacity does not change while a slot lies
        // free, and the min keeps the unsigned total from wrapping below zero.
        keptBytes -= std::min(keptBytes, StorageBytes(object));
        object.text.clear();
        object.items.clear();
        object.keys.clear();
        object.checkedKeys = HeapObject::NotChecked;
        object.orderedKeys = false;
        object.keySlots.clear();
        object.textHash = 0;
        object.kind = kind;
        object.refs = 1;
        return index;
    }
    HeapObject object;
    object.kind = kind;
    objects.push_back(std::move(object));
    return static_cast<int>(objects.size() - 1);
}

// The returned index carries the one reference that Take gave it, and the caller must store it or
// drop it.
int Heap::NewText(std::string text) {
    int index = Take(Kind::Texto);
    objects[static_cast<std::size_t>(index)].text = std::move(text);
    return index;
}

int Heap::NewList() { return Take(Kind::Lista); }
int Heap::NewDict() { return Take(Kind::Dicionario); }

int Heap::NewRecord(std::int32_t record, std::uint64_t fieldCount) {
    int index = Take(Kind::Record);
    HeapObject& object = objects[static_cast<std::size_t>(index)];
    object.record = record;
    object.items.resize(fieldCount);
    return index;
}

// Kinds without a heap object are skipped, so callers can pass any value without testing its kind
// first.
void Heap::Retain(const Value& value) {
    if (!KindReference(value.kind)) return;
    ++objects[static_cast<std::size_t>(value.ref)].refs;
}

void Heap::Drop(const Value& value) {
    if (!KindReference(value.kind)) return;
    HeapObject& first = objects[static_cast<std::size_t>(value.ref)];
    // The common case: other holders remain, so the count drops by one and the work list is not
    // touched.
    if (first.refs > 1) {
        --first.refs;
        return;
    }
    // An explicit work list replaces recursion, so a very long chain of nested lists cannot
    // exhaust the call stack.
    std::vector<std::int32_t>& work = dropWork_;
    work.clear();
    work.push_back(value.ref);
    while (!work.empty()) {
        std::int32_t index = work.back();
        work.pop_back();
        HeapObject& object = objects[static_cast<std::size_t>(index)];
        // Each entry in `work` stands for one reference to give back. If a freed list holds the
        // same text twice and nothing else does, the text has refs 2 and is pushed twice: the
        // first visit leaves 1, the second frees it.
        if (--object.refs > 0) continue;
        // Children are queued before the vectors are cleared, since clearing destroys the only
        // record of which references this object held.
        for (const Value& item : object.items) {
            if (KindReference(item.kind)) work.push_back(item.ref);
        }
        for (const Value& key : object.keys) {
            if (KindReference(key.kind)) work.push_back(key.ref);
        }
        object.text.clear();
        object.items.clear();
        object.keys.clear();
        std::vector<std::uint32_t>().swap(object.keySlots);
        const std::size_t bytes = StorageBytes(object);
        // Buffers are kept only while the total stays within MaxKeptBytes. With 4194200 of 4194304
        // bytes already kept, an object holding 200 more has its buffers released, yet its slot
        // still goes on the free list.
        if (keptBytes + bytes <= MaxKeptBytes) {
            keptBytes += bytes;
        } else {
            std::string().swap(object.text);
            std::vector<Value>().swap(object.items);
            std::vector<Value>().swap(object.keys);
        }
        object.record = -1;
        free.push_back(index);
        --live;
    }
}

// Swapping with empty vectors gives the memory back, which clear() would not do. Every index
// handed out earlier becomes invalid, so outstanding values must be dropped before this call, not
// after.
void Heap::Clear() {
    std::vector<HeapObject>().swap(objects);
    std::vector<std::int32_t>().swap(free);
    live = 0;
    keptBytes = 0;
}

namespace {

const std::string& TextOf(const Heap& heap, const Value& value) {
    return heap.objects[static_cast<std::size_t>(value.ref)].text;
}

// Any kind other than the two vectors gives 4, so callers must pass only vetor2, vetor3 or cor.
int ComponentCount(Kind kind) { return kind == Kind::Vetor2 ? 2 : kind == Kind::Vetor3 ? 3 : 4; }

}  // namespace

bool SameValue(const Heap& heap, const Value& a, const Value& b) {
    // A payload means something only under its own kind: a vector's floats
    // read as a text would be taken for a heap index.
    if (a.kind != b.kind) return false;
    switch (a.kind) {
        case Kind::Inteiro:
        case Kind::Enum:
            return a.integer == b.integer;
        case Kind::Real:
            return a.real == b.real;
        case Kind::Logico:
            return a.logical == b.logical;
        case Kind::Texto:
            return TextOf(heap, a) == TextOf(heap, b);
        case Kind::Vetor2:
        case Kind::Vetor3:
        case Kind::Cor:
            for (int i = 0; i < ComponentCount(a.kind); ++i) {
                // Written as a negated == so that a NaN component makes the vectors unequal.
                if (!(a.vec[i] == b.vec[i])) return false;
            }
            return true;
        case Kind::Objeto:
        case Kind::Corpo:
        case Kind::Som:
            return a.handle == b.handle;
        // Containers end here, and so does nada: two nada values do not count as equal, although
        // CompareValues gives 0 for them.
        default:
            return false;
    }
}

int CompareValues(const Heap& heap, const Value& a, const Value& b) {
    // Scripts only ever compare values of one kind; keys read from a file may
    // mix them, and then the kind alone decides, the same way everywhere.
    if (a.kind != b.kind) return a.kind < b.kind ? -1 : 1;
    switch (a.kind) {
        case Kind::Inteiro:
        case Kind::Enum:
            return a.integer < b.integer ? -1 : a.integer > b.integer ? 1 : 0;
        case Kind::Real:
            return a.real < b.real ? -1 : a.real > b.real ? 1 : 0;
        case Kind::Logico:
            // Value::Logical stores only 0 or 1, so the difference is already -1, 0 or 1.
            return static_cast<int>(a.logical) - static_cast<int>(b.logical);
        case Kind::Texto: {
            const std::string& x = TextOf(heap, a);
            const std::string& y = TextOf(heap, b);
            std::size_t n = std::min(x.size(), y.size());
            // memcmp compares unsigned bytes, which for valid UTF-8 is code point order. When the
            // common part is equal the shorter text comes first: "ab" against "abc" compares two
            // bytes and then gives -1.
            int c = n == 0 ? 0 : std::memcmp(x.data(), y.data(), n);
            if (c != 0) return c < 0 ? -1 : 1;
            return x.size() < y.size() ? -1 : x.size() > y.size() ? 1 : 0;
        }
        case Kind::Objeto:
        case Kind::Corpo:
        case Kind::Som:
            return a.handle < b.handle ? -1 : a.handle > b.handle ? 1 : 0;
        default:
            return 0;
    }
}

namespace {

// The containers being written, outermost first; a container met again on this
// path is a cycle.
struct TextWalk {
    std::vector<std::int32_t> path;
};

void Write(const Heap& heap, const Value& value, TextWalk& walk, std::string& out) {
    // The size is tested between pieces, not inside them, so one long text is appended whole and
    // the output can end beyond MaxTextBytes.
    if (out.size() >= MaxTextBytes) return;
    switch (value.kind) {
        case Kind::Nada:
            out += "nada";
            return;
        case Kind::Inteiro:
        case Kind::Enum:
            out += IntegerToText(value.integer);
            return;
        case Kind::Real:
            out += RealToText(value.real);
            return;
        case Kind::Logico:
            out += value.logical ? "verdadeiro" : "falso";
            return;
        case Kind::Texto:
            out += TextOf(heap, value);
            return;
        case Kind::Vetor2:
        case Kind::Vetor3:
        case Kind::Cor: {
            out += value.kind == Kind::Vetor2   ? "vetor2("
                   : value.kind == Kind::Vetor3 ? "vetor3("
                                                : "cor(";
            for (int i = 0; i < ComponentCount(value.kind); ++i) {
                if (i) out += ", ";
                out += RealToText(value.vec[i]);
            }
            out += ')';
            return;
        }
        case Kind::Objeto:
        case Kind::Corpo:
        case Kind::Som:
            out += value.kind == Kind::Objeto  ? "objeto("
                   : value.kind == Kind::Corpo ? "corpo("
                                               : "som(";
            out += IntegerToText(static_cast<std::int64_t>(value.handle));
            out += ')';
            return;
        case Kind::Lista:
        case Kind::Dicionario:
        case Kind::Record: {
            // Only containers still open count. A list that holds the same empty list twice gives
            // "[[], []]", because the first visit has left the path before the second begins.
            bool cycle =
                std::find(walk.path.begin(), walk.path.end(), value.ref) != walk.path.end();
            // The limit also bounds the recursion of Write: with 64 containers open, the next one
            // becomes the marker.
            if (cycle || walk.path.size() >= static_cast<std::size_t>(MaxTextDepth)) {
                out += ValueTooDeep;
                return;
            }
            walk.path.push_back(value.ref);
            const HeapObject& object = heap.objects[static_cast<std::size_t>(value.ref)];
            bool record = value.kind == Kind::Record;
            out += record ? '{' : '[';
            for (std::size_t i = 0; i < object.items.size(); ++i) {
                if (i) out += ", ";
                // Should there be fewer keys than items, the remaining values are written without
                // a key instead of reading past `keys`.
                if (value.kind == Kind::Dicionario && i < object.keys.size()) {
                    Write(heap, object.keys[i], walk, out);
                    out += ": ";
                }
                Write(heap, object.items[i], walk, out);
                if (out.size() >= MaxTextBytes) break;
            }
            walk.path.pop_back();
            // A cut container gets no closing bracket; ValueToText adds the marker after the
            // outermost call returns.
            if (out.size() >= MaxTextBytes) return;
            out += record ? '}' : ']';
            return;
        }
        default:
            out += '?';
            return;
    }
}

}  // namespace

std::string ValueToText(const Heap& heap, const Value& value) {
    std::string out;
    TextWalk walk;
    Write(heap, value, walk, out);
    if (out.size() >= MaxTextBytes) out += ValueTooDeep;
    return out;
}

}  // namespace quorin::core::script
