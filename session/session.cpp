#include "session/session.h"

#include <utility>

#include "model/figures.h"
#include "model/parameters/quoted_text.h"
#include "model/parameters/str_to_float.h"
#include "model/scan/scan_bound.h"
#include "output/figure_text.h"
#include "output/listing.h"
#include "output/messages.h"

namespace velkid {

// One START: the events of its sweep and figures, recorded into its result and the session's
// display state, and passed on to the observer.
class Session::Run : public SweepEvents, public FigureSink {
 public:
  Run(Session& session, RunResult& result, RunObserver* observer)
      : session_(session), f_(session.fields_), result_(result), observer_(observer) {}

  // The parameters were read: the curve of this START replaces the last one.
  void ClearCurve() {
    result_.parametersRead = true;
    session_.plotted_ = 0;
    session_.listing_.clear();
    if (observer_ != nullptr) observer_->CurveCleared();
  }

  // The exp overflow report is shown at most once per START: a run can meet the threshold at
  // millions of steps.
  void ExpOverflow() override {
    if (result_.expOverflowReports > 0) return;
    ++result_.expOverflowReports;
    if (observer_ != nullptr) observer_->ExpOverflowReported();
  }

  // The found point is plotted, then the figures read it from the fields, where the sweep left
  // it, then it is listed.
  void FoundPoint(const ScanPoint& point) override {
    // A found current lies above the first scan start, which the 1e-08 A step can advance
    // (above about -2e8 A): in mA it cannot overflow.
    const double plotmA = Store(static_cast<ext>(point.I) * kMilli);
    result_.points.push_back({point.V, point.I, plotmA, std::string()});
    ++session_.plotted_;
    if (observer_ != nullptr) observer_->PointPlotted(point.V, plotmA);
    UpdatePointFigures(f_, pairs_, *this);
    std::string line = PointLine(point.V, point.I);
    AppendPointLine(session_.listing_, line);
    if (observer_ != nullptr) observer_->PointListed(line);
    result_.points.back().line = std::move(line);
    ++result_.listedPoints;
  }

  // The rules set most figures again at every point with an unchanged value (Rsc from the 201st
  // point on, the maximum power while it holds): the box already shows that text, so it is
  // neither formatted nor written again. The first text of every box in a START is written.
  void FigureSet(Figure figure, ext shown) override {
    std::optional<ext>& last = lastShown_[FigureIndex(figure)];
    if (last && *last == shown) return;
    last = shown;
    FigureResult& box = session_.figures_[FigureIndex(figure)];
    box.text = FigureText(figure, shown);
    box.value = FigureField(f_, figure);
    box.computed = true;
    if (observer_ != nullptr) observer_->FigureShown(figure, box.text);
  }

  const ChordPairs& Chords() const { return pairs_; }

 private:
  Session& session_;
  CellFields& f_;
  RunResult& result_;
  RunObserver* observer_;
  ChordPairs pairs_;
  std::array<std::optional<ext>, kFigureCount> lastShown_;  // value last shown in each box
};

Session::Session(ScanMethod method) : Session(MakeScanner(method)) {}

Session::Session(std::unique_ptr<Scanner> scanner) : scanner_(std::move(scanner)) {}

Session::~Session() = default;

RunResult Session::Start(const ParameterTexts& texts, RunObserver* observer) {
  InstallFpEnvironment();
  RunResult result;
  for (FigureResult& box : figures_) box.computed = false;
  Run run(*this, result, observer);
  CellFields& f = fields_;
  // The sweep's errors name no site of their own: a trapping step, or the store of the next
  // voltage.
  bool sweeping = false;
  int reading = 0;
  try {
    for (; reading < kParameterCount; ++reading) {
      const ext value = StrToFloat(texts[reading]);
      f.*kParameters[reading] = Store(value);
    }

    f.Pmax = 0.0;
    f.Vmax = 0.0;
    f.Imax = 0.0;
    run.ClearCurve();
    if (const std::optional<Parameter> refused = FirstRefusedParameter(f)) {
      result.refusal = Refusal{RefusalKind::kOutOfRange, refused, std::string()};
    } else if (!PrepareRun(f)) {
      result.refusal = Refusal{RefusalKind::kUndecidable, std::nullopt, std::string()};
    } else {
      sweeping = true;
      RunSweep(f, RunConstants{}, run, *scanner_);
      sweeping = false;
      FinishFigures(f, run);
    }
  } catch (NotANumber& refused) {
    result.refusal = Refusal{RefusalKind::kNotANumber, static_cast<Parameter>(reading),
                             std::move(refused).TakeText()};
  } catch (const ScanRefused&) {
    InstallFpEnvironment();
    result.refusal = Refusal{RefusalKind::kUndecidable, std::nullopt, std::string()};
  } catch (const FpError& error) {
    InstallFpEnvironment();
    if (!result.parametersRead) {
      // Only the store of a read value can trap before the parameters are all read.
      result.refusal = Refusal{RefusalKind::kBeyondDouble, static_cast<Parameter>(reading),
                               QuotedPart(texts[reading])};
    } else {
      result.error =
          ComputationError{error.kind(), error.site.value_or(ErrorSite::kScanStep), error.figure,
                           sweeping ? std::optional<double>(f.V) : std::nullopt};
    }
  }
  result.figures = figures_;
  result.chords = run.Chords();
  return result;
}

void Session::Clear() {
  plotted_ = 0;
  listing_.clear();
  for (FigureResult& box : figures_) box = FigureResult{};
}

SaveResult Session::SaveListing(std::string fileName) {
  return SaveListing(std::move(fileName), listing_);
}

SaveResult Session::SaveListing(std::string fileName, std::string_view listingText) {
  fileName_ = std::move(fileName);
  try {
    ::velkid::SaveListing(fileName_, listingText);
  } catch (const Error& error) {
    return SaveResult{false, ErrorReportText(error.WordedMessage())};
  }
  return SaveResult{true, std::string()};
}

}  // namespace velkid
