// Pieces shared by the 3DNow! set's families: constants, the refined estimates, pairwise
// dot products, matrices held as pairs, and the inline forms that several operations
// build on (matrix product, inverse, projected transform, rotation from a quaternion).
#pragma once

#include <initializer_list>

#include "../../impl.h"
#include "pair_3dnow.h"

namespace threednow {

// ---- Constants ----------------------------------------------------------------------

inline Pair One() { return pair(1.0f, 1.0f); }
inline Pair Half() { return pair(0.5f, 0.5f); }
inline Pair Zero() { return pair(0.0f, 0.0f); }
inline Pair SignBits() { return pairbits(0x80000000u, 0x80000000u); }
inline Pair AbsMask() { return pairbits(0x7fffffffu, 0x7fffffffu); }
// Sign bit in one lane only: XOR negates that lane.
inline Pair NegateLane1() { return pairbits(0x80000000u, 0); }
inline Pair NegateLane2() { return pairbits(0, 0x80000000u); }
// 1.1754944e-38, the smallest normal float.
inline Pair SmallestNormal() { return pairbits(0x00800000u, 0x00800000u); }
// The largest float: what an overflowing result or the estimate of 1/0 saturates to.
inline Pair Largest() { return pairbits(0x7f7fffffu, 0x7f7fffffu); }

// ---- Lane moves ---------------------------------------------------------------------

inline Pair Lane1(Pair a) { return punpckldq(a, a); }
inline Pair Lane2(Pair a) { return punpckhdq(a, a); }
// (a2, a1) with two unpacks; the extended set has pswapd for this.
inline Pair Swap(Pair a) { return punpckldq(punpckhdq(a, a), a); }
// Nonzero when lane 1 of a mask is set.
inline bool Lane1Set(Pair mask) { return movd(mask) != 0; }

// ---- Refined estimates --------------------------------------------------------------

// 1 / (lane 1 of d) in both lanes: pfrcp, pfrcpit1, pfrcpit2. 1/0 saturates.
inline Pair Reciprocal(Pair d) {
    const Pair dd = Lane1(d);
    const Pair r0 = pfrcp(dd);
    return pfrcpit2(pfrcpit1(dd, r0), r0);
}

// 1 / sqrt(lane 1 of s) in both lanes: pfrsqrt, square, pfrsqit1, pfrcpit2. 1/sqrt(0)
// saturates.
inline Pair ReciprocalSqrt(Pair s) {
    const Pair ss = Lane1(s);
    const Pair r0 = pfrsqrt(ss);
    const Pair r0squared = pfmul(r0, r0);
    return pfrcpit2(pfrsqit1(r0squared, ss), r0);
}

// Whether a refined reciprocal saturated: the quotient it stands for is not representable.
inline bool Saturated(Pair reciprocal) {
    return Lane1Set(pfcmpge(pand(reciprocal, AbsMask()), Largest()));
}

// The normalisation mask: all ones where the squared length L is above the smallest
// normal float. A saturated L (a vector longer than about 1.8e19) is masked too, so that
// such a vector gives zeros rather than a wrongly scaled result.
inline Pair NormalisableMask(Pair L) {
    return pand(pfcmpgt(L, SmallestNormal()), pfcmpgt(Largest(), L));
}

// ---- Dot products -------------------------------------------------------------------

// (x x' + z z') + (y y' + w w') in both lanes; pass (z, 0) pairs for three components.
inline Pair Dot(Pair xy, Pair zw, Pair xy2, Pair zw2) {
    const Pair sum = pfadd(pfmul(xy, xy2), pfmul(zw, zw2));
    return pfacc(sum, sum);
}

// ---- Vectors as pairs ---------------------------------------------------------------

// A Vec3 is read as one pair (x, y) and one float (z, 0).
inline Pair LoadXY(const Vec3* v) { return movq(&v->x); }
inline Pair LoadZ(const Vec3* v) { return movd(&v->z); }
inline void Store3(Vec3* out, Pair xy, Pair z) {
    movq(&out->x, xy);
    movd(&out->z, z);
}

// ---- Matrices as pairs --------------------------------------------------------------

// row[i][0] = (_i1, _i2), row[i][1] = (_i3, _i4).
struct Rows {
    Pair row[4][2];
};

inline Rows LoadRows(const Mat4* m) {
    const float* f = &m->_11;
    Rows r;
    for (int i = 0; i < 4; ++i) {
        r.row[i][0] = movq(f + 4 * i);
        r.row[i][1] = movq(f + 4 * i + 2);
    }
    return r;
}

inline void StoreRows(Mat4* out, const Rows& r) {
    float* f = &out->_11;
    for (int i = 0; i < 4; ++i) {
        movq(f + 4 * i, r.row[i][0]);
        movq(f + 4 * i + 2, r.row[i][1]);
    }
}

inline Rows IdentityRows() {
    Rows r;
    r.row[0][0] = pair(1.0f, 0.0f), r.row[0][1] = Zero();
    r.row[1][0] = pair(0.0f, 1.0f), r.row[1][1] = Zero();
    r.row[2][0] = Zero(), r.row[2][1] = pair(1.0f, 0.0f);
    r.row[3][0] = Zero(), r.row[3][1] = pair(0.0f, 1.0f);
    return r;
}

// The row vector (x, y, z, w) times m, as (X, Y) and (Z, W): each pair is
// (x R1 + y R2) + (z R3 + w R4).
inline void RowTimes(Pair xy, Pair zw, const Rows& m, Pair* outXY, Pair* outZW) {
    const Pair x = Lane1(xy), y = Lane2(xy), z = Lane1(zw), w = Lane2(zw);
    for (int half = 0; half < 2; ++half) {
        const Pair first = pfadd(pfmul(x, m.row[0][half]), pfmul(y, m.row[1][half]));
        const Pair last = pfadd(pfmul(z, m.row[2][half]), pfmul(w, m.row[3][half]));
        *(half == 0 ? outXY : outZW) = pfadd(first, last);
    }
}

// a x b, every row of a through b.
inline Rows MultiplyRows(const Rows& a, const Rows& b) {
    Rows out;
    for (int i = 0; i < 4; ++i)
        RowTimes(a.row[i][0], a.row[i][1], b, &out.row[i][0], &out.row[i][1]);
    return out;
}

// The transpose, 2 x 2 blocks at a time with unpacks.
inline Rows TransposeRows(const Rows& m) {
    Rows t;
    for (int bi = 0; bi < 2; ++bi)
        for (int bj = 0; bj < 2; ++bj) {
            const Pair upper = m.row[2 * bj][bi], lower = m.row[2 * bj + 1][bi];
            t.row[2 * bi][bj] = punpckldq(upper, lower);
            t.row[2 * bi + 1][bj] = punpckhdq(upper, lower);
        }
    return t;
}

// (x, y, z, 1) x m divided by its w through the refined reciprocal (always: no test of w
// against 1). w = 0 gives large finite components.
inline void TransformCoordPairs(Pair xy, Pair z, const Rows& m, Pair* outXY, Pair* outZ) {
    Pair XY, ZW;
    RowTimes(xy, punpckldq(z, pair(1.0f, 1.0f)), m, &XY, &ZW);
    const Pair r = Reciprocal(Lane2(ZW));
    *outXY = pfmul(XY, r);
    *outZ = pfmul(ZW, r);
}

// Adds (x, y, z) to the fourth row (the product with a translation on the right, for an
// affine matrix).
inline void AddToRow4(Rows* m, Pair xy, Pair z) {
    m->row[3][0] = pfadd(m->row[3][0], xy);
    m->row[3][1] = pfadd(m->row[3][1], z);
}

// ---- Inverse ------------------------------------------------------------------------

// The six 2 x 2 sub-determinants of rows 1, 2 (s) and of rows 3, 4 (c), in pairs:
// s0 = _11 _22 - _21 _12, s1 = _11 _23 - _21 _13, s2 = _11 _24 - _21 _14,
// s3 = _12 _23 - _22 _13, s4 = _12 _24 - _22 _14, s5 = _13 _24 - _23 _14; c likewise.
struct SubDeterminants {
    Pair s01, s23, s45, c01, c23, c45;
};

// The adjugate from the sub-determinants, and the determinant by cofactor expansion along
// the first row, in both lanes.
inline void AdjugateRows(const Rows& m, const SubDeterminants& d, Rows* adj, Pair* det) {
    const Pair sign1 = NegateLane1(), sign2 = NegateLane2();
    // Columns of rows 2 and 1, and of rows 4 and 3: (_2j, _1j) and (_4j, _3j).
    Pair top[4], bottom[4];
    for (int half = 0; half < 2; ++half) {
        top[2 * half] = punpckldq(m.row[1][half], m.row[0][half]);
        top[2 * half + 1] = punpckhdq(m.row[1][half], m.row[0][half]);
        bottom[2 * half] = punpckldq(m.row[3][half], m.row[2][half]);
        bottom[2 * half + 1] = punpckhdq(m.row[3][half], m.row[2][half]);
    }
    const Pair c0 = Lane1(d.c01), c1 = Lane2(d.c01), c2 = Lane1(d.c23), c3 = Lane2(d.c23),
               c4 = Lane1(d.c45), c5 = Lane2(d.c45);
    const Pair s0 = Lane1(d.s01), s1 = Lane2(d.s01), s2 = Lane1(d.s23), s3 = Lane2(d.s23),
               s4 = Lane1(d.s45), s5 = Lane2(d.s45);
    // Each adjugate pair is (t1 - t2) + t3, then the sign of one lane flipped.
    auto term = [](Pair a, Pair ka, Pair b, Pair kb, Pair c, Pair kc, Pair sign) {
        return pxor(pfadd(pfsub(pfmul(a, ka), pfmul(b, kb)), pfmul(c, kc)), sign);
    };
    adj->row[0][0] = term(top[1], c5, top[2], c4, top[3], c3, sign2);
    adj->row[1][0] = term(top[0], c5, top[2], c2, top[3], c1, sign1);
    adj->row[2][0] = term(top[0], c4, top[1], c2, top[3], c0, sign2);
    adj->row[3][0] = term(top[0], c3, top[1], c1, top[2], c0, sign1);
    adj->row[0][1] = term(bottom[1], s5, bottom[2], s4, bottom[3], s3, sign2);
    adj->row[1][1] = term(bottom[0], s5, bottom[2], s2, bottom[3], s1, sign1);
    adj->row[2][1] = term(bottom[0], s4, bottom[1], s2, bottom[3], s0, sign2);
    adj->row[3][1] = term(bottom[0], s3, bottom[1], s1, bottom[2], s0, sign1);
    // det = _11 C11 + _12 C12 + _13 C13 + _14 C14, the cofactors being the adjugate's
    // first column.
    const Pair c11c12 = punpckldq(adj->row[0][0], adj->row[1][0]);
    const Pair c13c14 = punpckldq(adj->row[2][0], adj->row[3][0]);
    *det = Dot(m.row[0][0], m.row[0][1], c11c12, c13c14);
}

// Stores the determinant when asked; then, unless the determinant is 0, saturated (an
// infinite element or a determinant beyond the float range: the quotients would be
// meaningless), or so small that its reciprocal saturates, or an element of the inverse
// saturates (the inverse would not be representable), writes the adjugate times the refined
// reciprocal of the determinant into *inv and returns true.
inline bool FinishInverse(const Rows& adj, Pair det, float* determinant, Rows* inv) {
    if (determinant != nullptr) movd(determinant, det);
    if (Lane1Set(pfcmpeq(det, Zero())) || Saturated(det)) return false;
    const Pair r = Reciprocal(det);
    if (Saturated(r)) return false;
    Rows result;
    for (int i = 0; i < 4; ++i)
        for (int half = 0; half < 2; ++half) {
            const Pair q = pfmul(adj.row[i][half], r);
            if (Saturated(q) || Saturated(Swap(q))) return false;
            result.row[i][half] = q;
        }
    *inv = result;
    return true;
}

// The six 2 x 2 minors of the rows a and b (each as two pairs), base instructions only:
// (x0, x1) = (a1 b2 - b1 a2, a1 b3 - b1 a3), (x2, x3) = (a1 b4 - b1 a4, a2 b3 - b2 a3),
// (x4, x5) = (a2 b4 - b2 a4, a3 b4 - b3 a4).
inline void MinorPairs(Pair a12, Pair a34, Pair b12, Pair b34, Pair* x01, Pair* x23, Pair* x45) {
    *x01 = pfsub(pfmul(Lane1(a12), punpckhdq(b12, Lane1(b34))),
                 pfmul(Lane1(b12), punpckhdq(a12, Lane1(a34))));
    *x23 = pfsub(pfmul(a12, Swap(b34)), pfmul(b12, Swap(a34)));
    *x45 = pfsub(pfmul(punpckhdq(a12, Lane1(a34)), Lane2(b34)),
                 pfmul(punpckhdq(b12, Lane1(b34)), Lane2(a34)));
}

inline SubDeterminants SubDeterminantsOf(const Rows& m) {
    SubDeterminants d;
    MinorPairs(m.row[0][0], m.row[0][1], m.row[1][0], m.row[1][1], &d.s01, &d.s23, &d.s45);
    MinorPairs(m.row[2][0], m.row[2][1], m.row[3][0], m.row[3][1], &d.c01, &d.c23, &d.c45);
    return d;
}

// m inverted in place with the base instructions; false (m unchanged) when it cannot be.
inline bool InvertRows(Rows* m) {
    Rows adj;
    Pair det;
    AdjugateRows(*m, SubDeterminantsOf(*m), &adj, &det);
    return FinishInverse(adj, det, nullptr, m);
}

// ---- Rotation from a quaternion -----------------------------------------------------

// The portable formula with the doubled components 2x, 2y, 2z, the quaternion not
// normalised; the diagonal as 1 - (2z z + 2y y) and so on.
inline Rows RotationQuatRows(Pair xy, Pair zw) {
    const Pair xy2 = pfadd(xy, xy), zw2 = pfadd(zw, zw);  // (2x, 2y), (2z, 2w)
    const Pair z = Lane1(zw), w = Lane2(zw);
    const Pair x2 = Lane1(xy2), y2 = Lane2(xy2), z2 = Lane1(zw2);
    // Squares and cross terms in pairs.
    const Pair xxyy = pfmul(xy2, xy);                      // (2x x, 2y y)
    const Pair zz = pfmul(z2, z);                          // 2z z
    const Pair xyxz = pfmul(x2, punpckldq(Lane2(xy), z));  // (2x y, 2x z)
    const Pair yzyw = pfmul(y2, zw);                       // (2y z, 2y w)
    const Pair zwxw = pfmul(punpckldq(z2, x2), w);         // (2z w, 2x w)
    const Pair yy = Lane2(xxyy), xx = Lane1(xxyy);
    Rows r;
    // Row 1: 1 - (2z z + 2y y), 2x y + 2z w | 2x z - 2y w, 0
    r.row[0][0] = punpckldq(pfsub(One(), pfadd(zz, yy)), pfadd(xyxz, Lane1(zwxw)));
    r.row[0][1] = punpckldq(pfsub(Lane2(xyxz), Lane2(yzyw)), Zero());
    // Row 2: 2x y - 2z w, 1 - (2z z + 2x x) | 2y z + 2x w, 0
    r.row[1][0] = punpckldq(pfsub(xyxz, Lane1(zwxw)), pfsub(One(), pfadd(zz, xx)));
    r.row[1][1] = punpckldq(pfadd(yzyw, Lane2(zwxw)), Zero());
    // Row 3: 2x z + 2y w, 2y z - 2x w | 1 - (2y y + 2x x), 0
    r.row[2][0] = punpckldq(pfadd(Lane2(xyxz), Lane2(yzyw)), pfsub(yzyw, Lane2(zwxw)));
    r.row[2][1] = punpckldq(pfsub(One(), pfadd(yy, xx)), Zero());
    r.row[3][0] = Zero();
    r.row[3][1] = pair(0.0f, 1.0f);
    return r;
}

// The quaternion of yaw, pitch and roll (roll about Z, then pitch about X, then yaw about
// Y) as (x, y) and (z, w), from three CosSinScalar calls on the half angles.
void YawPitchRollPairs(float yaw, float pitch, float roll, Pair* xy, Pair* zw);

// ---- Projection ---------------------------------------------------------------------

// world x view x projection of the matrices present (world x view first); the identity
// when none is. *any says whether one was.
inline Rows CombinedRows(const Mat4* projection, const Mat4* view, const Mat4* world, bool* any) {
    const Mat4* present[3];
    int count = 0;
    for (const Mat4* m : {world, view, projection})
        if (m != nullptr) present[count++] = m;
    *any = count > 0;
    if (count == 0) return IdentityRows();
    Rows c = LoadRows(present[0]);
    for (int i = 1; i < count; ++i) c = MultiplyRows(c, LoadRows(present[i]));
    return c;
}

// Vec3Unproject with the given in-place inversion. When the combined matrix cannot be
// inverted every component of out is a quiet NaN, as in the other sets, rather than a
// point transformed by the uninverted matrix; out is still returned.
template <bool (*Invert)(Rows*)>
Vec3* UnprojectWith(Vec3* out, const Vec3* v, const D3DVIEWPORT8* viewport, const Mat4* projection,
                    const Mat4* view, const Mat4* world) {
    bool any;
    Rows c = CombinedRows(projection, view, world, &any);
    if (any && !Invert(&c)) {
        const Pair nan = pairbits(0x7fc00000u, 0x7fc00000u);
        Store3(out, nan, nan);
        femms();
        return out;
    }
    Pair xy = LoadXY(v), z = LoadZ(v);
    if (viewport != nullptr) {
        // Back to device coordinates: x = 2 (x - X) / Width - 1, y = -(2 (y - Y) / Height - 1),
        // z = (z - MinZ) / (MaxZ - MinZ); the integers converted as signed values.
        const Pair origin = pi2fd(movq(&viewport->X));
        const Pair size = pi2fd(movq(&viewport->Width));
        const Pair inverseSize = punpckldq(Reciprocal(size), Reciprocal(Lane2(size)));
        const Pair scaled = pfmul(pfmul(pfsub(xy, origin), pair(2.0f, 2.0f)), inverseSize);
        xy = pxor(pfsub(scaled, One()), NegateLane2());
        const Pair depth = movq(&viewport->MinZ);  // (MinZ, MaxZ)
        z = pfmul(pfsub(z, depth), Reciprocal(pfsub(Lane2(depth), depth)));
    }
    TransformCoordPairs(xy, z, c, &xy, &z);
    Store3(out, xy, z);
    femms();
    return out;
}

// ---- Composite transformations ------------------------------------------------------

inline Rows ScalingRows(Pair sxy, Pair sz) {
    Rows r = IdentityRows();
    r.row[0][0] = pand(sxy, pairbits(0xffffffffu, 0));
    r.row[1][0] = pand(sxy, pairbits(0, 0xffffffffu));
    r.row[2][1] = punpckldq(sz, Zero());
    return r;
}

inline Rows TranslationRows(Pair xy, Pair z) {
    Rows r = IdentityRows();
    r.row[3][0] = xy;
    r.row[3][1] = punpckldq(z, One());
    return r;
}

// M = M T(-centre) R T(centre), or M R without a centre, R from the quaternion by the given
// builder. M is affine, so each translation on the right adds to the fourth row.
template <Rows (*Rotation)(Pair, Pair)>
void RotateAbout(Rows* m, const Vec3* center, const Quat* rotation) {
    const Rows r = Rotation(movq(&rotation->x), movq(&rotation->z));
    if (center != nullptr) {
        const Pair cxy = LoadXY(center), cz = LoadZ(center);
        AddToRow4(m, pxor(cxy, SignBits()), pxor(cz, SignBits()));
        *m = MultiplyRows(*m, r);
        AddToRow4(m, cxy, cz);
    } else {
        *m = MultiplyRows(*m, r);
    }
}

// Mat4Transformation with the given rotation-from-quaternion, everything inline:
// scaling part M (identity; S; Rs' S Rs; T(-sc) Rs' S Rs T(sc)), then
// M T(-rc) R T(rc) or M R, then M T(t). A product with a translation on the right adds
// to the fourth row, as every M here is affine.
template <Rows (*Rotation)(Pair, Pair)>
Mat4* TransformationWith(Mat4* out, const Vec3* scalingCenter, const Quat* scalingRotation,
                         const Vec3* scaling, const Vec3* rotationCenter, const Quat* rotation,
                         const Vec3* translation) {
    Rows m = IdentityRows();
    if (scaling != nullptr) {
        const Pair sxy = LoadXY(scaling), sz = LoadZ(scaling);
        if (scalingRotation == nullptr) {
            m = ScalingRows(sxy, sz);
        } else {
            // Rs' S is the transpose of Rs with its columns scaled.
            const Rows rs = Rotation(movq(&scalingRotation->x), movq(&scalingRotation->z));
            Rows scaled = TransposeRows(rs);
            for (auto& row : scaled.row) {
                row[0] = pfmul(row[0], sxy);
                row[1] = pfmul(row[1], punpckldq(sz, One()));
            }
            m = MultiplyRows(scaled, rs);
            if (scalingCenter != nullptr) {
                const Pair cxy = LoadXY(scalingCenter), cz = LoadZ(scalingCenter);
                m = MultiplyRows(TranslationRows(pxor(cxy, SignBits()), pxor(cz, SignBits())), m);
                AddToRow4(&m, cxy, cz);
            }
        }
    }
    if (rotation != nullptr) RotateAbout<Rotation>(&m, rotationCenter, rotation);
    if (translation != nullptr) AddToRow4(&m, LoadXY(translation), LoadZ(translation));
    StoreRows(out, m);
    femms();
    return out;
}

// ---- Quaternion from a rotation matrix ----------------------------------------------

// Which branch QuatRotationMatrix takes, from the four compare results
// (0 >= T0, T1 >= T2) and (T2 >= T3, T1 >= T3).
struct MatrixBranch {
    bool w, x, y;  // otherwise z
};

// QuatRotationMatrix with the given way of turning the two compare masks into branch
// decisions. T0 = (_11 + _22) + _33, T1 = (_11 - _22) - _33, T2 = (_22 - _11) - _33,
// T3 = (_33 - _11) - _22; in the branch for component i, f = 0.5 / sqrt(T_i + 1),
// component i = (T_i + 1) f and the others are sums or differences of off-diagonal
// elements times f.
template <MatrixBranch (*Decide)(Pair, Pair)>
Quat* QuatFromMatrixWith(Quat* out, const Mat4* m) {
    const Pair r1a = movq(&m->_11), r1b = movq(&m->_13);
    const Pair r2a = movq(&m->_21), r2b = movq(&m->_23);
    const Pair r3a = movq(&m->_31), r3b = movq(&m->_33);
    const Pair d1122 = punpckldq(r1a, Lane2(r2a));  // (_11, _22)
    const Pair d33 = Lane1(r3b);
    const Pair t0 = pfadd(pfadd(d1122, Lane2(d1122)), d33);
    const Pair t1t2 = pfsub(pfsub(d1122, Swap(d1122)), d33);  // (T1, T2)
    const Pair t3 = pfsub(pfsub(d33, d1122), Lane2(d1122));
    const MatrixBranch branch = Decide(pfcmpge(punpckldq(Zero(), t1t2), punpckldq(t0, Lane2(t1t2))),
                                       pfcmpge(Swap(t1t2), Lane1(t3)));

    // Off-diagonal sums and differences: (_12 -+ _21, _13 -+ _31) and _23 -+ _32.
    const Pair upper = punpckhdq(r1a, Lane1(r1b));  // (_12, _13)
    const Pair lower = punpckldq(r2a, r3a);         // (_21, _31)
    const Pair diff = pfsub(upper, lower), sum = pfadd(upper, lower);
    const Pair diff23 = pfsub(r2b, Lane2(r3a)), sum23 = pfadd(r2b, Lane2(r3a));
    const Pair negDiff13 = pxor(Lane2(diff), SignBits());  // _31 - _13

    Pair ti;
    if (branch.w)
        ti = t0;
    else if (branch.x)
        ti = t1t2;
    else if (branch.y)
        ti = Lane2(t1t2);
    else
        ti = t3;
    const Pair ti1 = pfadd(ti, One());
    const Pair f = pfmul(Half(), ReciprocalSqrt(ti1));
    Pair xy, zw;
    if (branch.w) {
        xy = punpckldq(diff23, negDiff13);
        zw = punpckldq(diff, ti1);
    } else if (branch.x) {
        xy = punpckldq(ti1, sum);
        zw = punpckldq(Lane2(sum), diff23);
    } else if (branch.y) {
        xy = punpckldq(sum, ti1);
        zw = punpckldq(sum23, negDiff13);
    } else {
        xy = punpckldq(Lane2(sum), sum23);
        zw = punpckldq(ti1, diff);
    }
    movq(&out->x, pfmul(xy, f));
    movq(&out->z, pfmul(zw, f));
    femms();
    return out;
}

}  // namespace threednow
