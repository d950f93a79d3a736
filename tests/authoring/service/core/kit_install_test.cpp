// buildings_kit_install through the service: the kit compiled into the
// project's library and the catalogue reread, a house made at once on an
// on-demand library like the editor's, a second run in place, names that are
// not kit ids, and a library folder that cannot be written.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "authoring/generators/building_kit.h"
#include "authoring/service/core/authoring_service.h"
#include "core/foundation/json.h"
#include "core/foundation/path_text.h"
#include "core/scene/scene_file.h"
#include "core/world/runtime_host.h"
#include "core/world/world.h"
#include "core/world/world_runtime.h"
#include "tests/authoring/service/fixed_host.h"
#include "tests/support/test_support.h"

namespace quorin::authoring {
namespace {

// Each test runs its commands through one service bound to a world and a host that share a
// temporary project folder. Members are destroyed in reverse order, so the service goes before the
// host, runtime and world it was built from; keep the declaration order when adding one.
class KitInstall : public ::testing::Test {
protected:
    KitInstall() {
        world.document.Reset(core::Scene());
        runtime = std::make_unique<core::RuntimeHost>(world);
        // The refusal and write-failure tests never call UseProject, so for them this root is what
        // tells the service where the project lives.
        host.root = project.Path();
        service = std::make_unique<AuthoringService>(world, host);
    }

    // Bad JSON is reported with EXPECT and not ASSERT, because ASSERT cannot return from a
    // function that yields a value; the command still runs after such a failure.
    Outcome Install(const std::string& arguments) {
        core::Json json;
        std::string error;
        EXPECT_TRUE(core::ParseJson(arguments, json, error)) << error;
        return service->Execute("buildings.kit_install", json, CallContext{"ia", ""});
    }

    quorin::test::TempDir project;
    // The world starts with empty paths; a test that needs the catalogue points it at the project
    // with UseProject before installing.
    core::World world{core::ProjectPaths{}};
    std::unique_ptr<core::RuntimeHost> runtime;
    test::FixedHost host;
    std::unique_ptr<AuthoringService> service;
};

TEST_F(KitInstall, CompilesTheKitAndRereadsTheCatalogue) {
    core::ProjectPaths paths;
    paths.root = project.Path();
    world.UseProject(paths);
    const Outcome first = Install(R"({"kit":"casas"})");
    ASSERT_TRUE(first.ok) << core::WriteJson(first.error);
    EXPECT_EQ(first.result.At("kit").TextOr(""), "casas");
    EXPECT_EQ(first.result.At("folder").TextOr(""),
              core::Utf8Of(project.Path() / "assets" / "biblioteca" / "casas"));
    // The size is asserted, not expected, because the next line reads the first item.
    ASSERT_EQ(first.result.At("assets").items.size(), 6u);
    EXPECT_EQ(first.result.At("assets").items[0].TextOr(""), "casas_parede");
    EXPECT_EQ(first.result.At("new_in_catalog").IntOr(-1), 6);
    EXPECT_NE(world.FindAsset("casas_telhado"), nullptr);
    EXPECT_TRUE(std::filesystem::exists(project.Path() / "assets" / "biblioteca" / "casas" /
                                        "casas_porta" / "asset.quorin"));

    // Without a kit argument the name falls back to quorin_kit, which lands beside casas and
    // leaves that kit in the catalogue for the run below.
    const Outcome again = Install("{}");
    ASSERT_TRUE(again.ok) << core::WriteJson(again.error);
    EXPECT_EQ(again.result.At("kit").TextOr(""), "quorin_kit");
    const Outcome replaced = Install(R"({"kit":"casas"})");
    ASSERT_TRUE(replaced.ok);
    // The fallback of -1 keeps a missing field from passing as the expected 0.
    EXPECT_EQ(replaced.result.At("new_in_catalog").IntOr(-1), 0);
}

// The editor's library only lists new packages, from its index; the pieces
// must be loaded by the install itself for a house to be made right after.
TEST_F(KitInstall, AnOnDemandLibraryHasThePiecesAtOnceForAHouse) {
    world.document.Reset(core::BlankScene("Vale", 64.0f, 64.0f, false));
    core::ProjectPaths paths;
    paths.root = project.Path();
    world.UseProject(paths);
    // Both flags are set before the install, so the reread it triggers already runs as an
    // on-demand library.
    world.Assets().onDemand = true;
    world.Assets().listFromIndex = true;
    const Outcome installed = Install("{}");
    ASSERT_TRUE(installed.ok) << core::WriteJson(installed.error);
    EXPECT_EQ(installed.result.At("new_in_catalog").IntOr(-1), 6);
    for (const core::Json& id : installed.result.At("assets").items) {
        const core::SceneAsset* entry = world.Assets().Find(id.TextOr(""));
        ASSERT_NE(entry, nullptr) << id.TextOr("");
        EXPECT_FALSE(entry->listedOnly) << id.TextOr("");
    }
    core::Json args;
    std::string error;
    ASSERT_TRUE(core::ParseJson(R"({"x":0,"z":0})", args, error)) << error;
    const Outcome house = service->Execute("buildings.create", args, CallContext{"ia", ""});
    ASSERT_TRUE(house.ok) << core::WriteJson(house.error);
    // A missing count reads as 0 here and fails, so success without any piece placed is not
    // accepted.
    EXPECT_GT(house.result.At("pieces").IntOr(0), 0) << core::WriteJson(house.result);

    // The repeat runs while a house already uses the pieces; their ids are known by now, so none
    // counts as new.
    const Outcome again = Install("{}");
    ASSERT_TRUE(again.ok) << core::WriteJson(again.error);
    EXPECT_EQ(again.result.At("new_in_catalog").IntOr(-1), 0);
}

TEST_F(KitInstall, RefusesNamesThatAreNotKitIds) {
    // Among these are a path that climbs out of the library, a capital letter and a name of 41
    // characters.
    for (const char* kit : {"../fora", "Casas", "", "a_kit_name_that_is_far_too_long_for_a_pkg"}) {
        const Outcome refused = Install(std::string(R"({"kit":")") + kit + "\"}");
        EXPECT_FALSE(refused.ok) << kit;
        EXPECT_EQ(refused.error.At("code").TextOr(""), "invalid_argument") << kit;
        EXPECT_EQ(refused.error.At("details").At("field").TextOr(""), "kit") << kit;
    }
    // The refusal has to come before anything is written, so not even the parent folder may
    // appear.
    EXPECT_FALSE(std::filesystem::exists(project.Path() / "assets"));
    std::vector<std::string> installed;
    std::string error;
    // Calling the generator directly goes past the service and shows that the name check also
    // holds there.
    EXPECT_FALSE(InstallBuildingKit(project.Path(), "../fora", project.Path(), installed, error));
    // A result of 0 from rfind with position 0 means the text starts with this prefix; what
    // follows it is left open.
    EXPECT_EQ(error.rfind("o nome de kit '../fora' nao serve", 0), 0u) << error;
}

TEST_F(KitInstall, AnUnwritableLibraryIsAnIoFailure) {
    // A plain file named assets makes it impossible to create folders below that path, without
    // touching permissions. The temporary stream closes at the end of the statement, so the file
    // is on disk before the install starts.
    std::ofstream(project.Path() / "assets") << "um arquivo no lugar da pasta";
    const Outcome failed = Install("{}");
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.error.At("code").TextOr(""), "io_failed");
    EXPECT_EQ(failed.error.At("message").TextOr("").rfind("O kit nao foi instalado: ", 0), 0u);
    EXPECT_EQ(failed.error.At("hint").TextOr(""), "Confira a pasta assets/biblioteca do projeto.");
}

}  // namespace
}  // namespace quorin::authoring
