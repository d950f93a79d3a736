#pragma once
// Plain value types shared by every subsystem: vectors, colours, rectangles,
// the 4 x 4 transform, the 3D camera, boxes and rays. They live in the global
// namespace because every layer from the scene to the renderer trades them.

struct Vector2 {
    float x = 0.0f;
    float y = 0.0f;
};

struct Vector3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

struct Vector4 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;
};

// Four unsigned bytes: red, green, blue, alpha.
struct Color {
    unsigned char r = 0;
    unsigned char g = 0;
    unsigned char b = 0;
    unsigned char a = 0;
};

// The colour with its alpha replaced.
inline Color WithAlpha(Color c, unsigned char a) {
    c.a = a;
    return c;
}

struct Rectangle {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};

// A 4 x 4 transform of 16 floats in memory order m0..m15: the element of row r
// and column c is float 4r + c, points are column vectors (p' = M p) and the
// translation sits in m3, m7 and m11.
struct Matrix {
    float m0 = 0.0f, m1 = 0.0f, m2 = 0.0f, m3 = 0.0f;
    float m4 = 0.0f, m5 = 0.0f, m6 = 0.0f, m7 = 0.0f;
    float m8 = 0.0f, m9 = 0.0f, m10 = 0.0f, m11 = 0.0f;
    float m12 = 0.0f, m13 = 0.0f, m14 = 0.0f, m15 = 0.0f;
};

// Projection kinds of Camera3D.
enum CameraProjection : int { CAMERA_PERSPECTIVE = 0, CAMERA_ORTHOGRAPHIC = 1 };

struct Camera3D {
    Vector3 position;
    Vector3 target;
    Vector3 up;
    float fovy = 0.0f;  // field of view in degrees, or the height seen when orthographic
    int projection = CAMERA_PERSPECTIVE;
};

struct BoundingBox {
    Vector3 min;
    Vector3 max;
};

struct Ray {
    Vector3 position;
    Vector3 direction;
};
