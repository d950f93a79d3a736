// The import session's jobs on a scheduler of their own: results handed over
// in order, stale work dropped, cancelling and closing.
#include "asset_studio/import_session.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/foundation/jobs.h"
#include "tests/asset_studio/studio_fixtures.h"

namespace quorin::editor {
namespace {

namespace fs = std::filesystem;
using Kind = ImportSession::EventKind;
using Stage = ImportSession::Stage;

// Drives an import session through a real scheduler and real files in a temporary folder. Open,
// Reprocess and Compile only report whether a job was accepted; its outcome comes later from Poll,
// which hands an event over once and then answers None. The public fields model, preview, report,
// sources and options are checked after the matching event has been taken. The tests cover
// reading, replacing an open that is still under way, the order of two waiting results,
// cancelling, and a close that ends the session for good.
class ImportSessionTest : public ::testing::Test {
protected:
    // The order of these three members matters. They are destroyed in reverse, so the session goes
    // before the scheduler it was given, and the folder the jobs read and write goes last.
    test::TempDir dir;
    core::jobs::Scheduler scheduler{core::jobs::SchedulerLimits{1, 2, 16, 64}};
    ImportSession session{scheduler};

    // Polls until an event arrives; kind None after the wait ran out.
    ImportSession::Event Next(double seconds = 60.0) {
        // Lives outside the lambda because Poll gives an event away: the one that ends the wait
        // must be kept. After a timeout it holds the last empty poll, hence kind None.
        ImportSession::Event event;
        test::WaitFor(
            [&] {
                event = session.Poll();
                return event.kind != Kind::None;
            },
            seconds);
        return event;
    }

    core::CompileRequest Request(const fs::path& source, const std::string& name) {
        core::CompileRequest r;
        r.sources = {source};
        r.name = name;
        r.libraryFolder = dir.Path() / "biblioteca";
        return r;
    }
};

TEST_F(ImportSessionTest, ASourceIsReadAndPreviewedThenHandedOver) {
    EXPECT_EQ(session.Poll().kind, Kind::None);
    const fs::path box = test::WriteBox(dir.Path(), "caixa");
    ASSERT_TRUE(session.Open({box}, ImportSession::DefaultOptions()));
    const ImportSession::Event event = Next();
    ASSERT_EQ(event.kind, Kind::PreviewReady) << event.message;
    EXPECT_EQ(session.Busy(), Stage::Idle);
    EXPECT_EQ(session.Label(), "");
    ASSERT_TRUE(session.model);
    // A box has 6 faces of 2 triangles, so 12 here and in the report.
    EXPECT_EQ(session.model->Triangles(), 12);
    EXPECT_FALSE(session.preview.meshes.empty());
    EXPECT_EQ(session.report.sourceTriangles, 12);
    EXPECT_EQ(session.sources, std::vector<fs::path>{box});
    EXPECT_EQ(session.Poll().kind, Kind::None);

    // Processing again with other options keeps the model.
    core::ProcessOptions options = ImportSession::DefaultOptions();
    // Any value that differs from the defaults would do; finding it in session.options afterwards
    // shows that the session took over the options of this call.
    options.textureBudget = 512;
    ASSERT_TRUE(session.Reprocess(options));
    EXPECT_EQ(Next().kind, Kind::PreviewReady);
    EXPECT_EQ(session.options.textureBudget, 512);
    EXPECT_TRUE(session.model);
}

TEST_F(ImportSessionTest, ImagesMissingFilesAndModelsWithoutMeshes) {
    test::WriteFileBytes(dir.Path() / "foto.png", test::SolidPng(4, 4, 1, 2, 3, 255));
    ASSERT_TRUE(session.Open({dir.Path() / "foto.png"}, ImportSession::DefaultOptions()));
    ImportSession::Event event = Next();
    EXPECT_EQ(event.kind, Kind::SourceWithoutMeshes);
    ASSERT_TRUE(session.model);
    EXPECT_TRUE(session.preview.meshes.empty());
    // A model is present here, yet without meshes there is nothing to process: the call is refused
    // and the source stage stays Idle.
    EXPECT_FALSE(session.Reprocess(ImportSession::DefaultOptions()));
    EXPECT_EQ(session.SourceStage(), Stage::Idle);

    ASSERT_TRUE(session.Open({dir.Path() / "nao-existe.obj"}, ImportSession::DefaultOptions()));
    event = Next();
    EXPECT_EQ(event.kind, Kind::SourceFailed);
    EXPECT_FALSE(event.message.empty());
    // The image's model was still set before this open, so a failed read also clears what an
    // earlier source left.
    EXPECT_FALSE(session.model);
}

TEST_F(ImportSessionTest, OnlyTheLatestOpenPublishes) {
    const fs::path first = test::WriteBox(dir.Path() / "a", "primeira", 1, 1, 1);
    // Another folder, name and size than the first box, so the model's name tells which of the two
    // reads was published.
    const fs::path second = test::WriteBox(dir.Path() / "b", "segunda", 3, 3, 3);
    ASSERT_TRUE(session.Open({first}, ImportSession::DefaultOptions()));
    ASSERT_TRUE(session.Open({second}, ImportSession::DefaultOptions()));
    ASSERT_EQ(Next().kind, Kind::PreviewReady);
    ASSERT_TRUE(session.model);
    EXPECT_EQ(session.model->name, "segunda.obj");
    // Nothing of the first read arrives later.
    EXPECT_EQ(Next(0.5).kind, Kind::None);
}

TEST_F(ImportSessionTest, CompileResultsComeBeforeSourceResults) {
    const fs::path box = test::WriteBox(dir.Path(), "caixa");
    // Both computation workers wait until the first checks are done, so the
    // compile is still under way when they run.
    std::atomic<bool> hold{true};
    core::jobs::JobOwner blocker;
    // One blocker per computation worker. If the scheduler's worker count grows, this loop must
    // grow with it, or the compile could finish before the checks on Busy and Label.
    for (int i = 0; i < 2; ++i) {
        scheduler.Submit(core::jobs::Queue::Compute, blocker, 9, [&hold](const auto&) {
            while (hold.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    }
    ASSERT_TRUE(session.Compile(Request(box, "Caixa")));
    EXPECT_EQ(session.Busy(), Stage::Compiling);
    EXPECT_EQ(session.Label(), "Importando");
    EXPECT_FALSE(session.Compile(Request(box, "Outra")));  // one at a time
    hold = false;
    ASSERT_TRUE(session.Open({box}, ImportSession::DefaultOptions()));
    // Wait until both results wait in the shared record, then take them.
    ASSERT_TRUE(test::WaitFor([&] {
        // The jobs fill this record from worker threads, so it is read under its mutex. Polling
        // here instead would take one result before the other had arrived, and the order would go
        // untested.
        std::lock_guard<std::mutex> lock(session.shared->mutex);
        return session.shared->compileEvent != Kind::None &&
               session.shared->sourceEvent != Kind::None;
    }));
    const ImportSession::Event compiled = session.Poll();
    ASSERT_EQ(compiled.kind, Kind::Compiled) << compiled.message;
    EXPECT_EQ(compiled.result.id, "caixa");
    EXPECT_TRUE(fs::exists(compiled.result.manifestPath));
    EXPECT_EQ(session.Poll().kind, Kind::PreviewReady);
    EXPECT_EQ(session.Poll().kind, Kind::None);
    EXPECT_EQ(session.CompileFraction(), 0.0f);

    ASSERT_TRUE(session.Compile(Request(dir.Path() / "sumiu.obj", "Sumiu")));
    const ImportSession::Event failed = Next();
    EXPECT_EQ(failed.kind, Kind::CompileFailed);
    EXPECT_FALSE(failed.message.empty());
}

TEST_F(ImportSessionTest, CancelDropsACompileAndCloseWaitsForIt) {
    const fs::path box = test::WriteBox(dir.Path(), "caixa");
    ASSERT_TRUE(session.Compile(Request(box, "Caixa")));
    // The session is idle at once, and the full second of polling below shows that the dropped
    // compile reports nothing later.
    session.Cancel();
    EXPECT_EQ(session.Busy(), Stage::Idle);
    EXPECT_EQ(session.CompileFraction(), 0.0f);
    EXPECT_EQ(Next(1.0).kind, Kind::None);

    // Close returns only after a running compile finished: the package is whole.
    ASSERT_TRUE(session.Compile(Request(box, "Segunda")));
    // Label and fraction still at their starting values would mean that the job may only be
    // queued. Waiting for either to change makes Close meet a compile that has begun.
    ASSERT_TRUE(test::WaitFor(
        [&] { return session.Label() != "Importando" || session.CompileFraction() > 0.0f; }));
    session.Close();
    EXPECT_TRUE(session.closed);
    const fs::path manifest = dir.Path() / "biblioteca" / "segunda" / "asset.quorin";
    ASSERT_TRUE(fs::exists(manifest));
    EXPECT_GT(fs::file_size(manifest), 0u);
    EXPECT_TRUE(fs::exists(manifest.parent_path() / "fonte" / "caixa.obj"));
    // The package is on disk, but its Compiled event is no longer handed over once the session is
    // closed.
    EXPECT_EQ(session.Poll().kind, Kind::None);
    session.Close();  // a second close does nothing
    EXPECT_FALSE(session.Open({box}, ImportSession::DefaultOptions()));
    EXPECT_FALSE(session.Compile(Request(box, "Depois")));
    EXPECT_FALSE(session.Reprocess(ImportSession::DefaultOptions()));
    EXPECT_EQ(session.Busy(), Stage::Idle);
}

}  // namespace
}  // namespace quorin::editor
