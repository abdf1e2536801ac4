// Array operations of the NEON set (ARM64, where every processor has NEON). The set is
// selected at first use on ARM64 unless the registry switch keeps the portable forms; a slot
// it does not fill keeps its portable form.
//
// On ARM64 the single operations are the portable ones, which sum in double precision and
// round each component once. These forms do the same arithmetic, one element per step, two
// result components per register: the matrix rows are widened to double once per call,
// each element's components are widened and multiplied by the rows (each product of two
// floats is exact in double), and the products are added to a zero sum in the portable
// order, 0 + x R1 + y R2 + z R3 + R4 (the leading zero makes an all negative-zero sum
// positive, as the portable loop's does). So every element is bit for bit the single
// operation's result. Each element's bytes are read exactly (no load past its last float)
// and all of them before its result is stored, so arrays may end at a page edge and the
// output may be the input with the same stride. Project and Unproject stay portable.
#include <arm_neon.h>

#include <cstddef>
#include <cstring>

#include "math/array_impl.h"
#include "math/dispatch.h"

namespace {

// The matrix in double: row r's columns 1-2 in p[r][0], columns 3-4 in p[r][1].
struct Rows {
    float64x2_t p[4][2];
    explicit Rows(const Mat4* m) {
        float f[16];
        std::memcpy(f, m, sizeof f);
        for (int r = 0; r < 4; ++r) {
            const float32x4_t row = vld1q_f32(f + 4 * r);
            p[r][0] = vcvt_f64_f32(vget_low_f32(row));
            p[r][1] = vcvt_high_f64_f32(row);
        }
    }
};

// One element's input components in double: xy (lanes x, y), zw (lanes z, w; w is read only
// for a Vec4).
template <int kIn>
struct Input {
    float64x2_t xy, zw;
    explicit Input(const char* p) {
        const float* f = reinterpret_cast<const float*>(p);
        if constexpr (kIn == 4) {
            const float32x4_t e = vld1q_f32(f);
            xy = vcvt_f64_f32(vget_low_f32(e));
            zw = vcvt_high_f64_f32(e);
        } else {
            xy = vcvt_f64_f32(vld1_f32(f));
            zw = kIn == 3 ? vdupq_n_f64(static_cast<double>(f[2])) : vdupq_n_f64(0.0);
        }
    }
};

// Columns 2h+1 and 2h+2 of v x m in the portable order: ((0 + x R1) + y R2) + z R3, then
// + R4 for a point (homogeneous 1: the single operation's 1 * R4 is R4 exactly) or + w R4
// for a Vec4.
enum class Kind { kPoint, kVec4, kDirection };
template <int kIn, Kind kind>
inline float64x2_t Columns(const Input<kIn>& v, const Rows& m, int h) {
    float64x2_t s = vaddq_f64(vdupq_n_f64(0.0), vmulq_laneq_f64(m.p[0][h], v.xy, 0));
    s = vaddq_f64(s, vmulq_laneq_f64(m.p[1][h], v.xy, 1));
    if constexpr (kIn >= 3) s = vaddq_f64(s, vmulq_laneq_f64(m.p[2][h], v.zw, 0));
    if constexpr (kind == Kind::kPoint) s = vaddq_f64(s, m.p[3][h]);
    if constexpr (kind == Kind::kVec4) s = vaddq_f64(s, vmulq_laneq_f64(m.p[3][h], v.zw, 1));
    return s;
}

// Each element through kernel(input bytes, output bytes).
template <typename Out, typename In, typename Kernel>
Out* Run(Out* out, uint32_t outStride, const In* v, uint32_t vStride, uint32_t count,
         Kernel kernel) {
    const char* src = reinterpret_cast<const char*>(v);
    char* dst = reinterpret_cast<char*>(out);
    for (uint32_t i = 0; i < count; ++i, src += vStride, dst += outStride) kernel(src, dst);
    return out;
}

// (x, y[, z], 1) x m, all four components rounded once.
template <int kIn>
inline void Point(const char* src, char* dst, const Rows& m) {
    const Input<kIn> v(src);
    const float64x2_t lo = Columns<kIn, Kind::kPoint>(v, m, 0);
    const float64x2_t hi = Columns<kIn, Kind::kPoint>(v, m, 1);
    vst1q_f32(reinterpret_cast<float*>(dst), vcvt_high_f32_f64(vcvt_f32_f64(lo), hi));
}

// The point's components rounded to float; where w (rounded) is not within 2^-23 of 1 (the
// NearlyEqual test, its difference taken in double), each rounded component times 1 / w in
// double, rounded again.
template <int kIn>
inline void Coord(const char* src, char* dst, const Rows& m) {
    const Input<kIn> v(src);
    float32x2_t xy = vcvt_f32_f64(Columns<kIn, Kind::kPoint>(v, m, 0));
    const float32x2_t zw = vcvt_f32_f64(Columns<kIn, Kind::kPoint>(v, m, 1));
    float z = vget_lane_f32(zw, 0);
    const float w = vget_lane_f32(zw, 1);
    const double d = static_cast<double>(w) - 1.0;
    if (!(d >= -1.1920929e-7 && d <= 1.1920929e-7)) {
        const double inv = 1.0 / static_cast<double>(w);
        xy = vcvt_f32_f64(vmulq_n_f64(vcvt_f64_f32(xy), inv));
        z = static_cast<float>(static_cast<double>(z) * inv);
    }
    float* f = reinterpret_cast<float*>(dst);
    vst1_f32(f, xy);
    if constexpr (kIn == 3) std::memcpy(f + 2, &z, sizeof z);
}

// (x, y[, z], 0) x m over the upper-left block.
template <int kIn>
inline void Normal(const char* src, char* dst, const Rows& m) {
    const Input<kIn> v(src);
    float* f = reinterpret_cast<float*>(dst);
    vst1_f32(f, vcvt_f32_f64(Columns<kIn, Kind::kDirection>(v, m, 0)));
    if constexpr (kIn == 3) {
        const float z =
            static_cast<float>(vgetq_lane_f64(Columns<kIn, Kind::kDirection>(v, m, 1), 0));
        std::memcpy(f + 2, &z, sizeof z);
    }
}

}  // namespace

Vec4* Vec2TransformArray_NEON(Vec4* out, uint32_t outStride, const Vec2* v, uint32_t vStride,
                              const Mat4* m, uint32_t count) {
    const Rows r(m);
    return Run(out, outStride, v, vStride, count,
               [&r](const char* s, char* d) { Point<2>(s, d, r); });
}

Vec4* Vec3TransformArray_NEON(Vec4* out, uint32_t outStride, const Vec3* v, uint32_t vStride,
                              const Mat4* m, uint32_t count) {
    const Rows r(m);
    return Run(out, outStride, v, vStride, count,
               [&r](const char* s, char* d) { Point<3>(s, d, r); });
}

// ((0 + x R1) + y R2) + z R3) + w R4, as Vec4Transform_Portable.
Vec4* Vec4TransformArray_NEON(Vec4* out, uint32_t outStride, const Vec4* v, uint32_t vStride,
                              const Mat4* m, uint32_t count) {
    const Rows r(m);
    return Run(out, outStride, v, vStride, count, [&r](const char* s, char* d) {
        const Input<4> e(s);
        const float64x2_t lo = Columns<4, Kind::kVec4>(e, r, 0);
        const float64x2_t hi = Columns<4, Kind::kVec4>(e, r, 1);
        vst1q_f32(reinterpret_cast<float*>(d), vcvt_high_f32_f64(vcvt_f32_f64(lo), hi));
    });
}

Vec2* Vec2TransformCoordArray_NEON(Vec2* out, uint32_t outStride, const Vec2* v, uint32_t vStride,
                                   const Mat4* m, uint32_t count) {
    const Rows r(m);
    return Run(out, outStride, v, vStride, count,
               [&r](const char* s, char* d) { Coord<2>(s, d, r); });
}

Vec3* Vec3TransformCoordArray_NEON(Vec3* out, uint32_t outStride, const Vec3* v, uint32_t vStride,
                                   const Mat4* m, uint32_t count) {
    const Rows r(m);
    return Run(out, outStride, v, vStride, count,
               [&r](const char* s, char* d) { Coord<3>(s, d, r); });
}

Vec2* Vec2TransformNormalArray_NEON(Vec2* out, uint32_t outStride, const Vec2* v, uint32_t vStride,
                                    const Mat4* m, uint32_t count) {
    const Rows r(m);
    return Run(out, outStride, v, vStride, count,
               [&r](const char* s, char* d) { Normal<2>(s, d, r); });
}

Vec3* Vec3TransformNormalArray_NEON(Vec3* out, uint32_t outStride, const Vec3* v, uint32_t vStride,
                                    const Mat4* m, uint32_t count) {
    const Rows r(m);
    return Run(out, outStride, v, vStride, count,
               [&r](const char* s, char* d) { Normal<3>(s, d, r); });
}

namespace {

constexpr MathArrayDispatchTable MakeNEONArrayTable() {
    MathArrayDispatchTable t{};
    t.Vec2TransformArray = Vec2TransformArray_NEON;
    t.Vec3TransformArray = Vec3TransformArray_NEON;
    t.Vec4TransformArray = Vec4TransformArray_NEON;
    t.Vec2TransformCoordArray = Vec2TransformCoordArray_NEON;
    t.Vec3TransformCoordArray = Vec3TransformCoordArray_NEON;
    t.Vec2TransformNormalArray = Vec2TransformNormalArray_NEON;
    t.Vec3TransformNormalArray = Vec3TransformNormalArray_NEON;
    return t;
}

}  // namespace

const MathArrayDispatchTable kMathArrayNEON = MakeNEONArrayTable();
