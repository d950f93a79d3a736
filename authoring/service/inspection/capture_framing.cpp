// Capture framing: the box of what is to be seen, a direction and an
// elevation, and the distance at which the box fits the field of view.

#include "authoring/service/inspection/capture_framing.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "core/scene/object_pose.h"
#include "core/world/world.h"

namespace quorin::authoring {

namespace {

using core::Json;

// Only a JSON number counts; an absent value or one of another type gives the fallback.
float CaptureReal(const Json& value, float fallback) {
    return value.type == Json::TypeNumber ? static_cast<float>(value.number) : fallback;
}

Vector3 PointOf(const Json& value) {
    return {CaptureReal(value.At("x"), 0.0f), CaptureReal(value.At("y"), 0.0f),
            CaptureReal(value.At("z"), 0.0f)};
}

// Starts inside out, with min at the largest float and max at the lowest, so the first Grow sets
// both corners to that point. At least one Grow must come before the box is read.
struct Box {
    Vector3 min{3.4028235e38f, 3.4028235e38f, 3.4028235e38f};
    Vector3 max{-3.4028235e38f, -3.4028235e38f, -3.4028235e38f};

    void Grow(Vector3 p) {
        min = {std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z)};
        max = {std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z)};
    }
};

// Samples 17 by 17 points, both edges included, because the heights between the corners decide how
// tall the box gets. A rectangle from 0 to 32 is read every 2 units.
void GrowByGround(const core::World& world, Box& box, float minX, float minZ, float maxX,
                  float maxZ) {
    for (int i = 0; i <= 16; ++i) {
        for (int j = 0; j <= 16; ++j) {
            const float x = minX + static_cast<float>(i) * (maxX - minX) / 16.0f;
            const float z = minZ + static_cast<float>(j) * (maxZ - minZ) / 16.0f;
            box.Grow({x, world.Height(x, z), z});
        }
    }
}

Vector3 Sub(Vector3 a, Vector3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vector3 Cross(Vector3 a, Vector3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// A zero vector comes back unchanged instead of dividing by zero.
Vector3 Normalised(Vector3 v) {
    const float length = std::sqrt(Dot(v, v));
    return length > 0.0f ? Vector3{v.x / length, v.y / length, v.z / length} : v;
}

}  // namespace

// Reads the plain settings first, then takes an explicit `camera` as given and returns. Otherwise
// it builds a box from `frame`, picks the direction the camera stands in, and moves back along it
// until all eight corners of the box fit the view.
bool CaptureCamera(const core::World& world, const Json& arguments,
                   AuthoringHost::CaptureRequest& request, std::string& error) {
    request.width = static_cast<std::int32_t>(arguments.At("width").IntOr(960));
    request.height = static_cast<std::int32_t>(arguments.At("height").IntOr(540));
    request.wait_ms = static_cast<std::int32_t>(arguments.At("wait_ms").IntOr(3000));
    const std::string shading = arguments.At("shading").TextOr("lit");
    // A name outside the list leaves the value the request came with.
    for (std::int32_t i = 0; i < 7; ++i) {
        if (shading == CaptureShadings[i]) request.shading = i;
    }
    const std::string channel = arguments.At("shore_channel").TextOr("wet");
    for (std::int32_t i = 0; i < 9; ++i) {
        if (channel == CaptureShoreChannels[i]) request.shore_channel = i;
    }
    if (arguments.At("time").type == Json::TypeNumber) {
        request.has_time = true;
        request.time = arguments.At("time").number;
    }

    const Json& camera = arguments.At("camera");
    if (camera.type == Json::TypeObject) {
        const Vector3 position = PointOf(camera.At("position"));
        const Vector3 target = PointOf(camera.At("target"));
        const Vector3 gap = Sub(position, target);
        // Two points this close give no direction to look along.
        if (std::sqrt(Dot(gap, gap)) < 0.001f) {
            error = "camera.position e camera.target coincidem.";
            return false;
        }
        request.position = position;
        request.target = target;
        request.fov = CaptureReal(camera.At("fov"), 55.0f);
        return true;
    }

    const Json& frame = arguments.At("frame");
    const core::Scene& scene = world.document.scene;
    Box box;
    const Json& ids = frame.At("ids");
    const Json& bounds = frame.At("bounds");
    // Object ids win over bounds, and with neither the whole terrain is framed. An empty id list
    // counts as not given.
    if (ids.type == Json::TypeArray && !ids.items.empty()) {
        std::set<std::int32_t> chosen;
        for (const Json& id : ids.items) {
            // Unknown ids are dropped quietly; the call fails only when none of them exists.
            const auto value = static_cast<std::int32_t>(id.IntOr(0));
            if (world.document.Find(value) != nullptr) chosen.insert(value);
        }
        if (chosen.empty()) {
            error = "Nenhum dos objetos de frame.ids existe.";
            return false;
        }
        // Adds descendants until a pass finds no more, since a child may stand before its parent
        // in the list. With 1 chosen and the order 3 (child of 2), 2 (child of 1), the first pass
        // adds 2, the second adds 3, and the third ends the loop. Only a new id sets `grew`, so a
        // loop of parents also ends.
        for (bool grew = true; grew;) {
            grew = false;
            for (const core::SceneObject& object : scene.objects) {
                if (chosen.count(object.parent) != 0 && chosen.insert(object.id).second) {
                    grew = true;
                }
            }
        }
        const core::ObjectIndex index(scene);
        for (const std::int32_t id : chosen) {  // ascending
            const core::SceneObject* object = index.Find(id);
            if (object == nullptr) continue;
            const BoundingBox b = world.ObjectBounds(*object, &index);
            box.Grow(b.min);
            box.Grow(b.max);
        }
    } else if (bounds.type == Json::TypeObject) {
        const float minX = CaptureReal(bounds.At("min_x"), 0.0f);
        const float minZ = CaptureReal(bounds.At("min_z"), 0.0f);
        const float maxX = CaptureReal(bounds.At("max_x"), 0.0f);
        const float maxZ = CaptureReal(bounds.At("max_z"), 0.0f);
        if (maxX < minX || maxZ < minZ) {
            error = "frame.bounds com minimo maior que maximo.";
            return false;
        }
        GrowByGround(world, box, minX, minZ, maxX, maxZ);
    } else {
        const core::Terrain& terrain = scene.terrain;
        if (terrain.heights.empty()) {
            error = "O mapa ainda nao tem relevo para enquadrar; passe camera ou frame.ids.";
            return false;
        }
        GrowByGround(world, box, terrain.originX - terrain.width / 2.0f,
                     terrain.originZ - terrain.depth / 2.0f, terrain.originX + terrain.width / 2.0f,
                     terrain.originZ + terrain.depth / 2.0f);
    }

    const Vector3 centre{(box.min.x + box.max.x) * 0.5f, (box.min.y + box.max.y) * 0.5f,
                         (box.min.z + box.max.z) * 0.5f};
    const Vector3 diagonal = Sub(box.max, box.min);
    // Half the diagonal, at least 1, so that a tiny or flat box does not pull the camera onto the
    // target.
    const float radius = std::max(1.0f, 0.5f * std::sqrt(Dot(diagonal, diagonal)));

    const std::string view = frame.At("view").TextOr("iso");
    const float defaultElevation = view == "top" ? 89.0f : view == "iso" ? 35.0f : 25.0f;
    const float elevation =
        CaptureReal(frame.At("elevation"), defaultElevation) * 3.1415927f / 180.0f;
    // The direction from target to camera on the ground, a along x and b along z. The starting
    // value is the diagonal of "iso", which an unknown view name also gets.
    float a = 0.70710677f, b = 0.70710677f;
    if (view == "east") {
        a = 1.0f, b = 0.0f;
    } else if (view == "west") {
        a = -1.0f, b = 0.0f;
    } else if (view == "north") {
        a = 0.0f, b = -1.0f;
    } else if (view == "south" || view == "top") {
        a = 0.0f, b = 1.0f;
    }
    Vector3 u{a * std::cos(elevation), std::sin(elevation), b * std::cos(elevation)};
    const float length = std::sqrt(Dot(u, u));
    u = length > 1e-12f ? Vector3{u.x / length, u.y / length, u.z / length}
                        : Vector3{0.0f, 1.0f, 0.0f};

    const float fov = CaptureReal(frame.At("fov"), 55.0f);
    request.fov = fov;
    // The field of view is vertical; the width follows from the image's shape. At 55 degrees and
    // 960 by 540, tv is about 0.521 and th about 0.925.
    const float tv = std::tan(fov * 3.1415927f / 180.0f / 2.0f);
    const float th = std::tan(std::atan(static_cast<float>(request.width) * tv /
                                        std::max(1.0f, static_cast<float>(request.height))));

    const Vector3 forward{-u.x, -u.y, -u.z};
    // Looking almost straight down, the horizontal part of `forward` is too short to give a side
    // direction, so x is used. The default 89 degrees of "top" falls here, as its sine is 0.99985.
    const Vector3 right = std::fabs(u.y) > 0.999f
                              ? Vector3{1.0f, 0.0f, 0.0f}
                              : Normalised(Vector3{-forward.z, 0.0f, forward.x});
    const Vector3 up = Cross(right, forward);
    float need = 0.0f;
    // The three bits of `corner` choose max or min for x, y and z: corner 5 is max x, min y, max
    // z.
    for (int corner = 0; corner < 8; ++corner) {
        const Vector3 p{(corner & 1) ? box.max.x : box.min.x, (corner & 2) ? box.max.y : box.min.y,
                        (corner & 4) ? box.max.z : box.min.z};
        const Vector3 q = Sub(p, centre);
        const float depth = Dot(forward, q);
        // From distance D a corner lies D + depth ahead and fits when its sideways offset is at
        // most (D + depth) times the tangent; solved for D, that is offset / tangent - depth. An
        // offset of 10 with th 0.925 and depth -2 needs about 12.8. The largest need over both
        // axes and all corners wins.
        need = std::max(
            {need, std::fabs(Dot(right, q)) / th - depth, std::fabs(Dot(up, q)) / tv - depth});
    }
    // Leaves 8% of air around the box, and keeps a least distance that grows with the radius:
    // radius 1 and need 5 give 5.4.
    const float distance = std::max(0.5f * radius + 1.0f, 1.08f * need);
    request.target = centre;
    request.position = {centre.x + distance * u.x, centre.y + distance * u.y,
                        centre.z + distance * u.z};
    return true;
}

std::string Base64(const std::string& bytes) {
    static constexpr char Alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    // The exact final length, since each started group of three bytes makes four characters: 4
    // bytes give 8.
    text.reserve(4 * ((bytes.size() + 2) / 3));
    std::size_t i = 0;
    auto byte = [&](std::size_t k) {
        // Through unsigned char, or a byte from 128 up would be sign-extended and spill into its
        // neighbours in the group.
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k]));
    };
    for (; i + 3 <= bytes.size(); i += 3) {
        // Three bytes form 24 bits, cut into four 6-bit indices from the top: "Man" becomes
        // "TWFu".
        const std::uint32_t group = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
        text += Alphabet[group >> 18 & 63];
        text += Alphabet[group >> 12 & 63];
        text += Alphabet[group >> 6 & 63];
        text += Alphabet[group & 63];
    }
    const std::size_t rest = bytes.size() - i;
    // One byte left fills two characters, the second padded with zero bits: "M" becomes "TQ==".
    // Two bytes left fill three: "Ma" becomes "TWE=".
    if (rest == 1) {
        const std::uint32_t group = byte(i) << 16;
        text += Alphabet[group >> 18 & 63];
        text += Alphabet[group >> 12 & 63];
        text += "==";
    } else if (rest == 2) {
        const std::uint32_t group = byte(i) << 16 | byte(i + 1) << 8;
        text += Alphabet[group >> 18 & 63];
        text += Alphabet[group >> 12 & 63];
        text += Alphabet[group >> 6 & 63];
        text += '=';
    }
    return text;
}

}  // namespace quorin::authoring
