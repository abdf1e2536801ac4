// The SSE2 set's slots (selection state 2): 34 operations. The slots it shares with the
// SSE set hold the SSE implementations themselves, except QuatRotationYawPitchRoll, which
// runs on the SSE2 sine-cosine kernel; the rotations about X and Y are its own;
// QuatInverse is not filled and stays portable.
#include "../sse/install_sse.h"

namespace {

constexpr MathDispatchTable MakeSSE2Table() {
    MathDispatchTable t = MakeSSETable();
    t.QuatRotationYawPitchRoll = QuatRotationYawPitchRoll_SSE2;
    t.Mat4RotationX = Mat4RotationX_SSE2;
    t.Mat4RotationY = Mat4RotationY_SSE2;
    t.QuatInverse = nullptr;
    return t;
}

}  // namespace

const MathDispatchTable kMathSSE2 = MakeSSE2Table();
