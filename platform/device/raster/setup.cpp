// Triangle setup: projection to the screen, snapping to the sub-pixel grid, facing and
// culling, the edges of the top-left fill rule and the planes of the interpolated values.
#include <algorithm>
#include <cmath>

#include "pipeline.h"

namespace raster {

namespace {

// Floor and ceiling of a / b for b > 0.
inline int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
inline int64_t CeilDiv(int64_t a, int64_t b) { return -FloorDiv(-a, b); }

struct Projected {
    int64_t x, y;  // snapped, in 1/kSubOne pixel
    double z, q;   // z / w and 1 / w
    double c[4];   // colour / w
};

bool Project(const ClipVertex& v, const Viewport& vp, Projected* p) {
    if (!(v.w > 0.0f)) return false;
    const double q = 1.0 / double(v.w);
    // Pixel (i, j) is sampled at (i, j); y grows downwards.
    const double sx = (double(v.x) * q + 1.0) * 0.5 * vp.width;
    const double sy = (1.0 - double(v.y) * q) * 0.5 * vp.height;
    if (!std::isfinite(sx) || !std::isfinite(sy)) return false;
    p->x = std::llround(sx * double(kSubOne));
    p->y = std::llround(sy * double(kSubOne));
    p->z = double(v.z) * q;
    p->q = q;
    for (int i = 0; i < 4; ++i) p->c[i] = double(v.c[i]) * q;
    return true;
}

// Gradients of the plane through values a0, a1, a2 at the three vertices (pixels relative
// to vertex 0; area is twice the signed area in square pixels).
inline void Gradient(double a0, double a1, double a2, double x1, double y1, double x2, double y2,
                     double area, double* dadx, double* dady) {
    *dadx = ((a1 - a0) * y2 - (a2 - a0) * y1) / area;
    *dady = ((a2 - a0) * x1 - (a1 - a0) * x2) / area;
}

}  // namespace

bool SetupTriangle(const ClipVertex& a, const ClipVertex& b, const ClipVertex& c,
                   const Viewport& viewport, Triangle* out) {
    Projected v[3];
    if (!Project(a, viewport, &v[0]) || !Project(b, viewport, &v[1]) ||
        !Project(c, viewport, &v[2]))
        return false;

    // Twice the signed area: positive when the vertices run clockwise on the screen (y down).
    int64_t area = (v[1].x - v[0].x) * (v[2].y - v[0].y) - (v[1].y - v[0].y) * (v[2].x - v[0].x);
    if (area == 0) return false;
    if ((viewport.cullMode == 3 && area < 0) || (viewport.cullMode == 2 && area > 0)) return false;
    if (area < 0) {
        // Scan every triangle clockwise, so that inside means all edge values positive.
        Projected t = v[1];
        v[1] = v[2], v[2] = t;
        area = -area;
    }

    const int64_t minX = std::min(v[0].x, std::min(v[1].x, v[2].x));
    const int64_t maxX = std::max(v[0].x, std::max(v[1].x, v[2].x));
    const int64_t minY = std::min(v[0].y, std::min(v[1].y, v[2].y));
    const int64_t maxY = std::max(v[0].y, std::max(v[1].y, v[2].y));
    if (FloorDiv(maxX, kSubOne) < 0 || CeilDiv(minX, kSubOne) >= viewport.clipWidth) return false;
    const int64_t yMin = std::max<int64_t>(CeilDiv(minY, kSubOne), 0);
    const int64_t yMax = std::min<int64_t>(FloorDiv(maxY, kSubOne), viewport.clipHeight - 1);
    if (yMin > yMax) return false;
    out->yMin = int(yMin);
    out->yMax = int(yMax);
    out->xMin = int(std::max<int64_t>(CeilDiv(minX, kSubOne), 0));
    out->xMax = int(std::min<int64_t>(FloorDiv(maxX, kSubOne), viewport.clipWidth - 1));
    out->xLimit = viewport.clipWidth - 1;

    // Edge i runs from v[i] to v[i + 1]; its value at sample p is
    //   E(p) = dx (p.y - a.y) - dy (p.x - a.x),
    // positive inside. A sample exactly on an edge belongs to the triangle only when the edge
    // is a top edge (horizontal, interior below) or a left edge (interior to its right): the
    // bias of -1 on the other edges turns E >= 0 into E > 0 there.
    for (int i = 0; i < 3; ++i) {
        const Projected& s = v[i];
        const Projected& e = v[i == 2 ? 0 : i + 1];
        const int64_t dx = e.x - s.x, dy = e.y - s.y;
        const bool topLeft = dy < 0 || (dy == 0 && dx > 0);
        const int64_t k = dx * (yMin * kSubOne - s.y) + dy * s.x + (topLeft ? 0 : -1);
        const int64_t stepK = dx * kSubOne;
        EdgeWalk& w = out->edge[i];
        if (dy == 0) {
            w.kind = 2;
            w.k = k;
            w.stepK = stepK;
            continue;
        }
        // Along a row, E at column i is K - dy kSubOne i. With D = |dy| kSubOne a right edge
        // (dy > 0) admits i <= floor(K / D) and a left edge (dy < 0) admits i >= -floor(K / D).
        w.kind = dy < 0 ? 0 : 1;
        w.d = (dy < 0 ? -dy : dy) * kSubOne;
        w.q = FloorDiv(k, w.d);
        w.r = k - w.q * w.d;
        w.stepQ = FloorDiv(stepK, w.d);
        w.stepR = stepK - w.stepQ * w.d;
    }

    // Planes of the interpolated values from the snapped positions, so that each value is met
    // exactly at its vertex.
    const double x0 = double(v[0].x) / kSubOne, y0 = double(v[0].y) / kSubOne;
    const double x1 = double(v[1].x) / kSubOne - x0, y1 = double(v[1].y) / kSubOne - y0;
    const double x2 = double(v[2].x) / kSubOne - x0, y2 = double(v[2].y) / kSubOne - y0;
    const double fa = double(area) / double(kSubOne * kSubOne);
    out->x0 = x0;
    out->y0 = y0;
    out->z = v[0].z;
    Gradient(v[0].z, v[1].z, v[2].z, x1, y1, x2, y2, fa, &out->dzdx, &out->dzdy);
    out->q = v[0].q;
    Gradient(v[0].q, v[1].q, v[2].q, x1, y1, x2, y2, fa, &out->dqdx, &out->dqdy);
    for (int i = 0; i < 4; ++i) {
        out->c[i] = v[0].c[i];
        Gradient(v[0].c[i], v[1].c[i], v[2].c[i], x1, y1, x2, y2, fa, &out->dcdx[i], &out->dcdy[i]);
    }
    return true;
}

}  // namespace raster
