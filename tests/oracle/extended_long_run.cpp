// The long differential run of the extended arithmetic against the x87 unit:
//   velkid_extended_long_run [OPERATIONS] [SEED]
// Prints the operations checked per kind and every mismatch (up to 20); exits 1 on a mismatch.
#include <cstdio>
#include <cstdlib>
#include <map>

#include "tests/oracle/x87_oracle.h"

// Draws an operation and its operands from one seeded OperandSource, runs them through RunX87 and
// RunExtended, and counts the Outcomes that differ in bits or flags. The draws are separate
// statements, so a seed fixes their order and the same arguments repeat the same run. Operands are
// drawn even for operations that ignore some of them.
int main(int argc, char** argv) {
  using namespace velkid::oracle;
  const long long operations = argc > 1 ? std::atoll(argv[1]) : 100000000LL;
  const unsigned long long seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 20261216ULL;
  OperandSource source(seed);
  std::map<Op, long long> counts;
  long long mismatches = 0;
  for (long long i = 0; i < operations; ++i) {
    const Op op = kAllOps[source.Below(sizeof kAllOps / sizeof kAllOps[0])];
    const velkid::Extended a = source.One();
    const velkid::Extended b = source.PartnerOf(a);
    const double d = source.RandomDouble();
    const Outcome expected = RunX87(op, a, b, d);
    const Outcome got = RunExtended(op, a, b, d);
    ++counts[op];
    if (!(expected == got)) {
      // The increment comes first, so mismatches goes on counting after the twentieth while
      // printing stops there; the exit code rests on the full count.
      if (++mismatches <= 20)
        std::printf(
            "MISMATCH %s a=%s b=%s d=%a: x87 %04x:%016llx flags %x, ours %04x:%016llx "
            "flags %x\n",
            OpName(op), Describe(a).c_str(), Describe(b).c_str(), d, expected.signExponent,
            static_cast<unsigned long long>(expected.bits), expected.flags, got.signExponent,
            static_cast<unsigned long long>(got.bits), got.flags);
    }
  }
  long long total = 0;
  for (const auto& [op, count] : counts) {
    std::printf("%-12s %lld\n", OpName(op), count);
    total += count;
  }
  std::printf("operations %lld, seed %llu, mismatches %lld\n", total, seed, mismatches);
  return mismatches == 0 ? 0 : 1;
}
