// objects.delete and objects.duplicate: both work on whole subtrees of the
// object hierarchy, and both check everything (ids, locks, the object limit)
// before the draft's object list changes.

#include <map>
#include <set>
#include <utility>
#include <vector>

#include "authoring/service/edits/edit_values.h"
#include "authoring/service/edits/world_edits.h"
#include "core/scene/features.h"
#include "core/scene/object_pose.h"
#include "core/scene/scene_validation.h"

namespace quorin::authoring {

namespace {

using core::Json;

// Children of every parent id, each list in object-list order.
using ChildLists = std::map<std::int32_t, std::vector<std::int32_t>>;

ChildLists ChildrenOf(const core::Scene& scene) {
    ChildLists children;
    for (const core::SceneObject& o : scene.objects) {
        if (o.parent != 0) children[o.parent].push_back(o.id);
    }
    return children;
}

// Adds `id` and everything below it to `ids`. An id already gathered is not
// followed again, so a repeated id, an ancestor given with its descendant and
// a parent cycle left by an earlier batch item all end the walk. The walk
// keeps its own stack: a hierarchy as deep as the object list would
// otherwise take as many native frames.
void Descendants(const ChildLists& children, std::int32_t id, std::set<std::int32_t>& ids) {
    std::vector<std::int32_t> pending{id};
    while (!pending.empty()) {
        const std::int32_t next = pending.back();
        pending.pop_back();
        if (!ids.insert(next).second) continue;
        auto found = children.find(next);
        if (found == children.end()) continue;
        pending.insert(pending.end(), found->second.rbegin(), found->second.rend());
    }
}

Json IdDetails(std::int32_t id) {
    Json details = Json::Object();
    details.Set("id", Json::Int(id));
    return details;
}

}  // namespace

Outcome DeleteObjectsEdit(EditContext& context, const Json& arguments) {
    if (Outcome base = NeedBase(context, "excluir objetos"); !base.ok) return base;
    core::Scene& draft = context.draft;
    const ChildLists children = ChildrenOf(draft);
    const core::ObjectIndex index(draft);
    std::set<std::int32_t> doomed;
    for (const Json& element : arguments.At("ids").items) {
        const auto id = static_cast<std::int32_t>(element.IntOr(0));
        if (index.Find(id) == nullptr) {
            return Outcome::Failure("not_found", "O objeto " + std::to_string(id) + " nao existe.",
                                    "Releia com objects_query.", IdDetails(id));
        }
        Descendants(children, id, doomed);
    }
    // The error names the smallest locked id among all doomed objects, given
    // or only a descendant of one given.
    for (std::int32_t id : doomed) {
        if (index.Find(id)->locked) {
            return Outcome::Failure("locked",
                                    "O objeto " + std::to_string(id) +
                                        " esta travado (ou e descendente de um que sera excluido).",
                                    "So a pessoa destrava um objeto.", IdDetails(id));
        }
    }
    std::erase_if(draft.objects,
                  [&](const core::SceneObject& o) { return doomed.count(o.id) != 0; });
    core::RemoveDanglingJoints(draft);
    core::RemoveDanglingFeatures(draft);
    Json deleted = Json::Array();
    for (std::int32_t id : doomed) deleted.Add(Json::Int(id));
    Json result = Json::Object();
    result.Set("deleted", std::move(deleted));
    return Outcome::Success(std::move(result));
}

Outcome DuplicateObjectsEdit(EditContext& context, const Json& arguments) {
    core::Scene& draft = context.draft;
    const core::ObjectIndex index(draft);
    std::set<std::int32_t> selected;
    for (const Json& element : arguments.At("ids").items) {
        const auto id = static_cast<std::int32_t>(element.IntOr(0));
        if (index.Find(id) == nullptr) {
            return Outcome::Failure("not_found", "O objeto " + std::to_string(id) + " nao existe.",
                                    "", IdDetails(id));
        }
        selected.insert(id);
    }
    float offset[3] = {2.0f, 0.0f, 0.0f};
    if (const Json& given = arguments.At("offset"); given.type == Json::TypeObject) {
        offset[0] = RealOr(given.At("x"), 0.0f);
        offset[1] = RealOr(given.At("y"), 0.0f);
        offset[2] = RealOr(given.At("z"), 0.0f);
    }
    const ChildLists children = ChildrenOf(draft);
    std::set<std::int32_t> copied;
    for (std::int32_t id : selected) {
        // An id below another selected one is copied with its ancestor's
        // subtree. The walk stops at a root, at a missing parent, and at an
        // object it already met: an objects.update earlier in the same batch
        // can leave a parent cycle in the draft.
        bool underSelected = false;
        std::set<std::int32_t> met{id};
        const core::SceneObject* at = index.Find(id);
        while (at != nullptr && at->parent != 0 && met.insert(at->parent).second) {
            at = index.Find(at->parent);
            if (at != nullptr && selected.count(at->id) != 0) {
                underSelected = true;
                break;
            }
        }
        if (!underSelected) Descendants(children, id, copied);
    }
    if (static_cast<std::int64_t>(draft.objectLimit) <
        static_cast<std::int64_t>(draft.objects.size() + copied.size())) {
        return Outcome::Failure(
            "limit_exceeded",
            "As copias passariam de " + std::to_string(draft.objectLimit) + " objetos.");
    }
    std::vector<std::pair<int, int>> pairs;
    std::map<std::int32_t, std::int32_t> copyOf;
    std::vector<core::SceneObject> sources;
    for (const core::SceneObject& o : draft.objects) {
        if (copied.count(o.id) == 0) continue;
        const std::int32_t copyId = draft.nextId++;
        pairs.emplace_back(o.id, copyId);
        copyOf[o.id] = copyId;
        sources.push_back(o);
    }
    const std::vector<core::SceneJoint> joints = core::JointsOf(draft, sources);
    Json copies = Json::Array();
    for (core::SceneObject& copy : sources) {
        const std::int32_t from = copy.id;
        copy.id = copyOf[from];
        copy.locked = false;
        if (auto parent = copyOf.find(copy.parent); copy.parent != 0 && parent != copyOf.end()) {
            copy.parent = parent->second;
        } else {
            copy.x += offset[0];
            copy.y += offset[1];
            copy.z += offset[2];
        }
        Json entry = Json::Object();
        entry.Set("from", Json::Int(from));
        entry.Set("id", Json::Int(copy.id));
        copies.Add(std::move(entry));
    }
    for (core::SceneObject& copy : sources) draft.objects.push_back(std::move(copy));
    core::RemapJoints(draft, joints, pairs);
    Json result = Json::Object();
    result.Set("copies", std::move(copies));
    return Outcome::Success(std::move(result));
}

}  // namespace quorin::authoring
