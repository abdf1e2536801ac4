// Declarations of every implementation of every dispatched operation, one family of
// symbols per set: Name_Portable, Name_X86, Name_SSE, Name_SSE2, Name_3DNow, Name_3DNowExt,
// Name_AVX2FMA.
// A set defines only the slots it owns; its sparse table (dispatch.h) lists them.
#pragma once

#include "vantor_math.h"

// The AVX2 + FMA functions start on a 64-byte line: most are a few instructions, which then
// sit in one line, and their speed no longer depends on where the linker places them (the
// same function measured a cycle slower 16 bytes further on).
#define MATH_OP(ret, name, params, args) \
    ret name##_Portable params;          \
    ret name##_X86 params;               \
    ret name##_SSE params;               \
    ret name##_SSE2 params;              \
    ret name##_3DNow params;             \
    ret name##_3DNowExt params;          \
    [[gnu::aligned(64)]] ret name##_AVX2FMA params;
#include "vantor_math_ops.h"
#undef MATH_OP

// Shared by the single and the array forms of Vec3Project and Vec3Unproject (vector.cpp).
// world x view x projection of the matrices present, through the selected Mat4Multiply;
// false (and the identity) when none is present.
bool CombineTransforms(Mat4* c, const Mat4* projection, const Mat4* view, const Mat4* world);
// A point after the projection (x, y in [-1, 1], z in [0, 1]) mapped into the viewport, and
// back. The viewport's integers are unsigned: 2^31 and above stay positive.
Vec3 ViewportFromClip(const Vec3& p, const D3DVIEWPORT8& viewport);
Vec3 ClipFromViewport(const Vec3& p, const D3DVIEWPORT8& viewport);
