/*
 * Tests the text form in which a script's progress variables are saved and loaded. Each test
 * builds a small script in a Machine, fills its globals or feeds lines to the reader, then
 * compares some of the written text, the globals, the messages and the count of live heap objects.
 * The reader's return value speaks for the header alone: a refused line keeps the variable's
 * value, adds one message and lets later lines apply. Writer and reader are checked against each
 * other, so a format change touches both of them and the strings expected here.
 */
#include "core/script_host/script_progress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "core/script/number.h"
#include "core/script/script.h"

namespace quorin::test::script_host {
namespace {

namespace qc = quorin::core;
namespace qs = quorin::core::script;

// Compiles one source text and starts a virtual machine on it. Tests must assert ok before they
// use vm or Global, because vm stays null when the build fails. The program is declared before vm,
// so the machine is destroyed first and the program outlives it.
struct Machine {
    explicit Machine(const std::string& text) {
        std::vector<qs::SourceFile> files;
        files.emplace_back("p.qsl", text);
        ok = qs::Build(std::move(files), diagnostics, program, nullptr);
        if (!ok) return;
        vm = std::make_unique<qs::Vm>(program);
        // From here on ok means that the machine started, so it can be false with no build
        // diagnostics; DescribeFault then tells why.
        ok = vm->Start();
    }
    // Finds a global by its name in the compiled program and returns the machine's value at the
    // same index. An unknown name marks the test as failed and falls back on the first global,
    // since a reference has to be returned.
    qs::Value& Global(const std::string& name) {
        for (std::size_t i = 0; i < program.globals.size(); ++i) {
            if (program.globals[i].name == name) return vm->globals[i];
        }
        ADD_FAILURE() << name;
        return vm->globals.at(0);
    }
    // A text value holds only an index into the heap's objects, so this is valid for globals of
    // text type alone.
    std::string Text(const std::string& name) {
        return vm->heap.objects[static_cast<std::size_t>(Global(name).ref)].text;
    }

    qs::Program program;
    qs::Diagnostics diagnostics;
    std::unique_ptr<qs::Vm> vm;
    bool ok = false;
};

// The first two lines of a file written for module Farol. Tests put it before their own lines to
// get past the header check.
const char* const kHeader = "QUORINSCRIPT PROGRESSO 1\nmodulo Farol\n";

TEST(ScriptProgress, WritesTheWorkedExample) {
    Machine m(
        "modulo Farol\nprogresso \"farol\"\npontos: inteiro = 3\nnome: texto = \"Ana b\"\nfim\n");
    ASSERT_TRUE(m.ok) << m.diagnostics.Describe();
    // Texts carry their length before the colon: "Ana b" has 5 bytes and is written 5:Ana b, so
    // the space inside it does not end the value.
    EXPECT_EQ(qc::WriteScriptProgress(*m.vm),
              std::string(kHeader) + "pontos i 3\nnome t 5:Ana b\n");
}

// Sends one value of each declared kind from one machine to text, to the disk form, back, and into
// a second machine with the same declarations.
TEST(ScriptProgress, EveryKindRoundTrips) {
    const std::string source =
        "modulo Farol\nregistro Ponto\nx: inteiro\nrotulo: texto\nfim\nenumeracao Tom = AZUL, "
        "VERDE\n"
        "progresso \"farol\"\n"
        "a: inteiro\nb: real\nc: logico\nd: texto\nev: vetor2\nf: vetor3\ng: cor\n"
        "h: lista de inteiro\ni: dicionario de texto para real\nj: Ponto\nk: Tom\n"
        "l: lista de lista de texto\nfim\n"
        "estado\nn: inteiro = 0\nfim\n";
    Machine from(source);
    ASSERT_TRUE(from.ok) << from.diagnostics.Describe()
                         << (from.vm ? from.vm->DescribeFault() : "");
    Machine to(source);
    ASSERT_TRUE(to.ok);
    // Values set through a run so they are built as the machine builds them.
    Machine setter(
        source +
        std::string(
            "ao iniciar\na = -9223372036854775807 - 1\nb = -0.1\nc = verdadeiro\n"
            "d = \"linha\\numa  vez\"\nev = vetor2(1.5, -2)\nf = vetor3(1, 2, 3)\n"
            "g = cor(10, 20, 30, 40)\nh = [3, 1, 2]\ni[\"z\"] = 1.0\ni[\"a\"] = 2.5\n"
            "j.x = 7\nj.rotulo = \"sete\"\nk = VERDE\nl = [[\"x\"], [\"y\", \"z\"]]\nfim\n"));
    ASSERT_TRUE(setter.ok) << setter.diagnostics.Describe();
    ASSERT_TRUE(setter.vm->RunHook(qs::HookKind::Iniciar, nullptr, 0))
        << setter.vm->DescribeFault();
    std::string text = qc::WriteScriptProgress(*setter.vm);
    EXPECT_NE(text.find("a i -9223372036854775808\n"), std::string::npos) << text;
    // Entries come out in key order, not in the order they were set: "z" was stored first but "a"
    // is written first. The real 1.0 is written as 1.
    EXPECT_NE(text.find("i D 2 t 1:a r 2.5 t 1:z r 1\n"), std::string::npos) << text;

    // Through the disk's CR LF form and back.
    std::string disk = qc::ProgressTextToDisk(text);
    // The first line feed must have a carriage return right before it.
    EXPECT_EQ(disk.find("\n", 0) - 1, disk.find("\r\n"));
    std::vector<std::string> messages;
    ASSERT_TRUE(qc::ReadScriptProgress(qc::ProgressTextFromDisk(disk), *to.vm, messages));
    // front() is evaluated only when the check fails, which is when there is a message to show.
    EXPECT_TRUE(messages.empty()) << messages.front();
    // Equal text covers all the kinds in one comparison, without looking into lists, dictionaries
    // and records one by one.
    EXPECT_EQ(qc::WriteScriptProgress(*to.vm), text);
    EXPECT_EQ(to.Text("d"), "linha\numa  vez");
}

// Feeds one bad line at a time to the same machine. Each must give exactly one message, leave the
// values alone and release what was built before the refusal.
TEST(ScriptProgress, RefusedValuesGiveOneMessageEach) {
    Machine m(
        "modulo Farol\nregistro Ponto\nx: inteiro\ny: inteiro\nfim\n"
        "progresso \"farol\"\npontos: inteiro = 3\nvelocidade: real = 1.0\n"
        "p: Ponto\nl: lista de inteiro\nfim\n");
    ASSERT_TRUE(m.ok) << m.diagnostics.Describe();
    std::string nested = "l ";
    // Puts the integer inside 66 lists, one level more than the 65 that the writer goes down
    // before it cuts.
    for (int i = 0; i < 66; ++i) nested += "L 1 ";
    nested += "i 1\n";
    struct Case {
        std::string line;
        std::string message;
    };
    // The message depends on how far the value could be read. A value that parses but does not fit
    // the declaration gives the "outro tipo" message: one or three fields for the two of Ponto, or
    // a real inside a list of integers. A value that does not parse gives "nao pode ser lido": an
    // unknown kind letter, an integer one past either 64-bit end, 99 bytes promised and 5 given, a
    // leading plus. The length -0 counts as zero, so that line is an empty text of the wrong type,
    // while -1 is unreadable.
    const std::vector<Case> cases = {
        {"sumiu i 4\n", "o progresso \"sumiu\" nao existe mais neste script"},
        {"velocidade i 4\n",
         "o progresso \"velocidade\" foi gravado com outro tipo, e ficou no valor inicial"},
        {"pontos x 4\n", "o progresso \"pontos\" nao pode ser lido deste arquivo"},
        {"pontos i 9223372036854775808\n",
         "o progresso \"pontos\" nao pode ser lido deste arquivo"},
        {"pontos i -9223372036854775809\n",
         "o progresso \"pontos\" nao pode ser lido deste arquivo"},
        {"pontos t 99:curto\n", "o progresso \"pontos\" nao pode ser lido deste arquivo"},
        {"pontos t -0:\n",
         "o progresso \"pontos\" foi gravado com outro tipo, e ficou no valor inicial"},
        {"pontos t -1:\n", "o progresso \"pontos\" nao pode ser lido deste arquivo"},
        {"pontos t 99999999999999999999:\n",
         "o progresso \"pontos\" nao pode ser lido deste arquivo"},
        {"p R 5:Ponto 1 i 1\n",
         "o progresso \"p\" foi gravado com outro tipo, e ficou no valor inicial"},
        {"p R 5:Ponto 3 i 1 t 1:x i 3\n",
         "o progresso \"p\" foi gravado com outro tipo, e ficou no valor inicial"},
        {"l L 1 R 5:Ponto 3 i 1 i 2 i 3\n",
         "o progresso \"l\" foi gravado com outro tipo, e ficou no valor inicial"},
        {"p R 5:Ponto 2147483647 i 1\n", "o progresso \"p\" nao pode ser lido deste arquivo"},
        {"p R 5:Outro 2 i 1 i 2\n", "o progresso \"p\" nao pode ser lido deste arquivo"},
        {"p R 5:Ponto 2 i 1 r 2\n",
         "o progresso \"p\" foi gravado com outro tipo, e ficou no valor inicial"},
        {"l L 2 i 1 r 2\n",
         "o progresso \"l\" foi gravado com outro tipo, e ficou no valor inicial"},
        {"velocidade r +1\n", "o progresso \"velocidade\" nao pode ser lido deste arquivo"},
        {"velocidade r --1\n", "o progresso \"velocidade\" nao pode ser lido deste arquivo"},
        {nested, "o progresso \"l\" nao pode ser lido deste arquivo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<std::string> messages;
        // Taken anew for each case, so that a leaked object is blamed on the line that leaked it.
        std::uint64_t live = m.vm->heap.live;
        // True although the line is refused, because the header is good.
        ASSERT_TRUE(qc::ReadScriptProgress(std::string(kHeader) + c.line, *m.vm, messages));
        EXPECT_EQ(messages, std::vector<std::string>{c.message});
        EXPECT_EQ(m.vm->heap.live, live);  // whatever was built is dropped
        // Still the initial values, which also means that the next case starts from the same
        // state.
        EXPECT_EQ(m.Global("pontos").integer, 3);
        EXPECT_EQ(m.Global("velocidade").real, 1.0f);
    }
}

// Covers which headers are turned down, how much looseness is allowed in the others, and that a
// later line for the same variable replaces an earlier one.
TEST(ScriptProgress, HeaderDecidesAndLinesApplyInOrder) {
    Machine m(
        "modulo Farol\nprogresso \"farol\"\npontos: inteiro = 3\nvelocidade: real\n"
        "d: dicionario de inteiro para texto\nfim\n");
    ASSERT_TRUE(m.ok) << m.diagnostics.Describe();
    // Another version, other letter case, a misspelt module line, a blank line in front and an
    // absent version. All but the last carry pontos i 1, so the value 3 shows that nothing after a
    // bad header is applied.
    for (const char* bad :
         {"QUORINSCRIPT PROGRESSO 2\nmodulo F\npontos i 1\n",
          "quorinscript PROGRESSO 1\nmodulo F\npontos i 1\n",
          "QUORINSCRIPT PROGRESSO 1\nmodulos F\npontos i 1\n",
          "\nQUORINSCRIPT PROGRESSO 1\nmodulo F\npontos i 1\n", "QUORINSCRIPT PROGRESSO\n"}) {
        SCOPED_TRACE(bad);
        std::vector<std::string> messages;
        EXPECT_FALSE(qc::ReadScriptProgress(bad, *m.vm, messages));
        EXPECT_EQ(m.Global("pontos").integer, 3);
    }
    std::vector<std::string> messages;
    // A leading blank, a plus sign, a trailing word and another module's name are all accepted in
    // the header. Blank lines are skipped and a CR at a line's end is ignored. Of the two pontos
    // lines the second wins, giving 6, and nan leaves 0 without a message. The dictionary declares
    // 3 entries but repeats key 2, so it ends as 1 to "a" and 2 to "c".
    ASSERT_TRUE(qc::ReadScriptProgress(
        " QUORINSCRIPT PROGRESSO +1 resto\nmodulo Outro\n\npontos i 5\n\n  \npontos i 6\r\n"
        "velocidade r nan\nd D 3 i 2 t 1:b i 1 t 1:a i 2 t 1:c\n",
        *m.vm, messages));
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_EQ(m.Global("pontos").integer, 6);
    EXPECT_EQ(qc::WriteScriptProgress(*m.vm),
              "QUORINSCRIPT PROGRESSO 1\nmodulo Farol\npontos i 6\nvelocidade r 0\nd D 2 i 1 t 1:a "
              "i 2 t 1:c\n");
    // A leading zero in the version, a module line without a name and no final line break still
    // make a valid header.
    EXPECT_TRUE(qc::ReadScriptProgress("QUORINSCRIPT PROGRESSO 01\nmodulo", *m.vm, messages));
}

// Checks that the writer stops at a fixed depth, and that the reader reports the cut value and
// does not load it.
TEST(ScriptProgress, DeepListsAreCutAtTheLimit) {
    Machine m("modulo Farol\nprogresso \"farol\"\nl: lista de inteiro\nfim\n");
    ASSERT_TRUE(m.ok);
    // 70 lists inside one another, built in the heap directly.
    qs::Heap& heap = m.vm->heap;
    qs::Value inner = qs::Value::Integer(1);
    for (int i = 0; i < 70; ++i) {
        qs::Value list = qs::Value::Ref(qs::Kind::Lista, heap.NewList());
        // The object is looked up by index after NewList has returned, so no reference into
        // objects is held while the heap may grow. Each list takes the one before it as its single
        // item.
        heap.objects[static_cast<std::size_t>(list.ref)].items.push_back(inner);
        inner = list;
    }
    // The slot is overwritten by hand, so the list it held is released first.
    heap.Drop(m.Global("l"));
    m.Global("l") = inner;
    std::string text = qc::WriteScriptProgress(*m.vm);
    std::string expected = "l ";
    // 65 of the 70 lists are written, and n stands in place of the one that would come next.
    for (int i = 0; i < 65; ++i) expected += "L 1 ";
    expected += "n\n";
    EXPECT_NE(text.find(expected), std::string::npos) << text;
    std::vector<std::string> messages;
    // The text is accepted as a file, but its only value is refused with a message.
    ASSERT_TRUE(qc::ReadScriptProgress(text, *m.vm, messages));
    EXPECT_EQ(messages,
              std::vector<std::string>{"o progresso \"l\" nao pode ser lido deste arquivo"});
}

// A key of another kind after a text key once made the reader take the second
// key's payload for a text's heap index; the line is now refused like any
// value of the wrong shape, and the lines after it still apply.
TEST(ScriptProgress, KeysOfMixedKindsAreRefusedAndReadingGoesOn) {
    // Opened as binary so that line endings are not translated and the size below is that of the
    // stored bytes.
    std::ifstream in(std::filesystem::path(QUORIN_TEST_DATA_DIR) / "mixed_key_kinds.progress",
                     std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Stops here when the file could not be opened, which gives size 0, or when its bytes were
    // altered.
    ASSERT_EQ(file.size(), 59u);
    struct Case {
        const char* source;
        std::string message;
    };
    // The same bytes are read by a script that declares x and by one that does not, so the mixed
    // keys are met both with and without a type to compare against.
    const std::vector<Case> cases = {
        {"modulo m\nprogresso \"p\"\nx: dicionario de texto para inteiro\ny: inteiro\nfim\n",
         "o progresso \"x\" foi gravado com outro tipo, e ficou no valor inicial"},
        {"modulo m\nprogresso \"p\"\ny: inteiro\nfim\n",
         "o progresso \"x\" nao existe mais neste script"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        Machine m(c.source);
        ASSERT_TRUE(m.ok) << m.diagnostics.Describe();
        const std::uint64_t live = m.vm->heap.live;
        std::vector<std::string> messages;
        // The added line is the proof that reading goes on: y becomes 5 only if the reader found
        // the end of the refused value.
        ASSERT_TRUE(qc::ReadScriptProgress(file + "y i 5\n", *m.vm, messages));
        EXPECT_EQ(messages, std::vector<std::string>{c.message});
        EXPECT_EQ(m.Global("y").integer, 5);
        EXPECT_EQ(m.vm->heap.live, live);
    }
}

// Dictionaries read from a file take the machine's own key search, so they
// load in the time of a sorted insert; what they hold must still be what
// inserting each entry after a walk from the first key gives, with keys
// repeated, in any order, and 0 and -0 being the same real.
TEST(ScriptProgress, DictionariesReadAsAWalkFromTheFirstKeyWouldInsert) {
    Machine m(
        "modulo Farol\nprogresso \"farol\"\nr: dicionario de real para inteiro\n"
        "t: dicionario de texto para inteiro\nfim\n");
    ASSERT_TRUE(m.ok) << m.diagnostics.Describe();
    // Only seven reals for up to 60 entries, so keys repeat often, and both zeros are among them.
    const std::vector<float> reals = {-1.5f, 0.0f, -0.0f, 2.0f, 3.25f, 1e30f, -7.0f};
    // The fixed seed gives the same rounds on each run. Taking remainders directly, without a
    // library distribution, keeps them equal across standard libraries too.
    std::mt19937 random(12345);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        const int count = 1 + static_cast<int>(random() % 60);
        // The model: kept keys as texts for the text keys, floats for the reals.
        std::vector<std::pair<std::string, std::int64_t>> texts;
        std::vector<std::pair<float, std::int64_t>> realKeys;
        // The count in the file is that of the entries sent, repeats included; the expected text
        // below uses the count of distinct keys.
        std::string line = "t D " + std::to_string(count);
        std::string realLine = "r D " + std::to_string(count);
        for (int i = 0; i < count; ++i) {
            // Few distinct texts, so that keys repeat; in order on some rounds.
            std::string key =
                round % 4 == 0 ? std::to_string(1000 + i) : std::to_string(random() % 40);
            line += " t " + std::to_string(key.size()) + ":" + key + " i " + std::to_string(i);
            // Finds the first kept key that is not less than the new one, in byte order, so "10"
            // comes before "9". Inserting there keeps the model sorted.
            auto at = std::find_if(texts.begin(), texts.end(),
                                   [&](const auto& e) { return e.first.compare(key) >= 0; });
            // A repeated key keeps its place and takes the later value.
            if (at != texts.end() && at->first == key) {
                at->second = i;
            } else {
                texts.insert(at, {key, i});
            }
            const float real = reals[random() % reals.size()];
            realLine += " r " + qs::RealToText(real) + " i " + std::to_string(i);
            // 0 and -0 compare equal, so whichever comes second only changes the value, and the
            // key keeps the sign of the first.
            auto place = std::find_if(realKeys.begin(), realKeys.end(),
                                      [&](const auto& e) { return !(e.first < real); });
            if (place != realKeys.end() && place->first == real) {
                place->second = i;
            } else {
                realKeys.insert(place, {real, i});
            }
        }
        std::vector<std::string> messages;
        // The machine is shared by all rounds, so a read has to replace the whole dictionary; keys
        // left from an earlier round would show in the text below.
        ASSERT_TRUE(qc::ReadScriptProgress(std::string(kHeader) + line + "\n" + realLine + "\n",
                                           *m.vm, messages));
        EXPECT_TRUE(messages.empty()) << messages.front();
        std::string expected = "t D " + std::to_string(texts.size());
        for (const auto& [key, value] : texts) {
            expected +=
                " t " + std::to_string(key.size()) + ":" + key + " i " + std::to_string(value);
        }
        std::string expectedReals = "r D " + std::to_string(realKeys.size());
        for (const auto& [key, value] : realKeys) {
            expectedReals += " r " + qs::RealToText(key) + " i " + std::to_string(value);
        }
        const std::string written = qc::WriteScriptProgress(*m.vm);
        // The line break is part of the search, so extra entries at the end of the line would make
        // it fail.
        EXPECT_NE(written.find(expected + "\n"), std::string::npos) << written;
        EXPECT_NE(written.find(expectedReals + "\n"), std::string::npos) << written;
        // In these rounds the keys run from 1000 upward. All have four digits, so their byte order
        // is also their numeric order and they arrive already sorted.
        if (round % 4 == 0) {
            // Keys in order stay known to be in order, so the machine's first
            // lookups search them instead of checking them again.
            const qs::HeapObject& dict =
                m.vm->heap.objects[static_cast<std::size_t>(m.Global("t").ref)];
            EXPECT_EQ(dict.checkedKeys, dict.keys.size());
            EXPECT_TRUE(dict.orderedKeys);
        }
    }
}

}  // namespace
}  // namespace quorin::test::script_host
