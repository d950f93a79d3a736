#pragma once
// The object graph of an FBX 7 document: objects by id, the connections
// between them, typed properties (with the file's property templates as
// defaults) and the transform chain of scene nodes, converted at the root to
// Y up, metres. Borrows the document, which must outlive it. One thread at a
// time per scene.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "asset_pipeline/fbx_document.h"

namespace quorin::core::fbx {

// Column-major 4 x 4: element (row r, column c) is m[c * 4 + r]; points are columns.
using Matrix4 = std::array<double, 16>;
using Vec3 = std::array<double, 3>;

Matrix4 Identity();
Matrix4 Multiply(const Matrix4& a, const Matrix4& b);
Vec3 TransformPoint(const Matrix4& m, const Vec3& p);
Vec3 TransformDirection(const Matrix4& m, const Vec3& d);
// Determinant of the 3 x 3 linear part.
double Determinant3(const Matrix4& m);
// The inverse transpose of the linear part (for normals); the cofactors when
// the part is singular, so directions survive.
Matrix4 NormalMatrix(const Matrix4& m);
// Rotation from Euler angles in degrees, applied in the FBX order code
// (0 XYZ, 1 XZY, 2 YZX, 3 YXZ, 4 ZXY, 5 ZYX; others as 0).
Matrix4 EulerRotation(const Vec3& degrees, std::int64_t order);

struct Object {
    std::int64_t id = 0;
    std::string_view kind;      // the node name: "Model", "Geometry", "Material", ...
    std::string name;           // without its class part
    std::string_view subclass;  // "Mesh", "Null", "Skin", ...
    const Node* node = nullptr;
};

struct Link {
    const Object* object = nullptr;
    std::string_view property;  // empty for object-to-object links
};

class Scene {
public:
    explicit Scene(const Document& document);

    // Objects in file order.
    const std::vector<Object>& Objects() const { return objects_; }
    const Object* Find(std::int64_t id) const;
    // Objects linked below `parent` (child to parent), in connection order;
    // `kind` empty takes every kind.
    std::vector<Link> Sources(const Object& parent, std::string_view kind) const;
    // Objects `child` is linked to, in connection order.
    std::vector<Link> Targets(const Object& child, std::string_view kind) const;

    // The property node `P` of that name, on the object or its template; null when neither.
    const Node* Property(const Object& object, std::string_view name) const;
    bool HasOwnProperty(const Object& object, std::string_view name) const;
    double Real(const Object& object, std::string_view name, double fallback) const;
    Vec3 Vector(const Object& object, std::string_view name, const Vec3& fallback) const;
    std::string_view Text(const Object& object, std::string_view name) const;

    // From the node's own space to world space (metres, Y up), parents included.
    Matrix4 NodeToWorld(const Object& model) const;
    // The node's geometric transform (applies to its geometry only).
    Matrix4 GeometryToNode(const Object& model) const;
    // The node's parent node, or null for a top-level node.
    const Object* Parent(const Object& model) const;
    // The node in its parent's space, the turn to Y up and metres included for
    // a top-level node; non-null arguments replace the "Lcl Translation",
    // "Lcl Rotation" (degrees) and "Lcl Scaling" values, as animation does.
    Matrix4 LocalToParent(const Object& model, const Vec3* translation = nullptr,
                          const Vec3* rotation = nullptr, const Vec3* scaling = nullptr) const;
    // The turn from file space to Y up, metres.
    const Matrix4& RootTransform() const { return root_; }

private:
    const Node* OwnProperty(const Node* properties, std::string_view name) const;
    Matrix4 LocalTransform(const Object& model, const Vec3* translation = nullptr,
                           const Vec3* rotation = nullptr, const Vec3* scaling = nullptr) const;

    std::vector<Object> objects_;
    std::unordered_map<std::int64_t, std::size_t> byId_;
    struct Edge {
        std::size_t child;
        std::size_t parent;
        std::string_view property;
    };
    std::vector<Edge> edges_;
    std::unordered_map<std::size_t, std::vector<std::size_t>> bySource_, byTarget_;
    std::unordered_map<std::string_view, const Node*> templates_;
    Matrix4 root_;
    mutable std::unordered_map<const Object*, Matrix4> worlds_;  // file space, parents applied
};

}  // namespace quorin::core::fbx
