#include "output/fit_window_texts.h"

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <optional>

#include "output/exact_table.h"
#include "output/figure_text.h"
#include "output/parameter_units.h"

namespace velkid {

namespace {

constexpr char kNone[] = "—";

// A text of the catalogue (output/wording.h) in the window's language.
std::string W(const char* source) { return Word(kFitContext, source); }

// The decimal symbol the numbers below are written with (printf's, the C library's locale).
char DecimalSymbol() {
  const char* point = std::localeconv()->decimal_point;
  return point != nullptr && point[0] != '\0' ? point[0] : '.';
}

std::string Digits(double value, int digits) {
  char text[40];
  std::snprintf(text, sizeof text, "%.*g", digits, value);
  return text;
}

// The significant digits for an interval's ends: the fewest, from the usual 5, at which the ends
// and the value (at this count) read as different numbers, so that a narrow interval never looks
// like a held one ("[0.01, 0.01]"). At most 17, which tell any two doubles apart: a noiseless
// curve's interval may be narrower than 1e-12 of its value and still has two ends.
int IntervalDigits(double value, const std::optional<double>& low,
                   const std::optional<double>& high) {
  constexpr int kUsual = 5, kMost = 17;
  // An end equal to the value (an interval closed on it) is told apart by the other end only.
  const auto apart = [&](const std::optional<double>& end, const std::string& value_text,
                         int digits) {
    return !end || *end == value || Digits(*end, digits) != value_text;
  };
  for (int digits = kUsual; digits < kMost; ++digits) {
    const std::string v = Digits(value, digits);
    if (apart(low, v, digits) && apart(high, v, digits) &&
        (!low || !high || Digits(*low, digits) != Digits(*high, digits)))
      return digits;
  }
  return kMost;
}

}  // namespace

namespace {

// One estimate's row (the unit that of parameter k); ends: the separator between an interval's
// ends.
FitParameterRow EstimateRow(const std::string& name, const FitEstimate& e, std::size_t k,
                            const std::string& ends) {
  FitParameterRow row;
  row.name = name;
  row.value = Digits(e.value, 6);
  row.unit = FitUnitOf(k).unit;
  if (e.fixed) {
    row.plusMinus = W(VELKID_TEXT("FitWindow", "固定"));
    row.interval = kNone;
    return row;
  }
  row.plusMinus = std::isfinite(e.standardError) ? "± " + Digits(e.standardError, 3) : kNone;
  const int digits = IntervalDigits(e.value, e.low, e.high);
  // A narrow interval's ends need more than the value's usual six digits; the value then takes
  // as many, or "0.01" would read as lying outside "[0.01000001, 0.01000009]". Ten at most, so
  // that the dialog keeps its width: only a noiseless curve's interval is narrower than that.
  row.value = Digits(e.value, std::clamp(digits, 6, 10));
  row.interval = e.low && e.high
                     ? "[" + Digits(*e.low, digits) + ends + Digits(*e.high, digits) + "]"
                 : e.low  ? "≥ " + Digits(*e.low, digits)
                 : e.high ? "≤ " + Digits(*e.high, digits)
                          : W(VELKID_TEXT("FitWindow", "決まらない"));
  row.intervalKind = e.profiled ? W(VELKID_TEXT("FitWindow", "プロファイル"))
                                : W(VELKID_TEXT("FitWindow", "線形"));
  switch (e.determination) {
    case FitDetermination::kTwoSided:
      break;
    case FitDetermination::kBoundedBelow:
    case FitDetermination::kBoundedAbove:
      row.intervalKind += W(VELKID_TEXT("FitWindow", "・片側"));
      break;
    case FitDetermination::kOnBound:
      row.intervalKind += W(VELKID_TEXT("FitWindow", "・境界 (0) 上"));
      break;
    case FitDetermination::kUndetermined:
      row.intervalKind += W(VELKID_TEXT("FitWindow", "・データから決まらない"));
      break;
  }
  return row;
}

// Between an interval's ends: where the region writes decimals with a comma ([0,03; 0,05]), a
// comma there would read as one.
std::string IntervalEnds() { return DecimalSymbol() == ',' ? "; " : ", "; }

}  // namespace

std::array<FitParameterRow, kFitParameterCount> FitParameterRows(const FitResult& result) {
  std::array<FitParameterRow, kFitParameterCount> rows;
  const std::string ends = IntervalEnds();
  for (std::size_t k = 0; k < kFitParameterCount; ++k)
    rows[k] = EstimateRow(kFitParameterNames[k], result.estimates[k], k, ends);
  return rows;
}

std::vector<FitParameterRow> FitParameterTableRows(const FitResult& result) {
  const auto rows = FitParameterRows(result);
  std::vector<FitParameterRow> table;
  const std::string ends = IntervalEnds();
  for (std::size_t k = 0; k < kFitParameterCount; ++k) {
    if (k == FitIndex(FitParameter::Jph) && !result.curveJph.empty()) {
      for (std::size_t c = 0; c < result.curveJph.size(); ++c)
        table.push_back(
            EstimateRow("Jph[" + std::to_string(c + 1) + "]", result.curveJph[c], k, ends));
      continue;
    }
    table.push_back(rows[k]);
  }
  return table;
}

std::array<std::array<std::string, kFitParameterCount>, kFitParameterCount> FitCorrelationTexts(
    const FitResult& result) {
  std::array<std::array<std::string, kFitParameterCount>, kFitParameterCount> texts;
  for (std::size_t a = 0; a < kFitParameterCount; ++a)
    for (std::size_t b = 0; b < kFitParameterCount; ++b) {
      char cell[16];
      std::snprintf(cell, sizeof cell, "%.4f", result.correlation[a][b]);
      texts[a][b] = cell;
    }
  return texts;
}

std::vector<FitFigureRow> FitFigureRows(const FitResult& result) {
  std::vector<FitFigureRow> rows;
  for (std::size_t i = 0; i < kExactFigureCount; ++i) {
    const auto& measured = result.measured[i];
    const ExactValue& model = result.model.values[i];
    const auto& error = result.measuredError[i];
    // A unit's scale may be negative (the current in mA under light); an error is not.
    rows.push_back(
        {kFigureNames[i], kExactFigureUnits[i].unit,
         measured ? Digits(InWindowUnits(i, *measured), 6) : kNone,
         measured && error ? "± " + Digits(std::abs(InWindowUnits(i, *error)), 3) : kNone,
         model.exists() ? Digits(InWindowUnits(i, model.value), 6) : kNone});
  }
  return rows;
}

std::string FitSummaryText(const FitResult& result, bool conventionDetected) {
  const bool load = result.convention == CurrentConvention::kLoad;
  // In mA, as the tables' currents.
  return Filled(Word("FitWindow", "RMS 残差 %1 mA、%2 点、反復 %3 回"),
                {Digits(result.rmsA * 1e3, 4), std::to_string(result.points),
                 std::to_string(result.iterations)}) +
         "\n" +
         Filled(Word("FitWindow", "電流の符号: %1%2"),
                {load ? Word("FitWindow", "負荷の向き (光の下で負、Velkid と同じ)")
                      : Word("FitWindow", "発電の向き (短絡で正、向きを変えて読み込み)"),
                 conventionDetected ? Word("FitWindow", "、データから判定")
                                    : Word("FitWindow", "、指定どおり")}) +
         "\n" + FitNoiseSummaryText(result.noise);
}

std::string FitNoiseSummaryText(const FitNoise& noise) {
  std::string text =
      noise.correlated
          ? Filled(Word("FitWindow",
                        "残差の雑音: 掃引に沿って相関あり (1 次の自己相関 %1、AR(1) 係数 %2)"),
                   {Digits(noise.lagOneCorrelation, 3), Digits(noise.ar1, 3)})
          : Filled(Word("FitWindow", "残差の雑音: 独立 (1 次の自己相関 %1)"),
                   {Digits(noise.lagOneCorrelation, 3)});
  // The drift's share of the noise's variance, where the correlated model carries one.
  if (noise.correlated && noise.driftShare > 0.0)
    text += Filled(Word("FitWindow", "、雑音の分散の %1 % がドリフト"),
                   {Digits(noise.driftShare * 100.0, 3)});
  if (noise.spreadGrowsWithCurrent && noise.voltageError)
    text += Word("FitWindow", "、ばらつきは電流と傾き (電圧の誤差) とともに増加");
  else if (noise.spreadGrowsWithCurrent)
    text += Word("FitWindow", "、ばらつきは電流 とともに増加");
  else if (noise.voltageError)
    text += Word("FitWindow", "、ばらつきは傾き (電圧の誤差) とともに増加");
  else
    text += Word("FitWindow", "、ばらつきは一定");
  if (!noise.outlierLines.empty())
    text += Filled(Word("FitWindow", "、外れ値 %1 点を除外"),
                   {std::to_string(noise.outlierLines.size())});
  static constexpr const char* kMethods[] = {
      VELKID_TEXT("FitWindow", "最小二乗法"),
      VELKID_TEXT("FitWindow", "重み付き最小二乗法 (有効分散)"),
      VELKID_TEXT("FitWindow", "AR(1) 一般化最小二乗法"),
      VELKID_TEXT("FitWindow", "重み付き AR(1) 一般化最小二乗法")};
  return text + "\n" +
         Filled(Word("FitWindow", "区間の求め方: %1"),
                {W(kMethods[static_cast<int>(noise.method)])});
}

std::string FitRefusalJapanese(const FitRefusal& refusal) {
  switch (refusal.kind) {
    case FitRefusalKind::kNone:
      return std::string();
    case FitRefusalKind::kAreaNotPositive:
      return Word("FitWindow", "面積 S は正の数でなければなりません");
    case FitRefusalKind::kTemperatureNotPositive:
      return Word("FitWindow", "温度 T は正の数でなければなりません");
    case FitRefusalKind::kHeldOutOfRange: {
      const FitParameter p = refusal.parameter.value_or(FitParameter::Jph);
      return Filled(p == FitParameter::Jph
                        ? Word("FitWindow", "固定する %1 の値は数でなければなりません")
                    : p == FitParameter::Rs
                        ? Word("FitWindow", "固定する %1 の値は 0 以上でなければなりません")
                        : Word("FitWindow", "固定する %1 の値は 0 より大きくなければなりません"),
                    {kFitParameterNames[FitIndex(p)]});
    }
    case FitRefusalKind::kEveryParameterHeld:
      return Word("FitWindow", "すべてのパラメータが固定されています");
    case FitRefusalKind::kAllVoltagesEqual:
      return Word("FitWindow", "すべての電圧が同じです");
    case FitRefusalKind::kTooFewPoints:
      return Filled(
          Word("FitWindow", "%1 点に対してパラメータが %2 個あります。少なくとも %3 点が必要です"),
          {std::to_string(refusal.points), std::to_string(refusal.needed - 1),
           std::to_string(refusal.needed)});
    case FitRefusalKind::kEveryCurrentZero:
      return Word("FitWindow", "測定電流がすべて 0 です");
    case FitRefusalKind::kNoDiode:
      return Word("FitWindow",
                  "測定点にダイオードの特性が見えません。開放電圧まで測定するか、Jo と n を固定して"
                  "ください");
    case FitRefusalKind::kNoConvergence:
      return Word("FitWindow",
                  "最小二乗法が収束しませんでした。分かっているパラメータ (n、良いセルなら Rsh) を"
                  "固定するか、より広い範囲を測定してください");
    case FitRefusalKind::kNoCurveAtOptimum:
      return Word("FitWindow",
                  "解の位置でモデルの曲線がありません。分かっているパラメータを固定してください");
    case FitRefusalKind::kCancelled:
      return Word("FitWindow", "中止しました");
  }
  return std::string();
}

std::string FitFailureText(const FitResult& result) {
  std::string status;
  switch (result.status) {
    case FitStatus::kFitted:
      return std::string();
    case FitStatus::kBadRequest:
      status = Word("FitWindow", "フィッティングの条件が正しくありません。");
      break;
    case FitStatus::kTooFewPoints:
      status = Word("FitWindow", "測定点が少なすぎて、フィッティングできません。");
      break;
    case FitStatus::kNoConvergence:
      status = Word("FitWindow", "フィッティングが収束しませんでした。結果はありません。");
      break;
    case FitStatus::kNotIdentifiable:
      status = Word("FitWindow", "このデータからはパラメータを決められません。結果はありません。");
      break;
    case FitStatus::kCancelled:
      status = Word("FitWindow", "フィッティングを中止しました。");
      break;
  }
  return status + "\n(" + FitRefusalJapanese(result.refusal) + ")";
}

std::string MeasuredReadFailureText(const std::string& file, std::size_t line,
                                    const std::string& reason) {
  std::string where = Filled(Word("FitWindow", "ファイル: %1"), {file});
  if (line > 0) where += "\n" + Filled(Word("FitWindow", "%1 行目"), {std::to_string(line)});
  return Word("FitWindow", "測定データを読み込めません。何も変更していません。") + "\n" + where +
         "\n" + reason;
}

std::string FitConditionsRefusalText(const std::string& parameterName, const std::string& text) {
  return Filled(Word("FitWindow", "フィッティングには %1 の値 (正の数) が必要です。"),
                {parameterName}) +
         "\n" + Filled(Word("FitWindow", "%1 = \"%2\" は使えません。"), {parameterName, text});
}

}  // namespace velkid
