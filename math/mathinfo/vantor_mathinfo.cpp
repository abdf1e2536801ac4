// vantor-mathinfo: prints what the math library chose on this machine and why: the
// processor's vendor and feature bits, the operating system's answers, the registry switch
// and where it was read from, the selection state with the reason for it, and which
// implementation fills each slot. Written for someone meeting the library for the first time:
// each part says what its numbers mean.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "math/dispatch.h"
#include "system/cpu.h"
#include "system/registry.h"
#include "system/version.h"

namespace {

// Any nonzero result of a mask test counts as yes, so callers pass the raw AND of a register and a
// bit without comparing it to the bit.
const char* YesNo(bool b) { return b ? "yes" : "no"; }

// The processor the library is built for, in words.
const char* BuildArchitecture() {
    // x86 is tested first; a build that is neither x86 nor ARM64 gets the generic wording.
    if (kMathBuiltForX86) return "x86";
    return kMathBuiltForArm64 ? "ARM64 (aarch64)" : "a processor other than x86";
}

// Maps the state returned by SelectMathImplementations to words. The portable state also names the
// x86 tier only on x86 builds, where that tier is built. Any value not listed reads as unknown
// rather than failing.
const char* StateName(uint32_t state) {
    switch (state) {
        case MATH_SELECTION_PORTABLE:
            return kMathBuiltForX86 ? "portable code and the x86 tier" : "portable code";
        case MATH_SELECTION_3DNOW: return MathSetDisplayName(MathSet::ThreeDNow);
        case MATH_SELECTION_SSE2: return MathSetDisplayName(MathSet::SSE2);
        case MATH_SELECTION_SSE: return MathSetDisplayName(MathSet::SSE);
        case MATH_SELECTION_AVX2_FMA: return MathSetDisplayName(MathSet::AVX2FMA);
        case MATH_SELECTION_NONE: return "nothing selected";
        default: return "unknown";
    }
}

// Names a registry value type for the message about a DisableMathSIMD stored with the wrong type;
// a type outside the nine listed gets a generic phrase.
const char* TypeName(DWORD type) {
    switch (type) {
        case REG_NONE: return "REG_NONE";
        case REG_SZ: return "REG_SZ";
        case REG_EXPAND_SZ: return "REG_EXPAND_SZ";
        case REG_BINARY: return "REG_BINARY";
        case REG_DWORD: return "REG_DWORD";
        case REG_DWORD_BIG_ENDIAN: return "REG_DWORD_BIG_ENDIAN";
        case REG_LINK: return "REG_LINK";
        case REG_MULTI_SZ: return "REG_MULTI_SZ";
        case REG_QWORD: return "REG_QWORD";
        default: return "a type without a name";
    }
}

void PrintProcessor() {
    CpuidRegs regs;
    // Twelve vendor bytes plus the terminator that the zero initialiser supplies. Leaf 0 spells
    // the vendor in EBX, EDX, ECX, which is why the copies below take the registers in that order.
    char vendor[13] = {};
    // Every register figure starts at zero, so a leaf that is absent or not answered prints as 0x0
    // with every feature reading no.
    uint32_t maxLeaf = 0, maxExt = 0, leaf1Edx = 0, leaf1Ecx = 0, leaf7Ebx = 0, ext1Edx = 0;
    const bool works = Cpuid(0, &regs);
    if (works) {
        maxLeaf = regs.eax;
        std::memcpy(vendor, &regs.ebx, 4);
        std::memcpy(vendor + 4, &regs.edx, 4);
        std::memcpy(vendor + 8, &regs.ecx, 4);
        // Leaves 1 and 7 are queried only when leaf 0 reports them as present, so a processor with
        // fewer leaves never has another leaf's answers read as theirs.
        if (maxLeaf >= 1 && Cpuid(1, &regs)) {
            leaf1Edx = regs.edx;
            leaf1Ecx = regs.ecx;
        }
        if (maxLeaf >= 7 && Cpuid(7, &regs)) leaf7Ebx = regs.ebx;
    }
    // The extended range is probed even when leaf 0 failed; leaf 0x80000001 is read only when
    // 0x80000000 reports it.
    if (Cpuid(0x80000000, &regs)) maxExt = regs.eax;
    if (maxExt >= 0x80000001 && Cpuid(0x80000001, &regs)) ext1Edx = regs.edx;

    // An unknown VANTOR_CPU is the library's warning (already on stderr): the host is used.
    const char* asked = std::getenv("VANTOR_CPU");
    // VANTOR_CPU names a processor only when it is set, not empty and not "host"; for example
    // VANTOR_CPU=k6-2 is named, and counts as unknown only if FindCpuProfile finds no profile by
    // that name.
    const bool named = asked != nullptr && asked[0] != '\0' && std::strcmp(asked, "host") != 0;
    const bool unknown = named && FindCpuProfile(asked) == nullptr;
    if (!kMathBuiltForX86) {
        std::printf("Processor: host, %s: no CPUID, and no x86 code is built for it\n",
                    BuildArchitecture());
        if (named)
            std::printf("  (VANTOR_CPU=\"%s\" is not used: %s; see the warning)\n", asked,
                        unknown ? "it names no known processor" : "its stand-ins are x86");
        if (kMathBuiltForArm64)
            std::printf("  NEON (Advanced SIMD): yes, as on every ARMv8-A processor\n");
        return;
    }
    if (unknown)
        std::printf(
            "Processor: host (VANTOR_CPU=\"%s\" names no known processor; see the "
            "warning)\n",
            asked);
    else if (std::strcmp(CpuProfileName(), "host") == 0)
        std::printf("Processor: host\n");
    else
        std::printf(
            "Processor: %s (stand-in named by VANTOR_CPU: its CPUID answers are "
            "reported, this machine runs the code)\n",
            CpuProfileName());
    // Without leaf 0 there is no vendor and no feature bit to show, so the extended figures are
    // skipped as well.
    if (!works) {
        std::printf("  CPUID: not available\n");
        return;
    }
    using namespace cpu_bits;
    std::printf("  vendor \"%s\", highest leaf 0x%x, highest extended leaf 0x%x\n", vendor, maxLeaf,
                maxExt);
    std::printf("  leaf 1 EDX 0x%08x: MMX %s, SSE %s, SSE2 %s\n", leaf1Edx,
                YesNo(leaf1Edx & kLeaf1EdxMmx), YesNo(leaf1Edx & kLeaf1EdxSse),
                YesNo(leaf1Edx & kLeaf1EdxSse2));
    // XCR0 shows which register state the operating system saves. AVX needs both the XMM and the
    // YMM bit, so the test requires the two together; either one alone reads as YMM not saved.
    uint64_t xcr0 = 0;
    const bool xgetbv = Xgetbv(0, &xcr0);
    std::printf(
        "  leaf 1 ECX 0x%08x: AVX %s, FMA %s, OSXSAVE %s; leaf 7 EBX 0x%08x: AVX2 %s; "
        "XGETBV(0) %s\n",
        leaf1Ecx, YesNo(leaf1Ecx & kLeaf1EcxAvx), YesNo(leaf1Ecx & kLeaf1EcxFma),
        YesNo(leaf1Ecx & kLeaf1EcxOsxsave), leaf7Ebx, YesNo(leaf7Ebx & kLeaf7EbxAvx2),
        !xgetbv ? "not available"
        : (xcr0 & (kXcr0Xmm | kXcr0Ymm)) == (kXcr0Xmm | kXcr0Ymm)
            ? "shows the XMM and YMM state saved"
            : "shows the YMM state not saved");
    // The ZMM test requires every bit of kXcr0Zmm, so a partial set reads as no ZMM state, as does
    // a failed XGETBV.
    std::printf("  leaf 7 EBX: AVX-512 F %s, VL %s; XGETBV(0) %s\n",
                YesNo(leaf7Ebx & kLeaf7EbxAvx512f), YesNo(leaf7Ebx & kLeaf7EbxAvx512vl),
                xgetbv && (xcr0 & kXcr0Zmm) == kXcr0Zmm ? "shows the opmask and ZMM state saved"
                                                        : "shows no ZMM state");
    // ext1Edx stays 0 when the extended leaf is absent, so all three AMD features then print no.
    std::printf(
        "  leaf 0x80000001 EDX 0x%08x: 3DNow! %s, 3DNow! extensions %s, AMD MMX "
        "extensions %s\n",
        ext1Edx, YesNo(ext1Edx & kExt1Edx3DNow), YesNo(ext1Edx & kExt1Edx3DNowExt),
        YesNo(ext1Edx & kExt1EdxAmdMmxExt));
}

void PrintOperatingSystem() {
    OSVERSIONINFOA version;
    // The structure is zeroed and its size field set before the call, as GetVersionExA requires.
    std::memset(&version, 0, sizeof version);
    version.dwOSVersionInfoSize = sizeof version;
    if (GetVersionExA(&version) == FALSE) {
        std::printf("Operating system: version query failed\n");
    } else {
        // Only the NT and 9x platform ids get names; any other id reads as other.
        const char* platform = version.dwPlatformId == VER_PLATFORM_WIN32_NT        ? "NT"
                               : version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS ? "9x"
                                                                                    : "other";
        std::printf(
            "Operating system: %s platform, version %u.%u build %u (%s); SSE state "
            "saved: %s\n",
            platform, version.dwMajorVersion, version.dwMinorVersion, version.dwBuildNumber,
            version.szCSDVersion, YesNo(OsSupportsSseState()));
#if defined(__linux__)
        std::printf(
            "  (Linux stands in for the Windows version query the selection makes: it reports\n"
            "  an NT platform with the kernel's version numbers, so that the questions below\n"
            "  are answered from the processor and the kernel, as on NT)\n");
#endif
    }
    // The output pairs each feature number passed to ProcessorSupports with its label, printing
    // the number beside it so that label and query can be checked against each other.
    std::printf("  ProcessorSupports: SSE (6) %s, 3DNow! (7) %s, SSE2 (10) %s\n",
                YesNo(ProcessorSupports(6)), YesNo(ProcessorSupports(7)),
                YesNo(ProcessorSupports(10)));
}

void Quiet(const char*) {}

// Installs a sink that discards registry warnings for as long as the object lives, and hands
// nullptr to the setter when it is destroyed. Holding it inside a block, as PrintSelection does,
// limits the silence to the reads in that block.
struct QuietRegistry {
    QuietRegistry() { registry::SetWarningSink(Quiet); }
    ~QuietRegistry() { registry::SetWarningSink(nullptr); }
};

// Describes the switch as the selection read it, repeating the read with warnings silenced
// (the selection has already shown them).
void PrintRegistrySwitch() {
    const char* const kKey = "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Direct3D";
    const QuietRegistry quiet;
    // The location is taken before the read, so the path printed is the one the read used.
    const registry::Location where = registry::FileLocation();
    const uint32_t value = ReadDisableMathSIMD();
    // Only 1 is described as keeping the portable code; every other value, 0 or 7 alike, prints as
    // letting the processor tests run.
    std::printf("Registry switch: DisableMathSIMD reads as %u: %s\n", value,
                value == 1 ? "keeps the portable code" : "lets the processor tests run");
    if (where.path.empty()) {
        std::printf(
            "  no registry file: neither VANTOR_REGISTRY, XDG_CONFIG_HOME nor HOME is "
            "set\n");
        return;
    }
    std::printf("  file %s (from %s)\n", where.path.c_str(), where.source);
    HKEY key = nullptr;
    const LONG opened = RegOpenKeyA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Direct3D", &key);
    // The file status is read straight after the open and checked before the open's result, so a
    // missing or unreadable file is reported as such rather than as a missing key.
    const registry::FileStatus file = registry::LastFileStatus();
    if (file.state == registry::FileState::kNoFile) {
        std::printf("  the file does not exist: no keys\n");
    } else if (file.state == registry::FileState::kNotRead) {
        std::printf("  the file was not read (%s): no keys\n", file.problem.c_str());
    } else if (opened != ERROR_SUCCESS) {
        std::printf("  no key [%s] in the file\n", kKey);
    } else {
        DWORD type = REG_NONE, size = 0;
        // This first query passes no buffer, only the type and size, to learn how the value is
        // stored. The number printed in the last branch is the one ReadDisableMathSIMD returned,
        // not a second read.
        if (RegQueryValueExA(key, "DisableMathSIMD", nullptr, &type, nullptr, &size) !=
            ERROR_SUCCESS) {
            std::printf("  no value \"DisableMathSIMD\" under [%s]\n", kKey);
        } else if (type != REG_DWORD) {
            std::printf(
                "  \"DisableMathSIMD\" under [%s] is %s (%u bytes), not REG_DWORD: "
                "ignored\n",
                kKey, TypeName(type), size);
        } else if (size > 4) {
            // A REG_DWORD longer than four bytes is reported as ignored; one of four bytes or
            // fewer is shown with the value read.
            std::printf(
                "  \"DisableMathSIMD\" under [%s] is REG_DWORD but %u bytes long: "
                "ignored\n",
                kKey, size);
        } else {
            std::printf("  \"DisableMathSIMD\" under [%s] is REG_DWORD %u\n", kKey, value);
        }
    }
    // The key is closed only when it was opened, whichever branch above ran.
    if (opened == ERROR_SUCCESS) RegCloseKey(key);
}

// Why the selection came to its state, from the same facts and the same rule it used.
void PrintSelection(uint32_t state) {
    std::printf("Selection state: %u (%s)\n", state, StateName(state));
    MathFacts facts;
    {
        const QuietRegistry quiet;
        // ChooseMathSet applies the selection's rule to freshly read facts, so its answer can be
        // compared with the state the earlier selection returned.
        facts = ReadMathFacts();
    }
    const MathChoice choice = ChooseMathSet(facts);
    const char* why = "";
    // A disagreement means the table changed after selection. It is tested first so that no reason
    // below is given for a state the rule did not produce.
    if (choice.state != state)
        why = "the table was set otherwise (SelectMathImplementations(0) resets it)";
    else if (!kMathBuiltForX86)
        why =
            "the x86 tier and the SSE, SSE2, 3DNow! and AVX2 + FMA sets are x86 code, not "
            "built for this processor: the 57 slots hold their portable forms";
    else if (facts.portableOnly)
        why = "the registry switch keeps the portable code";
    else if (state == MATH_SELECTION_3DNOW && choice.set == MathSet::X86)
        why =
            "3DNow! is supported, but the processor's MMX or 3DNow! bit is clear, so none of "
            "the 3DNow! set went in";
    else if (state == MATH_SELECTION_3DNOW)
        why = "3DNow! is supported, and it comes first (3DNow!, then SSE2, then SSE)";
    else if (state == MATH_SELECTION_SSE2)
        why = "SSE2 is supported and 3DNow! is not (3DNow!, then SSE2, then SSE)";
    else if (state == MATH_SELECTION_SSE)
        why = "SSE is supported, neither 3DNow! nor SSE2 (3DNow!, then SSE2, then SSE)";
    else if (state == MATH_SELECTION_PORTABLE)
        why = "neither 3DNow!, SSE2 nor SSE is supported";
    // An empty reason, as for the NONE state or an unlisted one, prints no line.
    if (why[0] != '\0') std::printf("  because %s\n", why);
    if (!kMathBuiltForX86) return;
    std::printf(
        "  The state names the set chosen. A set fills only the slots it has an implementation\n"
        "  for (and may reuse another set's: the SSE2 set keeps the SSE code where SSE2 adds\n"
        "  nothing); every other slot keeps what was there before: the x86 tier in slots 0\n"
        "  to 7, which every selection installs first, or the portable code.\n");
}

// Counts are gathered by a linear search over the names seen so far, which keeps first-appearance
// order: names A, A, B, A in slots 0 to 3 give "3 A, 1 B".
void PrintSlots() {
    // How many slots each implementation fills, in the order they first appear.
    std::vector<std::pair<std::string, int>> counts;
    for (int slot = 0; slot < MathSlotCount; ++slot) {
        // Copied into a std::string so that == compares the text and the name can be kept in
        // counts.
        const std::string name = MathSlotImplementation(slot);
        bool found = false;
        for (auto& [known, count] : counts)
            if (known == name) {
                ++count;
                found = true;
            }
        if (!found) counts.emplace_back(name, 1);
    }
    std::string summary;
    for (const auto& [name, count] : counts)
        summary += (summary.empty() ? "" : ", ") + std::to_string(count) + " " + name;
    std::printf("Slots (%s):\n", summary.c_str());
    for (int slot = 0; slot < MathSlotCount; ++slot)
        std::printf("  %2d  %-26s %s\n", slot, MathSlotName(slot), MathSlotImplementation(slot));
}

// The array operations' table: the set the selection's rule gives them and each slot's form.
void PrintArraySlots() {
    MathFacts facts;
    {
        const QuietRegistry quiet;
        facts = ReadMathFacts();
    }
    // The rule text depends only on the build architecture; the set named comes from ChooseMathSet
    // on facts read the same way PrintSelection reads them.
    const char* rule = kMathBuiltForArm64
                           ? "NEON, which every ARMv8-A processor has, unless the registry "
                             "switch keeps the portable forms"
                       : kMathBuiltForX86 ? "AVX-512, then AVX2 + FMA, then SSE2, then portable"
                                          : "portable: no other forms are built here";
    std::printf("Array operations: the %s forms where they exist (the rule: %s)\n",
                MathArraySetDisplayName(ChooseMathSet(facts).arrays), rule);
    for (int slot = 0; slot < MathArraySlotCount; ++slot)
        std::printf("  %2d  %-26s %s\n", slot, MathArraySlotName(slot),
                    MathArraySlotImplementation(slot));
}

void Usage(std::FILE* to) {
    std::fprintf(to,
                 "usage: vantor-mathinfo [--help | --version]\n"
                 "Prints which math implementations the library selects on this machine, "
                 "and why.\n"
                 "Environment: VANTOR_CPU (host, pentium-mmx, pentium-iii, pentium-4, k6-2, "
                 "athlon-xp, x86-64-v3,\n"
                 "             x86-64-v4;\n"
                 "             an unknown name is warned about and the host used)\n"
                 "             VANTOR_REGISTRY (the registry file; default "
                 "$XDG_CONFIG_HOME/vantor/registry.reg\n"
                 "             or ~/.config/vantor/registry.reg)\n");
}

}  // namespace

int main(int argc, char** argv) {
    // Only the first argument is examined: --help or -h and --version exit with status 0 and
    // ignore anything after them; any other first argument exits with status 2 after printing the
    // usage on stderr.
    if (argc > 1) {
        if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
            Usage(stdout);
            return 0;
        }
        if (std::strcmp(argv[1], "--version") == 0) {
            const uint32_t v = MathLibraryVersion();
            // The version keeps two decimal digits each for minor and patch: 10203 prints as
            // 1.2.3.
            std::printf("vantor-mathinfo %u.%u.%u\n", v / 10000, v / 100 % 100, v % 100);
            return 0;
        }
        std::fprintf(stderr, "vantor-mathinfo: unknown argument \"%s\"\n", argv[1]);
        Usage(stderr);
        return 2;
    }
    std::printf("vantor-mathinfo: selecting the math implementations for this machine\n");
    std::fflush(stdout);  // the library's warnings, on stderr, come after this line
    // Selection runs once, before any report. Later parts read the table it filled, and
    // PrintSelection checks its own reasoning against the state returned here.
    const uint32_t state = SelectMathImplementations(1);
    PrintProcessor();
    PrintOperatingSystem();
    PrintRegistrySwitch();
    PrintSelection(state);
    PrintSlots();
    PrintArraySlots();
    std::printf("vantor-mathinfo: done; the report is above, on standard output\n");
    return 0;
}
