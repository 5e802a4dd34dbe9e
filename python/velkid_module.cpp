// velkid._velkid: the C++ half of the Python module, a thin face over the session layer. It
// takes float64 arrays that the Python half has broadcast to one shape, checks them against the
// batch solver's table of domains (session/diode_batch.h) and raises ValueError or TypeError
// naming the parameter, runs the solver, START and the fits with the GIL released, and hands
// back their typed results as Python values. It exports the tables the Python half names things
// by (parameters, units, domains, figures, constants, the version) so that nothing is restated
// there. Nothing is computed here.
//
// Every long call can be interrupted: the work runs on a thread of its own while the calling
// thread waits, taking the GIL every few milliseconds to let Python run its signal handlers; a
// KeyboardInterrupt (or any exception a handler raises) sets the work's cancel flag, the work
// ends at its next check and the exception is raised, with nothing of the call's result kept.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "data/measured_curve.h"
#include "fit/fit.h"
#include "model/arithmetic/thread_caches.h"
#include "model/exact/exact_solution.h"
#include "model/parameters/separators.h"
#include "model/scan/run.h"
#include "model/scan/sweep.h"
#include "output/exact_table.h"
#include "output/figure_text.h"
#include "output/fit_report.h"
#include "output/measured_problem_text.h"
#include "output/parameter_units.h"
#include "session/diode_batch.h"
#include "session/run_result.h"
#include "session/session.h"
#include "session/single_diode_fit.h"

#ifndef VELKID_VERSION
#error "VELKID_VERSION must name the build's version"
#endif

namespace py = pybind11;

namespace {

// ---- Interruptible work ----------------------------------------------------------------------

// How often the waiting thread lets Python's signal handlers run.
constexpr std::chrono::milliseconds kSignalPoll{20};

// Thrown by work that saw its cancel flag (where the work has no way of its own to end early).
struct Interrupted {};

// Runs work(cancel) with the GIL released. Called with the GIL held. Work that ends by an
// exception passes it on; a Python exception raised by a signal handler while it runs cancels it
// and is raised once the work has ended.
template <class Work>
void RunInterruptibly(Work&& work, bool quick = false) {
  std::atomic<bool> cancel{false};
  if (quick) {
    // Work of a few milliseconds at most: here, without a thread to start and wake.
    py::gil_scoped_release release;
    work(cancel);
    return;
  }
  std::exception_ptr failure;
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
  std::optional<py::error_already_set> raised;
  {
    py::gil_scoped_release release;
    auto run = [&] {
      try {
        const velkid::ThreadArithmeticCachesFreed freed;
        work(cancel);
      } catch (...) {
        failure = std::current_exception();
      }
      {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
      }
      ended.notify_one();
    };
    std::thread worker;
    try {
      worker = std::thread(run);
    } catch (const std::system_error&) {
      run();  // no thread to be had: the work runs here, to its end
    }
    if (worker.joinable()) {
      std::unique_lock<std::mutex> lock(mutex);
      while (!ended.wait_for(lock, kSignalPoll, [&] { return done; })) {
        if (raised) continue;
        lock.unlock();
        {
          py::gil_scoped_acquire acquire;
          if (PyErr_CheckSignals() != 0) raised.emplace();
        }
        if (raised) cancel.store(true, std::memory_order_relaxed);
        lock.lock();
      }
      lock.unlock();
      worker.join();
    }
  }
  if (raised) throw std::move(*raised);
  if (failure) std::rethrow_exception(failure);
}

// ---- Arguments --------------------------------------------------------------------------------

using Array = py::array_t<double, py::array::c_style>;
using Shape = std::vector<py::ssize_t>;

Shape ShapeOf(const Array& a) { return Shape(a.shape(), a.shape() + a.ndim()); }

std::string ShapeText(const Shape& shape) {
  std::string text = "(";
  for (std::size_t k = 0; k < shape.size(); ++k)
    text += std::to_string(shape[k]) + (shape.size() == 1 ? "," : k + 1 < shape.size() ? ", " : "");
  return text + ")";
}

// The arrays of one call over the sets of `shape`: each of that shape, or of no dimensions (one
// value for every set, as numpy broadcasts a scalar, without a copy).
template <std::size_t N>
std::array<velkid::DiodeColumn, N> DataOf(const std::array<const Array*, N>& arrays,
                                          const std::array<const char*, N>& names,
                                          const Shape& shape) {
  std::array<velkid::DiodeColumn, N> data;
  for (std::size_t k = 0; k < N; ++k) {
    const bool one = arrays[k]->ndim() == 0;
    if (!one && ShapeOf(*arrays[k]) != shape)
      throw py::value_error(std::string(names[k]) + " has the shape " +
                            ShapeText(ShapeOf(*arrays[k])) + ", not the sets' " + ShapeText(shape));
    data[k] = {arrays[k]->data(), one ? std::size_t{0} : std::size_t{1}};
  }
  return data;
}

std::size_t CountOf(const Shape& shape) {
  std::size_t count = 1;
  for (py::ssize_t n : shape) {
    if (n < 0) throw py::value_error("a shape cannot hold a negative length");
    count *= static_cast<std::size_t>(n);
  }
  return count;
}

// Sets below this many are solved without a thread of their own to wait on: a few
// milliseconds at most, where Ctrl-C is seen as the call returns.
constexpr std::size_t kQuickSets = 2048;

// The place of a flat index in the shape, as numpy writes it.
std::string PlaceText(std::size_t flat, const Shape& shape) {
  if (shape.empty()) return "";
  Shape place(shape.size());
  for (std::size_t k = shape.size(); k-- > 0;) {
    place[k] = static_cast<py::ssize_t>(flat % static_cast<std::size_t>(shape[k]));
    flat /= static_cast<std::size_t>(shape[k]);
  }
  return " at index " + ShapeText(place);
}

[[noreturn]] void RaiseOutOfDomain(const velkid::DiodeArgument& argument, double value,
                                   std::size_t flat, const Shape& shape) {
  throw py::value_error(std::string(argument.name) + " must be " + argument.domainText + ", got " +
                        py::repr(py::float_(value)).cast<std::string>() + PlaceText(flat, shape));
}

// threads: None (every processor this process may run on) or a whole number >= 1.
int ThreadCount(const py::object& threads) {
  if (threads.is_none()) return velkid::DefaultDiodeThreads();
  if (py::isinstance<py::bool_>(threads) || !PyIndex_Check(threads.ptr()))
    throw py::type_error("threads must be a whole number or None, got " +
                         py::str(py::type::of(threads).attr("__name__")).cast<std::string>());
  const py::int_ count(threads);
  if (count < py::int_(1))
    throw py::value_error("threads must be at least 1, got " + std::string(py::repr(threads)));
  // More threads never pay; each set is solved alone, so the answer is the same.
  if (count > py::int_(velkid::kMaxDiodeThreads)) return velkid::kMaxDiodeThreads;
  return count.cast<int>();
}

constexpr std::array<const char*, velkid::kDiodeParameterCount> kParameterNames = [] {
  std::array<const char*, velkid::kDiodeParameterCount> names{};
  for (std::size_t k = 0; k < names.size(); ++k) names[k] = velkid::kDiodeParameters[k].name;
  return names;
}();

// ---- The batch solver -------------------------------------------------------------------------

// The seven points of each set, as arrays of the arguments' shape, by name.
py::dict SingleDiode(const Array& il, const Array& i0, const Array& rs, const Array& rsh,
                     const Array& vt, const Shape& shape, const py::object& threadsArgument) {
  const int threads = ThreadCount(threadsArgument);
  const velkid::DiodeParameterArrays p =
      DataOf<5>({&il, &i0, &rs, &rsh, &vt}, kParameterNames, shape);
  const std::size_t count = CountOf(shape);
  std::optional<velkid::DomainViolation> bad;
  {
    py::gil_scoped_release release;
    bad = velkid::FirstOutOfDomain(p, count);
  }
  if (bad)
    RaiseOutOfDomain(velkid::kDiodeParameters[bad->argument], p[bad->argument][bad->index],
                     bad->index, shape);
  std::vector<Array> outs;
  std::array<double*, velkid::kDiodeOutputCount> o;
  for (std::size_t k = 0; k < velkid::kDiodeOutputCount; ++k) {
    outs.emplace_back(shape);
    o[k] = outs.back().mutable_data();
  }
  RunInterruptibly(
      [&](const std::atomic<bool>& cancel) {
        velkid::SolveSingleDiode(p, count, o, threads, &cancel);
      },
      count <= kQuickSets);
  py::dict result;
  for (std::size_t k = 0; k < velkid::kDiodeOutputCount; ++k)
    result[velkid::kDiodeOutputs[k].name] = outs[k];
  return result;
}

// The current at each voltage (toVoltage false) or the voltage at each current, generator sign.
Array CurveValues(const Array& x, const Array& il, const Array& i0, const Array& rs,
                  const Array& rsh, const Array& vt, const Shape& shape,
                  const py::object& threadsArgument, bool toVoltage) {
  const int threads = ThreadCount(threadsArgument);
  const velkid::DiodeArgument& xArgument =
      toVoltage ? velkid::kCurrentArgument : velkid::kVoltageArgument;
  const std::array<velkid::DiodeColumn, 6> all =
      DataOf<6>({&x, &il, &i0, &rs, &rsh, &vt},
                {xArgument.name, kParameterNames[0], kParameterNames[1], kParameterNames[2],
                 kParameterNames[3], kParameterNames[4]},
                shape);
  const velkid::DiodeParameterArrays p = {all[1], all[2], all[3], all[4], all[5]};
  const std::size_t count = CountOf(shape);
  std::optional<velkid::DomainViolation> bad;
  {
    py::gil_scoped_release release;
    bad = velkid::FirstOutOfDomain(all[0], xArgument, p, count);
  }
  if (bad)
    RaiseOutOfDomain(bad->argument == 0 ? xArgument : velkid::kDiodeParameters[bad->argument - 1],
                     all[bad->argument][bad->index], bad->index, shape);
  Array out(shape);
  double* o = out.mutable_data();
  RunInterruptibly(
      [&](const std::atomic<bool>& cancel) {
        velkid::SolveCurve(all[0], p, count, o, toVoltage, threads, &cancel);
      },
      count <= kQuickSets);
  return out;
}

// ---- START ------------------------------------------------------------------------------------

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

// The exhaustive scan's progress, told every ScanProgress::kStepsPerReport steps (a few
// milliseconds): where the call was interrupted, the START ends there.
class CancelProgress : public velkid::ScanProgress {
 public:
  void Watch(const std::atomic<bool>* cancel) { cancel_ = cancel; }
  void Stepped(std::int64_t, double) override {
    if (cancel_ != nullptr && cancel_->load(std::memory_order_relaxed)) throw Interrupted{};
  }

 private:
  const std::atomic<bool>* cancel_ = nullptr;
};

py::dict ResultOf(const velkid::RunResult& run, const std::string& listing);

// A session as the window holds it: what START leaves (the working fields, the boxes, the
// listing) is there for the next command. One command at a time: Python threads that share a
// session wait for each other; the GIL is released while a command runs. A START that is
// interrupted leaves a session as newly made: nothing of the half-run START stays.
class PySession {
 public:
  explicit PySession(bool literal) : literal_(literal), session_(MakeSession()) {}

  py::dict Start(const velkid::ParameterTexts& texts) {
    velkid::RunResult run;
    std::string listing;
    const std::unique_lock<std::mutex> lock = Locked();
    try {
      // The fast scan's START takes milliseconds: it runs here.
      RunInterruptibly(
          [&](const std::atomic<bool>& cancel) {
            progress_.Watch(&cancel);
            run = session_->Start(texts);
            progress_.Watch(nullptr);
            listing = session_->ListingText();
          },
          !literal_);
    } catch (...) {
      progress_.Watch(nullptr);
      session_ = MakeSession();
      throw;
    }
    return ResultOf(run, listing);
  }
  void Clear() {
    const std::unique_lock<std::mutex> lock = Locked();
    session_->Clear();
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
      saved = session_->SaveListing(path);
    }
    return py::make_tuple(saved.saved, py::bytes(saved.errorReport));
  }

 private:
  // The session's lock, waited for without the GIL (its holder may need the GIL to end).
  std::unique_lock<std::mutex> Locked() {
    std::unique_lock<std::mutex> lock(mutex_, std::defer_lock);
    py::gil_scoped_release release;
    lock.lock();
    return lock;
  }
  std::unique_ptr<velkid::Session> MakeSession() {
    if (!literal_) return std::make_unique<velkid::Session>(velkid::ScanMethod::kFast);
    return std::make_unique<velkid::Session>(std::make_unique<velkid::ExhaustiveScanner>(
        std::numeric_limits<std::int64_t>::max(), &progress_));
  }

  bool literal_;
  CancelProgress progress_;
  std::unique_ptr<velkid::Session> session_;
  std::mutex mutex_;
};

py::dict ResultOf(const velkid::RunResult& run, const std::string& listing) {
  py::dict result;
  result["parameters_read"] = run.parametersRead;
  result["completed"] = run.Completed();
  py::object refusal = py::none();
  if (run.refusal) {
    py::dict r;
    r["kind"] = RefusalName(run.refusal->kind);
    r["parameter"] =
        run.refusal->parameter
            ? py::object(py::str(
                  velkid::kParameterNames[static_cast<std::size_t>(*run.refusal->parameter)]))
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

// ---- The fits of a measured curve -------------------------------------------------------------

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

// The measured points (V, I) in volts and amperes, flat, finite and of one length, as the curve
// reader takes them; ValueError naming the point it refuses.
velkid::MeasuredCurve CurveOf(const Array& V, const Array& I, double areaCm2,
                              const std::optional<std::string>& convention) {
  if (V.ndim() != 1)
    throw py::value_error("voltage must be a flat sequence of points, got the shape " +
                          ShapeText(ShapeOf(V)));
  if (I.ndim() != 1)
    throw py::value_error("current must be a flat sequence of points, got the shape " +
                          ShapeText(ShapeOf(I)));
  if (V.size() != I.size())
    throw py::value_error("voltage and current must be as long as each other, got " +
                          std::to_string(V.size()) + " and " + std::to_string(I.size()) +
                          " points");
  const std::array<const Array*, 2> arrays = {&V, &I};
  const std::array<const char*, 2> names = {"voltage", "current"};
  for (std::size_t a = 0; a < 2; ++a)
    for (py::ssize_t k = 0; k < arrays[a]->size(); ++k)
      if (!std::isfinite(arrays[a]->data()[k]))
        throw py::value_error(std::string(names[a]) + " must be finite, got " +
                              py::repr(py::float_(arrays[a]->data()[k])).cast<std::string>() +
                              " at index " + std::to_string(k));
  velkid::MeasuredReadOptions read;
  read.areaCm2 = areaCm2;
  // Too few points for the fit is the fit's to say, with the count it needs.
  read.minimumPoints = 0;
  if (convention) {
    read.convention = velkid::ConventionFromName(*convention);
    if (!read.convention)
      throw py::value_error("convention must be 'load', 'generator' or None, got '" + *convention +
                            "'");
  }
  const auto count = static_cast<std::size_t>(V.size());
  std::vector<velkid::MeasuredPoint> points(count);
  for (std::size_t k = 0; k < count; ++k) points[k] = {V.data()[k], I.data()[k], k + 1};
  try {
    return velkid::MeasuredCurveFromPoints(std::move(points), "the points", read);
  } catch (const velkid::MeasuredDataError& error) {
    const std::string reason = velkid::MeasuredProblemReason(error.problem());
    throw py::value_error(
        error.line() > 0 ? "point " + std::to_string(error.line() - 1) + ": " + reason : reason);
  }
}

// ValueError for what the caller gave wrong; a dict with "status" and "error" for a fit that
// found no result; KeyboardInterrupt for a cancelled one.
void RaiseForBadInput(const velkid::FitResult& result) {
  if (result.status == velkid::FitStatus::kBadRequest ||
      result.status == velkid::FitStatus::kTooFewPoints)
    throw py::value_error(velkid::FitRefusalText(result.refusal));
}

py::object OptionalFloat(const std::optional<double>& value) {
  return value ? py::object(py::float_(*value)) : py::none();
}

template <std::size_t N>
void PutEstimates(py::dict& out, const std::array<velkid::FitEstimate, N>& estimates) {
  py::list values, held, stderrs, lows, highs, profiled, determination;
  for (const velkid::FitEstimate& e : estimates) {
    values.append(e.value);
    held.append(e.fixed);
    stderrs.append(e.standardError);
    lows.append(OptionalFloat(e.low));
    highs.append(OptionalFloat(e.high));
    profiled.append(e.profiled);
    determination.append(velkid::FitDeterminationName(e.determination));
  }
  out["determination"] = determination;
  out["values"] = values;
  out["fixed"] = held;
  out["stderr"] = stderrs;
  out["low"] = lows;
  out["high"] = highs;
  out["profiled"] = profiled;
}

Array CorrelationArray(const std::array<std::array<double, velkid::kFitParameterCount>,
                                        velkid::kFitParameterCount>& c) {
  constexpr auto kN = static_cast<py::ssize_t>(velkid::kFitParameterCount);
  Array correlation({kN, kN});
  for (std::size_t r = 0; r < velkid::kFitParameterCount; ++r)
    for (std::size_t k = 0; k < velkid::kFitParameterCount; ++k)
      correlation.mutable_at(static_cast<py::ssize_t>(r), static_cast<py::ssize_t>(k)) = c[r][k];
  return correlation;
}

py::dict StatusDict(const velkid::FitResult& result) {
  py::dict out;
  out["status"] = FitStatusName(result.status);
  out["error"] = velkid::FitRefusalText(result.refusal);
  out["reason"] = velkid::FitRefusalName(result.refusal.kind);
  out["points"] = result.points;
  out["convention"] = velkid::ConventionName(result.convention);
  return out;
}

// The figures by the names of velkid-cli fit --json, scaled by `scale(k, value)`; None where
// there is none.
template <class Present, class Value>
py::dict FigureDict(const Present& present, const Value& value) {
  py::dict figures;
  for (std::size_t i = 0; i < velkid::kExactFigureCount; ++i)
    figures[velkid::kFigureNames[i]] = present(i) ? py::object(py::float_(value(i))) : py::none();
  return figures;
}

template <class Run>
velkid::FitResult RunFit(const Run& run) {
  velkid::FitResult result;
  RunInterruptibly([&](const std::atomic<bool>& cancel) { result = run(&cancel); });
  if (result.status == velkid::FitStatus::kCancelled) {
    // Cancelled without a signal handler's exception (none raised it): say so as Python does.
    PyErr_SetNone(PyExc_KeyboardInterrupt);
    throw py::error_already_set();
  }
  RaiseForBadInput(result);
  return result;
}

py::dict WindowFitDict(const velkid::FitResult& result);

// The window's fit: S (cm^2), T (K), the held values (five, None where fitted, window units) and
// the convention's name (None: detected), as velkid-cli fit runs it.
py::dict Fit(const Array& V, const Array& I, double S, double T,
             const std::vector<std::optional<double>>& fixed,
             const std::optional<std::string>& convention) {
  if (fixed.size() != velkid::kFitParameterCount)
    throw py::value_error("fixed: expected one entry for each of Jph, Rs, Rsh, Jo and n");
  velkid::FitRequest request;
  request.S = S;
  request.T = T;
  std::copy(fixed.begin(), fixed.end(), request.fixed.begin());
  request.curve = CurveOf(V, I, S, convention);
  return WindowFitDict(RunFit([&](const std::atomic<bool>* cancel) {
    velkid::FitRequest r = request;
    r.cancel = cancel;
    return velkid::FitCurve(r);
  }));
}

// The window fit's result as Python's FitResult takes it.
py::dict WindowFitDict(const velkid::FitResult& result) {
  py::dict out = StatusDict(result);
  if (!result.Fitted()) return out;
  PutEstimates(out, result.estimates);
  py::dict noise;
  noise["correlated"] = result.noise.correlated;
  noise["lag_one_correlation"] = result.noise.lagOneCorrelation;
  noise["ar1"] = result.noise.ar1;
  noise["spread_grows_with_current"] = result.noise.spreadGrowsWithCurrent;
  noise["voltage_error"] = result.noise.voltageError;
  noise["outlier_lines"] = result.noise.outlierLines;
  noise["interval_method"] = velkid::FitIntervalMethodName(result.noise.method);
  noise["text"] = velkid::FitNoiseText(result.noise);
  out["noise"] = noise;
  out["curves"] = result.curves;
  py::list perCurve;
  for (const velkid::FitEstimate& e : result.curveJph)
    perCurve.append(
        py::make_tuple(e.value, e.standardError, OptionalFloat(e.low), OptionalFloat(e.high)));
  out["jph_per_curve"] = perCurve;
  out["correlation"] = CorrelationArray(result.correlation);
  out["rms"] = result.rmsA;
  out["iterations"] = result.iterations;
  out["measured"] =
      FigureDict([&](std::size_t k) { return result.measured[k].has_value(); },
                 [&](std::size_t k) { return velkid::InWindowUnits(k, *result.measured[k]); });
  out["measured_stderr"] = FigureDict(
      [&](std::size_t k) { return result.measuredError[k].has_value(); },
      [&](std::size_t k) { return std::abs(velkid::InWindowUnits(k, *result.measuredError[k])); });
  out["model"] = FigureDict(
      [&](std::size_t k) { return result.model.values[k].exists(); },
      [&](std::size_t k) { return velkid::InWindowUnits(k, result.model.values[k].value); });
  return out;
}

// The window's fit of several curves of one device as one data set: the same five parameters
// ("same"), or Rs, Rsh, Jo and n shared with a Jph for each curve ("own_jph").
py::dict FitJoint(const std::vector<Array>& voltages, const std::vector<Array>& currents, double S,
                  double T, const std::vector<std::optional<double>>& fixed,
                  const std::optional<std::string>& convention, const std::string& joint) {
  if (fixed.size() != velkid::kFitParameterCount)
    throw py::value_error("fixed: expected one entry for each of Jph, Rs, Rsh, Jo and n");
  if (voltages.empty() || voltages.size() != currents.size())
    throw py::value_error("curves: give one or more (voltage, current) pairs");
  if (joint != "same" && joint != "own_jph")
    throw py::value_error("joint must be 'same' or 'own_jph', got '" + joint + "'");
  velkid::FitRequest request;
  request.S = S;
  request.T = T;
  request.joint = joint == "same" ? velkid::FitRequest::Joint::kSameParameters
                                  : velkid::FitRequest::Joint::kOwnJph;
  std::copy(fixed.begin(), fixed.end(), request.fixed.begin());
  request.curve = CurveOf(voltages[0], currents[0], S, convention);
  for (std::size_t c = 1; c < voltages.size(); ++c)
    request.moreCurves.push_back(CurveOf(voltages[c], currents[c], S, convention));
  return WindowFitDict(RunFit([&](const std::atomic<bool>* cancel) {
    velkid::FitRequest r = request;
    r.cancel = cancel;
    return velkid::FitCurve(r);
  }));
}

// The fit in SI units (session/single_diode_fit.h): held values by the SI parameters' order.
py::dict FitSingleDiode(const Array& V, const Array& I,
                        const std::vector<std::optional<double>>& fixed,
                        const std::optional<std::string>& convention,
                        std::optional<double> cellsInSeries, std::optional<double> temperature) {
  if (fixed.size() != velkid::kFitParameterCount)
    throw py::value_error("fixed: expected one entry for each of the five parameters");
  velkid::SiFitRequest request;
  std::copy(fixed.begin(), fixed.end(), request.fixed.begin());
  request.cellsInSeries = cellsInSeries;
  request.temperatureK = temperature;
  if (const std::optional<velkid::SiFitProblem> problem = velkid::SiFitRequestProblem(request))
    throw py::value_error(velkid::SiFitProblemText(*problem));
  request.curve = CurveOf(V, I, 1.0, convention);
  velkid::SiFitResult si;
  RunFit([&](const std::atomic<bool>* cancel) {
    velkid::SiFitRequest r = request;
    r.cancel = cancel;
    si = velkid::FitSingleDiode(r);
    return si.fit;
  });
  py::dict out = StatusDict(si.fit);
  if (!si.Fitted()) return out;
  PutEstimates(out, si.estimates);
  out["correlation"] = CorrelationArray(si.correlation);
  out["rms"] = si.fit.rmsA;
  out["iterations"] = si.fit.iterations;
  if (si.idealityPerCell) {
    const velkid::FitEstimate& n = *si.idealityPerCell;
    out["n"] =
        py::make_tuple(n.value, n.standardError, OptionalFloat(n.low), OptionalFloat(n.high));
  } else {
    out["n"] = py::none();
  }
  out["measured"] = FigureDict([&](std::size_t k) { return si.measured[k].has_value(); },
                               [&](std::size_t k) { return *si.measured[k]; });
  // The standard errors in SI as the figures (the curve's area is 1: the currents in A).
  out["measured_stderr"] =
      FigureDict([&](std::size_t k) { return si.measured[k] && si.fit.measuredError[k]; },
                 [&](std::size_t k) { return std::abs(*si.fit.measuredError[k]); });
  out["model"] = FigureDict([&](std::size_t k) { return si.model[k].has_value(); },
                            [&](std::size_t k) { return *si.model[k]; });
  return out;
}

// ---- The tables the Python half names things by ----------------------------------------------

py::tuple ArgumentTuple(const velkid::DiodeArgument& a) {
  return py::make_tuple(a.name, a.unit, a.domainText);
}

}  // namespace

PYBIND11_MODULE(_velkid, m) {
  m.doc() = "The C++ half of velkid: the exact single-diode solver, START and the fits.";
  // Number texts read as Python writes them, whatever the process's locale.
  velkid::SetCurrentSeparators(velkid::Separators{});
  m.def("singlediode", &SingleDiode, py::arg("photocurrent"), py::arg("saturation_current"),
        py::arg("resistance_series"), py::arg("resistance_shunt"), py::arg("nNsVth"),
        py::arg("shape"), py::arg("threads"));
  m.def(
      "i_from_v",
      [](const Array& v, const Array& il, const Array& i0, const Array& rs, const Array& rsh,
         const Array& vt, const Shape& shape, const py::object& threads) {
        return CurveValues(v, il, i0, rs, rsh, vt, shape, threads, false);
      },
      py::arg("voltage"), py::arg("photocurrent"), py::arg("saturation_current"),
      py::arg("resistance_series"), py::arg("resistance_shunt"), py::arg("nNsVth"),
      py::arg("shape"), py::arg("threads"));
  m.def(
      "v_from_i",
      [](const Array& i, const Array& il, const Array& i0, const Array& rs, const Array& rsh,
         const Array& vt, const Shape& shape, const py::object& threads) {
        return CurveValues(i, il, i0, rs, rsh, vt, shape, threads, true);
      },
      py::arg("current"), py::arg("photocurrent"), py::arg("saturation_current"),
      py::arg("resistance_series"), py::arg("resistance_shunt"), py::arg("nNsVth"),
      py::arg("shape"), py::arg("threads"));
  py::class_<PySession>(m, "Session")
      .def(py::init<bool>(), py::arg("literal"))
      .def("start", &PySession::Start, py::arg("texts"))
      .def("clear", &PySession::Clear)
      .def("save", &PySession::Save, py::arg("path"));
  m.def("fit", &Fit, py::arg("voltage"), py::arg("current"), py::arg("area"),
        py::arg("temperature"), py::arg("fixed"), py::arg("convention"));
  m.def("fit_joint", &FitJoint, py::arg("voltages"), py::arg("currents"), py::arg("area"),
        py::arg("temperature"), py::arg("fixed"), py::arg("convention"), py::arg("joint"));
  m.def("fit_single_diode", &FitSingleDiode, py::arg("voltage"), py::arg("current"),
        py::arg("fixed"), py::arg("convention"), py::arg("cells_in_series"),
        py::arg("temperature"));

  m.def(
      "single_diode_fit_settings_problem",
      [](const std::vector<std::optional<double>>& fixed, std::optional<double> cellsInSeries,
         std::optional<double> temperature) {
        velkid::SiFitRequest request;
        if (fixed.size() != velkid::kFitParameterCount)
          throw py::value_error("fixed: expected one entry for each of the five parameters");
        std::copy(fixed.begin(), fixed.end(), request.fixed.begin());
        request.cellsInSeries = cellsInSeries;
        request.temperatureK = temperature;
        const std::optional<velkid::SiFitProblem> problem = velkid::SiFitRequestProblem(request);
        return problem ? velkid::SiFitProblemText(*problem) : std::string();
      },
      py::arg("fixed"), py::arg("cells_in_series"), py::arg("temperature"));
  m.attr("version") = VELKID_VERSION;
  py::list parameters;
  for (const velkid::DiodeArgument& a : velkid::kDiodeParameters)
    parameters.append(ArgumentTuple(a));
  m.attr("parameters") = parameters;
  m.attr("voltage_argument") = ArgumentTuple(velkid::kVoltageArgument);
  m.attr("current_argument") = ArgumentTuple(velkid::kCurrentArgument);
  py::list outputs;
  for (const velkid::DiodeOutput& o : velkid::kDiodeOutputs)
    outputs.append(py::make_tuple(o.name, o.unit));
  m.attr("singlediode_outputs") = outputs;
  py::list figures;
  for (std::size_t k = 0; k < velkid::kExactFigureCount; ++k)
    figures.append(py::make_tuple(velkid::kFigureNames[k], velkid::kExactFigureUnits[k].unit));
  m.attr("figures") = figures;
  py::list startParameters;
  for (const char* name : velkid::kParameterNames) startParameters.append(name);
  m.attr("start_parameters") = startParameters;
  py::list fitParameters;
  for (std::size_t k = 0; k < velkid::kFitParameterCount; ++k)
    fitParameters.append(py::make_tuple(velkid::kFitParameterNames[k], velkid::FitUnitColumn(k)));
  m.attr("fit_parameters") = fitParameters;
  py::list siFitParameters;
  for (const velkid::SiFitParameter& p : velkid::kSiFitParameters)
    siFitParameters.append(py::make_tuple(p.name, p.unit));
  m.attr("si_fit_parameters") = siFitParameters;
  m.attr("boltzmann") = velkid::kBoltzmann;
  m.attr("elementary_charge") = velkid::kElementaryCharge;
  m.attr("codata_boltzmann") = velkid::kCodataBoltzmann;
  m.attr("codata_elementary_charge") = velkid::kCodataElementaryCharge;
  m.attr("max_threads") = velkid::kMaxDiodeThreads;
}
