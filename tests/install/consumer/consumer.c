/* A user's program built against the installed library: includes the header as users do,
   checks that the library is the header's version, selects, and calls through the table.
   Prints one line and exits 0 when all is well. */
#include <stdio.h>
#include <vantor_math.h>

int main(void) {
    const Mat4 a = {1, 2, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const Mat4 b = {1, 0, 0, 0, 3, 1, 0, 0, 0, 0, 2, 0, 5, 0, 0, 1};
    const Vec3 v = {3, 4, 0};
    Mat4 product;
    Vec3 unit;
    if (MathLibraryVersion() != VANTOR_MATH_VERSION) {
        fprintf(stderr, "consumer: header version %d, library version %u\n", VANTOR_MATH_VERSION,
                (unsigned)MathLibraryVersion());
        return 1;
    }
    const uint32_t state = SelectMathImplementations(1);
    if (state > MATH_SELECTION_AVX2_FMA) {
        fprintf(stderr, "consumer: selection state %u\n", (unsigned)state);
        return 1;
    }
    if (Mat4Multiply(&product, &a, &b) != &product || product._11 != 7 || product._41 != 5) {
        fprintf(stderr, "consumer: Mat4Multiply gave a wrong result\n");
        return 1;
    }
    Vec3Normalize(&unit, &v);
    if (unit.x < 0.59999f || unit.x > 0.60001f || unit.y < 0.79999f || unit.y > 0.80001f) {
        fprintf(stderr, "consumer: Vec3Normalize gave %g %g\n", unit.x, unit.y);
        return 1;
    }
    /* Inline operations: sqrtf comes from the math library the package names. */
    if (Vec3Length(&v) != 5.0f) {
        fprintf(stderr, "consumer: Vec3Length gave %g\n", Vec3Length(&v));
        return 1;
    }
    {
        const Vec3 x = {1, 0, 0}, y = {0, 1, 0};
        Vec3 z;
        Mat4 identity;
        Vec3Cross(&z, &x, &y);
        Mat4Identity(&identity);
        Mat4Multiply(&product, &identity, &b);
        if (z.z != 1.0f || Vec3Dot(&z, &v) != 0.0f || product._21 != 3 ||
            !Mat4IsIdentity(&identity)) {
            fprintf(stderr, "consumer: the inline operations gave wrong results\n");
            return 1;
        }
    }
    printf("vantor-math consumer: ok (version %d.%d.%d, state %u)\n", VANTOR_MATH_VERSION_MAJOR,
           VANTOR_MATH_VERSION_MINOR, VANTOR_MATH_VERSION_PATCH, (unsigned)state);
    return 0;
}
