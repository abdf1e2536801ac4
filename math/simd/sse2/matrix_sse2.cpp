// The SSE2 set's own matrix operations: the rotations about X and Y, built on
// CosSinPair. Every other matrix slot of the SSE2 set holds the SSE implementation
// (../sse/matrix_sse.cpp).
//
// What differs from matrix.cpp: sine and cosine come from the polynomial kernel instead of
// the C library (absolute error below 1e-7 up to |angle| = 1e4, growing beyond: about 1e-6
// at 1e5); the constant rows and the zero elements come from constant vectors.
#include "kernels_sse2.h"
#include "math/impl.h"

namespace {

using namespace sse2;

inline void StoreRow(Mat4* m, int row, __m128 v) { _mm_storeu_ps(&m->_11 + 4 * row, v); }

// The kernel's sign step negates the sine of lane 2 (kPairCosMinusSin), so that -s comes out
// of the same step as every other sign: cs = (c, -s, c, s).
inline __m128 CosMinusSinCosSin(float angle) {
    return CosSinLanes_SSE2(_mm_set1_ps(angle), LoadInt(kPairCosMinusSin));
}

}  // namespace

// Rows (1, 0, 0, 0), (0, c, s, 0), (0, -s, c, 0), (0, 0, 0, 1).
Mat4* Mat4RotationX_SSE2(Mat4* out, float angle) {
    const __m128 cs = CosMinusSinCosSin(angle);  // c, -s, c, s
    const __m128 row2 = _mm_and_ps(_mm_shuffle_ps(cs, cs, _MM_SHUFFLE(2, 3, 0, 1)), Load(kMaskYZ));
    const __m128 row3 = _mm_and_ps(cs, Load(kMaskYZ));
    StoreRow(out, 0, Load(kRowX));
    StoreRow(out, 1, row2);
    StoreRow(out, 2, row3);
    StoreRow(out, 3, Load(kRowW));
    return out;
}

// Rows (c, 0, -s, 0), (0, 1, 0, 0), (s, 0, c, 0), (0, 0, 0, 1).
Mat4* Mat4RotationY_SSE2(Mat4* out, float angle) {
    const __m128 cs = CosMinusSinCosSin(angle);  // c, -s, c, s
    const __m128 row1 = _mm_and_ps(_mm_shuffle_ps(cs, cs, _MM_SHUFFLE(0, 1, 1, 0)), Load(kMaskXZ));
    const __m128 row3 = _mm_and_ps(_mm_shuffle_ps(cs, cs, _MM_SHUFFLE(2, 2, 3, 3)), Load(kMaskXZ));
    StoreRow(out, 0, row1);
    StoreRow(out, 1, Load(kRowY));
    StoreRow(out, 2, row3);
    StoreRow(out, 3, Load(kRowW));
    return out;
}
