/*
 * Turns the bytes of an FBX file, binary or text, into a tree of named nodes with typed values,
 * and gives the lookups callers use on that tree. ParseDocument picks the form from the first
 * bytes and hands over to one of two recursive readers; a reader keeps its first failure message,
 * which is then passed out as the error. The binary path checks the version before reading nodes,
 * because it decides the width of the record fields, while the text path usually finds it inside
 * the parsed tree and checks it last. Both readers charge number arrays against the same size
 * limits at 8 bytes an element. Base64 decoding stands apart and shares no state with them.
 */
#include "asset_pipeline/fbx_document.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <limits>

#include "asset_pipeline/fbx_memory.h"
#include "core/foundation/inflate.h"

namespace quorin::core::fbx {

double Value::Real() const {
    if (kind == Kind::Float) return real;
    if (kind == Kind::Int) return static_cast<double>(integer);
    return 0.0;
}

std::int64_t Value::Integer() const {
    if (kind == Kind::Int) return integer;
    if (kind == Kind::Float) {
        // Casting an out-of-range double is undefined; such a value means nothing here.
        if (!(real > -9.2e18 && real < 9.2e18)) return 0;
        // NaN fails both comparisons above and so gives 0 too; what reaches the cast is cut toward
        // zero, 2.9 to 2 and -2.9 to -2.
        return static_cast<std::int64_t>(real);
    }
    return 0;
}

// Returns the first match in file order, so a later child of the same name is reached only by
// walking `children`. The pointer goes into that vector and dies when the vector is changed.
const Node* Node::Child(std::string_view childName) const {
    for (const Node& child : children) {
        if (child.name == childName) return &child;
    }
    return nullptr;
}

double Node::RealAt(std::size_t index, double fallback) const {
    if (index >= values.size() || !values[index].IsNumber()) return fallback;
    return values[index].Real();
}

// The fallback covers a missing or non-numeric value only: a real number too large for an integer
// gives 0, not the fallback.
std::int64_t Node::IntegerAt(std::size_t index, std::int64_t fallback) const {
    if (index >= values.size() || !values[index].IsNumber()) return fallback;
    return values[index].Integer();
}

// The view borrows the node's own string. An empty result can mean a missing value, a value of
// another kind or an empty text.
std::string_view Node::TextAt(std::size_t index) const {
    if (index >= values.size() || !values[index].IsText()) return {};
    return values[index].text;
}

// An array in the first value wins and the values after it are ignored; otherwise the loose
// numbers are gathered and other values skipped, so positions in the result may differ from those
// in `values`.
std::vector<double> Node::Reals() const {
    std::vector<double> out;
    if (!values.empty() && values[0].kind == Value::Kind::FloatArray) return values[0].reals;
    if (!values.empty() && values[0].kind == Value::Kind::IntArray) {
        out.reserve(values[0].integers.size());
        for (const std::int64_t v : values[0].integers) out.push_back(static_cast<double>(v));
        return out;
    }
    for (const Value& v : values) {
        if (v.IsNumber()) out.push_back(v.Real());
    }
    return out;
}

std::vector<std::int64_t> Node::Integers() const {
    std::vector<std::int64_t> out;
    if (!values.empty() && values[0].kind == Value::Kind::IntArray) return values[0].integers;
    if (!values.empty() && values[0].kind == Value::Kind::FloatArray) {
        out.reserve(values[0].reals.size());
        // One scratch value is reused so that each element goes through Integer() and its range
        // check rather than a bare cast.
        Value one;
        one.kind = Value::Kind::Float;
        for (const double v : values[0].reals) {
            one.real = v;
            out.push_back(one.Integer());
        }
        return out;
    }
    for (const Value& v : values) {
        if (v.IsNumber()) out.push_back(v.Integer());
    }
    return out;
}

const Node* Document::Root(std::string_view name) const {
    for (const Node& node : roots) {
        if (node.name == name) return &node;
    }
    return nullptr;
}

namespace {

constexpr char kBinaryMagic[] = "Kaydara FBX Binary  ";  // followed by NUL, 0x1A, 0x00
// 20 characters and a NUL make 21 bytes, two marker bytes bring it to 23, and the four-byte
// version ends it at 27.
constexpr std::size_t kBinaryHeader = 27;
// Every array element is kept as 8 bytes, whatever its width in the file.
constexpr std::uint64_t kElementBytes = 8;

bool SupportedVersion(std::uint32_t version, std::string& error) {
    if (version >= 7000 && version < 8000) return true;
    error = "a versão " + std::to_string(version) +
            " do formato não é lida (só FBX 7, binário ou texto)";
    return false;
}

// Positions are offsets from the start of the file, as the end offsets stored in records are, so
// `data_` must point at the file's first byte and not past its header. The reader borrows the
// bytes and serves one document, as its array total is never reset.
class BinaryReader {
public:
    BinaryReader(const std::uint8_t* data, bool wide) : data_(data), wide_(wide) {}

    // Reads records until a closing one or `end`, and needs `pos` <= `end` on entry. Each loop
    // keeps that true, since a record's end is checked against `end` before `pos` moves there.
    bool ParseList(std::size_t& pos, std::size_t end, int depth, std::vector<Node>& out) {
        if (depth > kMaxDepth) return Fail("os nós estão aninhados fundo demais");
        // Three fields of 8 or 4 bytes plus one byte of name length: 3 * 8 + 1 = 25, 3 * 4 + 1 =
        // 13.
        const std::size_t header = wide_ ? 25 : 13;
        while (true) {
            if (end - pos < header) {
                // Some writers end a list at its parent's end without the closing
                // record, or close it with a record of the other width.
                const bool zeros =
                    std::all_of(data_ + pos, data_ + end, [](std::uint8_t b) { return b == 0; });
                // No bytes left counts as zeros as well. A wide list closed by a 13-byte zero
                // record lands here, since 13 is less than 25.
                if (zeros) {
                    pos = end;
                    return true;
                }
                return Fail("um registro está cortado");
            }
            const std::uint64_t endOffset = Field(pos);
            const std::uint64_t count = Field(pos + (wide_ ? 8 : 4));
            const std::uint64_t listLength = Field(pos + (wide_ ? 16 : 8));
            const std::size_t nameLength = data_[pos + header - 1];
            // A zero end offset is the closing record. At the top level it ends the reading, so
            // whatever follows it in the file is not looked at.
            if (endOffset == 0) {
                pos += header;
                return true;
            }
            // An end inside the record's own header would make the room
            // left for its name and values wrap around below.
            if (endOffset > end || endOffset < pos + header) {
                return Fail("um registro sai do arquivo");
            }
            const std::size_t nameAt = pos + header;
            // Lengths are compared with the room left, not added to a position, so a huge length
            // cannot overflow. Each check also keeps the next subtraction from going below zero.
            if (nameLength > endOffset - nameAt) return Fail("um nome sai do seu registro");
            const std::size_t valuesAt = nameAt + nameLength;
            // A value takes at least its one type byte, so a count above the list's byte length
            // cannot be true. This also bounds the reserve below.
            if (listLength > endOffset - valuesAt || count > listLength) {
                return Fail("os valores de um registro saem dele");
            }
            Node node;
            node.name.assign(reinterpret_cast<const char*>(data_ + nameAt), nameLength);
            const std::size_t valuesEnd = valuesAt + static_cast<std::size_t>(listLength);
            std::size_t at = valuesAt;
            node.values.reserve(static_cast<std::size_t>(count));
            for (std::uint64_t i = 0; i < count; ++i) {
                node.values.emplace_back();
                if (!ParseValue(at, valuesEnd, node.values.back())) return false;
            }
            // Children start where the value list is declared to end, even if the values read
            // stopped earlier. A record that ends right there has no children and needs no closing
            // record.
            std::size_t childAt = valuesEnd;
            if (childAt < endOffset) {
                if (!ParseList(childAt, static_cast<std::size_t>(endOffset), depth + 1,
                               node.children)) {
                    return false;
                }
            }
            out.push_back(std::move(node));
            // Continues at the declared end, not where the child list stopped, so leftover bytes
            // such as the rest of a wider closing record are skipped. That end lies past the
            // header, so the loop always advances.
            pos = static_cast<std::size_t>(endOffset);
        }
    }

    const std::string& Error() const { return error_; }

private:
    // Builds the number from its highest byte down, which gives the same result on any machine:
    // bytes 34 12 give 0x1234. It checks no bounds; callers must have done so.
    std::uint64_t Le(std::size_t at, int bytes) const {
        std::uint64_t value = 0;
        for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | data_[at + i];
        return value;
    }
    std::uint64_t Field(std::size_t at) const { return Le(at, wide_ ? 8 : 4); }

    // Keeps only the first reason, and returns false so that a caller can fail and leave in one
    // statement.
    bool Fail(const char* reason) {
        if (error_.empty()) error_ = reason;
        return false;
    }

    // The integer cases set no kind and rely on the one a new Value starts with, so pass a freshly
    // made Value.
    bool ParseValue(std::size_t& at, std::size_t end, Value& value) {
        if (at >= end) return Fail("um valor está cortado");
        const char type = static_cast<char>(data_[at++]);
        const std::size_t left = end - at;
        // Steps `at` past the scalar once its bytes are known to be there, which is why the cases
        // below read at `at` minus the width.
        auto scalar = [&](std::size_t width) {
            if (left < width) return Fail("um valor está cortado");
            at += width;
            return true;
        };
        switch (type) {
            case 'Y':
                if (!scalar(2)) return false;
                // The narrowing cast brings back the sign: FF FF is read as 65535 and becomes -1.
                // The 'I' and 'L' cases work the same way.
                value.integer = static_cast<std::int16_t>(Le(at - 2, 2));
                return true;
            case 'C':
                if (!scalar(1)) return false;
                value.integer = data_[at - 1] != 0 ? 1 : 0;
                return true;
            case 'I':
                if (!scalar(4)) return false;
                value.integer = static_cast<std::int32_t>(Le(at - 4, 4));
                return true;
            case 'L':
                if (!scalar(8)) return false;
                value.integer = static_cast<std::int64_t>(Le(at - 8, 8));
                return true;
            case 'F':
                if (!scalar(4)) return false;
                value.kind = Value::Kind::Float;
                value.real = std::bit_cast<float>(static_cast<std::uint32_t>(Le(at - 4, 4)));
                return true;
            case 'D':
                if (!scalar(8)) return false;
                value.kind = Value::Kind::Float;
                value.real = std::bit_cast<double>(Le(at - 8, 8));
                return true;
            case 'S':
            case 'R': {
                if (left < 4) return Fail("um texto está cortado");
                // The length is explicit, so the bytes may contain NULs and are kept as they are.
                const std::uint64_t length = Le(at, 4);
                at += 4;
                if (length > end - at) return Fail("um texto sai do seu registro");
                value.kind = type == 'S' ? Value::Kind::Text : Value::Kind::Raw;
                value.text.assign(reinterpret_cast<const char*>(data_ + at),
                                  static_cast<std::size_t>(length));
                at += static_cast<std::size_t>(length);
                return true;
            }
            case 'f':
            case 'd':
            case 'l':
            case 'i':
            case 'b':
                return ParseArray(type, at, end, value);
            default:
                return Fail("um valor tem um tipo desconhecido");
        }
    }

    // The data follows a 12-byte header: element count, encoding and stored byte length. `value`
    // is sized before the data is checked, so after a failure its contents mean nothing.
    bool ParseArray(char type, std::size_t& at, std::size_t end, Value& value) {
        if (end - at < 12) return Fail("uma lista de números está cortada");
        const std::uint64_t count = Le(at, 4);
        const std::uint64_t encoding = Le(at + 4, 4);
        const std::uint64_t stored = Le(at + 8, 4);
        at += 12;
        if (stored > end - at) return Fail("uma lista de números sai do seu registro");
        const std::size_t width = type == 'd' || type == 'l' ? 8 : type == 'b' ? 1 : 4;
        // Checked before any storage is made, so a false count cannot cause a huge allocation. The
        // widened size is what counts: 1000 one-byte elements are charged 8000 bytes. A 32-bit
        // count times 8 cannot overflow 64 bits.
        if (count * kElementBytes > kMaxArrayBytes ||
            arrayBytes_ + count * kElementBytes > kMaxTotalArrayBytes) {
            return Fail("uma lista de números passa do tamanho aceito");
        }
        arrayBytes_ += count * kElementBytes;
        const std::size_t bytes = static_cast<std::size_t>(count) * width;
        const std::uint8_t* source = data_ + at;
        const auto n = static_cast<std::size_t>(count);
        const bool real = type == 'f' || type == 'd';
        value.kind = real ? Value::Kind::FloatArray : Value::Kind::IntArray;
        if (real) {
            ResizeLarge(value.reals, n);
        } else {
            ResizeLarge(value.integers, n);
        }
        // Eight-byte elements on a little-endian machine land in place. The
        // narrower ones are inflated into the tail of the final storage and
        // widened from the front: element i is read before its eight bytes
        // are written, and those bytes never reach an element after i.
        const bool inPlace = width == 8 && std::endian::native == std::endian::little;
        std::uint8_t* storage = real ? reinterpret_cast<std::uint8_t*>(value.reals.data())
                                     : reinterpret_cast<std::uint8_t*>(value.integers.data());
        std::uint8_t* target = storage;
        // Four floats take 16 bytes in 32 of storage and start at offset 16. Element 0 is read at
        // 16 and written at 0 to 7; element 3 is read at 28 and written at 24 to 31, after its own
        // read.
        if (!inPlace && n != 0) target = storage + (n * kElementBytes - bytes);
        if (encoding == 0) {
            if (stored != bytes) return Fail("uma lista de números não tem o tamanho declarado");
            // Narrow raw elements are not copied here; the loops below widen them straight from
            // the file's bytes.
            if (inPlace && bytes != 0) std::memcpy(target, source, bytes);
        } else if (encoding == 1) {
            // A zlib stream: two header bytes, raw DEFLATE, four check bytes.
            if (stored < 6 || (source[0] & 0x0F) != 8 || (source[1] & 0x20) != 0 ||
                ((source[0] << 8) | source[1]) % 31 != 0) {
                // The first byte must name DEFLATE in its low four bits, no preset dictionary may
                // be asked for, and the two bytes as a big-endian number must divide by 31: 78 9C
                // is 30876, or 31 * 996.
                return Fail("uma lista de números comprimida está danificada");
            }
            // The inflater takes its sizes as int, so a larger output has to be refused before the
            // cast.
            if (bytes > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
                return Fail("uma lista de números passa do tamanho aceito");
            }
            const int got =
                Inflate(target, static_cast<int>(bytes), source + 2, static_cast<int>(stored - 2));
            // A negative result turns into a huge unsigned number here and fails the comparison
            // too. An array of no elements is accepted whatever the result.
            if (static_cast<std::size_t>(got) != bytes && bytes != 0) {
                return Fail("uma lista de números comprimida está danificada");
            }
            // From here the widening loops read the inflated bytes instead of the file's.
            source = target;
        } else {
            return Fail("uma lista de números usa uma codificação desconhecida");
        }
        // Moves by the bytes stored in the file, which for a compressed array differ from `bytes`.
        at += static_cast<std::size_t>(stored);
        if (inPlace) return true;
        auto le = [&](std::size_t i, std::size_t w) {
            std::uint64_t v = 0;
            for (std::size_t k = w; k-- > 0;) v = (v << 8) | source[i * w + k];
            return v;
        };
        // Both loops must run upward: with source and destination sharing storage, going down
        // would overwrite narrow elements not yet read.
        if (real) {
            for (std::size_t i = 0; i < n; ++i) {
                value.reals[i] = type == 'd'
                                     ? std::bit_cast<double>(le(i, 8))
                                     : std::bit_cast<float>(static_cast<std::uint32_t>(le(i, 4)));
            }
        } else {
            for (std::size_t i = 0; i < n; ++i) {
                const std::uint64_t v = le(i, width);
                value.integers[i] = type == 'l'   ? static_cast<std::int64_t>(v)
                                    : type == 'i' ? static_cast<std::int32_t>(v)
                                                  : static_cast<std::int64_t>(v != 0);
            }
        }
        return true;
    }

    const std::uint8_t* data_;
    bool wide_;
    // Runs over the whole document, so many arrays that each pass the single limit still meet the
    // total one.
    std::uint64_t arrayBytes_ = 0;
    std::string error_;
};

// The caller has only matched 21 bytes, so the full header length is checked before the version at
// bytes 23 to 26 is read. From 7500 on, record fields are 8 bytes wide instead of 4.
bool ParseBinary(const std::uint8_t* bytes, std::size_t size, Document& out, std::string& error) {
    if (size < kBinaryHeader) {
        error = "o cabeçalho binário está cortado";
        return false;
    }
    out.binary = true;
    out.version = static_cast<std::uint32_t>(bytes[23]) | (std::uint32_t(bytes[24]) << 8) |
                  (std::uint32_t(bytes[25]) << 16) | (std::uint32_t(bytes[26]) << 24);
    if (!SupportedVersion(out.version, error)) return false;
    BinaryReader reader(bytes, out.version >= 7500);
    std::size_t pos = kBinaryHeader;
    if (!reader.ParseList(pos, size, 0, out.roots)) {
        error = reader.Error();
        return false;
    }
    return true;
}

// The text form: `Name: value, value, ... { children }`, `;` comments,
// `*N { a: ... }` for number arrays.
class AsciiReader {
public:
    AsciiReader(const char* begin, const char* end) : p_(begin), end_(end) {}

    // `topLevel` swaps what is legal: the outermost list ends with the input and may not meet a
    // '}', a nested one must end with its '}', which it consumes.
    bool ParseList(int depth, std::vector<Node>& out, bool topLevel) {
        if (depth > kMaxDepth) return Fail("os nós estão aninhados fundo demais");
        while (true) {
            SkipAll();
            if (p_ == end_) return topLevel || Fail("falta fechar uma chave");
            if (*p_ == '}') {
                if (topLevel) return Fail("há uma chave fechada a mais");
                ++p_;
                return true;
            }
            // The node is parsed in place. The reference stays valid because deeper calls grow
            // that node's `children`, never `out`; after a failure the half-read node remains in
            // the list.
            out.emplace_back();
            if (!ParseNode(depth, out.back())) return false;
        }
    }

    const std::string& Error() const { return error_; }

private:
    bool Fail(const char* reason) {
        if (error_.empty()) {
            error_ = std::string(reason) + " (linha " + std::to_string(Line()) + ")";
        }
        return false;
    }
    // Counts line breaks up to the cursor, so the cursor must still be at the fault when Fail is
    // called. The cost is linear but paid only for the first failure.
    int Line() const { return 1 + static_cast<int>(std::count(begin_, p_, '\n')); }

    // Stops at a line break, because that is what ends a node without braces.
    void SkipInLine() {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\r')) ++p_;
    }
    // Also crosses line breaks and comments, so it is used only where an item may continue on the
    // next line.
    void SkipAll() {
        while (p_ != end_) {
            if (*p_ == ';') {
                while (p_ != end_ && *p_ != '\n') ++p_;
            } else if (*p_ == ' ' || *p_ == '\t' || *p_ == '\r' || *p_ == '\n') {
                ++p_;
            } else {
                break;
            }
        }
    }
    static bool Delimiter(char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',' || c == '{' ||
               c == '}' || c == ';' || c == ':';
    }

    // Starts on the first character of the name. A line break, '}' or ';' that ends the node is
    // left for the enclosing list to handle.
    bool ParseNode(int depth, Node& node) {
        const char* start = p_;
        while (p_ != end_ && !Delimiter(*p_) && *p_ != '"') ++p_;
        node.name.assign(start, p_);
        if (node.name.empty() || p_ == end_ || *p_ != ':') return Fail("esperava um nome e ':'");
        ++p_;
        // -1 means no `*N` was seen; it later decides whether the braces hold numbers or child
        // nodes.
        std::int64_t arrayCount = -1;
        SkipInLine();
        if (p_ != end_ && *p_ == ',') {  // an empty first value, as in `Content: ,`
            // The empty value is not stored, so the one after the comma becomes index 0.
            ++p_;
            SkipAll();
        }
        while (true) {
            SkipInLine();
            if (p_ == end_ || *p_ == '\n' || *p_ == '}' || *p_ == ';') return true;
            if (*p_ == '{') break;
            if (*p_ == '*') {
                ++p_;
                Value count;
                if (!ParseToken(count) || count.kind != Value::Kind::Int || count.integer < 0) {
                    return Fail("o tamanho de uma lista é inválido");
                }
                arrayCount = count.integer;
            } else {
                node.values.emplace_back();
                if (!ParseToken(node.values.back())) return false;
            }
            SkipInLine();
            if (p_ != end_ && *p_ == ',') {
                ++p_;
                // A value list may go on after a comma on the next line; without the comma the
                // line break ends the node.
                SkipAll();
                continue;
            }
            if (p_ != end_ && *p_ == '{') break;
            return true;
        }
        ++p_;  // '{'
        if (arrayCount >= 0) return ParseArray(arrayCount, node);
        return ParseList(depth + 1, node.children, false);
    }

    // A quoted text, a number or a bare word.
    bool ParseToken(Value& value) {
        if (p_ == end_) return Fail("um valor está cortado");
        if (*p_ == '"') {
            const char* start = ++p_;
            while (p_ != end_ && *p_ != '"') ++p_;
            if (p_ == end_) {
                p_ = start - 1;  // name the line where the text opens
                return Fail("um texto não foi fechado");
            }
            // The characters between the quotes are kept as written: no escape is decoded, and
            // line breaks may be among them.
            value.kind = Value::Kind::Text;
            value.text.assign(start, p_);
            ++p_;
            return true;
        }
        const char* start = p_;
        while (p_ != end_ && !Delimiter(*p_) && *p_ != '"') ++p_;
        if (start == p_) return Fail("esperava um valor");
        const std::string_view token(start, static_cast<std::size_t>(p_ - start));
        // A bare word that is not wholly a number is kept as text and is no error: `12abc` becomes
        // the text "12abc".
        if (!Number(token, value)) {
            value.kind = Value::Kind::Text;
            value.text.assign(token);
        }
        return true;
    }

    // The token must not be empty, as its first character is read at once. `value` is changed only
    // on success.
    static bool Number(std::string_view token, Value& value) {
        const char* first = token.data();
        const char* last = first + token.size();
        // std::from_chars takes a leading '-' but not a '+'.
        if (*first == '+') ++first;
        if (first == last) return false;
        const bool real = token.find_first_of(".eE") != std::string_view::npos;
        if (!real) {
            std::int64_t v = 0;
            const auto [ptr, ec] = std::from_chars(first, last, v);
            if (ec == std::errc() && ptr == last) {
                value.kind = Value::Kind::Int;
                value.integer = v;
                return true;
            }
        }
        // Whole numbers too large for 64 bits also arrive here: 99999999999999999999 is out of
        // range as an integer and is kept as the real 1e20.
        double d = 0.0;
        const auto [ptr, ec] = std::from_chars(first, last, d);
        if (ec != std::errc() || ptr != last) return false;
        value.kind = Value::Kind::Float;
        value.real = d;
        return true;
    }

    // Entered just past the '{'. The declared count only guides the reserve; the array's length is
    // the number of elements actually written.
    bool ParseArray(std::int64_t declared, Node& node) {
        Value array;
        array.kind = Value::Kind::IntArray;
        // Each element needs at least a digit and a separator, so the text left bounds how many
        // can follow: with 10 characters left, at most 6 are reserved, whatever `*N` says.
        const auto room = static_cast<std::int64_t>((end_ - p_) / 2 + 1);
        array.integers.reserve(static_cast<std::size_t>(std::min(declared, room)));
        SkipAll();
        if (p_ != end_ && *p_ != '}') {
            if (*p_ != 'a' || end_ - p_ < 2) return Fail("esperava 'a:' numa lista");
            ++p_;
            SkipInLine();
            if (p_ == end_ || *p_ != ':') return Fail("esperava 'a:' numa lista");
            ++p_;
            while (true) {
                SkipAll();
                // Lets `a:` stand without numbers and accepts a comma before the closing brace.
                if (p_ != end_ && *p_ == '}') break;
                Value number;
                const char* start = p_;
                while (p_ != end_ && !Delimiter(*p_) && *p_ != '"') ++p_;
                if (start == p_ ||
                    !Number(std::string_view(start, static_cast<std::size_t>(p_ - start)),
                            number)) {
                    return Fail("uma lista tem um valor que não é número");
                }
                const std::uint64_t size =
                    array.integers.size() + array.reals.size() + 1;  // one of them is empty
                if (size * kElementBytes > kMaxArrayBytes ||
                    arrayBytes_ + kElementBytes > kMaxTotalArrayBytes) {
                    return Fail("uma lista de números passa do tamanho aceito");
                }
                arrayBytes_ += kElementBytes;
                // Elements stay integers until the first real one, then all move over: `1,2,0.5`
                // holds {1, 2} and becomes {1.0, 2.0, 0.5}. The switch happens at most once per
                // array.
                if (array.kind == Value::Kind::IntArray && number.kind == Value::Kind::Float) {
                    array.kind = Value::Kind::FloatArray;
                    array.reals.reserve(array.integers.capacity());
                    for (const std::int64_t v : array.integers) {
                        array.reals.push_back(static_cast<double>(v));
                    }
                    // Swapping with a temporary releases the memory, which clear() would keep, and
                    // leaves the list empty as the size sum above needs.
                    std::vector<std::int64_t>().swap(array.integers);
                }
                if (array.kind == Value::Kind::IntArray) {
                    array.integers.push_back(number.integer);
                } else {
                    // Whole numbers after the switch still parse as Int, so Real() converts them.
                    array.reals.push_back(number.Real());
                }
                SkipAll();
                if (p_ != end_ && *p_ == ',') {
                    ++p_;
                    continue;
                }
                if (p_ != end_ && *p_ == '}') break;
                return Fail("esperava ',' ou '}' numa lista");
            }
        }
        SkipAll();
        if (p_ == end_ || *p_ != '}') return Fail("falta fechar uma lista");
        ++p_;
        // The whole array becomes one value. With nothing before the `*N` it is the first, which
        // is where Reals() and Integers() look for an array.
        node.values.push_back(std::move(array));
        return true;
    }

    const char* p_;
    const char* end_;
    // Takes its start from `p_`, so `p_` must stay declared before it.
    const char* begin_ = p_;
    std::uint64_t arrayBytes_ = 0;
    std::string error_;
};

// Parses the whole tree first and then judges the version, so `out` is already filled when a
// version is refused.
bool ParseAscii(const std::uint8_t* bytes, std::size_t size, Document& out, std::string& error) {
    const char* begin = reinterpret_cast<const char*>(bytes);
    // Editors that save text as UTF-8 may put its byte order mark first.
    if (size >= 3 && std::memcmp(begin, "\xEF\xBB\xBF", 3) == 0) {
        begin += 3;
        size -= 3;
    }
    AsciiReader reader(begin, begin + size);
    out.binary = false;
    if (!reader.ParseList(0, out.roots, true)) {
        error = "o texto não é um FBX válido: " + reader.Error();
        return false;
    }
    const Node* header = out.Root("FBXHeaderExtension");
    const Node* version = header != nullptr ? header->Child("FBXVersion") : nullptr;
    if (version == nullptr) {
        // Older writers only say it in the first comment: "; FBX 7.4.0 project file".
        const std::string_view text(begin, std::min<std::size_t>(size, 64));
        const std::size_t mark = text.find("; FBX ");
        int major = 0, minor = 0;
        if (mark != std::string_view::npos) {
            const char* at = text.data() + mark + 6;
            const char* stop = text.data() + text.size();
            auto [p1, e1] = std::from_chars(at, stop, major);
            // Without a readable minor number `minor` stays 0. For "7.4.0", major 7 and minor 4
            // give 7 * 1000 + 4 * 100 = 7400 below.
            if (e1 == std::errc() && p1 != stop && *p1 == '.') std::from_chars(p1 + 1, stop, minor);
        }
        // With neither a version nor an "Objects" node the text is reported as no FBX at all; with
        // "Objects" present, version 0 goes on and is refused as unsupported.
        if (major == 0 && out.Root("Objects") == nullptr) {
            error = "não é um arquivo FBX binário nem de texto";
            return false;
        }
        // A comment may carry any digits: keep the arithmetic inside its range
        // and let the version check refuse what no writer produces.
        const std::int64_t number = std::int64_t{std::clamp(major, 0, 1 << 20)} * 1000 +
                                    std::int64_t{std::clamp(minor, 0, 1 << 20)} * 100;
        out.version = static_cast<std::uint32_t>(std::min<std::int64_t>(number, 1 << 30));
    } else {
        // Clamped before narrowing to 32 bits, where 4294974696 would otherwise wrap round to 7400
        // and pass. A version node without a number counts as 0 and is refused.
        out.version = static_cast<std::uint32_t>(
            std::clamp<std::int64_t>(version->IntegerAt(0, 0), 0, 1 << 30));
    }
    return SupportedVersion(out.version, error);
}

}  // namespace

// `out` is emptied first, so nothing of an earlier document survives, but after a failure it may
// hold the nodes read so far. `error` is written only on failure. Names, texts and numbers are
// copied, so `bytes` need not outlive the call.
bool ParseDocument(const std::uint8_t* bytes, std::size_t size, Document& out, std::string& error) {
    out = Document();
    // sizeof counts the literal's closing NUL, so 21 bytes are compared. Anything else that is not
    // empty is tried as text.
    if (size >= sizeof kBinaryMagic && std::memcmp(bytes, kBinaryMagic, sizeof kBinaryMagic) == 0) {
        return ParseBinary(bytes, size, out, error);
    }
    if (size == 0) {
        error = "o arquivo está vazio";
        return false;
    }
    return ParseAscii(bytes, size, out, error);
}

// Gathers six bits per character and emits a byte whenever eight are there: "TWFu" gives nothing
// after T, then 'M', 'a' and 'n'. On a false return `out` keeps what was decoded before the bad
// character.
bool DecodeBase64(std::string_view text, std::string& out) {
    out.clear();
    out.reserve(text.size() / 4 * 3);
    std::uint32_t buffer = 0;
    int bits = 0;
    bool ended = false;
    for (const char c : text) {
        int v = -1;
        if (c >= 'A' && c <= 'Z')
            v = c - 'A';
        else if (c >= 'a' && c <= 'z')
            v = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            v = c - '0' + 52;
        else if (c == '+')
            v = 62;
        else if (c == '/')
            v = 63;
        else if (c == '=') {
            ended = true;
            continue;
        } else if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
            continue;
        } else {
            return false;
        }
        // After the first '=' only more '=' or white space may follow.
        if (ended) return false;
        // Old bits may run off the top of the unsigned buffer without harm, since at most 12 low
        // bits are still pending.
        buffer = (buffer << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((buffer >> bits) & 0xFF));
        }
    }
    // Fewer than eight bits left over are dropped: "TQ==" gives 'M' and leaves four. The padding
    // is not counted, so "TQ" decodes the same.
    return true;
}

}  // namespace quorin::core::fbx
