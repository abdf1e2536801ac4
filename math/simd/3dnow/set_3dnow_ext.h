// Inline forms of the extended 3DNow! refinement: the same results as the 3DNow! set's,
// formed with the extension instructions (pswapd, pfnacc, pfpnacc, pmovmskb).
#pragma once

#include "set_3dnow.h"

namespace threednow {

// The sub-determinants with lane swaps and horizontal subtractions:
// (s0, s5) = pfnacc(R1a swap(R2a), R1b swap(R2b)), (s1, s4) = R1a R2b - R2a R1b,
// (s2, s3) = R1a swap(R2b) - R2a swap(R1b); the same for rows 3 and 4.
inline void MinorPairsExt(Pair a12, Pair a34, Pair b12, Pair b34, Pair* x01, Pair* x23, Pair* x45) {
    const Pair x05 = pfnacc(pfmul(a12, pswapd(b12)), pfmul(a34, pswapd(b34)));
    const Pair x14 = pfsub(pfmul(a12, b34), pfmul(b12, a34));
    *x23 = pfsub(pfmul(a12, pswapd(b34)), pfmul(b12, pswapd(a34)));
    *x01 = punpckldq(x05, x14);
    *x45 = punpckhdq(x14, x05);
}

// m inverted in place; false (m unchanged) when the determinant is 0 or its reciprocal
// saturates.
inline bool InvertRowsExt(Rows* m) {
    SubDeterminants d;
    MinorPairsExt(m->row[0][0], m->row[0][1], m->row[1][0], m->row[1][1], &d.s01, &d.s23, &d.s45);
    MinorPairsExt(m->row[2][0], m->row[2][1], m->row[3][0], m->row[3][1], &d.c01, &d.c23, &d.c45);
    Rows adj;
    Pair det;
    AdjugateRows(*m, d, &adj, &det);
    return FinishInverse(adj, det, nullptr, m);
}

// Rotation from a quaternion: off-diagonal pairs from lane swaps and subtract-and-add,
// (2xy, 2zw) -> (_21, _12), (2xz, 2yw) -> (_13, _31), (2yz, 2xw) -> (_32, _23); the
// diagonal as (1 - 2y y) - 2z z, (1 - 2x x) - 2z z, (1 - 2x x) - 2y y.
inline Rows RotationQuatRowsExt(Pair xy, Pair zw) {
    const Pair xy2 = pfadd(xy, xy), zw2 = pfadd(zw, zw);
    const Pair e = pfpnacc(pfmul(punpckldq(xy2, zw2), punpckhdq(xy, zw)),
                           pfmul(punpckldq(xy2, zw2), punpckhdq(xy, zw)));   // (_21, _12)
    const Pair f = pfpnacc(pfmul(xy2, zw), pfmul(xy2, zw));                  // (_13, _31)
    const Pair g = pfpnacc(pfmul(pswapd(xy2), zw), pfmul(pswapd(xy2), zw));  // (_32, _23)
    const Pair squares = pfmul(xy2, xy);                                     // (2x x, 2y y)
    const Pair zz = Lane1(pfmul(zw2, zw));                                   // 2z z
    const Pair diagonal = pfsub(pfsub(One(), pswapd(squares)), zz);          // (_11, _22)
    const Pair d33 = pfsub(pfsub(One(), squares), Lane2(squares));
    Rows r;
    r.row[0][0] = punpckldq(diagonal, pswapd(e));
    r.row[0][1] = punpckldq(f, Zero());
    r.row[1][0] = punpckldq(e, pswapd(diagonal));
    r.row[1][1] = punpckhdq(g, Zero());
    r.row[2][0] = punpckhdq(f, pswapd(g));
    r.row[2][1] = punpckldq(d33, Zero());
    r.row[3][0] = Zero();
    r.row[3][1] = pair(0.0f, 1.0f);
    return r;
}

}  // namespace threednow
