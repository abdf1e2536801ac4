// Double-precision references of the 57 dispatched operations and the two camera builders,
// for vantor-mathaccuracy and the math tests: each computes the operation's formula exactly (in
// double) from the float inputs, so that every set and every peer is measured against the same
// answer. MATH_CASES gives an operation inputs of its own where the default random fill (components
// in [-2, 2], scalars in (0, 1), unit quaternions, near-identity matrices) misses its range
// or its edges. Inputs stay inside the range where the operations' comments promise
// agreement: edges that the comments say differ between sets (zero vectors, singular
// matrices, w = 0) are left to the tests. Where a component sums terms that can cancel, the
// reference also gives the magnitude of those terms (Outputs::Add's second argument).
#include <array>
#include <cmath>
#include <numbers>

#include "math_accuracy.h"

using namespace vantor_bench;

namespace {

using D4 = std::array<double, 4>;
using D16 = std::array<double, 16>;  // row by row, like Mat4

// Used by Angle to build whole quarter turns.
constexpr double kPi = std::numbers::pi;

// The count of float components in V, assuming V is made only of floats; for a Vec3 of x, y, z it
// is 3.
template <typename V>
constexpr int kDim = sizeof(V) / sizeof(float);

// Copies through memcpy and leaves components past kDim at zero. For example, a Vec2 (1, 2) loads
// as {1, 2, 0, 0}, so Dot4 on it sums only the real components.
template <typename V>
D4 Load(const V* v) {
    float f[kDim<V>];
    std::memcpy(f, v, sizeof f);
    D4 r = {};
    for (int i = 0; i < kDim<V>; ++i) r[i] = f[i];
    return r;
}
// Row by row, so element (i, j) lands at index 4 * i + j.
D16 Load(const Mat4* m) {
    float f[16];
    std::memcpy(f, m, sizeof f);
    D16 r;
    for (int i = 0; i < 16; ++i) r[i] = f[i];
    return r;
}

// n limits the output to a type's real components, so a Vec3 result passes 3 and the zero pad is
// never measured.
void Put(Outputs& o, const D4& v, int n = 4) {
    for (int i = 0; i < n; ++i) o.Add(v[i]);
}
void Put(Outputs& o, const D16& m) {
    for (double x : m) o.Add(x);
}

D16 Identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }
// In the row-vector layout the translation sits in the last row, at indices 12 to 14.
D16 Translation(double x, double y, double z) {
    D16 m = Identity();
    m[12] = x, m[13] = y, m[14] = z;
    return m;
}
// r(i, j) is the sum of a(i, k) b(k, j). With row vectors, v x (a x b) applies a first, which is
// the order every composite below is written in.
D16 Mul(const D16& a, const D16& b) {
    D16 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double s = 0;
            for (int k = 0; k < 4; ++k) s += a[4 * i + k] * b[4 * k + j];
            r[4 * i + j] = s;
        }
    return r;
}
D16 Transpose(const D16& m) {
    D16 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r[4 * j + i] = m[4 * i + j];
    return r;
}
// Row vector times matrix.
D4 RowTimes(const D4& v, const D16& m) {
    D4 r;
    for (int c = 0; c < 4; ++c)
        r[c] = v[0] * m[c] + v[1] * m[4 + c] + v[2] * m[8 + c] + v[3] * m[12 + c];
    return r;
}
// Cofactor expansion of a 3 x 3 determinant along its first row.
double Det3(double a, double b, double c, double d, double e, double f, double g, double h,
            double i) {
    return a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
}
// The 3 x 3 minor of m without row r and column c.
double Minor(const D16& m, int r, int c) {
    double e[9];
    int k = 0;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (i != r && j != c) e[k++] = m[4 * i + j];
    return Det3(e[0], e[1], e[2], e[3], e[4], e[5], e[6], e[7], e[8]);
}
// Laplace expansion along row 0 with signs +, -, +, -.
double Det(const D16& m) {
    double d = 0;
    for (int c = 0; c < 4; ++c) d += ((c & 1) ? -1 : 1) * m[c] * Minor(m, 0, c);
    return d;
}
// The same expansions with every term taken positive: the magnitude of the terms a
// determinant or cofactor sums.
D16 Abs(const D16& m) {
    D16 r;
    for (int i = 0; i < 16; ++i) r[i] = std::fabs(m[i]);
    return r;
}
// The six products of Det3 with every element taken as an absolute value and all products added.
// With inputs already non-negative, e4 e8 + e5 e7 equals |e4 e8| + |e5 e7|.
double MinorTerms(const D16& m, int r, int c) {
    double e[9];
    int k = 0;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (i != r && j != c) e[k++] = std::fabs(m[4 * i + j]);
    return e[0] * (e[4] * e[8] + e[5] * e[7]) + e[1] * (e[3] * e[8] + e[5] * e[6]) +
           e[2] * (e[3] * e[7] + e[4] * e[6]);
}
// A determinant that is small next to this sum has lost that many bits to cancellation, and the
// measurement scales its error by this magnitude.
double DetTerms(const D16& m) {
    double d = 0;
    for (int c = 0; c < 4; ++c) d += std::fabs(m[c]) * MinorTerms(m, 0, c);
    return d;
}
// Element (i, j) is the cofactor of (j, i) over the determinant, which is the adjugate transposed.
// Swapping i and j in Minor performs that transposition.
D16 Inverse(const D16& m) {
    const double det = Det(m);
    D16 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r[4 * i + j] = (((i + j) & 1) ? -1 : 1) * Minor(m, j, i) / det;
    return r;
}

// Reads only x, y and z, so a w component (for example a plane's d) never enters.
double Dot3(const D4& a, const D4& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double Dot4(const D4& a, const D4& b) { return Dot3(a, b) + a[3] * b[3]; }
D4 Cross3(const D4& a, const D4& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0], 0};
}
D4 Abs4(const D4& v) {
    return {std::fabs(v[0]), std::fabs(v[1]), std::fabs(v[2]), std::fabs(v[3])};
}
D4 Scale(const D4& v, double k) { return {v[0] * k, v[1] * k, v[2] * k, v[3] * k}; }
// Divides all four components by the length of x, y, z; w is normally 0 here.
D4 Normalize3(const D4& v) { return Scale(v, 1 / std::sqrt(Dot3(v, v))); }

// ---- Quaternions (x, y, z, w) ----

// q1 followed by q2: Hamilton's q2 q1.
D4 QMul(const D4& q1, const D4& q2) {
    const D4& a = q2;
    const D4& b = q1;
    return {a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1],
            a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0],
            a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3],
            a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2]};
}
// The conjugate over the squared norm, which also holds for non-unit inputs: a quaternion of
// length 2 gives its conjugate divided by 4.
D4 QInverse(const D4& q) {
    const double n = Dot4(q, q);
    return {-q[0] / n, -q[1] / n, -q[2] / n, q[3] / n};
}
// For a unit q with w = cos(theta), the vector part is scaled by theta / sin(theta). For example,
// w = cos(0.5) turns a vector part of sin(0.5) n into 0.5 n. w >= 1 returns early because acos has
// no value above 1.
D4 QLn(const D4& q) {
    if (q[3] >= 1) return {q[0], q[1], q[2], 0};
    const double theta = std::acos(q[3]), s = std::sin(theta);
    const double k = s == 0 ? 1 : theta / s;
    return {q[0] * k, q[1] * k, q[2] * k, 0};
}
// A vector part of length theta becomes (sin(theta)/theta) v with w = cos(theta); w of the input
// is ignored. theta = 0 uses k = 1 so that 0/0 is never formed.
D4 QExp(const D4& q) {
    const double theta = std::sqrt(Dot3(q, q));
    const double k = theta == 0 ? 1 : std::sin(theta) / theta;
    return {q[0] * k, q[1] * k, q[2] * k, std::cos(theta)};
}
// Along the shorter arc, not renormalised; t is not clamped.
D4 QSlerp(const D4& q1, const D4& q2, double t) {
    // A negative dot flips q2 (through sign) so the arc taken is the shorter one.
    const double d = Dot4(q1, q2);
    const double sign = d < 0 ? -1 : 1;
    // The clamp keeps 1 - c * c from going negative when rounding pushes the dot past 1.
    const double c = std::min(1.0, sign * d);
    const double s = std::sqrt(1 - c * c);
    double k0 = 1 - t, k1 = t;
    // When s is 0 (parallel inputs) the weights stay linear, (1 - t, t). Otherwise, for a dot of 0
    // and t = 0.5, theta is pi/2 and both weights are sin(pi/4) / 1, about 0.7071.
    if (s > 0) {
        const double theta = std::atan2(s, c);
        k0 = std::sin((1 - t) * theta) / s;
        k1 = std::sin(t * theta) / s;
    }
    k1 *= sign;
    D4 r;
    for (int i = 0; i < 4; ++i) r[i] = k0 * q1[i] + k1 * q2[i];
    return r;
}
// Half-angle products. Yaw alone gives {0, sin, 0, cos}, a turn about y; pitch alone turns about
// x; roll alone turns about z.
D4 QYawPitchRoll(double yaw, double pitch, double roll) {
    const double cy = std::cos(yaw / 2), sy = std::sin(yaw / 2);
    const double cp = std::cos(pitch / 2), sp = std::sin(pitch / 2);
    const double cr = std::cos(roll / 2), sr = std::sin(roll / 2);
    return {cy * sp * cr + sy * cp * sr, sy * cp * cr - cy * sp * sr, cy * cp * sr - sy * sp * cr,
            cy * cp * cr + sy * sp * sr};
}
// The rotation of a unit q laid out for row vectors, which is the transpose of the column-vector
// form. The fourth row and column are those of the identity.
D16 RotationOfQuat(const D4& q) {
    const double x = q[0], y = q[1], z = q[2], w = q[3];
    return {1 - 2 * (y * y + z * z),
            2 * (x * y + w * z),
            2 * (x * z - w * y),
            0,
            2 * (x * y - w * z),
            1 - 2 * (x * x + z * z),
            2 * (y * z + w * x),
            0,
            2 * (x * z + w * y),
            2 * (y * z - w * x),
            1 - 2 * (x * x + y * y),
            0,
            0,
            0,
            0,
            1};
}
// T(-centre) x R x T(centre).
D16 RotationAbout(const D4& centre, const D4& q) {
    // Moves the centre to the origin, rotates, and moves it back, in the row-vector order of Mul.
    return Mul(Mul(Translation(-centre[0], -centre[1], -centre[2]), RotationOfQuat(q)),
               Translation(centre[0], centre[1], centre[2]));
}
// All four plane components are divided by the normal's length, so d becomes a distance in units
// of the unit normal.
D4 PlaneNormalized(const D4& p) { return Scale(p, 1 / std::sqrt(Dot3(p, p))); }

// ---- Input helpers for MATH_CASES ----

float Rand(std::mt19937& rng, float lo, float hi) { return Uniform(rng, lo, hi); }

// Angles for rotations: a quarter each up to 1e4 radians, up to 10, whole quarter turns,
// and the default small ones.
void Angle(int i, std::mt19937& rng, float* a) {
    switch (i % 4) {
        case 0: *a = Rand(rng, -1e4f, 1e4f); break;
        case 1: *a = Rand(rng, -10, 10); break;
        case 2: *a = float(((i / 4) % 17 - 8) * kPi / 2); break;
        default: break;
    }
}
// Interpolation parameters: the ends, extrapolation, and the default (0, 1).
void Parameter(int i, std::mt19937& rng, float* s) {
    // Case 0 alternates the two ends: i = 0 gives 0 and i = 4 gives 1. Case 1 extrapolates within
    // [-0.5, 1.5]. Cases 2 and 3 keep the default (0, 1).
    switch (i % 4) {
        case 0: *s = float(i / 4 % 2); break;
        case 1: *s = Rand(rng, -0.5f, 1.5f); break;
        default: break;
    }
}
// Vectors of every magnitude from 1e-4 to 1e4, and some already of unit length.
template <typename V>
void Magnitude(int i, std::mt19937& rng, V* v) {
    float f[kDim<V>];
    std::memcpy(f, v, sizeof f);
    // The random exponent is drawn even when i % 8 == 1 discards it, so the generator advances by
    // the same amount in every case.
    double k = std::pow(10.0, Rand(rng, -4, 4));
    if (i % 8 == 1) {
        double n = 0;
        // The squared length is summed in double before the unit rescale, so the rescale itself
        // adds no float rounding before the final store.
        for (float x : f) n += double(x) * x;
        k = 1 / std::sqrt(n);
    }
    for (float& x : f) x = float(x * k);
    std::memcpy(v, f, sizeof f);
}
// A quaternion of length 0.1 to 10 from a unit one.
void Lengthen(std::mt19937& rng, Quat* q) {
    // A factor of 10^u with u in [-1, 1], so the quaternion's length lies between 0.1 and 10.
    const float k = std::pow(10.0f, Rand(rng, -1, 1));
    *q = {q->x * k, q->y * k, q->z * k, q->w * k};
}
// Rounds each double to float and copies the floats into the Mat4 in row order.
Mat4 ToMat4(const D16& m) {
    float f[16];
    for (int i = 0; i < 16; ++i) f[i] = float(m[i]);
    Mat4 r;
    std::memcpy(&r, f, sizeof r);
    return r;
}
// Some matrices affine (w stays 1): rotation, scaling by 0.5 to 2, translation up to 10.
void Affine(int i, std::mt19937& rng, Mat4* m) {
    // Only every fourth case; the others keep the default near-identity fill.
    if (i % 4 != 0) return;
    Quat q;
    BenchFill(rng, &q);
    D16 r = RotationOfQuat(Load(&q));
    const double s = Rand(rng, 0.5f, 2);
    // Indices 0 to 11 are the first three rows. Their fourth column is 0 in RotationOfQuat, so
    // scaling them leaves the w column as (0, 0, 0, 1).
    for (int k = 0; k < 12; ++k) r[k] *= s;
    r[12] = Rand(rng, -10, 10), r[13] = Rand(rng, -10, 10), r[14] = Rand(rng, -10, 10);
    *m = ToMat4(r);
}

}  // namespace

// ---- Vectors ----------------------------------------------------------------------------

#define VANTOR_HERMITE(V)                                                                         \
    MATH_REFERENCE(V##Hermite, [](Outputs& o, auto, const V* p1, const V* t1, const V* p2,        \
                                  const V* t2, float s) {                                         \
        const double s1 = s, s2 = s1 * s1, s3 = s2 * s1;                                          \
        const double w[4] = {2 * s3 - 3 * s2 + 1, s3 - 2 * s2 + s1, 3 * s2 - 2 * s3, s3 - s2};    \
        const double a1 = std::fabs(s1), a2 = s2, a3 = std::fabs(s3);                             \
        const double t[4] = {2 * a3 + 3 * a2 + 1, a3 + 2 * a2 + a1, 3 * a2 + 2 * a3, a3 + a2};    \
        const D4 a = Load(p1), b = Load(t1), c = Load(p2), d = Load(t2);                          \
        for (int i = 0; i < kDim<V>; ++i)                                                         \
            o.Add(w[0] * a[i] + w[1] * b[i] + w[2] * c[i] + w[3] * d[i],                          \
                  t[0] * std::fabs(a[i]) + t[1] * std::fabs(b[i]) + t[2] * std::fabs(c[i]) +      \
                      t[3] * std::fabs(d[i]));                                                    \
    });                                                                                           \
    MATH_CASES(V##Hermite, [](int i, std::mt19937& rng, auto, auto, auto, auto, auto, float* s) { \
        Parameter(i, rng, s);                                                                     \
    })
// Each component is h00 p1 + h10 t1 + h01 p2 + h11 t2. At s = 0.5 the weights are {0.5, 0.125,
// 0.5, -0.125}. The term sum puts absolute values on every monomial, so extrapolated s in [-0.5,
// 1.5] still gets a magnitude bound for cancellation.
VANTOR_HERMITE(Vec2);
VANTOR_HERMITE(Vec3);
VANTOR_HERMITE(Vec4);

// Catmull-Rom weights are halved, and they sum to 1 for every s. At s = 0.5 they are {-0.0625,
// 0.5625, 0.5625, -0.0625}.
#define VANTOR_CATMULL_ROM(V)                                                                 \
    MATH_REFERENCE(V##CatmullRom, [](Outputs& o, auto, const V* v0, const V* v1, const V* v2, \
                                     const V* v3, float s) {                                  \
        const double s1 = s, s2 = s1 * s1, s3 = s2 * s1;                                      \
        const double w[4] = {-s3 + 2 * s2 - s1, 3 * s3 - 5 * s2 + 2, -3 * s3 + 4 * s2 + s1,   \
                             s3 - s2};                                                        \
        const double a1 = std::fabs(s1), a2 = s2, a3 = std::fabs(s3);                         \
        const double t[4] = {a3 + 2 * a2 + a1, 3 * a3 + 5 * a2 + 2, 3 * a3 + 4 * a2 + a1,     \
                             a3 + a2};                                                        \
        const D4 a = Load(v0), b = Load(v1), c = Load(v2), d = Load(v3);                      \
        for (int i = 0; i < kDim<V>; ++i)                                                     \
            o.Add(0.5 * (w[0] * a[i] + w[1] * b[i] + w[2] * c[i] + w[3] * d[i]),              \
                  0.5 * (t[0] * std::fabs(a[i]) + t[1] * std::fabs(b[i]) +                    \
                         t[2] * std::fabs(c[i]) + t[3] * std::fabs(d[i])));                   \
    });                                                                                       \
    MATH_CASES(V##CatmullRom, [](int i, std::mt19937& rng, auto, auto, auto, auto, auto,      \
                                 float* s) { Parameter(i, rng, s); })
VANTOR_CATMULL_ROM(Vec2);
VANTOR_CATMULL_ROM(Vec3);
VANTOR_CATMULL_ROM(Vec4);

// a + f (b - a) + g (c - a). The term magnitude counts |a| again inside each difference. f draws
// Parameter(i) and g draws Parameter(i + 1), so one case gives the two parameters different
// branches; for example, i = 0 gives f = 0 with an extrapolated g.
#define VANTOR_BARYCENTRIC(V)                                                                  \
    MATH_REFERENCE(V##Barycentric, [](Outputs& o, auto, const V* v1, const V* v2, const V* v3, \
                                      float f, float g) {                                      \
        const D4 a = Load(v1), b = Load(v2), c = Load(v3);                                     \
        for (int i = 0; i < kDim<V>; ++i)                                                      \
            o.Add(a[i] + f * (b[i] - a[i]) + g * (c[i] - a[i]),                                \
                  std::fabs(a[i]) + std::fabs(f) * (std::fabs(b[i]) + std::fabs(a[i])) +       \
                      std::fabs(g) * (std::fabs(c[i]) + std::fabs(a[i])));                     \
    });                                                                                        \
    MATH_CASES(V##Barycentric,                                                                 \
               [](int i, std::mt19937& rng, auto, auto, auto, auto, float* f, float* g) {      \
                   Parameter(i, rng, f);                                                       \
                   Parameter(i + 1, rng, g);                                                   \
               })
VANTOR_BARYCENTRIC(Vec2);
VANTOR_BARYCENTRIC(Vec3);
VANTOR_BARYCENTRIC(Vec4);

// Points get w = 1, directions w = 0; Vec4Transform takes w as given. Each component is
// given the magnitude of its terms (the same product with |v| and |m|).
namespace {
// r is p x m and t is |p| x |m| taken elementwise; t is each component's sum of term magnitudes. n
// limits how many components are output.
void PutTransformed(Outputs& o, const D4& p, const Mat4* m, int n = 4) {
    const D4 r = RowTimes(p, Load(m)), t = RowTimes(Abs4(p), Abs(Load(m)));
    for (int i = 0; i < n; ++i) o.Add(r[i], t[i]);
}
// A quarter of the cases make every component cancel: the last row that takes part (row
// `last` of m, scaled by the vector's component `last`) is set to minus the sum of the
// others times 1 + d, |d| from 2^-11 to 2^-4, so each result is that small a part of its
// terms.
void Cancelling(int i, std::mt19937& rng, const D4& p, int last, int columns, Mat4* m) {
    // Only every fourth case is affected, and only when the vector has a non-zero component at
    // last; otherwise dividing by it would be impossible.
    if (i % 4 != 3 || p[last] == 0) return;
    float e[16];
    std::memcpy(e, m, sizeof e);
    for (int c = 0; c < columns; ++c) {
        double others = 0;
        // Sums the contributions of the rows before last to column c.
        for (int r = 0; r < last; ++r) others += p[r] * e[4 * r + c];
        const double sign = Rand(rng, -1, 1) < 0 ? -1 : 1;
        // The integer exponent truncates a draw from [4, 11), so |d| is 0.5 to 1 times a power of
        // two. For example, others = 3 with d = 2^-8 leaves about -0.0117 from terms near 6.
        const double d = sign * std::ldexp(Rand(rng, 0.5f, 1), -int(Rand(rng, 4, 11)));
        // p[last] times the new element is -others (1 + d), so the column sums to -others d before
        // the store rounds it to float.
        e[4 * last + c] = float(-others * (1 + d) / p[last]);
    }
    std::memcpy(m, e, sizeof e);
}
}  // namespace

// A Vec2 point is z = 0, w = 1, and all four transformed components are output.
MATH_REFERENCE(Vec2Transform, [](Outputs& o, auto, const Vec2* v, const Mat4* m) {
    D4 p = Load(v);
    p[3] = 1;
    PutTransformed(o, p, m);
});
MATH_CASES(Vec2Transform, [](int i, std::mt19937& rng, auto, Vec2* v, Mat4* m) {
    // Row 3 (the translation row, scaled by w = 1) takes the cancellation in all four columns.
    Cancelling(i, rng, {v->x, v->y, 0, 1}, 3, 4, m);
});
MATH_REFERENCE(Vec3Transform, [](Outputs& o, auto, const Vec3* v, const Mat4* m) {
    D4 p = Load(v);
    p[3] = 1;
    PutTransformed(o, p, m);
});
MATH_CASES(Vec3Transform, [](int i, std::mt19937& rng, auto, Vec3* v, Mat4* m) {
    Cancelling(i, rng, {v->x, v->y, v->z, 1}, 3, 4, m);
});
// w is used as loaded, and no component is fixed.
MATH_REFERENCE(Vec4Transform, [](Outputs& o, auto, const Vec4* v, const Mat4* m) {
    PutTransformed(o, Load(v), m);
});
MATH_CASES(Vec4Transform, [](int i, std::mt19937& rng, auto, Vec4* v, Mat4* m) {
    Cancelling(i, rng, Load(v), 3, 4, m);
});

// Divides by w after a point transform. The bound (t_i + |x| t_3) / |r_3| is the first-order
// spread of the quotient x = r_i / r_3. Affine cases keep w at exactly 1.
#define VANTOR_TRANSFORM_COORD(V)                                                         \
    MATH_REFERENCE(V##TransformCoord, [](Outputs& o, auto, const V* v, const Mat4* m) {   \
        D4 p = Load(v);                                                                   \
        p[3] = 1;                                                                         \
        const D4 r = RowTimes(p, Load(m)), t = RowTimes(Abs4(p), Abs(Load(m)));           \
        for (int i = 0; i < kDim<V>; ++i)                                                 \
            o.Add(r[i] / r[3], (t[i] + std::fabs(r[i] / r[3]) * t[3]) / std::fabs(r[3])); \
    });                                                                                   \
    MATH_CASES(V##TransformCoord,                                                         \
               [](int i, std::mt19937& rng, auto, auto, Mat4* m) { Affine(i, rng, m); })
VANTOR_TRANSFORM_COORD(Vec2);
VANTOR_TRANSFORM_COORD(Vec3);

// Without row 4 the last row that takes part is row 2 (Vec2) or 3 (Vec3).
#define VANTOR_TRANSFORM_NORMAL(V)                                                       \
    MATH_REFERENCE(V##TransformNormal, [](Outputs& o, auto, const V* v, const Mat4* m) { \
        D4 p = Load(v);                                                                  \
        p[3] = 0;                                                                        \
        PutTransformed(o, p, m, kDim<V>);                                                \
    });                                                                                  \
    MATH_CASES(V##TransformNormal, [](int i, std::mt19937& rng, auto, V* v, Mat4* m) {   \
        Cancelling(i, rng, Load(v), kDim<V> - 1, kDim<V>, m);                            \
    })
// w = 0 drops the translation row, and only the first kDim columns are cancelled because only
// those are output.
VANTOR_TRANSFORM_NORMAL(Vec2);
VANTOR_TRANSFORM_NORMAL(Vec3);

// Dot4 over the zero-padded load equals V's own squared length. Magnitude cases cover 1e-4 to 1e4
// and inputs already of unit length.
#define VANTOR_NORMALIZE(V)                                         \
    MATH_REFERENCE(V##Normalize, [](Outputs& o, auto, const V* v) { \
        const D4 a = Load(v);                                       \
        Put(o, Scale(a, 1 / std::sqrt(Dot4(a, a))), kDim<V>);       \
    });                                                             \
    MATH_CASES(V##Normalize, [](int i, std::mt19937& rng, auto, V* v) { Magnitude(i, rng, v); })
VANTOR_NORMALIZE(Vec2);
VANTOR_NORMALIZE(Vec3);
VANTOR_NORMALIZE(Vec4);

// dot(x, result) = det(rows x, u, v, w): component i is the determinant with e_i on top.
MATH_REFERENCE(Vec4Cross, [](Outputs& o, auto, const Vec4* u, const Vec4* v, const Vec4* w) {
    const D4 a = Load(u), b = Load(v), c = Load(w);
    for (int i = 0; i < 4; ++i) {
        // Row 0 is zeroed and then m[i] = 1, so Det, which expands along row 0, keeps only the
        // cofactor of column i with sign (-1)^i. DetTerms likewise keeps one term.
        D16 m = {0,    0,    0,    0,    a[0], a[1], a[2], a[3],
                 b[0], b[1], b[2], b[3], c[0], c[1], c[2], c[3]};
        m[i] = 1;
        o.Add(Det(m), DetTerms(m));
    }
});

namespace {
// World first, then view, then projection, in row-vector order.
D16 Combined(const Mat4* projection, const Mat4* view, const Mat4* world) {
    return Mul(Mul(Load(world), Load(view)), Load(projection));
}
// A scene as a program sets it up: an object turned, scaled by 0.5 to 2 and moved by up to 2;
// a camera 10 to 20 units from the origin; a perspective of 0.5 to 1.5 radians, aspect 4:3,
// depth 1 to 100. Points in [-2, 2] then lie in front of the camera, w well away from 0.
void Camera(std::mt19937& rng, Mat4* projection, Mat4* view, Mat4* world) {
    Quat q;
    BenchFill(rng, &q);
    D16 w = RotationOfQuat(Load(&q));
    const double s = Rand(rng, 0.5f, 2);
    for (int k = 0; k < 12; ++k) w[k] *= s;
    w[12] = Rand(rng, -2, 2), w[13] = Rand(rng, -2, 2), w[14] = Rand(rng, -2, 2);
    *world = ToMat4(w);
    BenchFill(rng, &q);
    *view = ToMat4(Mul(RotationOfQuat(Load(&q)), Translation(0, 0, Rand(rng, 10, 20))));
    const double y = 1 / std::tan(Rand(rng, 0.5f, 1.5f) / 2), zn = 1, zf = 100;
    const double depth = zf / (zf - zn);
    *projection = ToMat4(D16{y * 3 / 4, 0, 0, 0, 0, y, 0, 0, 0, 0, depth, 1, 0, 0, -depth * zn, 0});
}
// Where v lands on the screen.
D4 Project(const D4& v, const D3DVIEWPORT8* vp, const D16& combined) {
    D4 p = v;
    p[3] = 1;
    p = RowTimes(p, combined);
    p = Scale(p, 1 / p[3]);
    return {(p[0] + 1) * vp->Width * 0.5 + vp->X, (1 - p[1]) * vp->Height * 0.5 + vp->Y,
            p[2] * (double(vp->MaxZ) - vp->MinZ) + vp->MinZ, 0};
}
}  // namespace

// Only the three screen coordinates are output.
MATH_REFERENCE(Vec3Project, [](Outputs& o, auto, const Vec3* v, const D3DVIEWPORT8* vp,
                               const Mat4* projection, const Mat4* view, const Mat4* world) {
    Put(o, Project(Load(v), vp, Combined(projection, view, world)), 3);
});
MATH_CASES(Vec3Project, [](int, std::mt19937& rng, auto, auto, auto, Mat4* projection, Mat4* view,
                           Mat4* world) { Camera(rng, projection, view, world); });
MATH_REFERENCE(Vec3Unproject, [](Outputs& o, auto, const Vec3* v, const D3DVIEWPORT8* vp,
                                 const Mat4* projection, const Mat4* view, const Mat4* world) {
    const D4 s = Load(v);
    // Reverses Project's viewport mapping back to clip coordinates with w = 1, then applies the
    // double-precision inverse of the combined matrix and divides by w.
    D4 p = {2 * (s[0] - vp->X) / vp->Width - 1, -(2 * (s[1] - vp->Y) / vp->Height - 1),
            (s[2] - vp->MinZ) / (double(vp->MaxZ) - vp->MinZ), 1};
    p = RowTimes(p, Inverse(Combined(projection, view, world)));
    Put(o, Scale(p, 1 / p[3]), 3);
});
// The screen positions of points of the scene.
MATH_CASES(Vec3Unproject, [](int, std::mt19937& rng, auto, Vec3* v, D3DVIEWPORT8* vp,
                             Mat4* projection, Mat4* view, Mat4* world) {
    // The input point is replaced by its own screen position in the generated scene, so
    // unprojecting it should recover a point in front of the camera.
    Camera(rng, projection, view, world);
    const D4 s = Project(Load(v), vp, Combined(projection, view, world));
    *v = {float(s[0]), float(s[1]), float(s[2])};
});

// ---- Matrices ---------------------------------------------------------------------------

MATH_REFERENCE(Mat4Multiply, [](Outputs& o, auto, const Mat4* a, const Mat4* b) {
    Put(o, Mul(Load(a), Load(b)));
});
MATH_REFERENCE(Mat4MultiplyTranspose, [](Outputs& o, auto, const Mat4* a, const Mat4* b) {
    // The transpose of the product a x b, not a x transpose(b).
    Put(o, Transpose(Mul(Load(a), Load(b))));
});
MATH_REFERENCE(Mat4Transpose, [](Outputs& o, auto, const Mat4* m) { Put(o, Transpose(Load(m))); });
// The single output is the determinant, with the sum of its absolute expansion terms as the
// magnitude.
MATH_REFERENCE(Mat4Determinant,
               [](Outputs& o, const Mat4* m) { o.Add(Det(Load(m)), DetTerms(Load(m))); });
// A quarter of the cases are affine, with determinant s^3 for a scale s between 0.5 and 2.
MATH_CASES(Mat4Determinant, [](int i, std::mt19937& rng, Mat4* m) { Affine(i, rng, m); });
// The outputs: the inverse, then the determinant.
// An element is a cofactor over the determinant: both sums of terms count.
MATH_REFERENCE(Mat4Inverse, [](Outputs& o, auto, auto, const Mat4* m) {
    const D16 a = Load(m), inverse = Inverse(a);
    const double det = Det(a), detTerms = DetTerms(a);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            const double x = inverse[4 * i + j];
            // An element is C / det, so its spread is (|C terms| + |x| |det terms|) / |det| to
            // first order. MinorTerms(a, j, i) uses the transposed indices, as Inverse does.
            o.Add(x, (MinorTerms(a, j, i) + std::fabs(x) * detTerms) / std::fabs(det));
        }
    // The determinant is output last, after the sixteen inverse elements.
    o.Add(det, detTerms);
});
MATH_CASES(Mat4Inverse, [](int i, std::mt19937& rng, auto, auto, Mat4* m) { Affine(i, rng, m); });

MATH_REFERENCE(Mat4Scaling, [](Outputs& o, auto, float x, float y, float z) {
    D16 m = Identity();
    m[0] = x, m[5] = y, m[10] = z;
    Put(o, m);
});
MATH_REFERENCE(Mat4Translation,
               [](Outputs& o, auto, float x, float y, float z) { Put(o, Translation(x, y, z)); });

// In row-vector form sin sits in row 1, column 2. Angles up to 1e4 radians test argument reduction
// against double sin and cos.
MATH_REFERENCE(Mat4RotationX, [](Outputs& o, auto, float a) {
    const double s = std::sin(double(a)), c = std::cos(double(a));
    Put(o, D16{1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1});
});
MATH_REFERENCE(Mat4RotationY, [](Outputs& o, auto, float a) {
    const double s = std::sin(double(a)), c = std::cos(double(a));
    Put(o, D16{c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1});
});
MATH_REFERENCE(Mat4RotationZ, [](Outputs& o, auto, float a) {
    const double s = std::sin(double(a)), c = std::cos(double(a));
    Put(o, D16{c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
});
MATH_CASES(Mat4RotationX, [](int i, std::mt19937& rng, auto, float* a) { Angle(i, rng, a); });
MATH_CASES(Mat4RotationY, [](int i, std::mt19937& rng, auto, float* a) { Angle(i, rng, a); });
MATH_CASES(Mat4RotationZ, [](int i, std::mt19937& rng, auto, float* a) { Angle(i, rng, a); });

MATH_REFERENCE(Mat4RotationAxis, [](Outputs& o, auto, const Vec3* axis, float angle) {
    const D4 n = Normalize3(Load(axis));
    const double x = n[0], y = n[1], z = n[2];
    const double s = std::sin(double(angle)), c = std::cos(double(angle)), t = 1 - c;
    Put(o, D16{t * x * x + c, t * x * y + s * z, t * x * z - s * y, 0, t * x * y - s * z,
               t * y * y + c, t * y * z + s * x, 0, t * x * z + s * y, t * y * z - s * x,
               t * z * z + c, 0, 0, 0, 0, 1});
});
// Only the angle is varied; the axis keeps the default fill.
MATH_CASES(Mat4RotationAxis,
           [](int i, std::mt19937& rng, auto, auto, float* a) { Angle(i, rng, a); });

MATH_REFERENCE(Mat4RotationQuat,
               [](Outputs& o, auto, const Quat* q) { Put(o, RotationOfQuat(Load(q))); });
// Built through the same quaternion as QuatRotationYawPitchRoll, then turned into a matrix.
MATH_REFERENCE(Mat4RotationYawPitchRoll, [](Outputs& o, auto, float yaw, float pitch, float roll) {
    Put(o, RotationOfQuat(QYawPitchRoll(yaw, pitch, roll)));
});
MATH_CASES(Mat4RotationYawPitchRoll,
           [](int i, std::mt19937& rng, auto, float* yaw, float* pitch, float* roll) {
               // The angles take cases i, i + 1 and i + 2, so within one case each angle falls in
               // a different branch of Angle's cycle.
               Angle(i, rng, yaw);
               Angle(i + 1, rng, pitch);
               Angle(i + 2, rng, roll);
           });

// T(-sc) x Rs' x S x Rs x T(sc), then the rotation about rc, then the translation.
MATH_REFERENCE(Mat4Transformation, [](Outputs& o, auto, const Vec3* sc, const Quat* sr,
                                      const Vec3* s, const Vec3* rc, const Quat* r, const Vec3* t) {
    const D4 c = Load(sc), k = Load(s), tr = Load(t);
    const D16 rs = RotationOfQuat(Load(sr));
    D16 scale = Identity();
    scale[0] = k[0], scale[5] = k[1], scale[10] = k[2];
    // RotationOfQuat of a unit quaternion is orthonormal, so its transpose is its inverse, and the
    // scale acts along the axes rotated by sr about sc.
    D16 m = Mul(Mul(Mul(Translation(-c[0], -c[1], -c[2]), Transpose(rs)), scale),
                Mul(rs, Translation(c[0], c[1], c[2])));
    // After scaling, rotate about rc, then translate by t.
    m = Mul(Mul(m, RotationAbout(Load(rc), Load(r))), Translation(tr[0], tr[1], tr[2]));
    Put(o, m);
});
MATH_REFERENCE(Mat4AffineTransformation, [](Outputs& o, auto, float s, const Vec3* rc,
                                            const Quat* r, const Vec3* t) {
    D16 m = Identity();
    // A uniform scale with no scaling centre, applied before the rotation about rc and the
    // translation.
    m[0] = m[5] = m[10] = s;
    const D4 tr = Load(t);
    Put(o, Mul(Mul(m, RotationAbout(Load(rc), Load(r))), Translation(tr[0], tr[1], tr[2])));
});

MATH_REFERENCE(Mat4Shadow, [](Outputs& o, auto, const Vec4* light, const Plane* plane) {
    const D4 p = PlaneNormalized(Load(plane)), l = Load(light);
    // The plane is normalised first. Each element is k on the diagonal minus p_i l_j, where k is
    // the dot of the plane with the full four-component light.
    const double k = Dot4(p, l);
    D16 m;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) m[4 * i + j] = (i == j ? k : 0) - p[i] * l[j];
    Put(o, m);
});
MATH_REFERENCE(Mat4Reflect, [](Outputs& o, auto, const Plane* plane) {
    const D4 p = PlaneNormalized(Load(plane));
    D16 m = Identity();
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j) m[4 * i + j] -= 2 * p[i] * p[j];
    Put(o, m);
});

// A camera 10 to 12 units behind the origin looking near it, up roughly +y.
MATH_REFERENCE(Mat4LookAtLeft,
               [](Outputs& o, auto, const Vec3* eye, const Vec3* at, const Vec3* up) {
                   const D4 e = Load(eye), a = Load(at), u = Load(up);
                   // z points from eye to at. x = up x z is normalised. y = z x x is already unit
                   // length because z and x are orthonormal.
                   const D4 z = Normalize3({a[0] - e[0], a[1] - e[1], a[2] - e[2], 0});
                   const D4 x = Normalize3(Cross3(u, z));
                   const D4 y = Cross3(z, x);
                   // The axes form the columns and the last row is minus their dots with the eye,
                   // so eye maps to the origin.
                   Put(o, D16{x[0], y[0], z[0], 0, x[1], y[1], z[1], 0, x[2], y[2], z[2], 0,
                              -Dot3(x, e), -Dot3(y, e), -Dot3(z, e), 1});
               });
MATH_CASES(Mat4LookAtLeft, [](int, std::mt19937& rng, auto, Vec3* eye, Vec3*, Vec3* up) {
    // Default eye and at lie in [-2, 2]; moving eye 10 back along z keeps them apart, and up near
    // +y keeps it away from the viewing direction.
    eye->z -= 10;
    *up = {Rand(rng, -0.2f, 0.2f), 1, Rand(rng, -0.2f, 0.2f)};
});
MATH_REFERENCE(Mat4PerspectiveFovLeft,
               [](Outputs& o, auto, float fovy, float aspect, float zn, float zf) {
                   // y is cot(fovy / 2) and q = zf / (zf - zn). Element 11 = 1 copies z into w,
                   // and -q zn sends depth zn to 0 and zf to 1 after the divide.
                   const double y = 1 / std::tan(fovy / 2.0), q = zf / (double(zf) - zn);
                   Put(o, D16{y / aspect, 0, 0, 0, 0, y, 0, 0, 0, 0, q, 1, 0, 0, -q * zn, 0});
               });
MATH_CASES(Mat4PerspectiveFovLeft,
           [](int, std::mt19937& rng, auto, float* fovy, float* aspect, float* zn, float* zf) {
               *fovy = Rand(rng, 0.3f, 2.5f);
               *aspect = Rand(rng, 0.5f, 2);
               *zn = Rand(rng, 0.1f, 10);
               *zf = *zn * Rand(rng, 10, 1000);
           });

// ---- Quaternions ------------------------------------------------------------------------

MATH_REFERENCE(QuatRotationAxis, [](Outputs& o, auto, const Vec3* axis, float angle) {
    const D4 n = Normalize3(Load(axis));
    // Half-angle form on the normalised axis; the angles come from Angle.
    const double s = std::sin(angle / 2.0);
    Put(o, D4{n[0] * s, n[1] * s, n[2] * s, std::cos(angle / 2.0)});
});
MATH_CASES(QuatRotationAxis,
           [](int i, std::mt19937& rng, auto, auto, float* a) { Angle(i, rng, a); });

MATH_REFERENCE(QuatRotationYawPitchRoll, [](Outputs& o, auto, float yaw, float pitch, float roll) {
    Put(o, QYawPitchRoll(yaw, pitch, roll));
});
MATH_CASES(QuatRotationYawPitchRoll,
           [](int i, std::mt19937& rng, auto, float* yaw, float* pitch, float* roll) {
               Angle(i, rng, yaw);
               Angle(i + 1, rng, pitch);
               Angle(i + 2, rng, roll);
           });

// From the trace when it is positive, else from the largest diagonal candidate. q and -q
// are the same rotation; near a tie of candidates the sets may take either.
MATH_REFERENCE(QuatRotationMatrix, [](Outputs& o, auto, const Mat4* m) {
    const D16 e = Load(m);
    const double M[3][3] = {{e[0], e[1], e[2]}, {e[4], e[5], e[6]}, {e[8], e[9], e[10]}};
    const double trace = M[0][0] + M[1][1] + M[2][2];
    // With a positive trace, w = sqrt(trace + 1) / 2 and f = 1 / (4w); for the identity, trace 3
    // gives w = 1 and a zero vector part.
    if (trace > 0) {
        const double s = std::sqrt(trace + 1) / 2, f = 0.25 / s;
        Put(o, D4{(M[1][2] - M[2][1]) * f, (M[2][0] - M[0][2]) * f, (M[0][1] - M[1][0]) * f, s});
        return;
    }
    // Each candidate plus 1 is 4 q_i^2, so the largest gives the largest component and the
    // best-conditioned division. On a tie the lower index wins.
    const double d[3] = {M[0][0] - M[1][1] - M[2][2], M[1][1] - M[0][0] - M[2][2],
                         M[2][2] - M[0][0] - M[1][1]};
    int i = 0;
    if (d[0] < d[1]) i = 1;
    if (d[i] < d[2]) i = 2;
    // j and k follow i cyclically, so the sign pattern of the off-diagonal sums stays the same for
    // every i.
    const int j = (i + 1) % 3, k = (i + 2) % 3;
    const double s = std::sqrt(d[i] + 1) / 2, f = 0.25 / s;
    D4 q;
    q[i] = s;
    q[j] = (M[i][j] + M[j][i]) * f;
    q[k] = (M[i][k] + M[k][i]) * f;
    // w comes from the antisymmetric part, while q[j] and q[k] come from the symmetric sums.
    q[3] = (M[j][k] - M[k][j]) * f;
    Put(o, q);
});
// Rotation matrices (the block of a unit quaternion), the only input with a meaning.
MATH_CASES(QuatRotationMatrix, [](int, std::mt19937& rng, auto, Mat4* m) {
    Quat q;
    BenchFill(rng, &q);
    *m = ToMat4(RotationOfQuat(Load(&q)));
});
// Both q and -q encode the same rotation, so any label may return either sign.
MATH_NEGATION(QuatRotationMatrix, kEveryone);

// The outputs: the axis, then the angle.
MATH_REFERENCE(QuatToAxisAngle, [](Outputs& o, const Quat* q, auto, auto) {
    const D4 a = Load(q);
    // The first three outputs are q's vector part over its full four-component length, not
    // rescaled to unit length. The angle uses w as loaded, and default inputs are unit
    // quaternions.
    Put(o, Scale(a, 1 / std::sqrt(Dot4(a, a))), 3);
    o.Add(2 * std::acos(a[3]));
});

MATH_REFERENCE(QuatMultiply, [](Outputs& o, auto, const Quat* q1, const Quat* q2) {
    // Product in QMul's order: q1 applied first.
    Put(o, QMul(Load(q1), Load(q2)));
});
MATH_REFERENCE(QuatNormalize, [](Outputs& o, auto, const Quat* q) {
    const D4 a = Load(q);
    Put(o, Scale(a, 1 / std::sqrt(Dot4(a, a))));
});
MATH_CASES(QuatNormalize, [](int i, std::mt19937& rng, auto, Quat* q) {
    // Except every eighth case, which stays unit, lengths range from 0.1 to 10.
    if (i % 8 != 1) Lengthen(rng, q);
});
// QInverse divides by the squared norm, so the lengthened cases check that scaling too.
MATH_REFERENCE(QuatInverse, [](Outputs& o, auto, const Quat* q) { Put(o, QInverse(Load(q))); });
MATH_CASES(QuatInverse, [](int i, std::mt19937& rng, auto, Quat* q) {
    if (i % 8 != 1) Lengthen(rng, q);
});

MATH_REFERENCE(QuatLn, [](Outputs& o, auto, const Quat* q) { Put(o, QLn(Load(q))); });
// Small rotations too: w near 1.
MATH_CASES(QuatLn, [](int i, std::mt19937& rng, auto, Quat* q) {
    // A quarter of the cases replace q by a rotation of 1e-3 to 1 radian about q's own axis,
    // putting w near 1 where acos loses precision.
    if (i % 4 != 0) return;
    const double angle = std::pow(10.0, Rand(rng, -3, 0));
    const D4 n = Normalize3(Load(q));
    const double s = std::sin(angle / 2);
    *q = {float(n[0] * s), float(n[1] * s), float(n[2] * s), float(std::cos(angle / 2))};
});
MATH_REFERENCE(QuatExp, [](Outputs& o, auto, const Quat* q) { Put(o, QExp(Load(q))); });
// Vector parts of length 0 to 3 (angles up to just short of pi).
MATH_CASES(QuatExp, [](int i, std::mt19937& rng, auto, Quat* q) {
    // One case in sixteen has a zero vector part and takes QExp's theta = 0 branch; its w is
    // random but QExp ignores w.
    if (i % 16 == 0) {
        *q = {0, 0, 0, Rand(rng, -1, 1)};
        return;
    }
    const D4 n = Normalize3(Load(q));
    // The vector length is drawn from [0, 3) along the default direction, and w is left as it was.
    const double len = Rand(rng, 0, 3);
    *q = {float(n[0] * len), float(n[1] * len), float(n[2] * len), q->w};
});

MATH_REFERENCE(QuatSlerp, [](Outputs& o, auto, const Quat* q1, const Quat* q2, float t) {
    Put(o, QSlerp(Load(q1), Load(q2), t));
});
// The ends, and nearly parallel or opposite pairs.
MATH_CASES(QuatSlerp, [](int i, std::mt19937& rng, auto, Quat* q1, Quat* q2, float* t) {
    Parameter(i, rng, t);
    // Cases 6 and 7 of every eight set q2 to q1 plus noise up to 1e-4, renormalised, with case 7
    // negated. That exercises both the s near 0 path and the sign flip.
    if (i % 8 >= 6) {
        const float sign = i % 8 == 6 ? 1.0f : -1.0f;
        const float e = 1e-4f;
        D4 p = {q1->x + Rand(rng, -e, e), q1->y + Rand(rng, -e, e), q1->z + Rand(rng, -e, e),
                q1->w + Rand(rng, -e, e)};
        p = Scale(p, sign / std::sqrt(Dot4(p, p)));
        *q2 = {float(p[0]), float(p[1]), float(p[2]), float(p[3])};
    }
});
MATH_REFERENCE(QuatSquad, [](Outputs& o, auto, const Quat* q1, const Quat* a, const Quat* b,
                             const Quat* c, float t) {
    const double u = t;
    // The outer parameter is 2t(1 - t), for example 0.5 at t = 0.5.
    Put(o, QSlerp(QSlerp(Load(q1), Load(c), u), QSlerp(Load(a), Load(b), u), 2 * u * (1 - u)));
});
MATH_CASES(QuatSquad, [](int i, std::mt19937& rng, auto, auto, auto, auto, auto, float* t) {
    Parameter(i, rng, t);
});

namespace {
// q x exp(-(ln(q^-1 prev) + ln(q^-1 next)) / 4), products written "applied first" first.
D4 SquadControl(const D4& prev, const D4& q, const D4& next) {
    const D4 inverse = QInverse(q);
    const D4 a = QLn(QMul(inverse, prev)), b = QLn(QMul(inverse, next));
    // The average of the two logarithms is negated and halved (a sum over 4), and exp turns it
    // back into a rotation.
    const D4 e = QExp({-(a[0] + b[0]) / 4, -(a[1] + b[1]) / 4, -(a[2] + b[2]) / 4, 0});
    return QMul(q, e);
}
// Flips p into q's hemisphere so each slerp and logarithm takes the shorter arc.
D4 Aligned(const D4& q, const D4& p) { return Dot4(q, p) < 0 ? Scale(p, -1) : p; }
}  // namespace

// The outputs: a, b, then c.
MATH_REFERENCE(QuatSquadSetup, [](Outputs& o, auto, auto, auto, const Quat* q0, const Quat* q1,
                                  const Quat* q2, const Quat* q3) {
    // p0 and p2 are aligned to p1, and p3 is aligned to the already flipped p2, so the order of
    // these steps matters.
    const D4 p1 = Load(q1), p0 = Aligned(p1, Load(q0)), p2 = Aligned(p1, Load(q2));
    const D4 p3 = Aligned(p2, Load(q3));
    Put(o, SquadControl(p0, p1, p2));
    Put(o, SquadControl(p1, p2, p3));
    // The third output is q2 after its alignment to q1.
    Put(o, p2);
});

MATH_REFERENCE(QuatBarycentric, [](Outputs& o, auto, const Quat* q1, const Quat* q2, const Quat* q3,
                                   float f, float g) {
    // s = f + g. The outer slerp uses g / s, and the default scalars in (0, 1) keep s above 0.
    const double s = double(f) + g;
    const D4 a = Load(q1);
    Put(o, QSlerp(QSlerp(a, Load(q2), s), QSlerp(a, Load(q3), s), g / s));
});

// ---- Planes -----------------------------------------------------------------------------

MATH_REFERENCE(PlaneNormalize,
               [](Outputs& o, auto, const Plane* p) { Put(o, PlaneNormalized(Load(p))); });
MATH_CASES(PlaneNormalize, [](int i, std::mt19937& rng, auto, Plane* p) {
    Vec3 n = {p->a, p->b, p->c};
    const Vec3 before = n;
    Magnitude(i, rng, &n);
    // d is scaled by the same factor as the normal (taken from the x ratio, or 1 when x was 0), so
    // the plane keeps its place. For example, a normal grown 100 times takes d times 100.
    const float k = before.x != 0 ? n.x / before.x : 1;
    *p = {n.x, n.y, n.z, p->d * k};
});

MATH_REFERENCE(PlaneIntersectLine, [](Outputs& o, auto, const Plane* p, const Vec3* v1,
                                      const Vec3* v2) {
    // Solving n . (a + t (b - a)) + d = 0 gives t = (n . a + d) / (n . a - n . b).
    const D4 n = Load(p), a = Load(v1), b = Load(v2);
    const double den = Dot3(n, a) - Dot3(n, b);
    const double t = (Dot3(n, a) + n[3]) / den;
    const double na = Dot3(Abs4(n), Abs4(a)), nb = Dot3(Abs4(n), Abs4(b));
    // The spread of t from both dot products and d over the denominator; each point component then
    // adds |b_i - a_i| times it.
    const double tTerms = (na + std::fabs(n[3]) + std::fabs(t) * (na + nb)) / std::fabs(den);
    for (int i = 0; i < 3; ++i) {
        const double d = std::fabs(b[i] - a[i]);
        o.Add(a[i] + t * (b[i] - a[i]),
              std::fabs(a[i]) + std::fabs(t) * (std::fabs(b[i]) + std::fabs(a[i])) + d * tTerms);
    }
});
// Lines that cross the plane at 15 degrees or more, so the point is well defined.
MATH_CASES(PlaneIntersectLine, [](int, std::mt19937& rng, auto, Plane* p, Vec3* v1, Vec3* v2) {
    for (;;) {
        const D4 n = Load(p), a = Load(v1), b = Load(v2);
        const D4 d = {b[0] - a[0], b[1] - a[1], b[2] - a[2], 0};
        const double along = std::fabs(Dot3(n, d)), nn = Dot3(n, n), dd = Dot3(d, d);
        // Requires a line longer than 0.5 and a squared sine of its angle to the plane above 0.067
        // (sin 15 degrees is about 0.2588). Only v2 is redrawn until both hold.
        if (dd > 0.25 && along * along > 0.067 * nn * dd) return;
        BenchFill(rng, v2);
    }
});

MATH_REFERENCE(PlaneFromPointNormal, [](Outputs& o, auto, const Vec3* point, const Vec3* normal) {
    const D4 n = Load(normal);
    // The normal is used as given, not normalised, and d = -(point . n).
    Put(o, D4{n[0], n[1], n[2], -Dot3(Load(point), n)});
});
MATH_REFERENCE(PlaneFromPoints,
               [](Outputs& o, auto, const Vec3* v1, const Vec3* v2, const Vec3* v3) {
                   const D4 a = Load(v1), b = Load(v2), c = Load(v3);
                   // The normal of (b - a) x (c - a) is normalised, then d = -(n . a).
                   const D4 n = Normalize3(Cross3({b[0] - a[0], b[1] - a[1], b[2] - a[2], 0},
                                                  {c[0] - a[0], c[1] - a[1], c[2] - a[2], 0}));
                   Put(o, D4{n[0], n[1], n[2], -Dot3(n, a)});
               });
// Triangles with sides of 0.5 or more and no angle below about 18 degrees.
MATH_CASES(PlaneFromPoints, [](int, std::mt19937& rng, auto, Vec3* v1, Vec3* v2, Vec3* v3) {
    for (;;) {
        const D4 a = Load(v1), b = Load(v2), c = Load(v3);
        const D4 e = {b[0] - a[0], b[1] - a[1], b[2] - a[2], 0};
        const D4 f = {c[0] - a[0], c[1] - a[1], c[2] - a[2], 0};
        const D4 x = Cross3(e, f);
        // Both sides longer than 0.5, and a squared sine of their angle above 0.1, are required.
        // v2 and v3 are redrawn until this holds.
        if (Dot3(e, e) > 0.25 && Dot3(f, f) > 0.25 && Dot3(x, x) > 0.1 * Dot3(e, e) * Dot3(f, f))
            return;
        BenchFill(rng, v2);
        BenchFill(rng, v3);
    }
});
// Eigen's plane through three points has the opposite orientation.
MATH_NEGATION(PlaneFromPoints, kPeers);

MATH_REFERENCE(PlaneTransform, [](Outputs& o, auto, const Plane* p, const Mat4* m) {
    // The plane is taken as a row vector times m, with no normalisation before or after.
    Put(o, RowTimes(Load(p), Load(m)));
});
