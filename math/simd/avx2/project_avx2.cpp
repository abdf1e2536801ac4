// Vec3Project and Vec3Unproject of the AVX2 + FMA set, and the set's Vec3UnprojectArray.
//
// The structure is the portable one (vector.cpp): CombineTransforms forms world x view x
// projection of the matrices present through the selected Mat4Multiply (this set's); the
// point is transformed by that matrix and divided by its w unless w, rounded to float, is
// within 2^-23 of 1; the viewport maps it to pixels and back.
//
// Vec3Project is the portable code's to the bit, four lanes at a time: this set's
// Vec3TransformCoord (vector_avx2.cpp's arithmetic), then ViewportFromClip's double
// arithmetic in the same order, so the portable Vec3ProjectArray stays its per-element
// equal.
//
// Vec3Unproject inverts the combined matrix in double itself (the adjugate over the
// determinant, the portable Mat4Inverse's cofactors to the bit) and keeps the inverse, the
// point and the quotient in double, rounding once at the end: the portable code rounds the
// inverse and the point to float first, and the inversion amplifies those roundings. It
// fails where that Mat4Inverse fails: the determinant not finite, or its reciprocal or an
// element of the inverse not finite once rounded to float; then every component of out is
// NaN, and Vec3UnprojectArray returns NULL without writing anything. The array form
// combines and inverts once, and each element is the single operation's to the bit.
#include <limits>

#include "avx2_common.h"
#include "math/array_impl.h"
#include "math/impl.h"

using namespace avx2;

namespace {

inline __m256d Broadcast(__m256d v, int lane) {
    switch (lane) {
        case 0: return _mm256_permute4x64_pd(v, 0x00);
        case 1: return _mm256_permute4x64_pd(v, 0x55);
        default: return _mm256_permute4x64_pd(v, 0xaa);
    }
}

// (x, y, z, 1) x rows in double: x r0 + (y r1 + (z r2 + r3)). The products of floats are
// exact in double, so each step rounds in the 53rd bit only.
inline __m256d PointTimes(__m256d p, const __m256d rows[4]) {
    __m256d t = _mm256_fmadd_pd(Broadcast(p, 2), rows[2], rows[3]);
    t = _mm256_fmadd_pd(Broadcast(p, 1), rows[1], t);
    return _mm256_fmadd_pd(Broadcast(p, 0), rows[0], t);
}

// t divided by its w, unless w rounded to float is within 2^-23 of 1.
inline __m256d DivideByW(__m256d t) {
    const __m256d w = _mm256_permute4x64_pd(t, 0xff);
    const float wf = static_cast<float>(_mm256_cvtsd_f64(w));
    return NearlyOne(wf) ? t : _mm256_div_pd(t, w);
}

// The viewport's size (Width, Height, MaxZ - MinZ, 1) and origin (X, Y, MinZ, 0) in
// double. The integers are unsigned: each is placed in the low bits of 2^52 and 2^52
// subtracted, exactly.
struct ViewportMap {
    __m256d size, offset;
};
inline ViewportMap MapOf(const D3DVIEWPORT8* viewport) {
    const __m256i bits = _mm256_cvtepu32_epi64(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(&viewport->X)));  // X, Y, W, H
    const __m256d magic = _mm256_set1_pd(0x1p52);
    const __m256d xywh = _mm256_sub_pd(_mm256_or_pd(_mm256_castsi256_pd(bits), magic), magic);
    const __m128d z = _mm_cvtps_pd(LoadVec2(&viewport->MinZ));  // MinZ, MaxZ
    const __m128d range = _mm_sub_sd(_mm_unpackhi_pd(z, z), z);
    return {
        _mm256_set_m128d(_mm_unpacklo_pd(range, _mm_set_sd(1.0)), _mm256_extractf128_pd(xywh, 1)),
        _mm256_set_m128d(_mm_move_sd(_mm_setzero_pd(), z), _mm256_castpd256_pd128(xywh))};
}

inline void LoadRows(const Mat4* m, __m256d rows[4]) {
    for (int i = 0; i < 4; ++i) rows[i] = _mm256_cvtps_pd(Row(m, i));
}

inline void StoreVec3d(Vec3* out, __m256d p) { StoreVec3(out, _mm256_cvtpd_ps(p)); }

// The inverse of m in double, or false where the portable Mat4Inverse fails. With E_c =
// (m3c, m3c, m1c, m1c) and F_c = (m4c, m4c, m2c, m2c) (rows counted from 1), E_i F_j -
// F_i E_j is (c, c, s, s) for the column pair (i, j): the minors of rows 3 and 4 and of rows
// 1 and 2, exact products rounded once, as the portable code forms them. The rows of the
// adjugate then take three products each, summed in the portable order, and the
// determinant is column 1 of m times the adjugate's first row, summed in that order too.
bool InverseOf(const Mat4* m, __m256d inverse[4]) {
    const __m128 r0 = Row(m, 0), r1 = Row(m, 1), r2 = Row(m, 2), r3 = Row(m, 3);
    __m256d e[4], f[4];
    e[0] = _mm256_cvtps_pd(_mm_shuffle_ps(r2, r0, 0x00));
    e[1] = _mm256_cvtps_pd(_mm_shuffle_ps(r2, r0, 0x55));
    e[2] = _mm256_cvtps_pd(_mm_shuffle_ps(r2, r0, 0xaa));
    e[3] = _mm256_cvtps_pd(_mm_shuffle_ps(r2, r0, 0xff));
    f[0] = _mm256_cvtps_pd(_mm_shuffle_ps(r3, r1, 0x00));
    f[1] = _mm256_cvtps_pd(_mm_shuffle_ps(r3, r1, 0x55));
    f[2] = _mm256_cvtps_pd(_mm_shuffle_ps(r3, r1, 0xaa));
    f[3] = _mm256_cvtps_pd(_mm_shuffle_ps(r3, r1, 0xff));
    const auto minor = [&](int i, int j) {
        return _mm256_fmsub_pd(e[i], f[j], _mm256_mul_pd(f[i], e[j]));
    };
    const __m256d u0 = minor(0, 1), u1 = minor(0, 2), u2 = minor(0, 3);
    const __m256d u3 = minor(1, 2), u4 = minor(1, 3), u5 = minor(2, 3);
    // Column c of m in the order (m2c, m1c, m4c, m3c).
    const __m128 lo01 = _mm_unpacklo_ps(r1, r0), lo23 = _mm_unpacklo_ps(r3, r2);
    const __m128 hi01 = _mm_unpackhi_ps(r1, r0), hi23 = _mm_unpackhi_ps(r3, r2);
    const __m256d k0 = _mm256_cvtps_pd(_mm_movelh_ps(lo01, lo23));
    const __m256d k1 = _mm256_cvtps_pd(_mm_movehl_ps(lo23, lo01));
    const __m256d k2 = _mm256_cvtps_pd(_mm_movelh_ps(hi01, hi23));
    const __m256d k3 = _mm256_cvtps_pd(_mm_movehl_ps(hi23, hi01));
    const auto sum = [](__m256d a, __m256d x, __m256d b, __m256d y, __m256d c, __m256d z,
                        __m256d sign) {
        const __m256d t = _mm256_sub_pd(_mm256_mul_pd(a, x), _mm256_mul_pd(b, y));
        return _mm256_xor_pd(_mm256_add_pd(t, _mm256_mul_pd(c, z)), sign);
    };
    const __m256d even = _mm256_setr_pd(0.0, -0.0, 0.0, -0.0);
    const __m256d odd = _mm256_setr_pd(-0.0, 0.0, -0.0, 0.0);
    __m256d adj[4] = {sum(k1, u5, k2, u4, k3, u3, even), sum(k0, u5, k2, u2, k3, u1, odd),
                      sum(k0, u4, k1, u2, k3, u0, even), sum(k0, u3, k1, u1, k2, u0, odd)};
    // ((m11 C11 + m21 C21) + m31 C31) + m41 C41: column 1 of m is k0's (m21, m11, m41, m31).
    const __m256d p = _mm256_mul_pd(_mm256_permute_pd(k0, 0x5), adj[0]);
    const __m128d lo = _mm256_castpd256_pd128(p), hi = _mm256_extractf128_pd(p, 1);
    __m128d det = _mm_add_sd(lo, _mm_unpackhi_pd(lo, lo));
    det = _mm_add_sd(det, hi);
    det = _mm_add_sd(det, _mm_unpackhi_pd(hi, hi));
    const double d = _mm_cvtsd_f64(det);
    if (!(d - d == 0)) return false;  // infinite or NaN
    const __m128d reciprocal = _mm_div_sd(_mm_set_sd(1.0), det);
    // Finite as floats: x - x is 0, where infinities and NaNs give NaN.
    const __m128 r = _mm_cvtpd_ps(reciprocal);
    __m128 check = _mm_sub_ps(r, r);
    const __m256d k = _mm256_broadcastsd_pd(reciprocal);
    for (int i = 0; i < 4; ++i) {
        inverse[i] = _mm256_mul_pd(adj[i], k);
        const __m128 rounded = _mm256_cvtpd_ps(inverse[i]);
        check = _mm_add_ps(check, _mm_sub_ps(rounded, rounded));
    }
    return _mm_movemask_ps(_mm_cmpunord_ps(check, check)) == 0;
}

}  // namespace

Vec3* Vec3Project_AVX2FMA(Vec3* out, const Vec3* v, const D3DVIEWPORT8* viewport,
                          const Mat4* projection, const Mat4* view, const Mat4* world) {
    Mat4 c;
    CombineTransforms(&c, projection, view, world);
    Vec3 projected;
    Vec3TransformCoord_AVX2FMA(&projected, v, &c);
    const __m128 p = LoadVec3(&projected);
    if (viewport == nullptr) {
        StoreVec3(out, p);
        return out;
    }
    // ViewportFromClip: ((x + 1) Width) 0.5 + X, ((1 - y) Height) 0.5 + Y, z (MaxZ - MinZ)
    // + MinZ, in double.
    const ViewportMap map = MapOf(viewport);
    const __m256d pd = _mm256_cvtps_pd(p);
    const __m256d shifted =
        _mm256_add_pd(_mm256_mul_pd(pd, _mm256_setr_pd(1, -1, 1, 1)), _mm256_setr_pd(1, 1, 0, 0));
    const __m256d t = _mm256_blend_pd(shifted, pd, 0b1100);
    const __m256d scaled =
        _mm256_mul_pd(_mm256_mul_pd(t, map.size), _mm256_setr_pd(0.5, 0.5, 1, 1));
    StoreVec3d(out, _mm256_add_pd(scaled, map.offset));
    return out;
}

namespace {

// The inverse of the combined matrix (the identity when none is present), or false.
bool Unprojection(const Mat4* projection, const Mat4* view, const Mat4* world, __m256d rows[4]) {
    Mat4 c;
    if (!CombineTransforms(&c, projection, view, world)) {
        LoadRows(&c, rows);
        return true;
    }
    return InverseOf(&c, rows);
}

// One point: p = 2 (v - origin) / size - 1 on x, 1 - 2 (v - origin) / size on y, (v.z -
// MinZ) / (MaxZ - MinZ) on z, then through the inverse and divided by w.
inline void UnprojectOne(Vec3* out, const Vec3* v, const D3DVIEWPORT8* viewport,
                         const ViewportMap& map, const __m256d rows[4]) {
    __m256d p = _mm256_cvtps_pd(LoadVec3(v));
    if (viewport != nullptr) {
        const __m256d halves = _mm256_mul_pd(map.size, _mm256_setr_pd(0.5, -0.5, 1, 1));
        p = _mm256_add_pd(_mm256_div_pd(_mm256_sub_pd(p, map.offset), halves),
                          _mm256_setr_pd(-1, 1, 0, 0));
    }
    StoreVec3d(out, DivideByW(PointTimes(p, rows)));
}

}  // namespace

Vec3* Vec3Unproject_AVX2FMA(Vec3* out, const Vec3* v, const D3DVIEWPORT8* viewport,
                            const Mat4* projection, const Mat4* view, const Mat4* world) {
    __m256d rows[4];
    if (!Unprojection(projection, view, world, rows)) {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        *out = {nan, nan, nan};
        return out;
    }
    UnprojectOne(out, v, viewport, viewport != nullptr ? MapOf(viewport) : ViewportMap{}, rows);
    return out;
}

Vec3* Vec3UnprojectArray_AVX2FMA(Vec3* out, uint32_t outStride, const Vec3* v, uint32_t vStride,
                                 const D3DVIEWPORT8* viewport, const Mat4* projection,
                                 const Mat4* view, const Mat4* world, uint32_t count) {
    __m256d rows[4];
    if (!Unprojection(projection, view, world, rows)) return nullptr;
    const ViewportMap map = viewport != nullptr ? MapOf(viewport) : ViewportMap{};
    char* o = reinterpret_cast<char*>(out);
    const char* in = reinterpret_cast<const char*>(v);
    for (uint32_t i = 0; i < count; ++i)
        UnprojectOne(reinterpret_cast<Vec3*>(o + size_t{outStride} * i),
                     reinterpret_cast<const Vec3*>(in + size_t{vStride} * i), viewport, map, rows);
    return out;
}
