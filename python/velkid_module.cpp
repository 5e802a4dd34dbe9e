// velkid._velkid: the C++ half of the Python module. It takes flat, contiguous float64 arrays
// that the Python half has already checked and broadcast, runs the exact solver over them with
// the GIL released, spread over threads, and hands back arrays; and it runs the window's START
// through the session and hands back its typed result as Python values; and it runs the fit of a
// measured curve (fit/fit.h) and hands back its result. Nothing is computed here
// that the model does not compute itself: this file converts and distributes.
//
// Conventions of the Python side (pvlib's): SI units, the generator sign (the current is positive
// at short circuit; the model's is negative under light), one cell of area 1 and the thermal
// voltage given whole as nNsVth.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "data/measured_curve.h"
#include "fit/fit.h"
#include "model/exact/exact_solution.h"
#include "model/parameters/separators.h"
#include "output/exact_table.h"
#include "output/figure_text.h"
#include "output/measured_problem_text.h"
#include "session/run_result.h"
#include "session/session.h"

namespace py = pybind11;

namespace {

using velkid::CellParameters;
using velkid::ExactFigure;
using velkid::ExactModel;
using velkid::ExactValue;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The temperature at which the model's thermal voltage n·(k/q)·T is n itself: (k/q)·T rounds to
// exactly 1, so nNsVth passes through the ideality factor unchanged. Checked at import.
double UnitThermalVoltageTemperature() {
  const double kOverQ = velkid::kBoltzmann / velkid::kElementaryCharge;
  double T = 1.0 / kOverQ;
  for (int i = 0; i < 8 && kOverQ * T != 1.0; ++i)
    T = std::nextafter(T, kOverQ * T < 1.0 ? std::numeric_limits<double>::infinity() : 0.0);
  return kOverQ * T == 1.0 ? T : kNaN;
}
const double kUnitVtTemperature = UnitThermalVoltageTemperature();

// One parameter set in pvlib's terms. An infinite shunt is the largest double: its current,
// below 1e-307 A per thermal voltage, vanishes beside every other term.
CellParameters CellOf(double il, double i0, double rs, double rsh, double nNsVth) {
  if (std::isinf(rsh)) rsh = std::numeric_limits<double>::max();
  return {1.0, il, rs, rsh, i0, nNsVth, kUnitVtTemperature};
}

bool AnyNaN(double a, double b, double c, double d, double e) {
  return std::isnan(a) || std::isnan(b) || std::isnan(c) || std::isnan(d) || std::isnan(e);
}

double ValueOrNaN(const ExactValue& v) { return v.exists() ? v.value : kNaN; }
// Generator sign without a negative zero: 0 - x.
double Generator(double modelCurrent) { return 0.0 - modelCurrent; }

// The seven figures of pvlib's singlediode, in this order.
enum Out : std::size_t { kIsc, kVoc, kImp, kVmp, kPmp, kIx, kIxx, kOutCount };

void SingleDiodeSet(double il, double i0, double rs, double rsh, double nNsVth,
                    std::array<double, kOutCount>& out) {
  out.fill(kNaN);
  if (AnyNaN(il, i0, rs, rsh, nNsVth)) return;
  const ExactModel model(CellOf(il, i0, rs, rsh, nNsVth));
  const velkid::ExactFigures f = model.Figures();
  const double voc = ValueOrNaN(f[ExactFigure::Voc]);
  out[kVoc] = voc;
  out[kIsc] = Generator(ValueOrNaN(f[ExactFigure::Isc]));
  if (il == 0.0 && voc == 0.0) {
    // No light: the curve passes through the origin, where the most power, 0, is drawn.
    out[kImp] = out[kVmp] = out[kPmp] = 0.0;
  } else {
    out[kImp] = Generator(ValueOrNaN(f[ExactFigure::Imax]));
    out[kVmp] = ValueOrNaN(f[ExactFigure::Vmax]);
    out[kPmp] = ValueOrNaN(f[ExactFigure::Pmax]);
  }
  if (std::isnan(voc)) return;
  out[kIx] = Generator(ValueOrNaN(model.CurrentAt(0.5 * voc)));
  if (!std::isnan(out[kVmp]))
    out[kIxx] = Generator(ValueOrNaN(model.CurrentAt(0.5 * (voc + out[kVmp]))));
}

// Runs body(begin, end) over [0, count) in contiguous chunks on up to `threads` threads. Each
// element is computed alone, so the results do not depend on how the range is cut. A thread the
// system will not start leaves its chunk to the calling thread: no work is lost, and no thread is
// left unjoined (which would end the interpreter).
template <class Body>
void ParallelFor(std::size_t count, int threads, const Body& body) {
  // Below this many sets per thread, starting a thread costs more than it saves.
  constexpr std::size_t kMinSetsPerThread = 512;
  std::size_t workers = threads < 1 ? 1 : static_cast<std::size_t>(threads);
  workers = std::min(workers, std::max<std::size_t>(1, count / kMinSetsPerThread));
  if (workers <= 1) {
    body(std::size_t{0}, count);
    return;
  }
  std::vector<std::thread> pool;
  pool.reserve(workers - 1);
  std::vector<std::pair<std::size_t, std::size_t>> unstarted;
  const std::size_t chunk = count / workers, extra = count % workers;
  std::size_t begin = 0;
  std::size_t firstEnd = 0;
  for (std::size_t w = 0; w < workers; ++w) {
    const std::size_t end = begin + chunk + (w < extra ? 1 : 0);
    if (w == 0) {
      firstEnd = end;
    } else {
      try {
        pool.emplace_back([&body, begin, end] { body(begin, end); });
      } catch (const std::system_error&) {
        unstarted.emplace_back(begin, end);
      }
    }
    begin = end;
  }
  body(std::size_t{0}, firstEnd);
  for (const auto& [from, to] : unstarted) body(from, to);
  for (std::thread& t : pool) t.join();
}

using Array = py::array_t<double, py::array::c_style>;

const double* DataOf(const Array& a, std::size_t count, const char* name) {
  if (a.ndim() != 1 || static_cast<std::size_t>(a.shape(0)) != count)
    throw py::value_error(std::string(name) + ": expected a flat array of the common length");
  return a.data();
}

// What each argument must be where it is not NaN (a missing value).
enum class Domain { kFinite, kFiniteNonNegative, kPositive, kFinitePositive };
constexpr std::array<Domain, 5> kParameterDomains = {
    Domain::kFiniteNonNegative, Domain::kFiniteNonNegative,  // photocurrent, saturation current
    Domain::kFiniteNonNegative, Domain::kPositive,           // Rs; Rsh (inf: no shunt)
    Domain::kFinitePositive};                                // nNsVth

bool InDomain(double v, Domain d) {
  if (std::isnan(v)) return true;
  switch (d) {
    case Domain::kFinite:
      return std::isfinite(v);
    case Domain::kFiniteNonNegative:
      return std::isfinite(v) && v >= 0.0;
    case Domain::kPositive:
      return v > 0.0;
    case Domain::kFinitePositive:
      return std::isfinite(v) && v > 0.0;
  }
  return false;
}

// The first value outside its domain, in the arrays' order then the arguments' order:
// (flat index, argument) or (-1, -1).
template <std::size_t N>
std::pair<py::ssize_t, int> FirstOutOfDomain(const std::array<const double*, N>& p,
                                             const std::array<Domain, N>& domains,
                                             std::size_t count) {
  for (std::size_t i = 0; i < count; ++i)
    for (std::size_t k = 0; k < N; ++k)
      if (!InDomain(p[k][i], domains[k])) return {static_cast<py::ssize_t>(i), static_cast<int>(k)};
  return {-1, -1};
}

// Returns (-1, -1, i_sc, v_oc, i_mp, v_mp, p_mp, i_x, i_xx), or (index, argument) of the first
// value outside the model, with nothing solved.
py::tuple SingleDiode(const Array& il, const Array& i0, const Array& rs, const Array& rsh,
                      const Array& vt, int threads) {
  const std::size_t count = static_cast<std::size_t>(il.size());
  const std::array<const double*, 5> p = {
      DataOf(il, count, "photocurrent"), DataOf(i0, count, "saturation_current"),
      DataOf(rs, count, "resistance_series"), DataOf(rsh, count, "resistance_shunt"),
      DataOf(vt, count, "nNsVth")};
  std::vector<Array> outs;
  std::array<double*, kOutCount> o;
  for (std::size_t k = 0; k < kOutCount; ++k) {
    outs.emplace_back(static_cast<py::ssize_t>(count));
    o[k] = outs.back().mutable_data();
  }
  std::pair<py::ssize_t, int> bad;
  {
    py::gil_scoped_release release;
    bad = FirstOutOfDomain(p, kParameterDomains, count);
    if (bad.first < 0) {
      ParallelFor(count, threads, [&](std::size_t begin, std::size_t end) {
        std::array<double, kOutCount> set;
        for (std::size_t i = begin; i < end; ++i) {
          SingleDiodeSet(p[0][i], p[1][i], p[2][i], p[3][i], p[4][i], set);
          for (std::size_t k = 0; k < kOutCount; ++k) o[k][i] = set[k];
        }
      });
    }
  }
  if (bad.first >= 0) return py::make_tuple(bad.first, bad.second);
  py::tuple result(std::size_t{kOutCount + 2});
  result[0] = -1;
  result[1] = -1;
  for (std::size_t k = 0; k < kOutCount; ++k) result[k + 2] = outs[k];
  return result;
}

// The current at a voltage (toVoltage false) or the voltage at a current, generator sign:
// (-1, -1, values) or (index, argument) of the first value outside the model.
py::tuple CurveValues(const Array& x, const Array& il, const Array& i0, const Array& rs,
                      const Array& rsh, const Array& vt, int threads, bool toVoltage) {
  const std::size_t count = static_cast<std::size_t>(x.size());
  const std::array<const double*, 6> p = {DataOf(x, count, toVoltage ? "current" : "voltage"),
                                          DataOf(il, count, "photocurrent"),
                                          DataOf(i0, count, "saturation_current"),
                                          DataOf(rs, count, "resistance_series"),
                                          DataOf(rsh, count, "resistance_shunt"),
                                          DataOf(vt, count, "nNsVth")};
  std::array<Domain, 6> domains;
  domains[0] = Domain::kFinite;
  std::copy(kParameterDomains.begin(), kParameterDomains.end(), domains.begin() + 1);
  Array out(static_cast<py::ssize_t>(count));
  double* o = out.mutable_data();
  std::pair<py::ssize_t, int> bad;
  {
    py::gil_scoped_release release;
    bad = FirstOutOfDomain(p, domains, count);
    if (bad.first < 0) {
      ParallelFor(count, threads, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
          const double v = p[0][i];
          if (std::isnan(v) || AnyNaN(p[1][i], p[2][i], p[3][i], p[4][i], p[5][i])) {
            o[i] = kNaN;
            continue;
          }
          const ExactModel model(CellOf(p[1][i], p[2][i], p[3][i], p[4][i], p[5][i]));
          o[i] = toVoltage ? ValueOrNaN(model.VoltageAt(Generator(v)))
                           : Generator(ValueOrNaN(model.CurrentAt(v)));
        }
      });
    }
  }
  if (bad.first >= 0) return py::make_tuple(bad.first, bad.second);
  return py::make_tuple(-1, -1, out);
}

// ---- START -----------------------------------------------------------------------------------

const char* RefusalName(velkid::RefusalKind kind) {
  switch (kind) {
    case velkid::RefusalKind::kNotANumber:
      return "not_a_number";
    case velkid::RefusalKind::kBeyondDouble:
      return "beyond_double";
    case velkid::RefusalKind::kOutOfRange:
      return "out_of_range";
    case velkid::RefusalKind::kUndecidable:
      return "undecidable";
  }
  return "unknown";
}

const char* ErrorKindName(velkid::FpErrorKind kind) {
  switch (kind) {
    case velkid::FpErrorKind::kInvalid:
      return "invalid";
    case velkid::FpErrorKind::kZeroDivide:
      return "zero_divide";
    case velkid::FpErrorKind::kOverflow:
      return "overflow";
  }
  return "unknown";
}

const char* ErrorSiteName(velkid::ErrorSite site) {
  switch (site) {
    case velkid::ErrorSite::kSaturationCurrent:
      return "saturation_current";
    case velkid::ErrorSite::kScanStart:
      return "scan_start";
    case velkid::ErrorSite::kScanStep:
      return "scan_step";
    case velkid::ErrorSite::kFigure:
      return "figure";
  }
  return "unknown";
}

constexpr std::array<const char*, velkid::kParameterCount> kParameterNames = {
    "S", "Jph", "Rs", "Rsh", "Jo", "n", "T"};

// A session as the window holds it: what START leaves (the working fields, the boxes, the
// listing) is there for the next command. One command at a time: Python threads that share a
// session wait for each other; the GIL is released while a command runs.
class PySession {
 public:
  explicit PySession(bool literal)
      : session_(literal ? velkid::ScanMethod::kExhaustive : velkid::ScanMethod::kFast) {}

  py::dict Start(const velkid::ParameterTexts& texts);
  void Clear() {
    py::gil_scoped_release release;
    std::lock_guard<std::mutex> lock(mutex_);
    session_.Clear();
  }
  // Save As: the listing START wrote, written atomically to path (the file name's bytes, as the
  // file system takes them); (saved, the error report's text as bytes: it quotes the name,
  // which need not be UTF-8).
  py::tuple Save(const py::bytes& pathBytes) {
    const std::string path = pathBytes;
    velkid::SaveResult saved;
    {
      py::gil_scoped_release release;
      std::lock_guard<std::mutex> lock(mutex_);
      saved = session_.SaveListing(path);
    }
    return py::make_tuple(saved.saved, py::bytes(saved.errorReport));
  }

 private:
  velkid::Session session_;
  std::mutex mutex_;
};

py::dict ResultOf(const velkid::RunResult& run, const std::string& listing);

py::dict PySession::Start(const velkid::ParameterTexts& texts) {
  velkid::RunResult run;
  std::string listing;
  {
    py::gil_scoped_release release;
    std::lock_guard<std::mutex> lock(mutex_);
    run = session_.Start(texts);
    listing = session_.ListingText();
  }
  return ResultOf(run, listing);
}

py::dict ResultOf(const velkid::RunResult& run, const std::string& listing) {
  py::dict result;
  result["parameters_read"] = run.parametersRead;
  result["completed"] = run.Completed();
  py::object refusal = py::none();
  if (run.refusal) {
    py::dict r;
    r["kind"] = RefusalName(run.refusal->kind);
    r["parameter"] = run.refusal->parameter
                         ? py::object(py::str(
                               kParameterNames[static_cast<std::size_t>(*run.refusal->parameter)]))
                         : py::none();
    r["text"] = run.refusal->text;
    refusal = r;
  }
  result["refusal"] = refusal;
  py::object error = py::none();
  if (run.error) {
    py::dict e;
    e["kind"] = ErrorKindName(run.error->kind);
    e["site"] = ErrorSiteName(run.error->site);
    e["figure"] = run.error->figure ? py::object(py::str(velkid::FigureName(*run.error->figure)))
                                    : py::none();
    e["voltage"] = run.error->voltage ? py::object(py::float_(*run.error->voltage)) : py::none();
    error = e;
  }
  result["error"] = error;
  const std::optional<velkid::EndReport> end = velkid::EndReportOf(run);
  result["message"] = end ? py::object(py::str(end->text)) : py::none();
  result["exp_overflow_reports"] = run.expOverflowReports;
  py::dict texts_, values, computed;
  for (velkid::Figure figure : velkid::kFigures) {
    const velkid::FigureResult& box = run[figure];
    const char* name = velkid::FigureName(figure);
    texts_[name] = box.text;
    values[name] = box.value ? py::object(py::float_(*box.value)) : py::none();
    computed[name] = box.computed;
  }
  result["texts"] = texts_;
  result["values"] = values;
  result["computed"] = computed;
  const auto points = static_cast<py::ssize_t>(run.points.size());
  Array V(points), I(points), plotmA(points);
  py::list lines;
  for (py::ssize_t i = 0; i < points; ++i) {
    const velkid::RunPoint& p = run.points[static_cast<std::size_t>(i)];
    V.mutable_data()[i] = p.V;
    I.mutable_data()[i] = p.I;
    plotmA.mutable_data()[i] = p.plotmA;
  }
  for (std::size_t i = 0; i < run.listedPoints; ++i) lines.append(run.points[i].line);
  result["V"] = V;
  result["I"] = I;
  result["plot_mA"] = plotmA;
  result["lines"] = lines;
  result["listing"] = listing;
  return result;
}

// ---- The fit of a measured curve --------------------------------------------------------------

const char* FitStatusName(velkid::FitStatus status) {
  switch (status) {
    case velkid::FitStatus::kFitted:
      return "fitted";
    case velkid::FitStatus::kBadRequest:
      return "bad_request";
    case velkid::FitStatus::kTooFewPoints:
      return "too_few_points";
    case velkid::FitStatus::kNoConvergence:
      return "no_convergence";
    case velkid::FitStatus::kNotIdentifiable:
      return "not_identifiable";
    case velkid::FitStatus::kCancelled:
      return "cancelled";
  }
  return "unknown";
}

// The figures by the names of velkid-cli fit --json, in the window's units; None where there is
// none.
template <class Present, class Value>
py::dict FigureDict(const Present& present, const Value& value) {
  py::dict figures;
  for (std::size_t i = 0; i < velkid::kExactFigureCount; ++i)
    figures[velkid::kFigureNames[i]] =
        present(i) ? py::object(py::float_(velkid::InWindowUnits(i, value(i)))) : py::none();
  return figures;
}

// The fit of the points (V, I) in volts and amperes, checked finite and of one length by the
// Python half, with S (cm^2), T (K), the held values (five, None where fitted, window units) and
// the convention's name (None: detected), as velkid-cli fit runs it. Returns a dict with "status"
// and "error" and, when fitted, the estimates; data the curve reader refuses raise ValueError.
py::dict Fit(const Array& V, const Array& I, double S, double T,
             const std::vector<std::optional<double>>& fixed,
             const std::optional<std::string>& convention) {
  const std::size_t count = static_cast<std::size_t>(V.size());
  const double* v = DataOf(V, count, "voltage");
  const double* i = DataOf(I, count, "current");
  if (fixed.size() != velkid::kFitParameterCount)
    throw py::value_error("fixed: expected one entry for each of Jph, Rs, Rsh, Jo and n");
  velkid::FitRequest request;
  request.S = S;
  request.T = T;
  std::copy(fixed.begin(), fixed.end(), request.fixed.begin());
  velkid::MeasuredReadOptions read;
  read.areaCm2 = S;
  // Too few points for the fit is the fit's to say, with the count it needs.
  read.minimumPoints = 0;
  if (convention) {
    read.convention = velkid::ConventionFromName(*convention);
    if (!read.convention) throw py::value_error("convention must be 'load' or 'generator'");
  }
  velkid::FitResult result;
  {
    py::gil_scoped_release release;
    std::vector<velkid::MeasuredPoint> points(count);
    for (std::size_t k = 0; k < count; ++k) points[k] = {v[k], i[k], k + 1};
    try {
      request.curve = velkid::MeasuredCurveFromPoints(std::move(points), "the points", read);
    } catch (const velkid::MeasuredDataError& error) {
      result.status = velkid::FitStatus::kBadRequest;
      result.error = error.line() > 0 ? "point " + std::to_string(error.line() - 1) + ": " +
                                            velkid::MeasuredProblemReason(error.problem())
                                      : velkid::MeasuredProblemReason(error.problem());
    }
    if (result.error.empty()) result = velkid::FitCurve(request);
  }
  py::dict out;
  out["status"] = FitStatusName(result.status);
  out["error"] = result.error;
  out["points"] = result.points;
  out["convention"] = velkid::ConventionName(result.convention);
  if (!result.Fitted()) return out;
  py::list values, held, stderrs, lows, highs, profiled;
  for (const velkid::FitEstimate& e : result.estimates) {
    values.append(e.value);
    held.append(e.fixed);
    stderrs.append(e.standardError);
    lows.append(e.low);
    highs.append(e.high);
    profiled.append(e.profiled);
  }
  out["values"] = values;
  out["fixed"] = held;
  out["stderr"] = stderrs;
  out["low"] = lows;
  out["high"] = highs;
  out["profiled"] = profiled;
  constexpr auto kN = static_cast<py::ssize_t>(velkid::kFitParameterCount);
  Array correlation({kN, kN});
  for (std::size_t r = 0; r < velkid::kFitParameterCount; ++r)
    for (std::size_t c = 0; c < velkid::kFitParameterCount; ++c)
      correlation.mutable_at(static_cast<py::ssize_t>(r), static_cast<py::ssize_t>(c)) =
          result.correlation[r][c];
  out["correlation"] = correlation;
  out["rms"] = result.rmsA;
  out["iterations"] = result.iterations;
  out["measured"] = FigureDict([&](std::size_t k) { return result.measured[k].has_value(); },
                               [&](std::size_t k) { return *result.measured[k]; });
  out["model"] = FigureDict([&](std::size_t k) { return result.model.values[k].exists(); },
                            [&](std::size_t k) { return result.model.values[k].value; });
  return out;
}

}  // namespace

PYBIND11_MODULE(_velkid, m) {
  m.doc() = "The C++ half of velkid: the exact single-diode solver and START.";
  if (std::isnan(kUnitVtTemperature))
    throw std::runtime_error("velkid: no temperature makes the thermal voltage n itself");
  // Number texts read as Python writes them, whatever the process's locale.
  velkid::SetCurrentSeparators(velkid::Separators{});
  m.def("singlediode", &SingleDiode, py::arg("photocurrent"), py::arg("saturation_current"),
        py::arg("resistance_series"), py::arg("resistance_shunt"), py::arg("nNsVth"),
        py::arg("threads"));
  m.def(
      "i_from_v",
      [](const Array& v, const Array& il, const Array& i0, const Array& rs, const Array& rsh,
         const Array& vt,
         int threads) { return CurveValues(v, il, i0, rs, rsh, vt, threads, false); },
      py::arg("voltage"), py::arg("photocurrent"), py::arg("saturation_current"),
      py::arg("resistance_series"), py::arg("resistance_shunt"), py::arg("nNsVth"),
      py::arg("threads"));
  m.def(
      "v_from_i",
      [](const Array& i, const Array& il, const Array& i0, const Array& rs, const Array& rsh,
         const Array& vt,
         int threads) { return CurveValues(i, il, i0, rs, rsh, vt, threads, true); },
      py::arg("current"), py::arg("photocurrent"), py::arg("saturation_current"),
      py::arg("resistance_series"), py::arg("resistance_shunt"), py::arg("nNsVth"),
      py::arg("threads"));
  py::class_<PySession>(m, "Session")
      .def(py::init<bool>(), py::arg("literal"))
      .def("start", &PySession::Start, py::arg("texts"))
      .def("clear", &PySession::Clear)
      .def("save", &PySession::Save, py::arg("path"));
  m.def("fit", &Fit, py::arg("voltage"), py::arg("current"), py::arg("area"),
        py::arg("temperature"), py::arg("fixed"), py::arg("convention"));
  m.attr("fit_parameters") = py::cast(std::vector<std::string>(velkid::kFitParameterNames.begin(),
                                                               velkid::kFitParameterNames.end()));
  m.attr("boltzmann") = velkid::kBoltzmann;
  m.attr("elementary_charge") = velkid::kElementaryCharge;
  m.attr("hardware_threads") = std::max(1u, std::thread::hardware_concurrency());
}
