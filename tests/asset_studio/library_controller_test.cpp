// The library controller without a window: the settings file, removal in two
// steps, the folder scans and the keys package folders are matched by.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "asset_studio/asset_library_controller.h"
#include "asset_studio/folder_scans.h"
#include "tests/asset_studio/studio_fixtures.h"
#include "tests/support/fifo_files.h"
#include "tests/support/ordinary_user.h"
#include "tests/support/test_support.h"

namespace quorin::editor {
namespace {

namespace fs = std::filesystem;

// Checks the library controller and the folder scans against real files below a temporary project.
// The settings tests write a file, load it, change a value and compare the bytes on disk,
// including files that must be refused and left alone. The removal test passes its own times, so
// nothing waits on a clock. The scan tests build small trees with links, nested packages and
// unreadable manifests and compare the sorted results. Tests that depend on file permissions run
// their checks as an ordinary user and build their own folders instead of using the fixture.
class ControllerTest : public ::testing::Test {
protected:
    test::TempDir dir;
    core::AssetLibrary library;
    // Built from the library, so it has to be declared after it.
    AssetLibraryController controller{library};

    // The controller derives the settings path from paths.root, so the root must be set before a
    // test loads or stores anything.
    void SetUp() override {
        test::MakeProject(dir.Path());
        controller.paths.root = dir.Path();
    }
    // Spelled out by hand rather than asked from the controller, so that a change of the file's
    // place is noticed.
    fs::path Settings() const { return dir.Path() / "assets" / "editor-de-assets.settings"; }
};

TEST_F(ControllerTest, SettingsKeepTheFolderAndOnePlacePerKey) {
    EXPECT_EQ(controller.SettingsPath(), Settings());
    const fs::path work = dir.Path() / "trabalho";
    fs::create_directories(work);
    const std::string folder = work.string();
    // The first line is the working folder; each later line is a preference whose first word is
    // its key. The carriage returns and the line of blanks must vanish, and the second "escala"
    // line replaces the first, which leaves two preferences out of three lines.
    test::WriteFileBytes(Settings(), folder + "\r\nescala 1.25\r\n   \ndock 4 a\nescala 1.50\n");
    controller.LoadSettings();
    EXPECT_EQ(controller.source_folder, work);
    ASSERT_EQ(controller.preferences.size(), 2u);
    EXPECT_EQ(controller.Preference("escala"), "escala 1.50");
    EXPECT_EQ(controller.Preference("dock"), "dock 4 a");
    EXPECT_EQ(controller.Preference("nada"), "");

    std::string error;
    ASSERT_TRUE(controller.SetPreference("escala", "escala 2.00", error)) << error;
    // "escala" comes before "dock", the place of its first line, although the value that won stood
    // after "dock". Line ends are now plain newlines.
    EXPECT_EQ(test::ReadFileBytes(Settings()), folder + "\nescala 2.00\ndock 4 a\n");
    EXPECT_FALSE(controller.SetPreference("", "x", error));
    EXPECT_EQ(error, "Preferência inválida.");
    // A value with a line break would be read back as two preferences, here changing "escala" as
    // well, so it is refused and the file keeps its bytes.
    EXPECT_FALSE(controller.SetPreference("dock", "dock\nescala 3", error));
    EXPECT_EQ(test::ReadFileBytes(Settings()), folder + "\nescala 2.00\ndock 4 a\n");

    // A first line naming no folder (here behind a byte-order mark) keeps the
    // folder and still yields the preferences.
    controller.source_folder.clear();
    // The mark becomes part of the first line, so that line no longer names an existing folder.
    // The field was emptied first, so that staying empty shows nothing was taken from it.
    test::WriteFileBytes(Settings(), "\xEF\xBB\xBF" + folder + "\nescala 1.10\n");
    controller.LoadSettings();
    EXPECT_TRUE(controller.source_folder.empty());
    EXPECT_EQ(controller.Preference("escala"), "escala 1.10");
    // A missing file leaves no preferences and writes nothing.
    fs::remove(Settings());
    controller.LoadSettings();
    EXPECT_TRUE(controller.preferences.empty());
    EXPECT_FALSE(fs::exists(Settings()));
}

// A FIFO, a folder or a huge file where the settings should be: the start
// does not wait on it, says so in one warning line, goes on with the defaults
// and never writes over it, whatever the person changes.
TEST_F(ControllerTest, SettingsThatAreNoRegularFileOrTooLargeAreSkippedAndKept) {
    // The folder must exist: only then would wrongly reading the oversized file show up as a
    // changed source_folder.
    const fs::path work = dir.Path() / "trabalho";
    fs::create_directories(work);
    const std::string odd =
        "O editor-de-assets.settings não é um arquivo comum (é uma pasta, um canal ou um "
        "dispositivo) e não foi lido.";
    const std::string huge =
        "O editor-de-assets.settings tem mais de 1 MiB e não foi lido: as preferências têm "
        "poucas linhas.";
    // make puts the odd thing in place of the settings file, refusal is the exact sentence
    // expected for it, and what names the case in a failure.
    struct Case {
        const char* what;
        std::function<void()> make;
        std::string refusal;
    };
    const Case cases[] = {
#ifndef _WIN32
        {"FIFO", [&] { ASSERT_TRUE(test::MakeFifo(Settings())); }, odd},
#endif
        {"pasta", [&] { fs::create_directories(Settings() / "dentro"); }, odd},
        {"grande",
         [&] {
             // Read whole, its first lines would name the folder and a scale.
             test::WriteFileBytes(Settings(), work.string() + "\nescala 1.50\n");
             // One byte over the limit, the smallest size that is refused; the same content at
             // exactly the limit is accepted further down.
             quorin::test::ResizeFile(Settings(), kStudioSettingsSizeLimit + 1);
         },
         huge},
    };
    for (const Case& c : cases) {
        // remove_all, because the folder case leaves a folder with content, which a plain remove
        // would not delete.
        fs::remove_all(Settings());
        c.make();
        // Taken from the directory entry without opening it, so a FIFO cannot block here. The type
        // is compared again after the refused writes.
        const fs::file_status before = fs::symlink_status(Settings());
        // The previous round ended with SetSourceFolder, which leaves the folder set in memory
        // even when storing it fails.
        controller.source_folder.clear();
        testing::internal::CaptureStdout();
#ifndef _WIN32
        // Opening a FIFO for reading normally blocks until a writer appears, so the load runs
        // inside a helper that reports whether it returned.
        bool loaded = false;
        EXPECT_TRUE(test::ReturnsBesideFifo(
            Settings(),
            [&] {
                controller.LoadSettings();
                return true;
            },
            loaded))
            << c.what << ": the start waited on the settings file";
#else
        controller.LoadSettings();
#endif
        // Comparing the whole output also proves that the warning is printed once and nothing else
        // is. It ends the capture too, which must happen before the next round starts another.
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "WARNING: ASSETS: " + c.refusal +
                      " O Editor de assets segue com os valores padrão e não grava por cima "
                      "dele.\n")
            << c.what;
        EXPECT_EQ(controller.settings_refusal, c.refusal) << c.what;
        EXPECT_TRUE(controller.preferences.empty()) << c.what;
        EXPECT_TRUE(controller.source_folder.empty()) << c.what;

        std::string error;
        // False means only that nothing was stored. The new value still applies in memory, as the
        // next check shows, and the same holds for the source folder.
        EXPECT_FALSE(controller.SetPreference("escala", "escala 2.00", error)) << c.what;
        EXPECT_EQ(error, c.refusal + " Nada foi gravado por cima dele.") << c.what;
        EXPECT_EQ(controller.Preference("escala"), "escala 2.00") << c.what;
        EXPECT_FALSE(controller.SetSourceFolder(work, error)) << c.what;
        EXPECT_EQ(controller.source_folder, work) << c.what;
        EXPECT_EQ(fs::symlink_status(Settings()).type(), before.type()) << c.what;
        // Size is compared only for the oversized file; a folder or a FIFO has no meaningful file
        // size.
        if (c.refusal == huge)
            EXPECT_EQ(fs::file_size(Settings()), kStudioSettingsSizeLimit + 1) << c.what;
    }

    // At the limit it is still the settings file; once it is gone, a new one is written.
    fs::remove_all(Settings());
    test::WriteFileBytes(Settings(), work.string() + "\nescala 1.50\n");
    quorin::test::ResizeFile(Settings(), kStudioSettingsSizeLimit);
    controller.source_folder.clear();
    controller.LoadSettings();
    // A load that succeeds clears the refusal of the earlier one; otherwise later changes would
    // still not be written.
    EXPECT_EQ(controller.settings_refusal, "");
    EXPECT_EQ(controller.source_folder, work);
    EXPECT_EQ(controller.Preference("escala"), "escala 1.50");
    fs::remove_all(Settings());
    controller.LoadSettings();
    std::string error;
    EXPECT_TRUE(controller.SetPreference("escala", "escala 2.00", error)) << error;
    // The folder survived the load of the missing file and is written back as the first line,
    // while the preferences started again from nothing.
    EXPECT_EQ(test::ReadFileBytes(Settings()), work.string() + "\nescala 2.00\n");
}

#ifndef _WIN32
// The settings a sudo run left (root's, 0600): their user cannot read them,
// yet they hold the working folder and the layout. The start says so, keeps
// the defaults, and no change the person makes writes, renames or removes them.
TEST(ControllerSettings, SettingsItsUserCannotReadAreNamedAndKept) {
    quorin::test::UserFolder home;
    const fs::path project = home / "Projeto";
    test::MakeProject(project);
    const fs::path work = home / "trabalho";
    fs::create_directories(work);
    const fs::path settings = project / "assets" / "editor-de-assets.settings";
    const std::string kept = work.string() + "\nescala 1.50\ndock 4 a\n";
    test::WriteFileBytes(settings, kept);
    // Files are created first, then handed over, and the one file is sealed last, so that its
    // missing read permission is the final state.
    quorin::test::HandToOrdinaryUser(home.Path());
    quorin::test::MakeUnreadableToOrdinaryUser(settings);
    const std::string refusal =
        "O editor-de-assets.settings não pôde ser lido: sem permissão de leitura.";
    // Root reads files whatever their permission bits say, so the refusal can only be seen as an
    // ordinary user.
    quorin::test::RunAsOrdinaryUser([&] {
        core::AssetLibrary library;
        AssetLibraryController controller{library};
        controller.paths.root = project;
        testing::internal::CaptureStdout();
        controller.LoadSettings();
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "WARNING: ASSETS: " + refusal +
                      " O Editor de assets segue com os valores padrão e não grava por cima "
                      "dele.\n");
        EXPECT_EQ(controller.settings_refusal, refusal);
        EXPECT_TRUE(controller.preferences.empty());
        EXPECT_TRUE(controller.source_folder.empty());
        std::string error;
        EXPECT_FALSE(controller.SetPreference("escala", "escala 1.25", error));
        EXPECT_EQ(error, refusal + " Nada foi gravado por cima dele.");
        EXPECT_FALSE(controller.SetSourceFolder(work, error));
        EXPECT_EQ(controller.source_folder, work);
    });
    // Read outside the block, because the ordinary user inside it may not read the file.
    EXPECT_EQ(test::ReadFileBytes(settings), kept);
}
#endif

TEST_F(ControllerTest, RemovalTakesTwoStepsOnOnePathWithinThreeSeconds) {
    // One request to remove path at the time at, in seconds; confirmed tells whether it counts as
    // the second step.
    struct Step {
        const char* path;
        double at;
        bool confirmed;
    };
    // In turn: exactly 3 s later still confirms; 3.5 s is too late; asking for "b" in between
    // makes "a" start over, though only 2 s have passed; and a confirmation uses up the first
    // step, so the request at 12.0 is a first one again.
    const std::vector<std::vector<Step>> runs = {
        {{"a", 10.0, false}, {"a", 13.0, true}},
        {{"a", 10.0, false}, {"a", 13.5, false}},
        {{"a", 10.0, false}, {"b", 11.0, false}, {"a", 12.0, false}},
        {{"a", 10.0, false}, {"a", 11.0, true}, {"a", 12.0, false}},
    };
    for (const auto& run : runs) {
        // The runs share one controller and start with "a" at 10.0, so a first step left by one
        // run could otherwise affect the next.
        controller.Disarm();
        for (const Step& s : run) {
            EXPECT_EQ(controller.ConfirmRemoval(s.path, s.at), s.confirmed)
                << s.path << " at " << s.at;
        }
    }
    // The last request of the last run was a first step, so its path and time are what stays
    // armed.
    EXPECT_EQ(controller.removal_armed_path, fs::path("a"));
    EXPECT_EQ(controller.removal_armed_at, 12.0);
}

TEST_F(ControllerTest, TheWorkingFolderListsAtMostTheLimit) {
    const fs::path work = dir.Path() / "muitos";
    fs::create_directories(work / "sub");
    for (int i = 0; i < 2000; ++i) {
        test::WriteFileBytes(work / ("m" + std::to_string(i) + ".obj"), "");
    }
    test::WriteFileBytes(work / "leia.txt", "texto");
    // Starts as true, so that false afterwards shows the scan sets it itself. Exactly 2000 sources
    // fit the limit, and the text file does not count.
    bool truncated = true;
    EXPECT_EQ(core::ScanSourceFolder(work, 2000, truncated).size(), 2000u);
    EXPECT_FALSE(truncated);
    // The 2001st source: the scan goes into subfolders and accepts an extension in capitals. The
    // list stays at 2000 and only the flag tells that something was left out.
    test::WriteFileBytes(work / "sub" / "Z.GLB", "");
    const std::vector<core::SourceFile> files = core::ScanSourceFolder(work, 2000, truncated);
    EXPECT_EQ(files.size(), 2000u);
    EXPECT_TRUE(truncated);
    for (std::size_t i = 1; i < files.size(); ++i)
        EXPECT_LT(files[i - 1].relative, files[i].relative);
    // A folder that does not exist gives an empty list, not an error, and resets the flag left
    // true by the scan before.
    EXPECT_TRUE(core::ScanSourceFolder(dir.Path() / "nada", 2000, truncated).empty());
    EXPECT_FALSE(truncated);
}

TEST_F(ControllerTest, ScansSortSizeAndNeverEnterLinkedFolders) {
    const fs::path work = dir.Path() / "fontes";
    fs::create_directories(work / "b");
    test::WriteFileBytes(work / "b" / "casa.fbx", "12345");
    test::WriteFileBytes(work / "Arvore.png", "1");
    test::WriteFileBytes(work / "a.zip", "");
    test::WriteFileBytes(work / "notas.txt", "");
    const fs::path outside = dir.Path() / "fora";
    fs::create_directories(outside);
    test::WriteFileBytes(outside / "fora.glb", "");
    fs::create_directory_symlink(outside, work / "ligada");
    fs::create_symlink(outside / "fora.glb", work / "atalho.glb");
    bool truncated = false;
    const std::vector<core::SourceFile> files = core::ScanSourceFolder(work, 2000, truncated);
    std::vector<std::string> names;
    // Path and kind are joined so that one comparison covers names, kinds and order. The order is
    // by character code: "." before "A" before "a" before "b". The .txt file is left out.
    for (const auto& f : files) names.push_back(f.relative + ":" + std::to_string(f.kind));
    // A link to a file counts, named by where it leads (links are resolved
    // before the relative text is made); the linked folder is not walked.
    EXPECT_EQ(names, (std::vector<std::string>{"../fora/fora.glb:1", "Arvore.png:5", "a.zip:6",
                                               "b/casa.fbx:4"}));
    // Only the relative text follows the link; path stays the link inside the working folder.
    EXPECT_EQ(files[0].path, work / "atalho.glb");
    EXPECT_EQ(files[3].size, 5u);

    // Packages: folders holding "asset.quorin", never nested.
    const fs::path lib = dir.Path() / "assets" / "biblioteca";
    // "dentro" lies inside a package and holds a manifest of its own, so it would be a third
    // result if the scan went on below a package it had found.
    fs::create_directories(lib / "casas" / "casa" / "dentro");
    test::WriteFileBytes(lib / "casas" / "casa" / "asset.quorin",
                         "QUORIN_ASSET_1\ntipo = objeto\nnome = Casa grande\n");
    test::WriteFileBytes(lib / "casas" / "casa" / "dentro" / "asset.quorin", "x");
    fs::create_directories(lib / "pedra");
    test::WriteFileBytes(lib / "pedra" / "asset.quorin", "não é manifesto");
    // Following this link would list "casa" a second time; the count of 2 shows that it is not
    // followed.
    fs::create_directory_symlink(lib / "casas", lib / "atalho");
    const std::vector<core::LibraryPackage> packages = core::ScanLibraryPackages(lib);
    ASSERT_EQ(packages.size(), 2u);
    EXPECT_EQ(packages[0].library_folder, "casas");
    EXPECT_TRUE(packages[0].has_manifest);
    EXPECT_EQ(packages[0].name, "Casa grande");
    EXPECT_EQ(packages[0].kind, "objeto");
    // Without a valid manifest the package is still listed, named after its folder and with an
    // empty kind. It lies directly in the library, so library_folder is empty, while "casa" above
    // has "casas".
    EXPECT_EQ(packages[1].name, "pedra");
    EXPECT_FALSE(packages[1].has_manifest);
    EXPECT_EQ(packages[1].kind, "");
    EXPECT_EQ(packages[1].library_folder, "");
}

#ifndef _WIN32
// A manifest left as a sudo run leaves it is no broken package: the scan
// says it could not be read and why, and reads nothing else into it. A
// manifest that was read but is none stays broken, with nothing to say.
TEST(LibraryScan, AManifestTheUserMayNotReadIsSaidSo) {
    const test::UserFolder lib;
    test::WriteFileBytes(lib / "selada" / "asset.quorin",
                         "QUORIN_ASSET_1\ntipo = objeto\nnome = Selada\n");
    test::WriteFileBytes(lib / "torta" / "asset.quorin", "não é manifesto");
    test::HandToOrdinaryUser(lib.Path());
    test::MakeUnreadableToOrdinaryUser(lib / "selada" / "asset.quorin");
    test::RunAsOrdinaryUser([&] {
        const std::vector<core::LibraryPackage> packages = core::ScanLibraryPackages(lib.Path());
        ASSERT_EQ(packages.size(), 2u);
        // The folder's name in small letters, not the "Selada" written in the manifest: nothing of
        // the sealed file was used.
        EXPECT_EQ(packages[0].name, "selada");
        EXPECT_FALSE(packages[0].has_manifest);
        EXPECT_EQ(packages[0].manifest_refusal,
                  "O asset.quorin não pôde ser lido: sem permissão de leitura.");
        EXPECT_EQ(packages[1].name, "torta");
        EXPECT_FALSE(packages[1].has_manifest);
        EXPECT_EQ(packages[1].manifest_refusal, "");
    });
}
#endif

TEST_F(ControllerTest, FolderKeysKeepLetterCaseWhereTheFileSystemDoes) {
    const fs::path a = dir.Path() / "Casa";
    const fs::path b = dir.Path() / "casa";
    // Different spellings of one folder must give one key, here with a trailing separator and
    // below with a detour through "..". None of these folders has been created, so the key does
    // not need them on disk.
    EXPECT_EQ(FolderKey(dir.Path() / "Casa" / ""), FolderKey(a));
    EXPECT_EQ(FolderKey(dir.Path() / "x" / ".." / "Casa"), FolderKey(a));
#ifdef _WIN32
    EXPECT_EQ(FolderKey(a), FolderKey(b));
#else
    EXPECT_NE(FolderKey(a), FolderKey(b));
    // Two real packages told apart by case: neither hides the other.
    const fs::path lib = dir.Path() / "assets" / "biblioteca";
    for (const char* name : {"Casa", "casa"}) {
        fs::create_directories(lib / name);
        test::WriteFileBytes(lib / name / "asset.quorin",
                             std::string("QUORIN_ASSET_1\ntipo = objeto\nnome = ") + name + "\n");
    }
    // The list is filled by this call, so it has to come after the packages are written. If keys
    // ignored case, the two folders would share one.
    controller.RefreshLoosePackages();
    EXPECT_EQ(controller.loose_packages.size(), 2u);
    // No entry was ever added to the library, so -1 is the answer even though the folder holds a
    // valid package.
    EXPECT_EQ(controller.EntryInFolder(lib / "Casa"), -1);
#endif
}

}  // namespace
}  // namespace quorin::editor
