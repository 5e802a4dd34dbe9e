#include "output/fit_window_texts.h"

#include <cmath>
#include <cstdio>

#include "output/exact_table.h"
#include "output/figure_text.h"

namespace velkid {

namespace {

constexpr char kNone[] = "—";
constexpr std::array<const char*, kFitParameterCount> kParameterUnits = {"A/cm^2", "Ω", "Ω",
                                                                         "A/cm^2", ""};

std::string Digits(double value, int digits) {
  char text[40];
  std::snprintf(text, sizeof text, "%.*g", digits, value);
  return text;
}

}  // namespace

std::array<FitParameterRow, kFitParameterCount> FitParameterRows(const FitResult& result) {
  std::array<FitParameterRow, kFitParameterCount> rows;
  for (std::size_t k = 0; k < kFitParameterCount; ++k) {
    const FitEstimate& e = result.estimates[k];
    FitParameterRow& row = rows[k];
    row.name = kFitParameterNames[k];
    row.value = Digits(e.value, 6);
    row.unit = kParameterUnits[k];
    if (e.fixed) {
      row.plusMinus = "固定";
      row.interval = kNone;
      continue;
    }
    row.plusMinus = std::isfinite(e.standardError) ? "± " + Digits(e.standardError, 3) : kNone;
    row.interval = e.low && e.high ? "[" + Digits(*e.low, 5) + ", " + Digits(*e.high, 5) + "]"
                   : e.low         ? "≥ " + Digits(*e.low, 5)
                   : e.high        ? "≤ " + Digits(*e.high, 5)
                                   : "決まらない";
    row.intervalKind = e.profiled ? "プロファイル" : "線形";
    switch (e.determination) {
      case FitDetermination::kTwoSided:
        break;
      case FitDetermination::kBoundedBelow:
      case FitDetermination::kBoundedAbove:
        row.intervalKind += "・片側";
        break;
      case FitDetermination::kOnBound:
        row.intervalKind += "・境界 (0) 上";
        break;
      case FitDetermination::kUndetermined:
        row.intervalKind += "・データから決まらない";
        break;
    }
  }
  return rows;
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
    rows.push_back({kFigureNames[i], kExactFigureUnits[i].unit,
                    measured ? Digits(InWindowUnits(i, *measured), 6) : kNone,
                    model.exists() ? Digits(InWindowUnits(i, model.value), 6) : kNone});
  }
  return rows;
}

std::string FitSummaryText(const FitResult& result, bool conventionDetected) {
  const bool load = result.convention == CurrentConvention::kLoad;
  return "RMS 残差 " + Digits(result.rmsA, 4) + " A、" + std::to_string(result.points) +
         " 点、反復 " + std::to_string(result.iterations) + " 回\n電流の符号: " +
         (load ? "負荷の向き (光の下で負、Velkid と同じ)"
               : "発電の向き (短絡で正、向きを変えて読み込み)") +
         (conventionDetected ? "、データから判定" : "、指定どおり") + "\n" +
         FitNoiseSummaryText(result.noise);
}

std::string FitNoiseSummaryText(const FitNoise& noise) {
  std::string text = "残差の雑音: ";
  text += noise.correlated
              ? "掃引に沿って相関あり (1 次の自己相関 " + Digits(noise.lagOneCorrelation, 3) +
                    "、AR(1) 係数 " + Digits(noise.ar1, 3) + ")"
              : "独立 (1 次の自己相関 " + Digits(noise.lagOneCorrelation, 3) + ")";
  if (noise.spreadGrowsWithCurrent || noise.voltageError)
    text += std::string("、ばらつきは") +
            (noise.spreadGrowsWithCurrent && noise.voltageError ? "電流と傾き (電圧の誤差) "
             : noise.spreadGrowsWithCurrent                     ? "電流 "
                                                                : "傾き (電圧の誤差) ") +
            "とともに増加";
  else
    text += "、ばらつきは一定";
  if (!noise.outlierLines.empty())
    text += "、外れ値 " + std::to_string(noise.outlierLines.size()) + " 点を除外";
  static constexpr const char* kMethods[] = {"最小二乗法", "重み付き最小二乗法 (有効分散)",
                                             "AR(1) 一般化最小二乗法",
                                             "重み付き AR(1) 一般化最小二乗法"};
  return text + "\n区間の求め方: " + kMethods[static_cast<int>(noise.method)];
}

std::string FitRefusalJapanese(const FitRefusal& refusal) {
  switch (refusal.kind) {
    case FitRefusalKind::kNone:
      return std::string();
    case FitRefusalKind::kAreaNotPositive:
      return "面積 S は正の数でなければなりません";
    case FitRefusalKind::kTemperatureNotPositive:
      return "温度 T は正の数でなければなりません";
    case FitRefusalKind::kHeldOutOfRange: {
      const FitParameter p = refusal.parameter.value_or(FitParameter::Jph);
      return std::string("固定する ") + kFitParameterNames[FitIndex(p)] + " の値は" +
             (p == FitParameter::Jph  ? "数でなければなりません"
              : p == FitParameter::Rs ? " 0 以上でなければなりません"
                                      : " 0 より大きくなければなりません");
    }
    case FitRefusalKind::kEveryParameterHeld:
      return "すべてのパラメータが固定されています";
    case FitRefusalKind::kAllVoltagesEqual:
      return "すべての電圧が同じです";
    case FitRefusalKind::kTooFewPoints:
      return std::to_string(refusal.points) + " 点に対してパラメータが " +
             std::to_string(refusal.needed - 1) + " 個あります。少なくとも " +
             std::to_string(refusal.needed) + " 点が必要です";
    case FitRefusalKind::kEveryCurrentZero:
      return "測定電流がすべて 0 です";
    case FitRefusalKind::kNoDiode:
      return "測定点にダイオードの特性が見えません。開放電圧まで測定するか、Jo と n を固定して"
             "ください";
    case FitRefusalKind::kNoConvergence:
      return "最小二乗法が収束しませんでした。分かっているパラメータ (n、良いセルなら Rsh) を"
             "固定するか、より広い範囲を測定してください";
    case FitRefusalKind::kNoCurveAtOptimum:
      return "解の位置でモデルの曲線がありません。分かっているパラメータを固定してください";
    case FitRefusalKind::kCancelled:
      return "中止しました";
  }
  return std::string();
}

std::string FitFailureText(const FitResult& result) {
  std::string status;
  switch (result.status) {
    case FitStatus::kFitted:
      return std::string();
    case FitStatus::kBadRequest:
      status = "フィッティングの条件が正しくありません。";
      break;
    case FitStatus::kTooFewPoints:
      status = "測定点が少なすぎて、フィッティングできません。";
      break;
    case FitStatus::kNoConvergence:
      status = "フィッティングが収束しませんでした。結果はありません。";
      break;
    case FitStatus::kNotIdentifiable:
      status = "このデータからはパラメータを決められません。結果はありません。";
      break;
    case FitStatus::kCancelled:
      status = "フィッティングを中止しました。";
      break;
  }
  return status + "\n(" + FitRefusalJapanese(result.refusal) + ")";
}

std::string MeasuredReadFailureText(const std::string& file, std::size_t line,
                                    const std::string& reason) {
  std::string where = "ファイル: " + file;
  if (line > 0) where += "\n" + std::to_string(line) + " 行目";
  return "測定データを読み込めません。何も変更していません。\n" + where + "\n" + reason;
}

std::string FitConditionsRefusalText(const std::string& parameterName, const std::string& text) {
  return "フィッティングには " + parameterName + " の値 (正の数) が必要です。\n" + parameterName +
         " = \"" + text + "\" は使えません。";
}

}  // namespace velkid
