// Finding keys in a dictionary. The keys are kept in ascending CompareValues
// order and the rules of lookup are those of a walk from the first key: the
// first key that does not compare below the one sought is where the search
// stops, and the natives take the first key that is the same value. When the
// keys are strictly ascending, every comparison below a position is negative
// and every one from it on is not, so a binary search stops where the walk
// stops, and the same value, if any, can only sit there. That holds for every
// pair of keys the machine itself puts in, NaN included (a NaN compares equal
// to every real, so it can only ever be a lone key), and for keys of several
// kinds, which a dictionary read from a file may hold: they order by kind.
// Keys that came in some other way are checked once before the order is
// trusted; keys out of order or repeated are walked.

#include "core/foundation/fnv.h"
#include "core/script/vm.h"

namespace quorin::core::script {

namespace {

bool KeysOrdered(const Heap& heap, HeapObject& dict) {
    const std::size_t n = dict.keys.size();
    if (dict.checkedKeys == n) return dict.orderedKeys;
    bool ordered = true;
    for (std::size_t i = 1; i < n && ordered; ++i) {
        ordered = CompareValues(heap, dict.keys[i - 1], dict.keys[i]) < 0;
    }
    dict.checkedKeys = n;
    dict.orderedKeys = ordered;
    return ordered;
}

// The bytes' FNV-1a hash, kept in the text object; never 0.
inline std::uint64_t TextHash(const Heap& heap, const Value& text) {
    const HeapObject& object = heap.objects[static_cast<std::size_t>(text.ref)];
    if (object.textHash != 0) return object.textHash;
    std::uint64_t h = Fnv1a64(object.text, FnvSeed);
    // The multiplications leave the low bits, which pick the slot, depending
    // only on the low bits of each byte; mixing spreads the whole text over them.
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    object.textHash = h == 0 ? 1 : h;
    return object.textHash;
}

// Whether ordered keys hold `key` at `at`, for the kinds whose keys compare 0
// only when they are the same value (for a real, a NaN compares 0 everywhere).
inline bool HoldsAt(const Heap& heap, const HeapObject& dict, std::size_t at, const Value& key) {
    if (at >= dict.keys.size()) return false;
    const Value& stored = dict.keys[at];
    if (stored.kind != key.kind) return false;
    switch (stored.kind) {
        case Kind::Inteiro:
        case Kind::Enum:
            return stored.integer == key.integer;
        case Kind::Texto:
            // Different hashes rule a text out without reading its bytes.
            return stored.ref == key.ref ||
                   (TextHash(heap, stored) == TextHash(heap, key) &&
                    heap.objects[static_cast<std::size_t>(stored.ref)].text ==
                        heap.objects[static_cast<std::size_t>(key.ref)].text);
        default:
            return false;
    }
}

// Dictionaries with fewer text keys are searched as quickly without a cache.
constexpr std::size_t kSlotsFrom = 16;

// A binary search by CompareValues alone, for keys of any kind.
std::size_t FirstNotBelow(const Heap& heap, const Value* keys, std::size_t count,
                          const Value& key) {
    std::size_t first = 0;
    while (count > 0) {
        const std::size_t half = count / 2;
        if (CompareValues(heap, keys[first + half], key) < 0) {
            first += half + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    return first;
}

// The first position whose key does not compare below `key`, on ordered keys;
// `same` is set when the key there is known to be the same value as `key`.
std::size_t LowerBound(const Heap& heap, HeapObject& dict, const Value& key, bool& same) {
    same = true;
    const Value* keys = dict.keys.data();
    std::size_t first = 0;
    std::size_t count = dict.keys.size();
    if (count == 0) {
        same = false;
        return 0;
    }
    // The quick searches below read every key as one of the sought key's
    // kind, which ascending keys are exactly when the first and last are.
    if (keys[0].kind != key.kind || keys[count - 1].kind != key.kind) {
        same = false;
        return dict.keyHint = FirstNotBelow(heap, keys, count, key);
    }
    // Scripts often look up the key they just used, or the one after it;
    // many text keys have their slots instead, which remember those too.
    const bool slotted = keys[0].kind == Kind::Texto && count >= kSlotsFrom;
    const std::size_t hint = dict.keyHint;
    if (!slotted && HoldsAt(heap, dict, hint, key)) return hint;
    if (!slotted && HoldsAt(heap, dict, hint + 1, key)) return dict.keyHint = hint + 1;
    switch (keys[0].kind) {
        case Kind::Inteiro:
        case Kind::Enum: {
            // Without branches: a key sought at random makes every
            // comparison a coin toss the processor would guess wrong half
            // the time. The range halves while the bound stays inside it;
            // the last key left says whether the bound is it or the next.
            const std::int64_t sought = key.integer;
            const Value* base = keys;
            while (count > 1) {
                const std::size_t half = count / 2;
                base = base[half].integer < sought ? base + half : base;
                count -= half;
            }
            first = static_cast<std::size_t>(base - keys) + (base->integer < sought ? 1 : 0);
            break;
        }
        case Kind::Texto: {
            // A text key found before sits where its hash's slot says, unless
            // keys were put in or taken out since; the slot is checked, and
            // set again below when the search finds the key.
            std::uint32_t* slot = nullptr;
            if (slotted) {
                // Two neighbouring slots per hash in a table of at least
                // eight per key, so that keys whose hashes meet rarely keep
                // pushing each other out.
                std::vector<std::uint32_t>& slots = dict.keySlots;
                if (slots.size() < 8 * count) {
                    std::size_t size = 64;
                    while (size < 8 * count) size *= 2;
                    slots.assign(size, 0);
                }
                const std::size_t at = TextHash(heap, key) & (slots.size() - 1);
                for (std::size_t way : {at, at ^ 1}) {
                    const std::uint32_t seen = slots[way];
                    if (seen != 0 && HoldsAt(heap, dict, seen - 1, key)) {
                        return dict.keyHint = seen - 1;
                    }
                }
                slot = &slots[slots[at] == 0 || slots[at ^ 1] != 0 ? at : at ^ 1];
            }
            // Bytes compared as unsigned, the shorter text first on a tie, as
            // CompareValues does; the very same text object is an equal key.
            const std::string& sought = heap.objects[static_cast<std::size_t>(key.ref)].text;
            while (count > 0) {
                const std::size_t half = count / 2;
                const Value& probe = keys[first + half];
                if (probe.ref == key.ref) {
                    if (slot != nullptr) *slot = static_cast<std::uint32_t>(first + half + 1);
                    return dict.keyHint = first + half;
                }
                const std::string& text = heap.objects[static_cast<std::size_t>(probe.ref)].text;
                if (text.compare(sought) < 0) {
                    first += half + 1;
                    count -= half + 1;
                } else {
                    count = half;
                }
            }
            if (slot != nullptr && HoldsAt(heap, dict, first, key)) {
                *slot = static_cast<std::uint32_t>(first + 1);
                return dict.keyHint = first;
            }
            break;
        }
        default:
            first = FirstNotBelow(heap, keys, count, key);
            break;
    }
    same = false;
    dict.keyHint = first;
    return first;
}

}  // namespace

KeyPlace SearchKeyPlace(const Heap& heap, HeapObject& dict, const Value& key) {
    KeyPlace place;
    const std::size_t n = dict.keys.size();
    if (KeysOrdered(heap, dict)) {
        bool same = false;
        place.at = LowerBound(heap, dict, key, same);
        if (same) {
            place.order = 0;
        } else if (place.at < n) {
            place.order = CompareValues(heap, dict.keys[place.at], key);
        }
        return place;
    }
    for (std::size_t i = 0; i < n; ++i) {
        const int r = CompareValues(heap, dict.keys[i], key);
        if (r >= 0) {
            place.at = i;
            place.order = r;
            return place;
        }
    }
    place.at = n;
    return place;
}

KeyPlace SearchKeyPlaceFromLast(const Heap& heap, HeapObject& dict, const Value& key) {
    // On strictly ascending keys, one above the last is above them all; asked
    // before the hint and the slots, which would hash and look up every such
    // key only to miss.
    const std::size_t n = dict.keys.size();
    if (n > 0 && KeysOrdered(heap, dict) && CompareValues(heap, dict.keys[n - 1], key) < 0) {
        return KeyPlace{n, 1};
    }
    return SearchKeyPlace(heap, dict, key);
}

std::size_t SearchSameKey(const Heap& heap, HeapObject& dict, const Value& key) {
    const std::size_t n = dict.keys.size();
    if (KeysOrdered(heap, dict)) {
        bool same = false;
        const std::size_t at = LowerBound(heap, dict, key, same);
        return same || (at < n && SameValue(heap, dict.keys[at], key)) ? at : n;
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (SameValue(heap, dict.keys[i], key)) return i;
    }
    return n;
}

void InsertKey(HeapObject& dict, std::size_t at, const Value& key, const Value& value, int order) {
    // Put in where the search stopped, a key lies strictly between its
    // neighbours unless the one after it compares equal without being the
    // same value (two vectors, two nada), which only a file's keys can bring.
    const bool ordered = dict.checkedKeys == dict.keys.size() && dict.orderedKeys && order != 0;
    dict.keys.insert(dict.keys.begin() + static_cast<std::ptrdiff_t>(at), key);
    dict.items.insert(dict.items.begin() + static_cast<std::ptrdiff_t>(at), value);
    dict.checkedKeys = ordered ? dict.keys.size() : HeapObject::NotChecked;
    dict.orderedKeys = ordered;
}

void EraseKey(HeapObject& dict, std::size_t at) {
    const bool ordered = dict.checkedKeys == dict.keys.size() && dict.orderedKeys;
    dict.keys.erase(dict.keys.begin() + static_cast<std::ptrdiff_t>(at));
    dict.items.erase(dict.items.begin() + static_cast<std::ptrdiff_t>(at));
    dict.checkedKeys = ordered ? dict.keys.size() : HeapObject::NotChecked;
    dict.orderedKeys = ordered;
}

}  // namespace quorin::core::script
