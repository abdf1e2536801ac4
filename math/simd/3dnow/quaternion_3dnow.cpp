// 3DNow! quaternion operations: (x, y) and (z, w) pairs, the scalar kernels for the
// trigonometry, refined estimates for divisions and square roots.
#include "kernels_3dnow.h"
#include "set_3dnow.h"

using namespace threednow;

namespace {

struct Q {
    Pair xy, zw;
};

Q Load(const Quat* q) { return {movq(&q->x), movq(&q->z)}; }
void Store(Quat* out, const Q& q) {
    movq(&out->x, q.xy);
    movq(&out->z, q.zw);
}

// 2^-23: the sine below which QuatLn and QuatExp copy the vector part.
inline Pair Epsilon() { return pairbits(0x34000000u, 0x34000000u); }

// The rotation q1 followed by q2 (Hamilton's q2 q1):
// (x, y) = (w2 (x1, y1) + x2 (w1, -z1)) + (y2 (z1, w1) + z2 (-y1, x1))
// (z, w) = (w2 (z1, w1) + x2 (y1, -x1)) + (y2 (-x1, -y1) + z2 (w1, -z1))
Q Multiply(const Q& a, const Q& b) {
    const Pair x2 = Lane1(b.xy), y2 = Lane2(b.xy), z2 = Lane1(b.zw), w2 = Lane2(b.zw);
    const Pair w1nz1 = pxor(Swap(a.zw), NegateLane2());  // (w1, -z1)
    const Pair ny1x1 = pxor(Swap(a.xy), NegateLane1());  // (-y1, x1)
    const Pair y1nx1 = pxor(Swap(a.xy), NegateLane2());  // (y1, -x1)
    const Pair nx1ny1 = pxor(a.xy, SignBits());          // (-x1, -y1)
    Q r;
    r.xy =
        pfadd(pfadd(pfmul(w2, a.xy), pfmul(x2, w1nz1)), pfadd(pfmul(y2, a.zw), pfmul(z2, ny1x1)));
    r.zw =
        pfadd(pfadd(pfmul(w2, a.zw), pfmul(x2, y1nx1)), pfadd(pfmul(y2, nx1ny1), pfmul(z2, w1nz1)));
    return r;
}

// Conjugate times the refined 1/n, masked to zeros when n is at most the smallest normal
// float. No shortcut for a unit quaternion.
Q Inverse(const Q& q) {
    const Pair n = Dot(q.xy, q.zw, q.xy, q.zw);
    const Pair keep = pfcmpgt(n, SmallestNormal());
    const Pair r = Reciprocal(n);
    Q out;
    out.xy = pfmul(pand(pxor(q.xy, SignBits()), keep), r);
    out.zw = pfmul(pand(pxor(q.zw, NegateLane1()), keep), r);
    return out;
}

// w >= 1: (x, y, z, 0). Otherwise theta = acos w, s = sin theta, and (x, y, z) times
// theta / s, or copied when |s| is below 2^-23.
Q Ln(const Q& q) {
    const Pair w = Lane2(q.zw);
    Q out = {q.xy, punpckldq(q.zw, Zero())};
    if (Lane1Set(pfcmpge(w, One()))) return out;
    const Pair theta = AcosScalar(w);
    const Pair s = SinScalar(theta);
    if (Lane1Set(pfcmpge(pand(s, AbsMask()), Epsilon()))) {
        const Pair factor = pfmul(theta, Reciprocal(s));
        out.xy = pfmul(out.xy, factor);
        out.zw = pfmul(out.zw, factor);
    }
    return out;
}

// L = x^2 + y^2 + z^2, theta = L / sqrt(L); w = cos theta and (x, y, z) times
// sin theta / sqrt(L), or copied when |sin theta| is below 2^-23 and theta below 1. The
// copy stands for sin theta / theta tending to 1 at a vanishing angle; near a nonzero
// multiple of pi the sine vanishes too, but there the vector part must shrink with it.
Q Exp(const Q& q) {
    const Pair z0 = punpckldq(q.zw, Zero());
    const Pair L = Dot(q.xy, z0, q.xy, z0);
    const Pair inverseLength = ReciprocalSqrt(L);
    const Pair theta = pfmul(L, inverseLength);  // L = 0: 0 times the saturated estimate
    const Pair cs = CosSinScalar(theta);
    const Pair s = Lane2(cs);
    Q out = {q.xy, z0};
    const bool vanishing =
        !Lane1Set(pfcmpge(pand(s, AbsMask()), Epsilon())) && Lane1Set(pfcmpgt(One(), theta));
    if (!vanishing) {
        const Pair factor = pfmul(s, inverseLength);
        out.xy = pfmul(out.xy, factor);
        out.zw = pfmul(out.zw, factor);
    }
    out.zw = punpckldq(out.zw, cs);
    return out;
}

Q Slerp(const Q& q1, const Q& q2, float t) {
    // 1. d = q1 . q2; at d <= 0 (zero included) d = -d and q2's weight is negated.
    Pair d = Dot(q1.xy, q1.zw, q2.xy, q2.zw);
    const Pair flip = pand(pfcmpge(Zero(), d), SignBits());
    d = pxor(d, flip);
    const Pair tt = Lane1(movd(&t));
    Pair w1, w2;
    if (Lane1Set(pfcmpgt(d, pairbits(0x3f7fff58u, 0x3f7fff58u)))) {
        // 2. Nearly parallel (d > 0.99999): linear weights.
        w1 = pfsub(One(), tt);
        w2 = tt;
    } else {
        // 3. i = 1 / sin theta, sin theta = 1 / i, theta = atan2(sin theta, d).
        const Pair i = ReciprocalSqrt(pfsub(One(), pfmul(d, d)));
        const Pair sinTheta = Reciprocal(i);
        const Pair theta = Atan2Scalar(d, sinTheta);
        w1 = pfmul(SinScalar(pfmul(pfsub(One(), tt), theta)), i);
        w2 = pfmul(SinScalar(pfmul(tt, theta)), i);
    }
    // 4. out = w1 q1 + w2 q2.
    w1 = Lane1(w1);
    w2 = Lane1(pxor(w2, flip));
    return {pfadd(pfmul(w1, q1.xy), pfmul(w2, q2.xy)), pfadd(pfmul(w1, q1.zw), pfmul(w2, q2.zw))};
}

Q Negated(const Q& q, Pair signMask) { return {pxor(q.xy, signMask), pxor(q.zw, signMask)}; }

Q Sum(const Q& a, const Q& b) { return {pfadd(a.xy, b.xy), pfadd(a.zw, b.zw)}; }
Q Difference(const Q& a, const Q& b) { return {pfsub(a.xy, b.xy), pfsub(a.zw, b.zw)}; }
Pair SquaredLength(const Q& q) { return Dot(q.xy, q.zw, q.xy, q.zw); }

// q Exp(-1/4 (Ln(q^-1 prev) + Ln(q^-1 next))): the inner control point at q.
Q ControlPoint(const Q& prev, const Q& q, const Q& next) {
    const Q inverse = Inverse(q);
    const Q sum = Sum(Ln(Multiply(inverse, prev)), Ln(Multiply(inverse, next)));
    const Pair quarter = pair(-0.25f, -0.25f);
    return Multiply(q, Exp({pfmul(sum.xy, quarter), pfmul(sum.zw, quarter)}));
}

}  // namespace

namespace threednow {

void YawPitchRollPairs(float yaw, float pitch, float roll, Pair* xy, Pair* zw) {
    // (cr, sr), (cp, sp), (cy, sy) of the half angles, in that order. Then
    // (x, y) = (cy sp, sy cp) cr + (sy cp, -cy sp) sr
    // (z, w) = (cy cp) (sr, cr) + (-sy sp, sy sp) (cr, sr)
    const Pair R = CosSinScalar(pfmul(movd(&roll), Half()));
    const Pair P = CosSinScalar(pfmul(movd(&pitch), Half()));
    const Pair Y = CosSinScalar(pfmul(movd(&yaw), Half()));
    const Pair a = pfmul(Y, Swap(P));  // (cy sp, sy cp)
    const Pair b = pfmul(Y, P);        // (cy cp, sy sp)
    *xy = pfadd(pfmul(a, Lane1(R)), pfmul(pxor(Swap(a), NegateLane2()), Lane2(R)));
    *zw = pfadd(pfmul(Lane1(b), Swap(R)), pfmul(pxor(Lane2(b), NegateLane1()), R));
}

}  // namespace threednow

// ---- Construction ---------------------------------------------------------------------

Quat* QuatRotationAxis_3DNow(Quat* out, const Vec3* axis, float angle) {
    // The axis through this set's Vec3Normalize; (c, s) of half the angle;
    // out = (axis s, c).
    Vec3 n;
    Vec3Normalize_3DNow(&n, axis);
    const Pair cs = CosSinScalar(pfmul(movd(&angle), Half()));
    const Pair s = Lane2(cs);
    Store(out, {pfmul(LoadXY(&n), s), punpckldq(pfmul(LoadZ(&n), s), cs)});
    femms();
    return out;
}

Quat* QuatRotationYawPitchRoll_3DNow(Quat* out, float yaw, float pitch, float roll) {
    Q q;
    YawPitchRollPairs(yaw, pitch, roll, &q.xy, &q.zw);
    Store(out, q);
    femms();
    return out;
}

namespace {

// The two compare masks packed to one byte each (two pack steps) and moved to a
// general register.
MatrixBranch DecideByPacking(Pair m1, Pair m2) {
    const uint32_t bytes = static_cast<uint32_t>(movd(packsswb(packssdw(m1, m2), Zero())));
    const bool tracePositive = (bytes & 0x000000ffu) == 0;  // not 0 >= T0
    const bool x = (bytes & 0xff00ff00u) == 0xff00ff00u;    // T1 >= T2 and T1 >= T3
    const bool y = (bytes & 0x00ff0000u) != 0;              // T2 >= T3
    return {tracePositive, !tracePositive && x, !tracePositive && !x && y};
}

}  // namespace

Quat* QuatRotationMatrix_3DNow(Quat* out, const Mat4* m) {
    return QuatFromMatrixWith<DecideByPacking>(out, m);
}

void QuatToAxisAngle_3DNow(const Quat* q, Vec3* axis, float* angle) {
    // n = squared length of all four components; at most the smallest normal float gives
    // axis (1, 0, 0) and angle 0. Each output is written only when asked for.
    const Q v = Load(q);
    const Pair n = SquaredLength(v);
    if (Lane1Set(pfcmpge(SmallestNormal(), n))) {
        if (axis != nullptr) Store3(axis, pair(1.0f, 0.0f), Zero());
        if (angle != nullptr) movd(angle, Zero());
    } else {
        if (axis != nullptr) {
            const Pair r = ReciprocalSqrt(n);
            Store3(axis, pfmul(v.xy, r), pfmul(v.zw, r));
        }
        if (angle != nullptr) {
            const Pair half = AcosScalar(Lane2(v.zw));
            movd(angle, pfadd(half, half));
        }
    }
    femms();
}

// ---- Product, normalisation, inverse --------------------------------------------------

Quat* QuatMultiply_3DNow(Quat* out, const Quat* q1, const Quat* q2) {
    Store(out, Multiply(Load(q1), Load(q2)));
    femms();
    return out;
}

Quat* QuatNormalize_3DNow(Quat* out, const Quat* q) {
    // Masked: components ANDed with the mask of N > smallest normal, times 1/sqrt(N).
    const Q v = Load(q);
    const Pair n = SquaredLength(v);
    const Pair keep = NormalisableMask(n);
    const Pair r = ReciprocalSqrt(n);
    Store(out, {pfmul(pand(v.xy, keep), r), pfmul(pand(v.zw, keep), r)});
    femms();
    return out;
}

Quat* QuatInverse_3DNow(Quat* out, const Quat* q) {
    Store(out, Inverse(Load(q)));
    femms();
    return out;
}

// ---- Logarithm and exponential --------------------------------------------------------

Quat* QuatLn_3DNow(Quat* out, const Quat* q) {
    Store(out, Ln(Load(q)));
    femms();
    return out;
}

Quat* QuatExp_3DNow(Quat* out, const Quat* q) {
    Store(out, Exp(Load(q)));
    femms();
    return out;
}

// ---- Interpolation --------------------------------------------------------------------

Quat* QuatSlerp_3DNow(Quat* out, const Quat* q1, const Quat* q2, float t) {
    Store(out, Slerp(Load(q1), Load(q2), t));
    femms();
    return out;
}

Quat* QuatBarycentric_3DNow(Quat* out, const Quat* q1, const Quat* q2, const Quat* q3, float f,
                            float g) {
    // s = f + g; Slerp(Slerp(q1, q2, s), Slerp(q1, q3, s), g / s) with no test of s. The
    // outer weight is masked to 0 when s is 0, so that f = -g gives q1 instead of
    // amplifying the rounding of the inner interpolations by the saturated 1/0.
    const Q a = Load(q1), b = Load(q2), c = Load(q3);
    const Pair s = pfadd(movd(&f), movd(&g));
    float sv, weight;
    movd(&sv, s);
    movd(&weight, pandn(pfcmpeq(s, Zero()), pfmul(movd(&g), Reciprocal(s))));
    Store(out, Slerp(Slerp(a, b, sv), Slerp(a, c, sv), weight));
    femms();
    return out;
}

Quat* QuatSquad_3DNow(Quat* out, const Quat* q1, const Quat* a, const Quat* b, const Quat* c,
                      float t) {
    // Slerp(Slerp(q1, c, t), Slerp(a, b, t), 2 (t - t^2)).
    const Pair tt = movd(&t);
    const Pair u = pfsub(tt, pfmul(tt, tt));
    float weight;
    movd(&weight, pfadd(u, u));
    const Q first = Slerp(Load(q1), Load(c), t);
    const Q second = Slerp(Load(a), Load(b), t);
    Store(out, Slerp(first, second, weight));
    femms();
    return out;
}

void QuatSquadSetup_3DNow(Quat* aOut, Quat* bOut, Quat* cOut, const Quat* q0, const Quat* q1,
                          const Quat* q2, const Quat* q3) {
    // Copies of the inputs; only they change.
    Q p0 = Load(q0), p2 = Load(q2), p3 = Load(q3);
    const Q p1 = Load(q1);

    // Hemispheres: q0 and q2 compared against q1 in one packed comparison
    // (|q - q1|^2 > |q + q1|^2 flips q), then q3 against the chosen q2.
    const Pair differences =
        punpckldq(SquaredLength(Difference(p0, p1)), SquaredLength(Difference(p2, p1)));
    const Pair sums = punpckldq(SquaredLength(Sum(p0, p1)), SquaredLength(Sum(p2, p1)));
    const Pair flips = pand(pfcmpgt(differences, sums), SignBits());
    p0 = Negated(p0, Lane1(flips));
    p2 = Negated(p2, Lane2(flips));
    const Pair flip3 =
        pand(pfcmpgt(SquaredLength(Difference(p2, p3)), SquaredLength(Sum(p2, p3))), SignBits());
    p3 = Negated(p3, flip3);

    const Q a = ControlPoint(p0, p1, p2);
    const Q b = ControlPoint(p1, p2, p3);
    Store(aOut, a);
    Store(bOut, b);
    Store(cOut, p2);
    femms();
}
