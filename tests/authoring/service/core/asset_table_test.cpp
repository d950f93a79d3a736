// The generators' asset table from the catalogue: which entries count as
// present and which bounds they carry.

#include "authoring/service/core/asset_table.h"

#include <gtest/gtest.h>

#include "asset_pipeline/asset_library.h"
#include "core/world/runtime_host.h"
#include "core/world/world.h"
#include "core/world/world_runtime.h"

namespace quorin::authoring {
namespace {

core::SceneAsset Entry(const char* id, bool loaded, bool unloaded, bool retired, float size) {
    core::SceneAsset entry;
    entry.id = id;
    entry.loaded = loaded;
    entry.unloaded = unloaded;
    entry.retired = retired;
    entry.bounds.min = {-size, 0.0f, -2.0f * size};
    entry.bounds.max = {size, 3.0f * size, 2.0f * size};
    return entry;
}

TEST(AssetTableOf, LiveEntriesWithKnownBounds) {
    core::AssetLibrary library;
    library.entries.push_back(Entry("carregado", true, false, false, 1.5f));
    library.entries.push_back(Entry("aposentado", true, false, true, 1.0f));
    library.entries.push_back(Entry("descarregado", false, true, false, 2.0f));
    library.entries.push_back(Entry("caixa_vazia", false, true, false, 0.0f));
    // Read from its package by a process without a graphics device: no model,
    // the box measured from the package.
    library.entries.push_back(Entry("sem_gpu", false, false, false, 1.0f));
    // Listed from the index: with a box it was measured there, without none.
    library.entries.push_back(Entry("indice", false, false, false, 0.25f));
    library.entries.back().listedOnly = true;
    library.entries.push_back(Entry("indice_sem_caixa", false, false, false, 0.0f));
    library.entries.back().listedOnly = true;
    library.entries.push_back(Entry("carregado_vazio", true, false, false, 0.0f));
    const AssetTable table = AssetTableOf(library);
    ASSERT_EQ(table.size(), 5u);
    EXPECT_EQ(table.at("sem_gpu").max_z, 2.0f);
    EXPECT_EQ(table.at("indice").max_y, 0.75f);
    EXPECT_TRUE(table.at("carregado_vazio").present);
    EXPECT_EQ(table.count("indice_sem_caixa"), 0u);
    const generators::AssetInfo& loaded = table.at("carregado");
    EXPECT_TRUE(loaded.present);
    EXPECT_EQ(loaded.min_x, -1.5f);
    EXPECT_EQ(loaded.max_y, 4.5f);
    EXPECT_EQ(loaded.min_z, -3.0f);
    EXPECT_EQ(table.at("descarregado").max_z, 4.0f);
    EXPECT_EQ(generators::FindAsset(table, "caixa_vazia"), nullptr);
}

TEST(AssetTableOf, WorldWithAndWithoutRuntime) {
    core::World world;
    world.document.Reset(core::Scene());
    EXPECT_TRUE(AssetTableOf(world).empty());
    core::RuntimeHost host(world);
    host.Runtime().library.entries.push_back(Entry("pedra", true, false, false, 0.5f));
    const AssetTable table = AssetTableOf(world);
    ASSERT_EQ(table.count("pedra"), 1u);
    EXPECT_EQ(table.at("pedra").max_x, 0.5f);
}

}  // namespace
}  // namespace quorin::authoring
