#include "app/form1_core.h"

#include <array>
#include <optional>

#include "model/error.h"
#include "model/fast_scan.h"
#include "model/figures.h"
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

  void FoundPoint() override {
    view_.AddPlotPoint(fields_.V, Store(static_cast<ext>(fields_.I) * 1000.0));
    UpdatePointFigures(fields_, pairs_, *this);
    view_.AppendListingLine(PointLine(fields_.V, fields_.I));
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

Form1Core::Form1Core(Form1View& view) : view_(view), scan_(ScanFast) {}

void Form1Core::Button1Click() {
  InstallFpEnvironment();
  try {
    Start();
  } catch (const Error& error) {
    InstallFpEnvironment();
    view_.ShowErrorReport(ErrorReportText(error.message()));
  }
}

void Form1Core::Start() {
  double* const parameters[7] = {&S, &Jph, &Rs, &Rsh, &Jo, &n, &T};
  for (int i = 0; i < 7; ++i) *parameters[i] = Store(StrToFloat(view_.ParameterText(i)));

  Pmax = 0.0;
  Vmax = 0.0;
  Imax = 0.0;
  view_.ClearPlot();
  view_.ClearListing();
  if (!(Rsh > 0.0 && Rs >= 0.0 && T > 0.0 && S > 0.0)) {
    view_.ShowMessage(kMsgCannotCompute);
    return;
  }

  const RunConstants constants;
  I0 = Store(static_cast<ext>(Jo) * S);
  Istart = Store(-((static_cast<ext>(Jph) * S) * 2.0));
  V = kFirstVoltage;
  // A photocurrent so large that 1e-08 A vanishes in its last digit would scan forever.
  if (Istart < kCurrentBound && !ScanCanAdvance(Istart)) {
    view_.ShowMessage(kMsgCannotCompute);
    return;
  }

  StartRun run(*this, view_);
  RunSweep(*this, constants, run, scan_);
  FinishFigures(*this, run);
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
