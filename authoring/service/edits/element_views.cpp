/*
 * Builds JSON views by copying record fields one by one, turning enum values into words and the
 * angles of objects and waterfalls from radians into degrees. An object's view mixes its stored
 * local transform with the pose and bounds that World derives from it, and with relations found by
 * scanning the scene. An asset's view also reads the disk, through PackageVersions, for the
 * versions kept beside its manifest. Several members are left out when the record holds its
 * neutral value, so a reader has to take their absence as that default.
 */
#include "authoring/service/edits/element_views.h"

#include <algorithm>
#include <system_error>

#include "asset_pipeline/asset_library.h"
#include "core/world/world.h"

namespace quorin::authoring {

namespace {

using core::Json;

Json Number(float value) { return Json::Number(static_cast<double>(value)); }
Json Degrees(float radians) { return Number(radians * 180.0f / AnglePi); }

}  // namespace

Json Vec3Json(float x, float y, float z) {
    Json v = Json::Object();
    v.Set("x", Number(x));
    v.Set("y", Number(y));
    v.Set("z", Number(z));
    return v;
}

const char* WaterKindName(core::WaterBody::Kind kind) {
    if (kind == core::WaterBody::River) return "river";
    if (kind == core::WaterBody::Sea) return "sea";
    return "lake";
}

const char* BodyName(core::SceneObject::Body body) {
    if (body == core::SceneObject::BodyDynamic) return "dynamic";
    if (body == core::SceneObject::BodyKinematic) return "kinematic";
    return "none";
}

Json WaterfallJson(const core::Waterfall& f) {
    Json j = Json::Object();
    j.Set("id", Json::Int(f.id));
    j.Set("enabled", Json::Bool(f.enabled));
    j.Set("position", Vec3Json(f.x, f.y, f.z));
    j.Set("yaw", Degrees(f.yaw));
    j.Set("width", Number(f.width));
    j.Set("flow", Number(f.flow));
    j.Set("foam", Number(f.foam));
    j.Set("mist", Number(f.mist));
    j.Set("from", Json::Int(f.from));
    j.Set("to", Json::Int(f.to));
    return j;
}

Json WaterJson(const core::WaterBody& w) {
    Json j = Json::Object();
    j.Set("id", Json::Int(w.id));
    j.Set("name", Json::Text(w.name));
    j.Set("kind", Json::Text(WaterKindName(w.kind)));
    j.Set("enabled", Json::Bool(w.enabled));
    j.Set("level", Number(w.level));
    // A lake or sea without an outline fills the whole map. A river is excluded because its shape
    // comes from its nodes, so its empty outline means nothing here. Explain counts covering
    // bodies by the same rule.
    j.Set("covers_map", Json::Bool(w.kind != core::WaterBody::River && w.outline.empty()));
    if (!w.outline.empty()) {
        Json outline = Json::Array();
        for (const core::WaterPoint& p : w.outline) {
            Json point = Json::Object();
            point.Set("x", Number(p.x));
            point.Set("z", Number(p.z));
            outline.Add(std::move(point));
        }
        j.Set("outline", std::move(outline));
    }
    // Depends on the nodes being there, not on the kind. "flow" travels with them, so a body
    // without nodes shows neither.
    if (!w.nodes.empty()) {
        Json nodes = Json::Array();
        for (const core::WaterBody::Node& n : w.nodes) {
            Json node = Json::Object();
            node.Set("x", Number(n.x));
            node.Set("z", Number(n.z));
            node.Set("width", Number(n.width));
            node.Set("level", Number(n.level));
            nodes.Add(std::move(node));
        }
        j.Set("nodes", std::move(nodes));
        j.Set("flow", Number(w.flow));
    }
    // The swell direction is printed as stored, without the Degrees conversion that the yaw of a
    // waterfall gets.
    if (w.kind == core::WaterBody::Sea) {
        Json swell = Json::Object();
        swell.Set("height", Number(w.swellHeight));
        swell.Set("period", Number(w.swellPeriod));
        swell.Set("direction", Number(w.swellDirection));
        j.Set("swell", std::move(swell));
    }
    Json material = Json::Object();
    material.Set("style", Json::Int(w.style));
    material.Set("clarity", Number(w.clarity));
    material.Set("waves", Number(w.waves));
    material.Set("speed", Number(w.speed));
    material.Set("foam", Number(w.foam));
    j.Set("material", std::move(material));
    return j;
}

Json ObjectJson(const core::World& world, const core::SceneObject& o, bool relations,
                std::uint64_t revision) {
    Json j = Json::Object();
    j.Set("id", Json::Int(o.id));
    j.Set("rev", Json::Int(static_cast<std::int64_t>(revision)));
    j.Set("asset", Json::Text(o.asset));
    j.Set("name", Json::Text(o.name));
    j.Set("parent", Json::Int(o.parent));
    Json local = Json::Object();
    local.Set("x", Number(o.x));
    local.Set("y", Number(o.y));
    local.Set("z", Number(o.z));
    local.Set("pitch", Degrees(o.pitch));
    local.Set("yaw", Degrees(o.yaw));
    local.Set("roll", Degrees(o.roll));
    local.Set("scale", Vec3Json(o.scaleX, o.scaleY, o.scaleZ));
    // Tells the client how to read local "y": within the parent's space for a child, or as an
    // offset from the ground for an object whose parent is 0.
    local.Set("y_mode", Json::Text(o.parent != 0 ? "parent_space" : "ground_offset"));
    j.Set("local", std::move(local));
    // m3, m7 and m11 are the translation column of the matrix, so "world" is the position alone;
    // rotation and scale stay in "local".
    const Matrix pose = world.ObjectPose(o, nullptr);
    j.Set("world", Vec3Json(pose.m3, pose.m7, pose.m11));
    const BoundingBox box = world.ObjectBounds(o, nullptr);
    Json bounds = Json::Object();
    bounds.Set("min", Vec3Json(box.min.x, box.min.y, box.min.z));
    bounds.Set("max", Vec3Json(box.max.x, box.max.y, box.max.z));
    j.Set("bounds", std::move(bounds));
    j.Set("visible", Json::Bool(o.visible));
    j.Set("locked", Json::Bool(o.locked));
    // Zero or less means no distance of its own, and the member is left out.
    if (o.draw_distance > 0.0f) j.Set("draw_distance", Number(o.draw_distance));
    if (!o.cast_shadow) j.Set("cast_shadow", Json::Bool(false));
    // Exact comparison works because 1.0 has an exact float form. One channel off white is enough
    // to print all the channels.
    if (!(o.tint[0] == 1.0f && o.tint[1] == 1.0f && o.tint[2] == 1.0f)) {
        Json tint = Json::Array();
        for (float c : o.tint) tint.Add(Number(c));
        j.Set("tint", std::move(tint));
    }
    // Here the unset value is negative, so a variation of 0 is a real setting and is printed.
    if (o.color_variation >= 0.0f) j.Set("color_variation", Number(o.color_variation));
    j.Set("solid", Json::Bool(o.solid));
    j.Set("body", Json::Text(BodyName(o.body)));
    if (o.body != core::SceneObject::BodyNone) {
        j.Set("mass", Number(o.mass));
        j.Set("friction", Number(o.friction));
        j.Set("restitution", Number(o.restitution));
    }
    // Says that the library knows the asset id, not that its model is loaded.
    j.Set("asset_available", Json::Bool(world.FindAsset(o.asset) != nullptr));
    // Both lists come from full scans of the scene, so asking for relations on many objects costs
    // objects times objects. Children are the direct ones; grandchildren do not appear.
    if (relations) {
        const core::Scene& scene = world.document.scene;
        Json children = Json::Array();
        for (const core::SceneObject& c : scene.objects) {
            if (c.parent == o.id) children.Add(Json::Int(c.id));
        }
        j.Set("children", std::move(children));
        Json joints = Json::Array();
        for (const core::SceneJoint& joint : scene.joints) {
            if (joint.a == o.id || joint.b == o.id) joints.Add(Json::Int(joint.id));
        }
        j.Set("joints", std::move(joints));
    }
    return j;
}

Json AssetJson(const core::SceneAsset& a) {
    Json j = Json::Object();
    j.Set("id", Json::Text(a.id));
    j.Set("label", Json::Text(a.name));
    j.Set("category", Json::Text(a.category));
    j.Set("kind", Json::Text(a.kind == 1 ? "tree" : "object"));
    // The library keeps no separate "measured" flag: bounds that enclose
    // something are known bounds, whether from a load or from the index.
    const Vector3 lo = a.bounds.min;
    const Vector3 hi = a.bounds.max;
    // One axis with extent is enough, so a flat plane 4 by 4 by 0 counts as measured, while a box
    // whose corners coincide does not.
    const bool measured = hi.x > lo.x || hi.y > lo.y || hi.z > lo.z;
    j.Set("available", Json::Bool(a.loaded || measured));
    j.Set("loaded", Json::Bool(a.loaded));
    j.Set("size", Vec3Json(hi.x - lo.x, hi.y - lo.y, hi.z - lo.z));
    j.Set("pivot", Json::Text(a.pivotOriginal ? "original" : "base"));
    j.Set("bounds_min", Vec3Json(lo.x, lo.y, lo.z));
    j.Set("bounds_max", Vec3Json(hi.x, hi.y, hi.z));
    j.Set("collision", Json::Text(core::AssetCollisionId(a.collision)));
    // A loaded asset is counted from its meshes, e.g. 120 and 80 triangles give 200. Otherwise the
    // manifest's own figure is taken, and 0 when it has none.
    std::int64_t triangles = 0;
    if (a.loaded) {
        for (int i = 0; i < a.model.meshCount && a.model.meshes != nullptr; ++i) {
            triangles += a.model.meshes[i].triangleCount;
        }
    } else {
        triangles = a.manifest.Integer("triangulos", 0);
    }
    j.Set("triangles", Json::Int(triangles));
    if (!a.behaviour.empty()) j.Set("behaviour", Json::Text(a.behaviour));
    if (!a.manifestPath.empty()) {
        const std::vector<std::int32_t> versions = PackageVersions(a.manifestPath.parent_path());
        if (!versions.empty()) {
            Json list = Json::Array();
            for (std::int32_t v : versions) list.Add(Json::Int(v));
            j.Set("versions", std::move(list));
        }
    }
    return j;
}

// A folder that cannot be opened gives an empty list instead of an exception, so a package without
// kept versions needs no special case.
std::vector<std::int32_t> PackageVersions(const std::filesystem::path& folder) {
    std::vector<std::int32_t> versions;
    std::error_code error;
    std::filesystem::directory_iterator it(folder / "versoes", error);
    if (error) return versions;
    // The error-code form of increment does not throw. If reading stops midway, the versions
    // gathered so far are still sorted and returned.
    for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error) break;
        const std::string name = it->path().filename().string();
        // The digit test and the length limit keep std::stoi from throwing: the largest accepted
        // name is 999999, which fits an int. Leading zeros are accepted, so "007" reads as 7.
        if (name.empty() || name.size() > 6 ||
            !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            continue;
        }
        std::error_code kind;
        // An entry whose kind cannot be read answers false and is skipped like a plain file.
        if (!it->is_directory(kind)) continue;
        versions.push_back(std::stoi(name));
    }
    // Directory iteration has no promised order. Sorting the numbers, not the names, puts 10 after
    // 9.
    std::sort(versions.begin(), versions.end());
    return versions;
}

}  // namespace quorin::authoring
