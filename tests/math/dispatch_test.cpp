// The dispatcher's generated parts: slot names and the set seam.
#include "math_test_support.h"

TEST(DispatchTable, SlotOrderFollowsTheList) {
    EXPECT_STREQ(MathSlotName(0), "Vec2Transform");
    EXPECT_STREQ(MathSlotName(MathSlot_Mat4Multiply), "Mat4Multiply");
    EXPECT_EQ(MathSlot_Mat4RotationX, 30);
    EXPECT_EQ(MathSlot_QuatExp, 56);
}
