/* The one list of the 57 dispatched operations, in slot order.
   MATH_OP(return type, name, parameter list, argument list)
   Everything that must cover every slot (the dispatch table, the public
   entries, the first-use entries, the per-set declarations, test and
   benchmark lists) is generated from this file. No include guard: it is
   meant to be included with a different MATH_OP each time. */
MATH_OP(Vec4*, Vec2Transform, (Vec4 * out, const Vec2* v, const Mat4* m), (out, v, m))
MATH_OP(Vec4*, Vec3Transform, (Vec4 * out, const Vec3* v, const Mat4* m), (out, v, m))
MATH_OP(Vec4*, Vec4Transform, (Vec4 * out, const Vec4* v, const Mat4* m), (out, v, m))
MATH_OP(Mat4*, Mat4Multiply, (Mat4 * out, const Mat4* a, const Mat4* b), (out, a, b))
MATH_OP(Mat4*, Mat4MultiplyTranspose, (Mat4 * out, const Mat4* a, const Mat4* b), (out, a, b))
MATH_OP(Vec2*, Vec2TransformNormal, (Vec2 * out, const Vec2* v, const Mat4* m), (out, v, m))
MATH_OP(Vec3*, Vec3TransformNormal, (Vec3 * out, const Vec3* v, const Mat4* m), (out, v, m))
MATH_OP(Vec3*, Vec3Normalize, (Vec3 * out, const Vec3* v), (out, v))
MATH_OP(Vec4*, Vec4Normalize, (Vec4 * out, const Vec4* v), (out, v))
MATH_OP(Vec2*, Vec2TransformCoord, (Vec2 * out, const Vec2* v, const Mat4* m), (out, v, m))
MATH_OP(Vec3*, Vec3TransformCoord, (Vec3 * out, const Vec3* v, const Mat4* m), (out, v, m))
MATH_OP(float, Mat4Determinant, (const Mat4* m), (m))
MATH_OP(Plane*, PlaneFromPointNormal, (Plane * out, const Vec3* point, const Vec3* normal),
        (out, point, normal))
MATH_OP(Plane*, PlaneFromPoints, (Plane * out, const Vec3* v1, const Vec3* v2, const Vec3* v3),
        (out, v1, v2, v3))
MATH_OP(Vec3*, Vec3Project,
        (Vec3 * out, const Vec3* v, const D3DVIEWPORT8* viewport, const Mat4* projection,
         const Mat4* view, const Mat4* world),
        (out, v, viewport, projection, view, world))
MATH_OP(Vec3*, Vec3Unproject,
        (Vec3 * out, const Vec3* v, const D3DVIEWPORT8* viewport, const Mat4* projection,
         const Mat4* view, const Mat4* world),
        (out, v, viewport, projection, view, world))
MATH_OP(Vec4*, Vec4Cross, (Vec4 * out, const Vec4* u, const Vec4* v, const Vec4* w), (out, u, v, w))
MATH_OP(Vec2*, Vec2Hermite,
        (Vec2 * out, const Vec2* p1, const Vec2* t1, const Vec2* p2, const Vec2* t2, float s),
        (out, p1, t1, p2, t2, s))
MATH_OP(Mat4*, Mat4Inverse, (Mat4 * out, float* determinant, const Mat4* m), (out, determinant, m))
MATH_OP(Quat*, QuatMultiply, (Quat * out, const Quat* q1, const Quat* q2), (out, q1, q2))
MATH_OP(Quat*, QuatNormalize, (Quat * out, const Quat* q), (out, q))
MATH_OP(Plane*, PlaneNormalize, (Plane * out, const Plane* p), (out, p))
MATH_OP(Vec3*, PlaneIntersectLine, (Vec3 * out, const Plane* p, const Vec3* v1, const Vec3* v2),
        (out, p, v1, v2))
MATH_OP(void, QuatToAxisAngle, (const Quat* q, Vec3* axis, float* angle), (q, axis, angle))
MATH_OP(Quat*, QuatRotationMatrix, (Quat * out, const Mat4* m), (out, m))
MATH_OP(Quat*, QuatRotationYawPitchRoll, (Quat * out, float yaw, float pitch, float roll),
        (out, yaw, pitch, roll))
MATH_OP(Mat4*, Mat4Translation, (Mat4 * out, float x, float y, float z), (out, x, y, z))
MATH_OP(Mat4*, Mat4Shadow, (Mat4 * out, const Vec4* light, const Plane* plane), (out, light, plane))
MATH_OP(Mat4*, Mat4Reflect, (Mat4 * out, const Plane* plane), (out, plane))
MATH_OP(Quat*, QuatRotationAxis, (Quat * out, const Vec3* axis, float angle), (out, axis, angle))
MATH_OP(Mat4*, Mat4RotationX, (Mat4 * out, float angle), (out, angle))
MATH_OP(Mat4*, Mat4RotationY, (Mat4 * out, float angle), (out, angle))
MATH_OP(Mat4*, Mat4RotationZ, (Mat4 * out, float angle), (out, angle))
MATH_OP(Mat4*, Mat4Scaling, (Mat4 * out, float sx, float sy, float sz), (out, sx, sy, sz))
MATH_OP(Plane*, PlaneTransform, (Plane * out, const Plane* p, const Mat4* m), (out, p, m))
MATH_OP(Quat*, QuatSlerp, (Quat * out, const Quat* q1, const Quat* q2, float t), (out, q1, q2, t))
MATH_OP(Quat*, QuatBarycentric,
        (Quat * out, const Quat* q1, const Quat* q2, const Quat* q3, float f, float g),
        (out, q1, q2, q3, f, g))
MATH_OP(Mat4*, Mat4Transpose, (Mat4 * out, const Mat4* m), (out, m))
MATH_OP(Mat4*, Mat4RotationQuat, (Mat4 * out, const Quat* q), (out, q))
MATH_OP(Mat4*, Mat4Transformation,
        (Mat4 * out, const Vec3* scalingCenter, const Quat* scalingRotation, const Vec3* scaling,
         const Vec3* rotationCenter, const Quat* rotation, const Vec3* translation),
        (out, scalingCenter, scalingRotation, scaling, rotationCenter, rotation, translation))
MATH_OP(Mat4*, Mat4RotationYawPitchRoll, (Mat4 * out, float yaw, float pitch, float roll),
        (out, yaw, pitch, roll))
MATH_OP(Mat4*, Mat4AffineTransformation,
        (Mat4 * out, float scaling, const Vec3* rotationCenter, const Quat* rotation,
         const Vec3* translation),
        (out, scaling, rotationCenter, rotation, translation))
MATH_OP(Mat4*, Mat4RotationAxis, (Mat4 * out, const Vec3* axis, float angle), (out, axis, angle))
MATH_OP(Quat*, QuatSquad,
        (Quat * out, const Quat* q1, const Quat* a, const Quat* b, const Quat* c, float t),
        (out, q1, a, b, c, t))
MATH_OP(Quat*, QuatInverse, (Quat * out, const Quat* q), (out, q))
MATH_OP(void, QuatSquadSetup,
        (Quat * aOut, Quat* bOut, Quat* cOut, const Quat* q0, const Quat* q1, const Quat* q2,
         const Quat* q3),
        (aOut, bOut, cOut, q0, q1, q2, q3))
MATH_OP(Vec2*, Vec2Normalize, (Vec2 * out, const Vec2* v), (out, v))
MATH_OP(Vec2*, Vec2CatmullRom,
        (Vec2 * out, const Vec2* v0, const Vec2* v1, const Vec2* v2, const Vec2* v3, float s),
        (out, v0, v1, v2, v3, s))
MATH_OP(Vec2*, Vec2Barycentric,
        (Vec2 * out, const Vec2* v1, const Vec2* v2, const Vec2* v3, float f, float g),
        (out, v1, v2, v3, f, g))
MATH_OP(Vec3*, Vec3Hermite,
        (Vec3 * out, const Vec3* p1, const Vec3* t1, const Vec3* p2, const Vec3* t2, float s),
        (out, p1, t1, p2, t2, s))
MATH_OP(Vec3*, Vec3CatmullRom,
        (Vec3 * out, const Vec3* v0, const Vec3* v1, const Vec3* v2, const Vec3* v3, float s),
        (out, v0, v1, v2, v3, s))
MATH_OP(Vec3*, Vec3Barycentric,
        (Vec3 * out, const Vec3* v1, const Vec3* v2, const Vec3* v3, float f, float g),
        (out, v1, v2, v3, f, g))
MATH_OP(Vec4*, Vec4Hermite,
        (Vec4 * out, const Vec4* p1, const Vec4* t1, const Vec4* p2, const Vec4* t2, float s),
        (out, p1, t1, p2, t2, s))
MATH_OP(Vec4*, Vec4CatmullRom,
        (Vec4 * out, const Vec4* v0, const Vec4* v1, const Vec4* v2, const Vec4* v3, float s),
        (out, v0, v1, v2, v3, s))
MATH_OP(Vec4*, Vec4Barycentric,
        (Vec4 * out, const Vec4* v1, const Vec4* v2, const Vec4* v3, float f, float g),
        (out, v1, v2, v3, f, g))
MATH_OP(Quat*, QuatLn, (Quat * out, const Quat* q), (out, q))
MATH_OP(Quat*, QuatExp, (Quat * out, const Quat* q), (out, q))
