/*
 * Checks how AssetLibrary keeps behaviour profiles in a text file: the file's name, its exact
 * bytes, the reader's handling of repeated and malformed lines, and saving again after a failure.
 * Profile builds the records that the tests register. A save is skipped when the registry has not
 * changed since the last good one, so the order of saves within a test matters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asset_pipeline/asset_library.h"
#include "tests/support/test_support.h"

namespace {

using namespace quorin::core;
namespace fs = std::filesystem;
using quorin::test::ReadFileBytes;
using quorin::test::WriteFileBytes;

AssetBehaviour Profile(std::string name, std::string label, bool game, std::string icon,
                       std::vector<std::pair<std::string, std::string>> parameters = {}) {
    AssetBehaviour b;
    b.name = std::move(name);
    b.label = std::move(label);
    b.gameControlled = game;
    b.icon = std::move(icon);
    b.parameters = std::move(parameters);
    return b;
}

TEST(AssetBehavioursFile, NamedAfterTheIndexFile) {
    EXPECT_EQ(AssetLibrary::BehavioursFileFor(fs::path("cache") / "indice_0123456789abcdef.txt"),
              fs::path("cache") / "comportamentos_0123456789abcdef.txt");
    // A name without the indice_ prefix is kept whole behind the new one.
    EXPECT_EQ(AssetLibrary::BehavioursFileFor(fs::path("cache") / "meu.txt"),
              fs::path("cache") / "comportamentos_meu.txt");
    EXPECT_EQ(AssetLibrary::BehavioursFileFor({}), fs::path());
}

TEST(AssetBehavioursFile, RoundTripsQuotedWordsAndWritesOnlyChanges) {
    quorin::test::TempDir dir;
    // The folder "sub" does not exist yet, so the save has to create it.
    const fs::path file = dir / "sub" / "comportamentos_x.txt";
    AssetLibrary writer;
    writer.RegisterBehaviour(Profile("porta", "", true, "folha", {{"abre", "\"sim\" \\ 2"}}));
    writer.RegisterBehaviour(Profile("duas palavras", "Rótulo", false, "", {{"peso", ""}}));
    ASSERT_TRUE(writer.SaveBehaviours(file));
    // Quotes appear only where a word is empty or holds spaces, quotes or backslashes; the flag is
    // written as 1 or 0.
    EXPECT_EQ(ReadFileBytes(file),
              "QUORIN_COMPORTAMENTOS_1\nperfil porta \"\" 1 folha\n"
              "parametro abre \"\\\"sim\\\" \\\\ 2\"\nperfil \"duas palavras\" Rótulo 0 \"\"\n"
              "parametro peso \"\"\n");

    // Unchanged registry: the file is not written again, even when it vanished.
    fs::remove(file);
    ASSERT_TRUE(writer.SaveBehaviours(file));
    EXPECT_FALSE(fs::exists(file));
    writer.RegisterBehaviour(Profile("porta", "Porta", true, "esfera"));  // replaced in place
    ASSERT_TRUE(writer.SaveBehaviours(file));
    ASSERT_EQ(writer.behaviours.size(), 2u);
    EXPECT_EQ(writer.behaviours[0].label, "Porta");

    AssetLibrary reader;
    reader.RegisterBehaviour(Profile("antigo", "", false, ""));
    EXPECT_EQ(reader.LoadBehaviours(file), 2);
    // The profile registered before loading stays beside the two that were read.
    ASSERT_EQ(reader.behaviours.size(), 3u);
    const AssetBehaviour* two = reader.Behaviour("duas palavras");
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(two->label, "Rótulo");
    ASSERT_EQ(two->parameters.size(), 1u);
    EXPECT_EQ(two->parameters[0].second, "");
    EXPECT_TRUE(reader.Behaviour("porta")->gameControlled);
    EXPECT_EQ(reader.Behaviour("nada"), nullptr);
    // An empty path is no error: the save succeeds and the load finds nothing.
    EXPECT_TRUE(writer.SaveBehaviours({}));
    EXPECT_EQ(reader.LoadBehaviours({}), 0);
}

TEST(AssetBehavioursFile, ReaderKeepsTheLaterOfTwoLinesAndSkipsBadOnes) {
    quorin::test::TempDir dir;
    const fs::path file = dir / "p.txt";
    ASSERT_TRUE(WriteFileBytes(
        file,
        "QUORIN_COMPORTAMENTOS_1\r\nparametro antes 1\r\nperfil porta A 1 x\r\nparametro a 1\r\n"
        "perfil curto B 1\r\nparametro Mau 2\r\n\r\nperfil \"\" C 1 x\r\n"
        "perfil porta \"\" 0 y extra\r\nparametro b 2 resto\r\n"));
    AssetLibrary library;
    // Counts accepted profile lines, not names: both porta lines count, while the one with three
    // fields and the one with an empty name do not.
    EXPECT_EQ(library.LoadBehaviours(file), 2);
    ASSERT_EQ(library.behaviours.size(), 1u);
    const AssetBehaviour& porta = library.behaviours[0];
    // An empty label falls back to the name.
    EXPECT_EQ(porta.label, "porta");
    EXPECT_FALSE(porta.gameControlled);
    EXPECT_EQ(porta.icon, "y");
    // The later line replaces the whole profile, so parameter a is gone; the surplus words "extra"
    // and "resto" are ignored.
    ASSERT_EQ(porta.parameters.size(), 1u);
    EXPECT_EQ(porta.parameters[0].first, "b");

    // Another first word, another version number and an empty header each make the whole file be
    // ignored.
    for (const std::string header : {"TESKA_COMPORTAMENTOS_1", "QUORIN_COMPORTAMENTOS_2", ""}) {
        ASSERT_TRUE(WriteFileBytes(file, header + "\nperfil novo A 1 x\n"));
        EXPECT_EQ(library.LoadBehaviours(file), 0) << header;
    }
    EXPECT_EQ(library.LoadBehaviours(dir / "nenhum.txt"), 0);
    EXPECT_EQ(library.behaviours.size(), 1u);
}

TEST(AssetBehavioursFile, FailedWriteIsRetried) {
    quorin::test::TempDir dir;
    const fs::path blocker = dir / "arquivo";
    ASSERT_TRUE(WriteFileBytes(blocker, "x"));
    AssetLibrary library;
    library.RegisterBehaviour(Profile("porta", "", false, ""));
    EXPECT_FALSE(library.SaveBehaviours(blocker / "p.txt"));  // its folder is a file
    // With no text remembered after the failure, the next save does not take the registry for
    // already written.
    EXPECT_TRUE(library.behavioursText.empty());
    EXPECT_TRUE(library.SaveBehaviours(dir / "p.txt"));
    EXPECT_FALSE(library.behavioursText.empty());
}

}  // namespace
