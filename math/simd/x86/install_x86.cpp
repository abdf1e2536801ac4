// The x86 tier's slots (0 to 7), applied on every processor before any other set.
#include "../../dispatch.h"
#include "../../impl.h"

namespace {

constexpr MathDispatchTable MakeX86Table() {
    MathDispatchTable t{};
    t.Vec2Transform = Vec2Transform_X86;
    t.Vec3Transform = Vec3Transform_X86;
    t.Vec4Transform = Vec4Transform_X86;
    t.Mat4Multiply = Mat4Multiply_X86;
    t.Mat4MultiplyTranspose = Mat4MultiplyTranspose_X86;
    t.Vec2TransformNormal = Vec2TransformNormal_X86;
    t.Vec3TransformNormal = Vec3TransformNormal_X86;
    t.Vec3Normalize = Vec3Normalize_X86;
    return t;
}

}  // namespace

const MathDispatchTable kMathX86 = MakeX86Table();
