// Portable array operations: the single operation's portable form called per element, so
// each element's result is that form's to the bit. Project and Unproject combine (and
// invert) the matrices once per call, as the single operation does per call.
#include <cstddef>
#include <type_traits>

#include "array_impl.h"
#include "impl.h"

namespace {

template <typename T>
T* At(T* base, uint32_t stride, uint32_t i) {
    using Byte = std::conditional_t<std::is_const_v<T>, const char, char>;
    return reinterpret_cast<T*>(reinterpret_cast<Byte*>(base) + size_t{stride} * i);
}

// Each element through one single-element implementation.
template <typename Out, typename In>
Out* PerElement(Out* (*op)(Out*, const In*, const Mat4*), Out* out, uint32_t outStride, const In* v,
                uint32_t vStride, const Mat4* m, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) op(At(out, outStride, i), At(v, vStride, i), m);
    return out;
}

}  // namespace

Vec4* Vec2TransformArray_Portable(Vec4* out, uint32_t outStride, const Vec2* v, uint32_t vStride,
                                  const Mat4* m, uint32_t count) {
    return PerElement(Vec2Transform_Portable, out, outStride, v, vStride, m, count);
}
Vec4* Vec3TransformArray_Portable(Vec4* out, uint32_t outStride, const Vec3* v, uint32_t vStride,
                                  const Mat4* m, uint32_t count) {
    return PerElement(Vec3Transform_Portable, out, outStride, v, vStride, m, count);
}
Vec4* Vec4TransformArray_Portable(Vec4* out, uint32_t outStride, const Vec4* v, uint32_t vStride,
                                  const Mat4* m, uint32_t count) {
    return PerElement(Vec4Transform_Portable, out, outStride, v, vStride, m, count);
}
Vec2* Vec2TransformCoordArray_Portable(Vec2* out, uint32_t outStride, const Vec2* v,
                                       uint32_t vStride, const Mat4* m, uint32_t count) {
    return PerElement(Vec2TransformCoord_Portable, out, outStride, v, vStride, m, count);
}
Vec3* Vec3TransformCoordArray_Portable(Vec3* out, uint32_t outStride, const Vec3* v,
                                       uint32_t vStride, const Mat4* m, uint32_t count) {
    return PerElement(Vec3TransformCoord_Portable, out, outStride, v, vStride, m, count);
}
Vec2* Vec2TransformNormalArray_Portable(Vec2* out, uint32_t outStride, const Vec2* v,
                                        uint32_t vStride, const Mat4* m, uint32_t count) {
    return PerElement(Vec2TransformNormal_Portable, out, outStride, v, vStride, m, count);
}
Vec3* Vec3TransformNormalArray_Portable(Vec3* out, uint32_t outStride, const Vec3* v,
                                        uint32_t vStride, const Mat4* m, uint32_t count) {
    return PerElement(Vec3TransformNormal_Portable, out, outStride, v, vStride, m, count);
}

// Vec3Project_Portable per element, the matrices combined once: the same combined matrix,
// the same selected Vec3TransformCoord, the same viewport arithmetic.
Vec3* Vec3ProjectArray_Portable(Vec3* out, uint32_t outStride, const Vec3* v, uint32_t vStride,
                                const D3DVIEWPORT8* viewport, const Mat4* projection,
                                const Mat4* view, const Mat4* world, uint32_t count) {
    Mat4 c;
    CombineTransforms(&c, projection, view, world);
    for (uint32_t i = 0; i < count; ++i) {
        Vec3* o = At(out, outStride, i);
        Vec3 p;
        Vec3TransformCoord(&p, At(v, vStride, i), &c);
        *o = viewport == nullptr ? p : ViewportFromClip(p, *viewport);
    }
    return out;
}

// Vec3Unproject_Portable per element, the combined matrix inverted once. Where it cannot be
// inverted the single operation writes NaNs; the array fails as a whole instead, before
// anything is written.
Vec3* Vec3UnprojectArray_Portable(Vec3* out, uint32_t outStride, const Vec3* v, uint32_t vStride,
                                  const D3DVIEWPORT8* viewport, const Mat4* projection,
                                  const Mat4* view, const Mat4* world, uint32_t count) {
    Mat4 c;
    if (CombineTransforms(&c, projection, view, world) && Mat4Inverse(&c, nullptr, &c) == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        const Vec3* in = At(v, vStride, i);
        const Vec3 p = viewport == nullptr ? *in : ClipFromViewport(*in, *viewport);
        Vec3TransformCoord(At(out, outStride, i), &p, &c);
    }
    return out;
}
