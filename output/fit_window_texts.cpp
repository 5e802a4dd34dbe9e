#include "output/fit_window_texts.h"

#include <cstdio>
#include <initializer_list>

#include "output/exact_table.h"
#include "output/figure_text.h"

namespace velkid {

namespace {

constexpr char kNone[] = "—";
constexpr std::array<const char*, kFitParameterCount> kParameterUnits = {"A/cm^2", "Ω", "Ω",
                                                                         "A/cm^2", ""};

// A worded pattern with %1 .. %9 filled in, in one pass (a filled-in text that itself holds "%2"
// stays as it is), in whatever order the language puts them.
std::string Filled(const std::string& pattern, std::initializer_list<std::string> texts) {
  const std::vector<std::string> fill(texts);
  std::string out;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char next = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
    const std::size_t number = next >= '1' && next <= '9' ? std::size_t(next - '1') : fill.size();
    if (pattern[i] == '%' && number < fill.size()) {
      out += fill[number];
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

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
      row.plusMinus = Word("FitWindow", "固定");
      row.interval = kNone;
      continue;
    }
    row.plusMinus = "± " + Digits(e.standardError, 3);
    row.interval = "[" + Digits(e.low, 5) + ", " + Digits(e.high, 5) + "]";
    row.intervalKind = e.profiled ? Word("FitWindow", "プロファイル") : Word("FitWindow", "線形");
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
  return Filled(Word("FitWindow", "RMS 残差 %1 A、%2 点、反復 %3 回"),
                {Digits(result.rmsA, 4), std::to_string(result.points),
                 std::to_string(result.iterations)}) +
         "\n" +
         Filled(Word("FitWindow", "電流の符号: %1%2"),
                {load ? Word("FitWindow", "負荷の向き (光の下で負、Velkid と同じ)")
                      : Word("FitWindow", "発電の向き (短絡で正、向きを変えて読み込み)"),
                 conventionDetected ? Word("FitWindow", "、データから判定")
                                    : Word("FitWindow", "、指定どおり")});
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
  return status + "\n(" + result.error + ")";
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
