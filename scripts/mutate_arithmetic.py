#!/usr/bin/env python3
# Mutation check of the extended arithmetic and exp's fast path: breaks one rounding or sign rule
# at a time in the source, rebuilds the x87 oracle tests and the exp tests and runs them; a
# mutation that no test fails survives. A mutation with a reason is equivalent: no input can
# tell it from the source. Restores every file (with a fresh time stamp) at the end.
#
#   scripts/mutate_arithmetic.py [NUMBER...]   (all mutations without arguments)
# Environment: VELKID_BUILD_DIR (default <repo>/build).
import os
import shutil
import subprocess
import sys

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
build = os.environ.get("VELKID_BUILD_DIR", os.path.join(root, "build"))
E = os.path.join(root, "model/extended_inline.h")
X = os.path.join(root, "model/exp_extended.cpp")
mutations = [
 (E,"((significand_ & 0x7FF) + (kept & 1) + 0x3FF) >> 11","((significand_ & 0x7FF) + (kept & 1) + 0x400) >> 11","store: ties rounded up"),
 (E,"((significand_ & 0x7FF) + (kept & 1) + 0x3FF) >> 11","((significand_ & 0x7FF) + 0x3FF) >> 11","store: ties not to even"),
 (E,"((low << 1) != 0 ? 1u : 0u) | (sticky ? 1u : 0u) | (high & 1)","((low << 1) != 0 ? 1u : 0u) | (sticky ? 1u : 0u)","RoundPack: ties not to even"),
 (E,"((low << 1) != 0 ? 1u : 0u) | (sticky ? 1u : 0u) | (high & 1)","((low << 1) != 0 ? 1u : 0u) | (high & 1)","RoundPack: sticky ignored"),
 (E,"      if (kept == 0) [[unlikely]] {  // carried out of 64 bits\n        kept = kIntegerBit;\n        ++lsb;\n      }\n","","RoundPack: no carry"),
 (E,"(mantissa.hi << n) | ((mantissa.lo >> 1) >> (63 - n))","(mantissa.hi << n)","RoundPack: low word not shifted in"),
 (E,"(mb << (63 - distance)) << 1","(mb << (63 - distance))","sum: alignment off by one"),
 (E,"expA - expB - 64 - (wholeBit ? 0 : 1)","expA - expB - 64","divide: exponent"),
 (E,"return a.SignBit() ? !magnitudeLess && !magnitudeEqual : magnitudeLess;","return a.SignBit() ? !magnitudeLess : magnitudeLess;","less: equal negatives"),
 (E,"return a.SignExponent() == b.SignExponent() && a.Significand() == b.Significand();","return a.Significand() == b.Significand();","equal: sign and exponent ignored"),
 (E,"const std::uint64_t integer = kept + ((fraction >> 63) & below);","const std::uint64_t integer = kept;","round to integer: truncates"),
 (X,"constexpr std::uint64_t kMargin = std::uint64_t{1} << 34;","constexpr std::uint64_t kMargin = 0;","exp: no rounding test"),
 (X,"return wide::Add(U128{a.hi ^ mask, a.lo ^ mask}, U128{0, mask & 1});","return U128{a.hi ^ mask, a.lo ^ mask};","exp: ones' complement", "1 unit of 2^-116 in r and of 2^-124 in the series: below 2^14 units of y, far inside the margin of 2^34 over the bound of 2^33.2"),
 (X,"  const U128 middle = wide::Add(wide::Multiply(a.hi, b.lo), wide::Multiply(a.lo, b.hi));","  const U128 middle = wide::Multiply(a.lo, b.hi);","exp: a partial product dropped"),
 (X,"kept += top.lo > half ? 1 : 0;","kept += top.lo >= half ? 1 : 0;","exp: rounding at the half", "top.lo == half lies inside the rounding test's window, which has returned already"),
 (X,"tail = kInverseFactorialShort[k] + ((term ^ rMask) - rMask);","tail = kInverseFactorialShort[k] + term;","exp: sign of the tail terms"),
]
targets = ["velkid_extended_tests", "velkid_extended_portable_tests", "velkid_exp_tests"]
subprocess.run(["cmake", "-S", root, "-B", build, "-DCMAKE_BUILD_TYPE=RelWithDebInfo"],
               stdout=subprocess.DEVNULL, check=True)
selected = [int(a) for a in sys.argv[1:]] or range(1, len(mutations) + 1)
survivors = 0
for number in selected:
    path, old, new, what, *equivalent = mutations[number - 1]
    source = open(path).read()
    if source.count(old) != 1:
        print(f"mutation {number} ({what}): NOT APPLIED")
        survivors += 1
        continue
    shutil.copy(path, path + ".orig")
    open(path, "w").write(source.replace(old, new))
    result = "survived"
    try:
        if subprocess.run(["cmake", "--build", build, "-j2", "--target"] + targets,
                          capture_output=True).returncode:
            result = "killed (build)"
        else:
            for test in targets:
                if subprocess.run(["timeout", "300", os.path.join(build, "tests", test)],
                                  capture_output=True).returncode:
                    result = f"killed ({test})"
                    break
    finally:
        shutil.copy(path + ".orig", path)  # a fresh time stamp: the build notices
        os.remove(path + ".orig")
    if equivalent:
        result = "equivalent" if result == "survived" else result + ", though listed as equivalent"
    if result == "survived" or "though" in result:
        survivors += 1
    print(f"mutation {number} ({what}): {result}", flush=True)
subprocess.run(["cmake", "--build", build, "-j2", "--target"] + targets, capture_output=True)
print(f"mutate_arithmetic: {survivors} survived")
sys.exit(1 if survivors else 0)
