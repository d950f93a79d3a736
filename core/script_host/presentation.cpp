/*
 * Builds the box and sphere meshes and turns the script's camera calls into camera records. The
 * meshes are plain triangle lists without an index buffer, and each vertex is white and carries
 * its own normal. ScriptCamera works out a position and a target for each kind of call, then joins
 * them with a fixed up vector and opening in one shared ending. A camera call that cannot be
 * served fails on the VM and returns false before a result is set. Nothing is kept between calls.
 */
#include "core/script_host/presentation.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/foundation/libm.h"

namespace quorin::core {

namespace {

// Position of "camera" in the records list of the world table, counted from 0; it must follow any
// change to that list.
constexpr std::int32_t RecordCamera = 5;
// Pi divided by 180, the factor from degrees to radians.
constexpr float kPresentationDegrees = 0.017453292f;
const Color White{255, 255, 255, 255};

void Push(Geometry& geometry, Vector3 position, Vector3 normal) {
    Vertex vertex;
    vertex.position = position;
    vertex.normal = normal;
    vertex.color = White;
    geometry.vertices.push_back(vertex);
}

// phi runs down from the top pole and theta turns around the y axis: phi 0 gives (0, 1, 0), and
// phi of a quarter turn with theta 0 gives about (0, 0, 1). The length is 1 up to rounding, so the
// point also serves as its own normal.
Vector3 SpherePoint(float phi, float theta) {
    float s = quorin_libm_sinf(phi);
    return {s * quorin_libm_sinf(theta), quorin_libm_cosf(phi), s * quorin_libm_cosf(theta)};
}

script::Value Vetor3(float x, float y, float z) {
    return script::Value::Vector(script::Kind::Vetor3, x, y, z);
}

}  // namespace

// A cube of side 1 centred on the origin. Six faces of two triangles make 36 vertices; corners are
// repeated because each face needs its own normal.
Geometry UnitBoxGeometry() {
    const Vector3 corners[8] = {{-0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, -0.5f},
                                {-0.5f, 0.5f, -0.5f},  {-0.5f, -0.5f, 0.5f}, {0.5f, -0.5f, 0.5f},
                                {0.5f, 0.5f, 0.5f},    {-0.5f, 0.5f, 0.5f}};
    struct Face {
        int a, b, c, d;
        Vector3 normal;
    };
    // Corners run counter-clockwise seen from outside. For the first face, the edges 0 to 3 and 0
    // to 2 have a cross product along -z, matching its normal; a new order must keep this.
    const Face faces[6] = {{0, 3, 2, 1, {0, 0, -1}}, {4, 5, 6, 7, {0, 0, 1}},
                           {0, 1, 5, 4, {0, -1, 0}}, {3, 7, 6, 2, {0, 1, 0}},
                           {0, 4, 7, 3, {-1, 0, 0}}, {1, 2, 6, 5, {1, 0, 0}}};
    Geometry geometry;
    geometry.vertices.reserve(36);
    for (const Face& face : faces) {
        for (int corner : {face.a, face.b, face.c, face.a, face.c, face.d}) {
            Push(geometry, corners[corner], face.normal);
        }
    }
    return geometry;
}

// The radius is 1, so the sphere is 2 across while the box is 1. Smaller counts are raised to 2
// rings and 3 slices, which gives 6 * 2 * 3 = 36 vertices.
Geometry UnitSphereGeometry(int rings, int slices) {
    rings = std::max(rings, 2);
    slices = std::max(slices, 3);
    // Product first, then the quotient, in single precision: the last slice
    // lands exactly on theta 0 again, so the seam closes without a crack.
    auto phi = [rings](int k) {
        return static_cast<float>(k) * 3.1415927f / static_cast<float>(rings);
    };
    auto theta = [slices](int j) {
        return static_cast<float>(j % slices) * 6.2831855f / static_cast<float>(slices);
    };
    Geometry geometry;
    geometry.vertices.reserve(static_cast<std::size_t>(6) * static_cast<std::size_t>(rings) *
                              static_cast<std::size_t>(slices));
    // Each cell makes two triangles, also at the poles, where one of them shrinks to almost no
    // area. This keeps the count equal to the reserved size.
    for (int a = 1; a <= rings; ++a) {
        for (int i = 0; i < slices; ++i) {
            Vector3 p00 = SpherePoint(phi(a - 1), theta(i));
            Vector3 p10 = SpherePoint(phi(a), theta(i));
            Vector3 p11 = SpherePoint(phi(a), theta(i + 1));
            Vector3 p01 = SpherePoint(phi(a - 1), theta(i + 1));
            for (Vector3 p : {p00, p10, p11, p00, p11, p01}) Push(geometry, p, p);
        }
    }
    return geometry;
}

bool ScriptCamera(script::HostCall& call, const Scene& scene) {
    script::Value position;
    script::Value target;
    switch (call.function) {
        // The angle is in radians and 0 lies on the +z side: centre (0, 0, 0), raio 5, altura 2
        // and angulo 0 put the camera at (0, 2, 5).
        case 500: {
            const script::Value& centre = call.Arg(0);
            float radius = call.Arg(1).real;
            float height = call.Arg(2).real;
            float angle = call.Arg(3).real;
            position =
                Vetor3(centre.vec[0] + quorin_libm_sinf(angle) * radius, centre.vec[1] + height,
                       centre.vec[2] + quorin_libm_cosf(angle) * radius);
            target = Vetor3(centre.vec[0], centre.vec[1], centre.vec[2]);
            break;
        }
        case 501: {
            std::uint32_t id = call.Arg(0).handle;
            const SceneObject* followed = nullptr;
            // The scan does not stop at a match, so with a repeated id the last object would be
            // followed.
            for (const SceneObject& object : scene.objects) {
                if (static_cast<std::uint32_t>(object.id) == id) followed = &object;
            }
            if (followed == nullptr) {
                call.vm->Fail("o objeto " + std::to_string(static_cast<std::int32_t>(id)) +
                              " nao esta no mapa");
                return false;
            }
            float distance = call.Arg(1).real;
            float height = call.Arg(2).real;
            // Objects keep their yaw in radians; giro_y reads it in degrees.
            float degrees = followed->yaw * (180.0f / 3.14159265358979323846f);
            // Back to radians through the single-precision factor. The result can differ from yaw
            // in its last bits, so using yaw directly could shift the camera slightly.
            float g = degrees * kPresentationDegrees;
            // Subtracting puts the camera behind the object: at the origin with yaw 0, distancia 4
            // and altura 2 it stands at (0, 2, -4).
            position = Vetor3(followed->x - quorin_libm_sinf(g) * distance, followed->y + height,
                              followed->z - quorin_libm_cosf(g) * distance);
            target = Vetor3(followed->x, followed->y, followed->z);
            break;
        }
        case 502:
            position = Vetor3(call.Arg(0).vec[0], call.Arg(0).vec[1], call.Arg(0).vec[2]);
            target = Vetor3(call.Arg(1).vec[0], call.Arg(1).vec[1], call.Arg(1).vec[2]);
            break;
        default:
            call.vm->Fail("a API do mundo tem a funcao " +
                          std::to_string(static_cast<std::int32_t>(call.function)) +
                          ", e a apresentacao deste host nao a executa");
            return false;
    }
    // Field order of the camera record: posicao, alvo, cima, abertura. The last two repeat the
    // defaults declared in the world table.
    script::Value fields[4] = {position, target, Vetor3(0.0f, 1.0f, 0.0f),
                               script::Value::RealOf(60.0f)};
    call.result = call.vm->NewRecord(RecordCamera, fields, 4);
    return true;
}

// Refuses NaN and infinities, and accepts magnitudes up to and including 1000000.
bool CommandValueAllowed(float value) {
    return std::isfinite(value) && std::fabs(static_cast<double>(value)) <= 1000000.0;
}

}  // namespace quorin::core
