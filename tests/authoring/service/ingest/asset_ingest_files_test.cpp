// The asset ingest on real files: glTF and GLB written by glTF-Transform and
// passed by the Khronos validator (tests/core/gpu_assets/client), a ZIP of
// them, and the model import's FBX fixture, inspected, planned, compiled into
// a stage with their sources kept and published. The glTF cases skip when
// node or the client's node_modules are missing (installed by
// scripts/setup.sh).

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "authoring/service/ingest/asset_ingest.h"
#include "core/foundation/path_text.h"
#include "tests/asset_pipeline/import_fixtures.h"
#include "tests/support/test_support.h"

namespace quorin::authoring {
namespace {

namespace fs = std::filesystem;

// The outcome of making the fixtures. When skipReason is set, dir is still null, so skipReason has
// to be looked at before dir is used. A failure is a real error in making the files and leaves dir
// set.
struct Fixtures {
    std::unique_ptr<test::TempDir> dir;
    std::string skipReason;
    std::string failure;
};

// The validated fixtures, made once inside a project folder.
const Fixtures& Built() {
    // The static local runs the maker once per process, and its folder lives until the process
    // ends. Tests therefore share one project and what earlier tests published into it, which is
    // why they use different scratch folders ("a", "b", "c").
    static const Fixtures fixtures = [] {
        Fixtures f;
#ifdef _WIN32
        // node and the client run on the Linux side only.
        f.skipReason = "the glTF fixtures are made by node on Linux";
        return f;
#else
        const fs::path client = QUORIN_GLTF_CLIENT_DIR;
        const std::string node = QUORIN_NODE_PROGRAM;
        if (node.empty() || !fs::exists(node)) {
            f.skipReason = "node was not found when the build was configured";
            return f;
        }
        if (!fs::exists(client / "node_modules" / "@gltf-transform" / "cli") ||
            !fs::exists(client / "node_modules" / "gltf-validator")) {
            f.skipReason = "run scripts/setup.sh to install " + (client / "node_modules").string();
            return f;
        }
        f.dir = std::make_unique<test::TempDir>();
        const fs::path out = f.dir->Path() / "modelos";
        fs::create_directories(out);
        // The single quotes keep paths with blanks whole in the shell, and 2>&1 brings the
        // script's error output into the text shown on failure.
        const std::string command = "'" + node + "' '" +
                                    (client / "make_import_fixtures.mjs").string() + "' '" +
                                    out.string() + "' 2>&1";
        std::FILE* pipe = ::popen(command.c_str(), "r");
        if (pipe == nullptr) {
            f.failure = "could not start " + command;
            return f;
        }
        std::string output;
        char chunk[512];
        std::size_t n;
        while ((n = std::fread(chunk, 1, sizeof(chunk), pipe)) > 0) output.append(chunk, n);
        // The output is read to its end before the pipe is closed, so the script is not cut off
        // while writing, and its exit status decides between fixtures and failure.
        if (::pclose(pipe) != 0) f.failure = "make_import_fixtures.mjs failed:\n" + output;
        return f;
#endif
    }();
    return fixtures;
}

// Runs the ingest over the shared fixture project. SetUp points the paths at it, or skips or fails
// the test when the fixtures could not be made.
class IngestFiles : public ::testing::Test {
protected:
    fs::path project;
    fs::path models;
    IngestPaths paths;

    void SetUp() override {
        const Fixtures& fixtures = Built();
        // GTEST_SKIP returns from SetUp, which keeps the null dir from being dereferenced below;
        // the body of the test is then not run.
        if (!fixtures.skipReason.empty()) GTEST_SKIP() << fixtures.skipReason;
        ASSERT_TRUE(fixtures.failure.empty()) << fixtures.failure;
        project = fixtures.dir->Path();
        models = project / "modelos";
        paths = IngestPathsFor(project);
    }

    // Inspects with reading switched on (the last argument). It returns a value, so it can only
    // use EXPECT: after a failure the caller goes on with whatever the report holds, and should
    // check the model count before indexing.
    InspectReport Inspect(const std::vector<fs::path>& sources, const std::string& scratch) {
        InspectReport report;
        std::string error;
        EXPECT_TRUE(InspectSources(paths, sources, project / scratch, report, error, {}, true))
            << error;
        return report;
    }
};

// The same rigged model is refused as glTF but accepted as GLB. When both are passed, the GLB
// stands for the pair and the glTF moves to the ignored list, so its problem no longer shows up.
TEST_F(IngestFiles, RiggedModelsComeInAsGlbOnlyAndDuplicatesKeepIt) {
    InspectReport report = Inspect({models / "skin.gltf"}, "a");
    ASSERT_EQ(report.models.size(), 1u);
    EXPECT_TRUE(report.models[0].skinned);
    EXPECT_EQ(report.models[0].problems,
              (std::vector<std::string>{"personagens com rig devem ser importados em GLB ou FBX"}));
    report = Inspect({models / "skin.gltf", models / "skin.glb"}, "b");
    ASSERT_EQ(report.models.size(), 1u);
    EXPECT_EQ(report.models[0].name, "skin.glb");
    EXPECT_TRUE(report.models[0].importable);
    EXPECT_EQ(report.models[0].animations, 1);
    EXPECT_EQ(report.ignored,
              (std::vector<std::string>{"skin.gltf (o mesmo modelo entrou em GLB)"}));
}

TEST_F(IngestFiles, ATexturedGltfLooseAndZippedCompilesWithItsSourcesKept) {
    // Paths come back relative to the model, with the buffer before the images.
    EXPECT_EQ(SourceResources(models / "textured.gltf", &paths),
              (std::vector<fs::path>{"textured.bin", "cor.png", "brilho.png"}));
    const fs::path zip = project / "pacote.zip";
    ASSERT_TRUE(test::WriteFileBytes(
        zip, test::BuildZip({{"m/textured.gltf", test::ReadFileBytes(models / "textured.gltf")},
                             {"m/textured.bin", test::ReadFileBytes(models / "textured.bin")},
                             {"m/cor.png", test::ReadFileBytes(models / "cor.png")},
                             {"m/brilho.png", test::ReadFileBytes(models / "brilho.png")}})));
    // A loose model is named by its file alone, one from a ZIP by its path in the archive. The
    // selection below relies on this to tell two files called textured.gltf apart.
    const InspectReport report = Inspect({models / "textured.gltf", zip}, "c");
    ASSERT_EQ(report.models.size(), 2u);
    EXPECT_EQ(report.models[1].name, "m/textured.gltf");
    ImportRequest request;
    request.select = {{"textured.gltf", "", ""}, {"m/textured.gltf", "", ""}};
    std::vector<StagedPackage> plan;
    std::string error;
    ASSERT_TRUE(PlanImport(paths, request, report, PackagesIn(paths.library), plan, error))
        << error;
    ASSERT_EQ(plan.size(), 2u);
    // Both names lead to the id textured. The second model of the same plan gets the suffix _2,
    // although neither is in the library yet.
    EXPECT_EQ(plan[0].id, "textured");
    EXPECT_EQ(plan[1].id, "textured_2");
    ASSERT_TRUE(
        CompileStaged(request, plan, project / "estagio", {}, {}, error, false, nullptr, &paths))
        << error;
    for (const StagedPackage& p : plan) {
        EXPECT_TRUE(fs::is_regular_file(p.stagedFolder / "fonte" / "textured.bin")) << p.id;
        EXPECT_TRUE(fs::is_regular_file(p.stagedFolder / "fonte" / "cor.png")) << p.id;
        EXPECT_TRUE(fs::is_regular_file(p.stagedFolder / "fonte" / "brilho.png")) << p.id;
        EXPECT_GT(p.triangles, 0);
    }
    std::vector<std::int32_t> versions;
    ASSERT_TRUE(PublishStaged(plan, versions, error)) << error;
    // Version 0 means that no earlier package was put away, as both ids were new.
    EXPECT_EQ(versions, (std::vector<std::int32_t>{0, 0}));
    const KnownPackages known = PackagesIn(paths.library);
    EXPECT_EQ(known.count("textured"), 1u);
    EXPECT_EQ(known.count("textured_2"), 1u);
}

// Takes the FBX through a folder source instead of a single file. The fixture is first copied into
// the project, because sources have to lie in the folders the ingest may read.
TEST(IngestFbx, TheImportFixtureCompilesWithItsTexture) {
    test::TempDir project;
    const fs::path data = fs::path(QUORIN_FBX_DATA_DIR);
    fs::create_directories(project / "fbx");
    fs::copy_file(data / "cubos.fbx", project / "fbx" / "cubos.fbx");
    fs::copy_file(data / "tijolo.png", project / "fbx" / "tijolo.png");
    const IngestPaths paths = IngestPathsFor(project.Path());
    InspectReport report;
    std::string error;
    ASSERT_TRUE(InspectSources(paths, {project / "fbx"}, project / "x", report, error, {}, true))
        << error;
    ASSERT_EQ(report.models.size(), 1u);
    EXPECT_EQ(report.models[0].kind, "fbx");
    EXPECT_EQ(report.models[0].meshes, 3);
    EXPECT_TRUE(report.models[0].importable);
    std::vector<StagedPackage> plan;
    // The default request selects nothing. That is accepted here because the report has just one
    // importable model, so there is nothing to choose between.
    ASSERT_TRUE(PlanImport(paths, ImportRequest{}, report, {}, plan, error)) << error;
    ASSERT_TRUE(CompileStaged(ImportRequest{}, plan, project / "estagio", {}, {}, error, false,
                              nullptr, &paths))
        << error;
    // The texture the FBX names is kept beside the model by its file name.
    EXPECT_TRUE(fs::is_regular_file(plan[0].stagedFolder / "fonte" / "cubos.fbx"));
    EXPECT_TRUE(fs::is_regular_file(plan[0].stagedFolder / "fonte" / "tijolo.png"));
}

}  // namespace
}  // namespace quorin::authoring
