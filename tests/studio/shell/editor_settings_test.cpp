// The editor's own settings beside the maps: "editor.settings" read at start
// and written at exit, the graphics profile with the project's file as
// fallback, and the launcher's thumbnail of the last view.

#include "studio/shell/editor_settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "core/platform/project_paths.h"
#include "core/render/quality_profile.h"
#include "core/rhi/image.h"
#include "core/rhi/image_draw.h"
#include "studio/map_editor.h"
#include "tests/support/fifo_files.h"
#include "tests/support/test_support.h"

#ifndef _WIN32
#include <sys/stat.h>

#include "tests/support/ordinary_user.h"
#endif

namespace quorin::editor {
namespace {

namespace fs = std::filesystem;
namespace qc = quorin::core;

// The dock line of an editor whose dock is the default but for a wider left column.
std::string WideDockLine() {
    MapEditor editor;
    // The defaults go in first, so the width set next is the only difference from DefaultDockLine.
    // The text returned ends its own line, which lets the cases append the pairs directly after
    // it.
    editor.InitDock();
    editor.dock.leftWidth = 333.0f;
    std::ostringstream out;
    editor.dock.Write(out);
    return out.str();
}

// The line a dock gives when nothing was taken from a file; the tests compare against it to show
// that a dock was reset or left alone.
std::string DefaultDockLine() {
    MapEditor editor;
    editor.InitDock();
    std::ostringstream out;
    editor.dock.Write(out);
    return out.str();
}

// Docks are compared through their written form, so a difference in something Write leaves out
// would go unnoticed.
std::string DockLineOf(const MapEditor& editor) {
    std::ostringstream out;
    editor.dock.Write(out);
    return out.str();
}

// Puts a CR before each LF without looking for one already there, so the input must have bare LF
// ends; text that already has CR LF would get a second CR.
std::string Crlf(std::string text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

TEST(EditorSettings, ReadingKeepsWhatCannotBeReadAndAlwaysUsesTheCustomFrame) {
    const std::string dock = WideDockLine();
    struct Case {
        const char* what;
        std::string text;
        float scale;  // expected setting; the editor starts at 0
        bool intro;
        // The value ReadEditorSettings returns: the scale was stored as an absolute one and still
        // has to be converted for the monitor.
        bool legacy;
        bool wideDock;
    };
    // A number out of range costs only the scale: the dock and the pairs after it are still read.
    // A scale that is no number ends the reading, and the default dock stays. For legacy the
    // presence of the "escala-relativa" pair decides, not its value: "escala-relativa 0" is not
    // legacy, while a nonzero scale without the pair is.
    const Case cases[] = {
        {"current file", "1.5\n1\n" + dock + "escala-relativa 1\nabertura 1\n", 1.5f, true, false,
         true},
        {"CR LF line ends", Crlf("1.5\n1\n" + dock + "escala-relativa 1\nabertura 1\n"), 1.5f, true,
         false, true},
        {"scale 5 keeps the default", "5\n1\n" + dock + "escala-relativa 1\n", 0.0f, false, false,
         true},
        {"negative scale keeps the default", "-0.5\n1\n" + dock + "escala-relativa 1\n", 0.0f,
         false, false, true},
        {"scale 4 is the largest taken", "4\n1\n" + dock + "escala-relativa 1\n", 4.0f, false,
         false, true},
        {"older file without the relative mark", "1.25\n1\n" + dock + "abertura 0\n", 1.25f, false,
         true, true},
        {"scale 0 is never legacy", "0\n1\n" + dock, 0.0f, false, false, true},
        {"second line 0", "1.5\n0\n" + dock + "escala-relativa 1\n", 1.5f, false, false, true},
        {"rest of the frame line ignored", "1.5\n1 9 9 9\n" + dock + "escala-relativa 1\n", 1.5f,
         false, false, true},
        {"unknown pairs skipped in any order",
         "2\n1\n" + dock + "cor 7\nabertura 1\nzoom -3\nescala-relativa 0\n", 2.0f, true, false,
         true},
        {"the last intro pair wins", "1\n1\n" + dock + "abertura 1\nabertura 0\n", 1.0f, false,
         true, true},
        {"a pair without its integer ends the pairs",
         "1\n1\n" + dock + "abertura x\nescala-relativa 1\n", 1.0f, false, true, true},
        {"a refused dock line leaves the default dock",
         "1\n1\ndock 4 1 1 1 1 0 0 0\nescala-relativa 1\nabertura 1\n", 1.0f, true, false, false},
        {"empty file", "", 0.0f, false, false, false},
        {"unreadable scale", "largo\n1\n" + dock + "escala-relativa 1\nabertura 1\n", 0.0f, false,
         false, false},
        {"scale only", "1.75", 1.75f, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MapEditor editor;
        // Left over from before the read: the dock is reset, the frame turned on.
        editor.InitDock();
        editor.dock.rightWidth = 500.0f;
        editor.customFrameSetting = false;
        std::istringstream in(c.text);
        EXPECT_EQ(ReadEditorSettings(in, editor), c.legacy);
        EXPECT_FLOAT_EQ(editor.uiScaleSetting, c.scale);
        EXPECT_EQ(editor.introSetting, c.intro);
        // Holds for the file whose second line is 0 as well: that line is read past, but its value
        // does not turn the frame off.
        EXPECT_TRUE(editor.customFrameSetting);
        EXPECT_EQ(DockLineOf(editor), c.wideDock ? dock : DefaultDockLine());
    }
}

TEST(EditorSettings, AMissingFileReadsAsEmpty) {
    ::quorin::test::TempDir dir;
    MapEditor editor;
    // Both fields start opposite to a likely default, which shows that a missing file leaves the
    // intro as it was but still turns the custom frame on.
    editor.introSetting = true;
    editor.customFrameSetting = false;
    EXPECT_FALSE(ReadEditorSettingsFile(dir / "editor.settings", editor));
    EXPECT_FLOAT_EQ(editor.uiScaleSetting, 0.0f);
    EXPECT_TRUE(editor.introSetting);
    EXPECT_TRUE(editor.customFrameSetting);
    EXPECT_EQ(DockLineOf(editor), DefaultDockLine());
}

// Read before the window opens: a FIFO in the file's place must not keep the
// window from showing, and a file far past a settings file's size is not
// read whole. Either reads as empty, as a missing file does, with a warning.
TEST(EditorSettings, AFileThatIsNoRegularFileOrTooLargeReadsAsEmpty) {
    ::quorin::test::TempDir dir;
    const fs::path file = dir / "maps" / "editor.settings";
    // A folder and a FIFO share one refusal, since the reader only tells regular files from
    // everything else.
    const std::string odd =
        "O editor.settings não é um arquivo comum (é uma pasta, um canal ou um dispositivo) e "
        "não foi lido.";
    struct Case {
        const char* what;
        std::string refusal;
    };
    std::vector<Case> cases = {
        {"grande",
         "O editor.settings tem mais de 1 MiB e não foi lido: as preferências têm "
         "poucas linhas."},
        {"pasta", odd},
#ifndef _WIN32
        {"canal", odd},
#endif
    };
    for (const Case& c : cases) {
        // Removes the whole tree, because the folder case leaves a folder with another inside it.
        fs::remove_all(file);
        const std::string what = c.what;
        if (what == "grande") {
            // Read whole, it would set the scale and turn the intro off.
            ASSERT_TRUE(::quorin::test::WriteFileBytes(file, "2\n1\n\nabertura 0\n"));
            // One byte past the limit, the smallest size to be refused. The valid text at the
            // start stays in place, so a partial read would show in the scale.
            quorin::test::ResizeFile(file, kEditorSettingsSizeLimit + 1);
        } else if (what == "pasta") {
            // Makes the settings path itself a folder, and one that is not empty.
            fs::create_directories(file / "dentro");
        } else {
#ifndef _WIN32
            ASSERT_TRUE(::quorin::test::MakeFifo(file));
#endif
        }
        MapEditor editor;
        editor.introSetting = true;
        testing::internal::CaptureStdout();
        // These two start opposite to the expected results, so a call that left them unset would
        // fail the checks below.
        bool legacy = true;
        bool refused = false;
        std::string notice;
#ifndef _WIN32
        // Opening a FIFO to read normally blocks until something opens it to write. The read
        // therefore runs under a helper that reports whether it came back, with its result placed
        // in legacy.
        EXPECT_TRUE(::quorin::test::ReturnsBesideFifo(
            file, [&] { return ReadEditorSettingsFile(file, editor, &refused, &notice); }, legacy))
            << c.what << ": the start waited on the settings file";
#else
        legacy = ReadEditorSettingsFile(file, editor, &refused, &notice);
#endif
        // The whole output is compared, so exactly one warning line is allowed.
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "WARNING: EDITOR: " + c.refusal +
                      " O editor segue com os valores padrão e não grava por cima dele.\n")
            << c.what;
        EXPECT_FALSE(legacy) << c.what;
        EXPECT_TRUE(refused) << c.what << ": it would be written over at exit";
        // The window's notice gives the same reason as the log but ends differently: it tells the
        // user that preferences last for this session only.
        EXPECT_EQ(notice, c.refusal +
                              " As preferências do editor valem só nesta sessão e não são "
                              "gravadas por cima dele.")
            << c.what << ": the window would not say so";
        EXPECT_FLOAT_EQ(editor.uiScaleSetting, 0.0f) << c.what;
        EXPECT_TRUE(editor.introSetting) << c.what;
        EXPECT_EQ(DockLineOf(editor), DefaultDockLine()) << c.what;
    }
    // At the limit it is still read.
    fs::remove_all(file);
    ASSERT_TRUE(::quorin::test::WriteFileBytes(file, "2\n1\n"));
    // The limit is inclusive: a file of exactly this size is read, and its scale of 2 arrives.
    quorin::test::ResizeFile(file, kEditorSettingsSizeLimit);
    MapEditor editor;
    testing::internal::CaptureStdout();
    // Starts true to show that a successful read clears the flag instead of leaving the caller's
    // value.
    bool refused = true;
    ReadEditorSettingsFile(file, editor, &refused);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FLOAT_EQ(editor.uiScaleSetting, 2.0f);
    EXPECT_FALSE(refused);
}

TEST(EditorSettings, ALegacyAbsoluteScaleBecomesRelativeToTheMonitor) {
    struct Case {
        // An expected 0 means following the monitor, which is not the same setting as a fixed
        // scale of 1.
        float stored, monitor, expected;
    };
    // The stored scale is divided by the monitor's, rounded to eighths and held between 1 and 2.5.
    // For 2.0 on 1.25 that is 1.6, or 12.8 eighths, so 13 / 8 = 1.625. For 2.6 on 1.0 the nearest
    // eighth is 2.625, which the upper bound brings to 2.5. The 4 % check has to win over the
    // rounding, or 1.02 on 1.0 would give 1 instead of 0.
    const Case cases[] = {
        {1.25f, 1.25f, 0.0f},   // the monitor's own scale: follow the monitor
        {1.02f, 1.0f, 0.0f},    // within 4 %
        {0.97f, 1.0f, 0.0f},    // within 4 % below
        {1.5f, 1.0f, 1.5f},     // kept as it was
        {2.0f, 1.25f, 1.625f},  // 1.6 to the nearest eighth
        {2.6f, 1.0f, 2.5f},     // at most 2.5
        {1.0f, 1.5f, 1.0f},     // at least 1
        {4.0f, 1.0f, 2.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.stored) + " on " + std::to_string(c.monitor));
        EXPECT_FLOAT_EQ(RelativeScaleOf(c.stored, c.monitor), c.expected);
    }
}

TEST(EditorSettings, TheWrittenFileHasExactlyTheseBytes) {
    ::quorin::test::TempDir dir;
    // The test does not make the "maps" folder, so the writer has to create it.
    const fs::path file = dir / "maps" / "editor.settings";
    struct Case {
        const char* what;
        float scale;
        bool frame, intro;
        const char* head;  // the first two lines
    };
    // The ends are CR LF on every platform. The frame setting is written as it stands, 0 included,
    // although a later read turns the frame on regardless.
    const Case cases[] = {
        {"defaults", 0.0f, true, false, "0\r\n1\r\n"},
        {"an eighth step", 1.125f, true, true, "1.125\r\n1\r\n"},
        {"frame off", 2.0f, false, false, "2\r\n0\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MapEditor editor;
        editor.InitDock();
        editor.uiScaleSetting = c.scale;
        editor.customFrameSetting = c.frame;
        editor.introSetting = c.intro;
        ASSERT_EQ(WriteEditorSettings(file, editor).code, 0);
        // Only the dock line goes through Crlf; the literals around it already have their CR. The
        // relative mark is written in each case, so the file is not taken for a legacy one when
        // read again.
        const std::string expected = std::string(c.head) + Crlf(DefaultDockLine()) +
                                     "escala-relativa 1\r\nabertura " + (c.intro ? "1" : "0") +
                                     "\r\n";
        EXPECT_EQ(::quorin::test::ReadFileBytes(file), expected);
    }
}

TEST(EditorSettings, AnOutOfRangeScaleIsWrittenBackAsTheDefault) {
    ::quorin::test::TempDir dir;
    const fs::path file = dir / "editor.settings";
    ASSERT_TRUE(::quorin::test::WriteFileBytes(
        file, Crlf("5\n0\n" + WideDockLine() + "escala-relativa 1\nabertura 1\n")));
    MapEditor editor;
    EXPECT_FALSE(ReadEditorSettingsFile(file, editor));
    ASSERT_EQ(WriteEditorSettings(file, editor).code, 0);
    // The refused 5 left the scale at 0 and reading turned the frame on, so the first two lines
    // change from 5 and 0 to 0 and 1. The dock and the pairs come back unchanged.
    EXPECT_EQ(::quorin::test::ReadFileBytes(file),
              Crlf("0\n1\n" + WideDockLine() + "escala-relativa 1\nabertura 1\n"));
}

TEST(EditorSettings, WhatIsWrittenReadsBackTheSame) {
    ::quorin::test::TempDir dir;
    const fs::path file = dir / "editor.settings";
    MapEditor before;
    before.InitDock();
    // Each dock value here is moved away from InitDock's layout, so that a field lost on the way
    // would show in the comparison of the dock lines.
    before.dock.leftWidth = 412.0f;
    before.dock.drawerPinned = true;
    before.dock.drawerOpen = true;
    before.dock.Hide("log");
    // 1.875 is exact in binary, so the comparison does not hang on how decimal text is rounded.
    before.uiScaleSetting = 1.875f;
    before.introSetting = true;
    ASSERT_EQ(WriteEditorSettings(file, before).code, 0);
    MapEditor after;
    EXPECT_FALSE(ReadEditorSettingsFile(file, after)) << "a relative scale is not legacy";
    EXPECT_FLOAT_EQ(after.uiScaleSetting, 1.875f);
    EXPECT_TRUE(after.introSetting);
    EXPECT_EQ(DockLineOf(after), DockLineOf(before));
    // Compares the complete text, and so covers the frame line too: reading turns the frame on, so
    // the two agree only if it was already on in the first editor.
    EXPECT_EQ(EditorSettingsText(after), EditorSettingsText(before));
}

// Gives each test a temporary project root, with helpers that store a preset's profile in a file
// and read back its level. The tests can then tell from the level alone which file was used.
class EditorQuality : public ::testing::Test {
protected:
    EditorQuality() { paths.root = dir.Path(); }
    void Store(const fs::path& file, qc::QualityLevel level) {
        // The assertion leaves only this helper when a save fails; the calling test goes on.
        ASSERT_TRUE(qc::SaveQualityProfile(file, qc::QualityProfile::For(level)));
    }
    qc::QualityLevel Stored(const fs::path& file) {
        // Starts from a level that no test here expects back, so a failed load cannot pass for the
        // right answer. The check below is an EXPECT because ASSERT cannot be used in a function
        // that returns a value.
        qc::QualityProfile read = qc::QualityProfile::For(qc::QualityLevel(3));
        EXPECT_TRUE(qc::LoadQualityProfile(file, read)) << file;
        return read.level;
    }
    ::quorin::test::TempDir dir;
    qc::ProjectPaths paths;
};

TEST_F(EditorQuality, TheEditorFileFirstThenTheProjectFile) {
    const fs::path own = dir / "maps" / "editor.graphics.settings";
    const fs::path project = dir / "graphics.settings";
    EXPECT_EQ(EditorGraphicsFile(paths), own);
    struct Case {
        const char* what;
        int ownLevel;      // -1 no file, -2 a file that does not read
        int projectLevel;  // -1 no file
        qc::QualityLevel level;
        fs::path savePath;
    };
    // The save path follows the file that was read: the editor's own only when it gave the
    // profile, otherwise the project's, even if that does not exist yet. An editor file that does
    // not parse counts as absent for both the level and the path.
    const Case cases[] = {
        {"neither file", -1, -1, qc::QualityLevel::qualidade, project},
        {"only the project's", -1, 0, qc::QualityLevel::desempenho, project},
        {"both", 1, 0, qc::QualityLevel::equilibrado, own},
        {"only the editor's", 0, -1, qc::QualityLevel::desempenho, own},
        {"an unreadable editor file", -2, 1, qc::QualityLevel::equilibrado, project},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts with neither file; removing one that is not there is no error.
        fs::remove(own);
        fs::remove(project);
        if (c.ownLevel >= 0) Store(own, qc::QualityLevel(c.ownLevel));
        if (c.ownLevel == -2) {
            // The file exists and can be opened, but its content is no profile. This is a
            // different case from the files without read permission further down, which are kept
            // out of saves.
            ASSERT_TRUE(::quorin::test::WriteFileBytes(own, "QUORIN_X\r\n"));
        }
        if (c.projectLevel >= 0) Store(project, qc::QualityLevel(c.projectLevel));
        const StartQuality start = LoadStartQuality(paths);
        EXPECT_EQ(start.profile.level, c.level);
        EXPECT_EQ(start.savePath, c.savePath);
    }
}

TEST_F(EditorQuality, ADialogChangeIsSavedWhereTheProfileCameFrom) {
    // No editor file: the change goes into the project's own file.
    const fs::path project = dir / "graphics.settings";
    Store(project, qc::QualityLevel::desempenho);
    StartQuality start = LoadStartQuality(paths);
    ASSERT_EQ(start.savePath, project);
    // A level other than the stored one, so that reading the file back proves the change was
    // written.
    start.profile = qc::QualityProfile::For(qc::QualityLevel::equilibrado);
    std::string status = "Pronto.";
    EXPECT_TRUE(
        ApplyGraphicsChange(start.profile, nullptr, nullptr, nullptr, start.savePath, status));
    // A successful save leaves the status line alone; only a failure adds to it.
    EXPECT_EQ(status, "Pronto.");
    EXPECT_EQ(Stored(project), qc::QualityLevel::equilibrado);
    EXPECT_FALSE(fs::exists(dir / "maps" / "editor.graphics.settings"));

    // A save that fails says so after what the line already held, once
    // however many changes fail in a row.
    ASSERT_TRUE(::quorin::test::WriteFileBytes(dir / "bloqueio", "x"));
    // A regular file stands where the path needs a folder, so both saves fail whatever the user's
    // rights. The second failure must find its sentence already in the line and not add it again.
    for (int change = 0; change < 2; ++change) {
        EXPECT_FALSE(ApplyGraphicsChange(start.profile, nullptr, nullptr, nullptr,
                                         dir / "bloqueio" / "graphics.settings", status));
        EXPECT_EQ(status, "Pronto. Não foi possível salvar os gráficos.") << change;
    }
}

#ifndef _WIN32
using quorin::test::FileState;
using quorin::test::StateOf;

// "editor.settings" its user may not read is passed over as a FIFO is: the
// defaults stand, the warning line and the window's notice say why, and the
// exit is told not to write over it.
TEST(EditorSettings, AFileItsUserMayNotReadIsPassedOver) {
    ::quorin::test::UserFolder folder;
    const fs::path file = folder / "editor.settings";
    // If this content were read it would set the scale to 2 and turn the intro off, and both
    // checks at the end would notice.
    ASSERT_TRUE(::quorin::test::WriteFileBytes(file, "2\n1\n\nabertura 0\n"));
    ::quorin::test::MakeUnreadableToOrdinaryUser(file);
    // Taken after the permissions are changed, since the comparison at the end has to show only
    // what the editor did.
    const FileState before = StateOf(file);
    ::quorin::test::RunAsOrdinaryUser([&] {
        // Runs under an ordinary user because root can read a file whatever its permission bits
        // say, and the refusal would not happen.
        MapEditor editor;
        editor.introSetting = true;
        bool refused = false;
        std::string notice;
        testing::internal::CaptureStdout();
        EXPECT_FALSE(ReadEditorSettingsFile(file, editor, &refused, &notice));
        const std::string why = "O editor.settings não pôde ser lido: sem permissão de leitura.";
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "WARNING: EDITOR: " + why +
                      " O editor segue com os valores padrão e não grava por cima dele.\n");
        EXPECT_TRUE(refused) << "it would be written over at exit";
        EXPECT_EQ(notice, why +
                              " As preferências do editor valem só nesta sessão e não são "
                              "gravadas por cima dele.");
        EXPECT_FLOAT_EQ(editor.uiScaleSetting, 0.0f);
        EXPECT_TRUE(editor.introSetting);
    });
    EXPECT_EQ(StateOf(file), before);
}

// The graphics files as the ordinary user meets them, with the file a `sudo`
// run left behind: a file that stands there but was not read is named, kept
// out of every save of the run, and the dialog's changes apply without it.
TEST_F(EditorQuality, AFileThatWasNotReadIsNeverWritten) {
    // Desempenho is a readable file with that preset, and Unreadable is the same file without read
    // permission. None means that no file is made.
    enum Kind { None, Desempenho, Unreadable, Fifo };
    struct Case {
        const char* what;
        Kind own, project;
        qc::QualityLevel level;
        bool savesToProject;  // else the change is refused
        std::string notice;
    };
    // The endings differ because the outcomes do: without the editor's file, changes can still go
    // to the project's, but without the project's file nothing is saved.
    const std::string ownWhy =
        "O editor.graphics.settings não pôde ser lido: sem permissão de leitura. O editor não "
        "grava por cima dele nesta sessão.";
    const std::string projectWhy =
        "O graphics.settings não pôde ser lido: sem permissão de leitura. Os gráficos valem só "
        "nesta sessão e não são gravados por cima dele.";
    // Begins with a space because it is added after the text the status line already holds.
    const std::string projectRefused =
        " Gráficos aplicados só nesta sessão, sem gravar. O graphics.settings não pôde ser lido: "
        "sem permissão de leitura.";
    // When no file could be read the level is qualidade, the same as when neither file exists.
    // With only the editor's file unreadable, the project's file supplies the level and takes the
    // save.
    const Case cases[] = {
        {"the project's file unreadable", None, Unreadable, qc::QualityLevel::qualidade, false,
         projectWhy},
        {"the editor's file unreadable", Unreadable, Desempenho, qc::QualityLevel::desempenho, true,
         ownWhy},
        {"both unreadable", Unreadable, Unreadable, qc::QualityLevel::qualidade, false,
         ownWhy + " " + projectWhy},
        {"a FIFO for the project's file", None, Fifo, qc::QualityLevel::qualidade, false,
         "O graphics.settings não é um arquivo comum (é uma pasta, um canal ou um dispositivo) e "
         "não foi lido. Os gráficos valem só nesta sessão e não são gravados por cima dele."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ::quorin::test::UserFolder folder;
        qc::ProjectPaths userPaths;
        userPaths.root = folder.Path();
        const fs::path own = EditorGraphicsFile(userPaths);
        const fs::path project = userPaths.GraphicsSettings();
        // The folder is made and handed over here so that its owner is the user the editor runs
        // as. A refusal then comes from the file itself, not from a folder that user cannot use.
        fs::create_directories(own.parent_path());
        ::quorin::test::HandToOrdinaryUser(own.parent_path());
        for (const auto& [file, kind] : {std::pair{own, c.own}, std::pair{project, c.project}}) {
            if (kind == Fifo) {
                ASSERT_TRUE(::quorin::test::MakeFifo(file));
            } else if (kind != None) {
                // An Unreadable file is also written as a valid desempenho profile first. If it
                // were read after all, the cases that expect qualidade would fail on the level.
                ASSERT_TRUE(qc::SaveQualityProfile(
                    file, qc::QualityProfile::For(qc::QualityLevel::desempenho)));
            }
            // A FIFO is handed over like a readable file, so it is turned down for its type and
            // not for its permissions.
            if (kind == Unreadable) {
                ::quorin::test::MakeUnreadableToOrdinaryUser(file);
            } else if (kind != None) {
                ::quorin::test::HandToOrdinaryUser(file);
            }
        }
        // Recorded once contents, owner and permissions are final; taken earlier, the set-up
        // itself would look like a change.
        const FileState ownBefore = StateOf(own), projectBefore = StateOf(project);
        ::quorin::test::RunAsOrdinaryUser([&] {
            testing::internal::CaptureStdout();
            StartQuality start = LoadStartQuality(userPaths);
            // Only the notice's first sentence is searched for in this output. The cut is at the
            // first period followed by a space, so the dots inside a file name such as
            // "editor.graphics.settings" do not end it.
            const std::string said = testing::internal::GetCapturedStdout();
            EXPECT_EQ(start.profile.level, c.level);
            // The project's path is returned even when that file was passed over. What stops the
            // write is the passedOver list, which has to be given to ApplyGraphicsChange along
            // with the path.
            EXPECT_EQ(start.savePath, project);
            EXPECT_EQ(start.notice, c.notice);
            // Each sentence of the notice is a warning line too.
            EXPECT_NE(said.find(c.notice.substr(0, c.notice.find(". ") + 1)), std::string::npos)
                << said;
            // Works because the editor's file is either absent or unreadable in these cases; a
            // case with a readable one would need another condition.
            EXPECT_EQ(FindPassedOver(start.passedOver, own) != nullptr, c.own != None);
            EXPECT_EQ(FindPassedOver(start.passedOver, project) != nullptr, !c.savesToProject);

            // A preset chosen in the dialog, twice in a row.
            start.profile = qc::QualityProfile::For(qc::QualityLevel::equilibrado);
            std::string status = "Pronto.";
            // The second change must give the same result as the first, and the exact comparison
            // below shows that the refusal stands in the status only once.
            for (int change = 0; change < 2; ++change) {
                EXPECT_EQ(ApplyGraphicsChange(start.profile, nullptr, nullptr, nullptr,
                                              start.savePath, status, start.passedOver),
                          c.savesToProject);
            }
            if (c.savesToProject) {
                EXPECT_EQ(status, "Pronto.");
            } else if (c.project == Unreadable) {
                EXPECT_EQ(status, "Pronto." + projectRefused);
            } else {
                EXPECT_NE(status.find(" Gráficos aplicados só nesta sessão, sem gravar. O "
                                      "graphics.settings não é um arquivo comum"),
                          std::string::npos)
                    << status;
            }
        });
        // The editor's file stays untouched in each case, also where the change was saved, since
        // that save goes to the project's file.
        EXPECT_EQ(StateOf(own), ownBefore);
        if (c.savesToProject) {
            EXPECT_EQ(Stored(project), qc::QualityLevel::equilibrado);
        } else {
            EXPECT_EQ(StateOf(project), projectBefore);
        }
    }
}
#endif

// A picture as a view target reads back: rows from the bottom.
Image ReadBack(int width, int height, Color (*colourOfTopRow)(int row, int height)) {
    Image image = qc::SolidImage(width, height, Color{0, 0, 0, 255});
    for (int y = 0; y < height; ++y) {
        // Turns the stored row into a top-down one: at height 600, row 0 in memory gets the colour
        // of row 599, the lowest of the picture. The patterns can then be written as a viewer sees
        // them. The caller frees the image.
        const Color colour = colourOfTopRow(height - 1 - y, height);
        qc::FillImageRect(&image,
                          Rectangle{0.0f, static_cast<float>(y), static_cast<float>(width), 1.0f},
                          colour);
    }
    return image;
}

TEST(ProjectThumbnail, TheCropIsTheCentredSixteenByNinePart) {
    struct Case {
        int width, height;
        ThumbnailCrop crop;
    };
    // The side that is too long is cut. 800 x 600 keeps 800 * 9 / 16 = 450 rows and starts at (600
    // - 450) / 2 = 75. Fractions go down: 300 * 16 / 9 = 533.3 gives 533 columns, and the left
    // edge 467 / 2 = 233.5 gives 233. An extra column that cannot be split, as in 17 x 9, is
    // dropped on the right.
    const Case cases[] = {
        {800, 600, {0, 75, 800, 450}},     {1920, 1080, {0, 0, 1920, 1080}},
        {1000, 300, {233, 0, 533, 300}},   {16, 9, {0, 0, 16, 9}},
        {1001, 1000, {0, 218, 1001, 563}}, {17, 9, {0, 0, 16, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const ThumbnailCrop crop = ThumbnailCropFor(c.width, c.height);
        EXPECT_EQ(crop.left, c.crop.left);
        EXPECT_EQ(crop.top, c.crop.top);
        EXPECT_EQ(crop.width, c.crop.width);
        EXPECT_EQ(crop.height, c.crop.height);
    }
}

// 800 x 600 with red above row 75 and from row 525 (top-down): what is kept
// is yellow in its upper half and blue in its lower half.
Color Banded(int row, int) {
    // The 450 rows kept are 75 to 524, so their middle is 75 + 225 = 300, where yellow turns to
    // blue.
    if (row < 75 || row >= 525) return Color{255, 0, 0, 255};
    return row < 300 ? Color{255, 255, 0, 255} : Color{0, 0, 255, 255};
}

TEST(ProjectThumbnail, AViewIsFlippedCutAndScaled) {
    Image readBack = ReadBack(800, 600, Banded);
    Image thumbnail = ProjectThumbnailImage(readBack);
    // Stops here if no picture was made, because the pixel reads below need its data.
    ASSERT_NE(thumbnail.data, nullptr);
    EXPECT_EQ(thumbnail.width, 384);
    EXPECT_EQ(thumbnail.height, 216);
    EXPECT_EQ(thumbnail.format, qc::PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
    for (int x : {0, 191, 383}) {
        SCOPED_TRACE(x);
        // Yellow at the top proves the flip: without it the first row would be blue. The three
        // columns are the left edge, the middle and the right edge.
        const Color top = qc::ImagePixel(thumbnail, x, 0);
        const Color bottom = qc::ImagePixel(thumbnail, x, 215);
        EXPECT_EQ(top.r, 255);
        EXPECT_EQ(top.g, 255);
        EXPECT_EQ(top.b, 0);
        EXPECT_EQ(bottom.r, 0);
        EXPECT_EQ(bottom.b, 255);
    }
    for (int y = 0; y < 216; y += 5) {
        const Color c = qc::ImagePixel(thumbnail, 100, y);
        // Scaling may blend yellow with blue, but such a blend has equal red and green. High red
        // with low green can therefore only come from the rows outside the cut.
        ASSERT_FALSE(c.r > 200 && c.g < 100) << "red from outside the cut at row " << y;
    }
    // The thumbnail has its own pixels and the view stays with the caller, so both are freed.
    qc::FreeImage(thumbnail);
    qc::FreeImage(readBack);
}

TEST(ProjectThumbnail, SmallViewsGiveNoThumbnail) {
    struct Case {
        int width, height;
        bool made;
    };
    // The smallest view that gives a thumbnail is 16 x 9; falling short in either direction is
    // enough for none, however large the other side is.
    const Case cases[] = {{15, 100, false}, {100, 8, false}, {16, 9, true}, {15, 8, false}};
    ::quorin::test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        Image readBack = qc::SolidImage(c.width, c.height, Color{10, 20, 30, 255});
        Image thumbnail = ProjectThumbnailImage(readBack);
        EXPECT_EQ(thumbnail.data != nullptr, c.made);
        // Named by width alone. The width 15 appears twice, but neither case writes a file; a new
        // case sharing its width with one that does would find that file already there.
        const fs::path file = dir / "cache" / (std::to_string(c.width) + ".png");
        // A view too small for a thumbnail is not a failure: the call returns true and leaves no
        // file.
        EXPECT_TRUE(WriteProjectThumbnail(readBack, file));
        EXPECT_EQ(fs::exists(file), c.made);
        qc::FreeImage(thumbnail);
        qc::FreeImage(readBack);
    }
}

TEST(ProjectThumbnail, TheFileIsAPngInANewFolderAndAFailureIsLogged) {
    ::quorin::test::TempDir dir;
    Image readBack = ReadBack(800, 600, Banded);
    // None of these folders is made by the test, so the write has to create the whole chain.
    const fs::path file = dir / "QUORIN" / "cache" / "projetos" / "projeto_0123456789abcdef.png";
    EXPECT_TRUE(WriteProjectThumbnail(readBack, file));
    const std::string bytes = ::quorin::test::ReadFileBytes(file);
    ASSERT_GT(bytes.size(), 8u);
    // A PNG file opens with an 8-byte signature whose second to fourth bytes spell "PNG". Loading
    // the file afterwards shows that the rest is a picture of the right size.
    EXPECT_EQ(bytes.substr(1, 3), "PNG");
    Image back = qc::LoadImageFile(file.string().c_str());
    EXPECT_EQ(back.width, 384);
    EXPECT_EQ(back.height, 216);
    qc::FreeImage(back);

    // An empty path writes nothing and is no failure.
    EXPECT_TRUE(WriteProjectThumbnail(readBack, fs::path()));

    // A regular file takes the place of the folder, so the write fails for any user, root
    // included.
    ASSERT_TRUE(::quorin::test::WriteFileBytes(dir / "bloqueio", "x"));
    testing::internal::CaptureStdout();
    EXPECT_FALSE(WriteProjectThumbnail(readBack, dir / "bloqueio" / "projeto.png"));
    const std::string log = testing::internal::GetCapturedStdout();
    // Looks for the message anywhere in the output, so other lines around it do not matter.
    EXPECT_NE(log.find("EDITOR: a miniatura do projeto nao foi gravada"), std::string::npos) << log;
    qc::FreeImage(readBack);
}

}  // namespace
}  // namespace quorin::editor
