// Backup copies and recovery checkpoints beside a map: copy names, labels,
// numbering within one second, the ten kept copies (never the one just made,
// never a set-aside checkpoint, never a foreign file), shelving, inspection
// with its age texts, and the marks naming a checkpoint's editor. The clock
// that names copies is injected.

#include "studio/documents/backups.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "core/foundation/durable_write.h"
#include "core/foundation/path_text.h"
#include "core/scene/scene_file.h"
#include "core/scene/scene_format.h"
#include "tests/support/test_support.h"

namespace quorin::editor {
namespace {

namespace fs = std::filesystem;
namespace qc = quorin::core;

std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> Names(const std::vector<fs::path>& list) {
    std::vector<std::string> names;
    for (const fs::path& p : list) names.push_back(p.filename().string());
    return names;
}

// Seconds since the epoch of a local date and time.
std::time_t Local(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    return std::mktime(&t);
}

class BackupsTest : public ::testing::Test {
protected:
    BackupsTest() {
        map = dir / "mapas" / "ilha.scene";
        UseBackupClock([this] { return now; });
    }
    ~BackupsTest() override {
        UseBackupClock(nullptr);
        UseEditorLiveness(nullptr);
        UseThisEditor(nullptr);
        UseFolderSync(nullptr);
    }
    // Saves `text` over the map the way a save does: backup first.
    bool SaveText(const std::string& text, std::string& error) {
        const bool ok = BackupBeforeSave(map, text, error);
        EXPECT_TRUE(test::WriteFileBytes(map, text));
        return ok;
    }
    test::TempDir dir;
    fs::path map;
    std::time_t now = Local(2026, 1, 31, 23, 59, 59);
};

TEST_F(BackupsTest, PathsOfTheCopiesOfAMap) {
    EXPECT_EQ(RecoveryPath(map), dir / "mapas" / "recuperacao" / "ilha.scene");
    EXPECT_EQ(BackupDirectory(map), dir / "mapas" / "copias" / "ilha");
    EXPECT_NE(BackupDirectory(dir / "a.scene"), BackupDirectory(dir / "a.old.scene"));
}

TEST_F(BackupsTest, LabelsAndKindsOfCopyNames) {
    struct Case {
        const char* name;
        const char* label;
        bool shelved;
    } cases[] = {
        {"20260131-235959-00.scene", "31/01/2026 23:59:59", false},
        {"20260131-235959-01-recuperacao.scene", "31/01/2026 23:59:59 (2)", true},
        {"20260131-235959-02.scene", "31/01/2026 23:59:59 (3)", false},
        {"20260131-235959.scene", "20260131-235959.scene", false},
        {"20260131-235959-00.scene.txt", "20260131-235959-00.scene.txt", false},
        {"20260131-235959-0a.scene", "20260131-235959-0a.scene", false},
        {"20260131x235959-00.scene", "20260131x235959-00.scene", false},
        {"20260131-235959-00-recuperaxao.scene", "20260131-235959-00-recuperaxao.scene", false},
        {"notas.txt", "notas.txt", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BackupLabel(fs::path("x") / c.name), c.label) << c.name;
        EXPECT_EQ(ShelvedRecovery(c.name), c.shelved) << c.name;
    }
}

TEST_F(BackupsTest, AgeTextsOfACheckpoint) {
    struct Case {
        double seconds;
        const char* text;
    } cases[] = {{-5, "há menos de um minuto"},
                 {59, "há menos de um minuto"},
                 {60, "há 1 minuto"},
                 {120, "há 2 minutos"},
                 {3599, "há 59 minutos"},
                 {3600, "há 1 hora"},
                 {47 * 3600 + 59 * 60, "há 47 horas"},
                 {48 * 3600, "há 2 dias"},
                 {10 * 86400 + 5, "há 10 dias"}};
    for (const Case& c : cases) EXPECT_EQ(RecoveryAgeText(c.seconds, true), c.text) << c.seconds;
    EXPECT_EQ(RecoveryAgeText(0, false), "de uma sessão anterior");
}

TEST_F(BackupsTest, ASaveCopiesThePreviousFileOnlyWhenItMatters) {
    std::string error;
    EXPECT_TRUE(SaveText("um", error));  // no file yet: nothing to keep
    EXPECT_TRUE(Backups(map).empty());
    EXPECT_TRUE(BackupBeforeSave(map, "um", error));  // the same text: no copy
    EXPECT_TRUE(Backups(map).empty());
    EXPECT_TRUE(SaveText("dois", error));
    ASSERT_EQ(Names(Backups(map)), std::vector<std::string>{"20260131-235959-00.scene"});
    EXPECT_EQ(Read(Backups(map).front()), "um");
    // The file changed back by hand to what the newest copy holds: no second copy.
    ASSERT_TRUE(test::WriteFileBytes(map, "um"));
    EXPECT_TRUE(SaveText("tres", error));
    EXPECT_EQ(Backups(map).size(), 1u);
    EXPECT_TRUE(error.empty());
}

TEST_F(BackupsTest, CopiesOfOneSecondShareOneNumberingWithShelvedCheckpoints) {
    std::string error;
    ASSERT_TRUE(test::WriteFileBytes(map, "v0"));
    EXPECT_TRUE(SaveText("v1", error));
    ASSERT_TRUE(test::WriteFileBytes(RecoveryPath(map), "ponto"));
    EXPECT_TRUE(ShelveRecovery(map, error));
    EXPECT_FALSE(fs::exists(RecoveryPath(map)));
    EXPECT_TRUE(SaveText("v2", error));
    EXPECT_EQ(Names(Backups(map)), (std::vector<std::string>{"20260131-235959-02.scene",
                                                             "20260131-235959-01-recuperacao.scene",
                                                             "20260131-235959-00.scene"}));
}

TEST_F(BackupsTest, TenCopiesAreKeptBesideForeignFilesAndSetAsideCheckpoints) {
    const fs::path folder = BackupDirectory(map);
    const std::vector<std::string> foreign = {"20260101-000000.scene", "notas.txt",
                                              "20260101-000000-00.scene.bak"};
    for (const std::string& name : foreign) ASSERT_TRUE(test::WriteFileBytes(folder / name, "x"));
    fs::create_directories(folder / "20260101-000000-00.scene");  // a folder, not a copy
    ASSERT_TRUE(test::WriteFileBytes(RecoveryPath(map), "trabalho perdido"));
    std::string error;
    ASSERT_TRUE(ShelveRecovery(map, error)) << error;
    ASSERT_TRUE(test::WriteFileBytes(map, "v0"));
    for (int i = 1; i <= 12; ++i) {
        ++now;
        ASSERT_TRUE(SaveText("v" + std::to_string(i), error)) << error;
    }
    const std::vector<fs::path> list = Backups(map);
    int plain = 0, shelved = 0;
    for (const fs::path& p : list) (ShelvedRecovery(p) ? shelved : plain)++;
    EXPECT_EQ(plain, 10);
    EXPECT_EQ(shelved, 1);  // the only copy of a crashed session's work stays
    EXPECT_EQ(Read(list.front()), "v11");
    for (const std::string& name : foreign) EXPECT_TRUE(fs::exists(folder / name)) << name;
    EXPECT_TRUE(fs::is_directory(folder / "20260101-000000-00.scene"));
}

TEST_F(BackupsTest, TheCopyJustMadeSurvivesAClockSetBack) {
    std::string error;
    ASSERT_TRUE(test::WriteFileBytes(map, "v0"));
    for (int i = 1; i <= 10; ++i) {
        ++now;
        ASSERT_TRUE(SaveText("v" + std::to_string(i), error));
    }
    now -= 3600;  // the clock went back an hour
    ASSERT_TRUE(SaveText("v11", error));
    const std::vector<fs::path> list = Backups(map);
    ASSERT_EQ(list.size(), 10u);
    EXPECT_EQ(Read(list.back()), "v10") << "the copy just made sorts last and is kept";
    EXPECT_EQ(Read(list.front()), "v9");
}

TEST_F(BackupsTest, FailuresOfTheCopyAreReportedAndNothingIsLost) {
    std::string error;
    // The backups folder's place is taken by a file.
    ASSERT_TRUE(test::WriteFileBytes(map, "v0"));
    ASSERT_TRUE(test::WriteFileBytes(dir / "mapas" / "copias", "x"));
    EXPECT_FALSE(BackupBeforeSave(map, "v1", error));
    EXPECT_EQ(error.rfind("não foi possível criar a pasta ", 0), 0u) << error;
    fs::remove(dir / "mapas" / "copias");
    // 100 copies in one second.
    for (int i = 0; i < 100; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "20260131-235959-%02d.scene", i);
        ASSERT_TRUE(test::WriteFileBytes(BackupDirectory(map) / name, "c"));
    }
    error.clear();
    EXPECT_FALSE(BackupBeforeSave(map, "v1", error));
    EXPECT_EQ(error, "cópias demais no mesmo segundo; tente de novo.");
    ASSERT_TRUE(test::WriteFileBytes(RecoveryPath(map), "ponto"));
    error.clear();
    EXPECT_FALSE(ShelveRecovery(map, error));
    EXPECT_TRUE(fs::exists(RecoveryPath(map)));
}

// A backup holds bytes of its own from the moment it exists: an edit of the
// map in place never reaches it. A newest copy that is still a second name of
// the map (left by a save cut short in an older editor) gets its own bytes at
// the next save, with no second copy of the same content.
TEST_F(BackupsTest, ACopyIsAFileOfItsOwn) {
    std::string error;
    ASSERT_TRUE(test::WriteFileBytes(map, "um"));
    ASSERT_TRUE(BackupBeforeSave(map, "dois", error)) << error;
    ASSERT_EQ(Names(Backups(map)), std::vector<std::string>{"20260131-235959-00.scene"});
    const fs::path copy = Backups(map).front();
    EXPECT_FALSE(fs::equivalent(copy, map)) << "the copy is the map's own file";
    ASSERT_TRUE(test::WriteFileBytes(map, "mexido"));
    EXPECT_EQ(Read(copy), "um");

    fs::remove(copy);
    fs::create_hard_link(map, copy);
    ++now;
    EXPECT_TRUE(BackupBeforeSave(map, "tres", error)) << error;
    ASSERT_EQ(Backups(map).size(), 1u);
    EXPECT_FALSE(fs::equivalent(copy, map));
    EXPECT_EQ(Read(copy), "mexido");
    ASSERT_TRUE(test::WriteFileBytes(map, "outro"));
    EXPECT_EQ(Read(copy), "mexido");
    EXPECT_TRUE(error.empty()) << error;
}

// A map file that has another name, or is a symbolic link to one, is copied:
// an edit through that other name must not reach the copy.
TEST_F(BackupsTest, AMapReachableByAnotherNameGetsACopyOfItsOwn) {
    struct Case {
        const char* stem;
        bool symbolic;  // else a second hard name
    };
    for (const Case c : {Case{"duplo", false}, Case{"atalho", true}}) {
        const fs::path own = dir / "mapas" / (std::string(c.stem) + ".scene");
        const fs::path other = dir / "fora" / c.stem;
        ASSERT_TRUE(test::WriteFileBytes(other, "velho"));
        std::error_code ec;
        fs::create_directories(own.parent_path(), ec);
        if (c.symbolic) {
            fs::create_symlink(other, own, ec);
        } else {
            fs::create_hard_link(other, own, ec);
        }
        if (ec && c.symbolic) continue;  // a system without symbolic links for us
        ASSERT_FALSE(ec) << c.stem;
        std::string error;
        ASSERT_TRUE(BackupBeforeSave(own, "novo", error)) << error;
        ASSERT_EQ(Backups(own).size(), 1u) << c.stem;
        const fs::path copy = Backups(own).front();
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(copy))) << c.stem;
        ASSERT_TRUE(test::WriteFileBytes(other, "mexido"));
        EXPECT_EQ(Read(copy), "velho") << c.stem;
    }
}

// The temporaries the durable write leaves beside a copy when the editor is
// killed during it are removed at the next save, whether or not that save
// needs a copy; names that are not ours stay, and so does the temporary of a
// copy that an editor still running (another on the same map, or this one)
// may be writing now.
TEST_F(BackupsTest, TheNextSaveRemovesTheTemporariesOfACopyCutShort) {
    struct Case {
        std::string name;
        bool ours;
    };
    // No system gives a process this number.
    const std::string ended = "999999999";
    const std::string running = std::to_string(::getppid());
    const std::string self = std::to_string(::getpid());
    const Case cases[] = {
        {"20260131-235958-00.scene." + ended + ".tmp", true},
        {"20260131-235958-01-recuperacao.scene." + ended + "-2.tmp", true},
        {"20260131-235958-00.scene.tmp", true},  // from earlier versions
        {"20260131-235958-01-recuperacao.scene.tmp", true},
        {"20260131-235958-03.scene." + running + ".tmp", false},
        {"20260131-235958-04.scene." + self + ".tmp", false},
        {"notas.txt." + ended + ".tmp", false},
        {"notas.txt.tmp", false},
        {"20260131-235958-00.scene.tmp.tmp", false},
        {"20260131-235958-00.scene.x" + ended + ".tmp", false},
        {"x.tmp", false},
        {"20260131-235958-02.scene", false},  // a copy, kept as a copy
    };
    for (const bool copyNeeded : {false, true}) {
        for (const Case& c : cases) {
            ASSERT_TRUE(test::WriteFileBytes(BackupDirectory(map) / c.name, "resto"));
        }
        ASSERT_TRUE(test::WriteFileBytes(map, "um"));
        std::string error;
        EXPECT_TRUE(BackupBeforeSave(map, copyNeeded ? "dois" : "um", error)) << error;
        for (const Case& c : cases) {
            EXPECT_EQ(fs::exists(BackupDirectory(map) / c.name), !c.ours)
                << c.name << (copyNeeded ? " (with a copy)" : " (no copy)");
        }
        ++now;
    }
    // A leftover that is a symbolic link goes as a link.
    const fs::path outside = dir / "fora" / "alvo.txt";
    ASSERT_TRUE(test::WriteFileBytes(outside, "alvo"));
    const fs::path link = BackupDirectory(map) / "20260131-235957-00.scene.tmp";
    fs::create_symlink(outside, link);
    std::string error;
    EXPECT_TRUE(BackupBeforeSave(map, "tres", error)) << error;
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
    EXPECT_EQ(Read(outside), "alvo");
}

// The first copy creates "copias" and "copias/<stem>" and makes each new name
// durable in the folder that holds it; folders already there are not synced
// again, and a sync that fails is reported as the folder not made.
TEST_F(BackupsTest, NewBackupFoldersAreSyncedInTheirParents) {
    std::vector<fs::path> synced;
    bool syncWorks = true;
    UseFolderSync([&](const fs::path& folder) {
        synced.push_back(folder);
        return syncWorks;
    });
    std::string error;
    ASSERT_TRUE(test::WriteFileBytes(map, "um"));
    EXPECT_TRUE(BackupBeforeSave(map, "dois", error)) << error;
    EXPECT_EQ(synced, (std::vector<fs::path>{dir / "mapas", dir / "mapas" / "copias"}));
    synced.clear();
    ASSERT_TRUE(test::WriteFileBytes(map, "dois"));
    ++now;
    EXPECT_TRUE(BackupBeforeSave(map, "tres", error)) << error;
    EXPECT_TRUE(synced.empty());

    const fs::path other = dir / "mapas" / "lago.scene";
    ASSERT_TRUE(test::WriteFileBytes(other, "um"));
    syncWorks = false;
    EXPECT_FALSE(BackupBeforeSave(other, "dois", error));
    EXPECT_EQ(error, "não foi possível criar a pasta " + qc::Utf8Of(BackupDirectory(other)) + ".");
    EXPECT_EQ(synced, std::vector<fs::path>{dir / "mapas" / "copias"});
    UseFolderSync(nullptr);
}

TEST_F(BackupsTest, InspectionJudgesTheCheckpoint) {
    qc::Scene scene;
    std::string age;
    EXPECT_EQ(InspectRecovery(map, scene, age), RecoveryCheck::Absent);
    const std::string text = qc::SceneText(qc::BlankScene("Ilha", 64, 64, false));
    ASSERT_TRUE(test::WriteFileBytes(map, text));
    ASSERT_TRUE(test::WriteFileBytes(RecoveryPath(map), text));
    EXPECT_EQ(InspectRecovery(map, scene, age), RecoveryCheck::SameAsMap);
    ASSERT_TRUE(test::WriteFileBytes(RecoveryPath(map), "isto não é um mapa"));
    EXPECT_EQ(InspectRecovery(map, scene, age), RecoveryCheck::Unreadable);
    ASSERT_TRUE(
        test::WriteFileBytes(RecoveryPath(map), qc::SceneText(qc::BlankScene("Nova", 64, 64, 0))));
    fs::remove(map);  // a map that cannot be read counts as different
    now = std::time(nullptr) + 125;
    EXPECT_EQ(InspectRecovery(map, scene, age), RecoveryCheck::Recoverable);
    EXPECT_EQ(scene.name, "Nova");
    EXPECT_EQ(age, "há 2 minutos");
}

TEST_F(BackupsTest, ACheckpointMarkedByAnotherRunningEditorIsHeldElsewhere) {
    const CheckpointOwner first{100, 7}, second{200, 9};
    std::set<std::uint32_t> running = {100, 200};
    UseEditorLiveness([&](const CheckpointOwner& o) { return running.count(o.pid) > 0; });
    UseThisEditor(&first);
    std::string error;
    ASSERT_TRUE(MarkCheckpoint(map, error)) << error;
    EXPECT_FALSE(CheckpointHeldElsewhere(map));  // our own
    UseThisEditor(&second);
    EXPECT_TRUE(CheckpointHeldElsewhere(map));
    running.erase(100);  // the first editor is gone: its checkpoint is a crash's
    EXPECT_FALSE(CheckpointHeldElsewhere(map));
    ClearRecovery(map);
    EXPECT_FALSE(CheckpointHeldElsewhere(map));
}

TEST_F(BackupsTest, TheRealEditorMarkNamesThisProcess) {
    const CheckpointOwner self = ThisEditor();
    EXPECT_NE(self.pid, 0u);
    std::string error;
    ASSERT_TRUE(MarkCheckpoint(map, error));
    EXPECT_FALSE(CheckpointHeldElsewhere(map));
    // The same process id with another start time is a different process.
    const std::string stale = std::to_string(self.pid) + " " + std::to_string(self.start + 1);
    ASSERT_TRUE(test::WriteFileBytes(fs::path(RecoveryPath(map)) += ".editor", stale));
    EXPECT_FALSE(CheckpointHeldElsewhere(map));
}

}  // namespace
}  // namespace quorin::editor
