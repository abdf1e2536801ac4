// 3DNow! plane operations: (a, b) and (c, d) pairs, masked normalisation, refined
// estimates for the division and the square root.
#include "set_3dnow.h"

using namespace threednow;

Plane* PlaneNormalize_3DNow(Plane* out, const Plane* p) {
    // L = a^2 + b^2 + c^2 pairwise; all four components ANDed with the mask of
    // L > smallest normal and multiplied by 1/sqrt(L): a tiny normal gives (0, 0, 0, 0).
    const Pair ab = movq(&p->a), cd = movq(&p->c);
    const Pair c0 = punpckldq(cd, Zero());
    const Pair L = Dot(ab, c0, ab, c0);
    const Pair keep = NormalisableMask(L);
    const Pair r = ReciprocalSqrt(L);
    movq(&out->a, pfmul(pand(ab, keep), r));
    movq(&out->c, pfmul(pand(cd, keep), r));
    femms();
    return out;
}

Vec3* PlaneIntersectLine_3DNow(Vec3* out, const Plane* p, const Vec3* v1, const Vec3* v2) {
    const Pair ab = movq(&p->a), cd = movq(&p->c);
    const Pair c0 = punpckldq(cd, Zero());
    const Pair xy1 = LoadXY(v1), z1 = LoadZ(v1), xy2 = LoadXY(v2), z2 = LoadZ(v2);
    // den = n.V1 - n.V2; a line parallel to the plane (den equal to 0) gives null.
    const Pair e1 = Dot(ab, c0, xy1, z1);
    const Pair den = pfsub(e1, Dot(ab, c0, xy2, z2));
    if (Lane1Set(pfcmpeq(den, Zero()))) {
        femms();
        return nullptr;
    }
    // t = (n.V1 + d) / den. A t that saturates, or a reciprocal of den that saturates
    // under a nonzero numerator, means the intersection is not representable: null rather
    // than a point computed from the largest float.
    const Pair numerator = pfadd(e1, Lane2(cd));
    const Pair r = Reciprocal(den);
    const Pair t = pfmul(numerator, r);
    if (Saturated(t) || (Saturated(r) && !Lane1Set(pfcmpeq(numerator, Zero())))) {
        femms();
        return nullptr;
    }
    // out = (V2 - V1) t + V1.
    Store3(out, pfadd(pfmul(pfsub(xy2, xy1), t), xy1), pfadd(pfmul(pfsub(z2, z1), t), z1));
    femms();
    return out;
}

Plane* PlaneFromPointNormal_3DNow(Plane* out, const Vec3* point, const Vec3* normal) {
    // (a, b, c) = normal unchanged; d = -(point . normal).
    const Pair nxy = LoadXY(normal), nz = LoadZ(normal);
    const Pair d = pxor(Dot(LoadXY(point), LoadZ(point), nxy, nz), SignBits());
    movq(&out->a, nxy);
    movq(&out->c, punpckldq(nz, d));
    femms();
    return out;
}

Plane* PlaneFromPoints_3DNow(Plane* out, const Vec3* v1, const Vec3* v2, const Vec3* v3) {
    const Pair xy1 = LoadXY(v1), z1 = LoadZ(v1);
    // u = V1 - V2, w = V1 - V3, n = u x w:
    // (nx, ny) = (uy, uz) (wz, wx) - (uz, ux) (wy, wz), nz = ux wy - uy wx.
    const Pair uxy = pfsub(xy1, LoadXY(v2)), uz = pfsub(z1, LoadZ(v2));
    const Pair wxy = pfsub(xy1, LoadXY(v3)), wz = pfsub(z1, LoadZ(v3));
    const Pair nxy = pfsub(pfmul(punpckhdq(uxy, Lane1(uz)), punpckldq(wz, wxy)),
                           pfmul(punpckldq(uz, uxy), punpckhdq(wxy, Lane1(wz))));
    const Pair products = pfmul(uxy, Swap(wxy));  // (ux wy, uy wx)
    const Pair nz = punpckldq(pfsub(products, Lane2(products)), Zero());
    // Normalised inline with the same mask as PlaneNormalize: collinear points give
    // (0, 0, 0, 0).
    const Pair L = Dot(nxy, nz, nxy, nz);
    const Pair keep = NormalisableMask(L);
    const Pair r = ReciprocalSqrt(L);
    const Pair unitXY = pfmul(pand(nxy, keep), r), unitZ = pfmul(pand(nz, keep), r);
    // d = -(n . V1) with the normalised n.
    const Pair d = pxor(Dot(unitXY, unitZ, xy1, z1), SignBits());
    movq(&out->a, unitXY);
    movq(&out->c, punpckldq(unitZ, d));
    femms();
    return out;
}

Plane* PlaneTransform_3DNow(Plane* out, const Plane* p, const Mat4* m) {
    // (a, b, c, d) x m, exactly like Vec4Transform.
    Pair ab, cd;
    RowTimes(movq(&p->a), movq(&p->c), LoadRows(m), &ab, &cd);
    movq(&out->a, ab);
    movq(&out->c, cd);
    femms();
    return out;
}
