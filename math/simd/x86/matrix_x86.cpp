// The x86 tier's matrix products: sums in double, each element rounded once, and in-place
// use made safe without a full temporary where the shape of the aliasing allows it.
#include <cstring>

#include "../../impl.h"

namespace {

struct Elems {
    float e[16];  // row by row
};

Elems Load(const Mat4* m) {
    Elems r;
    std::memcpy(r.e, m, sizeof r.e);
    return r;
}

// Row r (or column c) of a matrix held as 16 floats.
struct Quad {
    double v[4];
};
Quad Row(const float* e, int r) { return {{e[4 * r], e[4 * r + 1], e[4 * r + 2], e[4 * r + 3]}}; }
Quad Column(const float* e, int c) { return {{e[c], e[4 + c], e[8 + c], e[12 + c]}}; }
Quad RowOf(const Mat4* m, int r) {
    float row[4];
    std::memcpy(row, reinterpret_cast<const unsigned char*>(m) + 16 * r, sizeof row);
    return Row(row, 0);
}
Quad ColumnOf(const Mat4* m, int c) {
    const unsigned char* base = reinterpret_cast<const unsigned char*>(m) + 4 * c;
    float col[4];
    for (int r = 0; r < 4; ++r) std::memcpy(&col[r], base + 16 * r, sizeof(float));
    return {{col[0], col[1], col[2], col[3]}};
}

float Dot(const Quad& a, const Quad& b) {
    return static_cast<float>((a.v[0] * b.v[0] + a.v[1] * b.v[1]) +
                              (a.v[2] * b.v[2] + a.v[3] * b.v[3]));
}

void Put(Mat4* m, int r, int c, float value) {
    std::memcpy(reinterpret_cast<unsigned char*>(m) + 16 * r + 4 * c, &value, sizeof value);
}

// out = a x b row by row: each row of a is read whole before that row of out is written,
// so out may be a. b must not be out (its elements are taken up front).
void MultiplyByRows(Mat4* out, const Mat4* a, const Mat4* b) {
    const Elems B = Load(b);
    for (int r = 0; r < 4; ++r) {
        const Quad row = RowOf(a, r);
        float result[4];
        for (int c = 0; c < 4; ++c) result[c] = Dot(row, Column(B.e, c));
        std::memcpy(reinterpret_cast<unsigned char*>(out) + 16 * r, result, sizeof result);
    }
}

// out = a x b column by column: each column of b is read whole before that column of out
// is written, so out may be b. a must not be out (its elements are taken up front).
void MultiplyByColumns(Mat4* out, const Mat4* a, const Mat4* b) {
    const Elems A = Load(a);
    for (int c = 0; c < 4; ++c) {
        const Quad column = ColumnOf(b, c);
        for (int r = 0; r < 4; ++r) Put(out, r, c, Dot(Row(A.e, r), column));
    }
}

}  // namespace

Mat4* Mat4Multiply_X86(Mat4* out, const Mat4* a, const Mat4* b) {
    if (out == b && out != a) {
        MultiplyByColumns(out, a, b);
    } else if (out == a && out == b) {
        const Mat4 copy = *b;
        MultiplyByRows(out, a, &copy);
    } else {
        MultiplyByRows(out, a, b);
    }
    return out;
}

Mat4* Mat4MultiplyTranspose_X86(Mat4* out, const Mat4* a, const Mat4* b) {
    // The transpose scatters every row of the product over all rows of out: a temporary
    // whenever out is an input.
    Mat4 temp;
    Mat4* target = out == a || out == b ? &temp : out;
    const Elems A = Load(a), B = Load(b);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) Put(target, c, r, Dot(Row(A.e, r), Column(B.e, c)));
    if (target != out) *out = temp;
    return out;
}
