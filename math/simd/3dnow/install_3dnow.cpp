// The 3DNow! set (all 57 slots, generated from the one list) and its extended refinement
// (5 slots). Whether the processor takes them is decided with the other sets (dispatch.cpp).
#include "../../dispatch.h"
#include "../../impl.h"

const MathDispatchTable kMath3DNow = {
#define MATH_OP(ret, name, params, args) .name = name##_3DNow,
#include "../../vantor_math_ops.h"
#undef MATH_OP
};

namespace {

constexpr MathDispatchTable Make3DNowExtTable() {
    MathDispatchTable t{};
    t.Vec3Unproject = Vec3Unproject_3DNowExt;
    t.Mat4Inverse = Mat4Inverse_3DNowExt;
    t.QuatRotationMatrix = QuatRotationMatrix_3DNowExt;
    t.Mat4RotationQuat = Mat4RotationQuat_3DNowExt;
    t.Mat4Transformation = Mat4Transformation_3DNowExt;
    return t;
}

}  // namespace

const MathDispatchTable kMath3DNowExt = Make3DNowExtTable();
