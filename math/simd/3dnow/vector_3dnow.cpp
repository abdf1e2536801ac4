// 3DNow! vector operations: pair arithmetic, sums of pairs of products, refined estimates
// for every division and square root.
#include "set_3dnow.h"

using namespace threednow;

namespace {

// A vector of N components as two pairs: (x, y) and (z, w), (z, 0) or unused. A Vec3 is
// read and written as one pair and one float, so nothing past its end is touched.
template <int N>
struct Comps {
    Pair p[2];
};

template <int N>
Comps<N> Load(const float* v) {
    Comps<N> c;
    c.p[0] = movq(v);
    if constexpr (N == 3) c.p[1] = movd(v + 2);
    if constexpr (N == 4) c.p[1] = movq(v + 2);
    return c;
}

template <int N>
void Store(float* out, const Comps<N>& c) {
    movq(out, c.p[0]);
    if constexpr (N == 3) movd(out + 2, c.p[1]);
    if constexpr (N == 4) movq(out + 2, c.p[1]);
}

constexpr int Halves(int n) { return n > 2 ? 2 : 1; }

// (k1 a + k2 b) + (k3 c + k4 d), each k a pair with one weight in both lanes.
template <int N>
Comps<N> Weighted(Pair k1, const Comps<N>& a, Pair k2, const Comps<N>& b, Pair k3,
                  const Comps<N>& c, Pair k4, const Comps<N>& d) {
    Comps<N> out;
    for (int h = 0; h < Halves(N); ++h)
        out.p[h] = pfadd(pfadd(pfmul(k1, a.p[h]), pfmul(k2, b.p[h])),
                         pfadd(pfmul(k3, c.p[h]), pfmul(k4, d.p[h])));
    return out;
}

// The scalar argument in both lanes, with its square and cube.
struct Powers {
    Pair s, s2, s3;
};
Powers PowersOf(float s) {
    Powers p;
    p.s = Lane1(movd(&s));
    p.s2 = pfmul(p.s, p.s);
    p.s3 = pfmul(p.s, p.s2);
    return p;
}

template <int N, typename V>
V* Hermite(V* out, const V* p1, const V* t1, const V* p2, const V* t2, float s) {
    // (h1, h2) = (2 s3 - 3 s2 + 1, s3 - 2 s2 + s), (h3, h4) = (3 s2 - 2 s3, s3 - s2).
    const Powers p = PowersOf(s);
    const Pair h12 = pfadd(pfadd(pfmul(p.s3, pair(2.0f, 1.0f)), pfmul(p.s2, pair(-3.0f, -2.0f))),
                           punpckldq(One(), p.s));
    const Pair h34 = pfadd(pfmul(p.s2, pair(3.0f, -1.0f)), pfmul(p.s3, pair(-2.0f, 1.0f)));
    const Comps<N> r = Weighted<N>(Lane1(h12), Load<N>(&p1->x), Lane2(h12), Load<N>(&t1->x),
                                   Lane1(h34), Load<N>(&p2->x), Lane2(h34), Load<N>(&t2->x));
    Store<N>(&out->x, r);
    femms();
    return out;
}

template <int N, typename V>
V* CatmullRom(V* out, const V* v0, const V* v1, const V* v2, const V* v3, float s) {
    // (w0, w1) = (-s3 + 2 s2 - s, 3 s3 - 5 s2 + 2), (w2, w3) = (-3 s3 + 4 s2 + s, s3 - s2),
    // and 0.5 times the finished sum.
    const Powers p = PowersOf(s);
    const Pair w01 = pfadd(pfadd(pfmul(p.s3, pair(-1.0f, 3.0f)), pfmul(p.s2, pair(2.0f, -5.0f))),
                           punpckldq(pxor(p.s, SignBits()), pair(2.0f, 2.0f)));
    const Pair w23 = pfadd(pfadd(pfmul(p.s3, pair(-3.0f, 1.0f)), pfmul(p.s2, pair(4.0f, -1.0f))),
                           punpckldq(p.s, Zero()));
    Comps<N> r = Weighted<N>(Lane1(w01), Load<N>(&v0->x), Lane2(w01), Load<N>(&v1->x), Lane1(w23),
                             Load<N>(&v2->x), Lane2(w23), Load<N>(&v3->x));
    for (int h = 0; h < Halves(N); ++h) r.p[h] = pfmul(r.p[h], Half());
    Store<N>(&out->x, r);
    femms();
    return out;
}

template <int N, typename V>
V* Barycentric(V* out, const V* v1, const V* v2, const V* v3, float f, float g) {
    // v1 + f (v2 - v1) + g (v3 - v1), the weights as one pair (f, g).
    const Pair fg = punpckldq(movd(&f), movd(&g));
    const Pair wf = Lane1(fg), wg = Lane2(fg);
    const Comps<N> a = Load<N>(&v1->x), b = Load<N>(&v2->x), c = Load<N>(&v3->x);
    Comps<N> r;
    for (int h = 0; h < Halves(N); ++h)
        r.p[h] = pfadd(pfadd(a.p[h], pfmul(wf, pfsub(b.p[h], a.p[h]))),
                       pfmul(wg, pfsub(c.p[h], a.p[h])));
    Store<N>(&out->x, r);
    femms();
    return out;
}

// Masked normalisation: components ANDed with the mask of L > smallest normal, times the
// refined 1/sqrt(L). No shortcut for an input already of unit length.
template <int N, typename V>
V* Normalize(V* out, const V* v) {
    Comps<N> c = Load<N>(&v->x);
    const Pair L = N == 2 ? pfacc(pfmul(c.p[0], c.p[0]), pfmul(c.p[0], c.p[0]))
                          : Dot(c.p[0], c.p[1], c.p[0], c.p[1]);
    const Pair keep = NormalisableMask(L);
    const Pair r = ReciprocalSqrt(L);
    for (int h = 0; h < Halves(N); ++h) c.p[h] = pfmul(pand(c.p[h], keep), r);
    Store<N>(&out->x, c);
    femms();
    return out;
}

// Row i, half h of m, read from memory.
inline Pair Row(const Mat4* m, int i, int h) { return movq(&m->_11 + 4 * i + 2 * h); }

}  // namespace

// ---- Transformations ------------------------------------------------------------------

Vec4* Vec2Transform_3DNow(Vec4* out, const Vec2* v, const Mat4* m) {
    const Pair xy = movq(&v->x);
    const Pair x = Lane1(xy), y = Lane2(xy);
    Pair result[2];
    for (int h = 0; h < 2; ++h)  // (x R1 + y R2) + R4
        result[h] = pfadd(pfadd(pfmul(x, Row(m, 0, h)), pfmul(y, Row(m, 1, h))), Row(m, 3, h));
    movq(&out->x, result[0]);
    movq(&out->z, result[1]);
    femms();
    return out;
}

Vec4* Vec3Transform_3DNow(Vec4* out, const Vec3* v, const Mat4* m) {
    Pair XY, ZW;
    RowTimes(LoadXY(v), punpckldq(LoadZ(v), One()), LoadRows(m), &XY, &ZW);
    movq(&out->x, XY);
    movq(&out->z, ZW);
    femms();
    return out;
}

Vec4* Vec4Transform_3DNow(Vec4* out, const Vec4* v, const Mat4* m) {
    Pair XY, ZW;
    RowTimes(movq(&v->x), movq(&v->z), LoadRows(m), &XY, &ZW);
    movq(&out->x, XY);
    movq(&out->z, ZW);
    femms();
    return out;
}

Vec2* Vec2TransformNormal_3DNow(Vec2* out, const Vec2* v, const Mat4* m) {
    const Pair xy = movq(&v->x);
    movq(&out->x, pfadd(pfmul(Lane1(xy), Row(m, 0, 0)), pfmul(Lane2(xy), Row(m, 1, 0))));
    femms();
    return out;
}

Vec3* Vec3TransformNormal_3DNow(Vec3* out, const Vec3* v, const Mat4* m) {
    const Pair xy = LoadXY(v);
    const Pair x = Lane1(xy), y = Lane2(xy), z = Lane1(LoadZ(v));
    Pair result[2];
    for (int h = 0; h < 2; ++h)  // (x R1 + y R2) + z R3
        result[h] =
            pfadd(pfadd(pfmul(x, Row(m, 0, h)), pfmul(y, Row(m, 1, h))), pfmul(z, Row(m, 2, h)));
    Store3(out, result[0], result[1]);
    femms();
    return out;
}

Vec2* Vec2TransformCoord_3DNow(Vec2* out, const Vec2* v, const Mat4* m) {
    const Pair xy = movq(&v->x);
    const Pair x = Lane1(xy), y = Lane2(xy);
    Pair result[2];
    for (int h = 0; h < 2; ++h)
        result[h] = pfadd(pfadd(pfmul(x, Row(m, 0, h)), pfmul(y, Row(m, 1, h))), Row(m, 3, h));
    // Always divided by w; w = 0 gives large finite components.
    movq(&out->x, pfmul(result[0], Reciprocal(Lane2(result[1]))));
    femms();
    return out;
}

Vec3* Vec3TransformCoord_3DNow(Vec3* out, const Vec3* v, const Mat4* m) {
    Pair xy, z;
    TransformCoordPairs(LoadXY(v), LoadZ(v), LoadRows(m), &xy, &z);
    Store3(out, xy, z);
    femms();
    return out;
}

// ---- Normalisation --------------------------------------------------------------------

Vec2* Vec2Normalize_3DNow(Vec2* out, const Vec2* v) { return Normalize<2>(out, v); }
Vec3* Vec3Normalize_3DNow(Vec3* out, const Vec3* v) { return Normalize<3>(out, v); }
Vec4* Vec4Normalize_3DNow(Vec4* out, const Vec4* v) { return Normalize<4>(out, v); }

// ---- Cross product --------------------------------------------------------------------

Vec4* Vec4Cross_3DNow(Vec4* out, const Vec4* u, const Vec4* v, const Vec4* w) {
    // The minors of v and w: (a, b), (c, d), (e, f).
    Pair ab, cd, ef;
    MinorPairs(movq(&v->x), movq(&v->z), movq(&w->x), movq(&w->z), &ab, &cd, &ef);
    const Pair uxy = movq(&u->x), uzw = movq(&u->z);
    const Pair negate1 = NegateLane1(), negate2 = NegateLane2();
    // (x, y) = (u.y f, -u.x f) + (-u.z e, u.z c) + (u.w d, -u.w b)
    const Pair xy = pfadd(pfadd(pfmul(pxor(Swap(uxy), negate2), Lane2(ef)),
                                pfmul(pxor(Lane1(uzw), negate1), punpckldq(ef, cd))),
                          pfmul(pxor(Lane2(uzw), negate2), punpckhdq(cd, ab)));
    // (z, w) = (u.x e, -u.x d) + (-u.y c, u.y b) + (u.w a, -u.z a)
    const Pair zw = pfadd(pfadd(pfmul(pxor(Lane1(uxy), negate2), punpckldq(ef, Lane2(cd))),
                                pfmul(pxor(Lane2(uxy), negate1), punpckldq(cd, Lane2(ab)))),
                          pfmul(pxor(Swap(uzw), negate2), Lane1(ab)));
    movq(&out->x, xy);
    movq(&out->z, zw);
    femms();
    return out;
}

// ---- Splines and barycentric combinations ---------------------------------------------

Vec2* Vec2Hermite_3DNow(Vec2* out, const Vec2* p1, const Vec2* t1, const Vec2* p2, const Vec2* t2,
                        float s) {
    return Hermite<2>(out, p1, t1, p2, t2, s);
}
Vec3* Vec3Hermite_3DNow(Vec3* out, const Vec3* p1, const Vec3* t1, const Vec3* p2, const Vec3* t2,
                        float s) {
    return Hermite<3>(out, p1, t1, p2, t2, s);
}
Vec4* Vec4Hermite_3DNow(Vec4* out, const Vec4* p1, const Vec4* t1, const Vec4* p2, const Vec4* t2,
                        float s) {
    return Hermite<4>(out, p1, t1, p2, t2, s);
}

Vec2* Vec2CatmullRom_3DNow(Vec2* out, const Vec2* v0, const Vec2* v1, const Vec2* v2,
                           const Vec2* v3, float s) {
    return CatmullRom<2>(out, v0, v1, v2, v3, s);
}
Vec3* Vec3CatmullRom_3DNow(Vec3* out, const Vec3* v0, const Vec3* v1, const Vec3* v2,
                           const Vec3* v3, float s) {
    return CatmullRom<3>(out, v0, v1, v2, v3, s);
}
Vec4* Vec4CatmullRom_3DNow(Vec4* out, const Vec4* v0, const Vec4* v1, const Vec4* v2,
                           const Vec4* v3, float s) {
    return CatmullRom<4>(out, v0, v1, v2, v3, s);
}

Vec2* Vec2Barycentric_3DNow(Vec2* out, const Vec2* v1, const Vec2* v2, const Vec2* v3, float f,
                            float g) {
    return Barycentric<2>(out, v1, v2, v3, f, g);
}
Vec3* Vec3Barycentric_3DNow(Vec3* out, const Vec3* v1, const Vec3* v2, const Vec3* v3, float f,
                            float g) {
    return Barycentric<3>(out, v1, v2, v3, f, g);
}
Vec4* Vec4Barycentric_3DNow(Vec4* out, const Vec4* v1, const Vec4* v2, const Vec4* v3, float f,
                            float g) {
    return Barycentric<4>(out, v1, v2, v3, f, g);
}

// ---- Screen space ---------------------------------------------------------------------

Vec3* Vec3Project_3DNow(Vec3* out, const Vec3* v, const D3DVIEWPORT8* viewport,
                        const Mat4* projection, const Mat4* view, const Mat4* world) {
    bool any;
    const Rows c = CombinedRows(projection, view, world, &any);
    Pair xy, z;
    TransformCoordPairs(LoadXY(v), LoadZ(v), c, &xy, &z);
    if (viewport != nullptr) {
        // x = (x + 1) Width 0.5 + X, y = (1 - y) Height 0.5 + Y, z = z (MaxZ - MinZ) + MinZ;
        // the integers converted as signed values.
        const Pair origin = pi2fd(movq(&viewport->X));
        const Pair size = pi2fd(movq(&viewport->Width));
        const Pair ndc = pfadd(pxor(xy, NegateLane2()), One());  // (x + 1, 1 - y)
        xy = pfadd(pfmul(pfmul(ndc, size), Half()), origin);
        const Pair depth = movq(&viewport->MinZ);  // (MinZ, MaxZ)
        z = pfadd(pfmul(z, pfsub(Lane2(depth), depth)), depth);
    }
    Store3(out, xy, z);
    femms();
    return out;
}

Vec3* Vec3Unproject_3DNow(Vec3* out, const Vec3* v, const D3DVIEWPORT8* viewport,
                          const Mat4* projection, const Mat4* view, const Mat4* world) {
    return UnprojectWith<InvertRows>(out, v, viewport, projection, view, world);
}
