/* vantor_math.h: single-precision 3D math for C and C++. This comment is the manual.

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

   How a call reaches the table. Each of the 57 names is also a function-like macro (at the
   end of this header) that calls through the live table, MathDispatch->Name(...): a load
   or two and one indirect call, from C and C++ alike, where calling the library's exported
   function of that name would cost the call into it and its jump through the same slot.
   The table starts with first-use entries, so the first call still selects, and
   SelectMathImplementations (reset or selection) and the registry switch act on these
   calls as on any other. The exported functions stay, for programs built before and for
   their addresses: &Mat4Multiply, or the name without parentheses, is the exported
   function, which calls through the same table. (Mat4Multiply)(...) calls the exported
   function once; defining VANTOR_MATH_NO_TABLE_CALLS before including this header turns
   the macros off altogether (needed where a name is used otherwise, as in ::Mat4Multiply
   in C++). MathDispatch is a constant pointer to the library's table rather than the table
   itself: a program built without position-independent code gets its own copy of each
   variable of a shared library it uses, and a copy of the pointer still points at the one
   table the library writes (a copy of the table would not see the selection), whatever
   size later versions give the table. The small everyday
   operations at the end of this header (lengths, dot and cross products, identities) are
   static inline functions: they are not dispatched and cost no call into the library.

   AVX2 + FMA (selection state 4): chosen first wherever the processor has AVX, AVX2 and
   FMA and the operating system saves the YMM registers (OSXSAVE, XGETBV); the older
   processors keep the states above. It behaves as the portable code does (same failures,
   guards and shortcuts on degenerate input) in single precision with fused multiply-adds:
   sums within 2 ulps of their largest term, normalisations within 2 ulps, its own sine
   and cosine within 2 ulps plus 2^-26 (the C library's beyond |angle| = 2^17). The slots
   it does not fill keep the SSE2 set's; vantor-mathinfo lists which.

   Precision, against each operation's formula evaluated exactly from the same float inputs:
   a component is within N units in the last place (ulps) of the largest component of its
   result (the matrix, vector or scalar it belongs to); "tN" marks sums whose terms can
   cancel, where a component is within N ulps of the magnitude of its terms instead (the
   same sum with every term taken positive; for a quotient, those of the numerator plus the
   quotient times those of the divisor, over the divisor). 0.5 means rounded once. Sets
   differ beyond these only at the edges each operation states below. In order: portable,
   x86, SSE, SSE2, 3DNow!, 3DNow!ext, AVX2 + FMA (a set runs the code of the set it builds
   on in slots it lacks):
     0.5  0.5  t1.5 t1.5 t2   t2   t1   Vec2Transform
     0.5  0.5  t2   t2   t2   t2   t1.5 Vec3Transform, Vec3TransformNormal
     0.5  0.5  t2   t2   t2   t2   t2   Vec4Transform
     0.5  0.5  2.5  2.5  2.5  2.5  2    Mat4Multiply, Mat4MultiplyTranspose
     0.5  0.5  t1.5 t1.5 t1.5 t1.5 t1   Vec2TransformNormal
     0.5  0.5  2    2    2    2    1.5  QuatMultiply
     1    21   2.5  2.5  1.5  1.5  2    Vec3Normalize
     1    1    3    3    2    2    2    Vec4Normalize
     t1   t1   t1.5 t1.5 t1.5 t1.5 t1.5 Vec2TransformCoord, Vec3TransformCoord
     0.5  0.5  t3   t3   t3   t3   0.5  Mat4Determinant
     0.5  0.5  0.5  0.5  2    2    0.5  PlaneFromPointNormal
     2.5  23   5    5    5.5  5.5  1    PlaneFromPoints
     2.5  2.5  3.5  3.5  3.5  3.5  2.5  Vec3Project
     811  811  1186 1186 2505 2505 425  Vec3Unproject (see there)
     0.5  0.5  t2   t2   t2   t2   t2   Vec4Cross, Vec4Hermite
     0.5  0.5  t2   t2   t1.5 t1.5 t1.5 Vec2Hermite, Vec3Hermite, Vec3CatmullRom, Vec4CatmullRom
     0.5  0.5  t2.5 t2.5 t3   t3   0.5  Mat4Inverse
     1.5  1.5  3    3    2    2    2    QuatNormalize
     1    1    2.5  2.5  2    2    2    PlaneNormalize
     t0.5 t0.5 t1   t1   t1   t1   t0.5 PlaneIntersectLine
     0.5  0.5  0.5  0.5  3    3    0.5  QuatToAxisAngle, Mat4RotationZ
     1    1    2    2    2    2    1    QuatRotationMatrix
     1.5  1.5  3    3    8    8    2    QuatRotationYawPitchRoll
     0    0    0    0    0    0    0    Mat4Translation, Mat4Scaling, Mat4Transpose (exact)
     1.5  1.5  3.5  3.5  3    3    2.5  Mat4Shadow
     2    2    5.5  5.5  3.5  3.5  3.5  Mat4Reflect
     1.5  21   2.5  2.5  6.5  6.5  2    QuatRotationAxis
     0.5  0.5  0.5  1    3    3    0.5  Mat4RotationX, Mat4RotationY
     0.5  0.5  0.5  0.5  3.5  3.5  0.5  PlaneTransform
     2    2    2    2    21   21   1    QuatSlerp
     3    3    3    3    7    7    2.5  QuatBarycentric
     0.5  0.5  0.5  0.5  1.5  1    0.5  Mat4RotationQuat
     5    5    4    4    5    4.5  0.5  Mat4Transformation
     3    3    6    6    16   16   4    Mat4RotationYawPitchRoll
     2    2    2.5  2.5  3.5  3.5  0.5  Mat4AffineTransformation
     2    40   3.5  3.5  3.5  3.5  3.5  Mat4RotationAxis
     4    4    4    4    7.5  7.5  2    QuatSquad
     2.5  2.5  2.5  2.5  2.5  2.5  2.5  QuatInverse
     2.5  2.5  2.5  3    3.5  3.5  2.5  QuatSquadSetup
     1    1    1    1    2    2    1    Vec2Normalize
     0.5  0.5  t1.5 t1.5 t2   t2   t1.5 Vec2CatmullRom
     0.5  0.5  t1.5 t1.5 t1.5 t1.5 t1.5 Vec2Barycentric, Vec3Barycentric, Vec4Barycentric
     6.5  6.5  6.5  6.5  9.5  9.5  1    QuatLn
     2.5  2.5  2.5  2.5  6    6    1    QuatExp
     1    23   2.5  2.5  2    2    2    Mat4LookAtLeft
     1.5  1.5  1.5  1.5  1.5  1.5  1.5  Mat4PerspectiveFovLeft

   Linking. The header is <vantor_math.h> in include/vantor under the prefix; C99 or later,
   or C++ (every declaration has C linkage).
   - pkg-config: cc app.c $(pkg-config --cflags --libs vantor-math)
     links the shared library libvantor-math.so. For the static library name the archive
     and the C++ runtime it needs (the registry reader is C++):
     cc app.c $(pkg-config --cflags vantor-math) \
        "$(pkg-config --variable=libdir vantor-math)/libvantor-math.a" -lstdc++ -lm
   - CMake, installed: find_package(VantorMath 1.0 REQUIRED), then link Vantor::math
     (shared) or Vantor::math_static (static, with the C++ runtime already attached).
   - CMake, from the sources (add_subdirectory or FetchContent): the same two targets. A
     project that is not the top level builds the library only: no demo, no tests.
   - At run time the shared library is found like any other: an install in /usr/lib or
     /usr/local/lib after `ldconfig` (the Debian package does that), else through the
     program's rpath or LD_LIBRARY_PATH=<prefix>/lib.
   - Versions: VANTOR_MATH_VERSION_MAJOR, _MINOR and _PATCH below are the header's,
     MathLibraryVersion() the library's. A library of the same major version and an equal
     or higher minor version serves a program built against this header; the major version
     is the one in the shared library's name (libvantor-math.so.1) and the CMake package
     accepts only the same major version.

   Environment, read at the selection (the first dispatched call or
   SelectMathImplementations(1); VANTOR_CPU also at a first ProcessorSupports):
   - VANTOR_CPU: run the selection as if on another processor: host (the default),
     pentium-mmx (MMX only: the portable code), pentium-iii (SSE), pentium-4 (SSE2), k6-2
     (3DNow!), athlon-xp (3DNow! with its extensions), x86-64-v3 (AVX2 and FMA: the AVX2 +
     FMA set where this machine has the units, else SSE2), x86-64-v4 (as x86-64-v3, plus
     AVX-512 F and VL for the array operations where this machine has them). Only the
     processor's answers change; the code that runs is this machine's.
   - VANTOR_REGISTRY: the registry file, a text file in the registry-export format. Without
     it: $XDG_CONFIG_HOME/vantor/registry.reg when XDG_CONFIG_HOME is an absolute path, else
     $HOME/.config/vantor/registry.reg. No file means no keys. This file keeps the library
     on its portable code (and the x86 tier):
         REGEDIT4

         [HKEY_LOCAL_MACHINE\Software\Microsoft\Direct3D]
         "DisableMathSIMD"=dword:00000001
     Only a REG_DWORD of 1 counts; any other value, type or size lets the processor decide.

   Messages. The library prints nothing on standard output. On standard error, only these
   lines, each printed by the selection that reads the cause:
   - vantor: warning: VANTOR_CPU="<name>" names no known processor (host, pentium-mmx,
     pentium-iii, pentium-4, k6-2, athlon-xp, x86-64-v3, x86-64-v4); using the host
     processor
     (once per process; the selection then runs on the host's answers.)
   - vantor: warning: VANTOR_CPU="<x86-64-v3 or x86-64-v4>": this processor lacks AVX2, FMA
     or the operating system's YMM state; reporting it without them
     (once per process, on a machine that cannot run the AVX2 + FMA set.)
   - vantor: warning: VANTOR_CPU="x86-64-v4": this processor lacks AVX-512 F, VL or the
     operating system's ZMM state; reporting it without them
     (once per process, on a machine that cannot run the AVX-512 array forms.)
   - vantor: registry file <path>: <reason>; no keys read
     when the file exists but cannot be used; <reason> is "cannot open: <error>",
     "not a regular file", "larger than 16 MiB" or "cannot read: <error>". A missing file
     is silent.
   - vantor: registry file <path>, line <n>: <problem>; line skipped
     for each malformed line; the rest of the file still counts. <problem> names what is
     wrong: a key name without ']' or without a known root, a value outside any [key], a
     value name not quoted, a missing '=', value data that is not "text", dword:, hex:,
     hex(type): or -, or a first line that is neither the header "REGEDIT4" nor "Windows
     Registry Editor Version 5.00".
   - vantor: registry file <path>, line <n>: no "REGEDIT4" or "Windows Registry Editor
     Version 5.00" header before this line; reading on
     when the file starts with a sound line instead of its header (the line counts).
   - vantor: registry file <path>: <n> more malformed lines skipped
     after the first 20 of the lines above in one reading, which alone are printed. */
#ifndef VANTOR_MATH_H
#define VANTOR_MATH_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The version of this header. Releases with the same major version keep the API and the
   ABI; the minor version grows with additions. */
#define VANTOR_MATH_VERSION_MAJOR 1
#define VANTOR_MATH_VERSION_MINOR 0
#define VANTOR_MATH_VERSION_PATCH 0
/* The three as one number, major * 10000 + minor * 100 + patch, for #if and comparisons. */
#define VANTOR_MATH_VERSION                                                \
    (VANTOR_MATH_VERSION_MAJOR * 10000 + VANTOR_MATH_VERSION_MINOR * 100 + \
     VANTOR_MATH_VERSION_PATCH)

/* The version of the library linked in, as VANTOR_MATH_VERSION: a program can compare the
   two to catch a library older than the header it was built with. */
uint32_t MathLibraryVersion(void);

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

/* The live table: what runs for each slot. It holds first-use entries until the first
   selection; only the library writes it. */
extern const MathDispatchTable* const MathDispatch;

/* Selection states returned by SelectMathImplementations. */
enum {
    MATH_SELECTION_PORTABLE = 0, /* portable code and the x86 tier */
    MATH_SELECTION_3DNOW = 1,
    MATH_SELECTION_SSE2 = 2,
    MATH_SELECTION_SSE = 3,
    MATH_SELECTION_AVX2_FMA = 4,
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

/* Hermite spline between positions p1 (s = 0) and p2 (s = 1) with tangents t1, t2; s is
   not clamped (outside [0, 1] extrapolates). out may be any of the inputs. */
Vec2* Vec2Hermite(Vec2* out, const Vec2* p1, const Vec2* t1, const Vec2* p2, const Vec2* t2,
                  float s);
Vec3* Vec3Hermite(Vec3* out, const Vec3* p1, const Vec3* t1, const Vec3* p2, const Vec3* t2,
                  float s);
Vec4* Vec4Hermite(Vec4* out, const Vec4* p1, const Vec4* t1, const Vec4* p2, const Vec4* t2,
                  float s);

/* Catmull-Rom spline from v1 (s = 0) to v2 (s = 1), shaped by v0 and v3; s is not
   clamped. out may be any of the inputs. */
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

/* (x, y, 0, 1) x m divided by its w (z = 0: under a perspective matrix w is usually 0).
   Portable: w within 2^-23 of 1 is not divided by; w = 0 gives infinities or NaNs. The
   SIMD sets always divide (last-bit changes at w = 1); 3DNow! gives huge finite values
   for w = 0. */
Vec2* Vec2TransformCoord(Vec2* out, const Vec2* v, const Mat4* m);
/* (x, y, z, 1) x m divided by its w; edges as Vec2TransformCoord. */
Vec3* Vec3TransformCoord(Vec3* out, const Vec3* v, const Mat4* m);

/* (x, y) by the upper-left 2 x 2 block; translation is ignored and no inverse transpose
   is applied. */
Vec2* Vec2TransformNormal(Vec2* out, const Vec2* v, const Mat4* m);
/* (x, y, z) by the upper-left 3 x 3 block; as Vec2TransformNormal. */
Vec3* Vec3TransformNormal(Vec3* out, const Vec3* v, const Mat4* m);

/* v scaled to unit length; out may be v. Portable: a squared length within 2^-23 of 1 is
   copied unchanged; at or below 2^-126, NaN or overflowing (|v| above about 1.8e19, or an
   infinite component) gives zero. The other sets always rescale and differ at the edges:
   SSE Vec3Normalize gives zero below a squared length of 2^-46 and SSE Vec4Normalize
   infinities or NaNs for a zero vector; the x86 Vec3Normalize (relative error up to
   1.5e-6) copies squared lengths within 1e-5 of 1 and gives zero only for an exactly zero
   vector (tiny ones come out short); 3DNow! gives zero at or below 2^-126. */
Vec2* Vec2Normalize(Vec2* out, const Vec2* v);
Vec3* Vec3Normalize(Vec3* out, const Vec3* v);
Vec4* Vec4Normalize(Vec4* out, const Vec4* v);

/* The 4D vector orthogonal to u, v, w: dot(x, result) = det(rows x, u, v, w). */
Vec4* Vec4Cross(Vec4* out, const Vec4* u, const Vec4* v, const Vec4* w);

/* v through world x view x projection (each may be NULL: absent means identity), then
   divided by w and mapped to the viewport's pixels, y growing downwards (viewport NULL:
   stay in normalised device coordinates). Uses the selected Mat4Multiply and
   Vec3TransformCoord. A point with w = 0 gives infinities or NaNs. */
Vec3* Vec3Project(Vec3* out, const Vec3* v, const D3DVIEWPORT8* viewport, const Mat4* projection,
                  const Mat4* view, const Mat4* world);
/* The inverse of Vec3Project with the same arguments (Unproject(Project(v)) gives v back
   up to rounding, which the inversion amplifies: within 811 ulps (SSE, SSE2: 1186, 3DNow!:
   2505, AVX2 + FMA: 425, inverting in double) for a far/near ratio up to 100; the error grows with
   that ratio, since the depth of a point near the far plane keeps few bits in single precision).
   When the combined matrix cannot be inverted (Mat4Inverse fails) every component of out is NaN;
   out is still returned, never NULL. A zero Width or Height or MinZ = MaxZ give infinities or NaNs.
 */
Vec3* Vec3Unproject(Vec3* out, const Vec3* v, const D3DVIEWPORT8* viewport, const Mat4* projection,
                    const Mat4* view, const Mat4* world);

/* ---- Matrices ---------------------------------------------------------------------- */

/* a x b (a applied first; a x b is not b x a). out may be a, b or both: the product is
   formed before out is written. */
Mat4* Mat4Multiply(Mat4* out, const Mat4* a, const Mat4* b);
/* transpose(a x b). out may be a, b or both. */
Mat4* Mat4MultiplyTranspose(Mat4* out, const Mat4* a, const Mat4* b);
/* The transpose of m. out may be m. */
Mat4* Mat4Transpose(Mat4* out, const Mat4* m);
/* The determinant of m, rounded to float: large elements can make it infinite (3DNow!: the
   largest float) and tiny ones 0 although m is invertible (Mat4Inverse decides in wider
   precision). */
float Mat4Determinant(const Mat4* m);
/* The inverse of m, or NULL with out untouched when it cannot be had in floats: m singular,
   |determinant| below about 2.9e-39 (its reciprocal overflows) or NaN, an infinite element,
   or an element of the inverse beyond the float range; every set fails on these, except that
   the 3DNow! sets, whose arithmetic knows no NaN, return out (values undefined) for a NaN
   element. Portable and AVX2 + FMA keep the cofactors in double and still invert a
   determinant beyond the float range (1e52 from elements of 1e13); the other SIMD sets work
   in floats and fail there (SSE and SSE2: a determinant that is not finite; 3DNow!, whose
   arithmetic saturates: a determinant or an inverse element at the largest float).
   determinant, when not NULL, receives the determinant before the test, so also on failure,
   except in the SSE and SSE2 sets, which leave it untouched then. out may be m. The error
   grows with m's condition. */
Mat4* Mat4Inverse(Mat4* out, float* determinant, const Mat4* m);

/* Rotation by angle about the X axis: +y turns toward +z. Sine and cosine are rounded to
   float, so angle 0 gives the identity (with -0.0 off the diagonal) and a quarter turn
   leaves about 4e-8 where 0 is meant. The SSE2 set (X and Y) uses a polynomial sine and
   cosine: within 1e-7 up to |angle| = 1e4, about 1e-6 at 1e5, worse beyond. */
Mat4* Mat4RotationX(Mat4* out, float angle);
/* Rotation about the Y axis: +z turns toward +x; as Mat4RotationX. */
Mat4* Mat4RotationY(Mat4* out, float angle);
/* Rotation about the Z axis: +x turns toward +y; as Mat4RotationX. */
Mat4* Mat4RotationZ(Mat4* out, float angle);
/* Rotation by angle about axis, in the sense of the axis rotations. The axis is normalised
   on a copy through Vec3Normalize (the caller's axis is unchanged), so that slot's accuracy
   carries over (up to 1.5e-6 relative in the x86 tier). A zero axis is not a failure: the
   3 x 3 block becomes cos(angle) times the identity, a scaling. */
Mat4* Mat4RotationAxis(Mat4* out, const Vec3* axis, float angle);
/* The rotation of q, used as given: a q that is not of unit length gives a matrix that
   scales as well; a zero vector part gives the identity whatever w is. */
Mat4* Mat4RotationQuat(Mat4* out, const Quat* q);
/* RotationZ(roll) x RotationX(pitch) x RotationY(yaw): roll is applied first, although it
   is the last argument. Built through QuatRotationYawPitchRoll and Mat4RotationQuat. */
Mat4* Mat4RotationYawPitchRoll(Mat4* out, float yaw, float pitch, float roll);
/* diag(sx, sy, sz, 1). */
Mat4* Mat4Scaling(Mat4* out, float sx, float sy, float sz);
/* The identity with (x, y, z) in the fourth row. */
Mat4* Mat4Translation(Mat4* out, float x, float y, float z);
/* Scaling about scalingCenter along the axes of scalingRotation, then rotation about
   rotationCenter, then translation. Every pointer may be NULL: absent scaling, rotation or
   translation is none, an absent centre is the origin. scalingCenter counts only with both
   scaling and scalingRotation (scaling alone ignores it); scalingRotation counts only with
   scaling, rotationCenter only with rotation. The scaling rotation is undone by its
   transpose, which is its inverse only for a unit quaternion; neither quaternion is
   normalised. All absent gives the identity. */
Mat4* Mat4Transformation(Mat4* out, const Vec3* scalingCenter, const Quat* scalingRotation,
                         const Vec3* scaling, const Vec3* rotationCenter, const Quat* rotation,
                         const Vec3* translation);
/* Uniform scaling, then rotation about rotationCenter, then translation. The pointers may
   be NULL: no rotation, the origin as centre, no translation; rotationCenter counts only
   with rotation, which is not normalised. */
Mat4* Mat4AffineTransformation(Mat4* out, float scaling, const Vec3* rotationCenter,
                               const Quat* rotation, const Vec3* translation);
/* Flattens geometry onto plane as seen from light (w = 0: a direction to project along,
   w = 1: a point light). The plane is normalised on a copy through PlaneNormalize; a zero
   or tiny normal gives the zero matrix. */
Mat4* Mat4Shadow(Mat4* out, const Vec4* light, const Plane* plane);
/* Reflection in plane, normalised on a copy through PlaneNormalize. A zero or tiny normal
   gives the identity, except in the SSE and SSE2 sets, where it gives infinities or NaNs. */
Mat4* Mat4Reflect(Mat4* out, const Plane* plane);

/* Left-handed view matrix of a camera at eye looking at at; up picks the vertical and need
   be neither unit nor perpendicular. Normalises through Vec3Normalize, whose accuracy
   carries over. eye = at, or up parallel to at - eye, gives zero axes (a singular matrix),
   not a failure. Zero dot products in the fourth row are stored as -0.0. */
Mat4* Mat4LookAtLeft(Mat4* out, const Vec3* eye, const Vec3* at, const Vec3* up);
/* Left-handed perspective from the full vertical field of view fovy (radians) and aspect =
   width / height: view depth zn maps to 0 and zf to 1, w becomes the view z. Unguarded: a
   zero aspect, a zero field of view or zn = zf give infinities or NaNs. */
Mat4* Mat4PerspectiveFovLeft(Mat4* out, float fovy, float aspect, float zn, float zf);

/* ---- Quaternions ------------------------------------------------------------------- */

/* Rotation by angle about axis. The axis is normalised first (the caller's is not
   changed); a zero axis gives (0, 0, 0, cos(angle/2)). */
Quat* QuatRotationAxis(Quat* out, const Vec3* axis, float angle);
/* Roll about Z, then pitch about X, then yaw about Y. The SSE and SSE2 sets take the half
   angles' sines and cosines from a polynomial, accurate to 1e-7 up to 1e4 radians and
   less beyond. */
Quat* QuatRotationYawPitchRoll(Quat* out, float yaw, float pitch, float roll);
/* The rotation of m's upper 3 x 3 block (nothing else is read): q or -q, with w >= 0 when
   the trace is positive. A block that is not a rotation still gives a quaternion, by the
   same formulas, that means nothing. */
Quat* QuatRotationMatrix(Quat* out, const Mat4* m);
/* axis = (x, y, z) / |q| (so of length sin(angle/2) for a unit q, not 1) and
   angle = 2 acos(w). Either output may be NULL: that part is then not computed. |q|^2 at
   or below 2^-126 gives axis (1, 0, 0), angle 0; |w| > 1 gives a NaN angle (0 under
   3DNow!). */
void QuatToAxisAngle(const Quat* q, Vec3* axis, float* angle);
/* The rotation q1 followed by q2 (Hamilton's q2 q1). out may be q1, q2 or both. */
Quat* QuatMultiply(Quat* out, const Quat* q1, const Quat* q2);
/* q scaled to unit length; out may be q. Portable: |q|^2 within 2^-23 of 1 is copied
   unchanged, at or below 2^-126 (or NaN, or overflowing) gives zero. The SSE and SSE2 sets
   always rescale and give infinities or NaNs for a zero q. */
Quat* QuatNormalize(Quat* out, const Quat* q);
/* conjugate / |q|^2, the plain conjugate for a unit q; out may be q. Portable: |q|^2 at or
   below 2^-63 (or NaN) gives zero. SSE and 3DNow! invert smaller quaternions too, and the
   SSE set gives infinities or NaNs for a zero q. */
Quat* QuatInverse(Quat* out, const Quat* q);
/* Logarithm of a unit quaternion: (n theta, 0) for (n sin theta, cos theta); out may be q.
   w >= 1 and w = -1 copy the vector part; w < -1 gives NaNs (3DNow!: a copy). Toward w = -1
   every set but AVX2 + FMA misses the stated figure: it takes sin theta of theta rounded to
   float, and sin theta is then tiny (measured: 12 to 36 ulps at w = -0.999, 220 to 280 at
   -0.99999, up to 3500 next to -1; 1 at -0.9). */
Quat* QuatLn(Quat* out, const Quat* q);
/* Exponential of a pure quaternion: (n sin theta, cos theta) for (n theta, w), w ignored;
   out may be q. A vector part of length 0 gives (0, 0, 0, 1). */
Quat* QuatExp(Quat* out, const Quat* q);
/* Spherical interpolation from q1 (t = 0) to q2 (t = 1) along the shorter arc: q2 is
   negated when the dot product is negative (3DNow!: also when it is 0), so t = 1 may give
   -q2. Linear when the inputs are nearly parallel; not renormalised; t is not clamped.
   out may be q1, q2 or both. */
Quat* QuatSlerp(Quat* out, const Quat* q1, const Quat* q2, float t);
/* Spherical cubic from q1 (t = 0) to c (t = 1; -c when c lies in q1's opposite
   hemisphere) with inner control points a, b, normally made by QuatSquadSetup. out may be
   any input. */
Quat* QuatSquad(Quat* out, const Quat* q1, const Quat* a, const Quat* b, const Quat* c, float t);
/* Control points a, b and end c for QuatSquad over the segment q1 to q2 with neighbours
   q0 and q3; q0, q2 and q3 are first flipped into one hemisphere, so cOut is q2 or -q2.
   The inputs are copied first: any output may be any input. */
void QuatSquadSetup(Quat* aOut, Quat* bOut, Quat* cOut, const Quat* q0, const Quat* q1,
                    const Quat* q2, const Quat* q3);
/* Slerp(Slerp(q1, q2, f + g), Slerp(q1, q3, f + g), g / (f + g)): q2 at f = 1, g = 0 and q3
   at f = 0, g = 1. f + g within 2^-23 of 0 gives q1 (3DNow!: only when g is 0 too); a
   small nonzero f + g extrapolates far. out may be q1, q2 or q3. */
Quat* QuatBarycentric(Quat* out, const Quat* q1, const Quat* q2, const Quat* q3, float f, float g);

/* ---- Planes ------------------------------------------------------------------------ */

/* The same plane with a unit normal (d scaled too); out may be p. A normal of squared
   length at or below 2^-126 (SSE, SSE2: below 2^-46) gives (0, 0, 0, 0). Portable: a squared
   length within 2^-23 of 1 is returned unchanged. */
Plane* PlaneNormalize(Plane* out, const Plane* p);
/* Where the line through v1 and v2 (not only the segment between them) meets p, or NULL
   with out untouched when there is no such point: the line is parallel to p or lies in
   it, v1 = v2, the normal is zero, or the point is too far to represent. out may be v1 or
   v2. */
Vec3* PlaneIntersectLine(Vec3* out, const Plane* p, const Vec3* v1, const Vec3* v2);
/* The plane through point with normal (not normalised). out must not overlay point. */
Plane* PlaneFromPointNormal(Plane* out, const Vec3* point, const Vec3* normal);
/* The plane through v1, v2, v3 with the normal (v2 - v1) x (v3 - v1), normalised.
   Collinear or coincident points give (0, 0, 0, 0) (SSE, SSE2: infinities or NaNs). out must not
   overlay v1. */
Plane* PlaneFromPoints(Plane* out, const Vec3* v1, const Vec3* v2, const Vec3* v3);
/* (a, b, c, d) x m as a row vector, not normalised; out may be p. To move a plane with a
   transform, pass that transform's inverse transpose. */
Plane* PlaneTransform(Plane* out, const Plane* p, const Mat4* m);

/* ---- Array operations -------------------------------------------------------------- */
/* One call transforms count elements of a strided array: a vertex buffer, a point cloud, a
   particle system. Shape: output and its stride, input and its stride, the single
   operation's other arguments, count. Strides are in bytes, so an interleaved vertex (a
   position followed by other attributes) is walked in place; a stride may be any value,
   elements need only a float's alignment, and nothing outside the count elements' own
   bytes is read or written. out may be v when the two strides are equal (each element in
   place); any other overlap of out and v is undefined. count 0 writes nothing and returns
   out.

   Each element's result is the corresponding single operation's result under the same
   selection, bit for bit: the portable code calls that operation's portable form per
   element; the SSE2, AVX2 + FMA and AVX-512 forms compute several elements at once in the
   same order of operations as the SSE2 and AVX2 + FMA single operations (the AVX-512 forms
   as the AVX2 + FMA ones). Precision per element: portable as the table above. The others
   sum in float, so where the terms of a sum cancel they cannot stay within a few ulps of
   the result itself (on random points the single operations reach 7.7 ulps of the largest
   component for Vec4Transform with FMA, 10.9 without); they are bounded in ulps of the
   magnitude of the terms each component sums (the "t" measure of the table), in the order
   Vec2Transform, Vec3Transform, Vec4Transform, Vec2TransformCoord, Vec3TransformCoord,
   Vec2TransformNormal, Vec3TransformNormal:
     SSE2                   t2   t3   t3.5 t2   t2.5 t1.5 t2.5
     AVX2 + FMA, AVX-512    t1.5 t1.5 t2   t1.5 t1.5 t1   t1.5
   With fused multiply-adds each step rounds once: an AVX2 + FMA or AVX-512 result and an
   SSE2 one differ by at most the sum of their two figures (t5.5 for Vec4Transform), and
   either differs from the portable result by its figure plus half an ulp.

   Reached through their own dispatch table, filled by the same selection as the 57
   operations (the registry switch keeps these portable too): AVX-512 (F and VL, with the
   operating system saving the opmask and ZMM state) where the processor has it, else
   AVX2 + FMA, else SSE2, else portable. Vec2TransformArray, Vec3TransformArray,
   Vec4TransformArray, the TransformCoord and TransformNormal arrays have SSE2, AVX2 + FMA
   and AVX-512 forms; Vec3ProjectArray is portable in every set (its per-element work is
   the selected Vec3TransformCoord's), and so is Vec3UnprojectArray except under AVX2 + FMA
   and AVX-512, where it is the AVX2 + FMA Vec3Unproject's (inverse in double). On ARM64
   the same seven have NEON forms, each element bit for bit the portable single operation's.
   vantor-mathinfo lists which form each holds. VANTOR_CPU=x86-64-v4 names a processor
   with AVX-512 F, VL, BW, DQ and CD; on a machine without them it is reported without
   AVX-512 and warns once on standard error:
     vantor: warning: VANTOR_CPU="x86-64-v4": this processor lacks AVX-512 F, VL or the
     operating system's ZMM state; reporting it without them */

/* Vec2Transform of each element: (x, y, 0, 1) x m. */
Vec4* Vec2TransformArray(Vec4* out, uint32_t outStride, const Vec2* v, uint32_t vStride,
                         const Mat4* m, uint32_t count);
/* Vec3Transform of each element: (x, y, z, 1) x m, all four components. */
Vec4* Vec3TransformArray(Vec4* out, uint32_t outStride, const Vec3* v, uint32_t vStride,
                         const Mat4* m, uint32_t count);
/* Vec4Transform of each element: v x m. */
Vec4* Vec4TransformArray(Vec4* out, uint32_t outStride, const Vec4* v, uint32_t vStride,
                         const Mat4* m, uint32_t count);
/* Vec2TransformCoord of each element, with its edges (w within 2^-23 of 1 is not divided
   by in the portable and AVX2 + FMA forms; w = 0 gives infinities or NaNs). */
Vec2* Vec2TransformCoordArray(Vec2* out, uint32_t outStride, const Vec2* v, uint32_t vStride,
                              const Mat4* m, uint32_t count);
/* Vec3TransformCoord of each element; edges as Vec2TransformCoordArray. */
Vec3* Vec3TransformCoordArray(Vec3* out, uint32_t outStride, const Vec3* v, uint32_t vStride,
                              const Mat4* m, uint32_t count);
/* Vec2TransformNormal of each element: the upper-left 2 x 2 block, no translation. */
Vec2* Vec2TransformNormalArray(Vec2* out, uint32_t outStride, const Vec2* v, uint32_t vStride,
                               const Mat4* m, uint32_t count);
/* Vec3TransformNormal of each element: the upper-left 3 x 3 block, no translation. */
Vec3* Vec3TransformNormalArray(Vec3* out, uint32_t outStride, const Vec3* v, uint32_t vStride,
                               const Mat4* m, uint32_t count);
/* Vec3Project of each element; the matrices are combined once per call (as Vec3Project
   combines them), so each element is Vec3Project's result for it. */
Vec3* Vec3ProjectArray(Vec3* out, uint32_t outStride, const Vec3* v, uint32_t vStride,
                       const D3DVIEWPORT8* viewport, const Mat4* projection, const Mat4* view,
                       const Mat4* world, uint32_t count);
/* Vec3Unproject of each element, the combined matrix inverted once per call. Unlike
   Vec3Unproject, which fills out with NaNs, this fails as a whole when that matrix cannot
   be inverted: NULL, and nothing of out is written (whatever count is). */
Vec3* Vec3UnprojectArray(Vec3* out, uint32_t outStride, const Vec3* v, uint32_t vStride,
                         const D3DVIEWPORT8* viewport, const Mat4* projection, const Mat4* view,
                         const Mat4* world, uint32_t count);
/* ---- End of the array operations --------------------------------------------------- */

#ifdef __cplusplus
}
#endif

/* ---- Inline operations ------------------------------------------------------------- */
/* Small operations compiled into the caller: not dispatched, the same code on every
   processor. Outputs may be any input of the same type. Sums are formed left to right in
   float; a sum of n products is within gamma_n * (sum of |products|) of the exact value,
   gamma_n = n * 2^-24 / (1 - n * 2^-24), so there is no relative bound where the terms
   cancel. A compiler that fuses multiplies and adds (-ffp-contract) may change the last
   bits; every bound stated here holds either way. Ulps are those of the exact value, to
   first order (terms 2^-24 times smaller are left out). */

/* The lengths need a square root. GCC and Clang have it built in, which keeps <math.h>
   (and, in C++, its global overloads) out of every file that includes this header; the
   built-in may still call sqrtf from the C math library, so link with -lm. */
#if defined(__GNUC__)
#define VANTOR_SQRTF __builtin_sqrtf
#else
#include <math.h>
#define VANTOR_SQRTF sqrtf
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* QuatIsIdentity and Mat4IsIdentity compare exactly on purpose: no -Wfloat-equal. */
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wfloat-equal"
#endif

/* x*x + y*y (n = 2). Within 2 ulps; overflows to infinity for |v| above about 1.8e19 and
   loses bits to underflow for |v| below about 1e-19. */
static inline float Vec2LengthSq(const Vec2* v) { return v->x * v->x + v->y * v->y; }
/* sqrtf(Vec2LengthSq(v)): within 2 ulps (the sum's error halved, plus sqrtf's rounding);
   not scaled, so infinity above about 1.8e19 and inexact below about 1e-19. */
static inline float Vec2Length(const Vec2* v) { return VANTOR_SQRTF(Vec2LengthSq(v)); }
/* a.x*b.x + a.y*b.y (n = 2). */
static inline float Vec2Dot(const Vec2* a, const Vec2* b) { return a->x * b->x + a->y * b->y; }
/* a.x*b.y - a.y*b.x (n = 2), the z of the 3D cross product: positive when b lies
   counter-clockwise of a (x right, y up), twice the signed area of the triangle 0, a, b. */
static inline float Vec2CCW(const Vec2* a, const Vec2* b) { return a->x * b->y - a->y * b->x; }
/* a + b, each component rounded once. */
static inline Vec2* Vec2Add(Vec2* out, const Vec2* a, const Vec2* b) {
    out->x = a->x + b->x;
    out->y = a->y + b->y;
    return out;
}
/* a - b, each component rounded once. */
static inline Vec2* Vec2Subtract(Vec2* out, const Vec2* a, const Vec2* b) {
    out->x = a->x - b->x;
    out->y = a->y - b->y;
    return out;
}
/* v * s, each component rounded once. */
static inline Vec2* Vec2Scale(Vec2* out, const Vec2* v, float s) {
    out->x = v->x * s;
    out->y = v->y * s;
    return out;
}
/* v1 + s*(v2 - v1), s not clamped. s = 0 gives v1 (-0.0 may become +0.0), but s = 1
   need not give v2 exactly (the difference is rounded). Per component the error is at
   most 2^-24 |r| + 2^-23 (1 + 2^-23) |s (v2 - v1)|, r the exact value. */
static inline Vec2* Vec2Lerp(Vec2* out, const Vec2* v1, const Vec2* v2, float s) {
    out->x = v1->x + s * (v2->x - v1->x);
    out->y = v1->y + s * (v2->y - v1->y);
    return out;
}
/* Per component a < b ? a : b: where that comparison is false (a NaN on either side, or
   -0 against +0), b's component is taken. */
static inline Vec2* Vec2Minimize(Vec2* out, const Vec2* a, const Vec2* b) {
    out->x = a->x < b->x ? a->x : b->x;
    out->y = a->y < b->y ? a->y : b->y;
    return out;
}
/* Per component a > b ? a : b; as Vec2Minimize, b's component where that is false. */
static inline Vec2* Vec2Maximize(Vec2* out, const Vec2* a, const Vec2* b) {
    out->x = a->x > b->x ? a->x : b->x;
    out->y = a->y > b->y ? a->y : b->y;
    return out;
}

/* x*x + y*y + z*z (n = 3). Within 3 ulps; range as Vec2LengthSq. */
static inline float Vec3LengthSq(const Vec3* v) { return v->x * v->x + v->y * v->y + v->z * v->z; }
/* sqrtf(Vec3LengthSq(v)): within 2.5 ulps; range as Vec2Length. */
static inline float Vec3Length(const Vec3* v) { return VANTOR_SQRTF(Vec3LengthSq(v)); }
/* a.x*b.x + a.y*b.y + a.z*b.z (n = 3). */
static inline float Vec3Dot(const Vec3* a, const Vec3* b) {
    return a->x * b->x + a->y * b->y + a->z * b->z;
}
/* a x b = (a.y*b.z - a.z*b.y, a.z*b.x - a.x*b.z, a.x*b.y - a.y*b.x), each with n = 2; out
   may be a, b or both. */
static inline Vec3* Vec3Cross(Vec3* out, const Vec3* a, const Vec3* b) {
    const float x = a->y * b->z - a->z * b->y;
    const float y = a->z * b->x - a->x * b->z;
    const float z = a->x * b->y - a->y * b->x;
    out->x = x;
    out->y = y;
    out->z = z;
    return out;
}
/* a + b, each component rounded once. */
static inline Vec3* Vec3Add(Vec3* out, const Vec3* a, const Vec3* b) {
    out->x = a->x + b->x;
    out->y = a->y + b->y;
    out->z = a->z + b->z;
    return out;
}
/* a - b, each component rounded once. */
static inline Vec3* Vec3Subtract(Vec3* out, const Vec3* a, const Vec3* b) {
    out->x = a->x - b->x;
    out->y = a->y - b->y;
    out->z = a->z - b->z;
    return out;
}
/* v * s, each component rounded once. */
static inline Vec3* Vec3Scale(Vec3* out, const Vec3* v, float s) {
    out->x = v->x * s;
    out->y = v->y * s;
    out->z = v->z * s;
    return out;
}
/* v1 + s*(v2 - v1); as Vec2Lerp (s = 1 need not give v2 exactly). */
static inline Vec3* Vec3Lerp(Vec3* out, const Vec3* v1, const Vec3* v2, float s) {
    out->x = v1->x + s * (v2->x - v1->x);
    out->y = v1->y + s * (v2->y - v1->y);
    out->z = v1->z + s * (v2->z - v1->z);
    return out;
}
/* Per component a < b ? a : b; as Vec2Minimize (b's component for NaN and signed zeros). */
static inline Vec3* Vec3Minimize(Vec3* out, const Vec3* a, const Vec3* b) {
    out->x = a->x < b->x ? a->x : b->x;
    out->y = a->y < b->y ? a->y : b->y;
    out->z = a->z < b->z ? a->z : b->z;
    return out;
}
/* Per component a > b ? a : b; as Vec2Maximize. */
static inline Vec3* Vec3Maximize(Vec3* out, const Vec3* a, const Vec3* b) {
    out->x = a->x > b->x ? a->x : b->x;
    out->y = a->y > b->y ? a->y : b->y;
    out->z = a->z > b->z ? a->z : b->z;
    return out;
}

/* x*x + y*y + z*z + w*w (n = 4). Within 4 ulps; range as Vec2LengthSq. */
static inline float Vec4LengthSq(const Vec4* v) {
    return v->x * v->x + v->y * v->y + v->z * v->z + v->w * v->w;
}
/* sqrtf(Vec4LengthSq(v)): within 3 ulps; range as Vec2Length. */
static inline float Vec4Length(const Vec4* v) { return VANTOR_SQRTF(Vec4LengthSq(v)); }
/* a.x*b.x + a.y*b.y + a.z*b.z + a.w*b.w (n = 4). */
static inline float Vec4Dot(const Vec4* a, const Vec4* b) {
    return a->x * b->x + a->y * b->y + a->z * b->z + a->w * b->w;
}
/* a + b, each component rounded once. */
static inline Vec4* Vec4Add(Vec4* out, const Vec4* a, const Vec4* b) {
    out->x = a->x + b->x;
    out->y = a->y + b->y;
    out->z = a->z + b->z;
    out->w = a->w + b->w;
    return out;
}
/* a - b, each component rounded once. */
static inline Vec4* Vec4Subtract(Vec4* out, const Vec4* a, const Vec4* b) {
    out->x = a->x - b->x;
    out->y = a->y - b->y;
    out->z = a->z - b->z;
    out->w = a->w - b->w;
    return out;
}
/* v * s, each component rounded once. */
static inline Vec4* Vec4Scale(Vec4* out, const Vec4* v, float s) {
    out->x = v->x * s;
    out->y = v->y * s;
    out->z = v->z * s;
    out->w = v->w * s;
    return out;
}
/* v1 + s*(v2 - v1); as Vec2Lerp (s = 1 need not give v2 exactly). */
static inline Vec4* Vec4Lerp(Vec4* out, const Vec4* v1, const Vec4* v2, float s) {
    out->x = v1->x + s * (v2->x - v1->x);
    out->y = v1->y + s * (v2->y - v1->y);
    out->z = v1->z + s * (v2->z - v1->z);
    out->w = v1->w + s * (v2->w - v1->w);
    return out;
}
/* Per component a < b ? a : b; as Vec2Minimize (b's component for NaN and signed zeros). */
static inline Vec4* Vec4Minimize(Vec4* out, const Vec4* a, const Vec4* b) {
    out->x = a->x < b->x ? a->x : b->x;
    out->y = a->y < b->y ? a->y : b->y;
    out->z = a->z < b->z ? a->z : b->z;
    out->w = a->w < b->w ? a->w : b->w;
    return out;
}
/* Per component a > b ? a : b; as Vec2Maximize. */
static inline Vec4* Vec4Maximize(Vec4* out, const Vec4* a, const Vec4* b) {
    out->x = a->x > b->x ? a->x : b->x;
    out->y = a->y > b->y ? a->y : b->y;
    out->z = a->z > b->z ? a->z : b->z;
    out->w = a->w > b->w ? a->w : b->w;
    return out;
}

/* x*x + y*y + z*z + w*w (n = 4). Within 4 ulps; range as Vec2LengthSq. */
static inline float QuatLengthSq(const Quat* q) {
    return q->x * q->x + q->y * q->y + q->z * q->z + q->w * q->w;
}
/* sqrtf(QuatLengthSq(q)): within 3 ulps; range as Vec2Length. */
static inline float QuatLength(const Quat* q) { return VANTOR_SQRTF(QuatLengthSq(q)); }
/* a.x*b.x + a.y*b.y + a.z*b.z + a.w*b.w (n = 4). For unit quaternions, the cosine of half
   the angle of the rotation from a to b; negative when they lie in opposite hemispheres. */
static inline float QuatDot(const Quat* a, const Quat* b) {
    return a->x * b->x + a->y * b->y + a->z * b->z + a->w * b->w;
}
/* (0, 0, 0, 1). */
static inline Quat* QuatIdentity(Quat* out) {
    out->x = 0.0f;
    out->y = 0.0f;
    out->z = 0.0f;
    out->w = 1.0f;
    return out;
}
/* Nonzero when q is exactly (0, 0, 0, 1), -0.0 counting as 0. No tolerance: rounding
   noise, and (0, 0, 0, -1), the same rotation, give 0. */
static inline int QuatIsIdentity(const Quat* q) {
    return q->x == 0.0f && q->y == 0.0f && q->z == 0.0f && q->w == 1.0f;
}
/* (-x, -y, -z, w), exact; the inverse only for a unit q (QuatInverse divides by |q|^2).
   out may be q. */
static inline Quat* QuatConjugate(Quat* out, const Quat* q) {
    out->x = -q->x;
    out->y = -q->y;
    out->z = -q->z;
    out->w = q->w;
    return out;
}

/* a*v.x + b*v.y + c*v.z + d*v.w (n = 4). */
static inline float PlaneDot(const Plane* p, const Vec4* v) {
    return p->a * v->x + p->b * v->y + p->c * v->z + p->d * v->w;
}
/* a*v.x + b*v.y + c*v.z + d, the point v with w = 1 (n = 4): the signed distance from
   the plane only when the normal has unit length (PlaneNormalize). */
static inline float PlaneDotCoord(const Plane* p, const Vec3* v) {
    return p->a * v->x + p->b * v->y + p->c * v->z + p->d;
}
/* a*v.x + b*v.y + c*v.z, the direction v with w = 0 (n = 3). */
static inline float PlaneDotNormal(const Plane* p, const Vec3* v) {
    return p->a * v->x + p->b * v->y + p->c * v->z;
}

/* The identity: 1 on the diagonal, 0 elsewhere. */
static inline Mat4* Mat4Identity(Mat4* out) {
    const Mat4 identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    *out = identity;
    return out;
}
/* Nonzero when m is exactly the identity, -0.0 counting as 0. No tolerance: a product of
   rotations that should give the identity usually does not. */
static inline int Mat4IsIdentity(const Mat4* m) {
    return (m->_11 == 1.0f && m->_12 == 0.0f && m->_13 == 0.0f && m->_14 == 0.0f) &&
           (m->_21 == 0.0f && m->_22 == 1.0f && m->_23 == 0.0f && m->_24 == 0.0f) &&
           (m->_31 == 0.0f && m->_32 == 0.0f && m->_33 == 1.0f && m->_34 == 0.0f) &&
           (m->_41 == 0.0f && m->_42 == 0.0f && m->_43 == 0.0f && m->_44 == 1.0f);
}

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
#undef VANTOR_SQRTF

#ifdef __cplusplus
}
#endif

/* ---- End of the inline operations -------------------------------------------------- */

/* ---- Calls through the table -------------------------------------------------------- */
/* Every dispatched operation as a call through the live table (see "How a call reaches the
   table" above). One line per entry of vantor_math_ops.h, in slot order. */
#ifndef VANTOR_MATH_NO_TABLE_CALLS
#define Vec2Transform(...) (MathDispatch->Vec2Transform(__VA_ARGS__))
#define Vec3Transform(...) (MathDispatch->Vec3Transform(__VA_ARGS__))
#define Vec4Transform(...) (MathDispatch->Vec4Transform(__VA_ARGS__))
#define Mat4Multiply(...) (MathDispatch->Mat4Multiply(__VA_ARGS__))
#define Mat4MultiplyTranspose(...) (MathDispatch->Mat4MultiplyTranspose(__VA_ARGS__))
#define Vec2TransformNormal(...) (MathDispatch->Vec2TransformNormal(__VA_ARGS__))
#define Vec3TransformNormal(...) (MathDispatch->Vec3TransformNormal(__VA_ARGS__))
#define Vec3Normalize(...) (MathDispatch->Vec3Normalize(__VA_ARGS__))
#define Vec4Normalize(...) (MathDispatch->Vec4Normalize(__VA_ARGS__))
#define Vec2TransformCoord(...) (MathDispatch->Vec2TransformCoord(__VA_ARGS__))
#define Vec3TransformCoord(...) (MathDispatch->Vec3TransformCoord(__VA_ARGS__))
#define Mat4Determinant(...) (MathDispatch->Mat4Determinant(__VA_ARGS__))
#define PlaneFromPointNormal(...) (MathDispatch->PlaneFromPointNormal(__VA_ARGS__))
#define PlaneFromPoints(...) (MathDispatch->PlaneFromPoints(__VA_ARGS__))
#define Vec3Project(...) (MathDispatch->Vec3Project(__VA_ARGS__))
#define Vec3Unproject(...) (MathDispatch->Vec3Unproject(__VA_ARGS__))
#define Vec4Cross(...) (MathDispatch->Vec4Cross(__VA_ARGS__))
#define Vec2Hermite(...) (MathDispatch->Vec2Hermite(__VA_ARGS__))
#define Mat4Inverse(...) (MathDispatch->Mat4Inverse(__VA_ARGS__))
#define QuatMultiply(...) (MathDispatch->QuatMultiply(__VA_ARGS__))
#define QuatNormalize(...) (MathDispatch->QuatNormalize(__VA_ARGS__))
#define PlaneNormalize(...) (MathDispatch->PlaneNormalize(__VA_ARGS__))
#define PlaneIntersectLine(...) (MathDispatch->PlaneIntersectLine(__VA_ARGS__))
#define QuatToAxisAngle(...) (MathDispatch->QuatToAxisAngle(__VA_ARGS__))
#define QuatRotationMatrix(...) (MathDispatch->QuatRotationMatrix(__VA_ARGS__))
#define QuatRotationYawPitchRoll(...) (MathDispatch->QuatRotationYawPitchRoll(__VA_ARGS__))
#define Mat4Translation(...) (MathDispatch->Mat4Translation(__VA_ARGS__))
#define Mat4Shadow(...) (MathDispatch->Mat4Shadow(__VA_ARGS__))
#define Mat4Reflect(...) (MathDispatch->Mat4Reflect(__VA_ARGS__))
#define QuatRotationAxis(...) (MathDispatch->QuatRotationAxis(__VA_ARGS__))
#define Mat4RotationX(...) (MathDispatch->Mat4RotationX(__VA_ARGS__))
#define Mat4RotationY(...) (MathDispatch->Mat4RotationY(__VA_ARGS__))
#define Mat4RotationZ(...) (MathDispatch->Mat4RotationZ(__VA_ARGS__))
#define Mat4Scaling(...) (MathDispatch->Mat4Scaling(__VA_ARGS__))
#define PlaneTransform(...) (MathDispatch->PlaneTransform(__VA_ARGS__))
#define QuatSlerp(...) (MathDispatch->QuatSlerp(__VA_ARGS__))
#define QuatBarycentric(...) (MathDispatch->QuatBarycentric(__VA_ARGS__))
#define Mat4Transpose(...) (MathDispatch->Mat4Transpose(__VA_ARGS__))
#define Mat4RotationQuat(...) (MathDispatch->Mat4RotationQuat(__VA_ARGS__))
#define Mat4Transformation(...) (MathDispatch->Mat4Transformation(__VA_ARGS__))
#define Mat4RotationYawPitchRoll(...) (MathDispatch->Mat4RotationYawPitchRoll(__VA_ARGS__))
#define Mat4AffineTransformation(...) (MathDispatch->Mat4AffineTransformation(__VA_ARGS__))
#define Mat4RotationAxis(...) (MathDispatch->Mat4RotationAxis(__VA_ARGS__))
#define QuatSquad(...) (MathDispatch->QuatSquad(__VA_ARGS__))
#define QuatInverse(...) (MathDispatch->QuatInverse(__VA_ARGS__))
#define QuatSquadSetup(...) (MathDispatch->QuatSquadSetup(__VA_ARGS__))
#define Vec2Normalize(...) (MathDispatch->Vec2Normalize(__VA_ARGS__))
#define Vec2CatmullRom(...) (MathDispatch->Vec2CatmullRom(__VA_ARGS__))
#define Vec2Barycentric(...) (MathDispatch->Vec2Barycentric(__VA_ARGS__))
#define Vec3Hermite(...) (MathDispatch->Vec3Hermite(__VA_ARGS__))
#define Vec3CatmullRom(...) (MathDispatch->Vec3CatmullRom(__VA_ARGS__))
#define Vec3Barycentric(...) (MathDispatch->Vec3Barycentric(__VA_ARGS__))
#define Vec4Hermite(...) (MathDispatch->Vec4Hermite(__VA_ARGS__))
#define Vec4CatmullRom(...) (MathDispatch->Vec4CatmullRom(__VA_ARGS__))
#define Vec4Barycentric(...) (MathDispatch->Vec4Barycentric(__VA_ARGS__))
#define QuatLn(...) (MathDispatch->QuatLn(__VA_ARGS__))
#define QuatExp(...) (MathDispatch->QuatExp(__VA_ARGS__))
#endif

#endif /* VANTOR_MATH_H */
