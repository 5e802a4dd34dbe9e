#include "model/power_of_ten.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace velkid {
namespace {

// strtold rounds correctly to nearest, so each table entry is 10^n rounded to extended.
ext PowerOfTen(long long n) {
  std::string text = "1e" + std::to_string(n);
  return std::strtold(text.c_str(), nullptr);
}

struct Tables {
  std::array<ext, 32> ones{};    // 10^0 .. 10^31
  std::array<ext, 16> thirty{};  // 10^(32 j), j = 0..15
  Tables() {
    for (int i = 0; i < 32; ++i) ones[i] = PowerOfTen(i);
    for (int j = 0; j < 16; ++j) thirty[j] = PowerOfTen(32LL * j);
  }
};

const Tables& GetTables() {
  static const Tables tables;
  return tables;
}

// 10^(512 m): finite up to m = 9 (10^4608); beyond that the extended range ends.
ext FiveTwelve(long long m) {
  if (m > 9) return __builtin_infl();
  static const std::array<ext, 10> table = [] {
    std::array<ext, 10> t{};
    for (int i = 0; i < 10; ++i) t[i] = PowerOfTen(512LL * i);
    return t;
  }();
  return table[m];
}

}  // namespace

ext ScaleByPowerOfTen(ext x, long long k) {
  const Tables& tables = GetTables();
  bool divide = k < 0;
  unsigned long long magnitude = divide ? -static_cast<unsigned long long>(k) : k;
  ext factors[3] = {tables.ones[magnitude % 32], tables.thirty[(magnitude / 32) % 16],
                    FiveTwelve(static_cast<long long>(magnitude / 512))};
  ext result = x;
  for (int i = 0; i < 3; ++i) {
    if (i > 0 && factors[i] == 1.0L) continue;
    result = divide ? result / factors[i] : result * factors[i];
  }
  return result;
}

}  // namespace velkid
