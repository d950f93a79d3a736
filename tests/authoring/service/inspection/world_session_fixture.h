#pragma once
// A partitioned world on disk with a session attached to a document, and the
// small edits the session tests make through the document as any tool does.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "authoring/service/edits/world_edits.h"
#include "authoring/service/inspection/world_session.h"
#include "core/foundation/jobs.h"
#include "core/partition/world_store.h"
#include "core/scene/scene_document.h"
#include "core/scene/scene_validation.h"
#include "tests/support/test_support.h"

namespace quorin::authoring::test {

// A new world of cells -r .. r on both axes, without cell files.
inline void MakeWorld(const std::filesystem::path& folder, int r) {
    core::partition::NewWorld spec;
    spec.minX = spec.minZ = -r;
    spec.maxX = spec.maxZ = r;
    core::partition::WorldStore store;
    const core::Error e = core::partition::CreateWorld(folder, spec, store);
    ASSERT_EQ(e.code, 0) << e.message;
}

inline core::SceneObject Box(float x, float z, int parent = 0) {
    core::SceneObject object;
    object.asset = "caixa";
    object.x = x;
    object.z = z;
    object.parent = parent;
    return object;
}

// Adds `object` under a new id to the document's window as one step, which
// `session` then sees, as another editor's edit on the same world would be.
inline void AddToWorld(core::SceneDocument& document, WorldSession& session,
                       core::SceneObject object) {
    core::Scene next = document.scene;
    object.id = next.nextId++;
    next.objects.push_back(object);
    core::HistoryMeta meta;
    meta.label = "Adicionar";
    ASSERT_TRUE(document.Apply(std::move(next), meta));
    session.Observe(document);
}

class SessionTest : public ::testing::Test {
protected:
    // Opens a world of cells -r .. r and attaches at (x, z).
    void OpenWorld(int r = 4, float x = 0.0f, float z = 0.0f) {
        folder = dir.Path() / "mundo.qrnworld";
        MakeWorld(folder, r);
        std::string notes;
        const core::Error e = session.Open(folder, notes);
        ASSERT_EQ(e.code, 0) << e.message;
        std::string error;
        ASSERT_TRUE(session.Attach(doc, x, z, error)) << error;
    }
    // One document step made by `change` on a copy of the window, then observed.
    std::string Edit(const std::function<void(core::Scene&)>& change,
                     const std::string& label = "Editar") {
        core::Scene copy = doc.scene;
        change(copy);
        core::HistoryMeta meta;
        meta.label = label;
        const std::string why = core::Valid(copy) ? std::string() : Explain(copy);
        EXPECT_TRUE(doc.Apply(std::move(copy), meta)) << label << ": " << why;
        return session.Observe(doc);
    }
    // Adds a root box at world (x, z) and returns its id.
    int Add(float x, float z) {
        int id = 0;
        Edit([&](core::Scene& s) {
            core::SceneObject o = Box(x, z);
            o.id = id = s.nextId++;
            s.objects.push_back(o);
        });
        return id;
    }
    core::SceneObject* Find(core::Scene& scene, int id) {
        for (core::SceneObject& o : scene.objects) {
            if (o.id == id) return &o;
        }
        return nullptr;
    }

    quorin::test::TempDir dir;
    std::filesystem::path folder;
    core::jobs::Scheduler scheduler;
    // The document outlives the session, which detaches from it when it goes.
    core::SceneDocument doc;
    WorldSession session{scheduler};
};

}  // namespace quorin::authoring::test
