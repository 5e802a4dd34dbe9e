// A 200-bit MPFR number for the tests' high-precision references: a double converts exactly,
// + − × ÷ round to nearest, and exp, expm1 and halving are at hand. A reference for a cell whose
// cancellation takes more than 200 bits raises the precision for as long as a BigBits lives.
#pragma once

#include <mpfr.h>

namespace velkid {

inline mpfr_prec_t kBigBits = 200;

// Every Big made while it lives has `bits` bits; ended, the precision is what it was.
class BigBits {
 public:
  explicit BigBits(mpfr_prec_t bits) : saved_(kBigBits) { kBigBits = bits; }
  ~BigBits() { kBigBits = saved_; }
  BigBits(const BigBits&) = delete;
  BigBits& operator=(const BigBits&) = delete;

 private:
  mpfr_prec_t saved_;
};

class Big {
 public:
  Big() { mpfr_init2(v_, kBigBits), mpfr_set_zero(v_, 1); }
  Big(double d) { mpfr_init2(v_, kBigBits), mpfr_set_d(v_, d, MPFR_RNDN); }  // exact
  Big(const Big& o) { mpfr_init2(v_, kBigBits), mpfr_set(v_, o.v_, MPFR_RNDN); }
  Big& operator=(const Big& o) {
    mpfr_set(v_, o.v_, MPFR_RNDN);
    return *this;
  }
  ~Big() { mpfr_clear(v_); }
  mpfr_ptr get() { return v_; }
  mpfr_srcptr get() const { return v_; }
  double ToDouble() const { return mpfr_get_d(v_, MPFR_RNDN); }
  int Sign() const { return mpfr_sgn(v_); }

 private:
  mpfr_t v_;
};

using BigOp = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_srcptr, mpfr_rnd_t);
inline Big Apply(BigOp op, const Big& a, const Big& b) {
  Big r;
  op(r.get(), a.get(), b.get(), MPFR_RNDN);
  return r;
}
inline Big operator+(const Big& a, const Big& b) { return Apply(mpfr_add, a, b); }
inline Big operator-(const Big& a, const Big& b) { return Apply(mpfr_sub, a, b); }
inline Big operator*(const Big& a, const Big& b) { return Apply(mpfr_mul, a, b); }
inline Big operator/(const Big& a, const Big& b) { return Apply(mpfr_div, a, b); }
inline Big Exp(const Big& a) {
  Big r;
  mpfr_exp(r.get(), a.get(), MPFR_RNDN);
  return r;
}
inline Big Expm1(const Big& a) {
  Big r;
  mpfr_expm1(r.get(), a.get(), MPFR_RNDN);
  return r;
}
inline Big Half(const Big& a) {
  Big r;
  mpfr_div_2ui(r.get(), a.get(), 1, MPFR_RNDN);
  return r;
}

}  // namespace velkid
