/*
 * Builds small ZIP archives byte by byte, sound or damaged in a chosen way, and checks what the
 * reader lists, extracts or refuses. A ZipBuilder collects items and overrides, Build turns them
 * into bytes, and the fixture saves those to a temporary folder before calling the reader. Listing
 * comes first, because extraction works from an entry the listing returned. Both calls signal
 * failure by returning false with a message for the user, whose exact text is part of the test.
 * Further tests cover archives in memory, parallel reads and the check on entry names.
 */
#include "core/foundation/zip_reader.h"

#include <gtest/gtest.h>
#include <libdeflate.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_support.h"

using quorin::core::ExtractZipEntry;
using quorin::core::ExtractZipEntryInMemory;
using quorin::core::ListZipEntries;
using quorin::core::ListZipEntriesInMemory;
using quorin::core::ZipEntry;
using quorin::core::ZipEntryNameProblem;
using quorin::core::ZipEntryNameValid;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes ToBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

std::uint32_t Crc(const Bytes& data) {
    // The CRC of no bytes is 0, which the test of the empty deflated entry relies on.
    return static_cast<std::uint32_t>(libdeflate_crc32(0, data.data(), data.size()));
}

Bytes Deflate(const Bytes& data) {
    libdeflate_compressor* c = libdeflate_alloc_compressor(1);
    // The buffer is sized to the compressor's upper bound, so compression cannot run out of room,
    // and is then cut to the length really produced. The output is raw DEFLATE without a zlib
    // header, as ZIP method 8 requires.
    Bytes out(libdeflate_deflate_compress_bound(c, data.size()));
    out.resize(libdeflate_deflate_compress(c, data.data(), data.size(), out.data(), out.size()));
    libdeflate_free_compressor(c);
    return out;
}

void Put16(Bytes& b, std::uint32_t v) {
    // ZIP numbers are little-endian, so the low byte goes first; bits above the sixteenth are
    // dropped.
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Put32(Bytes& b, std::uint32_t v) {
    // Low half first: 0x04034b50 is written as 50 4B 03 04, which is "PK" followed by 3 and 4.
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

// One entry as the archive will state it; the override fields let a test make
// the central directory disagree with the data.
struct Item {
    std::string name;
    Bytes content;
    std::uint16_t method = 0;
    std::uint16_t flags = 0;
    Bytes stored;  // bytes written as the entry's data; filled by Build unless set
    bool storedSet = false;
    // -1 means the true value is written. The fields are 64 bits wide so that a forged 0xFFFFFFFF
    // stays distinct from that marker.
    std::int64_t crc = -1, compressedSize = -1, size = -1;
};

// Writes a classic archive: local headers with their data, the central directory
// and the end record, with knobs for the damage the reader must refuse.
struct ZipBuilder {
    std::vector<Item> items;
    std::size_t prefix = 0;  // bytes put in front, as a self-extracting stub would
    std::uint16_t comment = 0;
    std::uint16_t disk = 0, directoryDisk = 0;
    // As with the items, a negative value leaves the computed one in place.
    std::int64_t totalOverride = -1, directorySizeOverride = -1, directoryOffsetOverride = -1;
    std::int64_t headerOffsetOverride = -1;  // applied to the first record
    bool dataDescriptor = false;             // local header sizes zero, flag bit 3

    Item& Add(const std::string& name, const std::string& content, std::uint16_t method = 0) {
        Item item;
        item.name = name;
        item.content = ToBytes(content);
        item.method = method;
        items.push_back(std::move(item));
        // The reference points into the vector, so another Add may invalidate it; finish changing
        // an item before adding the next.
        return items.back();
    }

    // Lays out prefix, local headers with data, central directory and end record in that order.
    // Stored bytes are recomputed on each call unless storedSet is true, so a builder can be
    // altered and built again.
    Bytes Build() {
        Bytes out(prefix, 'X');
        std::vector<std::uint32_t> offsets;
        for (Item& item : items) {
            // This has to come before the headers are written, because CompressedOf reads the
            // length of stored.
            if (!item.storedSet)
                item.stored = item.method == 8 ? Deflate(item.content) : item.content;
            // Offsets leave the prefix out, as if the archive began at its first header. A reader
            // has to find the shift and add it.
            offsets.push_back(static_cast<std::uint32_t>(out.size() - prefix));
            Put32(out, 0x04034b50);
            Put16(out, 20);
            Put16(out, Flags(item));
            Put16(out, item.method);
            Put32(out, 0);  // time and date
            Put32(out, dataDescriptor ? 0 : Crc32Of(item));
            Put32(out, dataDescriptor ? 0 : CompressedOf(item));
            Put32(out, dataDescriptor ? 0 : SizeOf(item));
            Put16(out, static_cast<std::uint32_t>(item.name.size()));
            // The local extra field has three bytes and the directory's has two, so the data can
            // be found only through the local header's own lengths. For "a.txt" it begins 30 + 5 +
            // 3 = 38 bytes after the header starts.
            Put16(out, 3);
            out.insert(out.end(), item.name.begin(), item.name.end());
            out.insert(out.end(), {'e', 'x', 't'});
            out.insert(out.end(), item.stored.begin(), item.stored.end());
            // The descriptor follows the data and carries the values that the local header left at
            // zero.
            if (dataDescriptor) {
                Put32(out, 0x08074b50);
                Put32(out, Crc32Of(item));
                Put32(out, CompressedOf(item));
                Put32(out, SizeOf(item));
            }
        }
        const std::size_t directoryAt = out.size();
        for (std::size_t i = 0; i < items.size(); ++i) {
            const Item& item = items[i];
            Put32(out, 0x02014b50);
            Put16(out, 20);
            Put16(out, 20);
            Put16(out, Flags(item));
            Put16(out, item.method);
            Put32(out, 0);
            Put32(out, Crc32Of(item));
            Put32(out, CompressedOf(item));
            Put32(out, SizeOf(item));
            Put16(out, static_cast<std::uint32_t>(item.name.size()));
            Put16(out, 2);  // extra
            Put16(out, 1);  // comment
            Put16(out, 0);
            Put16(out, 0);
            Put32(out, 0);
            // Only the first record can be given a false offset; the others keep theirs.
            Put32(out, i == 0 && headerOffsetOverride >= 0
                           ? static_cast<std::uint32_t>(headerOffsetOverride)
                           : offsets[i]);
            out.insert(out.end(), item.name.begin(), item.name.end());
            // Two bytes of extra field and one of comment, matching the lengths above. A record
            // therefore takes 46 bytes plus the name plus 3, a figure the damage tests count on.
            out.insert(out.end(), {'x', 'x', 'c'});
        }
        const std::size_t directorySize = out.size() - directoryAt;
        Put32(out, 0x06054b50);
        Put16(out, disk);
        Put16(out, directoryDisk);
        // The same total goes into both counters, entries on this disk and entries overall, so an
        // override never makes those two disagree.
        const std::uint32_t total =
            totalOverride >= 0 ? static_cast<std::uint32_t>(totalOverride) : items.size();
        Put16(out, total);
        Put16(out, total);
        Put32(out, directorySizeOverride >= 0 ? static_cast<std::uint32_t>(directorySizeOverride)
                                              : static_cast<std::uint32_t>(directorySize));
        // Like the header offsets, the directory offset leaves out the prefix.
        Put32(out, directoryOffsetOverride >= 0
                       ? static_cast<std::uint32_t>(directoryOffsetOverride)
                       : static_cast<std::uint32_t>(directoryAt - prefix));
        Put16(out, comment);
        out.insert(out.end(), comment, 'c');
        return out;
    }

    std::uint16_t Flags(const Item& item) const {
        // Bit 3, with value 8, says that the CRC and sizes follow the data in a descriptor.
        return static_cast<std::uint16_t>(item.flags | (dataDescriptor ? 8 : 0));
    }
    static std::uint32_t Crc32Of(const Item& item) {
        // The CRC covers the uncompressed content, even when stored was set by hand. These three
        // helpers feed local header, descriptor and directory alike, so an override appears in
        // each of them that carries the value.
        return item.crc >= 0 ? static_cast<std::uint32_t>(item.crc) : Crc(item.content);
    }
    static std::uint32_t CompressedOf(const Item& item) {
        return item.compressedSize >= 0 ? static_cast<std::uint32_t>(item.compressedSize)
                                        : static_cast<std::uint32_t>(item.stored.size());
    }
    static std::uint32_t SizeOf(const Item& item) {
        return item.size >= 0 ? static_cast<std::uint32_t>(item.size)
                              : static_cast<std::uint32_t>(item.content.size());
    }
};

std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// What the reader says of a file that begins as a ZIP and has no end record.
const char* const kNoEnd =
    "pacote.zip não tem o fim de um pacote ZIP, onde fica a lista dos arquivos: parece cortado; "
    "copie ou baixe o pacote de novo.";

class ZipReader : public ::testing::Test {
protected:
    quorin::test::TempDir dir;

    // The default name matters, because the reader quotes the file name in its messages and the
    // expected texts contain "pacote.zip". Saving again under the same name replaces the archive.
    std::filesystem::path Save(const Bytes& bytes, const std::string& name = "pacote.zip") {
        const auto path = dir / name;
        EXPECT_TRUE(quorin::test::WriteFileBytes(path, Text(bytes)));
        return path;
    }

    // Lists the archive and returns the message (empty on success).
    std::string ListMessage(const Bytes& bytes, std::vector<ZipEntry>* out = nullptr) {
        std::vector<ZipEntry> entries;
        // Starts with text in the message, so a success that failed to clear it would be caught by
        // the check that ok and an empty message go together.
        std::string message = "antes";
        const bool ok = ListZipEntries(Save(bytes), entries, message);
        EXPECT_EQ(ok, message.empty()) << message;
        if (out) *out = entries;
        return message;
    }

    // Lists, then extracts the first entry; returns its message.
    std::string ExtractFirst(ZipBuilder& builder, Bytes* content = nullptr) {
        const auto path = Save(builder.Build());
        std::vector<ZipEntry> entries;
        std::string message;
        // Listing has to succeed even for entries that are damaged: their faults are to be found
        // on extraction, not here.
        EXPECT_TRUE(ListZipEntries(path, entries, message)) << message;
        if (entries.empty()) return "sem entradas";
        // Starts with leftover bytes so that a failed extraction is seen to empty the output.
        Bytes output{1, 2, 3};
        message = "antes";
        const bool ok = ExtractZipEntry(path, entries[0], output, message);
        EXPECT_EQ(ok, message.empty()) << message;
        if (!ok) {
            EXPECT_TRUE(output.empty());
        }
        if (content) *content = output;
        return message;
    }
};

}  // namespace

TEST_F(ZipReader, ListsAndExtractsStoredAndDeflatedEntries) {
    ZipBuilder b;
    const std::string big(5000, 'q');
    b.Add("texturas/", "");  // a folder: not listed, but counted
    b.Add("texturas/grama.png", "dados crus");
    b.Add("", "");  // an empty name counts as a folder too
    b.Add("modelos\\arvore.obj", big + "fim", 8);
    b.Add("vazio.txt", "");
    const auto path = Save(b.Build());

    std::vector<ZipEntry> entries;
    std::string message;
    ASSERT_TRUE(ListZipEntries(path, entries, message)) << message;
    EXPECT_TRUE(message.empty());
    // Five records are in the directory and three come back. The two folder entries are skipped in
    // the list, yet the reader has to accept the stored total of five.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "texturas/grama.png");
    EXPECT_EQ(entries[0].method, 0);
    EXPECT_EQ(entries[0].size, 10u);
    EXPECT_EQ(entries[0].crc32, Crc(ToBytes("dados crus")));
    EXPECT_EQ(entries[1].name, "modelos\\arvore.obj");  // names come back as stored
    EXPECT_EQ(entries[1].method, 8);
    EXPECT_LT(entries[1].compressedSize, entries[1].size);

    const std::string expected[] = {"dados crus", big + "fim", ""};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // The leftover byte must be gone even for the last entry, whose content is empty.
        Bytes output{9};
        ASSERT_TRUE(ExtractZipEntry(path, entries[i], output, message)) << message;
        EXPECT_EQ(Text(output), expected[i]);
        EXPECT_TRUE(message.empty());
    }
}

TEST_F(ZipReader, DataDescriptorEntriesReadFromTheDirectory) {
    ZipBuilder b;
    // With the local sizes and CRC at zero, both the deflated and the stored entry can be read
    // only with the values from the central directory.
    b.dataDescriptor = true;
    b.Add("a.txt", "primeiro", 8);
    b.Add("b.txt", "segundo");
    const auto path = Save(b.Build());
    std::vector<ZipEntry> entries;
    std::string message;
    ASSERT_TRUE(ListZipEntries(path, entries, message));
    ASSERT_EQ(entries.size(), 2u);
    Bytes output;
    ASSERT_TRUE(ExtractZipEntry(path, entries[0], output, message)) << message;
    EXPECT_EQ(Text(output), "primeiro");
    ASSERT_TRUE(ExtractZipEntry(path, entries[1], output, message)) << message;
    EXPECT_EQ(Text(output), "segundo");
}

TEST_F(ZipReader, FindsTheEndRecordOnlyWithinTheLongestComment) {
    // An end record takes 22 bytes, so 21 cannot hold one. Three bytes starting with "PK" are
    // likewise too few to show a ZIP signature, and get the message for a file that is no ZIP.
    EXPECT_EQ(ListMessage(Bytes(21, 0)), "pacote.zip não é um pacote ZIP.");
    EXPECT_EQ(ListMessage(Bytes(500, 'z')), "pacote.zip não é um pacote ZIP.");
    EXPECT_EQ(ListMessage(Bytes{'P', 'K', 3}), "pacote.zip não é um pacote ZIP.");

    ZipBuilder empty;
    // The list starts with one entry in it, so the check for an empty result also shows that
    // listing replaces old contents.
    std::vector<ZipEntry> entries{ZipEntry{}};
    EXPECT_EQ(empty.Build().size(), 22u);
    EXPECT_EQ(ListMessage(empty.Build(), &entries), "");
    EXPECT_TRUE(entries.empty());

    ZipBuilder longest;
    longest.Add("a.txt", "abc");
    // 65535 is the largest comment a 16-bit length can state. The end record then starts 22 +
    // 65535 = 65557 bytes before the end of the file, the farthest place the reader has to search.
    longest.comment = 65535;
    EXPECT_EQ(ListMessage(longest.Build(), &entries), "");
    EXPECT_EQ(entries.size(), 1u);

    // One byte more after the end record puts it out of reach.
    Bytes farther = longest.Build();
    farther.push_back('c');
    EXPECT_EQ(ListMessage(farther), kNoEnd);
}

// A file that begins as a ZIP does and lacks the end record was cut short;
// one that begins otherwise is no ZIP at all.
TEST_F(ZipReader, ACutArchiveIsToldApartFromAFileThatIsNoZip) {
    ZipBuilder b;
    b.Add("a.txt", "primeiro primeiro primeiro");
    b.Add("b.txt", "segundo");
    const Bytes whole = b.Build();
    ZipBuilder empty;
    const Bytes emptyArchive = empty.Build();
    // The cuts fall in the middle of the file, inside the end record, inside the first local
    // header and one byte short of an empty archive. The four bytes "PK", 5, 6 open an empty
    // archive, so they too count as a cut ZIP.
    const struct {
        Bytes bytes;
        const char* message;
    } cases[] = {
        {Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2)),
         kNoEnd},
        {Bytes(whole.begin(), whole.end() - 10), kNoEnd},
        {Bytes(whole.begin(), whole.begin() + 10), kNoEnd},
        {Bytes(emptyArchive.begin(), emptyArchive.begin() + 21), kNoEnd},
        {Bytes{'P', 'K', 5, 6}, kNoEnd},
        {ToBytes("texto comum, nada de zip\n"), "pacote.zip não é um pacote ZIP."},
        {ToBytes("MZ" + std::string(100, '\0')), "pacote.zip não é um pacote ZIP."},
    };
    for (const auto& c : cases) EXPECT_EQ(ListMessage(c.bytes), c.message) << c.bytes.size();
}

TEST_F(ZipReader, BytesInFrontShiftEveryHeaderOffset) {
    ZipBuilder b;
    b.prefix = 100;
    b.Add("um.txt", "1");
    b.Add("dois.txt", "22", 8);
    const auto path = Save(b.Build());
    std::vector<ZipEntry> entries;
    std::string message;
    ASSERT_TRUE(ListZipEntries(path, entries, message)) << message;
    ASSERT_EQ(entries.size(), 2u);
    // The record states offset 0 and the listing must return 100, so entries carry the real
    // position in the file. The shift shows in the end record: its position less the directory
    // size lies 100 bytes past the stated directory offset.
    EXPECT_EQ(entries[0].headerOffset, 100u);
    Bytes output;
    ASSERT_TRUE(ExtractZipEntry(path, entries[1], output, message)) << message;
    EXPECT_EQ(Text(output), "22");
}

TEST_F(ZipReader, RefusesArchivesItDoesNotHandle) {
    struct Case {
        const char* what;
        void (*damage)(ZipBuilder&);
        const char* message;
    };
    // The three ZIP64 cases use the all-ones values that mark a field as moved to a ZIP64 record.
    // In the index cases, each record takes 46 + 5 + 3 = 54 bytes and the true directory 108, so
    // stated sizes of 60 and 50 do not fit the two records.
    const Case cases[] = {
        {"other disk", [](ZipBuilder& b) { b.disk = 1; },
         "pacote.zip está dividido em volumes, o que não é suportado."},
        {"directory on another disk", [](ZipBuilder& b) { b.directoryDisk = 2; },
         "pacote.zip está dividido em volumes, o que não é suportado."},
        {"ZIP64 count", [](ZipBuilder& b) { b.totalOverride = 0xFFFF; },
         "pacote.zip usa ZIP64, que não é suportado. Baixe um pacote menor (2K)."},
        {"ZIP64 size", [](ZipBuilder& b) { b.directorySizeOverride = 0xFFFFFFFF; },
         "pacote.zip usa ZIP64, que não é suportado. Baixe um pacote menor (2K)."},
        {"ZIP64 offset", [](ZipBuilder& b) { b.directoryOffsetOverride = 0xFFFFFFFF; },
         "pacote.zip usa ZIP64, que não é suportado. Baixe um pacote menor (2K)."},
        {"directory past the end", [](ZipBuilder& b) { b.directoryOffsetOverride = 0x7FFFFFF0; },
         "pacote.zip está truncado."},
        {"directory larger than the file",
         [](ZipBuilder& b) { b.directorySizeOverride = 0x7FFFFFF0; }, "pacote.zip está truncado."},
        {"more entries than records", [](ZipBuilder& b) { b.totalOverride = 3; },
         "pacote.zip tem o índice corrompido."},
        {"directory cut short", [](ZipBuilder& b) { b.directorySizeOverride = 60; },
         "pacote.zip tem o índice corrompido."},
        {"directory starts inside a record",
         [](ZipBuilder& b) {
             b.directorySizeOverride = 50;
             b.directoryOffsetOverride = 0;
         },
         "pacote.zip tem o índice corrompido."},
        {"offset beyond 32 bits after the shift",
         [](ZipBuilder& b) {
             // 0xFFFFFFF0 plus the shift of 100 is 0x100000054, which no longer fits in 32 bits.
             // It must be refused, not wrapped round to a small offset.
             b.prefix = 100;
             b.headerOffsetOverride = 0xFFFFFFF0;
         },
         "pacote.zip é grande demais."},
    };
    for (const Case& c : cases) {
        ZipBuilder b;
        b.Add("a.txt", "conteudo");
        b.Add("b.txt", "mais");
        // Damage is applied after both entries exist and before Build, so a case can change either
        // the items or the archive fields.
        c.damage(b);
        EXPECT_EQ(ListMessage(b.Build()), c.message) << c.what;
    }

    // A name running past the directory's end.
    ZipBuilder b;
    b.Add("nome-longo.txt", "x");
    Bytes bytes = b.Build();
    // Counts back from the end: 22 bytes of end record, then a single record of 46 fixed bytes, 14
    // of name and 3 of extra field and comment.
    const std::size_t directoryAt = bytes.size() - 22 - (46 + 14 + 3);
    // Byte 28 of a record is the low byte of its name length. 255 is far more than the 17 bytes
    // that follow the fixed part.
    bytes[directoryAt + 28] = 0xFF;
    EXPECT_EQ(ListMessage(bytes), "pacote.zip tem o índice corrompido.");
    // A wrong record signature.
    bytes = b.Build();
    // The rebuilt archive has the same layout, so directoryAt still points at the first signature
    // byte.
    bytes[directoryAt] = 'Q';
    EXPECT_EQ(ListMessage(bytes), "pacote.zip tem o índice corrompido.");
}

TEST_F(ZipReader, MissingArchiveCannotBeRead) {
    std::vector<ZipEntry> entries;
    std::string message;
    EXPECT_FALSE(ListZipEntries(dir / "nao-existe.zip", entries, message));
    EXPECT_EQ(message, "Não foi possível ler: nao-existe.zip");
    ZipEntry entry;
    entry.name = "a.txt";
    Bytes output{1};
    // The output held a byte before the call; a failure to open the file must clear it just as a
    // damaged entry does.
    EXPECT_FALSE(ExtractZipEntry(dir / "nao-existe.zip", entry, output, message));
    EXPECT_EQ(message, "Não foi possível ler: nao-existe.zip");
    EXPECT_TRUE(output.empty());
    // A folder is no archive either.
    EXPECT_FALSE(ListZipEntries(dir.Path(), entries, message));
    EXPECT_FALSE(message.empty());
}

TEST_F(ZipReader, EntryChecksComeBeforeTheArchiveIsOpened) {
    ZipEntry entry;
    entry.name = "segredo.bin";
    entry.flags = 1;
    entry.method = 99;
    Bytes output;
    std::string message;
    // The path names no file, so getting a message about the entry proves that its checks ran
    // before any attempt to open the archive.
    const auto missing = dir / "nao-existe.zip";
    EXPECT_FALSE(ExtractZipEntry(missing, entry, output, message));
    // The method is unsupported as well, so this also fixes the order: the password flag, bit 0,
    // is reported before the compression method.
    EXPECT_EQ(message, "segredo.bin está protegido por senha.");
    entry.flags = 0;
    EXPECT_FALSE(ExtractZipEntry(missing, entry, output, message));
    EXPECT_EQ(message, "segredo.bin usa uma compressão que não é suportada (método 99).");
    entry.method = 8;
    // One byte above 256 MiB. The message divides down to whole megabytes, so it shows 256 here,
    // and 4095 for 0xFFFFFFFF below.
    entry.size = 268435457u;
    EXPECT_FALSE(ExtractZipEntry(missing, entry, output, message));
    EXPECT_EQ(message, "segredo.bin tem 256 MB; o limite é 256 MB por arquivo.");
    entry.size = 0xFFFFFFFFu;
    EXPECT_FALSE(ExtractZipEntry(missing, entry, output, message));
    EXPECT_EQ(message, "segredo.bin tem 4095 MB; o limite é 256 MB por arquivo.");
}

TEST_F(ZipReader, DamagedEntriesAreRefusedWithTheirSentence) {
    struct Case {
        const char* what;
        void (*damage)(ZipBuilder&);
        const char* message;
    };
    // The content "conteudo!" has nine bytes, so the stated sizes 3, 4 and 20 are all wrong. Each
    // override is also written to the local header, which means the faults have to be found by
    // checking the data and not by comparing the two headers.
    const Case cases[] = {
        {"CRC mismatch", [](ZipBuilder& b) { b.items[0].crc = 1234; },
         "a.txt saiu corrompido do pacote."},
        {"deflated CRC mismatch",
         [](ZipBuilder& b) {
             b.items[0].method = 8;
             b.items[0].crc = 1234;
         },
         "a.txt saiu corrompido do pacote."},
        {"stored sizes disagree", [](ZipBuilder& b) { b.items[0].size = 3; },
         "a.txt saiu corrompido do pacote."},
        {"stored compressed size smaller", [](ZipBuilder& b) { b.items[0].compressedSize = 2; },
         "a.txt saiu corrompido do pacote."},
        {"deflated size larger than the stream",
         [](ZipBuilder& b) {
             b.items[0].method = 8;
             b.items[0].size = 20;
         },
         "a.txt saiu corrompido do pacote."},
        {"deflated size smaller than the stream",
         [](ZipBuilder& b) {
             b.items[0].method = 8;
             b.items[0].size = 4;
         },
         "a.txt saiu corrompido do pacote."},
        {"damaged deflate stream",
         [](ZipBuilder& b) {
             b.items[0].method = 8;
             // The low three bits of 0xFF mark a final block of type 3, which DEFLATE reserves, so
             // decoding fails at the first block.
             b.items[0].stored = Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
             b.items[0].storedSet = true;
         },
         "a.txt saiu corrompido do pacote."},
        {"empty compressed data",
         [](ZipBuilder& b) {
             b.items[0].method = 8;
             b.items[0].stored = Bytes{};
             b.items[0].storedSet = true;
         },
         "a.txt saiu corrompido do pacote."},
        {"bad local header", [](ZipBuilder& b) { b.headerOffsetOverride = 3; },
         "pacote.zip está corrompido em a.txt."},
        {"local header past the end", [](ZipBuilder& b) { b.headerOffsetOverride = 0x00FFFFFF; },
         "pacote.zip está corrompido em a.txt."},
        {"data past the end", [](ZipBuilder& b) { b.items[0].compressedSize = 5000; },
         "pacote.zip está truncado em a.txt."},
        // A hostile size must be refused before anything of that size is allocated.
        {"hostile compressed size",
         [](ZipBuilder& b) {
             b.items[0].method = 8;
             // The size is nearly 4 GiB in an archive of a few hundred bytes; comparing it with
             // the file's length is enough to refuse it.
             b.items[0].compressedSize = 0xFFFFFFF0;
         },
         "pacote.zip está truncado em a.txt."},
        // More than any DEFLATE stream of that length can produce.
        {"impossible expansion",
         [](ZipBuilder& b) {
             b.items[0].method = 8;
             // 200 MiB is below the size limit, so that check lets it through. DEFLATE expands by
             // about 1032 to 1 at most, and a stream of a few bytes cannot come near this size.
             b.items[0].size = 200u << 20;
         },
         "a.txt saiu corrompido do pacote."},
    };
    for (const Case& c : cases) {
        ZipBuilder b;
        b.Add("a.txt", "conteudo!");
        c.damage(b);
        EXPECT_EQ(ExtractFirst(b), c.message) << c.what;
    }
}

TEST_F(ZipReader, EmptyDeflatedEntrySucceedsOnlyWithZeroCrc) {
    ZipBuilder b;
    Item& item = b.Add("vazio.bin", "", 8);
    item.stored = Bytes{0x03, 0x00};  // a final fixed block holding only its end code
    item.storedSet = true;
    Bytes content{7};
    EXPECT_EQ(ExtractFirst(b, &content), "");
    EXPECT_TRUE(content.empty());

    // The bytes in stored are kept because storedSet is still true; only the stated CRC changes.
    // An empty result must still be checked against it, and the CRC of nothing is 0, not 5.
    b.items[0].crc = 5;
    EXPECT_EQ(ExtractFirst(b), "vazio.bin saiu corrompido do pacote.");
}

TEST_F(ZipReader, EntryOfExactlyTheLimitIsAccepted) {
    ZipBuilder b;
    Item& item = b.Add("grande.raw", "", 8);
    {
        // Freed before extracting, so only one 256 MiB buffer lives at a time.
        const Bytes zeros(quorin::core::ZipEntryLimit, 0);
        // The item's content stays empty, so stream, CRC and size are all set by hand. Left alone,
        // the last two would describe zero bytes.
        item.stored = Deflate(zeros);
        item.crc = Crc(zeros);
    }
    item.storedSet = true;
    // Exactly the limit passes, while the earlier test refuses 268435457, one byte more: the bound
    // is inclusive.
    item.size = quorin::core::ZipEntryLimit;
    Bytes content;
    EXPECT_EQ(ExtractFirst(b, &content), "");
    EXPECT_EQ(content.size(), quorin::core::ZipEntryLimit);
}

TEST_F(ZipReader, MemoryArchivesReadLikeFiles) {
    ZipBuilder b;
    b.Add("x/y.txt", "memoria", 8);
    const Bytes bytes = b.Build();
    std::vector<ZipEntry> entries;
    std::string message;
    // There is no file here; the name passed in serves for the messages, as the expected texts
    // below show.
    ASSERT_TRUE(ListZipEntriesInMemory(bytes, "baixado.zip", entries, message)) << message;
    ASSERT_EQ(entries.size(), 1u);
    Bytes output;
    ASSERT_TRUE(ExtractZipEntryInMemory(bytes, "baixado.zip", entries[0], output, message));
    EXPECT_EQ(Text(output), "memoria");

    // The local header takes 30 + 7 + 3 = 40 bytes, so 42 leave the header whole and just two
    // bytes of data. The entry comes from listing the full archive, which lets extraction reach
    // that point and report the cut there.
    const Bytes cut(bytes.begin(), bytes.begin() + 42);
    EXPECT_FALSE(ExtractZipEntryInMemory(cut, "baixado.zip", entries[0], output, message));
    EXPECT_EQ(message, "baixado.zip está truncado em x/y.txt.");
    EXPECT_FALSE(ListZipEntriesInMemory(cut, "baixado.zip", entries, message));
    EXPECT_EQ(message,
              "baixado.zip não tem o fim de um pacote ZIP, onde fica a lista dos arquivos: parece "
              "cortado; copie ou baixe o pacote de novo.");
}

TEST_F(ZipReader, SeveralThreadsReadOneArchiveAtOnce) {
    ZipBuilder b;
    for (int i = 0; i < 8; ++i) {
        // Each entry has its own letter and a length from 3000 to 3007, so content mixed up
        // between threads or entries would show.
        b.Add("arquivo" + std::to_string(i) + ".txt", std::string(3000 + i, char('a' + i)), 8);
    }
    const auto path = Save(b.Build());
    std::vector<ZipEntry> entries;
    std::string message;
    ASSERT_TRUE(ListZipEntries(path, entries, message));
    std::vector<int> failures(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop goes on changing it. Each thread writes its own
        // element of failures and keeps its own output and message, so no lock is needed; path and
        // entries are only read.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 10; ++round) {
                for (std::size_t i = 0; i < entries.size(); ++i) {
                    Bytes output;
                    std::string error;
                    if (!ExtractZipEntry(path, entries[i], output, error) ||
                        output != ToBytes(std::string(3000 + i, char('a' + i)))) {
                        ++failures[t];
                    }
                }
            }
        });
    }
    // Joining makes the counts final before they are read, and a thread object destroyed while
    // still joinable would end the program.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

TEST(ZipEntryName, UnsafeNamesAreRefusedForExtraction) {
    // Two dots matter only as a whole path component: "..a", "a.." and "a..b" are ordinary names,
    // and a single "." component is accepted.
    const char* safe[] = {"a.txt", "pasta/sub/arquivo.png", "..a/b", "a../b", "x/./y", "a..b"};
    for (const char* name : safe) {
        EXPECT_TRUE(ZipEntryNameValid(name)) << name;
        EXPECT_EQ(ZipEntryNameProblem(name), "") << name;
    }
    struct Case {
        std::string name;
        std::string problem;
    };
    // This check stands apart from reading: an earlier test lists and extracts a name with a
    // backslash into memory, while such a name is refused here. "a/.." is refused as well,
    // although it leads back to the destination folder itself and not outside it.
    const Case unsafe[] = {
        {"", "O pacote tem um arquivo sem nome."},
        {"/etc/passwd", "/etc/passwd é um caminho absoluto e não pode ser extraído."},
        {"C:/Windows/x.dll",
         "C:/Windows/x.dll começa com uma letra de unidade e não pode ser extraído."},
        {"c:x.dll", "c:x.dll começa com uma letra de unidade e não pode ser extraído."},
        {"pasta\\x.txt", "pasta\\x.txt usa barra invertida no caminho e não pode ser extraído."},
        {"\\\\servidor\\x",
         "\\\\servidor\\x usa barra invertida no caminho e não pode ser extraído."},
        {"../fora.txt", "../fora.txt sai da pasta de destino com \"..\" e não pode ser extraído."},
        {"a/../../b", "a/../../b sai da pasta de destino com \"..\" e não pode ser extraído."},
        {"a/..", "a/.. sai da pasta de destino com \"..\" e não pode ser extraído."},
        {"..", ".. sai da pasta de destino com \"..\" e não pode ser extraído."},
        {std::string("a\0b", 3), "O nome de um arquivo do pacote tem um caractere nulo."},
    };
    // Names are held as std::string so that the one with an embedded null keeps its three bytes;
    // as a C string it would end after "a" and pass as an ordinary name.
    for (const Case& c : unsafe) {
        EXPECT_FALSE(ZipEntryNameValid(c.name)) << c.name;
        EXPECT_EQ(ZipEntryNameProblem(c.name), c.problem) << c.name;
    }
}
