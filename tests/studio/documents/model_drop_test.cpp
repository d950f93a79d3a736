// Model files dropped on the world editor's view start one background import
// through the authoring service, or say why they could not.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "authoring/service/core/authoring_service.h"
#include "core/foundation/jobs.h"
#include "core/platform/project.h"
#include "core/scene/scene_file.h"
#include "core/world/world.h"
#include "core/world/world_runtime.h"
#include "studio/map_editor.h"
#include "studio/shell/host.h"
#include "tests/support/test_support.h"
#include "ui/ui.h"

namespace quorin::editor {
namespace {

namespace qc = quorin::core;

// Drops files on the editor's view and follows the import to its end, with a real authoring
// service and world in a temporary project. Drop runs one editor frame with the given files, which
// starts a job in importJobs or puts a refusal in the status. The job advances only as the test
// keeps calling the service's Frame and the editor's Update.
class ModelDropTest : public ::testing::Test {
protected:
    ModelDropTest()
        : world(Paths()), runtime(world, scheduler), host(editor, world, project, {}, {}, {}, {}) {
        project.paths.root = dir.Path();
        world.document.Reset(qc::BlankScene("Novo mundo", 64.0f, 64.0f, false));
        service = std::make_unique<authoring::AuthoringService>(world, host);
        editor.authoring = service.get();
        editor.viewportRect = Rectangle{0.0f, 0.0f, 800.0f, 600.0f};
        ui.scale = 1.0f;
    }
    ~ModelDropTest() override {
        // The service was made over the world and the host, so it goes first, while both still
        // exist; the runtime is released after it.
        service.reset();
        runtime.Release();
    }
    qc::ProjectPaths Paths() {
        qc::ProjectPaths paths;
        paths.root = dir.Path();
        return paths;
    }
    void Drop(std::vector<std::string> files) {
        EditorInput in;
        // The middle of the 800 by 600 view set in the constructor, so the drop lands on the view.
        // An empty file list makes this an ordinary frame.
        in.mouse = {400.0f, 300.0f};
        in.droppedFiles = std::move(files);
        editor.Update(world, ui, 0.016f, &in);
    }

    test::TempDir dir;
    qc::jobs::Scheduler scheduler{qc::jobs::SchedulerLimits{1, 1, 64, 64}};
    qc::World world;
    qc::WorldRuntime runtime;
    qc::ProjectContext project;
    MapEditor editor;
    EditorAuthoringHost host;
    std::unique_ptr<authoring::AuthoringService> service;
    UI ui;
};

TEST_F(ModelDropTest, ADroppedModelStartsOneImportAndAMissingOneIsRefused) {
    const std::filesystem::path model = dir.Path() / "fora" / "CADEIRA.OBJ";
    // A closed tetrahedron of four vertices and four faces, the smallest solid a model can hold.
    ASSERT_TRUE(test::WriteFileBytes(
        model, "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4\n"));
    Drop({qc::NarrowFilePath(model)});
    EXPECT_EQ(editor.status,
              "Importando em segundo plano (1 arquivo): o andamento fica no canto da vista, e os "
              "assets entram na Biblioteca ao terminar.");
    EXPECT_EQ(editor.importJobs.size(), 1u);

    const std::filesystem::path missing = dir.Path() / "sumiu.glb";
    Drop({qc::NarrowFilePath(missing)});
    EXPECT_EQ(editor.status,
              "Importação recusada: O caminho " + qc::NarrowFilePath(missing) + " nao existe.");
    // Still the first import: the refused file added no job and did not disturb the running one.
    EXPECT_EQ(editor.importJobs.size(), 1u);
    // The next frames follow the job until it ends.
    for (int i = 0; i < 3000 && !editor.importJobs.empty(); ++i) {
        service->Frame();
        Drop({});
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(editor.importJobs.empty());
    EXPECT_EQ(editor.status,
              "Importado na Biblioteca (pasta importados): cadeira. Para colocar, clique no asset "
              "em Conteúdo e depois no terreno.");
}

}  // namespace
}  // namespace quorin::editor
