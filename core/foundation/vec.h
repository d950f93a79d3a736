#pragma once
// Two transform helpers shared by the renderer, the editors and the glTF
// reader. Both work in single precision with every operation rounded in a
// fixed order, so that their results are the same bits on every machine.

#include "core/foundation/math_types.h"

namespace quorin::core::vec {

// The full 4 x 4 inverse by cofactors (no affine shortcut). A singular matrix
// is not detected: its inverse holds infinities and NaNs.
Matrix Invert(const Matrix& m);

// Splits a transform into translation, rotation quaternion (x, y, z, w) and
// per-row scale. A negative determinant negates all three scale components;
// a near-singular block yields the identity rotation. All pointers required.
void Decompose(const Matrix& m, Vector3* translation, Vector4* rotation, Vector3* scale);

}  // namespace quorin::core::vec
