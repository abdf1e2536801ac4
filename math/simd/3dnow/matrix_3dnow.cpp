// 3DNow! matrix operations: rows as pairs, products summed as (first two terms) + (last
// two terms), rotations from the CosSinScalar kernel.
#include "kernels_3dnow.h"
#include "set_3dnow.h"

using namespace threednow;

namespace {

// The angle as a pair and its (cos, sin).
Pair CosSinOf(float angle) { return CosSinScalar(movd(&angle)); }

}  // namespace

// ---- Products, transpose, determinant, inverse ----------------------------------------

Mat4* Mat4Multiply_3DNow(Mat4* out, const Mat4* a, const Mat4* b) {
    // All of b is held before the first store, and each row of a is read before its row
    // of out is written, so out may be a, b or both.
    const Rows rb = LoadRows(b);
    for (int i = 0; i < 4; ++i) {
        Pair xy, zw;
        RowTimes(movq(&a->_11 + 4 * i), movq(&a->_11 + 4 * i + 2), rb, &xy, &zw);
        movq(&out->_11 + 4 * i, xy);
        movq(&out->_11 + 4 * i + 2, zw);
    }
    femms();
    return out;
}

Mat4* Mat4MultiplyTranspose_3DNow(Mat4* out, const Mat4* a, const Mat4* b) {
    // Every row of the product is formed before any store, so in-place use needs no
    // path of its own.
    StoreRows(out, TransposeRows(MultiplyRows(LoadRows(a), LoadRows(b))));
    femms();
    return out;
}

Mat4* Mat4Transpose_3DNow(Mat4* out, const Mat4* m) {
    StoreRows(out, TransposeRows(LoadRows(m)));
    femms();
    return out;
}

float Mat4Determinant_3DNow(const Mat4* m) {
    // Expansion along the first row; the cofactors from the six minors of rows 3 and 4
    // and the elements of row 2:
    // (C11, C12) = (_22, -_21) c5 + (-_23, _23) (c4, c2) + (_24, -_24) (c3, c1)
    // (C13, C14) = (_21, -_21) (c4, c3) + (-_22, _22) (c2, c1) + (_24, -_23) (c0, c0)
    const Rows r = LoadRows(m);
    Pair c01, c23, c45;
    MinorPairs(r.row[2][0], r.row[2][1], r.row[3][0], r.row[3][1], &c01, &c23, &c45);
    const Pair negate1 = NegateLane1(), negate2 = NegateLane2();
    const Pair e12 = r.row[1][0], e34 = r.row[1][1];  // (_21, _22), (_23, _24)
    const Pair c1112 = pfadd(pfadd(pfmul(pxor(Swap(e12), negate2), Lane2(c45)),
                                   pfmul(pxor(Lane1(e34), negate1), punpckldq(c45, c23))),
                             pfmul(pxor(Lane2(e34), negate2), punpckhdq(c23, c01)));
    const Pair c1314 = pfadd(pfadd(pfmul(pxor(Lane1(e12), negate2), punpckldq(c45, Lane2(c23))),
                                   pfmul(pxor(Lane2(e12), negate1), punpckldq(c23, Lane2(c01)))),
                             pfmul(pxor(Swap(e34), negate2), Lane1(c01)));
    const Pair det = Dot(r.row[0][0], r.row[0][1], c1112, c1314);
    femms();
    float result;
    movd(&result, det);
    return result;
}

Mat4* Mat4Inverse_3DNow(Mat4* out, float* determinant, const Mat4* m) {
    // Sub-determinants in pairs, the adjugate, the determinant by cofactor expansion;
    // null (out unwritten) when the determinant is 0 or its reciprocal saturates.
    const Rows r = LoadRows(m);
    Rows adj, inverse;
    Pair det;
    AdjugateRows(r, SubDeterminantsOf(r), &adj, &det);
    const bool ok = FinishInverse(adj, det, determinant, &inverse);
    if (ok) StoreRows(out, inverse);
    femms();
    return ok ? out : nullptr;
}

// ---- Elementary matrices --------------------------------------------------------------

Mat4* Mat4Translation_3DNow(Mat4* out, float x, float y, float z) {
    StoreRows(out, TranslationRows(punpckldq(movd(&x), movd(&y)), movd(&z)));
    femms();
    return out;
}

Mat4* Mat4Scaling_3DNow(Mat4* out, float sx, float sy, float sz) {
    StoreRows(out, ScalingRows(punpckldq(movd(&sx), movd(&sy)), movd(&sz)));
    femms();
    return out;
}

Mat4* Mat4RotationX_3DNow(Mat4* out, float angle) {
    const Pair cs = CosSinOf(angle);
    const Pair c = Lane1(cs), s = Lane2(cs), ns = pxor(s, SignBits());
    Rows r = IdentityRows();
    r.row[1][0] = punpckldq(Zero(), c), r.row[1][1] = punpckldq(s, Zero());
    r.row[2][0] = punpckldq(Zero(), ns), r.row[2][1] = punpckldq(c, Zero());
    StoreRows(out, r);
    femms();
    return out;
}

Mat4* Mat4RotationY_3DNow(Mat4* out, float angle) {
    const Pair cs = CosSinOf(angle);
    const Pair c = Lane1(cs), s = Lane2(cs), ns = pxor(s, SignBits());
    Rows r = IdentityRows();
    r.row[0][0] = punpckldq(c, Zero()), r.row[0][1] = punpckldq(ns, Zero());
    r.row[2][0] = punpckldq(s, Zero()), r.row[2][1] = punpckldq(c, Zero());
    StoreRows(out, r);
    femms();
    return out;
}

Mat4* Mat4RotationZ_3DNow(Mat4* out, float angle) {
    const Pair cs = CosSinOf(angle);
    const Pair ns = pxor(Lane2(cs), SignBits());
    Rows r = IdentityRows();
    r.row[0][0] = cs;                 // (c, s)
    r.row[1][0] = punpckldq(ns, cs);  // (-s, c)
    StoreRows(out, r);
    femms();
    return out;
}

// ---- Rotations ------------------------------------------------------------------------

Mat4* Mat4RotationQuat_3DNow(Mat4* out, const Quat* q) {
    StoreRows(out, RotationQuatRows(movq(&q->x), movq(&q->z)));
    femms();
    return out;
}

Mat4* Mat4RotationYawPitchRoll_3DNow(Mat4* out, float yaw, float pitch, float roll) {
    Pair xy, zw;
    YawPitchRollPairs(yaw, pitch, roll, &xy, &zw);
    StoreRows(out, RotationQuatRows(xy, zw));
    femms();
    return out;
}

Mat4* Mat4RotationAxis_3DNow(Mat4* out, const Vec3* axis, float angle) {
    // The axis normalised on a copy by this set's Vec3Normalize; t = 1 - c.
    Vec3 n;
    Vec3Normalize_3DNow(&n, axis);
    const Pair nxy = LoadXY(&n), nz = LoadZ(&n);
    const Pair cs = CosSinOf(angle);
    const Pair c = Lane1(cs), s = Lane2(cs);
    const Pair t = pfsub(One(), c);
    const Pair sxy = pfmul(s, nxy), sz = pfmul(s, nz);  // (s x, s y), (s z, 0)
    const Pair negSxy = pxor(sxy, SignBits()), negSz = pxor(sz, SignBits());
    // Row i = t n_i n + (the cosine on the diagonal and the sine terms).
    const Pair txyz[3] = {pfmul(t, Lane1(nxy)), pfmul(t, Lane2(nxy)), pfmul(t, Lane1(nz))};
    const Pair add[3][2] = {
        {punpckldq(c, sz), punpckhdq(negSxy, Zero())},         // (c, s z), (-s y, 0)
        {punpckldq(negSz, c), punpckldq(sxy, Zero())},         // (-s z, c), (s x, 0)
        {punpckldq(Lane2(sxy), negSxy), punpckldq(c, Zero())}  // (s y, -s x), (c, 0)
    };
    Rows r = IdentityRows();
    for (int i = 0; i < 3; ++i) {
        r.row[i][0] = pfadd(pfmul(txyz[i], nxy), add[i][0]);
        r.row[i][1] = pfadd(pfmul(txyz[i], nz), add[i][1]);
    }
    StoreRows(out, r);
    femms();
    return out;
}

// ---- Composite transformations --------------------------------------------------------

Mat4* Mat4Transformation_3DNow(Mat4* out, const Vec3* scalingCenter, const Quat* scalingRotation,
                               const Vec3* scaling, const Vec3* rotationCenter,
                               const Quat* rotation, const Vec3* translation) {
    return TransformationWith<RotationQuatRows>(out, scalingCenter, scalingRotation, scaling,
                                                rotationCenter, rotation, translation);
}

Mat4* Mat4AffineTransformation_3DNow(Mat4* out, float scaling, const Vec3* rotationCenter,
                                     const Quat* rotation, const Vec3* translation) {
    // M = S(s, s, s); then M T(-rc) R T(rc) or M R; then M T(t).
    const Pair s = Lane1(movd(&scaling));
    Rows m = ScalingRows(s, s);
    if (rotation != nullptr) RotateAbout<RotationQuatRows>(&m, rotationCenter, rotation);
    if (translation != nullptr) AddToRow4(&m, LoadXY(translation), LoadZ(translation));
    StoreRows(out, m);
    femms();
    return out;
}

// ---- Shadow and reflection ------------------------------------------------------------

Mat4* Mat4Shadow_3DNow(Mat4* out, const Vec4* light, const Plane* plane) {
    // P = this set's PlaneNormalize of a copy; k = P . L; row r = -P_r L, plus k on the
    // diagonal. A zero normal gives P = 0 and the zero matrix.
    Plane p;
    PlaneNormalize_3DNow(&p, plane);
    const Pair pab = movq(&p.a), pcd = movq(&p.c);
    const Pair lxy = movq(&light->x), lzw = movq(&light->z);
    const Pair k = Dot(pab, pcd, lxy, lzw);
    const Pair negP[4] = {pxor(Lane1(pab), SignBits()), pxor(Lane2(pab), SignBits()),
                          pxor(Lane1(pcd), SignBits()), pxor(Lane2(pcd), SignBits())};
    const Pair k1 = punpckldq(k, Zero()), k2 = punpckldq(Zero(), k);
    Rows r;
    for (int i = 0; i < 4; ++i) {
        r.row[i][0] = pfmul(negP[i], lxy);
        r.row[i][1] = pfmul(negP[i], lzw);
    }
    r.row[0][0] = pfadd(r.row[0][0], k1);
    r.row[1][0] = pfadd(r.row[1][0], k2);
    r.row[2][1] = pfadd(r.row[2][1], k1);
    r.row[3][1] = pfadd(r.row[3][1], k2);
    StoreRows(out, r);
    femms();
    return out;
}

Mat4* Mat4Reflect_3DNow(Mat4* out, const Plane* plane) {
    // P = this set's PlaneNormalize of a copy; with n = (-2a, -2b, -2c, 0) formed once,
    // row r = P_r n plus the identity row. A zero normal gives the identity.
    Plane p;
    PlaneNormalize_3DNow(&p, plane);
    const Pair pab = movq(&p.a), pcd = movq(&p.c);
    const Pair minusTwo = pair(-2.0f, -2.0f);
    const Pair nab = pfmul(pab, minusTwo), nc0 = pfmul(punpckldq(pcd, Zero()), minusTwo);
    const Pair components[4] = {Lane1(pab), Lane2(pab), Lane1(pcd), Lane2(pcd)};
    Rows r = IdentityRows();
    for (int i = 0; i < 4; ++i) {
        r.row[i][0] = pfadd(pfmul(components[i], nab), r.row[i][0]);
        r.row[i][1] = pfadd(pfmul(components[i], nc0), r.row[i][1]);
    }
    StoreRows(out, r);
    femms();
    return out;
}
