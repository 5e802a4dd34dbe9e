#include "app/form1_core.h"

#include <array>
#include <optional>
#include <utility>

#include "model/error.h"
#include "model/figures.h"
#include "model/run.h"
#include "model/scan_bound.h"
#include "model/str_to_float.h"
#include "output/listing.h"
#include "output/number_text.h"

namespace velkid {
namespace {

// The events of one START run: the found-point actions in their order, and the exp overflow
// report, shown at most once per run (a run can meet the threshold at millions of steps).
class StartRun : public SweepEvents, public FigureTexts {
 public:
  StartRun(CellFields& fields, Form1View& view) : fields_(fields), view_(view) {}

  void ExpOverflow() override {
    if (expReported_) return;
    expReported_ = true;
    view_.ShowExpOverflowReport(kMsgExpOverflow);
  }

  // The figures read the point from the fields, where the sweep left it.
  void FoundPoint(const ScanPoint& point) override {
    view_.AddPlotPoint(point.V, Store(static_cast<ext>(point.I) * 1000.0));
    UpdatePointFigures(fields_, pairs_, *this);
    const std::string line = PointLine(point.V, point.I);
    view_.AppendListingLine(line);
    view_.PointListed(point.V, point.I, line);
  }

  // The rules rewrite most boxes at every point with an unchanged value (Rsc from the 201st
  // point on, the maximum power while it holds): the box already shows that text, so it is
  // neither formatted nor written again. The first text of every box in a run is written.
  void ShowFigure(int box, const char* pattern, ext value) override {
    std::optional<ext>& last = lastShown_[box - 8];
    if (last && *last == value) return;
    last = value;
    view_.SetResultText(box, FormatFloat(pattern, value));
  }

 private:
  CellFields& fields_;
  Form1View& view_;
  ChordPairs pairs_;
  bool expReported_ = false;
  std::array<std::optional<ext>, 9> lastShown_;  // value last shown in Edit8..Edit16 this run
};

}  // namespace

Form1Core::Form1Core(Form1View& view, ScanMethod method) : Form1Core(view, MakeScanner(method)) {}

Form1Core::Form1Core(Form1View& view, std::unique_ptr<Scanner> scanner)
    : view_(view), scanner_(std::move(scanner)) {}

void Form1Core::Button1Click() {
  InstallFpEnvironment();
  parametersConverted_ = false;
  try {
    Start();
  } catch (const ScanRefused&) {
    // A scan that would step beyond the limit of a sweep: the parameters are refused.
    InstallFpEnvironment();
    view_.ShowMessage(kMsgCannotCompute);
  } catch (const Error& error) {
    InstallFpEnvironment();
    view_.ShowErrorReport(ErrorReportText(error.message()));
  }
}

void Form1Core::Start() {
  CellFields& f = fields_;
  for (int i = 0; i < kParameterCount; ++i)
    f.*kParameters[i] = Store(StrToFloat(view_.ParameterText(i)));
  parametersConverted_ = true;

  f.Pmax = 0.0;
  f.Vmax = 0.0;
  f.Imax = 0.0;
  view_.ClearPlot();
  view_.ClearListing();
  if (!ParametersAccepted(f) || !PrepareRun(f)) {
    view_.ShowMessage(kMsgCannotCompute);
    return;
  }

  StartRun run(f, view_);
  RunSweep(f, RunConstants{}, run, *scanner_);
  FinishFigures(f, run);
}

void Form1Core::Button2Click() {
  view_.ClearPlot();
  for (int box = 8; box <= 16; ++box) view_.SetResultText(box, "");
  view_.ClearListing();
}

void Form1Core::SaveAs(const std::string& fileName) {
  FileName = fileName;
  try {
    SaveListing(FileName, view_.ListingText());
  } catch (const Error& error) {
    view_.ShowErrorReport(ErrorReportText(error.message()));
  }
}

}  // namespace velkid
