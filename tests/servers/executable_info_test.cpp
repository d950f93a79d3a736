/*
 * Programs are recognised by their first bytes, and the libraries and symbol versions an ELF file
 * needs are read from its section table. Most cases run on images composed in memory: a header,
 * section entries and their contents are written at computed offsets into one string, which a test
 * can then damage in a single field. The last test takes installed system files instead and
 * compares the reader's answer with what readelf prints.
 */
#include "servers/executable_info.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/platform/program_launch.h"
#include "tests/support/fifo_files.h"
#include "tests/support/test_support.h"

namespace {

using quorin::server_tools::CompareVersions;
using quorin::server_tools::ReadSystemNeedsBytes;

// Writes the low `width` bytes of `value`, lowest first, and grows the buffer with zeros when the
// field lies past its end. Put(bytes, 58, 64, 2) stores 0x40 at 58 and 0x00 at 59; higher bytes
// that do not fit the width are dropped.
void Put(std::string& bytes, std::size_t at, std::uint64_t value, int width) {
    if (bytes.size() < at + static_cast<std::size_t>(width)) bytes.resize(at + width, '\0');
    for (int i = 0; i < width; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A 64-bit little-endian ELF header with the section table at `shoff`.
std::string Header(std::uint64_t shoff, std::uint16_t shentsize, std::uint16_t shnum) {
    std::string bytes(64, '\0');
    // The literal is split because E is a hexadecimal digit and would otherwise be taken into the
    // \x7f escape.
    bytes.replace(0, 4,
                  "\x7f"
                  "ELF");
    // Byte 4 is the class, 2 for 64 bits, and byte 5 the byte order, 1 for little-endian; the
    // refusal test changes exactly these two.
    bytes[4] = 2;
    bytes[5] = 1;
    // Offsets 40, 58 and 60 hold the table's position, the size of one entry and the number of
    // entries.
    Put(bytes, 40, shoff, 8);
    Put(bytes, 58, shentsize, 2);
    Put(bytes, 60, shnum, 2);
    return bytes;
}

// Fills one 64-byte entry of the section table at `at`; fields not passed in, such as name and
// address, stay zero.
void Section(std::string& bytes, std::size_t at, std::uint32_t type, std::uint64_t offset,
             std::uint64_t size, std::uint32_t link, std::uint32_t info) {
    Put(bytes, at + 4, type, 4);
    Put(bytes, at + 24, offset, 8);
    Put(bytes, at + 32, size, 8);
    Put(bytes, at + 40, link, 4);
    Put(bytes, at + 44, info, 4);
    // The last field ends at byte 48, so the entry is padded to its full 64. SmallElf relies on
    // this: its strings go in at 256, and replace throws if the buffer ends before that position.
    if (bytes.size() < at + 64) bytes.resize(at + 64, '\0');
}

// Sections: 0 strings, 1 dynamic (two needs of one name, then the end, then
// one more that must not be read), 2 needed versions (one record, `names`).
std::string SmallElf(const std::vector<std::string>& names) {
    // The length is given because the text holds zero bytes. Offset 0 is the empty string, offset
    // 1 the library name, and the first version name lands at 11.
    std::string strings = std::string("\0libx.so.1\0", 11);
    std::vector<std::uint32_t> offsets;
    for (const std::string& n : names) {
        offsets.push_back(static_cast<std::uint32_t>(strings.size()));
        strings += n + '\0';
    }
    std::string bytes = Header(64, 64, 3);
    // The contents follow the header and three entries without gaps: strings at 64 + 192 = 256,
    // then four dynamic entries of 16 bytes, then the version record.
    const std::size_t stringsAt = 64 + 3 * 64;
    const std::size_t dynamicAt = stringsAt + strings.size();
    const std::size_t versionsAt = dynamicAt + 4 * 16;
    Section(bytes, 64, 3, stringsAt, strings.size(), 0, 0);
    Section(bytes, 128, 6, dynamicAt, 4 * 16, 0, 0);
    // 1879048190 is 0x6ffffffe, the ELF section type for needed versions. Link 0 points to the
    // strings section and info 1 is the number of records.
    Section(bytes, 192, 1879048190, versionsAt, 16 + 16 * names.size(), 0, 1);
    bytes.replace(stringsAt, strings.size(), strings);
    for (std::size_t i = 0; i < 4; ++i) {
        // Tag 1 is a needed library and tag 0 ends the list, so the entry at index 3 sits behind
        // the end.
        const std::uint64_t tag = i == 2 ? 0 : 1;
        Put(bytes, dynamicAt + 16 * i, tag, 8);
        Put(bytes, dynamicAt + 16 * i + 8, 1, 8);
    }
    // The record holds its number of names at 2, the distance to the first of them at 8 and the
    // distance to the next record at 12, where 0 means none.
    Put(bytes, versionsAt + 2, names.size(), 2);
    Put(bytes, versionsAt + 8, 16, 4);
    Put(bytes, versionsAt + 12, 0, 4);
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::size_t entry = versionsAt + 16 + 16 * i;
        Put(bytes, entry + 8, offsets[i], 4);
        // Distances count from the entry itself: 16 reaches the neighbour and 0 closes the chain.
        Put(bytes, entry + 12, i + 1 < names.size() ? 16 : 0, 4);
    }
    return bytes;
}

TEST(ExecutableInfoTest, TellsThePlatformByTheFirstBytes) {
    quorin::test::TempDir dir;
    // Windows needs the third byte as well, so "MZx" has no platform. The Linux case is marked
    // 32-bit: the platform is told without the class check that reading the needs makes.
    const std::pair<std::string, std::string> cases[] = {
        {"MZ\x90 o resto", "windows"},
        {"MZx", ""},
        {"#!/bin/sh\n", ""},
        {"\x7f"
         "ELF\x01\x01",
         "linux"},
        {"\x7f"
         "EL",
         ""},
    };
    int n = 0;
    for (const auto& [bytes, platform] : cases) {
        const std::filesystem::path file = dir / ("f" + std::to_string(n++));
        ASSERT_TRUE(quorin::test::WriteFileBytes(file, bytes));
        EXPECT_EQ(quorin::server_tools::ExecutablePlatform(file), platform) << file;
    }
    // A missing file gives an empty platform, not an exception.
    EXPECT_EQ(quorin::server_tools::ExecutablePlatform(dir / "falta"), "");
}

// The distribution page asks for the platform of the programs beside the
// server on its frame: a FIFO or a folder in a program's place has none, at once.
TEST(ExecutableInfoTest, NoRegularFileHasNoPlatform) {
    quorin::test::TempDir dir;
    std::filesystem::create_directories(dir / "pasta");
    EXPECT_EQ(quorin::server_tools::ExecutablePlatform(dir / "pasta"), "");
#ifndef _WIN32
    const std::filesystem::path fifo = dir / "quorin_server_ctl";
    ASSERT_TRUE(quorin::test::MakeFifo(fifo));
    // Starts as something other than the expected answer, so the comparison below fails if no
    // answer was stored.
    std::string platform = "?";
    EXPECT_TRUE(quorin::test::ReturnsBesideFifo(
        fifo, [&] { return quorin::server_tools::ExecutablePlatform(fifo); }, platform))
        << "the platform's read waited on the FIFO";
    EXPECT_EQ(platform, "");
#endif
}

TEST(ExecutableInfoTest, ComparesVersionsByNumbers) {
    struct Case {
        const char* a;
        const char* b;
        int result;
    };
    // Missing parts count as zero and parts compare as numbers, so 2.9 is below 2.10. Characters
    // that are not digits are passed over: "3a4" equals "34", and "PRIVATE" counts as zero.
    const Case cases[] = {{"2.17", "2.17.0", 0}, {"2.9", "2.10", -1},    {"1.a", "1.0", 0},
                          {"", "", 0},           {"3.4.30", "3.4.9", 1}, {"PRIVATE", "2.2.5", -1},
                          {"3a4", "34", 0}};
    for (const Case& c : cases) EXPECT_EQ(CompareVersions(c.a, c.b), c.result) << c.a << " " << c.b;
}

TEST(ExecutableInfoTest, RefusesFilesItCannotRead) {
    std::string thirtyTwo = Header(0, 64, 0);
    thirtyTwo[4] = 1;
    std::string bigEndian = Header(0, 64, 0);
    bigEndian[5] = 2;
    std::string outside = Header(64, 64, 3);
    // Three entries need 256 bytes and the file has 202, so entry 2, which starts at 192, is cut
    // after ten bytes.
    outside.resize(64 + 2 * 64 + 10);
    const std::pair<std::string, std::string> cases[] = {
        {Header(0, 64, 0).substr(0, 63), "nao e um ELF"},
        {"MZ" + std::string(100, '\0'), "nao e um ELF"},
        {thirtyTwo, "so o ELF de 64 bits, little-endian"},
        {bigEndian, "so o ELF de 64 bits, little-endian"},
        {Header(0, 0, 0), "tabela de secoes invalida"},
        {outside, "secao 2 fora do arquivo"},
    };
    for (const auto& [bytes, message] : cases) {
        const auto needs = ReadSystemNeedsBytes(bytes);
        EXPECT_EQ(needs.error, message);
        EXPECT_TRUE(needs.libraries.empty());
    }
    // No sections at all is a valid file with no needs, unlike an entry size of 0 above.
    const auto none = ReadSystemNeedsBytes(Header(0, 64, 0));
    EXPECT_EQ(none.error, "");
    EXPECT_TRUE(none.libraries.empty() && none.versions.empty());
}

TEST(ExecutableInfoTest, ReadsNeedsAndKeepsTheHighestVersionOfEachFamily) {
    // 2.17 comes after 2.34 and must not replace it. "SEMTRACO" has no underscore and "FIM_"
    // nothing behind it, so neither makes a family.
    const auto needs =
        ReadSystemNeedsBytes(SmallElf({"GLIBC_2.2.5", "GLIBC_PRIVATE", "GLIBC_2.34", "GLIBC_2.17",
                                       "GLIBCXX_3.4.9", "GLIBCXX_3.4.30", "SEMTRACO", "FIM_"}));
    EXPECT_EQ(needs.error, "");
    // A library named twice is listed twice, in file order.
    EXPECT_EQ(needs.libraries, (std::vector<std::string>{"libx.so.1", "libx.so.1"}));
    EXPECT_EQ(needs.versions,
              (std::map<std::string, std::string>{{"GLIBC", "2.34"}, {"GLIBCXX", "3.4.30"}}));
    // A version without digits is kept when its family has no other.
    const auto onlyPrivate = ReadSystemNeedsBytes(SmallElf({"GLIBC_PRIVATE"}));
    EXPECT_EQ(onlyPrivate.versions, (std::map<std::string, std::string>{{"GLIBC", "PRIVATE"}}));
}

// What readelf says a file needs: its NEEDED names and, per version family,
// the highest version named in its version needs.
void ReadelfNeeds(const std::string& file, std::vector<std::string>& libraries,
                  std::map<std::string, std::string>& versions) {
    // A failed assertion leaves only this helper; the calling test goes on with whatever was
    // collected.
    const auto dynamic = quorin::core::RunProgram("readelf", {"-d", "-W", file}, 1 << 22);
    ASSERT_EQ(dynamic.exitCode, 0);
    std::istringstream lines(dynamic.output);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t open = line.find("(NEEDED)");
        if (open == std::string::npos) continue;
        const std::size_t a = line.find('[', open);
        const std::size_t b = line.find(']', a);
        libraries.push_back(line.substr(a + 1, b - a - 1));
    }
    const auto needed = quorin::core::RunProgram("readelf", {"-V", "-W", file}, 1 << 22);
    ASSERT_EQ(needed.exitCode, 0);
    std::istringstream vlines(needed.output);
    bool inNeeds = false;
    for (std::string line; std::getline(vlines, line);) {
        // The needs heading also contains "section '", so it is tested first; in the other order
        // it would switch the flag off. The flag keeps out names from version definitions, which
        // are not needs.
        if (line.find("Version needs section") != std::string::npos)
            inNeeds = true;
        else if (line.find("section '") != std::string::npos)
            inNeeds = false;
        const std::size_t at = line.find("Name: ");
        if (!inNeeds || at == std::string::npos || line.find("Flags:") == std::string::npos)
            continue;
        const std::string name = line.substr(at + 6, line.find(' ', at + 6) - at - 6);
        // Cutting at the last underscore leaves earlier ones in the family: GLIBC_ABI_DT_RELR
        // gives GLIBC_ABI_DT and RELR.
        const std::size_t cut = name.rfind('_');
        if (cut == std::string::npos || cut + 1 >= name.size()) continue;
        const std::string family = name.substr(0, cut), version = name.substr(cut + 1);
        auto found = versions.find(family);
        if (found == versions.end() || found->second.empty() ||
            CompareVersions(version, found->second) == 1)
            versions[family] = version;
    }
}

TEST(ExecutableInfoTest, AgreesWithReadelfOnTheSystemsOwnFiles) {
    int checked = 0;
    for (const char* file : {"/bin/ls", "/usr/lib/x86_64-linux-gnu/libcurl.so.4"}) {
        if (!std::filesystem::exists(file)) continue;
        std::vector<std::string> libraries;
        std::map<std::string, std::string> versions;
        ReadelfNeeds(file, libraries, versions);
        const auto needs = quorin::server_tools::ReadSystemNeeds(file);
        EXPECT_EQ(needs.error, "") << file;
        EXPECT_EQ(needs.libraries, libraries) << file;
        EXPECT_EQ(needs.versions, versions) << file;
        // Two empty lists would agree as well, so the comparison counts only if something was
        // read.
        EXPECT_FALSE(needs.libraries.empty()) << file;
        EXPECT_TRUE(needs.versions.count("GLIBC")) << file;
        ++checked;
    }
    if (checked == 0) GTEST_SKIP() << "nenhum executavel do sistema para comparar";
}

}  // namespace
