// vantor-mathaccuracy: how far each math operation is from a double-precision reference under
// every implementation set, beside GLM and Eigen, over fixed random and edge inputs; and
// whether each set stays within the tolerance its header comment states.
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "math/mathinfo/math_tolerances.h"
#include "math_bench_support.h"

using namespace vantor_bench;

namespace {

bool IsSet(const std::string& label) {
    for (MathSet set : kAllMathSets)
        if (label == MathSetName(set)) return true;
    return false;
}

bool IsPortableTier(const std::string& label) {
    return label == MathSetName(MathSet::Portable) || label == MathSetName(MathSet::X86);
}

// The tolerance row of an operation; the look-at normalises through Vec3Normalize.
MathToleranceRow RowOf(const std::string& op) {
    if (op == "Mat4LookAtLeft") return MathToleranceRowFor(MathSlot_Vec3Normalize);
    return MathToleranceRowFor(OpRank(op));
}

// One unit in the last place of a float of magnitude x.
double Ulp(double x) {
    if (!(x >= FLT_MIN)) return std::ldexp(1.0, -149);
    return std::ldexp(1.0, std::ilogb(x) - 23);
}

struct Result {
    std::string op, label;
    bool set = false;
    double ulps = 0;          // largest error in units in the last place of the result's
                              // largest component
    double relative = 0;      // largest error relative to the result's largest component
    double toleranceUse = 0;  // largest error as a fraction of the tolerance (1 = at the limit)
    int failures = 0;         // cases that failed (returned null) or did not fail as they should
    int worst = -1;
    Sample worstSample;
};

struct Errors {
    double ulps = 0, relative = 0, toleranceUse = 0;
};

Errors Measure(const Outputs& got, const Outputs& want, double sign, MathToleranceFigures tol) {
    Errors e;
    double scale = 0;
    for (int i = 0; i < want.n; ++i) scale = std::max(scale, std::fabs(want.v[i]));
    const double ulp = Ulp(scale);
    for (int i = 0; i < want.n; ++i) {
        const double g = got.v[i], w = sign * want.v[i];
        double err = std::fabs(g - w);
        if (std::isnan(g) != std::isnan(w) || (std::isnan(err) && !std::isnan(w)))
            err = std::numeric_limits<double>::infinity();
        if (std::isnan(err)) err = 0;  // both NaN
        e.ulps = std::max(e.ulps, err / ulp);
        e.relative = std::max(e.relative, scale > 0 ? err / scale : err);
        e.toleranceUse = std::max(e.toleranceUse, err / (tol.abs + tol.rel * std::fabs(w)));
    }
    return e;
}

Result Evaluate(const Entry& entry) {
    Result r;
    r.op = entry.op;
    r.label = entry.label;
    r.set = IsSet(entry.label);
    std::vector<Sample> samples;
    Negation negation = Negation::kNever;
    if (!entry.accuracy(&samples, &negation)) return r;
    const MathToleranceRow row = RowOf(entry.op);
    const MathToleranceFigures tol = IsPortableTier(entry.label) ? row.portable : row.simd;
    const bool mayNegate =
        negation == Negation::kEveryone || (negation == Negation::kPeers && !r.set);
    for (size_t i = 0; i < samples.size(); ++i) {
        const Sample& s = samples[i];
        if (s.got.failed != s.want.failed) {
            ++r.failures;
            continue;
        }
        if (s.want.failed) continue;
        Errors e = Measure(s.got, s.want, 1, tol);
        if (mayNegate) {
            const Errors n = Measure(s.got, s.want, -1, tol);
            if (n.toleranceUse < e.toleranceUse) e = n;
        }
        if (r.worst < 0 || e.toleranceUse > r.toleranceUse) {
            r.worst = int(i);
            r.worstSample = s;
        }
        r.ulps = std::max(r.ulps, e.ulps);
        r.relative = std::max(r.relative, e.relative);
        r.toleranceUse = std::max(r.toleranceUse, e.toleranceUse);
    }
    return r;
}

bool Within(const Result& r) { return r.failures == 0 && r.toleranceUse <= 1; }

std::string Cell(const Result& r) {
    if (r.failures > 0) return "failed";
    char buf[32];
    if (r.ulps < 10)
        std::snprintf(buf, sizeof buf, "%.1f", r.ulps);
    else if (r.ulps < 1e5)
        std::snprintf(buf, sizeof buf, "%.0f", r.ulps);
    else
        std::snprintf(buf, sizeof buf, "%.1e", r.ulps);
    std::string s = buf;
    if (r.set && !Within(r)) s += "!";
    return s;
}

std::string Json(double x) {
    if (!std::isfinite(x)) return "null";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6g", x);
    return buf;
}

void WriteJson(std::FILE* f, const std::vector<Result>& results) {
    std::fprintf(f, "{\n  \"tool\": \"vantor-mathaccuracy\",\n  \"cases\": %d,\n", kAccuracyCases);
#if defined(__clang__)
    std::fprintf(f, "  \"compiler\": \"Clang %s\",\n", __clang_version__);
#else
    std::fprintf(f, "  \"compiler\": \"GCC %s\",\n", __VERSION__);
#endif
    std::fprintf(f, "  \"results\": [");
    const char* sep = "\n";
    for (const Result& r : results) {
        const MathToleranceRow row = RowOf(r.op);
        const MathToleranceFigures tol = IsPortableTier(r.label) ? row.portable : row.simd;
        std::fprintf(f,
                     "%s    {\"op\": \"%s\", \"label\": \"%s\", \"kind\": \"%s\", \"ulps\": %s, "
                     "\"relative\": %s, \"tolerance_abs\": %s, \"tolerance_rel\": %s, "
                     "\"tolerance_use\": %s, \"failures\": %d, \"within\": %s",
                     sep, r.op.c_str(), r.label.c_str(), r.set ? "set" : "peer",
                     Json(r.ulps).c_str(), Json(r.relative).c_str(), Json(tol.abs).c_str(),
                     Json(tol.rel).c_str(), Json(r.toleranceUse).c_str(), r.failures,
                     Within(r) ? "true" : "false");
        if (r.worst >= 0) {
            std::fprintf(f, ", \"worst_case\": %d, \"got\": [", r.worst);
            for (int i = 0; i < r.worstSample.got.n; ++i)
                std::fprintf(f, "%s%s", i ? ", " : "", Json(r.worstSample.got.v[i]).c_str());
            std::fprintf(f, "], \"want\": [");
            for (int i = 0; i < r.worstSample.want.n; ++i)
                std::fprintf(f, "%s%.9g", i ? ", " : "", r.worstSample.want.v[i]);
            std::fprintf(f, "]");
        }
        std::fprintf(f, "}");
        sep = ",\n";
    }
    std::fprintf(f, "\n  ]\n}\n");
}

bool Selected(const std::string& op, const std::string& filter) {
    if (filter.empty()) return true;
    size_t start = 0;
    while (start <= filter.size()) {
        const size_t end = std::min(filter.find(',', start), filter.size());
        if (op == filter.substr(start, end - start)) return true;
        start = end + 1;
    }
    return false;
}

void Usage(std::FILE* to) {
    std::fprintf(to,
                 "usage: vantor-mathaccuracy [--json=FILE] [--ops=NAME,NAME,...]\n"
                 "Measures each math operation under every implementation set, and GLM and "
                 "Eigen where they\nhave it, against a double-precision reference over %d "
                 "fixed inputs. Prints the largest\nerror in units in the last place of the "
                 "result's largest component; '!' marks a set\nbeyond the tolerance its "
                 "header states.\n",
                 kAccuracyCases);
}

}  // namespace

int main(int argc, char** argv) {
    std::string jsonPath, filter;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.starts_with("--json=")) {
            jsonPath = a.substr(7);
        } else if (a.starts_with("--ops=")) {
            filter = a.substr(6);
        } else if (a == "--help" || a == "-h") {
            Usage(stdout);
            return 0;
        } else {
            std::fprintf(stderr, "vantor-mathaccuracy: unknown argument \"%s\"\n", a.c_str());
            Usage(stderr);
            return 2;
        }
    }

    // Every dispatched operation must have a reference.
    int missing = 0;
#define MATH_OP(ret, name, params, args)                                                \
    if (ReferenceOf<std::remove_pointer_t<decltype(&name)>>(#name, false) == nullptr || \
        !ReferenceOf<std::remove_pointer_t<decltype(&name)>>(#name, false)->compute) {  \
        std::fprintf(stderr, "vantor-mathaccuracy: no reference for %s\n", #name);      \
        ++missing;                                                                      \
    }
#include "math/vantor_math_ops.h"
#undef MATH_OP
    if (missing > 0) return 1;

    std::vector<const Entry*> entries;
    for (const Entry& e : SortedRegistry())
        if (e.accuracy && Selected(e.op, filter)) entries.push_back(&e);
    std::printf(
        "vantor-mathaccuracy: %zu measurements (operations under every set, GLM and Eigen) "
        "against double-precision references, %d inputs each\n",
        entries.size(), kAccuracyCases);

    std::vector<Result> results;
    for (const Entry* e : entries) {
        Result r = Evaluate(*e);
        if (r.worst >= 0 || r.failures > 0) results.push_back(r);
    }
    SelectMathImplementations(0);

    // The table: one row per operation, one column per label in registry order.
    std::vector<std::string> labels;
    for (const Result& r : results) {
        bool known = false;
        for (const auto& l : labels) known = known || l == r.label;
        if (!known) labels.push_back(r.label);
    }
    std::stable_sort(labels.begin(), labels.end(), [](const std::string& a, const std::string& b) {
        return LabelRank(a) < LabelRank(b);
    });
    std::printf("\nLargest error in ulps ('!': beyond the stated tolerance)\n%-26s", "operation");
    for (const auto& l : labels) std::printf(" %9s", l.c_str());
    std::printf("\n");
    int flagged = 0, checked = 0;
    for (size_t i = 0; i < results.size();) {
        const std::string op = results[i].op;
        std::printf("%-26s", op.c_str());
        for (const auto& l : labels) {
            std::string cell = "-";
            for (size_t j = i; j < results.size() && results[j].op == op; ++j)
                if (results[j].label == l) cell = Cell(results[j]);
            std::printf(" %9s", cell.c_str());
        }
        std::printf("\n");
        for (; i < results.size() && results[i].op == op; ++i)
            if (results[i].set) {
                ++checked;
                flagged += !Within(results[i]);
            }
    }
    std::printf("\n%d of %d set measurements within the stated tolerance", checked - flagged,
                checked);
    if (flagged > 0) {
        std::printf("; beyond it:");
        for (const Result& r : results)
            if (r.set && !Within(r))
                std::printf(" %s/%s (%.3g x tolerance)", r.op.c_str(), r.label.c_str(),
                            r.toleranceUse);
    }
    std::printf("\n");

    if (!jsonPath.empty()) {
        std::FILE* f = std::fopen(jsonPath.c_str(), "w");
        if (f == nullptr) {
            std::fprintf(stderr, "vantor-mathaccuracy: cannot write %s\n", jsonPath.c_str());
            return 1;
        }
        WriteJson(f, results);
        std::fclose(f);
    }
    std::printf("vantor-mathaccuracy: done; the table is above%s%s\n",
                jsonPath.empty() ? "" : ", the details in ", jsonPath.c_str());
    return 0;
}
