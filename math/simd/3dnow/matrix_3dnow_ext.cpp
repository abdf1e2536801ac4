// Extended 3DNow! matrix operations: Mat4Inverse, Mat4RotationQuat, Mat4Transformation.
#include "set_3dnow_ext.h"

using namespace threednow;

Mat4* Mat4Inverse_3DNowExt(Mat4* out, float* determinant, const Mat4* m) {
    // Same algorithm and failure rule as the 3DNow! version; the sub-determinants come
    // from lane swaps and horizontal subtractions.
    const Rows r = LoadRows(m);
    // The six 2x2 minors come as three pairs per couple of rows: s01, s23, s45 from rows 1 and 2,
    // and c01, c23, c45 from rows 3 and 4.
    SubDeterminants d;
    MinorPairsExt(r.row[0][0], r.row[0][1], r.row[1][0], r.row[1][1], &d.s01, &d.s23, &d.s45);
    MinorPairsExt(r.row[2][0], r.row[2][1], r.row[3][0], r.row[3][1], &d.c01, &d.c23, &d.c45);
    Rows adj, inverse;
    Pair det;
    AdjugateRows(r, d, &adj, &det);
    const bool ok = FinishInverse(adj, det, determinant, &inverse);
    // On failure out is left untouched, so the null return is the only signal and the caller's old
    // matrix survives.
    if (ok) StoreRows(out, inverse);
    femms();
    return ok ? out : nullptr;
}

Mat4* Mat4RotationQuat_3DNowExt(Mat4* out, const Quat* q) {
    StoreRows(out, RotationQuatRowsExt(movq(&q->x), movq(&q->z)));
    femms();
    return out;
}

Mat4* Mat4Transformation_3DNowExt(Mat4* out, const Vec3* scalingCenter, const Quat* scalingRotation,
                                  const Vec3* scaling, const Vec3* rotationCenter,
                                  const Quat* rotation, const Vec3* translation) {
    // Same composition as the 3DNow! Mat4Transformation; only the routine that builds rotation
    // rows from a quaternion differs, chosen by the template argument.
    return TransformationWith<RotationQuatRowsExt>(out, scalingCenter, scalingRotation, scaling,
                                                   rotationCenter, rotation, translation);
}
