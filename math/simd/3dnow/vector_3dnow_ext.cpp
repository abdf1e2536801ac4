// Extended 3DNow! Vec3Unproject: the 3DNow! version with the extended inverse.
#include "set_3dnow_ext.h"

using namespace threednow;

Vec3* Vec3Unproject_3DNowExt(Vec3* out, const Vec3* v, const D3DVIEWPORT8* viewport,
                             const Mat4* projection, const Mat4* view, const Mat4* world) {
    return UnprojectWith<InvertRowsExt>(out, v, viewport, projection, view, world);
}
