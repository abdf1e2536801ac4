// Portable quaternion operations. Intermediates are kept in double and every stored
// component is rounded once to single precision; sines and cosines are taken of the float
// angle and rounded to single precision before use. Compound operations call their
// building blocks through the public entries, so they use whatever set is selected.
#include <cmath>

#include "impl.h"

namespace {

constexpr double kSmallestNormal = 0x1p-126;  // 1.1754944e-38
constexpr double kInverseCutoff = 0x1p-63;    // 1.0842022e-19
constexpr double kSlerpCloseness = 0x1p-23;   // 1.1920929e-7

float F(double v) { return static_cast<float>(v); }
float Sin(float angle) { return F(std::sin(static_cast<double>(angle))); }
float Cos(float angle) { return F(std::cos(static_cast<double>(angle))); }

// Squared length of q - sign * p over all four components.
double DistanceSquared(const Quat& q, const Quat& p, double sign) {
    const double dx = double(q.x) - sign * p.x, dy = double(q.y) - sign * p.y;
    const double dz = double(q.z) - sign * p.z, dw = double(q.w) - sign * p.w;
    return dx * dx + dy * dy + dz * dz + dw * dw;
}

// Makes p lie in q's hemisphere: p is negated when it is nearer to -q than to q.
void AlignTo(const Quat& q, Quat* p) {
    if (DistanceSquared(q, *p, 1.0) > DistanceSquared(q, *p, -1.0))
        *p = Quat{-p->x, -p->y, -p->z, -p->w};
}

// The inner squad control point of q between its neighbours prev and next.
Quat SquadControl(const Quat& prev, const Quat& q, const Quat& next) {
    Quat inverse, toPrev, toNext;
    QuatInverse(&inverse, &q);
    QuatLn(&toPrev, QuatMultiply(&toPrev, &inverse, &prev));
    QuatLn(&toNext, QuatMultiply(&toNext, &inverse, &next));
    // -1/4 of the sum, one constant applied to all four components.
    Quat e = {F(-0.25 * (double(toPrev.x) + toNext.x)), F(-0.25 * (double(toPrev.y) + toNext.y)),
              F(-0.25 * (double(toPrev.z) + toNext.z)), F(-0.25 * (double(toPrev.w) + toNext.w))};
    QuatExp(&e, &e);
    Quat result;
    QuatMultiply(&result, &q, &e);
    return result;
}

}  // namespace

Quat* QuatRotationAxis_Portable(Quat* out, const Vec3* axis, float angle) {
    Vec3 n = *axis;
    Vec3Normalize(&n, &n);
    const float h = angle * 0.5f;
    const float s = Sin(h);
    *out = Quat{n.x * s, n.y * s, n.z * s, Cos(h)};
    return out;
}

Quat* QuatRotationYawPitchRoll_Portable(Quat* out, float yaw, float pitch, float roll) {
    const double cy = Cos(yaw * 0.5f), sy = Sin(yaw * 0.5f);
    const double cp = Cos(pitch * 0.5f), sp = Sin(pitch * 0.5f);
    const double cr = Cos(roll * 0.5f), sr = Sin(roll * 0.5f);
    *out = Quat{F(cy * sp * cr + sy * cp * sr), F(sy * cp * cr - cy * sp * sr),
                F(cy * cp * sr - sy * sp * cr), F(cy * cp * cr + sy * sp * sr)};
    return out;
}

Quat* QuatRotationMatrix_Portable(Quat* out, const Mat4* m) {
    const double M[3][3] = {
        {m->_11, m->_12, m->_13}, {m->_21, m->_22, m->_23}, {m->_31, m->_32, m->_33}};
    const double trace = M[0][0] + M[1][1] + M[2][2];
    if (trace > 0) {
        const double s = std::sqrt(trace + 1.0) * 0.5;
        const double f = 0.25 / s;
        *out = Quat{F((M[1][2] - M[2][1]) * f), F((M[2][0] - M[0][2]) * f),
                    F((M[0][1] - M[1][0]) * f), F(s)};
        return out;
    }
    // The largest diagonal candidate gives the best-conditioned square root; ties keep the
    // lower index.
    const float D[3] = {F(M[0][0] - M[1][1] - M[2][2]), F(M[1][1] - M[0][0] - M[2][2]),
                        F(M[2][2] - (M[0][0] + M[1][1]))};
    int i = 0;
    if (D[0] < D[1]) i = 1;
    if (D[i] < D[2]) i = 2;
    const int j = (i + 1) % 3, k = (i + 2) % 3;
    const double s = std::sqrt(double(D[i]) + 1.0) * 0.5;
    const double f = 0.25 / s;
    float v[3];
    v[i] = F(s);
    v[j] = F((M[i][j] + M[j][i]) * f);
    v[k] = F((M[i][k] + M[k][i]) * f);
    *out = Quat{v[0], v[1], v[2], F((M[j][k] - M[k][j]) * f)};
    return out;
}

void QuatToAxisAngle_Portable(const Quat* q, Vec3* axis, float* angle) {
    const double x = q->x, y = q->y, z = q->z, w = q->w;
    const double n = x * x + y * y + z * z + w * w;
    // Either output may be absent; each is computed and written only when asked for.
    if (n > kSmallestNormal) {
        if (axis != nullptr) {
            const double r = 1.0 / std::sqrt(n);
            *axis = Vec3{F(x * r), F(y * r), F(z * r)};
        }
        if (angle != nullptr) *angle = F(2.0 * std::acos(w));
    } else {
        if (axis != nullptr) *axis = Vec3{1.0f, 0.0f, 0.0f};
        if (angle != nullptr) *angle = 0.0f;
    }
}

Quat* QuatMultiply_Portable(Quat* out, const Quat* q1, const Quat* q2) {
    const double x1 = q1->x, y1 = q1->y, z1 = q1->z, w1 = q1->w;
    const double x2 = q2->x, y2 = q2->y, z2 = q2->z, w2 = q2->w;
    *out = Quat{F(w2 * x1 + x2 * w1 + y2 * z1 - z2 * y1), F(w2 * y1 - x2 * z1 + y2 * w1 + z2 * x1),
                F(w2 * z1 + x2 * y1 - y2 * x1 + z2 * w1), F(w2 * w1 - x2 * x1 - y2 * y1 - z2 * z1)};
    return out;
}

Quat* QuatNormalize_Portable(Quat* out, const Quat* q) {
    const double x = q->x, y = q->y, z = q->z, w = q->w;
    const float n = F(x * x + y * y + z * z + w * w);
    if (NearlyEqual(n, 1.0f)) {
        if (out != q) *out = *q;
    } else if (n > kSmallestNormal) {
        const double r = 1.0 / std::sqrt(double(n));
        *out = Quat{F(x * r), F(y * r), F(z * r), F(w * r)};
    } else {
        *out = Quat{0.0f, 0.0f, 0.0f, 0.0f};
    }
    return out;
}

Quat* QuatInverse_Portable(Quat* out, const Quat* q) {
    const double x = q->x, y = q->y, z = q->z, w = q->w;
    const float n = F(x * x + y * y + z * z + w * w);
    if (!(n > kInverseCutoff)) {  // also a NaN length
        *out = Quat{0.0f, 0.0f, 0.0f, 0.0f};
    } else if (NearlyEqual(n, 1.0f)) {
        *out = Quat{F(-x), F(-y), F(-z), F(w)};
    } else {
        const double r = 1.0 / n;
        *out = Quat{F(-x * r), F(-y * r), F(-z * r), F(w * r)};
    }
    return out;
}

Quat* QuatLn_Portable(Quat* out, const Quat* q) {
    const double w = q->w;
    double k = 1.0;  // w >= 1, NaN, or sin(theta) ~ 0: the vector part is copied
    if (w < 1.0) {
        const float theta = F(std::acos(w));
        const float s = Sin(theta);
        if (!NearlyEqual(s, 0.0f)) k = double(theta) / s;
    }
    *out = Quat{F(q->x * k), F(q->y * k), F(q->z * k), 0.0f};
    return out;
}

Quat* QuatExp_Portable(Quat* out, const Quat* q) {
    const double x = q->x, y = q->y, z = q->z;
    const float theta = F(std::sqrt(x * x + y * y + z * z));
    const float s = Sin(theta);
    // sin(theta) / theta tends to 1 as theta vanishes, so a vanishing angle copies the
    // vector part. Near a nonzero multiple of pi sin(theta) vanishes too, but there the
    // vector part must shrink with it: copying would give a result far from unit length.
    double k = 1.0;
    if (!(NearlyEqual(s, 0.0f) && theta < 1.0f)) k = double(s) / theta;
    *out = Quat{F(x * k), F(y * k), F(z * k), Cos(theta)};
    return out;
}

Quat* QuatSlerp_Portable(Quat* out, const Quat* q1, const Quat* q2, float t) {
    const double x1 = q1->x, y1 = q1->y, z1 = q1->z, w1 = q1->w;
    const double x2 = q2->x, y2 = q2->y, z2 = q2->z, w2 = q2->w;
    const double d = x1 * x2 + y1 * y2 + z1 * z2 + w1 * w2;
    const double sign = d < 0 ? -1.0 : 1.0;  // take the shorter arc
    const float c = F(sign * d);
    double k0 = 1.0 - t, k1 = t;  // nearly parallel: plain linear interpolation
    if (1.0 - c > kSlerpCloseness) {
        const double r = std::sqrt(1.0 - double(c) * c);
        const float theta = F(std::atan2(r, double(c)));
        const float inverse = F(1.0 / r);
        k0 = double(Sin(F((1.0 - t) * theta))) * inverse;
        k1 = double(Sin(F(double(t) * theta))) * inverse;
    }
    k1 *= sign;
    *out = Quat{F(k0 * x1 + k1 * x2), F(k0 * y1 + k1 * y2), F(k0 * z1 + k1 * z2),
                F(k0 * w1 + k1 * w2)};
    return out;
}

Quat* QuatSquad_Portable(Quat* out, const Quat* q1, const Quat* a, const Quat* b, const Quat* c,
                         float t) {
    Quat outer, inner;
    QuatSlerp(&outer, q1, c, t);
    QuatSlerp(&inner, a, b, t);
    return QuatSlerp(out, &outer, &inner, F(2.0 * t * (1.0 - t)));
}

void QuatSquadSetup_Portable(Quat* aOut, Quat* bOut, Quat* cOut, const Quat* q0, const Quat* q1,
                             const Quat* q2, const Quat* q3) {
    // Copies first: any output may be any input.
    Quat p0 = *q0, p1 = *q1, p2 = *q2, p3 = *q3;
    AlignTo(p1, &p0);
    AlignTo(p1, &p2);
    AlignTo(p2, &p3);
    const Quat a = SquadControl(p0, p1, p2);
    const Quat b = SquadControl(p1, p2, p3);
    *aOut = a;
    *bOut = b;
    *cOut = p2;
}

Quat* QuatBarycentric_Portable(Quat* out, const Quat* q1, const Quat* q2, const Quat* q3, float f,
                               float g) {
    const float s = f + g;
    if (NearlyEqual(s, 0.0f)) {
        if (out != q1) *out = *q1;
        return out;
    }
    Quat toQ2, toQ3;
    QuatSlerp(&toQ2, q1, q2, s);
    QuatSlerp(&toQ3, q1, q3, s);
    return QuatSlerp(out, &toQ2, &toQ3, g / s);
}
