/*
 * Exercises the document that wraps a scene with undo history, a saved state and change counters.
 * A step goes in through Apply, or through Add, Set and Remove, and is refused when the scene is
 * invalid or its text would not change; Undo and Redo then move between the steps. Dirty compares
 * the committed state with the saved one, so edits made straight on doc.scene count only once they
 * are applied. Hooks can take over undo and redo or report further unsaved work.
 */
#include "core/scene/scene_document.h"

#include <gtest/gtest.h>

#include "core/scene/scene_format.h"

namespace quorin::core {
namespace {

Scene Named(const std::string& name) {
    Scene s;
    s.name = name;
    return s;
}

// Leaves the id at its default, because Add hands out the real one.
SceneObject Box() {
    SceneObject o;
    o.asset = "caixa";
    return o;
}

TEST(SceneDocument, NeverResetReadsAsDirty) {
    SceneDocument doc;
    EXPECT_TRUE(doc.Dirty());
}

TEST(SceneDocument, ResetAndReplaceStartANewCleanHistory) {
    SceneDocument doc;
    // Apply works before the first Reset and gives Reset a history to throw away.
    ASSERT_TRUE(doc.Apply(Named("A")));
    doc.Reset(Named("B"));
    EXPECT_FALSE(doc.Dirty());
    EXPECT_FALSE(doc.Undo());
    EXPECT_FALSE(doc.Redo());
    EXPECT_EQ(doc.PreviousScene(), nullptr);
    // Revision counts every accepted change, Apply first and Reset second, and does not start
    // over. resetGeneration moves on Reset but not on Replace, which is how the two can be told
    // apart later.
    EXPECT_EQ(doc.revision, 2u);
    EXPECT_EQ(doc.resetGeneration, 1u);
    EXPECT_EQ(doc.lastChange, DocumentChange::Reset);
    EXPECT_TRUE(doc.meta.label.empty());

    doc.Replace(Named("C"));
    EXPECT_FALSE(doc.Dirty());
    EXPECT_EQ(doc.revision, 3u);
    EXPECT_EQ(doc.resetGeneration, 1u);
    EXPECT_EQ(doc.lastChange, DocumentChange::Replace);
}

TEST(SceneDocument, ApplyRefusesInvalidAndUnchangedScenes) {
    SceneDocument doc;
    doc.Reset(Scene());
    Scene invalid;
    // An empty name is enough to make a scene invalid.
    invalid.name.clear();
    EXPECT_FALSE(doc.Apply(invalid));
    ASSERT_TRUE(doc.Apply(Named("A")));
    ASSERT_TRUE(doc.Undo());
    const auto revision = doc.revision;
    // There is a redo step waiting at this point. A refused Apply must leave it alone, together
    // with revision and lastChange.
    EXPECT_FALSE(doc.Apply(doc.scene));  // same as the committed state
    EXPECT_EQ(doc.revision, revision);
    EXPECT_EQ(doc.lastChange, DocumentChange::Undo);
    EXPECT_TRUE(doc.Redo());  // the redo history survived
    EXPECT_EQ(doc.scene.name, "A");
}

TEST(SceneDocument, ChangeBelowSamplePrecisionIsNoChange) {
    Scene s;
    // A full grid of 177 samples a side. 1.0001 and 1.0002 come out the same at the precision of
    // the saved text, so going from one to the other is no step, while 1.5 is.
    s.terrain.heights.assign(std::vector<float>(177 * 177, 1.0001f));
    SceneDocument doc;
    doc.Reset(s);
    Scene nudged = s;
    nudged.terrain.heights.Set(7, 1.0002f);
    EXPECT_FALSE(doc.Apply(nudged));
    nudged.terrain.heights.Set(7, 1.5f);
    EXPECT_TRUE(doc.Apply(nudged));
}

// A caller's word that the samples differ spares their comparison only while
// the committed snapshot holds the current scene's grids; otherwise Apply
// compares as it always does and refuses a scene the text cannot tell apart.
TEST(SceneDocument, SamplesSaidToDifferAreComparedUnlessTheGridsAreCommitted) {
    const struct {
        const char* what;
        bool editInPlace;  // the current scene's grid changed without a step
        float nudge;       // the new value of sample 7 in the next scene
        bool samplesDiffer;
        bool accepted;
    } cases[] = {
        {"a real change, said", false, 1.5f, true, true},
        {"a real change, not said", false, 1.5f, false, true},
        {"below precision, not said", false, 1.0002f, false, false},
        {"the committed scene again after an edit in place", true, 1.0001f, true, false},
        {"a real change after an edit in place", true, 1.5f, true, true},
    };
    for (const auto& c : cases) {
        Scene s;
        s.terrain.heights.assign(std::vector<float>(177 * 177, 1.0001f));
        SceneDocument doc;
        doc.Reset(s);
        // Pin keeps the committed scene in doc.pinned, out of reach of the edit in place below.
        doc.Pin();
        if (c.editInPlace) doc.scene.terrain.heights.Set(7, 2.0f);
        Scene next = doc.pinned;
        // Starting from the pinned copy, a nudge of 1.0001 rebuilds the committed grid exactly.
        // That is the row where samplesDiffer is claimed wrongly and the step must still be
        // refused.
        next.terrain.heights.Set(7, c.nudge);
        EXPECT_EQ(doc.Apply(next, HistoryMeta(), c.samplesDiffer), c.accepted) << c.what;
        // Reset has made the revision 1, and an accepted step makes it 2.
        EXPECT_EQ(doc.revision, c.accepted ? 2u : 1u) << c.what;
        if (c.accepted) {
            EXPECT_EQ(doc.scene.terrain.heights[7], c.nudge) << c.what;
        }
    }
}

// Apply tells an object edit apart without writing the outline text, and
// still refuses exactly the scenes whose text and samples stay the same.
TEST(SceneDocument, ApplyAcceptsExactlyTheScenesWhoseTextChanges) {
    Scene base;
    SceneObject box = Box();
    box.id = 1;
    base.objects = {box};
    base.nextId = 2;
    // Text decides, not operator==: going from 0 to -0 is a step although the floats compare
    // equal. The last two rows change fields that the text does not hold, so they are refused like
    // a plain copy.
    const struct {
        const char* what;
        void (*change)(Scene&);
        bool accepted;
    } cases[] = {
        {"object moved", [](Scene& s) { s.objects[0].x = 1.0f; }, true},
        {"0 to -0", [](Scene& s) { s.objects[0].x = -0.0f; }, true},
        {"tint, written apart", [](Scene& s) { s.objects[0].tint[0] = 0.5f; }, true},
        {"hour", [](Scene& s) { s.environment.hour = 13.0f; }, true},
        {"a copy", [](Scene&) {}, false},
        {"walls the game sets", [](Scene& s) { s.terrain.boundaryWalls = true; }, false},
        {"the determinism level", [](Scene& s) { s.determinismLevel = 1; }, false},
    };
    for (const auto& c : cases) {
        SceneDocument doc;
        doc.Reset(base);
        Scene next = doc.scene;
        c.change(next);
        EXPECT_EQ(doc.Apply(next), c.accepted) << c.what;
        // A second look at the same scene is refused either way.
        EXPECT_FALSE(doc.Apply(doc.scene)) << c.what;
        EXPECT_EQ(doc.Dirty(), c.accepted) << c.what;
    }
}

TEST(SceneDocument, HistoryLimit) {
    SceneDocument doc;
    doc.Reset(Named("0"));
    // Sixty-five steps are one more than the default limit of 64, so the oldest snapshot, "0",
    // falls out and 64 undos end at "1".
    for (int i = 1; i <= 65; ++i) ASSERT_TRUE(doc.Apply(Named(std::to_string(i))));
    for (int i = 0; i < 64; ++i) ASSERT_TRUE(doc.Undo()) << i;
    EXPECT_FALSE(doc.Undo());
    EXPECT_EQ(doc.scene.name, "1");
    // Scenes and metas are parallel stacks; an entry in one without its partner would give a step
    // the wrong label.
    EXPECT_EQ(doc.undoScenes.size(), doc.undoMetas.size());
    EXPECT_EQ(doc.redoScenes.size(), doc.redoMetas.size());

    SceneDocument one;
    // A limit of 0 still keeps one step: after "1" and "2" a single undo works and the next finds
    // nothing.
    one.historyLimit = 0;
    one.Reset(Named("0"));
    ASSERT_TRUE(one.Apply(Named("1")));
    ASSERT_TRUE(one.Apply(Named("2")));
    EXPECT_EQ(one.undoScenes.size(), 1u);
    EXPECT_TRUE(one.Undo());
    EXPECT_FALSE(one.Undo());
}

TEST(SceneDocument, UndoRedoMetasAndPreviousScene) {
    SceneDocument doc;
    doc.Reset(Named("0"));
    HistoryMeta meta;
    meta.author = HistoryMeta::Author::Agent;
    meta.label = "renomear";
    meta.transaction = 9;
    ASSERT_TRUE(doc.Apply(Named("1"), meta));
    EXPECT_EQ(doc.meta.label, "renomear");
    ASSERT_NE(doc.PreviousScene(), nullptr);
    EXPECT_EQ(doc.PreviousScene()->name, "0");
    ASSERT_TRUE(doc.Undo());
    EXPECT_EQ(doc.lastChange, DocumentChange::Undo);
    // The meta travels with its step, so after an undo it describes the change that was taken
    // back.
    EXPECT_EQ(doc.meta.transaction, 9u);
    // PreviousScene is the scene shown before the last change, whatever its direction: "1" after
    // an undo, "0" again after the redo.
    EXPECT_EQ(doc.PreviousScene()->name, "1");
    ASSERT_EQ(doc.redoMetas.size(), 1u);
    ASSERT_TRUE(doc.Redo());
    EXPECT_EQ(doc.scene.name, "1");
    EXPECT_EQ(doc.PreviousScene()->name, "0");
    ASSERT_TRUE(doc.Undo());
    // A new step after an undo starts another branch, and the step that could have been redone is
    // dropped.
    ASSERT_TRUE(doc.Apply(Named("2")));
    EXPECT_FALSE(doc.Redo());
}

TEST(SceneDocument, UndoingBackToTheSavedStateIsClean) {
    SceneDocument doc;
    doc.Reset(Scene());
    ASSERT_TRUE(doc.Apply(Named("A")));
    EXPECT_TRUE(doc.Dirty());
    ASSERT_TRUE(doc.Undo());
    // Cleanliness comes from comparing states, not from counting steps, so returning to the saved
    // scene is enough.
    EXPECT_FALSE(doc.Dirty());
}

TEST(SceneDocument, AddSetRemove) {
    SceneDocument doc;
    Scene full;
    full.objectLimit = 1;
    doc.Reset(full);
    const int id = doc.Add(Box());
    EXPECT_EQ(id, 1);
    EXPECT_EQ(doc.scene.nextId, 2);
    // At the limit Add returns 0 and must not use up an id, or ids would drift with each failed
    // attempt.
    EXPECT_EQ(doc.Add(Box()), 0);  // at the limit
    EXPECT_EQ(doc.scene.nextId, 2);

    SceneObject moved = *doc.Find(id);
    moved.x = 3.0f;
    EXPECT_TRUE(doc.Set(moved));
    EXPECT_EQ(doc.Find(id)->x, 3.0f);
    moved.id = 42;
    // Set only replaces an object whose id is already in the scene; it never adds one.
    EXPECT_FALSE(doc.Set(moved));

    EXPECT_FALSE(doc.Remove(99));  // nothing to drop
    EXPECT_TRUE(doc.Remove(id));
    EXPECT_EQ(doc.Find(id), nullptr);
}

TEST(SceneDocument, RemovingAParentIsRefused) {
    SceneDocument doc;
    doc.Reset(Scene());
    const int parent = doc.Add(Box());
    SceneObject child = Box();
    child.parent = parent;
    ASSERT_NE(doc.Add(child), 0);
    const auto revision = doc.revision;
    // Removing only the parent would leave the child with a parent that does not exist. The call
    // is refused as a whole, without taking the child along.
    EXPECT_FALSE(doc.Remove(parent));
    EXPECT_EQ(doc.revision, revision);
    EXPECT_EQ(doc.scene.objects.size(), 2u);
}

TEST(SceneDocument, RemoveDropsDanglingJointsAndFeatures) {
    SceneDocument doc;
    doc.Reset(Scene());
    SceneObject dynamic = Box();
    dynamic.body = 1;
    const int id = doc.Add(dynamic);
    Scene next = doc.scene;
    SceneJoint joint;
    joint.id = next.nextId++;
    // One end is tied to the object and the other keeps its default, which Apply accepts. When the
    // object goes, the joint has to go in the same step.
    joint.a = id;
    next.joints.push_back(joint);
    ASSERT_TRUE(doc.Apply(next));
    ASSERT_TRUE(doc.Remove(id));
    EXPECT_TRUE(doc.scene.joints.empty());
}

TEST(SceneDocument, HooksDecideUndoAndUnsaved) {
    SceneDocument doc;
    doc.Reset(Scene());
    ASSERT_TRUE(doc.Apply(Named("A")));
    int calls = 0;
    DocumentHooks hooks;
    // Answers false to undo and true to redo, the reverse of what the document's own stacks would
    // say, since it has a step to undo and none to redo. The results below can therefore only come
    // from the hook.
    hooks.undoRedo = [&](bool undo) {
        ++calls;
        return !undo;
    };
    bool unsaved = false;
    // Captured by reference, so that changing the local flag later changes what the document is
    // told.
    hooks.unsaved = [&] { return unsaved; };
    doc.hooks = hooks;
    const auto revision = doc.revision;
    EXPECT_FALSE(doc.Undo());
    EXPECT_TRUE(doc.Redo());
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(doc.revision, revision);
    EXPECT_EQ(doc.undoScenes.size(), 1u);
    // A hook that reports nothing unsaved cannot hide a real difference, and after MarkSaved one
    // that reports unsaved work is enough to make the document dirty.
    EXPECT_TRUE(doc.Dirty());  // the ordinary comparison decides
    doc.MarkSaved();
    EXPECT_FALSE(doc.Dirty());
    unsaved = true;
    EXPECT_TRUE(doc.Dirty());

    // The hooks are optional as a whole and one by one; emptying this one hands undo back to the
    // document and leaves the other in place.
    doc.hooks->undoRedo = nullptr;
    EXPECT_TRUE(doc.Undo());  // the document's own stacks
}

TEST(SceneDocument, InPlaceEditsDoNotMoveTheCommittedState) {
    SceneDocument doc;
    doc.Reset(Scene());
    const std::string before = doc.Text();
    // Pin comes before the edit: the committed text has to be held apart before doc.scene is
    // touched.
    doc.Pin();
    doc.scene.name = "rascunho";
    EXPECT_EQ(doc.Text(), before);
    EXPECT_FALSE(doc.Dirty());
    EXPECT_EQ(doc.revision, 1u);
}

TEST(SceneDocument, UndoStepsShareSampleStorage) {
    Scene s;
    s.terrain.legacyField = false;
    s.terrain.width = s.terrain.depth = 512.0f;
    s.terrain.heights.assign(std::vector<float>(177 * 177, 0.5f));
    SceneDocument doc;
    doc.Reset(s);
    const int id = doc.Add(Box());
    for (int i = 0; i < 5; ++i) {
        SceneObject o = *doc.Find(id);
        o.x = static_cast<float>(i + 1);
        ASSERT_TRUE(doc.Set(o));
    }
    // None of these steps touched the ground, so each snapshot must share one block of 177 * 177 =
    // 31329 samples instead of copying it per step.
    for (const Scene& step : doc.undoScenes) {
        EXPECT_TRUE(step.terrain.heights.SharesStorageWith(doc.scene.terrain.heights));
    }
}

}  // namespace
}  // namespace quorin::core
