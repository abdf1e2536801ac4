/* vantor_math.h: single-precision 3D math for C and C++.

   Value types: Vec2, Vec3, Vec4, Quat, Plane, Mat4, plain aggregates of floats with no
   alignment requirement beyond a float's.

   Conventions, decided once for every operation:
   - Vectors are row vectors: v' = v x M. A point is extended with w = 1, a direction with
     w = 0. The translation of an affine matrix is its fourth row (_41, _42, _43).
   - In a product A x B, A is applied first.
   - Camera matrices are left-handed; angles are in radians.
   - The output comes first, by pointer, and is returned, so calls nest. Inputs are read
     through pointers; scalars are passed by value. A null pointer marks an absent optional
     input. An output may be the same object as an input of the same type (never an input
     of another type laid over it).
   - Operations that can fail return NULL and leave their output untouched.

   Dispatch: the 57 operations listed in vantor_math_ops.h are reached through
   MathDispatchTable. The first call of any of them picks the fastest implementation set
   the processor and operating system allow (portable, SSE, SSE2 or 3DNow!); after that a
   call costs one indirect call. The selection is not thread-safe: let the first call (or
   SelectMathImplementations(1)) finish before other threads call in.

   Precision: the portable implementations round each stored component once to single
   precision. Other sets may differ from them in the last bits and at the edges each
   operation states below. */
#ifndef VANTOR_MATH_H
#define VANTOR_MATH_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct Vec2 {
    float x, y;
} Vec2;

typedef struct Vec3 {
    float x, y, z;
} Vec3;

typedef struct Vec4 {
    float x, y, z, w;
} Vec4;

/* w + xi + yj + zk: (x, y, z) is the vector part, w the scalar part. */
typedef struct Quat {
    float x, y, z, w;
} Quat;

/* The points p with a*p.x + b*p.y + c*p.z + d = 0; (a, b, c) is the normal. */
typedef struct Plane {
    float a, b, c, d;
} Plane;

/* Sixteen floats, row by row; element _rc lies in row r, column c. */
typedef struct Mat4 {
    float _11, _12, _13, _14;
    float _21, _22, _23, _24;
    float _31, _32, _33, _34;
    float _41, _42, _43, _44;
} Mat4;

#ifndef VANTOR_D3DVIEWPORT8_DEFINED
#define VANTOR_D3DVIEWPORT8_DEFINED
/* A viewport in pixels with its depth range; read by Vec3Project and Vec3Unproject. */
typedef struct D3DVIEWPORT8 {
    uint32_t X, Y, Width, Height;
    float MinZ, MaxZ;
} D3DVIEWPORT8;
#endif

#if defined(__cplusplus)
static_assert(sizeof(Vec2) == 8 && sizeof(Vec3) == 12 && sizeof(Vec4) == 16, "vector layout");
static_assert(sizeof(Quat) == 16 && sizeof(Plane) == 16 && sizeof(Mat4) == 64, "layout");
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
_Static_assert(sizeof(Vec2) == 8 && sizeof(Vec3) == 12 && sizeof(Vec4) == 16, "vector layout");
_Static_assert(sizeof(Quat) == 16 && sizeof(Plane) == 16 && sizeof(Mat4) == 64, "layout");
#endif

/* Nonzero when |a - b| <= 2^-23 (1.1920929e-7), both ends inclusive; a NaN gives 0. */
int NearlyEqual(float a, float b);

/* ---- Dispatch ---------------------------------------------------------------------- */

/* One pointer per dispatched operation, in slot order (vantor_math_ops.h). */
typedef struct MathDispatchTable {
#define MATH_OP(ret, name, params, args) ret(*name) params;
#include "vantor_math_ops.h"
#undef MATH_OP
} MathDispatchTable;

/* Selection states returned by SelectMathImplementations. */
enum {
    MATH_SELECTION_PORTABLE = 0, /* portable code and the x86 tier */
    MATH_SELECTION_3DNOW = 1,
    MATH_SELECTION_SSE2 = 2,
    MATH_SELECTION_SSE = 3,
    MATH_SELECTION_NONE = 0xffff /* nothing selected yet, or reset */
};

/* enable nonzero: select once (a no-op returning the state when already selected).
   enable 0: reset to the portable implementations and return 0xffff; nothing selects
   again until this is called with a nonzero argument. */
uint32_t SelectMathImplementations(int32_t enable);

/* Nonzero when both processor and operating system support the instruction set:
   6 SSE, 7 3DNow!, 10 SSE2. Other numbers answer 0. */
int32_t ProcessorSupports(int32_t feature);

/* ---- Vectors ----------------------------------------------------------------------- */

/* Hermite spline between positions p1 (s = 0) and p2 (s = 1) with tangents t1, t2. */
Vec2* Vec2Hermite(Vec2* out, const Vec2* p1, const Vec2* t1, const Vec2* p2, const Vec2* t2,
                  float s);
Vec3* Vec3Hermite(Vec3* out, const Vec3* p1, const Vec3* t1, const Vec3* p2, const Vec3* t2,
                  float s);
Vec4* Vec4Hermite(Vec4* out, const Vec4* p1, const Vec4* t1, const Vec4* p2, const Vec4* t2,
                  float s);

/* Catmull-Rom spline from v1 (s = 0) to v2 (s = 1), shaped by v0 and v3. */
Vec2* Vec2CatmullRom(Vec2* out, const Vec2* v0, const Vec2* v1, const Vec2* v2, const Vec2* v3,
                     float s);
Vec3* Vec3CatmullRom(Vec3* out, const Vec3* v0, const Vec3* v1, const Vec3* v2, const Vec3* v3,
                     float s);
Vec4* Vec4CatmullRom(Vec4* out, const Vec4* v0, const Vec4* v1, const Vec4* v2, const Vec4* v3,
                     float s);

/* v1 + f(v2 - v1) + g(v3 - v1); weights outside [0, 1] extrapolate. */
Vec2* Vec2Barycentric(Vec2* out, const Vec2* v1, const Vec2* v2, const Vec2* v3, float f, float g);
Vec3* Vec3Barycentric(Vec3* out, const Vec3* v1, const Vec3* v2, const Vec3* v3, float f, float g);
Vec4* Vec4Barycentric(Vec4* out, const Vec4* v1, const Vec4* v2, const Vec4* v3, float f, float g);

/* (x, y, 0, 1) x m, all four components. */
Vec4* Vec2Transform(Vec4* out, const Vec2* v, const Mat4* m);
/* (x, y, z, 1) x m, all four components. */
Vec4* Vec3Transform(Vec4* out, const Vec3* v, const Mat4* m);
/* v x m. */
Vec4* Vec4Transform(Vec4* out, const Vec4* v, const Mat4* m);

/* (x, y, 0, 1) x m divided by its w. Portable: w within 2^-23 of 1 is not divided by;
   w = 0 gives infinities or NaNs. */
Vec2* Vec2TransformCoord(Vec2* out, const Vec2* v, const Mat4* m);
/* (x, y, z, 1) x m divided by its w; edges as Vec2TransformCoord. */
Vec3* Vec3TransformCoord(Vec3* out, const Vec3* v, const Mat4* m);

/* (x, y) by the upper-left 2 x 2 block; translation is ignored and no inverse transpose
   is applied. */
Vec2* Vec2TransformNormal(Vec2* out, const Vec2* v, const Mat4* m);
/* (x, y, z) by the upper-left 3 x 3 block; as Vec2TransformNormal. */
Vec3* Vec3TransformNormal(Vec3* out, const Vec3* v, const Mat4* m);

/* v scaled to unit length. Portable: a squared length within 2^-23 of 1 is copied
   unchanged; at or below 2^-126 (or NaN, or overflowing) the result is zero. The x86 tier
   and the SIMD sets have other edges (zero only for an exactly zero or tiny vector). */
Vec2* Vec2Normalize(Vec2* out, const Vec2* v);
Vec3* Vec3Normalize(Vec3* out, const Vec3* v);
Vec4* Vec4Normalize(Vec4* out, const Vec4* v);

/* The 4D vector orthogonal to u, v, w: dot(x, result) = det(rows x, u, v, w). */
Vec4* Vec4Cross(Vec4* out, const Vec4* u, const Vec4* v, const Vec4* w);

/* v through world x view x projection (each may be NULL: absent means identity), then
   to the viewport's pixels (NULL: stay in normalised device coordinates). */
Vec3* Vec3Project(Vec3* out, const Vec3* v, const D3DVIEWPORT8* viewport, const Mat4* projection,
                  const Mat4* view, const Mat4* world);
/* The inverse of Vec3Project with the same arguments. A singular combined matrix leaves
   the result meaningless (still returned, never NULL). */
Vec3* Vec3Unproject(Vec3* out, const Vec3* v, const D3DVIEWPORT8* viewport,
                    const Mat4* projection, const Mat4* view, const Mat4* world);

/* ---- Matrices ---------------------------------------------------------------------- */

/* a x b (a applied first). out may be a, b or both. */
Mat4* Mat4Multiply(Mat4* out, const Mat4* a, const Mat4* b);
/* transpose(a x b). out may be a or b. */
Mat4* Mat4MultiplyTranspose(Mat4* out, const Mat4* a, const Mat4* b);
/* The transpose of m; out may be m. */
Mat4* Mat4Transpose(Mat4* out, const Mat4* m);
/* The determinant of m. */
float Mat4Determinant(const Mat4* m);
/* The inverse of m, or NULL with out untouched when the reciprocal of the determinant is
   not finite (singular, tiny or NaN determinant). determinant, when not NULL, receives the
   determinant, also on failure. out may be m. */
Mat4* Mat4Inverse(Mat4* out, float* determinant, const Mat4* m);

/* Rotation by angle about the X axis: +y turns toward +z. angle 0 gives the identity. */
Mat4* Mat4RotationX(Mat4* out, float angle);
/* Rotation about the Y axis: +z turns toward +x. */
Mat4* Mat4RotationY(Mat4* out, float angle);
/* Rotation about the Z axis: +x turns toward +y. */
Mat4* Mat4RotationZ(Mat4* out, float angle);
/* Rotation about axis (normalised on a copy; a zero axis gives cos(angle) * identity in the
   3 x 3 block). */
Mat4* Mat4RotationAxis(Mat4* out, const Vec3* axis, float angle);
/* The rotation of q, not normalised first: a non-unit q also scales. */
Mat4* Mat4RotationQuat(Mat4* out, const Quat* q);
/* Roll about Z, then pitch about X, then yaw about Y. */
Mat4* Mat4RotationYawPitchRoll(Mat4* out, float yaw, float pitch, float roll);
/* diag(sx, sy, sz, 1). */
Mat4* Mat4Scaling(Mat4* out, float sx, float sy, float sz);
/* The identity moved by (x, y, z). */
Mat4* Mat4Translation(Mat4* out, float x, float y, float z);
/* Scaling about scalingCenter oriented by scalingRotation, then rotation about
   rotationCenter, then translation. Every argument may be NULL (absent); a scaling centre
   counts only together with a scaling rotation. All absent gives the identity. */
Mat4* Mat4Transformation(Mat4* out, const Vec3* scalingCenter, const Quat* scalingRotation,
                         const Vec3* scaling, const Vec3* rotationCenter, const Quat* rotation,
                         const Vec3* translation);
/* Uniform scaling, then rotation about rotationCenter, then translation; the three
   pointers may be NULL (absent). */
Mat4* Mat4AffineTransformation(Mat4* out, float scaling, const Vec3* rotationCenter,
                               const Quat* rotation, const Vec3* translation);
/* Flattens geometry onto plane as seen from light (w = 0: a direction, w = 1: a point).
   The plane is normalised on a copy; a zero normal gives the zero matrix. */
Mat4* Mat4Shadow(Mat4* out, const Vec4* light, const Plane* plane);
/* Reflection in plane (normalised on a copy; a zero normal gives the identity). */
Mat4* Mat4Reflect(Mat4* out, const Plane* plane);

/* Left-handed look-at view matrix. eye = at or up parallel to at - eye gives zero axes. */
Mat4* Mat4LookAtLeft(Mat4* out, const Vec3* eye, const Vec3* at, const Vec3* up);
/* Left-handed perspective: near plane to depth 0, far plane to 1. Unguarded: a zero aspect,
   a zero field of view or zn = zf give infinities or NaNs. */
Mat4* Mat4PerspectiveFovLeft(Mat4* out, float fovy, float aspect, float zn, float zf);

/* ---- Quaternions ------------------------------------------------------------------- */

/* Rotation by angle about axis (normalised first; a zero axis gives (0, 0, 0, cos(angle/2))). */
Quat* QuatRotationAxis(Quat* out, const Vec3* axis, float angle);
/* Roll about Z, then pitch about X, then yaw about Y. */
Quat* QuatRotationYawPitchRoll(Quat* out, float yaw, float pitch, float roll);
/* The rotation of m's upper 3 x 3 block, assumed to be a rotation. */
Quat* QuatRotationMatrix(Quat* out, const Mat4* m);
/* axis = (x, y, z) / |q|, angle = 2 acos(w); either output may be NULL (not computed).
   A zero or tiny q gives axis (1, 0, 0), angle 0; |w| > 1 gives a NaN angle. */
void QuatToAxisAngle(const Quat* q, Vec3* axis, float* angle);
/* The rotation q1 followed by q2 (Hamilton's q2 q1). */
Quat* QuatMultiply(Quat* out, const Quat* q1, const Quat* q2);
/* q scaled to unit length; edges as Vec4Normalize. */
Quat* QuatNormalize(Quat* out, const Quat* q);
/* conjugate / |q|^2. Portable: |q|^2 at or below 2^-63 gives zero. */
Quat* QuatInverse(Quat* out, const Quat* q);
/* Logarithm of a unit quaternion: (n theta, 0) for (n sin theta, cos theta). */
Quat* QuatLn(Quat* out, const Quat* q);
/* Exponential of a pure quaternion (w is ignored). */
Quat* QuatExp(Quat* out, const Quat* q);
/* Spherical interpolation along the shorter arc (q2 negated when the dot product is
   negative); linear when the inputs are nearly parallel; t is not clamped. */
Quat* QuatSlerp(Quat* out, const Quat* q1, const Quat* q2, float t);
/* Spherical cubic from q1 (t = 0) to c (t = 1) with inner control points a, b. */
Quat* QuatSquad(Quat* out, const Quat* q1, const Quat* a, const Quat* b, const Quat* c, float t);
/* Control points for QuatSquad over the segment q1 to q2 with neighbours q0 and q3. */
void QuatSquadSetup(Quat* aOut, Quat* bOut, Quat* cOut, const Quat* q0, const Quat* q1,
                    const Quat* q2, const Quat* q3);
/* Slerp(Slerp(q1, q2, f + g), Slerp(q1, q3, f + g), g / (f + g)); q1 when f + g is 0. */
Quat* QuatBarycentric(Quat* out, const Quat* q1, const Quat* q2, const Quat* q3, float f,
                      float g);

/* ---- Planes ------------------------------------------------------------------------ */

/* The same plane with a unit normal (d scaled too). A normal of squared length at or below
   2^-126 gives (0, 0, 0, 0). */
Plane* PlaneNormalize(Plane* out, const Plane* p);
/* Where the line through v1 and v2 meets p, or NULL (out untouched) when the line is
   parallel to p or the intersection is too far to represent. out may be v1 or v2. */
Vec3* PlaneIntersectLine(Vec3* out, const Plane* p, const Vec3* v1, const Vec3* v2);
/* The plane through point with normal (not normalised). out must not overlay point. */
Plane* PlaneFromPointNormal(Plane* out, const Vec3* point, const Vec3* normal);
/* The plane through v1, v2, v3 (right-hand rule), normalised; collinear points give a zero
   plane. out must not overlay v1. */
Plane* PlaneFromPoints(Plane* out, const Vec3* v1, const Vec3* v2, const Vec3* v3);
/* (a, b, c, d) x m as a row vector; pass the inverse transpose to move a plane with a
   transform. */
Plane* PlaneTransform(Plane* out, const Plane* p, const Mat4* m);

#ifdef __cplusplus
}
#endif

#endif /* VANTOR_MATH_H */
