/*
 * Pins down the bytes a script program is hashed from, along with a few lookups on programs and
 * names. The programs are built by hand, with no compiler involved. The digest tests serialise
 * them with DigestBytes and compare the result with words laid out by U32, or compare two DigestOf
 * results. Changing one thing at a time in a copy of a base program shows which parts feed the
 * digest and which stay out of it.
 */
#include "core/script/bytecode.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/foundation/sha256.h"

namespace qs = quorin::core::script;
using qs::Op;

namespace {

// Lays a word out least significant byte first, whatever the byte order of the host: 0x1234 gives
// 34 12 00 00.
std::vector<std::uint8_t> U32(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
            static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
}

}  // namespace

TEST(Program, EmptyProgramSerialisation) {
    qs::Program program;
    EXPECT_EQ(program.types.entries.size(), 12u);
    // -1 marks a slot with no function. Zero could not do that job, because it is the index of the
    // first function.
    for (std::int32_t h : program.hooks) EXPECT_EQ(h, -1);
    for (std::int32_t r : program.reserved) EXPECT_EQ(r, -1);
    std::vector<std::uint8_t> expected = U32(1);
    // One leading word, ten zero words and thirteen words of -1 make 24 words, which is the 96
    // bytes checked below.
    for (int i = 0; i < 10; ++i) {
        auto zero = U32(0);
        expected.insert(expected.end(), zero.begin(), zero.end());
    }
    for (int i = 0; i < 13; ++i) {
        auto none = U32(0xFFFFFFFFu);
        expected.insert(expected.end(), none.begin(), none.end());
    }
    std::vector<std::uint8_t> bytes = qs::DigestBytes(program);
    EXPECT_EQ(bytes.size(), 96u);
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(qs::DigestOf(program), quorin::core::HashSha256(expected.data(), expected.size()));
}

TEST(Program, WhatTheDigestCovers) {
    qs::Program base;
    base.module = "Jogo";
    base.files.emplace_back("a.qsl", "modulo Jogo\n");
    qs::Function f;
    f.name = "f";
    qs::Instruction wide;
    wide.op = Op::PushEnum;
    // The value needs two bytes, so the search below can tell a widened b from a truncated one.
    wide.b = 0x1234;
    wide.c = 7;
    f.code.push_back(wide);
    f.offsets.push_back(3);
    base.functions.push_back(f);
    base.globals.push_back({"g", 2, qs::GlobalCategory::Estado, false});
    qs::BehaviourInfo behaviour;
    behaviour.name = "Porta";
    behaviour.fieldNames = {"a"};
    behaviour.fieldTypes = {2};
    behaviour.fieldCategories = {qs::GlobalCategory::Estado};
    behaviour.published = {0};
    behaviour.private_ = {0};
    base.behaviours.push_back(behaviour);

    std::vector<std::uint8_t> bytes = qs::DigestBytes(base);
    // The instruction: op, a, then b widened to four bytes, then c.
    const std::vector<std::uint8_t> word = {5, 0, 0x34, 0x12, 0, 0, 7, 0, 0, 0};
    // Searching for the ten bytes, instead of reading them at a fixed offset, keeps the check
    // independent of what is written before the code.
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), word.begin(), word.end()), bytes.end());

    // Source files, offsets and events do not count.
    qs::Program renamed = base;
    renamed.files[0] = qs::SourceFile("outro.qsl", "modulo Jogo // nota\n");
    renamed.functions[0].offsets[0] = 99;
    renamed.events.push_back({"e", 2, 0, 1, 2});
    // The table of reserved functions stays out of the digest as well.
    renamed.reserved[0] = 3;
    EXPECT_EQ(qs::DigestOf(renamed), qs::DigestOf(base));

    // Publishing a global appends the published section; the behaviour without
    // published fields adds a single zero count and no owner.
    qs::Program published = base;
    published.globals[0].published = true;
    std::vector<std::uint8_t> longer = qs::DigestBytes(published);
    // The section comes after everything else, so cutting at the old length leaves just the added
    // bytes.
    std::vector<std::uint8_t> tail(longer.begin() + static_cast<std::ptrdiff_t>(bytes.size()),
                                   longer.end());
    std::vector<std::uint8_t> expected = U32(7);
    // Going through std::string leaves out the terminating zero that a loop over the literal
    // itself would add.
    for (char c : std::string("publico")) expected.push_back(static_cast<std::uint8_t>(c));
    // One published global, its index 0, then the behaviour's count of 0.
    for (auto v : {U32(1), U32(0), U32(0)}) expected.insert(expected.end(), v.begin(), v.end());
    EXPECT_EQ(tail, expected);
    EXPECT_NE(qs::DigestOf(published), qs::DigestOf(base));

    qs::Program owned = base;
    owned.behaviours[0].published = {1};
    owned.behaviours[0].private_ = {1};
    owned.behaviours[0].owner = -1;
    std::vector<std::uint8_t> withField = qs::DigestBytes(owned);
    // The 11 bytes skipped are the length word and the seven letters of "publico"; the 4 after
    // them are the count of published globals, zero here.
    std::vector<std::uint8_t> fieldTail(
        withField.begin() + static_cast<std::ptrdiff_t>(bytes.size()) + 11 + 4, withField.end());
    std::vector<std::uint8_t> expectedField;
    for (auto v : {U32(1), U32(0)}) expectedField.insert(expectedField.end(), v.begin(), v.end());
    expectedField.push_back(1);
    // A published field brings its index, a private byte and an owner word; the owner -1 is
    // written as 0.
    auto owner = U32(0);
    expectedField.insert(expectedField.end(), owner.begin(), owner.end());
    EXPECT_EQ(fieldTail, expectedField);
}

TEST(Program, NamesAndCalls) {
    EXPECT_STREQ(qs::OpName(Op::CallHost), "CallHost");
    EXPECT_STREQ(qs::OpName(Op::JumpIfFalseKeep), "JumpIfFalseKeep");
    EXPECT_STREQ(qs::OpName(static_cast<Op>(60)), "?");
    EXPECT_STREQ(qs::CategoryName(qs::GlobalCategory::DerivadoDoMapa), "derivado do mapa");
    EXPECT_STREQ(qs::CategoryName(static_cast<qs::GlobalCategory>(5)), "?");
    EXPECT_STREQ(qs::ReservedName(qs::ReservedFunction::FocoDoJogador), "foco_do_jogador");
    EXPECT_STREQ(qs::ReservedName(static_cast<qs::ReservedFunction>(6)), "?");

    qs::Program program;
    qs::Function f;
    f.code.push_back({Op::PushInt, 0, 0, 0});
    program.functions.push_back(f);
    // The PushInt has the same zero operands as a call of native 0, so the search has to look at
    // the op as well.
    EXPECT_FALSE(program.Calls(static_cast<qs::Native>(0)));
    program.functions[0].code.push_back({Op::CallNative, 1, 0, 0});
    EXPECT_TRUE(program.Calls(static_cast<qs::Native>(0)));
    // The call has 1 in operand a and 0 in c, so a search that matched on a would wrongly find
    // native 1.
    EXPECT_FALSE(program.Calls(static_cast<qs::Native>(1)));
}
