// The errors that end a command of the computation, as kinds: the faces turn them into their
// own texts.
#pragma once

#include <exception>
#include <optional>
#include <string>

#include "model/figure.h"

namespace velkid {

// A trapping condition of the arithmetic.
enum class FpErrorKind { kInvalid, kZeroDivide, kOverflow };

// What START was computing when a trapping condition ended it.
enum class ErrorSite {
  kSaturationCurrent,  // I0 = Jo S
  kScanStart,          // the first scan start, Istart = -(Jph S 2)
  kScanStep,           // a step of the current scan (or the next sweep voltage)
  kFigure,             // one of the nine figures (at a found point, or FF and Eta at the end)
};

// A trapping condition reported at a store. The site is filled in where it is known: the run's
// set-up and the figure rules name theirs; an error from the scan carries none.
class FpError : public std::exception {
 public:
  explicit FpError(FpErrorKind kind) : kind_(kind) {}
  const char* what() const noexcept override;

  FpErrorKind kind() const { return kind_; }
  std::optional<ErrorSite> site;
  std::optional<Figure> figure;  // with ErrorSite::kFigure

 private:
  FpErrorKind kind_;
};

// A parameter text that does not read as a number (model/parameters/str_to_float.h). It carries the
// whole text unchanged, NUL characters included.
class NotANumber : public std::exception {
 public:
  explicit NotANumber(std::string text) : text_(std::move(text)) {}
  const char* what() const noexcept override { return "not a number"; }
  const std::string& text() const { return text_; }
  std::string TakeText() && { return std::move(text_); }

 private:
  std::string text_;
};

// Runs `store` and names the site on a trapping error it raises.
template <typename Store>
auto AtSite(ErrorSite site, Store&& store, std::optional<Figure> figure = std::nullopt) {
  try {
    return store();
  } catch (FpError& error) {
    error.site = site;
    error.figure = figure;
    throw;
  }
}

}  // namespace velkid
