#!/usr/bin/env python3
"""Checks that object files use no instruction beyond SSE on the xmm registers: the SSE set
promises to run on processors without SSE2. Disassembles each object with objdump and
fails, naming the instruction, on any xmm instruction outside the SSE list or any use of
the ymm/zmm registers.

Usage: check_sse_objects.py OBJDUMP OBJECT...
"""
import re
import subprocess
import sys

# SSE (and the integer extensions it added to the MMX registers) as objdump spells them.
SSE = {
    "movaps", "movups", "movss", "movlps", "movhps", "movlhps", "movhlps", "movmskps",
    "addps", "addss", "subps", "subss", "mulps", "mulss", "divps", "divss",
    "sqrtps", "sqrtss", "rsqrtps", "rsqrtss", "rcpps", "rcpss",
    "maxps", "maxss", "minps", "minss", "andps", "andnps", "orps", "xorps",
    "shufps", "unpcklps", "unpckhps", "comiss", "ucomiss",
    "cvtsi2ss", "cvtsi2ssl", "cvtsi2ssq", "cvtss2si", "cvttss2si", "cvtpi2ps", "cvtps2pi",
    "cvttps2pi", "movntps", "ldmxcsr", "stmxcsr",
}
# cmpps/cmpss and their predicate spellings (cmpltps, cmpneqss, ...).
CMP = re.compile(r"^cmp(eq|lt|le|unord|neq|nlt|nle|ord)?(ps|ss)$")


def offending(line):
    fields = line.split("\t")
    if len(fields) < 2:
        return None
    text = fields[-1].strip()
    mnemonic, _, operands = text.partition(" ")
    if re.search(r"%[yz]mm", operands):
        return text
    if "%xmm" in operands and mnemonic not in SSE and not CMP.match(mnemonic):
        return text
    return None


def main(argv):
    objdump, objects = argv[1], argv[2:]
    if not objects:
        print("check_sse_objects: no object files given", file=sys.stderr)
        return 2
    bad = 0
    for obj in objects:
        out = subprocess.run([objdump, "-d", "--no-show-raw-insn", obj],
                             capture_output=True, text=True, check=True).stdout
        for line in out.splitlines():
            text = offending(line)
            if text:
                print(f"{obj}: beyond SSE: {text}")
                bad += 1
    print(f"check_sse_objects: {len(objects)} objects, {bad} instructions beyond SSE")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
