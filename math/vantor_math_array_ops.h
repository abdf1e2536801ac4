/* The one list of the array operations, in slot order.
   MATH_ARRAY_OP(return type, name, parameter list, argument list)
   Every array operation transforms count elements of a strided array: the output and its
   stride come first, then the input and its stride (strides in bytes), then the single
   operation's other arguments, then the count. The array dispatch table, its first-use and
   public entries, the per-set declarations and the lists that tests, benchmarks and
   vantor-mathinfo walk are generated from this file. No include guard: it is meant to be
   included with a different MATH_ARRAY_OP each time. */
MATH_ARRAY_OP(Vec4*, Vec2TransformArray,
              (Vec4 * out, uint32_t outStride, const Vec2* v, uint32_t vStride, const Mat4* m,
               uint32_t count),
              (out, outStride, v, vStride, m, count))
MATH_ARRAY_OP(Vec4*, Vec3TransformArray,
              (Vec4 * out, uint32_t outStride, const Vec3* v, uint32_t vStride, const Mat4* m,
               uint32_t count),
              (out, outStride, v, vStride, m, count))
MATH_ARRAY_OP(Vec4*, Vec4TransformArray,
              (Vec4 * out, uint32_t outStride, const Vec4* v, uint32_t vStride, const Mat4* m,
               uint32_t count),
              (out, outStride, v, vStride, m, count))
MATH_ARRAY_OP(Vec2*, Vec2TransformCoordArray,
              (Vec2 * out, uint32_t outStride, const Vec2* v, uint32_t vStride, const Mat4* m,
               uint32_t count),
              (out, outStride, v, vStride, m, count))
MATH_ARRAY_OP(Vec3*, Vec3TransformCoordArray,
              (Vec3 * out, uint32_t outStride, const Vec3* v, uint32_t vStride, const Mat4* m,
               uint32_t count),
              (out, outStride, v, vStride, m, count))
MATH_ARRAY_OP(Vec2*, Vec2TransformNormalArray,
              (Vec2 * out, uint32_t outStride, const Vec2* v, uint32_t vStride, const Mat4* m,
               uint32_t count),
              (out, outStride, v, vStride, m, count))
MATH_ARRAY_OP(Vec3*, Vec3TransformNormalArray,
              (Vec3 * out, uint32_t outStride, const Vec3* v, uint32_t vStride, const Mat4* m,
               uint32_t count),
              (out, outStride, v, vStride, m, count))
MATH_ARRAY_OP(Vec3*, Vec3ProjectArray,
              (Vec3 * out, uint32_t outStride, const Vec3* v, uint32_t vStride,
               const D3DVIEWPORT8* viewport, const Mat4* projection, const Mat4* view,
               const Mat4* world, uint32_t count),
              (out, outStride, v, vStride, viewport, projection, view, world, count))
MATH_ARRAY_OP(Vec3*, Vec3UnprojectArray,
              (Vec3 * out, uint32_t outStride, const Vec3* v, uint32_t vStride,
               const D3DVIEWPORT8* viewport, const Mat4* projection, const Mat4* view,
               const Mat4* world, uint32_t count),
              (out, outStride, v, vStride, viewport, projection, view, world, count))
