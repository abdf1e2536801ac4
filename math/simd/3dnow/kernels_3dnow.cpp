// The 3DNow! set's sine-cosine, sine, arc-cosine and two-argument arc-tangent kernels:
// pair arithmetic only, divisions and square roots by refined estimates.
#include "kernels_3dnow.h"

#include "set_3dnow.h"

namespace threednow {

namespace {

inline Pair Bits(uint32_t bits) { return pairbits(bits, bits); }

// pi/4, pi/2 and pi.
inline Pair QuarterPi() { return Bits(0x3f490fdbu); }
inline Pair HalfPi() { return Bits(0x3fc90fdbu); }
inline Pair Pi() { return Bits(0x40490fdbu); }

}  // namespace

Pair CosSinScalar(Pair x) {
    const uint32_t xbits = static_cast<uint32_t>(movd(x));
    // 1. Beyond 8192 pi the reduction below loses every bit of the angle.
    if ((xbits & 0x7fffffffu) >= 0x46c90fdbu) return pair(1.0f, 0.0f);

    // 2. Octant k = trunc(|x| 4/pi) and r = |x| - k pi/4, pi/4 in two parts stored negated
    //    (k times the first part is exact). For odd k, r = pi/4 - r.
    const Pair ax = pand(Lane1(x), AbsMask());
    const Pair kInt = pf2id(pfmul(ax, Bits(0x3fa2f983u)));
    const Pair k = pi2fd(kInt);
    Pair r = pfadd(pfadd(ax, pfmul(k, Bits(0xbf490000u))), pfmul(k, Bits(0xb97daa22u)));
    const uint32_t octant = static_cast<uint32_t>(movd(kInt));
    if (octant & 1) r = pfsubr(r, QuarterPi());

    // 3. The series for cos r (lane 1) and sin r (lane 2) at once, in nested form:
    //    cos r = 1 - z/2 (1 - z/12 (1 - z/30 (1 - z/56)))
    //    sin r = r (1 - z/6 (1 - z/20 (1 - z/42)))
    const Pair z = pfmul(r, r);
    Pair t = pfadd(One(), pfmul(z, pairbits(0xbc924925u, 0xbcc30c31u)));       // -1/56, -1/42
    t = pfadd(One(), pfmul(pfmul(z, pairbits(0xbd088889u, 0xbd4ccccdu)), t));  // -1/30, -1/20
    t = pfadd(One(), pfmul(pfmul(z, pairbits(0xbdaaaaabu, 0xbe2aaaabu)), t));  // -1/12, -1/6
    const Pair last = punpckldq(pfmul(z, Bits(0xbf000000u)), r);               // (-z/2, r)
    Pair cs = pfadd(pair(1.0f, 0.0f), pfmul(last, t));

    // 4. Octants where bit 0 and bit 1 of k differ swap the two results.
    if ((octant ^ (octant >> 1)) & 1) cs = Swap(cs);

    // 5. Signs: the cosine when bit 1 and bit 2 of k differ, the sine when the sign of x
    //    and bit 2 of k differ.
    const uint32_t cosSign = ((octant ^ (octant >> 1)) & 2u) << 30;
    const uint32_t sinSign = (xbits ^ (octant << 29)) & 0x80000000u;
    return pxor(
        cs, punpckldq(movd(static_cast<int32_t>(cosSign)), movd(static_cast<int32_t>(sinSign))));
}

Pair SinScalar(Pair x) {
    const Pair cs = CosSinScalar(x);
    return punpckhdq(cs, cs);
}

Pair AcosScalar(Pair x) {
    const Pair a = pand(Lane1(x), AbsMask());
    const bool negative = movd(x) < 0;

    // 1. Small arguments go to the series directly; others through
    //    acos a = 2 asin(sqrt((1 - a)/2)), the square root as h times 1/sqrt(h).
    const bool small = Lane1Set(pfcmpgt(Bits(0x3f133333u), a));  // a < 0.575
    Pair t = a;
    if (!small) {
        const Pair h = pfsub(Half(), pfmul(Half(), a));
        t = pfmul(h, ReciprocalSqrt(h));  // h = 0 gives 0 times the saturated estimate: 0
    }

    // 2. asin t = t + t u (0.9152015 - 0.5011623 u) / (u^2 - 5.4786544 u + 5.4912305).
    const Pair u = pfmul(t, t);
    const Pair numerator = pfadd(Bits(0x3f6a4aa5u), pfmul(u, Bits(0xbf004c2cu)));
    const Pair denominator = pfadd(pfmul(pfadd(u, Bits(0xc0af5123u)), u), Bits(0x40afb829u));
    const Pair asin = pfadd(t, pfmul(pfmul(pfmul(t, u), numerator), Reciprocal(denominator)));

    // 3. Back to the arc cosine, by the sign of x.
    Pair result;
    if (small) {
        result = negative ? pfadd(HalfPi(), asin) : pfsub(HalfPi(), asin);
    } else {
        const Pair twice = pfadd(asin, asin);
        result = negative ? pfsub(Pi(), twice) : twice;
    }

    // 4. Outside [-1, 1]: 0.
    if (Lane1Set(pfcmpgt(a, One()))) return Zero();
    return result;
}

Pair Atan2Scalar(Pair x, Pair y) {
    // 1. a = min(|x|, |y|) / max(|x|, |y|), from 0 to 1; (0, 0) gives 0 times the
    //    saturated estimate of 1/0, that is 0.
    const Pair ax = pand(Lane1(x), AbsMask()), ay = pand(Lane1(y), AbsMask());
    const Pair m = pfmax(ax, ay), n = pfmin(ax, ay);
    const Pair a = pfmul(n, Reciprocal(m));

    // 2. atan a = a + a s P(s) / Q(s), s = a^2.
    const Pair s = pfmul(a, a);
    const Pair P =
        pfadd(pfmul(pfadd(pfmul(s, Bits(0xbf52c7eau)), Bits(0xc0b59883u)), s), Bits(0xc0d21907u));
    const Pair Q = pfadd(pfmul(pfadd(pfmul(pfadd(s, Bits(0x41355dc0u)), s), Bits(0x41e6bd60u)), s),
                         Bits(0x419d92c8u));
    const Pair A = pfadd(a, pfmul(pfmul(pfmul(a, s), P), Reciprocal(Q)));

    // 3. The quadrant: |y| > |x| (as bit patterns) measures from the y axis; x < 0 from
    //    the negative x axis. Then the sign of y.
    const bool xNonNegative = Lane1Set(pfcmpge(x, Zero()));
    Pair angle;
    if (Lane1Set(pcmpgtd(ay, ax)))
        angle = xNonNegative ? pfsub(HalfPi(), A) : pfadd(HalfPi(), A);
    else
        angle = xNonNegative ? A : pfsub(Pi(), A);
    return por(pand(angle, AbsMask()), pand(Lane1(y), SignBits()));
}

}  // namespace threednow
