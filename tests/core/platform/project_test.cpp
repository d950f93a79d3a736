/*
 * Opens, discovers and creates project folders on a real disk and checks the ProjectContext or the
 * files that result. OpenProject reads one given folder, DiscoverProject chooses between a start
 * folder and the program's folder, and DiscoverWorkingProject does so for the working folder.
 * CreateProjectFolder builds the layout in steps: folders, descriptor, then the first map through
 * a writer the caller supplies. The opening tests expect problems to give a context with defaults
 * or to fall back to another file, while creation reports failure with a message.
 */
#include "core/platform/project.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include "core/platform/paths.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using namespace quorin::core;
using quorin::test::ReadFileBytes;
using quorin::test::TempDir;
using quorin::test::WorkingFolder;
using quorin::test::WriteFileBytes;

namespace {

// The name must stay empty as well: a path that leads to no folder does not lend its last part as
// a name.
void ExpectUntouchedDefaults(const ProjectContext& c) {
    EXPECT_EQ(c.descriptor.name, "");
    EXPECT_EQ(c.descriptor.editor, "quorin_studio.exe");
    EXPECT_FALSE(c.hasDescriptor);
    EXPECT_FALSE(c.isProject);
    EXPECT_FALSE(c.fallback);
}

}  // namespace

TEST(OpenProject, MissingFoldersGiveDefaults) {
    TempDir dir;
    WriteFileBytes(dir / "arquivo", "x");
    // Three ways of having no folder: an empty path, a missing one and a regular file. In each
    // case the context still carries the path it was given.
    for (const fs::path& p : {fs::path(), dir / "nada", dir / "arquivo"}) {
        const ProjectContext c = OpenProject(p, "/programa");
        ExpectUntouchedDefaults(c);
        EXPECT_EQ(c.paths.root, p);
        EXPECT_EQ(c.folder, p);
        EXPECT_EQ(c.paths.programFolder, "/programa");
    }
}

TEST(OpenProject, FoldersWithoutDescriptor) {
    TempDir dir;
    fs::create_directories(dir / "Vale" / "maps");
    fs::create_directories(dir / "Vale" / "assets");
    ProjectContext c = OpenProject(dir / "Vale", {});
    // Without a descriptor, a folder is a project only when it has both maps and assets as
    // folders. The name then comes from the folder itself.
    EXPECT_TRUE(c.isProject);
    EXPECT_FALSE(c.hasDescriptor);
    EXPECT_EQ(c.descriptor.name, "Vale");
    EXPECT_EQ(c.descriptor.editor, "quorin_studio.exe");

    fs::create_directories(dir / "SoAssets" / "assets");
    EXPECT_FALSE(OpenProject(dir / "SoAssets", {}).isProject);
    fs::create_directories(dir / "ArquivoAssets" / "maps");
    // An entry with the right name is not enough: assets is a file here, so the folder is no
    // project.
    WriteFileBytes(dir / "ArquivoAssets" / "assets", "");
    EXPECT_FALSE(OpenProject(dir / "ArquivoAssets", {}).isProject);
    // A link to a folder counts as a folder.
    fs::create_directories(dir / "Ligado" / "maps");
    fs::create_directory_symlink(dir / "Vale" / "assets", dir / "Ligado" / "assets");
    EXPECT_TRUE(OpenProject(dir / "Ligado", {}).isProject);

    // With a trailing separator the whole path names the project.
    const std::string slashed = (dir / "Vale").string() + "/";
    EXPECT_EQ(OpenProject(slashed, {}).descriptor.name, slashed);
}

TEST(OpenProject, DescriptorFilesCurrentAndEarlier) {
    TempDir dir;
    // The file under the earlier name is read when there is no projeto.quorin. It alone makes the
    // folder a project, as neither maps nor assets exist here.
    WriteFileBytes(dir / "antigo" / "projeto.teska", "nome Antigo\r\nruntime velho\r\n");
    ProjectContext c = OpenProject(dir / "antigo", {});
    EXPECT_TRUE(c.hasDescriptor);
    EXPECT_TRUE(c.isProject);
    EXPECT_EQ(c.descriptor.name, "Antigo");
    EXPECT_EQ(c.descriptor.runtime, "velho");

    WriteFileBytes(dir / "antigo" / "projeto.quorin", "runtime novo\n");
    c = OpenProject(dir / "antigo", {});
    // The current file replaces the earlier one entirely and nothing is merged: the name becomes
    // "antigo", after the folder, and not "Antigo" from the old file.
    EXPECT_EQ(c.descriptor.runtime, "novo");
    EXPECT_EQ(c.descriptor.name, "antigo");  // no nome line: the folder's name

    // A folder in place of the current file: the earlier one is read.
    fs::remove(dir / "antigo" / "projeto.quorin");
    fs::create_directory(dir / "antigo" / "projeto.quorin");
    EXPECT_EQ(OpenProject(dir / "antigo", {}).descriptor.runtime, "velho");
}

// Opens the project on another thread; when that has not returned after a
// generous wait, a writer is attached to the FIFO so the blocked reader gets
// its end of file and the test ends instead of hanging.
ProjectContext OpenBeside(const fs::path& folder, const fs::path& fifo, bool& returned) {
    // The lambda holds folder by reference, which is fine because get() below waits for the thread
    // before this function returns.
    std::future<ProjectContext> opening =
        std::async(std::launch::async, [&] { return OpenProject(folder, {}); });
    returned = opening.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!returned) {
        // Opening a FIFO for writing waits for a reader, and the stuck thread is that reader.
        // Closing it at once, with nothing written, gives the end of file.
        const int writer = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
        if (writer >= 0) ::close(writer);
    }
    return opening.get();
}

TEST(OpenProject, DescriptorThatIsNoRegularFileIsNotOpened) {
    TempDir dir;
    const fs::path fifo = dir / "canal" / "projeto.quorin";
    fs::create_directories(fifo.parent_path());
    // Opening a FIFO for reading blocks until someone opens it for writing, so the kind of file
    // has to be checked before the open.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    bool returned = false;
    ProjectContext c = OpenBeside(dir / "canal", fifo, returned);
    EXPECT_TRUE(returned) << "opening waited on the FIFO";
    EXPECT_FALSE(c.hasDescriptor);
    EXPECT_FALSE(c.isProject);
    // The opening itself gives no reason; the text for the user comes from this separate call on
    // the same path.
    EXPECT_EQ(DescriptorFileRefusal(fifo),
              "O projeto.quorin não é um arquivo comum (é uma pasta, um canal ou um "
              "dispositivo) e não foi lido.");

    // The earlier descriptor beside it is read instead, as for any unreadable one.
    WriteFileBytes(dir / "canal" / "projeto.teska", "nome Antigo\n");
    // The FIFO is still in place, so this run shows both that it is passed over again and that the
    // earlier file is used.
    c = OpenBeside(dir / "canal", fifo, returned);
    EXPECT_TRUE(returned) << "opening waited on the FIFO";
    EXPECT_TRUE(c.hasDescriptor);
    EXPECT_EQ(c.descriptor.name, "Antigo");
}

TEST(OpenProject, OversizeDescriptorIsRefused) {
    TempDir dir;
    const fs::path file = dir / "grande" / "projeto.quorin";
    // A readable first line, then a sparse run of zeros: read whole it would
    // name the project.
    WriteFileBytes(file, "nome Grande\n");
    // The limit is 1 MiB, as the message below says, so this makes 256 MiB. As a sparse file it
    // takes hardly any disk space.
    quorin::test::ResizeFile(file, 256 * kDescriptorSizeLimit);
    const ProjectContext c = OpenProject(dir / "grande", {});
    EXPECT_FALSE(c.hasDescriptor);
    EXPECT_FALSE(c.isProject);
    // The capital letter tells the sources apart: "grande" is the folder, "Grande" would be the
    // line inside the refused file.
    EXPECT_EQ(c.descriptor.name, "grande");
    EXPECT_EQ(DescriptorFileRefusal(file),
              "O projeto.quorin tem mais de 1 MiB e não foi lido: um descritor de projeto tem "
              "poucas linhas.");

    // At the limit it is still a descriptor.
    quorin::test::ResizeFile(file, kDescriptorSizeLimit);
    EXPECT_EQ(DescriptorFileRefusal(file), "");
    EXPECT_EQ(OpenProject(dir / "grande", {}).descriptor.name, "Grande");
    // A missing file is no refusal, so the text is empty, just as for a readable one.
    EXPECT_EQ(DescriptorFileRefusal(dir / "grande" / "nada"), "");
}

TEST(OpenProject, ProgramNamesWithFoldersAreEmptiedAndFileIsUntouched) {
    TempDir dir;
    // The empty nome line gives way to the folder's name, and the editor and runtime are emptied
    // because they carry folders. The line of odd bytes is still a key and a value, so it ends up
    // as the single extra entry.
    const std::string text =
        "nome\r\neditor ..\\outro\\editor.exe\r\nruntime /usr/bin/jogo\r\n"
        "servidor a\\b\r\n\x01\x02 lixo\xff\r\n";
    WriteFileBytes(dir / "p" / "projeto.quorin", text);
    const ProjectContext c = OpenProject(dir / "p", {});
    EXPECT_EQ(c.descriptor.name, "p");
    EXPECT_EQ(c.descriptor.editor, "");
    EXPECT_EQ(c.descriptor.runtime, "");
    EXPECT_EQ(c.descriptor.server, "a\\b");
    ASSERT_EQ(c.descriptor.extra.size(), 1u);
    // Opening only reads: a damaged descriptor stays exactly as it was.
    EXPECT_EQ(ReadFileBytes(dir / "p" / "projeto.quorin"), text);
}

TEST(DiscoverProject, StartFolderOrFallback) {
    TempDir dir;
    fs::create_directories(dir / "inicio" / "assets");
    fs::create_directories(dir / "programa");
    // An assets folder is enough for the start folder to be chosen, even though without maps it
    // does not count as a project. So fallback and isProject answer different questions.
    ProjectContext c = DiscoverProject(dir / "inicio", dir / "programa");
    EXPECT_FALSE(c.fallback);
    EXPECT_EQ(c.paths.root, dir / "inicio");
    EXPECT_EQ(c.folder, dir / "inicio");
    EXPECT_EQ(c.paths.programFolder, dir / "programa");
    EXPECT_EQ(c.descriptor.name, "inicio");
    EXPECT_FALSE(c.isProject);

    // An assets entry that is a file does not count, which sends the discovery to the program's
    // folder.
    WriteFileBytes(dir / "sem" / "assets", "arquivo, não pasta");
    WriteFileBytes(dir / "programa" / "projeto.quorin", "nome Do Programa\n");
    c = DiscoverProject(dir / "sem", dir / "programa");
    EXPECT_TRUE(c.fallback);
    EXPECT_EQ(c.paths.root, dir / "programa");
    EXPECT_EQ(c.folder, dir / "programa");
    // The program's folder is opened like any project, so its own descriptor supplies the name.
    EXPECT_EQ(c.descriptor.name, "Do Programa");
    EXPECT_TRUE(c.isProject);

    // The fallback folder does not exist, yet it still lends its name. OpenProject alone leaves
    // the name empty for a missing folder.
    c = DiscoverProject(dir / "sem", dir / "falta");
    EXPECT_TRUE(c.fallback);
    EXPECT_EQ(c.descriptor.name, "falta");
    EXPECT_FALSE(c.isProject);
}

// Every user of the root gets a real folder: a dialog's start folder, the
// folder name the title bar shows and every path shown to the person.
TEST(DiscoverWorkingProject, TheWorkingFolderIsTheAbsoluteRoot) {
    TempDir dir;
    fs::create_directories(dir / "jogo" / "assets");
    {
        WorkingFolder here(dir / "jogo");
        const ProjectContext c = DiscoverWorkingProject();
        EXPECT_FALSE(c.fallback);
        // Compared with the system's own answer and not with dir, whose text may still contain
        // symbolic links.
        EXPECT_EQ(c.folder, fs::current_path());
        EXPECT_EQ(c.paths.root, c.folder);
        EXPECT_TRUE(c.paths.root.is_absolute()) << c.paths.root;
        EXPECT_EQ(c.paths.root.filename(), "jogo");
        EXPECT_EQ(c.paths.Maps(), fs::current_path() / "maps");
        EXPECT_EQ(c.paths.programFolder, ApplicationDirectory());
        // With no descriptor the name stays empty here, while the fallback case below carries the
        // name of the program's folder.
        EXPECT_EQ(c.descriptor.name, "");
    }
    {
        // The parent has only "jogo" in it and no assets folder of its own, so the discovery falls
        // back.
        WorkingFolder here(dir.Path());
        const ProjectContext c = DiscoverWorkingProject();
        EXPECT_TRUE(c.fallback);
        EXPECT_EQ(c.paths.root, ApplicationDirectory());
        EXPECT_EQ(c.folder, ApplicationDirectory());
        EXPECT_EQ(c.descriptor.name, ApplicationDirectory().filename().string());
    }
}

TEST(CreateProjectFolder, MakesLayoutDescriptorAndFirstMap) {
    TempDir dir;
    const fs::path root = dir / "Vale Novo";
    int calls = 0;
    fs::path mapSeen;
    std::string nameSeen;
    // Stands in for the real map writer: it counts its calls and notes what it was given, then
    // leaves a small file so that a later run finds the map present.
    const MapWriter writer = [&](const fs::path& map, const std::string& name, std::string&) {
        ++calls;
        mapSeen = map;
        nameSeen = name;
        return WriteFileBytes(map, "mapa");
    };
    std::string error = "anterior";
    ASSERT_TRUE(CreateProjectFolder(root, writer, error));
    // Success leaves the caller's error text alone, so the return value is what decides.
    EXPECT_EQ(error, "anterior");
    for (const char* sub : {"assets", "assets/models", "assets/models/objetos", "assets/terrain",
                            "assets/audio", "maps"})
        EXPECT_TRUE(fs::is_directory(root / sub)) << sub;
    // The new file has CRLF line ends, although WriteProjectDescriptor itself returns text with
    // plain LF.
    EXPECT_EQ(ReadFileBytes(root / "projeto.quorin"),
              "nome Vale Novo\r\neditor quorin_studio.exe\r\n");
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(mapSeen, root / "maps" / "mundo.scene");
    EXPECT_EQ(nameSeen, "Vale Novo");

    // Again on the complete project: nothing changes, the writer is not called.
    WriteFileBytes(root / "projeto.quorin", "nome Meu\n");
    ASSERT_TRUE(CreateProjectFolder(root, writer, error));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(ReadFileBytes(root / "projeto.quorin"), "nome Meu\n");
    EXPECT_EQ(ReadFileBytes(root / "maps" / "mundo.scene"), "mapa");

    // No writer and no map: complete, and still no map.
    ASSERT_TRUE(CreateProjectFolder(dir / "sem mapa", MapWriter(), error));
    EXPECT_FALSE(fs::exists(dir / "sem mapa" / "maps" / "mundo.scene"));

    // Only the earlier descriptor: a current one is written beside it.
    WriteFileBytes(dir / "velho" / "projeto.teska", "nome Velho\n");
    ASSERT_TRUE(CreateProjectFolder(dir / "velho", MapWriter(), error));
    EXPECT_EQ(ReadFileBytes(dir / "velho" / "projeto.teska"), "nome Velho\n");
    EXPECT_EQ(ReadFileBytes(dir / "velho" / "projeto.quorin"),
              "nome velho\r\neditor quorin_studio.exe\r\n");

    // A path ending in a separator names the project "Novo projeto".
    ASSERT_TRUE(CreateProjectFolder((dir / "barra").string() + "/", MapWriter(), error));
    EXPECT_EQ(ReadFileBytes(dir / "barra" / "projeto.quorin"),
              "nome Novo projeto\r\neditor quorin_studio.exe\r\n");
}

TEST(CreateProjectFolder, Failures) {
    TempDir dir;
    // A file named maps stops that folder from being made.
    WriteFileBytes(dir / "p" / "maps", "um arquivo no lugar da pasta");
    std::string error;
    EXPECT_FALSE(CreateProjectFolder(dir / "p", MapWriter(), error));
    EXPECT_EQ(error, "Não foi possível criar as pastas do projeto.");
    // Nothing is rolled back: the folders that could be made remain. The descriptor is written
    // only once the whole layout exists, so a failed attempt leaves none behind.
    EXPECT_TRUE(fs::is_directory(dir / "p" / "assets" / "models" / "objetos"));
    EXPECT_TRUE(fs::is_directory(dir / "p" / "assets" / "terrain"));
    EXPECT_TRUE(fs::is_directory(dir / "p" / "assets" / "audio"));
    EXPECT_FALSE(fs::exists(dir / "p" / "projeto.quorin"));

    // The old text must not survive. If the writer fails without a message of its own, the general
    // one is given, so a leftover text cannot pass for the writer's reason.
    error = "algo antigo";
    EXPECT_FALSE(CreateProjectFolder(
        dir / "q", [](const fs::path&, const std::string&, std::string&) { return false; }, error));
    EXPECT_EQ(error, "Não foi possível criar o primeiro mapa.");
    // Here the writer does explain its failure, and its text reaches the caller unchanged.
    EXPECT_FALSE(CreateProjectFolder(
        dir / "r",
        [](const fs::path&, const std::string&, std::string& e) {
            e = "O terreno não coube.";
            return false;
        },
        error));
    EXPECT_EQ(error, "O terreno não coube.");

    // The descriptor cannot be written: a folder stands where its temporary file goes.
    fs::create_directories(quorin::test::TemporaryOf(dir / "s" / "projeto.quorin") / "x");
    EXPECT_FALSE(CreateProjectFolder(dir / "s", MapWriter(), error));
    EXPECT_EQ(error, "Não foi possível gravar projeto.quorin.");
}
