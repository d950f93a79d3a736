/*
 * Builds small scripts from an in-memory folder with a fake compile step, so the checks bear on
 * which sources are read, in what order, and which errors stop a build before compiling. Folder
 * answers reads by import name and Recorder notes the modules handed on, which together show the
 * path from the main text through its imports to the compile step. Both hand out callbacks that
 * point back at themselves, so each must outlive the build call that uses it. The last test passes
 * its files directly and needs no reader.
 */
#include "core/script/script.h"

#include <gtest/gtest.h>

#include <map>

namespace qs = quorin::core::script;

namespace {

// An in-memory scripts folder that counts how often each name is read.
struct Folder {
    // Keyed by the name as an import writes it, without folder or extension.
    std::map<std::string, std::string> files;
    // Holds failed lookups too, since the name is noted before the search.
    std::vector<std::string> reads;

    // The callback keeps a pointer to this Folder, so a copy or a destroyed Folder would leave it
    // reading the wrong object.
    qs::ImportReader Reader() {
        return [this](const std::string& name, qs::SourceFile& file) {
            reads.push_back(name);
            auto it = files.find(name);
            if (it == files.end()) return false;
            // The extension goes into the source's display name, which is why errors say
            // "util.qsl" while the import says "util".
            file = qs::SourceFile(name + ".qsl", it->second);
            return true;
        };
    }
};

// A compile step that records the module names it receives, in order.
struct Recorder {
    std::vector<std::string> modules;
    int calls = 0;

    // Stands in for the real compiler and succeeds whenever it is called, so a failed build in
    // these tests comes from an earlier stage.
    qs::CompileStep Step() {
        return [this](std::vector<qs::Unit> units, qs::Diagnostics&, qs::Program& program,
                      const qs::Api*) {
            ++calls;
            for (const qs::Unit& u : units) modules.push_back(u.module.name);
            // front() needs at least one unit, so an empty build has to be turned away before this
            // step.
            program.module = units.front().module.name;
            return true;
        };
    }
};

// One string per diagnostic; a hint stays inside its string as a second line, after "\n  ".
std::vector<std::string> Lines(const qs::Diagnostics& list) {
    std::vector<std::string> lines;
    for (const auto& d : list.items) lines.push_back(d.Describe());
    return lines;
}

}  // namespace

// Main imports a and b, and a itself imports b and c. An importer comes before what it imports,
// and b, named twice, is read and compiled once.
TEST(BuildWithImports, PreOrderAndSingleReads) {
    Folder folder;
    folder.files["a"] = "modulo A\nimportar \"b\"\nimportar \"c\"\n";
    folder.files["b"] = "modulo B\n";
    folder.files["c"] = "modulo C\n";
    Recorder recorder;
    qs::Diagnostics list;
    qs::Program program;
    bool ok = qs::BuildFollowingImports(
        qs::SourceFile("scripts/principal.qsl", "modulo Main\nimportar \"a\"\nimportar \"b\"\n"),
        folder.Reader(), list, program, nullptr, recorder.Step());
    ASSERT_TRUE(ok) << list.Describe();
    EXPECT_EQ(recorder.modules, (std::vector<std::string>{"Main", "A", "B", "C"}));
    EXPECT_EQ(folder.reads, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(program.module, "Main");
}

TEST(BuildWithImports, CyclesAndMissingFiles) {
    struct Case {
        const char* mainName;
        const char* mainText;
        std::map<std::string, std::string> files;
        std::vector<std::string> lines;
    };
    // Column 10 is the opening quote: "importar" takes columns 1 to 8 and the space is 9. In the
    // first case the folder holds no "principal", yet the error is a cycle and not a missing file,
    // because the main file's own key already counts as being imported. In the third, the missing
    // "falta" does not end the walk: "outro" is still read and its syntax error is listed second.
    const Case cases[] = {
        {"principal.qsl",
         "modulo P\nimportar \"util\"\n",
         {{"util", "modulo U\nimportar \"principal\"\n"}},
         {"util.qsl:2:10: erro: as importacoes fazem um ciclo: principal -> util -> principal\n  "
          "um arquivo importado nao pode importar, direta ou indiretamente, quem o importou"}},
        {"eu.qsl",
         "modulo Eu\nimportar \"eu\"\n",
         {},
         {"eu.qsl:2:10: erro: as importacoes fazem um ciclo: eu -> eu\n  um arquivo importado "
          "nao pode importar, direta ou indiretamente, quem o importou"}},
        {"p.qsl",
         "modulo P\nimportar \"falta\"\nimportar \"outro\"\n",
         {{"outro", "modulo O\nx = \n"}},
         {"p.qsl:2:10: erro: nao achei o arquivo \"falta\"\n  ele fica em scripts/, com a extensao "
          ".qsl",
          "outro.qsl:2:1: erro: esperava uma declaracao, e veio um nome"}},
    };
    for (const Case& c : cases) {
        Folder folder;
        folder.files = c.files;
        Recorder recorder;
        qs::Diagnostics list;
        qs::Program program;
        EXPECT_FALSE(qs::BuildFollowingImports(qs::SourceFile(c.mainName, c.mainText),
                                               folder.Reader(), list, program, nullptr,
                                               recorder.Step()));
        EXPECT_EQ(Lines(list), c.lines) << c.mainName;
        // One error anywhere in the import tree keeps the compile step from running.
        EXPECT_EQ(recorder.calls, 0);
    }
}

// An import's key is its name without accents, so the second spelling of the first name finds a
// file already read. Case is kept, which leaves "Util" and "util" as two files: four imports,
// three reads.
TEST(BuildWithImports, KeysFoldAccentsButKeepCase) {
    Folder folder;
    folder.files["a\xC3\xA7\xC3\xA3o"] = "modulo A\n";
    folder.files["Util"] = "modulo U1\n";
    folder.files["util"] = "modulo U2\n";
    Recorder recorder;
    qs::Diagnostics list;
    qs::Program program;
    ASSERT_TRUE(qs::BuildFollowingImports(
        qs::SourceFile("m.qsl",
                       "modulo M\nimportar \"a\xC3\xA7\xC3\xA3o\"\nimportar \"acao\"\n"
                       "importar \"Util\"\nimportar \"util\"\n"),
        folder.Reader(), list, program, nullptr, recorder.Step()));
    // The reader is given the name as written, accents included; the folded key serves to tell
    // files apart.
    EXPECT_EQ(folder.reads, (std::vector<std::string>{"a\xC3\xA7\xC3\xA3o", "Util", "util"}));

    // The key drops the folder, with either kind of slash, and a lower-case ".qsl". An upper-case
    // ".QSL" stays in the key.
    EXPECT_EQ(qs::MainFileKey("scripts/Principal.qsl"), "Principal");
    EXPECT_EQ(qs::MainFileKey("principal.QSL"), "principal.QSL");
    EXPECT_EQ(qs::MainFileKey("C:\\jogo\\scripts\\A\xC3\xA7\xC3\xA3o.qsl"), "Acao");
}

TEST(BuildWithImports, MainFileErrorsStillFollowImports) {
    Folder folder;
    folder.files["b"] = "modulo B\nfim\n";
    Recorder recorder;
    qs::Diagnostics list;
    qs::Program program;
    EXPECT_FALSE(
        qs::BuildFollowingImports(qs::SourceFile("m.qsl", "modulo M\nimportar \"b\"\nfim\n"),
                                  folder.Reader(), list, program, nullptr, recorder.Step()));
    // The main file's error comes first although its import stands on an earlier line.
    EXPECT_EQ(Lines(list), (std::vector<std::string>{
                               "m.qsl:3:1: erro: esperava uma declaracao, e veio \"fim\"",
                               "b.qsl:2:1: erro: esperava uma declaracao, e veio \"fim\""}));

    // A full list stops the following at once.
    Folder many;
    std::string mainText = "modulo M\n";
    // Thirty files with one error each are more than the 25 entries a list holds.
    for (int i = 0; i < 30; ++i) {
        std::string name = "f" + std::to_string(i);
        many.files[name] = "modulo F\nfim\n";
        mainText += "importar \"" + name + "\"\n";
    }
    qs::Diagnostics full;
    EXPECT_FALSE(qs::BuildFollowingImports(qs::SourceFile("m.qsl", mainText), many.Reader(), full,
                                           program, nullptr, recorder.Step()));
    EXPECT_EQ(full.items.size(), 25u);
    // The 25th error fills the list, so the remaining five files are not even opened.
    EXPECT_EQ(many.reads.size(), 25u);
}

TEST(Build, FilesInOrderWithoutImports) {
    Recorder recorder;
    qs::Diagnostics list;
    qs::Program program;
    std::vector<qs::SourceFile> files;
    // The import names a file that is not in the list; the build still succeeds with just the two
    // given modules.
    files.emplace_back("a.qsl", "modulo A\nimportar \"nao_segue\"\n");
    files.emplace_back("b.qsl", "modulo B\n");
    EXPECT_TRUE(qs::BuildFiles(std::move(files), list, program, nullptr, recorder.Step()));
    EXPECT_EQ(recorder.modules, (std::vector<std::string>{"A", "B"}));

    Recorder none;
    qs::Diagnostics empty;
    // With no file to point at, the error has an empty name and the position 1:1, hence the
    // leading colon.
    EXPECT_FALSE(qs::BuildFiles({}, empty, program, nullptr, none.Step()));
    EXPECT_EQ(
        Lines(empty),
        (std::vector<std::string>{":1:1: erro: nao ha nenhum arquivo de script para compilar"}));
    EXPECT_EQ(none.calls, 0);

    qs::Diagnostics broken;
    std::vector<qs::SourceFile> bad;
    bad.emplace_back("a.qsl", "x\n");
    // A good second file does not rescue the build: the error in the first is enough to skip
    // compiling.
    bad.emplace_back("b.qsl", "modulo B\n");
    EXPECT_FALSE(qs::BuildFiles(std::move(bad), broken, program, nullptr, none.Step()));
    EXPECT_EQ(none.calls, 0);
}
