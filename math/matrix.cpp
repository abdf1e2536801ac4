// Portable matrix operations. Every element is formed in double and rounded once to single
// precision when it is stored; sines and cosines are taken from the float angle and rounded
// to float before they are used. Operations built on others call them through the public
// entries, so the implementations selected for those slots take part in the result.
#include <cmath>
#include <cstring>

#include "impl.h"

namespace {

// A matrix as sixteen floats, row by row: e[4 * (r - 1) + (c - 1)] is _rc. Inputs are copied
// into these before anything is written, which makes every same-type aliasing safe.
struct Elems {
    float e[16];
};

Elems Load(const Mat4* m) {
    Elems x;
    std::memcpy(x.e, m, sizeof x.e);
    return x;
}

Mat4* Store(Mat4* out, const Elems& x) {
    std::memcpy(out, x.e, sizeof x.e);
    return out;
}

float F(double x) { return static_cast<float>(x); }

constexpr Mat4 kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

struct SinCos {
    float s, c;
};

SinCos SinCosOf(float angle) {
    const double a = angle;
    return {F(std::sin(a)), F(std::cos(a))};
}

// m x T(v) for an affine m: v is added to the fourth row.
void AddToRow4(Mat4* m, double x, double y, double z) {
    m->_41 = F(m->_41 + x);
    m->_42 = F(m->_42 + y);
    m->_43 = F(m->_43 + z);
}

// The sixteen cofactors of m (cof[4 * (r - 1) + (c - 1)] = C_rc), from the six 2 x 2 minors
// of rows 1 and 2 and the six of rows 3 and 4. Minors of floats are exact in double.
void Cofactors(const float* m, double* cof) {
    const double m11 = m[0], m12 = m[1], m13 = m[2], m14 = m[3];
    const double m21 = m[4], m22 = m[5], m23 = m[6], m24 = m[7];
    const double m31 = m[8], m32 = m[9], m33 = m[10], m34 = m[11];
    const double m41 = m[12], m42 = m[13], m43 = m[14], m44 = m[15];

    const double s0 = m11 * m22 - m21 * m12, s1 = m11 * m23 - m21 * m13;
    const double s2 = m11 * m24 - m21 * m14, s3 = m12 * m23 - m22 * m13;
    const double s4 = m12 * m24 - m22 * m14, s5 = m13 * m24 - m23 * m14;
    const double c0 = m31 * m42 - m41 * m32, c1 = m31 * m43 - m41 * m33;
    const double c2 = m31 * m44 - m41 * m34, c3 = m32 * m43 - m42 * m33;
    const double c4 = m32 * m44 - m42 * m34, c5 = m33 * m44 - m43 * m34;

    cof[0] = m22 * c5 - m23 * c4 + m24 * c3;
    cof[1] = -(m21 * c5 - m23 * c2 + m24 * c1);
    cof[2] = m21 * c4 - m22 * c2 + m24 * c0;
    cof[3] = -(m21 * c3 - m22 * c1 + m23 * c0);
    cof[4] = -(m12 * c5 - m13 * c4 + m14 * c3);
    cof[5] = m11 * c5 - m13 * c2 + m14 * c1;
    cof[6] = -(m11 * c4 - m12 * c2 + m14 * c0);
    cof[7] = m11 * c3 - m12 * c1 + m13 * c0;
    cof[8] = m42 * s5 - m43 * s4 + m44 * s3;
    cof[9] = -(m41 * s5 - m43 * s2 + m44 * s1);
    cof[10] = m41 * s4 - m42 * s2 + m44 * s0;
    cof[11] = -(m41 * s3 - m42 * s1 + m43 * s0);
    cof[12] = -(m32 * s5 - m33 * s4 + m34 * s3);
    cof[13] = m31 * s5 - m33 * s2 + m34 * s1;
    cof[14] = -(m31 * s4 - m32 * s2 + m34 * s0);
    cof[15] = m31 * s3 - m32 * s1 + m33 * s0;
}

// M = M x T(-center) x R x T(center), or M x R without a centre (M affine).
void RotateAbout(Mat4* m, const Vec3* center, const Quat* rotation) {
    Mat4 r;
    Mat4RotationQuat(&r, rotation);
    if (center)
        AddToRow4(m, -static_cast<double>(center->x), -static_cast<double>(center->y),
                  -static_cast<double>(center->z));
    Mat4Multiply(m, m, &r);
    if (center) AddToRow4(m, center->x, center->y, center->z);
}

}  // namespace

Mat4* Mat4Multiply_Portable(Mat4* out, const Mat4* a, const Mat4* b) {
    // Both inputs are copied before out is written, so out may be a, b or both.
    const Elems A = Load(a), B = Load(b);
    Elems r;
    for (int i = 0; i < 4; ++i) {
        const double a1 = A.e[4 * i], a2 = A.e[4 * i + 1], a3 = A.e[4 * i + 2], a4 = A.e[4 * i + 3];
        for (int j = 0; j < 4; ++j)
            r.e[4 * i + j] = F(a1 * B.e[j] + a2 * B.e[4 + j] + a3 * B.e[8 + j] + a4 * B.e[12 + j]);
    }
    return Store(out, r);
}

Mat4* Mat4MultiplyTranspose_Portable(Mat4* out, const Mat4* a, const Mat4* b) {
    const Elems A = Load(a), B = Load(b);
    Elems r;
    for (int i = 0; i < 4; ++i) {
        const double a1 = A.e[4 * i], a2 = A.e[4 * i + 1], a3 = A.e[4 * i + 2], a4 = A.e[4 * i + 3];
        for (int j = 0; j < 4; ++j)
            r.e[4 * j + i] = F(a1 * B.e[j] + a2 * B.e[4 + j] + a3 * B.e[8 + j] + a4 * B.e[12 + j]);
    }
    return Store(out, r);
}

Mat4* Mat4Transpose_Portable(Mat4* out, const Mat4* m) {
    const Mat4 a = *m;  // copied first: out may be m
    *out = {a._11, a._21, a._31, a._41, a._12, a._22, a._32, a._42,
            a._13, a._23, a._33, a._43, a._14, a._24, a._34, a._44};
    return out;
}

float Mat4Determinant_Portable(const Mat4* m) {
    // Expansion along the first row; the 3 x 3 cofactors combine row 2 with the six 2 x 2
    // minors of rows 3 and 4.
    const Elems A = Load(m);
    const float* e = A.e;
    const double m21 = e[4], m22 = e[5], m23 = e[6], m24 = e[7];
    const double m31 = e[8], m32 = e[9], m33 = e[10], m34 = e[11];
    const double m41 = e[12], m42 = e[13], m43 = e[14], m44 = e[15];
    const double c5 = m33 * m44 - m43 * m34, c4 = m32 * m44 - m42 * m34;
    const double c3 = m32 * m43 - m42 * m33, c2 = m31 * m44 - m41 * m34;
    const double c1 = m31 * m43 - m41 * m33, c0 = m31 * m42 - m41 * m32;
    const double det =
        e[0] * (m22 * c5 - m23 * c4 + m24 * c3) - e[1] * (m21 * c5 - m23 * c2 + m24 * c1) +
        e[2] * (m21 * c4 - m22 * c2 + m24 * c0) - e[3] * (m21 * c3 - m22 * c1 + m23 * c0);
    return F(det);
}

Mat4* Mat4Inverse_Portable(Mat4* out, float* determinant, const Mat4* m) {
    const Elems A = Load(m);
    double cof[16];
    Cofactors(A.e, cof);
    const double det = A.e[0] * cof[0] + A.e[4] * cof[4] + A.e[8] * cof[8] + A.e[12] * cof[12];
    // Reported before the test, so a singular m still tells its determinant.
    if (determinant) *determinant = F(det);

    // Fails when the reciprocal rounded to float is not finite (zero, NaN or |det| below
    // about 2.9e-39). A non-finite det (infinite input) would give a reciprocal of 0 and a
    // matrix of zeros and NaNs, and an inverse element beyond the float range would be
    // infinite: both are failures too rather than a result reported as success.
    const double inv = 1.0 / det;
    if (!std::isfinite(det) || !std::isfinite(F(inv))) return nullptr;
    Elems r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            r.e[4 * i + j] = F(cof[4 * j + i] * inv);  // adjugate = transposed cofactors
            if (!std::isfinite(r.e[4 * i + j])) return nullptr;
        }
    return Store(out, r);
}

Mat4* Mat4Scaling_Portable(Mat4* out, float sx, float sy, float sz) {
    *out = kIdentity;
    out->_11 = sx;
    out->_22 = sy;
    out->_33 = sz;
    return out;
}

Mat4* Mat4Translation_Portable(Mat4* out, float x, float y, float z) {
    *out = kIdentity;
    out->_41 = x;
    out->_42 = y;
    out->_43 = z;
    return out;
}

Mat4* Mat4RotationX_Portable(Mat4* out, float angle) {
    const SinCos t = SinCosOf(angle);
    *out = {1, 0, 0, 0, 0, t.c, t.s, 0, 0, -t.s, t.c, 0, 0, 0, 0, 1};
    return out;
}

Mat4* Mat4RotationY_Portable(Mat4* out, float angle) {
    const SinCos t = SinCosOf(angle);
    *out = {t.c, 0, -t.s, 0, 0, 1, 0, 0, t.s, 0, t.c, 0, 0, 0, 0, 1};
    return out;
}

Mat4* Mat4RotationZ_Portable(Mat4* out, float angle) {
    const SinCos t = SinCosOf(angle);
    *out = {t.c, t.s, 0, 0, -t.s, t.c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    return out;
}

Mat4* Mat4RotationAxis_Portable(Mat4* out, const Vec3* axis, float angle) {
    Vec3 n = *axis;  // the caller's axis stays as it was
    Vec3Normalize(&n, &n);
    const SinCos sc = SinCosOf(angle);
    const double x = n.x, y = n.y, z = n.z, s = sc.s, c = sc.c;
    const double t = F(1.0 - c);
    *out = {F(t * x * x + c),
            F(t * x * y + s * z),
            F(t * x * z - s * y),
            0,
            F(t * x * y - s * z),
            F(t * y * y + c),
            F(t * y * z + s * x),
            0,
            F(t * x * z + s * y),
            F(t * y * z - s * x),
            F(t * z * z + c),
            0,
            0,
            0,
            0,
            1};
    return out;
}

Mat4* Mat4RotationQuat_Portable(Mat4* out, const Quat* q) {
    // Used as given: a quaternion that is not of unit length also scales.
    const double x = q->x, y = q->y, z = q->z, w = q->w;
    const double x2 = x + x, y2 = y + y, z2 = z + z;
    *out = {F(1.0 - (y * y2 + z * z2)),
            F(x * y2 + w * z2),
            F(x * z2 - w * y2),
            0,
            F(x * y2 - w * z2),
            F(1.0 - (x * x2 + z * z2)),
            F(y * z2 + w * x2),
            0,
            F(x * z2 + w * y2),
            F(y * z2 - w * x2),
            F(1.0 - (x * x2 + y * y2)),
            0,
            0,
            0,
            0,
            1};
    return out;
}

Mat4* Mat4RotationYawPitchRoll_Portable(Mat4* out, float yaw, float pitch, float roll) {
    Quat q;
    QuatRotationYawPitchRoll(&q, yaw, pitch, roll);
    return Mat4RotationQuat(out, &q);
}

Mat4* Mat4Transformation_Portable(Mat4* out, const Vec3* scalingCenter, const Quat* scalingRotation,
                                  const Vec3* scaling, const Vec3* rotationCenter,
                                  const Quat* rotation, const Vec3* translation) {
    // Built in a local and copied at the end, so out is written once.
    Mat4 m = kIdentity;
    if (scaling) {
        const double s[4] = {scaling->x, scaling->y, scaling->z, 1.0};
        if (scalingRotation) {
            // T(-centre) x Rs' x S x Rs x T(centre); Rs' (the transpose) undoes Rs only for a
            // unit quaternion. Without a scaling rotation the centre is not used.
            Mat4 rs, rsT;
            Mat4RotationQuat(&rs, scalingRotation);
            Mat4Transpose(&rsT, &rs);
            if (scalingCenter) {
                Mat4 t = kIdentity;
                t._41 = -scalingCenter->x;
                t._42 = -scalingCenter->y;
                t._43 = -scalingCenter->z;
                Mat4Multiply(&m, &t, &rsT);
            } else {
                m = rsT;
            }
            Elems e = Load(&m);  // x S: column c scaled by s[c]
            for (int i = 0; i < 16; ++i) e.e[i] = F(e.e[i] * s[i % 4]);
            Store(&m, e);
            Mat4Multiply(&m, &m, &rs);
            if (scalingCenter) AddToRow4(&m, scalingCenter->x, scalingCenter->y, scalingCenter->z);
        } else {
            m._11 = scaling->x;
            m._22 = scaling->y;
            m._33 = scaling->z;
        }
    }
    if (rotation) RotateAbout(&m, rotationCenter, rotation);
    if (translation) AddToRow4(&m, translation->x, translation->y, translation->z);
    *out = m;
    return out;
}

Mat4* Mat4AffineTransformation_Portable(Mat4* out, float scaling, const Vec3* rotationCenter,
                                        const Quat* rotation, const Vec3* translation) {
    Mat4 m = kIdentity;
    m._11 = m._22 = m._33 = scaling;
    if (rotation) RotateAbout(&m, rotationCenter, rotation);
    if (translation) AddToRow4(&m, translation->x, translation->y, translation->z);
    *out = m;
    return out;
}

Mat4* Mat4Shadow_Portable(Mat4* out, const Vec4* light, const Plane* plane) {
    Plane p;
    PlaneNormalize(&p, plane);
    const double np[4] = {-static_cast<double>(p.a), -static_cast<double>(p.b),
                          -static_cast<double>(p.c), -static_cast<double>(p.d)};
    const double l[4] = {light->x, light->y, light->z, light->w};
    const double k = -(np[0] * l[0] + np[1] * l[1] + np[2] * l[2] + np[3] * l[3]);
    Elems r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.e[4 * i + j] = F(i == j ? np[i] * l[j] + k : np[i] * l[j]);
    return Store(out, r);
}

Mat4* Mat4Reflect_Portable(Mat4* out, const Plane* plane) {
    Plane p;
    PlaneNormalize(&p, plane);
    const double a = p.a, b = p.b, c = p.c, d = p.d;
    const double na = -2.0 * a, nb = -2.0 * b, nc = -2.0 * c;
    *out = {F(1.0 + na * a), F(nb * a), F(nc * a), 0,         F(na * b),       F(1.0 + nb * b),
            F(nc * b),       0,         F(na * c), F(nb * c), F(1.0 + nc * c), 0,
            F(na * d),       F(nb * d), F(nc * d), 1};
    return out;
}
