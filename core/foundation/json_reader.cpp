// The JSON reader. Besides standard JSON it keeps a few leniencies stored
// files rely on (a leading plus, ".5", "5.", leading zeros, a dangling
// exponent marker); everything else is refused with the first problem found.
// Hostile input is bounded by the size, depth and count limits.

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <system_error>

#include "core/foundation/json.h"
#include "core/foundation/large_pages.h"
#include "core/foundation/utf8.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quorin::core {
namespace {

constexpr const char* kTooLarge = "documento JSON grande demais";
constexpr const char* kEmpty = "documento vazio";
constexpr const char* kTooDeep = "JSON encaixado demais";
constexpr const char* kExpectedKey = "esperava um texto";
constexpr const char* kExpectedColon = "esperava \":\"";
constexpr const char* kTooManyMembers = "objeto com campos demais";
constexpr const char* kExpectedMemberEnd = "esperava \",\" ou \"}\"";
constexpr const char* kTooManyItems = "lista com itens demais";
constexpr const char* kExpectedItemEnd = "esperava \",\" ou \"]\"";
constexpr const char* kExpectedNumber = "esperava um numero";
constexpr const char* kOutOfRange = "numero fora da faixa";
constexpr const char* kControlByte = "byte de controle dentro de um texto";
constexpr const char* kShortEscape = "escape \\u incompleto";
constexpr const char* kLoneSurrogate = "par substituto sem a segunda metade";
constexpr const char* kBadSurrogate = "par substituto invalido";
constexpr const char* kUnknownEscape = "escape desconhecido";
constexpr const char* kUnclosedText = "texto sem fechar";
constexpr const char* kTrailing = "sobrou texto depois do documento";
constexpr const char* kInvalid = "JSON invalido";

using Member = std::pair<std::string, Json>;

// Storage from this size up is filled at once by one array, so it is worth
// mapping in large pages (a few of them at least).
constexpr std::size_t kLargeArrayBytes = 8 * 1024 * 1024;

inline bool IsDigit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

inline bool IsWhitespace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// Bytes that end a plain run inside a text: the quote, the backslash and
// control bytes.
struct TextStops {
    bool stop[256] = {};
    constexpr TextStops() {
        for (int i = 0; i < 32; ++i) stop[i] = true;
        stop[static_cast<unsigned char>('"')] = true;
        stop[static_cast<unsigned char>('\\')] = true;
    }
};
constexpr TextStops kTextStops;

// Value of four hexadecimal digits, or -1.
int HexUnit(const char* p) {
    int unit = 0;
    for (int i = 0; i < 4; ++i) {
        const char c = p[i];
        int digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return -1;
        }
        unit = unit * 16 + digit;
    }
    return unit;
}

// Finds repeated keys of large objects in constant time, so an object of many
// members costs no more than its size; small objects are searched linearly.
// Slots hold member positions plus one and refer back to the members, so they
// survive the members' storage moving.
class KeyIndex {
public:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    // Position among `members[0, count)` of the member with this key, or npos.
    std::size_t Find(const Member* members, std::size_t count, std::string_view key) {
        if (count <= kLinearLimit) {
            for (std::size_t i = 0; i < count; ++i) {
                if (members[i].first == key) return i;
            }
            return npos;
        }
        while (indexed_ < count) Insert(members, indexed_++);
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t slot = Hash(key) & mask;; slot = (slot + 1) & mask) {
            const std::uint32_t entry = slots_[slot];
            if (entry == 0) return npos;
            if (members[entry - 1].first == key) return entry - 1;
        }
    }

private:
    static constexpr std::size_t kLinearLimit = 16;

    static std::size_t Hash(std::string_view key) { return std::hash<std::string_view>{}(key); }

    void Insert(const Member* members, std::size_t position) {
        if ((position + 1) * 2 > slots_.size()) Grow(members, position);
        Place(members[position].first, position);
    }

    // Rebuilds at twice the size from the members already indexed.
    void Grow(const Member* members, std::size_t indexedCount) {
        const std::size_t capacity = slots_.empty() ? 64 : slots_.size() * 2;
        slots_.assign(capacity, 0);
        for (std::size_t i = 0; i < indexedCount; ++i) Place(members[i].first, i);
    }

    void Place(std::string_view key, std::size_t position) {
        const std::size_t mask = slots_.size() - 1;
        std::size_t slot = Hash(key) & mask;
        while (slots_[slot] != 0) slot = (slot + 1) & mask;
        slots_[slot] = static_cast<std::uint32_t>(position + 1);
    }

    std::vector<std::uint32_t> slots_;
    std::size_t indexed_ = 0;
};

// Element and member counts of the document's containers, in the order their
// opening brackets appear, from one quick pass over the text before reading.
// Each container then stores its content in place at its final size: no
// scratch list, no copy, and no growth that would hold the old and the new
// storage at once (a big array would otherwise need twice its own size).
// The counts are hints. For a well-formed document they are exact; for a
// malformed one the reader still checks every byte itself and fails at the
// same place with the same sentence, and a hint that is too small only means
// the storage grows as it would without one.
class ContainerSizes {
public:
    ContainerSizes() : counts_(ThreadCounts()) {}
    ContainerSizes(const ContainerSizes&) = delete;
    ContainerSizes& operator=(const ContainerSizes&) = delete;
    // A list of more counts than a document of ordinary size has is not kept
    // for the thread's next read: one huge document holds no memory for good.
    ~ContainerSizes() {
        if (counts_.capacity() > kKeptCounts) std::vector<std::uint32_t>().swap(counts_);
    }

    // Counts the containers of the value that starts at `start`, the way the
    // reader will open them: those at a depth it reads (at most JsonMaxDepth).
    void Measure(std::string_view text, std::size_t start) {
        counts_.clear();
        next_ = 0;
        depth_ = 0;
        const char* const data = text.data();
        const char* const end = data + text.size();
        const char* p = data + start;
        while (p < end && IsWhitespace(*p)) ++p;
        if (p == end || (*p != '[' && *p != '{')) return;
        // Sixty-four bytes at a time, one bit per byte: the quotes that are
        // not escaped open and close texts, and only brackets and commas
        // outside texts are counted. Carried from block to block: whether the
        // block starts inside a text, and whether its first byte is escaped.
        std::uint64_t insideCarry = 0;
        std::uint64_t escapedCarry = 0;
        char tail[64];
        for (; p < end; p += 64) {
            const char* block = p;
            if (end - p < 64) {
                // Zero bytes are none of the bytes looked for.
                std::memset(tail, 0, sizeof tail);
                std::memcpy(tail, p, static_cast<std::size_t>(end - p));
                block = tail;
            }
            const ByteMasks masks = Classify(block);
            const std::uint64_t escaped = Escaped(masks.backslashes, escapedCarry);
            const std::uint64_t inside = PrefixXor(masks.quotes & ~escaped) ^ insideCarry;
            insideCarry = 0 - (inside >> 63);
            for (std::uint64_t marks = masks.marks & ~inside; marks != 0; marks &= marks - 1) {
                if (!Count(block[__builtin_ctzll(marks)])) return;
            }
        }
    }

    // The count of the next container the reader opens; 0 once none is left.
    std::size_t Next() { return next_ < counts_.size() ? counts_[next_++] : 0; }

    // Elements and members of all the containers measured.
    std::size_t Elements() const {
        std::size_t total = 0;
        for (const std::uint32_t count : counts_) total += count;
        return total;
    }

private:
    struct ByteMasks {
        std::uint64_t quotes = 0;
        std::uint64_t backslashes = 0;
        std::uint64_t marks = 0;  // brackets and commas
    };

    // One bit per byte of the 64 at `block` for each kind of byte.
    static ByteMasks Classify(const char* block) {
        ByteMasks masks;
#if defined(__SSE2__)
        const __m128i quote = _mm_set1_epi8('"');
        const __m128i backslash = _mm_set1_epi8('\\');
        const __m128i comma = _mm_set1_epi8(',');
        // '[' and '{' differ only in bit 0x20, as do ']' and '}'.
        const __m128i lower = _mm_set1_epi8(0x20);
        const __m128i opening = _mm_set1_epi8('{');
        const __m128i closing = _mm_set1_epi8('}');
        for (int i = 0; i < 4; ++i) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * i));
            const auto bits = [&](__m128i hits) {
                return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(hits)))
                       << (16 * i);
            };
            masks.quotes |= bits(_mm_cmpeq_epi8(bytes, quote));
            masks.backslashes |= bits(_mm_cmpeq_epi8(bytes, backslash));
            const __m128i folded = _mm_or_si128(bytes, lower);
            masks.marks |= bits(_mm_or_si128(
                _mm_cmpeq_epi8(bytes, comma),
                _mm_or_si128(_mm_cmpeq_epi8(folded, opening), _mm_cmpeq_epi8(folded, closing))));
        }
#else
        for (int i = 0; i < 64; ++i) {
            const char c = block[i];
            const std::uint64_t bit = std::uint64_t{1} << i;
            if (c == '"') masks.quotes |= bit;
            if (c == '\\') masks.backslashes |= bit;
            if (c == '[' || c == '{' || c == ']' || c == '}' || c == ',') masks.marks |= bit;
        }
#endif
        return masks;
    }

    // The bytes that a backslash escapes: in every run of backslashes each
    // first, third, ... one escapes the byte after it. `carry` is 1 when the
    // block's first byte is escaped and becomes 1 when the next one's is.
    static std::uint64_t Escaped(std::uint64_t backslashes, std::uint64_t& carry) {
        constexpr std::uint64_t kOddBits = 0xAAAAAAAAAAAAAAAAull;
        const std::uint64_t starts = backslashes & ~carry;
        // Subtracting the backslashes that may start an escape from the odd
        // bits (with each such backslash's next byte set) carries through
        // every run, which tells runs starting on even bytes from those
        // starting on odd ones; the xor with the odd bits then leaves, in
        // every run, the escaping backslashes and the escaped byte after it.
        const std::uint64_t codes = (((starts << 1) | kOddBits) - starts) ^ kOddBits;
        const std::uint64_t escaped = codes ^ (backslashes | carry);
        carry = (codes & backslashes) >> 63;
        return escaped;
    }

    // Bit i set when an odd number of bits up to and including i are set.
    static std::uint64_t PrefixXor(std::uint64_t bits) {
        bits ^= bits << 1;
        bits ^= bits << 2;
        bits ^= bits << 4;
        bits ^= bits << 8;
        bits ^= bits << 16;
        bits ^= bits << 32;
        return bits;
    }

    // Takes one byte outside texts into account; false once the value that
    // was being measured has closed.
    bool Count(char c) {
        switch (c) {
            case '[':
            case '{':
                if (depth_ <= static_cast<std::size_t>(JsonMaxDepth)) {
                    open_[depth_] = static_cast<std::uint32_t>(counts_.size());
                    counts_.push_back(1);
                }
                ++depth_;
                return true;
            case ']':
            case '}':
                return --depth_ != 0;
            case ',':
                if (depth_ <= static_cast<std::size_t>(JsonMaxDepth) + 1)
                    ++counts_[open_[depth_ - 1]];
                return true;
            default:
                return true;
        }
    }

    static constexpr std::size_t kKeptCounts = 256 * 1024;

    // The list is kept from read to read on each thread, so a read of an
    // ordinary document neither grows it step by step nor maps it afresh.
    // A read runs no code of its caller, so no second read on the same
    // thread can start while one is using it.
    static std::vector<std::uint32_t>& ThreadCounts() {
        thread_local std::vector<std::uint32_t> counts;
        return counts;
    }

    // One count per container (the elements of an array, the members of an
    // object): commas at its own level plus one. An empty container counts
    // one too; the reader asks for its count but does not use it.
    std::vector<std::uint32_t>& counts_;
    std::size_t next_ = 0;
    // Positions in `counts_` of the open containers that are counted;
    // `depth_` also covers deeper ones the reader refuses before opening.
    std::uint32_t open_[JsonMaxDepth + 1] = {};
    std::size_t depth_ = 0;
};

// Storage of arrays and objects. Each block starts with one word: null for a
// block of its own from the C++ heap, else the chunk it was cut from.
struct Chunk;
constexpr std::size_t kBlockHeader = sizeof(Chunk*);
static_assert(alignof(Json) <= kBlockHeader && alignof(Member) <= kBlockHeader);

// The usual size of a large page; a system with another size simply maps
// fewer of them.
constexpr std::size_t kLargePage = 2 * 1024 * 1024;

// A large document's arrays and objects are cut from chunks of one large page
// each. A chunk counts its blocks still in use and goes back to the heap with
// the last one. While the reader still cuts from it, the count carries a bias
// no number of blocks reaches, so blocks freed meanwhile (a repeated key's
// value, storage shrunk to its size) cannot return it early.
struct Chunk {
    static constexpr std::size_t kBias = std::size_t{1} << 48;
    // Room before the first block: the count sits alone in its cache line.
    static constexpr std::size_t kOffset = 64;

    std::atomic<std::size_t> live{kBias};

    void Drop(std::size_t blocks) noexcept {
        if (live.fetch_sub(blocks, std::memory_order_acq_rel) == blocks) {
            this->~Chunk();
            ::operator delete (static_cast<void*>(this), std::align_val_t{kLargePage});
        }
    }
};
static_assert(sizeof(Chunk) <= Chunk::kOffset);

// Blocks above this size get storage of their own from the heap even in a
// large document, so a chunk never loses more than this to a block that did
// not fit. (Heap blocks, unlike chunks, need no alignment of their own, which
// would leave holes in a heap that keeps its freed memory.)
constexpr std::size_t kLargestCutBlock = 256 * 1024;

// From about this much storage up, a document is built in chunks. Below it
// the heap serves it as any other value: a small document neither holds a
// whole chunk nor pays for one.
constexpr std::size_t kChunkedDocumentBytes = 4 * 1024 * 1024;

// The chunks of the document being read on this thread, while it is read.
class ChunkCutter {
public:
    ChunkCutter() = default;
    ChunkCutter(const ChunkCutter&) = delete;
    ChunkCutter& operator=(const ChunkCutter&) = delete;
    ~ChunkCutter() { Leave(); }

    void* Cut(std::size_t bytes) {
        const std::size_t need = kBlockHeader + ((bytes + kBlockHeader - 1) & ~(kBlockHeader - 1));
        if (static_cast<std::size_t>(end_ - next_) < need) Start();
        unsigned char* block = next_;
        next_ += need;
        ++cut_;
        std::memcpy(block, &chunk_, sizeof chunk_);
        return block + kBlockHeader;
    }

private:
    void Start() {
        Leave();
        void* memory = ::operator new (kLargePage, std::align_val_t{kLargePage});
        platform::PreferLargePages(memory, kLargePage);
        chunk_ = new (memory) Chunk;
        next_ = static_cast<unsigned char*>(memory) + Chunk::kOffset;
        end_ = static_cast<unsigned char*>(memory) + kLargePage;
    }

    // Hands the chunk being cut over to its blocks.
    void Leave() {
        if (chunk_ == nullptr) return;
        chunk_->Drop(Chunk::kBias - cut_);
        chunk_ = nullptr;
        next_ = end_ = nullptr;
        cut_ = 0;
    }

    Chunk* chunk_ = nullptr;
    unsigned char* next_ = nullptr;
    unsigned char* end_ = nullptr;
    std::size_t cut_ = 0;
};

// Set only while ParseJson reads a large document on this thread; a read runs
// no code of its caller, so everything stored meanwhile is the document's.
thread_local ChunkCutter* t_cutter = nullptr;

// Makes `cutter` the storage of this thread's arrays and objects for its
// lifetime.
class CutterScope {
public:
    explicit CutterScope(ChunkCutter* cutter) : previous_(t_cutter) { t_cutter = cutter; }
    CutterScope(const CutterScope&) = delete;
    CutterScope& operator=(const CutterScope&) = delete;
    ~CutterScope() { t_cutter = previous_; }

private:
    ChunkCutter* previous_;
};

// Whether storage holding `size` of `capacity` elements should be shrunk. A
// block cut from a chunk is not: its room is not reused before the chunk goes,
// so a shrunk copy would only add to it.
bool WorthShrinking(std::size_t size, std::size_t capacity, std::size_t elementBytes) {
    if (size >= capacity) return false;
    return t_cutter == nullptr || capacity * elementBytes > kLargestCutBlock;
}

struct Reader {
    std::string_view source;
    std::size_t position = 0;
    std::string error;
    ContainerSizes sizes;

    // Records only the first failure; every failing step returns false at once.
    bool Fail(const char* sentence) {
        if (error.empty()) error = sentence;
        return false;
    }

    bool AtEnd() const { return position >= source.size(); }

    void SkipWhitespace() {
        const char* data = source.data();
        const std::size_t size = source.size();
        std::size_t p = position;
        while (p < size && IsWhitespace(data[p])) ++p;
        position = p;
    }

    bool ReadValue(Json& target, int depth);
    bool ReadObject(Json& target, int depth);
    // After an element: true after a comma, or with `closed` set after `close`;
    // false when neither follows.
    bool Separator(char close, bool& closed) {
        SkipWhitespace();
        if (AtEnd()) return false;
        const char c = source[position];
        if (c != ',' && c != close) return false;
        ++position;
        closed = c == close;
        return true;
    }
    bool ReadArray(Json& target, int depth);
    bool ReadText(std::string& out);
    bool ReadNumber(Json& target);
};

bool Reader::ReadValue(Json& target, int depth) {
    if (depth > JsonMaxDepth) return Fail(kTooDeep);
    SkipWhitespace();
    if (AtEnd()) return Fail(kEmpty);
    const char c = source[position];
    switch (c) {
        case '{':
            return ReadObject(target, depth);
        case '[':
            return ReadArray(target, depth);
        case '"':
            ++position;
            target.type = Json::TypeText;
            return ReadText(target.text);
        // A word that does not match whole is read as a number, which fails
        // with the number's sentence.
        case 't':
            if (source.substr(position).starts_with("true")) {
                position += 4;
                target.type = Json::TypeBool;
                target.boolean = true;
                return true;
            }
            break;
        case 'f':
            if (source.substr(position).starts_with("false")) {
                position += 5;
                target.type = Json::TypeBool;
                target.boolean = false;
                return true;
            }
            break;
        case 'n':
            if (source.substr(position).starts_with("null")) {
                position += 4;
                target.type = Json::TypeNull;
                return true;
            }
            break;
        default:
            break;
    }
    return ReadNumber(target);
}

bool Reader::ReadObject(Json& target, int depth) {
    ++position;
    target.type = Json::TypeObject;
    const std::size_t expected = sizes.Next();
    SkipWhitespace();
    if (!AtEnd() && source[position] == '}') {
        ++position;
        return true;
    }
    std::vector<Member>& members = target.members;
    members.reserve(std::min(expected, JsonMaxObjectMembers));
    KeyIndex index;
    for (;;) {
        SkipWhitespace();
        if (AtEnd() || source[position] != '"') return Fail(kExpectedKey);
        ++position;
        // The key is read straight into a new member (moving a short text
        // costs a copy), which is dropped again when the key repeats.
        const std::size_t count = members.size();
        const bool room = count < JsonMaxObjectMembers;
        std::string spare;
        if (room) members.emplace_back();
        std::string& key = room ? members.back().first : spare;
        if (!ReadText(key)) return false;
        SkipWhitespace();
        if (AtEnd() || source[position] != ':') return Fail(kExpectedColon);
        ++position;
        // A repeated key keeps its first position and takes the last value.
        const std::size_t existing = index.Find(members.data(), count, key);
        if (room && existing == KeyIndex::npos) {
            // Read in place: the members already stored do not move meanwhile,
            // since the value's own content lives in storage of its own.
            if (!ReadValue(members.back().second, depth + 1)) return false;
        } else {
            if (room) members.pop_back();
            Json value;
            if (!ReadValue(value, depth + 1)) return false;
            if (!room) return Fail(kTooManyMembers);
            members[existing].second = std::move(value);
        }
        bool closed = false;
        if (!Separator('}', closed)) return Fail(kExpectedMemberEnd);
        if (!closed) continue;
        // Repeated keys leave fewer members than the count foresaw.
        if (WorthShrinking(members.size(), members.capacity(), sizeof(Member))) {
            members.shrink_to_fit();
        }
        return true;
    }
}

bool Reader::ReadArray(Json& target, int depth) {
    ++position;
    target.type = Json::TypeArray;
    const std::size_t expected = sizes.Next();
    SkipWhitespace();
    if (!AtEnd() && source[position] == ']') {
        ++position;
        return true;
    }
    std::vector<Json>& items = target.items;
    items.reserve(std::min(expected, JsonMaxArrayItems));
    if (items.capacity() * sizeof(Json) >= kLargeArrayBytes) {
        platform::PreferLargePages(items.data(), items.capacity() * sizeof(Json));
    }
    for (;;) {
        if (items.size() < JsonMaxArrayItems) {
            items.emplace_back();
            if (!ReadValue(items.back(), depth + 1)) return false;
        } else {
            Json extra;
            if (!ReadValue(extra, depth + 1)) return false;
            return Fail(kTooManyItems);
        }
        bool closed = false;
        if (!Separator(']', closed)) return Fail(kExpectedItemEnd);
        if (!closed) continue;
        if (WorthShrinking(items.size(), items.capacity(), sizeof(Json))) items.shrink_to_fit();
        return true;
    }
}

bool Reader::ReadText(std::string& out) {
    const char* const data = source.data();
    const char* const end = data + source.size();
    const char* p = data + position;
    for (;;) {
        const char* run = p;
#if defined(__SSE2__)
        // Sixteen bytes at a time while whole blocks remain; no read past the end.
        const __m128i quote = _mm_set1_epi8('"');
        const __m128i backslash = _mm_set1_epi8('\\');
        const __m128i below32 = _mm_set1_epi8(32);
        while (end - p >= 16) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            // Signed compare: bytes from 128 up are negative, so mask them out.
            const __m128i high = _mm_cmplt_epi8(block, _mm_setzero_si128());
            const __m128i control = _mm_andnot_si128(high, _mm_cmplt_epi8(block, below32));
            const __m128i hits = _mm_or_si128(
                _mm_or_si128(_mm_cmpeq_epi8(block, quote), _mm_cmpeq_epi8(block, backslash)),
                control);
            const int mask = _mm_movemask_epi8(hits);
            if (mask != 0) {
                p += __builtin_ctz(static_cast<unsigned>(mask));
                goto found;
            }
            p += 16;
        }
#endif
        while (p < end && !kTextStops.stop[static_cast<unsigned char>(*p)]) ++p;
#if defined(__SSE2__)
    found:
#endif
        out.append(run, static_cast<std::size_t>(p - run));
        if (p == end) return Fail(kUnclosedText);
        const char c = *p;
        if (c == '"') {
            position = static_cast<std::size_t>(p + 1 - data);
            return true;
        }
        if (c != '\\') return Fail(kControlByte);
        ++p;
        if (p == end) return Fail(kUnclosedText);
        const char selector = *p++;
        switch (selector) {
            case '"':
            case '/':
            case '\\':
                out.push_back(selector);
                break;
            case 'b':
                out.push_back('\b');
                break;
            case 'f':
                out.push_back('\f');
                break;
            case 'n':
                out.push_back('\n');
                break;
            case 'r':
                out.push_back('\r');
                break;
            case 't':
                out.push_back('\t');
                break;
            case 'u': {
                if (end - p < 4) return Fail(kShortEscape);
                const int unit = HexUnit(p);
                if (unit < 0) return Fail(kShortEscape);
                p += 4;
                if (unit < 0xD800 || unit > 0xDBFF) {
                    // Lone low surrogates pass as their three-byte form.
                    AppendUtf8(out, static_cast<std::uint32_t>(unit));
                    break;
                }
                if (end - p < 2 || p[0] != '\\' || p[1] != 'u') return Fail(kLoneSurrogate);
                p += 2;
                if (end - p < 4) return Fail(kBadSurrogate);
                const int low = HexUnit(p);
                if (low < 0xDC00 || low > 0xDFFF) return Fail(kBadSurrogate);
                p += 4;
                const std::uint32_t code = 0x10000 +
                                           ((static_cast<std::uint32_t>(unit) - 0xD800) << 10) +
                                           (static_cast<std::uint32_t>(low) - 0xDC00);
                AppendUtf8(out, code);
                break;
            }
            default:
                return Fail(kUnknownEscape);
        }
    }
}

bool Reader::ReadNumber(Json& target) {
    const char* const data = source.data();
    const char* const end = data + source.size();
    const char* const start = data + position;
    const char* p = start;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    if (p == end) return Fail(kExpectedNumber);

    // The digits are gathered on the way, for the short path below.
    std::uint64_t mantissa = 0;
    const char* const integerStart = p;
    while (p < end && IsDigit(*p))
        mantissa = mantissa * 10 + static_cast<std::uint64_t>(*p++ - '0');
    std::size_t digits = static_cast<std::size_t>(p - integerStart);
    std::size_t fractionDigits = 0;
    if (p < end && *p == '.') {
        ++p;
        const char* fractionStart = p;
        while (p < end && IsDigit(*p))
            mantissa = mantissa * 10 + static_cast<std::uint64_t>(*p++ - '0');
        fractionDigits = static_cast<std::size_t>(p - fractionStart);
        digits += fractionDigits;
    }
    if (digits == 0) return Fail(kExpectedNumber);
    bool exponentMarker = false;
    bool exponentNegative = false;
    std::size_t exponentDigits = 0;
    int exponent = 0;
    if (p < end && (*p == 'e' || *p == 'E')) {
        exponentMarker = true;
        ++p;
        if (p < end && (*p == '+' || *p == '-')) exponentNegative = *p++ == '-';
        const char* exponentStart = p;
        while (p < end && IsDigit(*p)) {
            if (p - exponentStart < 4) exponent = exponent * 10 + (*p - '0');
            ++p;
        }
        exponentDigits = static_cast<std::size_t>(p - exponentStart);
    }
    position = static_cast<std::size_t>(p - data);
    target.type = Json::TypeNumber;

    // Up to 15 digits are exact in a double and so is every power of ten up
    // to 1e22; one multiplication or division of two exact values is then
    // correctly rounded, which is all the general conversion would give.
    if (digits <= 15 && (!exponentMarker || (exponentDigits > 0 && exponentDigits <= 4))) {
        static constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                  1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
        const int scale =
            (exponentNegative ? -exponent : exponent) - static_cast<int>(fractionDigits);
        if (scale >= -22 && scale <= 22) {
            double magnitude = static_cast<double>(mantissa);
            if (scale > 0) {
                magnitude *= kPowersOfTen[scale];
            } else if (scale < 0) {
                magnitude /= kPowersOfTen[-scale];
            }
            target.number = negative ? -magnitude : magnitude;
            return true;
        }
    }

    const char* convertFrom = *start == '+' ? start + 1 : start;
    double value = 0.0;
    const std::from_chars_result converted =
        std::from_chars(convertFrom, p, value, std::chars_format::general);
    if (converted.ec == std::errc::result_out_of_range) return Fail(kOutOfRange);
    if (converted.ec == std::errc() && converted.ptr == p) {
        target.number = value;
        return true;
    }

    // Only a dangling exponent marker ("1e", "2.5E+") gets here. Such numbers
    // are summed digit by digit with the marker ignored, so "0.3e" keeps the
    // value 0.30000000000000004 that files written with it were read as.
    double accumulated = 0.0;
    const char* d = integerStart;
    for (; d < end && IsDigit(*d); ++d) accumulated = accumulated * 10.0 + (*d - '0');
    if (d < end && *d == '.') {
        ++d;
        double factor = 0.1;
        for (; d < end && IsDigit(*d); ++d) {
            accumulated = accumulated + (*d - '0') * factor;
            factor *= 0.1;
        }
    }
    target.number = negative ? -accumulated : accumulated;
    return true;
}

}  // namespace

void* AllocateJsonStorage(std::size_t bytes) {
    ChunkCutter* const cutter = t_cutter;
    if (cutter != nullptr && bytes <= kLargestCutBlock) return cutter->Cut(bytes);
    auto* const block = static_cast<unsigned char*>(::operator new(kBlockHeader + bytes));
    Chunk* const origin = nullptr;
    std::memcpy(block, &origin, sizeof origin);
    return block + kBlockHeader;
}

void ReleaseJsonStorage(void* storage) noexcept {
    if (storage == nullptr) return;
    unsigned char* const block = static_cast<unsigned char*>(storage) - kBlockHeader;
    Chunk* origin;
    std::memcpy(&origin, block, sizeof origin);
    if (origin == nullptr) {
        ::operator delete(block);
    } else {
        origin->Drop(1);
    }
}

bool ParseJson(std::string_view text, Json& out, std::string& error) {
    // The document is read into a value of its own and the output and the
    // error text are replaced only at the end, so the text may live inside
    // either of them (a document kept in a member of the output, say).
    Json result;
    const char* sentence = nullptr;
    Reader reader;
    if (text.size() > JsonMaxDocumentBytes) {
        sentence = kTooLarge;
    } else {
        reader.source = text;
        if (text.starts_with("\xEF\xBB\xBF")) reader.position = 3;
        reader.sizes.Measure(text, reader.position);
        ChunkCutter cutter;
        const bool chunked = reader.sizes.Elements() * sizeof(Json) >= kChunkedDocumentBytes;
        const CutterScope scope(chunked ? &cutter : t_cutter);
        if (!reader.ReadValue(result, 0)) {
            sentence = reader.error.empty() ? kInvalid : reader.error.c_str();
        } else {
            reader.SkipWhitespace();
            if (!reader.AtEnd()) sentence = kTrailing;
        }
    }
    out = std::move(result);
    if (sentence == nullptr) {
        error.clear();
        return true;
    }
    error = sentence;
    return false;
}

}  // namespace quorin::core
