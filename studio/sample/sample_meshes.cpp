/*
 * Turns solids described by shape, centre and size into triangles packed as GLB bytes, and paints
 * a small PNG of grass tufts. A part passes through Corners, where a shape function gathers
 * unit-size triangles in a Solid; these are wound outward, scaled and moved into the package.
 * Triangles then gives them normals and colours and writes the buffers as one mesh. PackageGlb and
 * PartTriangles both go through Corners, so the tests see the same geometry that is packed.
 * Nothing is kept between calls, and a rough sphere takes its lumps from a fixed seed.
 */
#include "studio/sample/sample_meshes.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "asset_pipeline/glb_writer.h"
#include "core/foundation/libm.h"
#include "core/rhi/image.h"

namespace quorin::editor::sample {

namespace {

constexpr float kTurn = 6.28318530718f;

struct Point {
    float x, y, z;
};

// Corners of a part in its unit frame (centred at the origin, extents 1),
// gathered as triangles; Scale moves them into the package's frame.
class Solid {
public:
    // Three consecutive entries make one triangle; corners are repeated rather than shared, which
    // flat shading needs later on.
    std::vector<Point> corners;

    void Triangle(Point a, Point b, Point c) { corners.insert(corners.end(), {a, b, c}); }
    // Splits along the diagonal from a to c, so the four corners must follow each other round the
    // face; a crossed order would give overlapping triangles. Either direction round will do,
    // since Corners settles the winding.
    void Quad(Point a, Point b, Point c, Point d) {
        Triangle(a, b, c);
        Triangle(a, c, d);
    }
};

// Angle 0 lies on +x and grows towards +z.
Point Ring(float angle, float radius, float y) {
    return {radius * quorin_libm_cosf(angle), y, radius * quorin_libm_sinf(angle)};
}

// `i` may equal `sides`: that is the full turn which closes the last side onto the first.
float Angle(int i, int sides) { return kTurn * static_cast<float>(i) / static_cast<float>(sides); }

void Box(Solid& s) {
    const float h = 0.5f;
    // Corners 0 to 3 go round the foot and 4 to 7 round the head in the same order, so corner i +
    // 4 stands right above corner i.
    const Point p[8] = {{-h, -h, -h}, {h, -h, -h}, {h, -h, h}, {-h, -h, h},
                        {-h, h, -h},  {h, h, -h},  {h, h, h},  {-h, h, h}};
    s.Quad(p[0], p[1], p[2], p[3]);
    s.Quad(p[4], p[7], p[6], p[5]);
    s.Quad(p[0], p[4], p[5], p[1]);
    s.Quad(p[1], p[5], p[6], p[2]);
    s.Quad(p[2], p[6], p[7], p[3]);
    s.Quad(p[3], p[7], p[4], p[0]);
}

// A cylinder, or a cone when `top` is 0: radius 0.5 at the foot.
void Round(Solid& s, int sides, float top) {
    const Point foot{0.0f, -0.5f, 0.0f}, head{0.0f, 0.5f, 0.0f};
    for (int i = 0; i < sides; ++i) {
        const float a0 = Angle(i, sides), a1 = Angle(i + 1, sides);
        const Point b0 = Ring(a0, 0.5f, -0.5f), b1 = Ring(a1, 0.5f, -0.5f);
        s.Triangle(foot, b0, b1);
        // A cone's head has no area, so each side is one triangle up to the apex and the cap is
        // left out. With 12 sides a cylinder gives 48 triangles and a cone 24.
        if (top > 0.0f) {
            const Point t0 = Ring(a0, 0.5f * top, 0.5f), t1 = Ring(a1, 0.5f * top, 0.5f);
            s.Quad(b0, t0, t1, b1);
            s.Triangle(head, t1, t0);
        } else {
            s.Triangle(b0, head, b1);
        }
    }
}

// A small hash of two lattice numbers and a seed into [-1, 1].
float Jitter(int a, int b, std::uint32_t seed) {
    // Unsigned arithmetic wraps on overflow, so the hash is the same everywhere.
    std::uint32_t h = seed * 0x9E3779B1u ^ static_cast<std::uint32_t>(a) * 0x85EBCA77u ^
                      static_cast<std::uint32_t>(b) * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    // The low 16 bits map onto the range: 0 gives -1 and 65535 gives 65535 / 32767.5 - 1 = 1.
    return static_cast<float>(h & 0xFFFFu) / 32767.5f - 1.0f;
}

// A sphere of `sides` segments and sides / 2 rings; each lattice corner is
// pushed in or out by up to `roughness`, the poles alike, so a rough sphere
// stays closed.
void Sphere(Solid& s, int sides, float roughness) {
    // At least two rings, or the sphere would have no corners between its poles: 3 sides would
    // give one ring and get two, 12 sides give six.
    const int rings = sides / 2 < 2 ? 2 : sides / 2;
    auto corner = [&](int ring, int segment) {
        // A pole is one point whatever the segment. Without this each segment would get its own
        // jitter there and the tip would tear open.
        if (ring == 0 || ring == rings) segment = 0;
        const float polar = 0.5f * kTurn * static_cast<float>(ring) / static_cast<float>(rings);
        // The remainder gives the closing segment the same jitter as segment 0, so the seam meets.
        // At roughness 0.5 the radius runs from 0.25 to 0.75, never reaching the centre.
        const float r = 0.5f * (1.0f + roughness * Jitter(ring, segment % sides, 7u));
        const float across = r * quorin_libm_sinf(polar);
        return Ring(Angle(segment, sides), across, -r * quorin_libm_cosf(polar));
    };
    for (int ring = 0; ring < rings; ++ring) {
        for (int segment = 0; segment < sides; ++segment) {
            const Point a = corner(ring, segment), b = corner(ring, segment + 1);
            const Point c = corner(ring + 1, segment + 1), d = corner(ring + 1, segment);
            // In the first and last ring one edge of the quad shrinks to the pole, so one triangle
            // is enough there. With 12 sides that makes 12 + 4 * 24 + 12 = 120 triangles.
            if (ring == 0) {
                s.Triangle(a, c, d);
            } else if (ring == rings - 1) {
                s.Triangle(a, b, c);
            } else {
                s.Quad(a, b, c, d);
            }
        }
    }
}

// A gable roof: the ridge runs along x at the top, the eaves along the foot.
void Roof(Solid& s) {
    const float h = 0.5f;
    const Point a{-h, -h, -h}, b{h, -h, -h}, c{h, -h, h}, d{-h, -h, h};
    const Point r0{-h, h, 0.0f}, r1{h, h, 0.0f};
    s.Quad(a, b, c, d);
    s.Quad(a, r0, r1, b);
    s.Quad(c, r1, r0, d);
    s.Triangle(a, d, r0);
    s.Triangle(b, r1, c);
}

Point Sub(Point a, Point b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Point Cross(Point u, Point v) {
    return {u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
}
float Dot(Point u, Point v) { return u.x * v.x + u.y * v.y + u.z * v.z; }

// The part's triangles in the package frame, each wound so that its face
// looks away from the part's centre (every shape is star-shaped about it).
std::vector<Point> Corners(const SamplePart& part) {
    Solid s;
    if (part.shape == "caixa") {
        Box(s);
    } else if (part.shape == "cilindro") {
        Round(s, part.sides, 1.0f);
    } else if (part.shape == "cone") {
        Round(s, part.sides, 0.0f);
    } else if (part.shape == "esfera") {
        Sphere(s, part.sides, part.roughness);
    } else {
        Roof(s);
    }
    std::vector<Point> out;
    out.reserve(s.corners.size());
    for (std::size_t i = 0; i + 2 < s.corners.size(); i += 3) {
        Point t[3] = {s.corners[i], s.corners[i + 1], s.corners[i + 2]};
        const Point mid{(t[0].x + t[1].x + t[2].x) / 3.0f, (t[0].y + t[1].y + t[2].y) / 3.0f,
                        (t[0].z + t[1].z + t[2].z) / 3.0f};
        // The normal's length is twice the triangle's area, so a zero length marks a triangle
        // without a face. Its direction is tested against the triangle's middle, as seen from the
        // origin: a negative product means the face looks inward and two corners change places.
        // The triangles of a smooth sphere arrive facing inward and are all turned here, while
        // those of a box are already right.
        const Point n = Cross(Sub(t[1], t[0]), Sub(t[2], t[0]));
        if (Dot(n, n) <= 0.0f) continue;  // a pole's sliver
        if (Dot(n, mid) < 0.0f) std::swap(t[1], t[2]);
        // Scaling comes after the winding test, which relies on the unit frame's origin being the
        // centre. Positive sizes keep the winding; a single negative one would mirror it.
        for (const Point& p : t)
            out.push_back({part.centre[0] + p.x * part.size[0], part.centre[1] + p.y * part.size[1],
                           part.centre[2] + p.z * part.size[2]});
    }
    return out;
}

// Flat-shaded, vertex-coloured triangles as one mesh of one primitive.
struct Triangles {
    // Three, three and four floats per corner. The arrays grow together in Add, so that one index
    // reaches the same corner in each.
    std::vector<float> positions, normals, colours;

    void Add(const std::vector<Point>& corners, const std::array<float, 3>& colour) {
        for (std::size_t i = 0; i + 2 < corners.size(); i += 3) {
            // Taken from the scaled corners, so a part stretched unevenly still gets true normals.
            const Point n = Cross(Sub(corners[i + 1], corners[i]), Sub(corners[i + 2], corners[i]));
            const float length = quorin_libm_sqrtf(Dot(n, n));
            // Written as a negation so that a NaN length is skipped along with zero.
            if (!(length > 0.0f)) continue;
            for (int k = 0; k < 3; ++k) {
                const Point& p = corners[i + k];
                positions.insert(positions.end(), {p.x, p.y, p.z});
                normals.insert(normals.end(), {n.x / length, n.y / length, n.z / length});
                colours.insert(colours.end(), {colour[0], colour[1], colour[2], 1.0f});
            }
        }
    }

    std::string Glb() const {
        core::Glb glb;
        const std::size_t count = positions.size() / 3;
        // No corners are shared, so the indices simply count up from 0.
        std::vector<std::uint32_t> indices(count);
        for (std::size_t i = 0; i < count; ++i) indices[i] = static_cast<std::uint32_t>(i);
        const int pos = glb.Floats(positions, 3, true);
        const int nor = glb.Floats(normals, 3, false);
        const int col = glb.Floats(colours, 4, false);
        const int view = glb.View(indices.data(), indices.size() * sizeof(std::uint32_t));
        core::Json accessor = core::Json::Object();
        accessor.Set("bufferView", core::Json::Int(view));
        // 5125 is glTF's code for unsigned 32-bit integers and must match the element type of
        // `indices`.
        accessor.Set("componentType", core::Json::Int(5125));
        accessor.Set("count", core::Json::Int(static_cast<std::int64_t>(count)));
        accessor.Set("type", core::Json::Text("SCALAR"));
        // The accessor's index is its place in the list, so it has to be read before the Add.
        const int idx = static_cast<int>(glb.accessors.items.size());
        glb.accessors.Add(std::move(accessor));

        core::Json attributes = core::Json::Object();
        attributes.Set("POSITION", core::Json::Int(pos));
        attributes.Set("NORMAL", core::Json::Int(nor));
        attributes.Set("COLOR_0", core::Json::Int(col));
        core::Json primitive = core::Json::Object();
        primitive.Set("attributes", std::move(attributes));
        primitive.Set("indices", core::Json::Int(idx));
        core::Json primitives = core::Json::Array();
        primitives.Add(std::move(primitive));
        core::Json mesh = core::Json::Object();
        mesh.Set("primitives", std::move(primitives));
        glb.meshes.Add(std::move(mesh));
        core::Json node = core::Json::Object();
        // The mesh, node and scene refer to one another by position; each is the first of its
        // kind, hence the zeros.
        node.Set("mesh", core::Json::Int(0));
        glb.nodes.Add(std::move(node));
        core::Json sceneNodes = core::Json::Array();
        sceneNodes.Add(core::Json::Int(0));
        core::Json scene = core::Json::Object();
        scene.Set("nodes", std::move(sceneNodes));
        core::Json scenes = core::Json::Array();
        scenes.Add(std::move(scene));
        glb.root.Set("scenes", std::move(scenes));
        glb.root.Set("scene", core::Json::Int(0));
        return glb.Build();
    }
};

}  // namespace

std::vector<float> PartTriangles(const SamplePart& part) {
    std::vector<float> out;
    for (const Point& p : Corners(part)) out.insert(out.end(), {p.x, p.y, p.z});
    return out;
}

std::string PackageGlb(const SamplePackage& package) {
    Triangles t;
    for (const SamplePart& part : package.parts) t.Add(Corners(part), part.colour);
    return t.Glb();
}

std::string PlantModelGlb() {
    const auto part = [](const char* shape, float y, float width, float height,
                         std::array<float, 3> colour) {
        SamplePart p;
        p.shape = shape;
        p.sides = 6;
        p.centre = {0.0f, y, 0.0f};
        p.size = {width, height, width};
        p.colour = colour;
        return p;
    };
    SamplePackage bush;
    // The trunk spans y = 0 to 0.5 and the cone 1.35 - 0.85 = 0.5 to 2.2, so the leaves start
    // exactly where the trunk ends.
    bush.parts = {part("cilindro", 0.25f, 0.24f, 0.5f, {0.35f, 0.22f, 0.12f}),
                  part("cone", 1.35f, 1.4f, 1.7f, {0.16f, 0.42f, 0.12f})};
    return PackageGlb(bush);
}

std::string PlantSheetPng() {
    const int w = 64, h = 64;
    std::vector<unsigned char> pixels(static_cast<std::size_t>(w) * h * 4, 0);
    // Four tufts in two rows; each is a fan of blades rising from its foot,
    // dark at the foot and light at the tips.
    for (int tuft = 0; tuft < 4; ++tuft) {
        // Each tuft has a 32-pixel cell: feet at x = 16 or 48 and y = 30 or 62. y grows downward,
        // so blades rise by subtracting.
        const int baseX = 16 + 32 * (tuft % 2);
        const int footY = 30 + 32 * (tuft / 2);
        for (int blade = -3; blade <= 3; ++blade) {
            // Uneven heights from 20 to 28 without a random source: blade -3 of tuft 0 gets 20,
            // blade 3 gets 20 + 30 % 9 = 23.
            const int height = 20 + ((blade + 3) * 5 + tuft * 3) % 9;
            for (int step = 0; step < height; ++step) {
                const float up = static_cast<float>(step) / static_cast<float>(height);
                // Blades start one pixel apart and lean outward as they rise. The outermost ends 3
                // + 5 = 8 pixels from the middle, so with its two-pixel width it stays inside its
                // cell.
                const int x =
                    baseX + static_cast<int>(static_cast<float>(blade) * 2.0f * up) + blade;
                const int y = footY - step;
                for (int dx = 0; dx < 2; ++dx) {
                    if (x + dx < 0 || x + dx >= w || y < 0 || y >= h) continue;
                    unsigned char* p = &pixels[(static_cast<std::size_t>(y) * w + x + dx) * 4];
                    p[0] = static_cast<unsigned char>(45.0f + 90.0f * up);
                    p[1] = static_cast<unsigned char>(95.0f + 110.0f * up);
                    p[2] = static_cast<unsigned char>(30.0f + 25.0f * up);
                    p[3] = 255;
                }
            }
        }
    }
    // The image borrows the pixels, so the vector has to outlive the encoding.
    Image sheet{pixels.data(), w, h, 1, core::PIXELFORMAT_UNCOMPRESSED_R8G8B8A8};
    int size = 0;
    unsigned char* bytes = core::EncodeImage(sheet, ".png", &size);
    if (bytes == nullptr) return {};
    std::string out(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size));
    // The encoder's buffer belongs to the caller, and is released once the string holds a copy.
    std::free(bytes);
    return out;
}

}  // namespace quorin::editor::sample
