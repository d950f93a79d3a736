// The console file of the last match, the code editor's search and start, and
// an asset's behaviour as the inspector shows it.

#include "studio/lab/script_tools.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

#include "asset_pipeline/asset_descriptor.h"
#include "core/foundation/manifest.h"
#include "studio/editor_state.h"
#include "tests/support/test_support.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace quorin::editor {
namespace {

// Exercises the script tools directly, without an editor: splitting the last match's console file
// into lines, finding and starting the code editor, and merging an asset's behaviour with its
// manifest for the inspector. Console tests write raw bytes with the Console helper and read them
// back through tools.Console(). The start tests replace PATH for their own scope, and a shell
// script plays the code editor, recording its arguments and working folder in a file that the test
// waits for. The behaviour test needs no folder and builds its data in memory.
class ScriptToolsTest : public ::testing::Test {
protected:
    ScriptToolsTest() { tools.workingFolder = dir.Path(); }
    // Replaces the whole file. Taking a std::string keeps zero bytes, which a C string would cut
    // at.
    void Console(const std::string& bytes) {
        ASSERT_TRUE(test::WriteFileBytes(dir.Path() / "replays" / "console.txt", bytes));
    }
    test::TempDir dir;
    ScriptTools tools;
};

TEST_F(ScriptToolsTest, ConsoleLinesAsWritten) {
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> lines;
    };
    // A line loses its line feed and at most one carriage return before it, so "um\r\r\n" becomes
    // "um\r". The last case gives its lengths, 5 and 4, because a string built from the literal
    // alone would stop at the zero byte.
    const std::vector<Case> cases = {
        {"line feeds", "um\ndois\n", {"um", "dois"}},
        {"carriage returns and line feeds", "um\r\ndois\r\n", {"um", "dois"}},
        {"no final line feed", "um\ndois", {"um", "dois"}},
        {"blank line at the end dropped once", "um\n\n", {"um"}},
        {"blank lines in the middle kept", "um\n\n\ndois\n", {"um", "", "", "dois"}},
        {"only one carriage return removed", "um\r\r\n", {"um\r"}},
        {"empty file", "", {}},
        {"bytes kept unchanged", std::string("a\0b\xff\n", 5), {std::string("a\0b\xff", 4)}},
    };
    for (const Case& c : cases) {
        Console(c.bytes);
        EXPECT_EQ(tools.Console(), c.lines) << c.what;
    }
    // A missing file reads as no lines, just like an empty one.
    std::filesystem::remove(tools.ConsolePath());
    EXPECT_TRUE(tools.Console().empty());
}

TEST_F(ScriptToolsTest, HugeConsoleReadsOnlyItsLastWholeLines) {
    // 5 MiB of numbered lines: the read keeps to the limit and starts at a
    // line's beginning, so every line returned is one the script wrote.
    std::string bytes;
    // Ends one past the last number written, so the last line is count - 1.
    int count = 0;
    while (bytes.size() < 5u * 1024u * 1024u) bytes += "linha " + std::to_string(count++) + "\n";
    Console(bytes);
    const std::vector<std::string> lines = tools.Console();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "linha " + std::to_string(count - 1));
    std::size_t total = 0;
    // The added 1 stands for the line feed that the split removed.
    for (const std::string& line : lines) total += line.size() + 1;
    EXPECT_LE(total, ConsoleReadLimit);
    // Skips the six characters of "linha " to get the number.
    const int first = std::stoi(lines.front().substr(6));
    // Holds only if the lines run from first to count - 1 with no gap.
    EXPECT_EQ(lines.size(), static_cast<std::size_t>(count - first));
    // The longest line here is 13 bytes, six for "linha ", six digits and the line feed, so one
    // partial line cannot cost 20.
    EXPECT_GT(total + 20, ConsoleReadLimit);  // nothing more than one line lost

    // A window that begins exactly at a line: that line is kept.
    Console("cabeca\n" + std::string("ab\n") + std::string(ConsoleReadLimit - 4, 'x') + "\n");
    // The tail is 3 bytes for "ab" and its line feed, ConsoleReadLimit - 4 of x and a final line
    // feed, exactly the limit. Dropping the first line of the window without looking at the byte
    // before it would lose "ab".
    const std::vector<std::string> exact = tools.Console();
    ASSERT_EQ(exact.size(), 2u);
    EXPECT_EQ(exact[0], "ab");
}

TEST_F(ScriptToolsTest, HostileConsoleFilesNeverBreakTheRead) {
    // The fixed seed gives the same files on every run, so a failure can be repeated.
    std::mt19937 random(59);
    for (int round = 0; round < 200; ++round) {
        std::string bytes(random() % 4096, '\0');
        for (char& c : bytes) {
            // Two picks in eight force a line feed or carriage return, so line endings in odd
            // combinations turn up often.
            const unsigned pick = random() % 8;
            c = pick == 0 ? '\n' : pick == 1 ? '\r' : static_cast<char>(random() % 256);
        }
        Console(bytes);
        const std::vector<std::string> lines = tools.Console();
        std::string joined;
        for (const std::string& line : lines) {
            EXPECT_EQ(line.find('\n'), std::string::npos);
            joined += line;
        }
        std::string expected;
        for (char c : bytes) {
            if (c != '\n') expected += c;
        }
        // Only line feeds and one carriage return per line ending disappear.
        EXPECT_LE(joined.size(), expected.size());
        // Each returned line may have lost one carriage return, which lines.size() covers. The
        // extra 1 leaves room for a final blank line that was dropped and is not counted.
        EXPECT_GE(joined.size() + lines.size() + 1, expected.size());
    }
}

#ifndef _WIN32
TEST_F(ScriptToolsTest, FindsTheCodeEditorOnThePathAndStartsItWithWords) {
    // The first folder has a blank in its name and gets no program, so the search must go on past
    // it.
    const std::filesystem::path bin1 = dir.Path() / "bin 1", bin2 = dir.Path() / "bin2";
    std::filesystem::create_directories(bin1);
    std::filesystem::create_directories(bin2);
    const std::filesystem::path record = dir.Path() / "argv.txt";
    // Writes one argument per line, then the working folder, to a .tmp file. The mv at the end
    // makes the record appear complete, so the waiting loop cannot read half of it.
    const std::string script = "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" +
                               record.string() + ".tmp\"\npwd >> \"" + record.string() +
                               ".tmp\"\nmv \"" + record.string() + ".tmp\" \"" + record.string() +
                               "\"\n";
    ASSERT_TRUE(test::WriteFileBytes(bin2 / "code", script));
    ::chmod((bin2 / "code").c_str(), 0755);
    // The double colon is an empty entry between the two folders. The system folders stay on the
    // path because the script needs mv.
    test::ScopedEnv path("PATH", bin1.string() + "::" + bin2.string() + ":/usr/bin:/bin");
    EXPECT_EQ(ScriptTools::FindEditor(), bin2 / "code");
    const std::vector<std::filesystem::path> places = ScriptTools::EditorPlaces();
    ASSERT_GE(places.size(), 2u);
    // EditorPlaces lists candidates whether or not they exist: there is no code file in the first
    // folder.
    EXPECT_EQ(places[0], bin1 / "code");

    // A project root with a blank and a main script.
    const std::filesystem::path root = dir.Path() / "meu projeto";
    ASSERT_TRUE(test::WriteFileBytes(root / "scripts" / "principal.qsl", "modulo Principal\n"));
    tools.workingFolder = root;
    const std::vector<std::string> words = tools.OpenArguments();
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words[0], root.generic_string());
    EXPECT_EQ(words[1], (root / "scripts" / "principal.qsl").generic_string());
    // Each word is quoted because the root contains a blank.
    EXPECT_EQ(tools.CommandLine(), "\"" + words[0] + "\" \"" + words[1] + "\"");

    // A known text, to show that a successful Open leaves the message alone.
    std::string message = "antes";
    ASSERT_TRUE(tools.Open(message));
    EXPECT_EQ(message, "antes");
    // Open does not wait for the program, so allow up to 500 times 10 ms, about 5 seconds.
    for (int i = 0; i < 500 && !std::filesystem::exists(record); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The third line is the script's pwd: it was started inside the project root.
    EXPECT_EQ(test::ReadFileBytes(record),
              words[0] + "\n" + words[1] + "\n" + root.string() + "\n");
}

TEST_F(ScriptToolsTest, WithoutTheCodeEditorNothingStarts) {
    // The folder does not exist yet, so PATH leads nowhere.
    test::ScopedEnv path("PATH", (dir.Path() / "vazio").string());
    EXPECT_TRUE(ScriptTools::FindEditor().empty());
    std::string message;
    EXPECT_FALSE(tools.Open(message));
    EXPECT_EQ(message,
              "Não achei o VS Code nesta máquina. Instale-o e abra a pasta do projeto nele: o "
              "`.vscode/` do projeto já traz a associação do .qsl e a tarefa de conferir.");
    // A folder named "code" is no program.
    std::filesystem::create_directories(dir.Path() / "vazio" / "code");
    EXPECT_TRUE(ScriptTools::FindEditor().empty());
}
#endif

TEST_F(ScriptToolsTest, ArgumentsWithoutMainScriptOrRoot) {
    // Without scripts/principal.qsl only the root is passed.
    EXPECT_EQ(tools.OpenArguments(), std::vector<std::string>{dir.Path().generic_string()});
    EXPECT_EQ(tools.CommandLine(), dir.Path().generic_string());
    // An empty working folder becomes ".", not an empty argument.
    ScriptTools empty;
    EXPECT_EQ(empty.OpenArguments(), std::vector<std::string>{"."});
}

TEST(DescribeBehaviourTest, FieldsTakeTheManifestsValueWhenSet) {
    core::AssetBehaviour door;
    door.name = "porta";
    door.label = "Porta de correr";
    door.parameters = {{"velocidade", "1.5"}, {"som", "rangido"}, {"trava", "nao"}};
    core::Manifest manifest;
    // "trava" is set to an empty value, which still replaces the default "nao". "outra" is no
    // parameter of the behaviour, so it makes no field.
    manifest.pairs = {{"velocidade", "3"}, {"trava", ""}, {"outra", "x"}};

    const BehaviourView view = DescribeBehaviour(&door, "porta", manifest);
    EXPECT_TRUE(view.keyGiven);
    EXPECT_TRUE(view.found);
    EXPECT_EQ(view.key, "porta");
    EXPECT_EQ(view.title, "Porta de correr");
    ASSERT_EQ(view.fields.size(), 3u);
    struct Expected {
        const char* name;
        const char* value;
        bool fromManifest;
    };
    // Fields follow the order of the behaviour's parameters, not of the manifest's pairs.
    const Expected expected[] = {
        {"velocidade", "3", true}, {"som", "rangido", false}, {"trava", "", true}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(view.fields[i].name, expected[i].name);
        EXPECT_EQ(view.fields[i].value, expected[i].value) << expected[i].name;
        EXPECT_EQ(view.fields[i].fromManifest, expected[i].fromManifest) << expected[i].name;
    }

    // With an empty label the title falls back to "porta".
    door.label.clear();
    door.parameters.clear();
    const BehaviourView bare = DescribeBehaviour(&door, "porta", manifest);
    EXPECT_TRUE(bare.found);
    EXPECT_EQ(bare.title, "porta");
    EXPECT_TRUE(bare.fields.empty());

    // A key with no behaviour behind it is given but not found, while the empty key below counts
    // as not given at all.
    const BehaviourView unknown = DescribeBehaviour(nullptr, "sumiu", manifest);
    EXPECT_TRUE(unknown.keyGiven);
    EXPECT_FALSE(unknown.found);
    EXPECT_TRUE(unknown.title.empty());
    const BehaviourView none = DescribeBehaviour(nullptr, "", manifest);
    EXPECT_FALSE(none.keyGiven);
    EXPECT_FALSE(none.found);
}

}  // namespace
}  // namespace quorin::editor
