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

#include "math_bench_support.h"

using namespace vantor_bench;

namespace {

// A label counts as a set only when it equals one of the set names. Any other label (GLM,
// GLM-SIMD, Eigen) is a peer: it is reported but never counted against a tolerance.
bool IsSet(const std::string& label) {
    for (MathSet set : kAllMathSets)
        if (label == MathSetName(set)) return true;
    return false;
}

// The figures a label is checked against: a set's own; a peer is measured against the SSE
// set's figures (only to pick its worst case, it is not judged).
MathUlps ToleranceOf(const std::string& op, const std::string& label) {
    for (MathSet set : kAllMathSets)
        if (label == MathSetName(set)) return MathToleranceFor(op, set);
    return MathToleranceFor(op, MathSet::SSE);
}

// One measurement: its operation, its label, whether that label is a set, and the figures from
// Measure. It also keeps a copy of the worst-case sample, so the JSON can still show its got and
// want values after the samples vector is gone.
struct Result {
    std::string op, label;
    bool set = false;
    Accuracy accuracy;
    Sample worstSample;
};

Result Evaluate(const Entry& entry) {
    Result r;
    r.op = entry.op;
    r.label = entry.label;
    r.set = IsSet(entry.label);
    std::vector<Sample> samples;
    Negation negation = Negation::kNever;
    // When the entry's accuracy function reports that no reference exists, it returns false, and
    // the Result keeps its default-constructed Accuracy.
    if (!entry.accuracy(&samples, &negation)) return r;
    // kEveryone lets every label's result match when negated; kPeers allows this only for non-set
    // labels. For example, PlaneFromPoints is kPeers, so Eigen's flipped plane passes while each
    // set must match the reference's sign.
    const bool mayNegate =
        negation == Negation::kEveryone || (negation == Negation::kPeers && !r.set);
    r.accuracy = Measure(samples, mayNegate, ToleranceOf(r.op, r.label));
    // worst is an index into samples; a negative value means there is no worst case to copy.
    if (r.accuracy.worst >= 0) r.worstSample = samples[r.accuracy.worst];
    return r;
}

bool Within(const Result& r) { return Within(r.accuracy); }

// Any failure prints "failed". Otherwise 3.14 ulps prints "3.1", 1234.4 prints "1234" and 250000
// prints "2.5e+05", which keeps cells inside the 9-wide columns. Only sets can get the "!" mark.
std::string Cell(const Result& r) {
    if (r.accuracy.failures > 0) return "failed";
    const double ulps = r.accuracy.ulps;
    char buf[32];
    if (ulps < 10)
        std::snprintf(buf, sizeof buf, "%.1f", ulps);
    else if (ulps < 1e5)
        std::snprintf(buf, sizeof buf, "%.0f", ulps);
    else
        std::snprintf(buf, sizeof buf, "%.1e", ulps);
    std::string s = buf;
    if (r.set && !Within(r)) s += "!";
    return s;
}

std::string Json(double x) {
    // JSON has no literal for NaN or infinity, so those become null; finite values keep six
    // significant digits.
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
    // The separator starts as a bare newline and becomes ",\n" after the first entry, so commas
    // fall only between results.
    const char* sep = "\n";
    for (const Result& r : results) {
        const MathUlps tol = ToleranceOf(r.op, r.label);
        const Accuracy& a = r.accuracy;
        std::fprintf(f,
                     "%s    {\"op\": \"%s\", \"label\": \"%s\", \"kind\": \"%s\", \"ulps\": %s, "
                     "\"floor_ulps\": %s, \"relative\": %s, \"tolerance_ulps\": %s, "
                     "\"tolerance_floor\": %s, \"tolerance_use\": %s, \"failures\": %d, "
                     "\"within\": %s",
                     sep, r.op.c_str(), r.label.c_str(), r.set ? "set" : "peer",
                     Json(a.ulps).c_str(), Json(a.floorUlps).c_str(), Json(a.relative).c_str(),
                     Json(tol.ulps).c_str(), Json(tol.floor).c_str(), Json(a.toleranceUse).c_str(),
                     a.failures, Within(r) ? "true" : "false");
        // Only a measurement with a worst case gets the worst_case index and the got/want arrays
        // of that sample. The want values are printed directly with nine significant digits,
        // without passing through Json.
        if (a.worst >= 0) {
            std::fprintf(f, ", \"worst_case\": %d, \"got\": [", a.worst);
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

// The filter is a comma-separated list of exact operation names. For example,
// "Vec3Normalize,QuatSlerp" is split at each comma and compared token by token; an empty filter
// selects every operation.
bool Selected(const std::string& op, const std::string& filter) {
    if (filter.empty()) return true;
    size_t start = 0;
    while (start <= filter.size()) {
        // For the last token find returns npos, which min clamps to the end of the string. start
        // then moves past the comma, and the loop stops once start exceeds the size.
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
    // Only --json=, --ops= and --help/-h are accepted. Any other argument prints the usage to
    // stderr and exits with status 2.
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
// Expands once per operation listed in vantor_math_ops.h and looks up a reference by the
// function's type and name. Each operation lacking a reference or its compute function is
// reported, and the program then exits with status 1 before measuring anything.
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
        // Only measurements that found a worst case or counted failures go into the table and the
        // JSON.
        if (r.accuracy.worst >= 0 || r.accuracy.failures > 0) results.push_back(r);
    }
    // Runs after all the Evaluate calls, each of which installed its own set through
    // MathUseSetForTest.
    SelectMathImplementations(0);

    // The table: one row per operation, one column per label in registry order.
    std::vector<std::string> labels;
    // Each label is collected once, in first-seen order, then stable-sorted by LabelRank, so
    // labels of equal rank keep the order in which they were met.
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
    // Results arrive grouped by operation because SortedRegistry sorted the entries. Each row
    // advances i over one whole group, and j scans that group for each column's label; a label
    // with no measurement leaves "-".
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
        // Only sets are counted; peers appear in the table but never in checked or flagged.
        for (; i < results.size() && results[i].op == op; ++i)
            if (results[i].set) {
                ++checked;
                flagged += !Within(results[i]);
            }
    }
    std::printf("\n%d of %d set measurements within the stated tolerance", checked - flagged,
                checked);
    // Measurements beyond tolerance are listed with their tolerance use, but the exit status stays
    // 0.
    if (flagged > 0) {
        std::printf("; beyond it:");
        for (const Result& r : results)
            if (r.set && !Within(r))
                std::printf(" %s/%s (%.3g x tolerance)", r.op.c_str(), r.label.c_str(),
                            r.accuracy.toleranceUse);
    }
    std::printf("\n");

    if (!jsonPath.empty()) {
        std::FILE* f = std::fopen(jsonPath.c_str(), "w");
        if (f == nullptr) {
            std::fprintf(stderr, "vantor-mathaccuracy: cannot write %s\n", jsonPath.c_str());
            // A JSON file that cannot be opened ends the run with status 1, after the table has
            // already been printed.
            return 1;
        }
        WriteJson(f, results);
        std::fclose(f);
    }
    std::printf("vantor-mathaccuracy: done; the table is above%s%s\n",
                jsonPath.empty() ? "" : ", the details in ", jsonPath.c_str());
    return 0;
}
