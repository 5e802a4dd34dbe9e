#include "model/exp_extended.h"

#include <mpfr.h>

#include <cmath>
#include <cstdint>

#include "model/wide_uint.h"

namespace velkid {
namespace {

using wide::U128;
using wide::U256;

// 2^(j/64) * 2^127 rounded to nearest, j = 0..63.
constexpr U128 kTwoToJOver64[64] = {
    {0x8000000000000000, 0x0000000000000000}, {0x8164d1f3bc030773, 0x7be56527bd14def5},
    {0x82cd8698ac2ba1d7, 0x3e2a475b46520bff}, {0x843a28c3acde4046, 0x1af92eca13fd1582},
    {0x85aac367cc487b14, 0xc5c95b8c2154c1b2}, {0x871f61969e8d1010, 0x3a1727c57b52a956},
    {0x88980e8092da8527, 0x5df8d76c98c67563}, {0x8a14d575496efd9a, 0x080ca1d92c3680c2},
    {0x8b95c1e3ea8bd6e6, 0xfbe4628758a53c90}, {0x8d1adf5b7e5ba9e5, 0xb4c7b4968e41ad36},
    {0x8ea4398b45cd53c0, 0x2dc0144c8783d4c6}, {0x9031dc431466b1dc, 0x775814a8494e87e2},
    {0x91c3d373ab11c336, 0x0fd6d8e0ae5ac9d8}, {0x935a2b2f13e6e92b, 0xd339940e9d924ee7},
    {0x94f4efa8fef70961, 0x2e8afad12551de54}, {0x96942d3720185a00, 0x48ea9b683a9c22c5},
    {0x9837f0518db8a96f, 0x46ad23182e42f6f6}, {0x99e0459320b7fa64, 0xe43086cb34b5fcaf},
    {0x9b8d39b9d54e5538, 0xa2a817a2a3cc3f1f}, {0x9d3ed9a72cffb750, 0xde494cf050e99b0b},
    {0x9ef5326091a111ad, 0xa0911f09ebb9fdd1}, {0xa0b0510fb9714fc2, 0x192dc79edb0fd9a9},
    {0xa27043030c496818, 0x9b7a04ef80cfdea8}, {0xa43515ae09e6809e, 0x0d1db4831781e1ef},
    {0xa5fed6a9b15138ea, 0x1cbd7f621710701b}, {0xa7cd93b4e9653569, 0x9ec5b4d5039f72af},
    {0xa9a15ab4ea7c0ef8, 0x541e24ec3531fa73}, {0xab7a39b5a93ed337, 0x658023b2759e0079},
    {0xad583eea42a14ac6, 0x4980a8c8f59a2ec4}, {0xaf3b78ad690a4374, 0xdf26101ccbb35033},
    {0xb123f581d2ac258f, 0x87d037e96d215d8e}, {0xb311c412a9112489, 0x3ecf14dc798a519c},
    {0xb504f333f9de6484, 0x597d89b3754abe9f}, {0xb6fd91e328d17791, 0x07165f0ddd541a5a},
    {0xb8fbaf4762fb9ee9, 0x1b879778566b65a2}, {0xbaff5ab2133e45fb, 0x74d519d24593838c},
    {0xbd08a39f580c36be, 0xa8811fb66d0faf7a}, {0xbf1799b67a731082, 0xe815d0abcbf0b851},
    {0xc12c4cca66709456, 0x7c457d59a50087b5}, {0xc346ccda24976407, 0x20ec856128b83a42},
    {0xc5672a115506dadd, 0x3e2ad0c964dd9f37}, {0xc78d74c8abb9b15c, 0xc13a2e3976c0277e},
    {0xc9b9bd866e2f27a2, 0x80e1f92a0511697e}, {0xcbec14fef2727c5c, 0xf4907c8f45ebf6dd},
    {0xce248c151f8480e3, 0xe235838f95f2c6ed}, {0xd06333daef2b2594, 0xd6d45c6559a4d502},
    {0xd2a81d91f12ae45a, 0x12248e57c3de4028}, {0xd4f35aabcfedfa1f, 0x5921deffa6262c5b},
    {0xd744fccad69d6af4, 0x39a68bb9902d3fde}, {0xd99d15c278afd7b5, 0xfe873deca3e12bac},
    {0xdbfbb797daf23755, 0x3d840d5a9e29aa64}, {0xde60f4825e0e9123, 0xdd07a2d9e8466859},
    {0xe0ccdeec2a94e111, 0x065895048dd333ca}, {0xe33f8972be8a5a51, 0x09bfe90795980eed},
    {0xe5b906e77c8348a8, 0x1e5e8f4a4edbb0ed}, {0xe8396a503c4bdc68, 0x791790d0ac70c7de},
    {0xeac0c6e7dd24392e, 0xd02d75b3706e54fb}, {0xed4f301ed9942b84, 0x600d2db6a64bfb12},
    {0xefe4b99bdcdaf5cb, 0x46561cf6948db913}, {0xf281773c59ffb139, 0xe8980a9cc8f47a4b},
    {0xf5257d152486cc2c, 0x7b9d0c7aed980fc3}, {0xf7d0df730ad13bb8, 0xfe90d496d60fb6eb},
    {0xfa83b2db722a033a, 0x7c25bb14315d7fcd}, {0xfd3e0c0cf486c174, 0x853f3a5931e0ee03},
};

// 1/k! * 2^124 rounded to nearest, k = 0..11.
constexpr U128 kInverseFactorial[12] = {
    {0x1000000000000000, 0x0000000000000000},  // 1/0!
    {0x1000000000000000, 0x0000000000000000},  // 1/1!
    {0x0800000000000000, 0x0000000000000000},  // 1/2!
    {0x02aaaaaaaaaaaaaa, 0xaaaaaaaaaaaaaaab},  // 1/3!
    {0x00aaaaaaaaaaaaaa, 0xaaaaaaaaaaaaaaab},  // 1/4!
    {0x0022222222222222, 0x2222222222222222},  // 1/5!
    {0x0005b05b05b05b05, 0xb05b05b05b05b05b},  // 1/6!
    {0x0000d00d00d00d00, 0xd00d00d00d00d00d},  // 1/7!
    {0x00001a01a01a01a0, 0x1a01a01a01a01a02},  // 1/8!
    {0x000002e3bc74aad8, 0xe671f5583911ca00},  // 1/9!
    {0x00000049f93edde2, 0x7d71cbbc05b4fa9a},  // 1/10!
    {0x00000006b99159fd, 0x5138e3f9d1f92e0e},  // 1/11!
};
constexpr int kDegree = 11;

// ln(2)/64 = (kLn2Over64High * 2^64 + kLn2Over64Low) * 2^-180, truncated.
constexpr U128 kLn2Over64High{0x00002c5c85fdf473, 0xde6af278ece600fc};
constexpr std::uint64_t kLn2Over64Low = 0xbdabd03cd0c99ca6;

// The rounding test's margin, in units of the last of the 128 bits of the approximation y of
// e^x. The errors, relative to e^x:
//  - r = x - N ln2/64 at 2^-116: x itself loses bits only when |x| < 2^-63 (below 2^-116), the
//    product N ln2/64 (|N| < 2^17) errs by less than 2^-116 + 2^-163; so |r - r*| < 2^-115, and
//    e^r is off by a factor within 2^-114.9;
//  - the series of degree 11 for |r| < 0.0055: 0.0055^12/12! < 2^-118;
//  - its twelve products truncated at 2^-124 and the coefficients rounded, damped by |r| < 2^-7:
//    below 2^-122;
//  - the table entry (2^-128) and the final product truncated to 128 bits (2^-127).
// Together below 2^-114, i.e. below 2^14 units of y (y >= 2^127); the margin is 2^20.
constexpr std::uint64_t kMargin = std::uint64_t{1} << 20;

// (a * b) >> 124, for products below 2^252.
U128 MulShift124(U128 a, U128 b) {
  const U256 p = wide::Multiply(a, b);
  return {(p.w[0] << 4) | (p.w[1] >> 60), (p.w[1] << 4) | (p.w[2] >> 60)};
}

// |x| * 2^116 truncated, for |x| < 2^11.
U128 FixedMagnitude(double x) {
  int exponent;
  const double fraction = std::frexp(std::fabs(x), &exponent);
  const auto significand = static_cast<std::uint64_t>(std::ldexp(fraction, 53));  // exact
  const int shift = exponent - 53 + 116;
  if (shift >= 0) return wide::ShiftLeft(U128{0, significand}, shift);
  if (shift <= -64) return U128{};
  return U128{0, significand >> -shift};
}

}  // namespace

std::optional<Extended> ExpFastPath(double x) {
  // e^x = 2^q * 2^(j/64) * e^r with N = 64 q + j the nearest integer to x * 64/ln2 and
  // r = x - N ln2/64, |r| <= ln2/128 (+ the rounding of the double product).
  const auto N = static_cast<std::int64_t>(std::floor(x * 92.332482616893656 + 0.5));
  const std::uint64_t absN = static_cast<std::uint64_t>(N < 0 ? -N : N);
  U128 product = wide::Multiply(absN, kLn2Over64High.lo);
  product.hi += absN * kLn2Over64High.hi;
  product = wide::Add(product, U128{0, wide::Multiply(absN, kLn2Over64Low).hi});
  U128 fixedX = FixedMagnitude(x);
  if (x < 0) fixedX = wide::Negate(fixedX);
  if (N < 0) product = wide::Negate(product);
  // Two's complement at 2^-116: |r| < 2^-6, so the difference is right whatever wrapped before.
  U128 r = wide::Sub(fixedX, product);
  const bool negative = (r.hi >> 63) != 0;
  if (negative) r = wide::Negate(r);
  r = wide::ShiftLeft(r, 8);  // at 2^-124

  U128 p = kInverseFactorial[kDegree];
  for (int k = kDegree - 1; k >= 0; --k) {
    const U128 term = MulShift124(r, p);
    p = negative ? wide::Sub(kInverseFactorial[k], term) : wide::Add(kInverseFactorial[k], term);
  }

  const std::int64_t q = N >> 6;  // floor(N / 64)
  const int j = static_cast<int>(N & 63);
  const U256 y = wide::Multiply(kTwoToJOver64[j], p);  // e^x * 2^(251 - q)
  // Its top 128 bits: y has 251 to 253 bits.
  const int length = y.w[0] != 0 ? 256 - wide::LeadingZeros64(y.w[0]) : 192;
  const int shift = length - 192;  // the top 128 bits start `shift` bits into w[0] .. w[2]
  U128 top{y.w[1], y.w[2]};
  if (shift > 0)
    top = U128{(y.w[0] << (64 - shift)) | (y.w[1] >> shift),
               (y.w[1] << (64 - shift)) | (y.w[2] >> shift)};
  const std::uint64_t half = std::uint64_t{1} << 63;
  if (top.lo > half - kMargin && top.lo < half + kMargin) return std::nullopt;
  std::uint64_t kept = top.hi;
  std::int64_t lsbExponent = length - 64 - 251 + q;
  if (top.lo > half && ++kept == 0) {
    kept = half;
    ++lsbExponent;
  }
  return Extended::FromBits(static_cast<std::uint16_t>(lsbExponent + 63 + 16383), kept);
}

Extended ExpSlowPath(double x) {
  mpfr_t v;
  mpfr_init2(v, 64);
  mpfr_set_d(v, x, MPFR_RNDN);  // exact
  mpfr_exp(v, v, MPFR_RNDN);
  // v = 0.s * 2^e with a 64-bit s: read s in two exact 32-bit halves.
  const mpfr_exp_t e = mpfr_get_exp(v);
  mpfr_set_exp(v, 32);
  const std::uint64_t high = mpfr_get_ui(v, MPFR_RNDZ);
  mpfr_sub_ui(v, v, static_cast<unsigned long>(high), MPFR_RNDN);
  mpfr_mul_2ui(v, v, 32, MPFR_RNDN);
  const std::uint64_t low = mpfr_get_ui(v, MPFR_RNDZ);
  mpfr_clear(v);
  return Extended::FromBits(static_cast<std::uint16_t>(e - 1 + 16383), (high << 32) | low);
}

Extended ExpExtended(double x) {
  if (std::optional<Extended> fast = ExpFastPath(x)) return *fast;
  return ExpSlowPath(x);
}

}  // namespace velkid
