/*
 * Turns a parsed FBX document into a graph of objects joined by connections, and answers questions
 * about their properties and transforms. The constructor reads objects before connections, because
 * an edge stores indices into the object list, and ends with the root matrix that brings the
 * file's axes and unit to Y up and metres. Property queries look at an object's own block first
 * and at the template for its kind second, and the transform methods build their matrices from
 * those answers. Objects and templates keep pointers into the document, so it has to outlive the
 * scene. World matrices are cached per object without the root matrix, which is multiplied in on
 * return.
 */
#include "asset_pipeline/fbx_scene.h"

#include <cmath>
#include <unordered_set>

#include "core/foundation/libm.h"

namespace quorin::core::fbx {

namespace {

// The whole part of a value a file gives as a small choice (an axis, an
// order); a whole part outside [lowest, highest], or NaN, is `fallback`.
// Converting a double beyond int's range is undefined, so the range comes first.
int Choice(double value, int lowest, int highest, int fallback) {
    // Written as a negated test so that NaN, which fails both comparisons, takes the fallback. The
    // open bounds follow truncation towards zero: with the range 0 to 2, both -0.5 and 2.7 pass
    // and become 0 and 2, while 3.0 does not.
    if (!(value > lowest - 1.0 && value < highest + 1.0)) return fallback;
    return static_cast<int>(value);
}

}  // namespace

Matrix4 Identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

// Matrices are column-major, element (r, c) at c * 4 + r, and act on column vectors, so in a * b
// the transform b is applied first. The chains below rely on that order.
Matrix4 Multiply(const Matrix4& a, const Matrix4& b) {
    Matrix4 out{};
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            out[c * 4 + r] = ((a[0 * 4 + r] * b[c * 4 + 0] + a[1 * 4 + r] * b[c * 4 + 1]) +
                              a[2 * 4 + r] * b[c * 4 + 2]) +
                             a[3 * 4 + r] * b[c * 4 + 3];
        }
    }
    return out;
}

// Takes the point's fourth coordinate as 1, so the translation in elements 12 to 14 is added. The
// bottom row is ignored and there is no perspective divide, which suits affine matrices only.
Vec3 TransformPoint(const Matrix4& m, const Vec3& p) {
    Vec3 out{};
    for (int r = 0; r < 3; ++r) {
        out[r] = ((m[0 * 4 + r] * p[0] + m[1 * 4 + r] * p[1]) + m[2 * 4 + r] * p[2]) + m[12 + r];
    }
    return out;
}

// Leaves the translation out, since moving a node does not turn a direction. The result keeps
// whatever length the scaling gives it.
Vec3 TransformDirection(const Matrix4& m, const Vec3& d) {
    Vec3 out{};
    for (int r = 0; r < 3; ++r) {
        out[r] = (m[0 * 4 + r] * d[0] + m[1 * 4 + r] * d[1]) + m[2 * 4 + r] * d[2];
    }
    return out;
}

// Reads only the upper 3x3 part. A negative result means the transform mirrors, and zero means it
// flattens space.
double Determinant3(const Matrix4& m) {
    const auto e = [&](int r, int c) { return m[c * 4 + r]; };
    return e(0, 0) * (e(1, 1) * e(2, 2) - e(1, 2) * e(2, 1)) -
           e(0, 1) * (e(1, 0) * e(2, 2) - e(1, 2) * e(2, 0)) +
           e(0, 2) * (e(1, 0) * e(2, 1) - e(1, 1) * e(2, 0));
}

// Normals need the inverse transpose to stay perpendicular under uneven scaling: scaling by (2, 1,
// 1) gives cofactors 1, 2, 2 and determinant 2, so the normal matrix scales by (0.5, 1, 1).
// Translation is dropped, and results are not unit length in general.
Matrix4 NormalMatrix(const Matrix4& m) {
    const auto e = [&](int r, int c) { return m[c * 4 + r]; };
    // Cofactor matrix = det x inverse transpose.
    double cof[3][3];
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            const int r1 = (r + 1) % 3, r2 = (r + 2) % 3, c1 = (c + 1) % 3, c2 = (c + 2) % 3;
            // Taking the next two rows and columns cyclically builds the cofactor sign in, so no
            // alternating factor is needed. For r = 0, c = 1 this is e(1,2) * e(2,0) - e(1,0) *
            // e(2,2), already the negated minor.
            cof[r][c] = e(r1, c1) * e(r2, c2) - e(r1, c2) * e(r2, c1);
        }
    }
    const double det = Determinant3(m);
    // A flattening matrix has no inverse, but its bare cofactors can still hold a direction:
    // scaling by (1, 1, 0) leaves only the Z entry, the normal of the flattened plane.
    const double scale = det != 0.0 && std::isfinite(det) ? 1.0 / det : 1.0;
    Matrix4 out = Identity();
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) out[c * 4 + r] = cof[r][c] * scale;
    }
    return out;
}

namespace {

constexpr double kDegrees = 3.14159265358979323846 / 180.0;

// Right-handed rotation about one axis, where i and j are the two axes after it in cyclic order.
// For axis 2 and 90 degrees, i = 0 and j = 1, and the X direction turns into Y.
Matrix4 AxisRotation(int axis, double degrees) {
    const double a = degrees * kDegrees;
    const double s = quorin_libm_sin(a);
    const double c = quorin_libm_cos(a);
    Matrix4 m = Identity();
    const int i = (axis + 1) % 3, j = (axis + 2) % 3;
    m[i * 4 + i] = c;
    m[j * 4 + i] = -s;
    m[i * 4 + j] = s;
    m[j * 4 + j] = c;
    return m;
}

Matrix4 Translation(const Vec3& t) {
    Matrix4 m = Identity();
    m[12] = t[0];
    m[13] = t[1];
    m[14] = t[2];
    return m;
}

Matrix4 Scaling(const Vec3& s) {
    Matrix4 m = Identity();
    m[0] = s[0];
    m[5] = s[1];
    m[10] = s[2];
    return m;
}

// For a pure rotation the transpose is the inverse, which is how LocalTransform undoes the
// post-rotation. That does not hold once scaling is mixed in.
Matrix4 Transposed3(const Matrix4& m) {
    Matrix4 out = m;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) out[c * 4 + r] = m[r * 4 + c];
    }
    return out;
}

Vec3 Negated(const Vec3& v) { return {-v[0], -v[1], -v[2]}; }

// "Model::Cube" in text files, "Cube\0\1Model" in binary ones.
std::string PlainName(std::string_view full) {
    // The explicit length 2 is needed because the separator starts with a zero byte, where a plain
    // C string would end.
    const std::size_t binary = full.find(std::string_view("\0\1", 2));
    if (binary != std::string_view::npos) return std::string(full.substr(0, binary));
    const std::size_t text = full.find("::");
    if (text != std::string_view::npos) return std::string(full.substr(text + 2));
    return std::string(full);
}

const Node* PropertiesOf(const Node* node) {
    return node != nullptr ? node->Child("Properties70") : nullptr;
}

}  // namespace

// Angles are in degrees about X, Y and Z whatever the order; `order` only selects the sequence of
// turns. 0 is XYZ, then 1 to 5 are XZY, YZX, YXZ, ZXY and ZYX, and other values fall to XYZ.
Matrix4 EulerRotation(const Vec3& degrees, std::int64_t order) {
    const Matrix4 x = AxisRotation(0, degrees[0]);
    const Matrix4 y = AxisRotation(1, degrees[1]);
    const Matrix4 z = AxisRotation(2, degrees[2]);
    // The first letter of the order turns first, so it stands rightmost.
    switch (order) {
        case 1:
            return Multiply(y, Multiply(z, x));
        case 2:
            return Multiply(x, Multiply(z, y));
        case 3:
            return Multiply(z, Multiply(x, y));
        case 4:
            return Multiply(y, Multiply(x, z));
        case 5:
            return Multiply(x, Multiply(y, z));
        default:
            return Multiply(z, Multiply(y, x));
    }
}

Scene::Scene(const Document& document) : root_(Identity()) {
    if (const Node* objects = document.Root("Objects")) {
        objects_.reserve(objects->children.size());
        for (const Node& node : objects->children) {
            // Connections refer to objects by integer id, so an entry without one could not be
            // linked and is skipped.
            if (node.values.empty() || node.values[0].kind != Value::Kind::Int) continue;
            Object object;
            object.id = node.values[0].integer;
            object.kind = node.name;
            object.name = PlainName(node.TextAt(1));
            object.subclass = node.TextAt(2);
            object.node = &node;
            // The index is taken before the push, so it is the slot the object is about to fill.
            // With a repeated id the first object stays and later ones are dropped, keeping byId_
            // and objects_ in step.
            if (byId_.emplace(object.id, objects_.size()).second)
                objects_.push_back(std::move(object));
        }
    }
    if (const Node* connections = document.Root("Connections")) {
        for (const Node& c : connections->children) {
            if (c.name != "C" || c.values.size() < 3) continue;
            const auto child = byId_.find(c.IntegerAt(1, 0));
            const auto parent = byId_.find(c.IntegerAt(2, 0));
            // A connection with an end that is not in the object list is dropped. A model linked
            // only to such an id, as top-level models are to the scene root 0, therefore ends up
            // without a parent.
            if (child == byId_.end() || parent == byId_.end()) continue;
            const std::string_view kind = c.TextAt(0);
            // Only an "OP" connection names the property it feeds. Other kinds get an empty name,
            // which Parent and NodeToWorld take as the mark of a plain parent link.
            const std::string_view property = kind == "OP" ? c.TextAt(3) : std::string_view();
            bySource_[parent->second].push_back(edges_.size());
            byTarget_[child->second].push_back(edges_.size());
            edges_.push_back({child->second, parent->second, property});
        }
    }
    if (const Node* definitions = document.Root("Definitions")) {
        for (const Node& type : definitions->children) {
            if (type.name != "ObjectType") continue;
            const Node* properties = PropertiesOf(type.Child("PropertyTemplate"));
            if (properties != nullptr) templates_.emplace(type.TextAt(0), properties);
        }
    }

    // The file's axes and unit, turned into Y up, metres at the root.
    const Node* settings = PropertiesOf(document.Root("GlobalSettings"));
    // A P entry holds name, type, label and flags before its value, so values start at index 4. A
    // missing settings block gives the fallbacks too.
    auto setting = [&](std::string_view name, double fallback) {
        const Node* p = OwnProperty(settings, name);
        return p != nullptr ? p->RealAt(4, fallback) : fallback;
    };
    // An axis that names none of the three leaves the axes as they are.
    const int up = Choice(setting("UpAxis", 1), 0, 2, -1);
    const int front = Choice(setting("FrontAxis", 2), 0, 2, -1);
    const int coord = Choice(setting("CoordAxis", 0), 0, 2, -1);
    const double upSign = setting("UpAxisSign", 1) < 0 ? -1.0 : 1.0;
    const double frontSign = setting("FrontAxisSign", 1) < 0 ? -1.0 : 1.0;
    const double coordSign = setting("CoordAxisSign", 1) < 0 ? -1.0 : 1.0;
    // The unit factor counts centimetres, hence 0.01 to reach metres: a factor of 2.54 makes one
    // file unit 0.0254 m. Zero, negative or non-finite results are replaced by plain centimetres
    // below.
    double unit = setting("UnitScaleFactor", 1.0) * 0.01;
    if (!(unit > 0.0) || !std::isfinite(unit)) unit = 0.01;
    Matrix4 axes = Identity();
    // The three axes must also differ, or two of them would share a column and the matrix would
    // flatten the model. If the check fails the axes stay as they are, but the unit still applies.
    const bool valid = up >= 0 && up < 3 && front >= 0 && front < 3 && coord >= 0 && coord < 3 &&
                       up != front && up != coord && front != coord;
    if (valid) {
        axes = Matrix4{};
        axes[15] = 1.0;
        // Each column is a file axis and each row the output axis it feeds. With up 2, front 1
        // with sign -1 and coord 0, the point (x, y, z) becomes (x, z, -y).
        axes[coord * 4 + 0] = coordSign;
        axes[up * 4 + 1] = upSign;
        axes[front * 4 + 2] = frontSign;
    }
    root_ = Multiply(Scaling({unit, unit, unit}), axes);
}

const Object* Scene::Find(std::int64_t id) const {
    const auto it = byId_.find(id);
    return it == byId_.end() ? nullptr : &objects_[it->second];
}

// The index comes from pointer arithmetic, so `parent` must be an element of objects_ itself, not
// a copy of one. An empty `kind` matches everything, and links keep the order of the file's
// connections. Targets works the same way in the other direction.
std::vector<Link> Scene::Sources(const Object& parent, std::string_view kind) const {
    std::vector<Link> out;
    const auto it = bySource_.find(static_cast<std::size_t>(&parent - objects_.data()));
    if (it == bySource_.end()) return out;
    for (const std::size_t e : it->second) {
        const Object& child = objects_[edges_[e].child];
        if (kind.empty() || child.kind == kind) out.push_back({&child, edges_[e].property});
    }
    return out;
}

std::vector<Link> Scene::Targets(const Object& child, std::string_view kind) const {
    std::vector<Link> out;
    const auto it = byTarget_.find(static_cast<std::size_t>(&child - objects_.data()));
    if (it == byTarget_.end()) return out;
    for (const std::size_t e : it->second) {
        const Object& parent = objects_[edges_[e].parent];
        if (kind.empty() || parent.kind == kind) out.push_back({&parent, edges_[e].property});
    }
    return out;
}

const Node* Scene::OwnProperty(const Node* properties, std::string_view name) const {
    if (properties == nullptr) return nullptr;
    for (const Node& p : properties->children) {
        if (p.name == "P" && p.TextAt(0) == name) return &p;
    }
    return nullptr;
}

// The object's own value wins over the template for its kind. Use HasOwnProperty where it matters
// that the file set the value on the object itself.
const Node* Scene::Property(const Object& object, std::string_view name) const {
    if (const Node* own = OwnProperty(PropertiesOf(object.node), name)) return own;
    const auto it = templates_.find(object.kind);
    return it == templates_.end() ? nullptr : OwnProperty(it->second, name);
}

bool Scene::HasOwnProperty(const Object& object, std::string_view name) const {
    return OwnProperty(PropertiesOf(object.node), name) != nullptr;
}

double Scene::Real(const Object& object, std::string_view name, double fallback) const {
    const Node* p = Property(object, name);
    return p != nullptr ? p->RealAt(4, fallback) : fallback;
}

// Components fall back one by one, so an entry with too few numbers keeps those it has.
Vec3 Scene::Vector(const Object& object, std::string_view name, const Vec3& fallback) const {
    const Node* p = Property(object, name);
    if (p == nullptr) return fallback;
    return {p->RealAt(4, fallback[0]), p->RealAt(5, fallback[1]), p->RealAt(6, fallback[2])};
}

std::string_view Scene::Text(const Object& object, std::string_view name) const {
    const Node* p = Property(object, name);
    return p != nullptr ? p->TextAt(4) : std::string_view();
}

// The product is translation, rotation offset, rotation pivot, pre-rotation, rotation, inverse
// post-rotation, inverse pivot, scaling offset, scaling pivot, scaling, inverse scaling pivot. A
// point meets the rightmost factor first, so scaling precedes rotation and the order must not
// change. A non-null argument replaces the matching "Lcl" value, which lets a caller pose the node
// differently. Pre- and post-rotation use XYZ whatever the node's own order.
Matrix4 Scene::LocalTransform(const Object& model, const Vec3* translation, const Vec3* rotation,
                              const Vec3* scaling) const {
    const Vec3 zero{0, 0, 0};
    const Vec3 rotationPivot = Vector(model, "RotationPivot", zero);
    const Vec3 scalingPivot = Vector(model, "ScalingPivot", zero);
    // An order outside the six is the first, XYZ.
    const int order = Choice(Real(model, "RotationOrder", 0), 0, 5, 0);
    const Matrix4 post = EulerRotation(Vector(model, "PostRotation", zero), 0);
    Matrix4 m =
        Translation(translation != nullptr ? *translation : Vector(model, "Lcl Translation", zero));
    m = Multiply(m, Translation(Vector(model, "RotationOffset", zero)));
    m = Multiply(m, Translation(rotationPivot));
    m = Multiply(m, EulerRotation(Vector(model, "PreRotation", zero), 0));
    m = Multiply(
        m, EulerRotation(rotation != nullptr ? *rotation : Vector(model, "Lcl Rotation", zero),
                         order));
    m = Multiply(m, Transposed3(post));
    m = Multiply(m, Translation(Negated(rotationPivot)));
    m = Multiply(m, Translation(Vector(model, "ScalingOffset", zero)));
    m = Multiply(m, Translation(scalingPivot));
    m = Multiply(m,
                 Scaling(scaling != nullptr ? *scaling : Vector(model, "Lcl Scaling", {1, 1, 1})));
    m = Multiply(m, Translation(Negated(scalingPivot)));
    return m;
}

// Writes worlds_ although it is const, so calls on one scene must not overlap between threads.
Matrix4 Scene::NodeToWorld(const Object& model) const {
    // Parents first, each world matrix kept, so a long chain costs one pass.
    std::vector<const Object*> chain;
    std::unordered_set<const Object*> seen;
    const Object* at = &model;
    // The climb stops at the top, at an ancestor whose matrix is already cached, or at a node met
    // before, which keeps a parent loop from running forever.
    while (at != nullptr && worlds_.count(at) == 0 && seen.insert(at).second) {
        chain.push_back(at);
        const Object* parent = nullptr;
        for (const Link& link : Targets(*at, "Model")) {
            if (link.property.empty()) {
                parent = link.object;
                break;
            }
        }
        at = parent;
    }
    // A parent loop in a damaged file starts where it closes.
    Matrix4 world = Identity();
    if (at != nullptr && worlds_.count(at) != 0) world = worlds_.at(at);
    // The chain runs from the model upwards, so it is walked backwards to have each parent ready.
    // For A under B under a cached C, the chain is A, B and the loop stores C * B, then C * B * A.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        world = Multiply(world, LocalTransform(**it));
        worlds_[*it] = world;
    }
    // root_ stays out of the cached matrices; stored there, it would be applied again for every
    // child that starts from them.
    return Multiply(root_, world);
}

const Object* Scene::Parent(const Object& model) const {
    for (const Link& link : Targets(model, "Model")) {
        if (link.property.empty()) return link.object;
    }
    return nullptr;
}

// Puts root_ on parentless models only, so multiplying these matrices down an unbroken chain gives
// the same result as NodeToWorld, with the axis and unit change applied once.
Matrix4 Scene::LocalToParent(const Object& model, const Vec3* translation, const Vec3* rotation,
                             const Vec3* scaling) const {
    const Matrix4 local = LocalTransform(model, translation, rotation, scaling);
    return Parent(model) == nullptr ? Multiply(root_, local) : local;
}

// This offset applies to the model's geometry alone. NodeToWorld leaves it out, so child nodes do
// not inherit it, and a mesh point needs NodeToWorld * GeometryToNode.
Matrix4 Scene::GeometryToNode(const Object& model) const {
    const Vec3 zero{0, 0, 0};
    Matrix4 m = Translation(Vector(model, "GeometricTranslation", zero));
    m = Multiply(m, EulerRotation(Vector(model, "GeometricRotation", zero), 0));
    return Multiply(m, Scaling(Vector(model, "GeometricScaling", {1, 1, 1})));
}

}  // namespace quorin::core::fbx
