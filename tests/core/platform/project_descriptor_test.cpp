/*
 * Checks the text form of a project descriptor: reading it line by line, writing it back, and
 * validating its values. Each line is a key, a blank and a value. Reading accepts whatever it
 * finds and keeps unknown keys in extra, so nothing is lost when the descriptor is written again.
 * Judging the values is a separate step, ValidateProjectDescriptor, which returns its findings in
 * a fixed order and leaves the descriptor as it is.
 */
#include "core/platform/project_descriptor.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace quorin::core;

namespace {

// Feeds the text through a string stream, so the reader is tested without files.
ProjectDescriptor Read(const std::string& text) {
    std::istringstream in(text);
    return ReadProjectDescriptor(in);
}

using Extra = std::vector<std::pair<std::string, std::string>>;

}  // namespace

TEST(ProjectDescriptorRead, KeysValuesAndBlanks) {
    const ProjectDescriptor one = Read("nome Vale Verde");
    EXPECT_EQ(one.name, "Vale Verde");
    // A descriptor without an editor line keeps the default editor, while the other fields start
    // empty.
    EXPECT_EQ(one.editor, "quorin_studio.exe");
    EXPECT_TRUE(one.runtime.empty() && one.loading.empty() && one.server.empty() &&
                one.serverProfile.empty() && one.extra.empty());

    // Blanks after the key go, blanks inside stay, trailing blanks and CR go.
    EXPECT_EQ(Read("nome   Vale  Verde  \r\n").name, "Vale  Verde");
    // A trailing tab is part of the value.
    EXPECT_EQ(Read("runtime jogo\t\n").runtime, "jogo\t");
    // Indentation and blank lines count for nothing.
    const ProjectDescriptor indented = Read("\n\n\t  nome A\n   \n  servidor s\n");
    EXPECT_EQ(indented.name, "A");
    EXPECT_EQ(indented.server, "s");
}

TEST(ProjectDescriptorRead, EmptyValuesAndOverrides) {
    // An empty editor line clears the default; the next line is its own line.
    const ProjectDescriptor d = Read("editor\nruntime r1\nruntime r2\nnome N\nnome\n");
    EXPECT_EQ(d.editor, "");
    EXPECT_EQ(d.runtime, "r2");
    EXPECT_EQ(d.name, "N");  // an empty nome line keeps the earlier name
    EXPECT_TRUE(d.extra.empty());
}

TEST(ProjectDescriptorRead, UnknownKeysAreKeptInOrder) {
    const ProjectDescriptor d =
        Read("tema escuro\nNome Maiúscula\nnome Real\ntema claro\n# comentario solto\n");
    EXPECT_EQ(d.name, "Real");
    // Keys are compared letter by letter, so "Nome" is unknown, and repeated unknown keys are all
    // kept. There is no comment syntax either: "#" is read as a key like the others.
    EXPECT_EQ(d.extra, (Extra{{"tema", "escuro"},
                              {"Nome", "Maiúscula"},
                              {"tema", "claro"},
                              {"#", "comentario solto"}}));
    // The byte-order mark is part of the first key.
    const ProjectDescriptor bom = Read("\xEF\xBB\xBFnome X\n");
    EXPECT_EQ(bom.name, "");
    ASSERT_EQ(bom.extra.size(), 1u);
    EXPECT_EQ(bom.extra[0].first, "\xEF\xBB\xBFnome");
}

TEST(ProjectDescriptorWrite, FixedOrderThenExtraAndRoundTrip) {
    // The name and editor lines are written here even with an empty name, which leaves a blank
    // after "nome"; the other empty fields get no line.
    EXPECT_EQ(WriteProjectDescriptor(ProjectDescriptor{}), "nome \neditor quorin_studio.exe\n");
    const ProjectDescriptor back = Read(WriteProjectDescriptor(ProjectDescriptor{}));
    EXPECT_EQ(back.name, "");
    EXPECT_EQ(back.editor, "quorin_studio.exe");
    EXPECT_TRUE(back.extra.empty());

    // Known keys come out in the fixed order, whatever their order here. The empty carregamento
    // line disappears, CRLF becomes LF, and the three unknown keys follow in the order they were
    // read.
    const std::string file =
        "tema escuro\r\nperfil_servidor servidores/principal.json\r\nservidor quorin_server\r\n"
        "runtime quorin_play.exe\r\nextra 1\r\nnome Vale do Rio\r\ncarregamento\r\nextra 2\r\n";
    const std::string written = WriteProjectDescriptor(Read(file));
    EXPECT_EQ(written,
              "nome Vale do Rio\neditor quorin_studio.exe\nruntime quorin_play.exe\n"
              "servidor quorin_server\nperfil_servidor servidores/principal.json\n"
              "tema escuro\nextra 1\nextra 2\n");
    // Once written, the text is stable: reading and writing it again changes nothing.
    EXPECT_EQ(WriteProjectDescriptor(Read(written)), written);
}

TEST(ProjectDescriptorValidate, FindingsInOrder) {
    // Only the missing name is a problem; the program and profile fields may stay empty.
    std::vector<ProjectProblem> p = ValidateProjectDescriptor(ProjectDescriptor{});
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].kind, ProjectProblem::EmptyName);
    EXPECT_EQ(p[0].key, "nome");
    EXPECT_EQ(p[0].message, "O projeto não tem nome.");

    ProjectDescriptor d;
    // The limit includes 256 itself and counts bytes, so a name with accents reaches it with fewer
    // letters.
    d.name = std::string(256, 'a');
    EXPECT_TRUE(ValidateProjectDescriptor(d).empty());
    d.name = std::string(257, 'a');
    p = ValidateProjectDescriptor(d);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].message, "O nome do projeto passa de 256 bytes.");
    // 150 + 1 + 149 + 1 makes 301 bytes, over the limit, with a tab and a DEL inside. Each rule
    // reports once, so two control characters give one finding.
    d.name = std::string(150, 'a') + "\t" + std::string(149, 'b') + "\x7f";
    p = ValidateProjectDescriptor(d);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].kind, ProjectProblem::NameTooLong);
    EXPECT_EQ(p[1].kind, ProjectProblem::NameHasControl);
    EXPECT_EQ(p[1].message, "O nome do projeto tem caracteres de controle.");
    // The accented letters are bytes above 0x7F in UTF-8 and must not be taken for control
    // characters.
    d.name = "Ação é válida";
    EXPECT_TRUE(ValidateProjectDescriptor(d).empty());

    d.editor = "bin/editor";
    d.runtime = "..";
    // No slash here: the colon alone makes it a path on a drive and gets it refused.
    d.server = "C:servidor";
    d.serverProfile = "../fora.json";
    // Each field gives its own finding, in the order the fields are written to the file, and the
    // message ends with the refused value.
    p = ValidateProjectDescriptor(d);
    ASSERT_EQ(p.size(), 4u);
    EXPECT_EQ(p[0].key, "editor");
    EXPECT_EQ(p[0].message, "O editor tem que ser um nome de arquivo, sem pasta: bin/editor");
    EXPECT_EQ(p[1].key, "runtime");
    EXPECT_EQ(p[1].message, "O runtime tem que ser um nome de arquivo, sem pasta: ..");
    EXPECT_EQ(p[2].key, "servidor");
    EXPECT_EQ(p[2].message, "O servidor tem que ser um nome de arquivo, sem pasta: C:servidor");
    EXPECT_EQ(p[3].kind, ProjectProblem::ProfileOutsideProject);
    EXPECT_EQ(p[3].key, "perfil_servidor");
    EXPECT_EQ(p[3].message,
              "O perfil do servidor tem que ser um caminho dentro do projeto: ../fora.json");
}

TEST(ProjectDescriptorValidate, ProfilePaths) {
    struct Case {
        const char* profile;
        bool inside;
    };
    // A path may pass through ".." only while it stays inside: "servidores/../../perfil.json" goes
    // down one level and up two. A name such as "..b" is an ordinary folder, and a backslash also
    // separates folders when ".." is looked for.
    const Case cases[] = {
        {"servidores/principal.json", true},
        {"./a/..b/perfil.json", true},
#if defined(_WIN32)
        {"\\perfil.json", false},  // the root of the project's drive
#else
        {"\\perfil.json", true},  // an ordinary file name here
#endif
        {"../perfil.json", false},
        {"servidores/../../perfil.json", false},
        {"servidores\\..\\..\\perfil.json", false},
        {"C:/perfis/a.json", false},
        {"C:perfil.json", false},
        {"\\\\servidor\\pasta\\a.json", false},
        {"/etc/perfil.json", false},  // would leave the project when joined to it
    };
    for (const Case& c : cases) {
        ProjectDescriptor d;
        // A valid name is needed, or the finding for an empty name would make each case look like
        // a refused profile.
        d.name = "P";
        d.serverProfile = c.profile;
        EXPECT_EQ(ValidateProjectDescriptor(d).empty(), c.inside) << c.profile;
    }
}

TEST(ProjectDescriptorNames, PlainAndPlatformNames) {
    // An empty name is accepted, since it means the field is not set. Of names made of dots, "."
    // and ".." are refused but "..." is not.
    for (const char* good : {"", "quorin_play.exe", "...", "meu jogo"})
        EXPECT_TRUE(PlainExecutableName(good)) << good;
    for (const char* bad : {"..", ".", "bin/jogo", "bin\\jogo", "C:jogo.exe"})
        EXPECT_FALSE(PlainExecutableName(bad)) << bad;
    // Programs carry no ending here: every name is started as written.
    for (const char* name : {"", "quorin_play", "quorin_play.exe", "JOGO.EXE", "a.Exe", ".exe"})
        EXPECT_EQ(ExecutableForPlatform(name), name);
}
