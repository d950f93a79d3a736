#include "core/partition/world_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/ordinary_user.h"
#include "tests/support/test_support.h"

namespace quorin::core::partition {
namespace {

namespace fs = std::filesystem;
using quorin::test::ReadFileBytes;
using quorin::test::TempDir;
using quorin::test::WriteFileBytes;

WorldStore Created(const fs::path& folder, NewWorld spec = {}) {
    WorldStore store;
    const Error e = CreateWorld(folder, spec, store);
    EXPECT_EQ(e.code, 0) << e.message;
    return store;
}

CellData Cell(const WorldStore& store, CellKey key, float height) {
    return FlatCell(key, store.features.shell, height, store.manifest.minHeight,
                    store.manifest.maxHeight, store.manifest.nextId);
}

float FirstHeight(const CellData& cell) { return cell.scene.terrain.heights[0]; }

TEST(WorldStore, CreateWritesTheThreeFilesAndOpensBack) {
    TempDir dir;
    const fs::path folder = dir / "mundo";
    fs::create_directories(folder);  // an existing empty folder is accepted
    WorldStore store = Created(folder);
    EXPECT_TRUE(fs::exists(folder / "world.qrnworld"));
    EXPECT_TRUE(fs::exists(folder / "world.scene"));
    EXPECT_TRUE(fs::exists(folder / "world.features"));
    EXPECT_FALSE(fs::exists(folder / "cells"));
    EXPECT_EQ(store.manifest.id.size(), 16u);
    EXPECT_EQ(store.manifest.generators.size(), 4u);

    CellData cell;
    EXPECT_EQ(LoadCell(store, CellKey{0, 0}, cell).status, CellRead::Absent);

    WorldStore opened;
    RecoveryReport report;
    const Error e = OpenWorld(folder, opened, report);
    ASSERT_EQ(e.code, 0) << e.message;
    EXPECT_EQ(opened.manifest, store.manifest);
    EXPECT_TRUE(opened.features == store.features);

    // Same name and folder give the same id.
    fs::remove_all(folder);
    EXPECT_EQ(Created(folder).manifest.id, store.manifest.id);

    // A folder with anything in it is refused and nothing is written.
    const fs::path busy = dir / "ocupada";
    fs::create_directories(busy);
    ASSERT_TRUE(WriteFileBytes(busy / "nota.txt", "x"));
    WorldStore untouched;
    const Error refused = CreateWorld(busy, NewWorld{}, untouched);
    EXPECT_EQ(refused.code, 5);
    EXPECT_EQ(refused.message, "a pasta " + busy.string() + " ja existe e nao esta vazia");
    EXPECT_FALSE(fs::exists(busy / "world.qrnworld"));

    NewWorld bad;
    bad.minX = 3;  // min above max
    EXPECT_EQ(CreateWorld(dir / "ruim", bad, untouched).code, 5);
}

TEST(WorldStore, OpenFailuresLeaveTheStore) {
    TempDir dir;
    const WorldStore original = Created(dir / "mundo");
    WorldStore store = original;

    RecoveryReport report;
    Error e = OpenWorld(dir / "vazio", store, report);
    EXPECT_EQ(e.code, 1);
    EXPECT_EQ(e.message, "o arquivo world.qrnworld do mundo nao existe");
    EXPECT_EQ(store.manifest, original.manifest);

    // Exactly 16 MiB is read (and then refused by the manifest reader); one byte more is not.
    const fs::path big = dir / "grande";
    fs::create_directories(big);
    ASSERT_TRUE(WriteFileBytes(big / "world.qrnworld", std::string(16u * 1024u * 1024u, 'x')));
    e = OpenWorld(big, store, report);
    EXPECT_EQ(e.code, 5);
    EXPECT_NE(e.message, "o arquivo world.qrnworld do mundo passa de 16 MiB");
    ASSERT_TRUE(WriteFileBytes(big / "world.qrnworld", std::string(16u * 1024u * 1024u + 1u, 'x')));
    e = OpenWorld(big, store, report);
    EXPECT_EQ(e.code, 5);
    EXPECT_EQ(e.message, "o arquivo world.qrnworld do mundo passa de 16 MiB");

    // Unreadable features, and features that break the manifest's rules, are refused.
    ASSERT_TRUE(WriteFileBytes(dir / "mundo" / "world.features", "QUORIN_WORLD_FEATURES_1\n"));
    e = OpenWorld(dir / "mundo", store, report);
    EXPECT_EQ(e.code, 5);
    EXPECT_EQ(e.message, "world.features ilegivel");
    WorldFeatures withJoint = original.features;
    SceneJoint joint;
    joint.id = 5;  // the world's next id is still 1
    joint.a = 1;
    withJoint.joints.push_back(joint);
    ASSERT_TRUE(WriteFileBytes(dir / "mundo" / "world.features", FeaturesText(withJoint)));
    e = OpenWorld(dir / "mundo", store, report);
    EXPECT_EQ(e.code, 5);
    EXPECT_EQ(e.message,
              "as features do mundo nao passam: a junta 5 tem id repetido ou forma invalida");
    EXPECT_EQ(store.manifest, original.manifest);
}

#ifndef _WIN32
// Files of a world that a sudo run left (root's, mode 0600, or a folder of
// mode 0700) are intact: the world's reader says that they could not be read
// and why, never that they are missing, and leaves them as they were.
TEST(WorldStore, WhatTheUserMayNotReadIsSaidNotCalledMissing) {
    quorin::test::UserFolder place;
    NewWorld spec;
    spec.maxX = 1;
    std::string cellBytes;
    for (const char* name : {"celula", "pasta", "manifesto", "fechado", "legivel"}) {
        WorldStore store = Created(place / name, spec);
        const CellData cell = Cell(store, CellKey{0, 0}, 5.0f);
        ASSERT_EQ(SaveWorld(store, {&cell}, false, 1, 1).code, 0);
        cellBytes = ReadFileBytes(store.paths.Cell(CellKey{0, 0}));
    }
    quorin::test::HandToOrdinaryUser(place.Path());
    const WorldPaths locked{place / "celula"};
    quorin::test::MakeUnreadableToOrdinaryUser(locked.Cell(CellKey{0, 0}));
    quorin::test::MakeUnreadableToOrdinaryUser(place / "pasta" / "cells");
    quorin::test::MakeUnreadableToOrdinaryUser(place / "manifesto" / "world.qrnworld");
    quorin::test::MakeUnreadableToOrdinaryUser(place / "fechado");

    quorin::test::RunAsOrdinaryUser([&] {
        for (const char* name : {"celula", "pasta"}) {
            WorldStore store;
            RecoveryReport report;
            ASSERT_EQ(OpenWorld(place / name, store, report).code, 0) << name;
            CellData read;
            const CellLoad load = LoadCell(store, CellKey{0, 0}, read);
            EXPECT_EQ(load.status, CellRead::Failed) << name;
            EXPECT_EQ(load.message, "a celula 0_0 nao pode ser lida: sem permissão de leitura")
                << name;
            // Found before any cell is shown, wherever it lies.
            EXPECT_EQ(UnreadableCell(store), load.message) << name;
        }
        WorldStore readable;
        RecoveryReport report;
        ASSERT_EQ(OpenWorld(place / "legivel", readable, report).code, 0);
        EXPECT_EQ(UnreadableCell(readable), "");
        for (const char* name : {"manifesto", "fechado"}) {
            WorldStore store;
            RecoveryReport report;
            const Error e = OpenWorld(place / name, store, report);
            EXPECT_EQ(e.code, 5) << name;
            EXPECT_EQ(e.message,
                      "o arquivo world.qrnworld do mundo nao pode ser lido: sem permissão de "
                      "leitura")
                << name;
        }
    });
    if (!quorin::test::TheOrdinaryUser().switches) return;  // root alone reads them back
    EXPECT_EQ(ReadFileBytes(locked.Cell(CellKey{0, 0})), cellBytes);
    EXPECT_EQ(ReadFileBytes(place / "pasta" / "cells" / "0_0.scene"), cellBytes);
}
#endif

TEST(WorldStore, SaveAndLoadCells) {
    TempDir dir;
    NewWorld spec;
    spec.maxX = 5;
    WorldStore store = Created(dir / "mundo", spec);
    const CellData a = Cell(store, CellKey{0, 0}, 5.0f);
    const CellData b = Cell(store, CellKey{5, -1}, 7.0f);

    Error e = SaveWorld(store, {&a}, false, 40, 1);
    ASSERT_EQ(e.code, 0) << e.message;
    e = SaveWorld(store, {&b}, true, 3, 2);
    ASSERT_EQ(e.code, 0) << e.message;
    EXPECT_EQ(store.manifest.nextId, 40);
    EXPECT_EQ(store.manifest.revision, 2u);
    ASSERT_EQ(store.manifest.cells.size(), 2u);
    EXPECT_EQ(store.manifest.cells[0].key, (CellKey{5, -1}));
    EXPECT_EQ(store.manifest.cells[1].revision, 1u);

    CellData read;
    CellLoad load = LoadCell(store, CellKey{5, -1}, read);
    EXPECT_EQ(load.status, CellRead::Loaded);
    EXPECT_FALSE(load.fromRecovery);
    EXPECT_EQ(FirstHeight(read), 7.0f);
    load = LoadCell(store, CellKey{9, 0}, read);
    EXPECT_EQ(load.status, CellRead::Absent);
    EXPECT_EQ(load.message, "");

    // An empty save only moves the revision.
    ASSERT_EQ(SaveWorld(store, {}, false, 0, 3).code, 0);
    WorldStore opened;
    RecoveryReport report;
    ASSERT_EQ(OpenWorld(dir / "mundo", opened, report).code, 0);
    EXPECT_EQ(opened.manifest.revision, 3u);
    EXPECT_EQ(opened.manifest.cells.size(), 2u);

    // One cell outside the world refuses the whole save, writing nothing.
    const CellData inside = Cell(store, CellKey{1, 1}, 1.0f);
    const CellData outside = Cell(store, CellKey{6, 0}, 1.0f);
    e = SaveWorld(store, {&inside, &outside}, false, 0, 4);
    EXPECT_EQ(e.code, 8);
    EXPECT_EQ(e.message, "a celula 6_0 esta fora do mundo");
    EXPECT_FALSE(fs::exists(store.paths.Cell(CellKey{1, 1})));
    EXPECT_EQ(store.manifest.revision, 3u);

    // A damaged saved file fails to load.
    ASSERT_TRUE(WriteFileBytes(store.paths.Cell(CellKey{0, 0}), "lixo"));
    load = LoadCell(store, CellKey{0, 0}, read);
    EXPECT_EQ(load.status, CellRead::Failed);
    EXPECT_FALSE(load.message.empty());
}

TEST(WorldStore, FailedSaveKeepsStoreAndCopiesAndOpenFinishesACommittedOne) {
    TempDir dir;
    WorldStore store = Created(dir / "mundo");
    const CellData edited = Cell(store, CellKey{0, 0}, 2.0f);
    ASSERT_EQ(EvictToRecovery(store, edited).code, 0);

    // Staging fails: nothing changes and the unsaved copy stays.
    InjectJournalFailure(1, 0);
    Error e = SaveWorld(store, {&edited}, false, 0, 1);
    InjectJournalFailure(0, 0);
    EXPECT_NE(e.code, 0);
    EXPECT_EQ(store.manifest.revision, 0u);
    EXPECT_TRUE(fs::exists(store.paths.Recovery(CellKey{0, 0})));

    // Moving into place fails after the commit record: opening finishes the save.
    InjectJournalFailure(3, 0);
    e = SaveWorld(store, {&edited}, false, 0, 1);
    InjectJournalFailure(0, 0);
    EXPECT_NE(e.code, 0);
    EXPECT_TRUE(fs::exists(store.paths.Recovery(CellKey{0, 0})));
    WorldStore opened;
    RecoveryReport report;
    ASSERT_EQ(OpenWorld(dir / "mundo", opened, report).code, 0);
    EXPECT_EQ(report.finished, 1);
    EXPECT_EQ(opened.manifest.revision, 1u);
    CellData read;
    const CellLoad load = LoadCell(opened, CellKey{0, 0}, read);
    EXPECT_EQ(load.status, CellRead::Loaded);
    EXPECT_EQ(FirstHeight(read), 2.0f);
}

TEST(WorldStore, SaveRefusesACellTheReaderWouldRefuse) {
    TempDir dir;
    WorldStore store = Created(dir / "mundo");
    const CellData good = Cell(store, CellKey{0, 0}, 2.0f);
    ASSERT_EQ(SaveWorld(store, {&good}, false, 0, 1).code, 0);
    const std::string manifestBefore = ReadFileBytes(store.paths.Manifest());
    const std::string cellBefore = ReadFileBytes(dir / "mundo" / "cells" / "0_0.scene");

    // Weights without layers write a text that no longer reads back.
    CellData broken = Cell(store, CellKey{0, 0}, 3.0f);
    broken.scene.terrain.layers.clear();
    broken.scene.terrain.weights.Edit().assign(static_cast<std::size_t>(CellSamples) * CellSamples,
                                               {1.0f, 0.0f, 0.0f, 0.0f});
    const Error e = SaveWorld(store, {&broken}, false, 0, 2);
    EXPECT_EQ(e.code, 5);
    EXPECT_EQ(e.subject, "cells/0_0.scene");
    EXPECT_EQ(
        e.message.rfind("a celula 0_0 nao foi salva porque nao poderia ser lida de volta: ", 0), 0u)
        << e.message;
    EXPECT_EQ(store.manifest.revision, 1u);
    EXPECT_EQ(ReadFileBytes(store.paths.Manifest()), manifestBefore);
    EXPECT_EQ(ReadFileBytes(dir / "mundo" / "cells" / "0_0.scene"), cellBefore);
}

TEST(WorldStore, RecoveryCopies) {
    TempDir dir;
    WorldStore store = Created(dir / "mundo");
    const CellData saved = Cell(store, CellKey{0, 0}, 1.0f);
    ASSERT_EQ(SaveWorld(store, {&saved}, false, 0, 1).code, 0);

    // Unsaved work made after the save wins, with or without a saved file.
    const CellData edited = Cell(store, CellKey{0, 0}, 2.0f);
    const CellData fresh = Cell(store, CellKey{1, 0}, 3.0f);
    ASSERT_EQ(EvictToRecovery(store, edited).code, 0);
    ASSERT_EQ(EvictToRecovery(store, fresh).code, 0);
    CellData read;
    CellLoad load = LoadCell(store, CellKey{0, 0}, read);
    EXPECT_EQ(load.status, CellRead::Loaded);
    EXPECT_TRUE(load.fromRecovery);
    EXPECT_EQ(FirstHeight(read), 2.0f);
    load = LoadCell(store, CellKey{1, 0}, read);
    EXPECT_TRUE(load.fromRecovery);
    EXPECT_EQ(FirstHeight(read), 3.0f);

    // A damaged copy gives way to the saved file, or to nothing, with a note.
    ASSERT_TRUE(WriteFileBytes(store.paths.Recovery(CellKey{-1, 0}), "lixo"));
    load = LoadCell(store, CellKey{-1, 0}, read);
    EXPECT_EQ(load.status, CellRead::Absent);
    EXPECT_EQ(load.message.rfind("copia de recuperacao ilegivel (", 0), 0u);
    EXPECT_NE(load.message.find("); usando a gravada"), std::string::npos);

    // Saving a cell removes its copy and keeps the others.
    const std::string staleCopy = ReadFileBytes(store.paths.Recovery(CellKey{0, 0}));
    const fs::path staleBase =
        fs::path(store.paths.Recovery(CellKey{0, 0})).replace_extension(".base");
    const std::string staleBaseText = ReadFileBytes(staleBase);
    const CellData newer = Cell(store, CellKey{0, 0}, 4.0f);
    ASSERT_EQ(SaveWorld(store, {&newer}, false, 0, 2).code, 0);
    EXPECT_FALSE(fs::exists(store.paths.Recovery(CellKey{0, 0})));
    EXPECT_TRUE(fs::exists(store.paths.Recovery(CellKey{1, 0})));

    // A stop between the commit and the removal leaves the older copy behind:
    // the newer saved cell must still win over it.
    ASSERT_TRUE(WriteFileBytes(store.paths.Recovery(CellKey{0, 0}), staleCopy));
    ASSERT_TRUE(WriteFileBytes(staleBase, staleBaseText));
    load = LoadCell(store, CellKey{0, 0}, read);
    EXPECT_EQ(load.status, CellRead::Loaded);
    EXPECT_FALSE(load.fromRecovery);
    EXPECT_EQ(FirstHeight(read), 4.0f);

    // A copy made after that save is newer work and wins again.
    const CellData later = Cell(store, CellKey{0, 0}, 6.0f);
    ASSERT_EQ(EvictToRecovery(store, later).code, 0);
    load = LoadCell(store, CellKey{0, 0}, read);
    EXPECT_TRUE(load.fromRecovery);
    EXPECT_EQ(FirstHeight(read), 6.0f);

    DiscardRecovery(store);
    EXPECT_FALSE(fs::exists(store.paths.RecoveryDir()));
    load = LoadCell(store, CellKey{0, 0}, read);
    EXPECT_FALSE(load.fromRecovery);
    EXPECT_EQ(FirstHeight(read), 4.0f);
    DiscardRecovery(store);  // nothing left: still quiet
}

TEST(WorldStore, ACleanCopyStandsInForADamagedSavedCellWhateverItsBase) {
    TempDir dir;
    WorldStore store = Created(dir / "mundo");
    const CellKey key{0, 0};
    const CellData first = Cell(store, key, 1.0f);
    ASSERT_EQ(SaveWorld(store, {&first}, false, 0, 1).code, 0);
    const CellData copy = Cell(store, key, 5.0f);
    ASSERT_EQ(EvictToRecovery(store, copy).code, 0);
    const CellData newer = Cell(store, key, 7.0f);
    ASSERT_EQ(SaveWorld(store, {&newer}, false, 0, 2).code, 0);
    // A stop before the copies were removed, then the saved cell damaged.
    ASSERT_EQ(EvictToRecovery(store, copy).code, 0);
    ASSERT_TRUE(WriteFileBytes(store.paths.Cell(key), "lixo"));
    const fs::path base = fs::path(store.paths.Recovery(key)).replace_extension(".base");

    struct Case {
        const char* base;  // null: no base beside the copy
        bool savedTriedFirst;
    };
    // Older than the saved cell, as new as it, or none at all: the copy is the
    // only readable text left, so it loads in every case.
    for (const Case& c : {Case{"1\n", true}, Case{"2\n", false}, Case{nullptr, false}}) {
        SCOPED_TRACE(c.base ? c.base : "sem base");
        if (c.base) {
            ASSERT_TRUE(WriteFileBytes(base, c.base));
        } else {
            fs::remove(base);
        }
        CellData read;
        const CellLoad load = LoadCell(store, key, read);
        EXPECT_EQ(load.status, CellRead::Loaded);
        EXPECT_TRUE(load.fromRecovery);
        EXPECT_EQ(FirstHeight(read), 5.0f);
        if (c.savedTriedFirst) {
            EXPECT_EQ(load.message,
                      "celula gravada ilegivel (a celula 0_0 tem 4 bytes; o manifesto diz " +
                          std::to_string(store.manifest.Find(key)->bytes) +
                          "); usando a copia de recuperacao");
        } else {
            EXPECT_EQ(load.message, "");
        }
    }

    // Both damaged: the load fails and says why for each.
    ASSERT_TRUE(WriteFileBytes(store.paths.Recovery(key), "lixo"));
    ASSERT_TRUE(WriteFileBytes(base, "1\n"));
    CellData read;
    const CellLoad load = LoadCell(store, key, read);
    EXPECT_EQ(load.status, CellRead::Failed);
    EXPECT_FALSE(load.fromRecovery);
    EXPECT_TRUE(load.message.starts_with("copia de recuperacao ilegivel (")) << load.message;
    EXPECT_TRUE(
        load.message.ends_with("); usando a gravada; a celula 0_0 tem 4 bytes; o "
                               "manifesto diz " +
                               std::to_string(store.manifest.Find(key)->bytes)))
        << load.message;
}

}  // namespace
}  // namespace quorin::core::partition
