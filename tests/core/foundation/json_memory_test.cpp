// How much memory the reader holds while it builds a value, against what the
// finished value keeps. This program replaces operator new so that it can
// count the bytes held; the counting is on only around one ParseJson call.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/foundation/json.h"

namespace {

bool g_counting = false;
std::int64_t g_liveBytes = 0;
std::int64_t g_peakBytes = 0;

// Each block carries its size in front, so a delete without size still knows
// what it gives back. 16 bytes keep the block aligned as new must.
constexpr std::size_t kHeader = 16;

// Kept out of line: inlined into library code, the size header in front of
// each block reads to some compilers as an access before the object.
#if defined(__GNUC__)
#define QUORIN_OUT_OF_LINE __attribute__((noinline))
#else
#define QUORIN_OUT_OF_LINE
#endif

}  // namespace

QUORIN_OUT_OF_LINE void* operator new(std::size_t size) {
    auto* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
    if (block == nullptr) throw std::bad_alloc();
    *reinterpret_cast<std::size_t*>(block) = size;
    if (g_counting) {
        g_liveBytes += static_cast<std::int64_t>(size);
        if (g_liveBytes > g_peakBytes) g_peakBytes = g_liveBytes;
    }
    return block + kHeader;
}

QUORIN_OUT_OF_LINE void operator delete(void* pointer) noexcept {
    if (pointer == nullptr) return;
    auto* block = static_cast<unsigned char*>(pointer) - kHeader;
    if (g_counting)
        g_liveBytes -= static_cast<std::int64_t>(*reinterpret_cast<std::size_t*>(block));
    std::free(block);
}

QUORIN_OUT_OF_LINE void operator delete(void* pointer, std::size_t) noexcept {
    operator delete(pointer);
}

// Blocks with an alignment of their own (the reader's large-page storage)
// are few: their sizes and the blocks they were cut from are kept in a small
// table instead of a header, which would break their alignment.
namespace {
struct AlignedBlock {
    void* pointer = nullptr;
    void* raw = nullptr;
    std::size_t size = 0;
};
AlignedBlock g_aligned[4096];
}  // namespace

QUORIN_OUT_OF_LINE void* operator new(std::size_t size, std::align_val_t alignment) {
    const auto align = static_cast<std::size_t>(alignment);
    void* raw = std::malloc(size + align);
    if (raw == nullptr) throw std::bad_alloc();
    void* block = reinterpret_cast<void*>((reinterpret_cast<std::uintptr_t>(raw) + align - 1) /
                                          align * align);
    for (AlignedBlock& kept : g_aligned) {
        if (kept.pointer == nullptr) {
            kept = {block, raw, size};
            if (g_counting) {
                g_liveBytes += static_cast<std::int64_t>(size);
                if (g_liveBytes > g_peakBytes) g_peakBytes = g_liveBytes;
            }
            return block;
        }
    }
    std::abort();
}

QUORIN_OUT_OF_LINE void operator delete(void* pointer, std::align_val_t) noexcept {
    if (pointer == nullptr) return;
    for (AlignedBlock& kept : g_aligned) {
        if (kept.pointer == pointer) {
            if (g_counting) g_liveBytes -= static_cast<std::int64_t>(kept.size);
            std::free(kept.raw);
            kept = {};
            return;
        }
    }
    std::abort();
}

QUORIN_OUT_OF_LINE void operator delete(void* pointer, std::size_t,
                                        std::align_val_t alignment) noexcept {
    operator delete(pointer, alignment);
}

namespace {

using quorin::core::Json;

struct Measured {
    bool ok = false;
    std::string written;
    std::int64_t peak = 0;  // most bytes held at once while reading
    std::int64_t kept = 0;  // bytes the finished value holds
};

Measured Read(const std::string& text) {
    Measured result;
    Json value;
    std::string error;
    g_liveBytes = 0;
    g_peakBytes = 0;
    g_counting = true;
    result.ok = quorin::core::ParseJson(text, value, error);
    g_counting = false;
    result.peak = g_peakBytes;
    result.kept = g_liveBytes;
    result.written = quorin::core::WriteJson(value);
    return result;
}

// "[e0,e1,...]" with `count` elements made by `element`.
std::string ArrayOf(std::size_t count, const std::function<std::string(std::size_t)>& element) {
    std::string text = "[";
    for (std::size_t i = 0; i < count; ++i) {
        if (i) text += ',';
        text += element(i);
    }
    text += ']';
    return text;
}

// "{m0,m1,...}" with `count` members made by `member`.
std::string ObjectOf(std::size_t count, const std::function<std::string(std::size_t)>& member) {
    std::string text = ArrayOf(count, member);
    text.front() = '{';
    text.back() = '}';
    return text;
}

}  // namespace

// A container is stored once, at its final size: building a big array or
// object never holds a second copy of it, nor storage grown past its size.
// Texts holding commas, brackets and escaped quotes must not change how many
// elements a container is taken to have.
TEST(JsonReaderMemory, BigContainersPeakNearTheirOwnSize) {
    const std::vector<std::string> tricky = {"\"a,b\"",  "\"]\"",          "\"[{,\"", "\"\\\"\"",
                                             "\"\\\\\"", "\"\\\\\\\",]\"", "\"}\"",   "\"\""};
    const std::vector<std::string> documents = {
        ArrayOf(300000, [](std::size_t i) { return std::to_string(i % 10); }),
        ArrayOf(100000, [&](std::size_t i) { return tricky[i % tricky.size()]; }),
        ArrayOf(60000,
                [](std::size_t i) {
                    return i % 3 == 0 ? std::string("[]") : "[" + std::to_string(i) + ",[1,2],{}]";
                }),
        ArrayOf(40000,
                [](std::size_t i) {
                    return "{\"k,\":" + std::to_string(i) + ",\"[\":[\"}\",{\"a\":null}]}";
                }),
        // Runs of escaped backslashes of every length up to six before an
        // escaped quote, at every offset of the text.
        ArrayOf(100000,
                [](std::size_t i) {
                    std::string element = "\"" + std::string(i % 13, 'x');
                    for (std::size_t k = 0; k < i % 7; ++k) element += "\\\\";
                    return element + "\\\",]\"";
                }),
        ObjectOf(
            65536,
            [](std::size_t i) { return "\"k" + std::to_string(i) + "\":" + std::to_string(i); }),
    };
    for (const std::string& text : documents) {
        const Measured read = Read(text);
        ASSERT_TRUE(read.ok) << text.substr(0, 80);
        EXPECT_EQ(read.written, text) << text.substr(0, 80);
        EXPECT_GT(read.kept, 0);
        EXPECT_LE(static_cast<double>(read.peak), 1.2 * static_cast<double>(read.kept))
            << text.substr(0, 80) << " peak " << read.peak << " kept " << read.kept;
    }
}

// A malformed document may make the element count foreseen before reading
// wrong; the reader still finds the first problem with its own sentence.
TEST(JsonReaderMemory, MiscountedContainersStillFailWhereTheyShould) {
    struct Case {
        std::string text;
        const char* sentence;
    };
    const std::vector<Case> cases = {
        {"[1,\"a\\\"]", "texto sem fechar"},
        {"[1,2" + std::string(1000, ',') + "]", "esperava um numero"},
        {"[[1,2},3]", "esperava \",\" ou \"]\""},
        {"{\"a\":[1,2],\"b\":{\"c\":3]}", "esperava \",\" ou \"}\""},
        {"[\"\\q,,,\",1]", "escape desconhecido"},
    };
    for (const Case& c : cases) {
        Json value;
        std::string error;
        EXPECT_FALSE(quorin::core::ParseJson(c.text, value, error)) << c.text;
        EXPECT_EQ(error, c.sentence) << c.text;
    }
}

// A large document is built in shared chunks; parts of it moved or copied out
// must outlive the rest, may be freed on another thread, and once every part
// is gone no byte of it is left held. Repeated keys drop values while the
// chunks are still being filled.
TEST(JsonReaderMemory, PartsOfALargeDocumentOutliveItAndEveryByteReturns) {
    const auto element = [](std::size_t i) {
        const std::string n = std::to_string(i);
        return "{\"a\":[" + n + ",\"um texto longo o bastante para o heap " + n +
               "\"],\"a\":{\"b\":[" + n + "]},\"c\":[]}";
    };
    const std::string text = ArrayOf(30000, element);
    const auto expected = [](std::size_t i) {
        const std::string n = std::to_string(i);
        return "{\"a\":{\"b\":[" + n + "]},\"c\":[]}";
    };

    g_liveBytes = 0;
    g_peakBytes = 0;
    g_counting = true;
    {
        auto document = std::make_unique<Json>();
        std::string error;
        ASSERT_TRUE(quorin::core::ParseJson(text, *document, error)) << error;
        const Json copied = (*document)[5];
        Json moved = std::move(document->items[7]);
        Json elsewhere = std::move(document->items[9]);
        std::thread([kept = std::move(elsewhere)]() mutable {
            EXPECT_EQ(quorin::core::WriteJson(kept), "{\"a\":{\"b\":[9]},\"c\":[]}");
            kept = Json();
        }).join();
        EXPECT_EQ(quorin::core::WriteJson((*document)[29999]), expected(29999));
        const std::int64_t whole = g_liveBytes;
        document.reset();
        // What stays is the copy and at most the two chunks the moved part
        // was cut from, not the document.
        EXPECT_LT(g_liveBytes, 5 * 1024 * 1024);
        EXPECT_GT(whole, 4 * g_liveBytes);
        EXPECT_EQ(quorin::core::WriteJson(copied), expected(5));
        EXPECT_EQ(quorin::core::WriteJson(moved), expected(7));
    }
    EXPECT_EQ(g_liveBytes, 0);

    // A large document that fails near its end leaves nothing held either.
    {
        Json failed;
        std::string error;
        EXPECT_FALSE(quorin::core::ParseJson(text.substr(0, text.size() - 1), failed, error));
        EXPECT_EQ(error, "esperava \",\" ou \"]\"");
    }
    g_counting = false;
    EXPECT_EQ(g_liveBytes, 0);
}
