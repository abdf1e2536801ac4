// Measuring an operation against its reference: the errors of every sample in units in the
// last place, and how much of its tolerance they use.
#include "math_accuracy.h"

#include <algorithm>
#include <cfloat>
#include <limits>

namespace vantor_bench {

// Gives the float spacing at x's power of two, 2^(exponent − 23), because a float has 23 fraction
// bits; for example, x = 3 has exponent 1 and gives 2^-22. Magnitudes below FLT_MIN, and NaN
// (which fails the comparison), get the smallest subnormal, 2^-149.
double Ulp(double x) {
    x = std::fabs(x);
    if (!(x >= FLT_MIN)) return std::ldexp(1.0, -149);
    return std::ldexp(1.0, std::ilogb(x) - 23);
}

namespace {

// The errors of one sample, the result taken as given or negated.
Accuracy MeasureSample(const Outputs& got, const Outputs& want, double sign, MathUlps tol) {
    Accuracy a;
    double scale[Outputs::kMax] = {};  // largest |component| of each group
    for (int i = 0; i < want.n; ++i)
        scale[got.group[i]] = std::max(scale[got.group[i]], std::fabs(want.v[i]));
    for (int i = 0; i < want.n; ++i) {
        const double g = got.v[i], w = sign * want.v[i];
        // Testing equality first makes equal infinities an error of 0, where inf − inf would give
        // NaN.
        double err = g == w ? 0 : std::fabs(g - w);
        // A NaN on only one side counts as an infinite error, so it exceeds any tolerance; NaN on
        // both sides counts as a match.
        if (std::isnan(g) != std::isnan(w) || (std::isnan(err) && !std::isnan(w)))
            err = std::numeric_limits<double>::infinity();
        if (std::isnan(err)) err = 0;  // both NaN
        const double s = scale[got.group[i]], ulp = Ulp(s), termUlp = Ulp(want.terms[i]);
        // The budget is tol.ulps in ulps of the group's largest component, plus tol.floor in ulps
        // of the terms. With no terms, Ulp(0) is 2^-149, so the floor adds almost nothing.
        const double allowed = tol.ulps * ulp + tol.floor * termUlp;
        a.ulps = std::max(a.ulps, err / ulp);
        if (want.terms[i] > 0) a.floorUlps = std::max(a.floorUlps, err / termUlp);
        // An all-zero group has no scale, so the absolute error stands in for the relative one.
        a.relative = std::max(a.relative, s > 0 ? err / s : err);
        // A zero allowance makes any nonzero error an infinite use.
        a.toleranceUse =
            std::max(a.toleranceUse, allowed > 0 ? err / allowed : (err > 0 ? HUGE_VAL : 0.0));
    }
    return a;
}

template <typename R, typename... A>
bool Run(const std::string& op, R (*fn)(A...), int cases, MathUlps tol, Accuracy* out,
         std::vector<Sample>* keep) {
    std::vector<Sample> samples;
    Negation negation = Negation::kNever;
    if (!Evaluate(op, fn, &samples, &negation, cases)) return false;
    *out = Measure(samples, negation == Negation::kEveryone, tol);
    if (keep != nullptr) *keep = std::move(samples);
    return true;
}

}  // namespace

Accuracy Measure(const std::vector<Sample>& samples, bool mayNegate, MathUlps tol) {
    Accuracy r;
    for (size_t i = 0; i < samples.size(); ++i) {
        const Sample& s = samples[i];
        // A case where exactly one side failed is counted but not measured; cases where both
        // failed are skipped.
        if (s.got.failed != s.want.failed) {
            ++r.failures;
            continue;
        }
        if (s.want.failed) continue;
        Accuracy e = MeasureSample(s.got, s.want, 1, tol);
        // The sign is chosen per sample, by lower tolerance use, so samples may differ in sign.
        if (mayNegate) {
            const Accuracy n = MeasureSample(s.got, s.want, -1, tol);
            if (n.toleranceUse < e.toleranceUse) e = n;
        }
        // The first measured case sets worst; later cases replace it only when strictly larger, so
        // ties keep the earliest.
        if (r.worst < 0 || e.toleranceUse > r.toleranceUse) r.worst = int(i);
        r.ulps = std::max(r.ulps, e.ulps);
        r.floorUlps = std::max(r.floorUlps, e.floorUlps);
        r.relative = std::max(r.relative, e.relative);
        r.toleranceUse = std::max(r.toleranceUse, e.toleranceUse);
    }
    return r;
}

bool MeasureOperation(const std::string& op, int cases, MathUlps tol, Accuracy* out,
                      std::vector<Sample>* samples) {
// Each MATH_OP entry becomes a name test that calls Run with that function's own type.
#define MATH_OP(ret, name, params, args) \
    if (op == #name) return Run(op, &name, cases, tol, out, samples);
#include "math/vantor_math_ops.h"
#undef MATH_OP
    if (op == "Mat4LookAtLeft") return Run(op, &Mat4LookAtLeft, cases, tol, out, samples);
    if (op == "Mat4PerspectiveFovLeft")
        return Run(op, &Mat4PerspectiveFovLeft, cases, tol, out, samples);
    return false;
}

const std::vector<std::string>& MeasuredOperations() {
    // Built once, on first call, in the order of the slot name table followed by the two camera
    // builders.
    static const std::vector<std::string> ops = [] {
        std::vector<std::string> v(std::begin(kMathSlotNames), std::end(kMathSlotNames));
        v.push_back("Mat4LookAtLeft");
        v.push_back("Mat4PerspectiveFovLeft");
        return v;
    }();
    return ops;
}

}  // namespace vantor_bench
