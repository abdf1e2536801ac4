// What a table case expects of an operation, with another expectation for the SIMD sets
// that define a different result at an edge.
#pragma once

#include <array>
#include <cstring>

#include "math_test_support.h"

using R4 = std::array<double, 4>;

//   Near: within the operation's tolerance of the reference (NaN matches NaN).
//   Exact: equal as floats when the slot runs portable code (a copied input, an exact
//          identity); within tolerance elsewhere.
//   NonFinite: some component is infinite or NaN (a SIMD set's unguarded edge).
//   Undefined: only the returned pointer is checked (the set defines no result there).
//   Null: NULL returned and the output left byte for byte as it was.
//   NullOrReturned: a set without the finiteness tests may return its output (value not
//                   defined) instead of failing; failing must still leave out untouched.
enum class Kind { Near, Exact, NonFinite, Undefined, Null, NullOrReturned };
struct Want {
    Kind kind = Kind::Near;
    R4 v{};
};
inline Want Near(const R4& v) { return {Kind::Near, v}; }
inline Want Exact(const R4& v) { return {Kind::Exact, v}; }
inline const Want kNonFinite = {Kind::NonFinite, {}};
inline const Want kUndefined = {Kind::Undefined, {}};
inline const Want kNull = {Kind::Null, {}};
inline const Want kNullOrReturned = {Kind::NullOrReturned, {}};

// Implementations that define another result at an edge, told apart by the label the
// dispatcher gives the slot's implementation (a set that has not filled the slot runs
// portable code there and keeps the portable expectation).
enum : int { kSSE = 1, k3DNow = 2 };
inline int SlotSet(MathSlot slot) {
    const char* impl = MathSlotImplementation(slot);
    if (std::strncmp(impl, "SSE", 3) == 0) return kSSE;
    if (std::strncmp(impl, "3DNow!", 6) == 0) return k3DNow;
    return 0;
}

struct Expect {
    Want want;
    int otherSets = 0;  // kSSE and/or k3DNow
    Want other{};
};
// The expectation, and another one for the sets in `otherSets` (kSSE and/or k3DNow).
inline Expect E(const Want& w, int otherSets = 0, const Want& other = {}) {
    return {w, otherSets, other};
}
inline const Want& Pick(const Expect& e, MathSlot slot) {
    return (SlotSet(slot) & e.otherSets) ? e.other : e.want;
}

// Checks n output components against a value expectation (Near, Exact, NonFinite,
// Undefined); terms, when known, is the magnitude of the terms the result sums.
inline ::testing::AssertionResult MeetsValue(const float* got, int n, const Want& w, MathSlot slot,
                                             MathSet set, double terms = 0) {
    switch (w.kind) {
        case Kind::Undefined:
        case Kind::Null:
        case Kind::NullOrReturned: return ::testing::AssertionSuccess();
        case Kind::NonFinite:
            for (int i = 0; i < n; ++i)
                if (!std::isfinite(got[i])) return ::testing::AssertionSuccess();
            return ::testing::AssertionFailure() << "expected a non-finite component";
        case Kind::Exact:
            if (std::strcmp(MathSlotImplementation(slot), "portable") == 0) {
                for (int i = 0; i < n; ++i)
                    if (!(got[i] == float(w.v[i])))
                        return ::testing::AssertionFailure()
                               << "component " << i << ": got " << got[i] << ", want exactly "
                               << float(w.v[i]);
                return ::testing::AssertionSuccess();
            }
            [[fallthrough]];
        case Kind::Near: break;
    }
    Tolerance tol = MathTolerance(slot, set);
    tol.terms = terms;
    return NearRefN(got, w.v.data(), n, tol);
}
