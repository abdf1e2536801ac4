#!/usr/bin/env python3
"""Runs tools/bench-report on the committed sample and checks what a reader relies on: every
section is there, every operation has its row with ratios and targets, the frame ratios
(quiet, beside a busy process) and the bandwidth floor are given with the load average,
flagged accuracy results are marked, the chart is a PNG, and a missing input is named
instead of breaking the report, the commit and peer versions are named, the AVX2 + FMA set is
compared with the best peer, a previous run's figures appear beside the new ones, and the
peers inlined at -O2 are listed. Also
checks that the report knows the library's sets by the
names the library gives them (math/dispatch.cpp).

usage: check_report.py <bench-report> <sample-dir> <work-dir>
"""
import os
import re
import shutil
import subprocess
import sys

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


def run(generator, out, *inputs):
    shutil.rmtree(out, ignore_errors=True)
    done = subprocess.run([sys.executable, generator, f"--out={out}", *inputs],
                          capture_output=True, text=True)
    check(done.returncode == 0, f"bench-report exited with {done.returncode}: {done.stderr}")
    check("bench-report: wrote" in done.stdout, "bench-report does not name the files it wrote")
    path = os.path.join(out, "report.md")
    return open(path).read() if os.path.exists(path) else ""


def set_names_agree(generator):
    """The display names of math/dispatch.cpp's set table and bench-report's SET_NAMES, in
    order: the report derives the benchmark labels from them as the library does."""
    root = os.path.dirname(os.path.dirname(os.path.abspath(generator)))
    with open(os.path.join(root, "math", "dispatch.cpp")) as f:
        library = re.findall(r'\{"([^"]+)", MathSet::\w+, &kMath', f.read())
    with open(generator) as f:
        line = next((l for l in f if l.startswith("SET_NAMES = ")), "")
    report = re.findall(r'"([^"]+)"', line)
    check(len(library) == 7, f"no table of seven sets found in math/dispatch.cpp: {library}")
    check(report == library, f"bench-report names the sets {report}, the library {library}")


def main():
    generator, sample, work = sys.argv[1:4]
    set_names_agree(generator)
    data = lambda name: os.path.join(sample, name)

    # Everything present.
    full = os.path.join(work, "full")
    report = run(generator, full, f"--math={data('math.json')}", f"--frame={data('frame.json')}",
                 f"--accuracy={data('accuracy.json')}", f"--array={data('array.json')}")
    for heading in ("## Targets", "## Frame", "## Array operations", "## Math operations",
                    "### Spread"):
        check(heading in report, f"report.md lacks the section {heading}")
    check("- Machine: " in report and "- Compiler: GCC" in report,
          "report.md does not describe the machine and compiler")
    check("over 1 repetitions" in report, "report.md does not give the number of repetitions")
    rows = {line.split("|")[1].strip(): line for line in report.splitlines()
            if line.startswith("| ") and line.count("|") > 12}
    for op in ("Mat4Multiply", "Vec3Normalize", "QuatSquadSetup"):
        check(op in rows, f"report.md has no row for {op}")
    check("≤ 1.0" in rows.get("Mat4Multiply", ""), "Mat4Multiply's target is not 1.0")
    cells = lambda op: [c.strip() for c in rows.get(op, "|").split("|")[1:-1]]
    check(cells("Mat4Multiply")[-3:-1] != ["", ""], "Mat4Multiply has no ratio to its peers")
    check(cells("QuatSquadSetup")[-4:] == ["", "", "", ""],
          "QuatSquadSetup has no peer and should have no ratio")
    check("llvmpipe's frame rate" in report, "report.md gives no frame-rate ratio")
    check("(at least 5x: missed)" in report, "the frame target is not 5x llvmpipe")
    frame_rows = {line.split("|")[1].strip() for line in report.splitlines()
                  if line.startswith("| Vantor") or line.startswith("| llvmpipe")}
    check(frame_rows == {"Vantor", "Vantor-1-thread", "llvmpipe", "Vantor-loaded",
                         "Vantor-1-thread-loaded"},
          f"the frame table does not have the quiet and loaded rows: {sorted(frame_rows)}")
    check("threaded 1.11x its one-thread mode (at least 1.0x: met)" in report,
          "the targets do not give the loaded ratio of the sample (1.616 / 1.459 ms)")
    check("9.59 GB/s" in report and "takes **0.200 ms**" in report,
          "the copy bandwidth (32 MiB in 3.5 ms) or the frame floor it implies is missing")
    check("our frame takes 5.6x that" in report, "the distance to the frame floor is missing")
    check("- Frame figures taken at a load average of 4.35, 3.91, 4.78." in report,
          "the targets do not give the load average of the frame run")
    # The sets under their display names, and every set's cell filled: the labels of the
    # sample (identifiers) are the ones bench-report derives from those names.
    header = next((line for line in report.splitlines() if line.startswith("| Operation |")), "")
    check([c.strip() for c in header.split("|")[2:8]]
          == ["portable", "x86", "SSE", "SSE2", "3DNow!", "3DNow!ext"],
          "the math table does not head its set columns with the sets' display names")
    check("" not in cells("Mat4Multiply")[1:7], "a set's figure is missing from Mat4Multiply")
    check("Vec3Unproject/portable" in report, "the targets do not list the flagged accuracy")
    # Arrays: per-element figures at both sizes, the bandwidth limit from the copy rate of the
    # same run (0.1 ns per byte copied: 1.6 ns for Vec4's 16 + 16 bytes), and each target
    # judged against the best peer (Eigen-native 0.5 ns), the limit and the single call.
    check("20.00 GB/s read plus written" in report, "the array section gives no copy bandwidth")
    check("| Vec4TransformArray AVX-512 at 1024 against Eigen-native | 0.80 | ≤ 1.0 | met |"
          in report, "the AVX-512 Vec4TransformArray is not judged against the best peer loop")
    check("| Vec4TransformArray AVX-512 at 1 M against the bandwidth limit (1.600 ns) | 1.06 "
          "| ≤ 1.1 | met |" in report, "the bandwidth limit is not stated or not judged")
    check("| Vec4TransformArray SSE2 array, times as fast as the SSE2 single call at 1024 | "
          "2.50 | ≥ 3.0 | **missed** |" in report, "the SSE2 array is not judged against the "
          "single call")
    check(re.search(r"- Arrays: \d+ of 15 targets met\.", report) is not None,
          "the targets do not count the array targets")
    check(os.path.exists(os.path.join(full, "accuracy.md")), "accuracy.md not written")
    accuracy = open(os.path.join(full, "accuracy.md")).read()
    check("**" in accuracy.split("| Vec3Unproject |")[1].split("\n")[0],
          "the set beyond its tolerance is not marked in accuracy.md")
    chart = os.path.join(full, "math.png")
    if shutil.which("gnuplot"):
        check(os.path.exists(chart) and open(chart, "rb").read(8) == b"\x89PNG\r\n\x1a\n",
              "math.png is not a PNG")
        check("](math.png)" in report, "report.md does not show the chart")
    else:
        check("No chart: gnuplot not found" in report, "report.md does not say why no chart")

    # What was measured: the commit and the peers' versions.
    check("- Commit measured: 3f2c1a9b7d10; peers: GLM 0.9.9.8, Eigen 3.4.0" in report,
          "report.md does not give the commit measured and the peers' versions")
    # The AVX2 + FMA set against the best peer: a column and a line in the targets.
    check("AVX2 + FMA / best peer" in header, "the math table has no AVX2 + FMA ratio column")
    check(cells("Mat4Multiply")[-4] == "1.16 (Eigen)",
          f"Mat4Multiply's AVX2 + FMA ratio is not 5.89 / 5.06: {cells('Mat4Multiply')[-4]}")
    check("AVX2 + FMA set against the best peer (GLM, GLM-SIMD, Eigen): 0 of the 1 " in report,
          "the targets do not count the AVX2 + FMA set's ratios to the best peer")

    # The previous run beside the new one.
    again = run(generator, os.path.join(work, "previous"), f"--math={data('math.json')}",
                f"--previous-math={data('math.json')}", "--no-chart")
    check("### Against the previous run" in again and "commit 3f2c1a9b7d10" in again,
          "the previous run's figures and commit are not in the report")
    prev_rows = [line for line in again.split("### Against the previous run")[-1].splitlines()
                 if line.startswith("| Mat4Multiply |")]
    check(bool(prev_rows) and re.search(r"\| ([0-9.]+) \(\1\) \|", prev_rows[0]) is not None,
          "Mat4Multiply's figures now and before are not shown side by side")
    check("### Against the previous run" not in report,
          "a report without a previous run shows a comparison")

    # Which peers are inlined at -O2: a table and a count per peer.
    inlined = run(generator, os.path.join(work, "inlining"), f"--math={data('math.json')}",
                  f"--inlining={data('inlining.json')}", "--no-chart")
    rows = {line.split("|")[1].strip(): [c.strip() for c in line.split("|")[2:-1]]
            for line in inlined.split("### Peers inlined at -O2")[-1].splitlines()
            if line.startswith("| Mat4")}
    check(rows.get("Mat4Multiply") == ["calls glm::operator*", "inlined", "inlined"],
          f"Mat4Multiply's inlining row is wrong: {rows.get('Mat4Multiply')}")
    check(rows.get("Mat4RotationX") == ["inlined (calls sincosf)", "inlined (calls sincosf)",
                                        "calls Eigen::AngleAxis::toRotationMatrix"],
          f"Mat4RotationX's inlining row is wrong: {rows.get('Mat4RotationX')}")
    check("- Peers inlined at -O2: GLM in 1 of 3 operations, GLM-SIMD in 2 of 3 operations, "
          "Eigen in 1 of 3 operations." in inlined, "the targets do not count the inlined peers")
    check("Peers inlined at -O2" not in report, "a report without the probe lists inlining")

    # Only the math results: the other sections say what is missing.
    partial = run(generator, os.path.join(work, "partial"), f"--math={data('math.json')}",
                  "--no-chart")
    check("frame benchmark not built" in partial.lower(),
          "a missing frame.json is not reported as such")
    check("Accuracy: not measured" in partial, "a missing accuracy.json is not reported")
    check("Arrays: not measured" in partial, "a missing array.json is not reported")

    for f in failures:
        print("FAILED: " + f)
    print(f"{1 if not failures else 0} passed, {1 if failures else 0} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
