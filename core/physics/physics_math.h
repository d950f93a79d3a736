#pragma once
// The plain value records every piece of the physics trades (vectors,
// quaternions, matrices, frames, triangles, the walker's body and state) and
// the few operations on them. Physics results must be the same bits on every
// machine and build, so each expression below is written with the grouping it
// must keep: do not reorder, fuse or vectorise them. The tree builds with
// -ffp-contract=off; square roots are the correctly rounded std::sqrt.

#include <cmath>

namespace quorin::core::physics {

// Metres, y up; the ground plane is x/z.
struct Vec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator-(Vec3 a) { return {-a.x, -a.y, -a.z}; }
inline Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline Vec3 operator*(float s, Vec3 a) { return {s * a.x, s * a.y, s * a.z}; }

// ((a.x*b.x + a.y*b.y) + a.z*b.z)
inline float Dot(Vec3 a, Vec3 b) { return (a.x * b.x + a.y * b.y) + a.z * b.z; }

inline Vec3 Cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

inline float Length(Vec3 v) { return std::sqrt((v.x * v.x + v.y * v.y) + v.z * v.z); }

// The squared length, Dot(v, v).
inline float Sq(Vec3 v) { return Dot(v, v); }

// Every component within [-limit, limit]; false for a NaN component.
inline bool Within(Vec3 v, float limit) {
    return std::fabs(v.x) <= limit && std::fabs(v.y) <= limit && std::fabs(v.z) <= limit;
}

// Stands for "no bound yet" in searches for the nearest or farthest value.
inline constexpr float Huge = 3.4e38f;

// v scaled by the reciprocal of its length, or `fallback` (unchanged, bit for
// bit) when the length is 1e-8 or less or not a number.
inline Vec3 Normalized(Vec3 v, Vec3 fallback) {
    float const n = Length(v);
    if (!(n > 1e-8f)) {
        return fallback;
    }
    float const s = 1.0f / n;
    return {v.x * s, v.y * s, v.z * s};
}

// A rotation quaternion, vector part first; the identity is (0, 0, 0, 1).
struct Quat {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;

    float Norm() const { return std::sqrt(((x * x + y * y) + z * z) + w * w); }

    // Unit quaternion, or the identity when the norm is 1e-12 or less (or NaN).
    Quat Normalized() const {
        float const n = Norm();
        if (!(n > 1e-12f)) {
            return Quat{};
        }
        float const s = 1.0f / n;
        return {x * s, y * s, z * s, w * s};
    }

    Vec3 Rotate(Vec3 v) const { return RotateBy(x, y, z, w, v); }
    // Rotation by the conjugate.
    Vec3 Unrotate(Vec3 v) const { return RotateBy(-x, -y, -z, w, v); }

    // The orientation advanced by the world-frame angular velocity `omega`
    // (rad/s) over `dt` seconds, normalised.
    Quat Integrated(Vec3 omega, float dt) const {
        float const hx = (omega.x * 0.5f) * dt;
        float const hy = (omega.y * 0.5f) * dt;
        float const hz = (0.5f * omega.z) * dt;
        // The zero scalar terms stay: they decide infinities, NaN and signed zeros.
        Quat const q{x + (((hx * w + 0.0f * x) + hy * z) - hz * y),
                     y + (hz * x + ((0.0f * y - hx * z) + hy * w)),
                     z + (hz * w + ((hx * y + 0.0f * z) - hy * x)),
                     w + (((0.0f * w - hx * x) - hy * y) - hz * z)};
        return q.Normalized();
    }

private:
    static Vec3 RotateBy(float qx, float qy, float qz, float qw, Vec3 v) {
        Vec3 const t{2.0f * (qy * v.z - qz * v.y), 2.0f * (qz * v.x - qx * v.z),
                     2.0f * (qx * v.y - qy * v.x)};
        return {(qy * t.z - qz * t.y) + (v.x + qw * t.x), (qz * t.x - qx * t.z) + (qw * t.y + v.y),
                (qx * t.y - qy * t.x) + (t.z * qw + v.z)};
    }
};

// Every component is a finite number.
inline bool Finite(Vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

inline bool Finite(Quat q) {
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

// Three rows of three, row after row.
struct Mat3 {
    Vec3 rows[3];

    Vec3 operator*(Vec3 v) const {
        return {(rows[0].x * v.x + rows[0].y * v.y) + rows[0].z * v.z,
                (rows[1].x * v.x + rows[1].y * v.y) + rows[1].z * v.z,
                (rows[2].x * v.x + rows[2].y * v.y) + rows[2].z * v.z};
    }
};

// A point or direction on the ground plane.
struct Point {
    float x = 0.0f;
    float z = 0.0f;
};

// A placed local coordinate system; the axes are used as given (never
// normalised), so they may carry scale.
struct Frame {
    Vec3 origin;
    Vec3 axisX{1.0f, 0.0f, 0.0f};
    Vec3 axisY{0.0f, 1.0f, 0.0f};
    Vec3 axisZ{0.0f, 0.0f, 1.0f};
};

// The point with local coefficients (a, b, c) in `frame`, for the builders of
// static shapes: ((axisY*b + axisZ*c) + axisX*a) + origin, per component.
inline Vec3 At(Frame const& frame, float a, float b, float c) {
    return {((frame.axisY.x * b + frame.axisZ.x * c) + frame.axisX.x * a) + frame.origin.x,
            ((frame.axisY.y * b + frame.axisZ.y * c) + frame.axisX.y * a) + frame.origin.y,
            ((frame.axisY.z * b + frame.axisZ.z * c) + frame.axisX.z * a) + frame.origin.z};
}

// Static collision is made of these; winding is kept as given.
struct Triangle {
    Vec3 a;
    Vec3 b;
    Vec3 c;
};

// The walking character's collision body: an upright cylinder.
struct Body {
    float radius = 0.0f;     // also the half width of the box that pushes rigid bodies
    float height = 0.0f;     // above the feet
    float step = 0.0f;       // geometry lower than this above the feet never blocks
    float jumpSpeed = 0.0f;  // 0 or less disables jumping
};

// The state of one walking character.
struct Walker {
    Vec3 position;           // the feet point, bottom centre of the body
    float fallSpeed = 0.0f;  // downward positive; negative while rising
    bool grounded = false;
};

// Two unit tangents of the unit normal `n`, for contacts, joints and position
// correction.
inline void TangentBasis(Vec3 n, Vec3& t1, Vec3& t2) {
    Vec3 const h = std::fabs(n.x) < 0.9f ? Vec3{1.0f, 0.0f, 0.0f} : Vec3{0.0f, 1.0f, 0.0f};
    Vec3 c = Cross(n, h);
    float const len = Length(c);
    if (len > 1e-8f) {
        float const s = 1.0f / len;
        c = {c.x * s, c.y * s, c.z * s};
    } else {
        c = {0.0f, 0.0f, 1.0f};
    }
    t1 = c;
    t2 = Cross(n, t1);
}

}  // namespace quorin::core::physics
