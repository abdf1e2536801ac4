// Clipping in homogeneous space against the view volume 0 <= z <= w, with x and y held
// within the guard band (|x|, |y| <= G w). New vertices interpolate every component,
// colour included, linearly in clip space, which is what keeps them perspective-correct.
#include <cmath>

#include "pipeline.h"

namespace raster {

namespace {

// Signed distance of v to clip plane `plane` (one outcode bit): >= 0 inside.
inline float Distance(const ClipVertex& v, uint32_t plane) {
    switch (plane) {
        case kClipNear: return v.z;
        case kClipFar: return v.w - v.z;
        case kClipLeft: return v.x + kGuardBand * v.w;
        case kClipRight: return kGuardBand * v.w - v.x;
        case kClipBottom: return v.y + kGuardBand * v.w;
        default: return kGuardBand * v.w - v.y;
    }
}

// The point where segment inside -> outside crosses the plane. Always interpolating from
// the inside end makes an edge shared by two triangles split at the very same point in both,
// so that no gap or double pixel opens along it. The clipped coordinate is set exactly on
// the plane.
ClipVertex Intersect(const ClipVertex& in, float dIn, const ClipVertex& out, float dOut,
                     uint32_t plane) {
    const float t = dIn / (dIn - dOut);
    ClipVertex v;
    v.x = in.x + t * (out.x - in.x);
    v.y = in.y + t * (out.y - in.y);
    v.z = in.z + t * (out.z - in.z);
    v.w = in.w + t * (out.w - in.w);
    for (int i = 0; i < 4; ++i) v.c[i] = in.c[i] + t * (out.c[i] - in.c[i]);
    switch (plane) {
        case kClipNear: v.z = 0.0f; break;
        case kClipFar: v.z = v.w; break;
        case kClipLeft: v.x = -kGuardBand * v.w; break;
        case kClipRight: v.x = kGuardBand * v.w; break;
        case kClipBottom: v.y = -kGuardBand * v.w; break;
        default: v.y = kGuardBand * v.w; break;
    }
    return v;
}

}  // namespace

uint32_t ClipCodes(const ClipVertex& v) {
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z) || !std::isfinite(v.w))
        return kClipBad;
    uint32_t codes = 0;
    for (uint32_t plane = kClipNear; plane <= kClipTop; plane <<= 1)
        if (Distance(v, plane) < 0.0f) codes |= plane;
    return codes;
}

int ClipTriangle(const ClipVertex& a, const ClipVertex& b, const ClipVertex& c, uint32_t planes,
                 ClipVertex* out) {
    if (planes & kClipBad) return 0;
    ClipVertex buffer[2][kMaxClipVertices];
    ClipVertex* src = buffer[0];
    ClipVertex* dst = buffer[1];
    src[0] = a, src[1] = b, src[2] = c;
    int count = 3;
    for (uint32_t plane = kClipNear; plane <= kClipTop; plane <<= 1) {
        if (!(planes & plane)) continue;
        int n = 0;
        for (int i = 0; i < count; ++i) {
            const ClipVertex& p = src[i];
            const ClipVertex& q = src[i + 1 == count ? 0 : i + 1];
            const float dp = Distance(p, plane), dq = Distance(q, plane);
            const bool pIn = dp >= 0.0f, qIn = dq >= 0.0f;
            if (pIn) dst[n++] = p;
            if (pIn != qIn)
                dst[n++] = pIn ? Intersect(p, dp, q, dq, plane) : Intersect(q, dq, p, dp, plane);
        }
        count = n;
        if (count < 3) return 0;
        ClipVertex* t = src;
        src = dst, dst = t;
    }
    for (int i = 0; i < count; ++i) out[i] = src[i];
    return count;
}

}  // namespace raster
