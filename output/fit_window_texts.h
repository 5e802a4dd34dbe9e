// The fit as the window shows it, in its language (Japanese the source): the rows of the dialog
// フィッティング結果 and the messages of a file that does not read or a fit that fails. Numbers are
// written to the digits a person compares (values 6, standard errors 3, interval ends 5 significant
// digits, more where a narrow interval needs them to tell its ends apart); the fields get the full
// values (session/measured_fit.h FittedParameterTexts). No Qt here.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "fit/fit.h"
#include "output/wording.h"

namespace velkid {

// The texts are worded in the window's language (output/wording.h) under this context.
inline constexpr char kFitContext[] = "FitWindow";
inline constexpr char kFitDialogTitle[] = VELKID_TEXT("FitWindow", "フィッティング結果");
inline constexpr char kFitApplyCaption[] = VELKID_TEXT("FitWindow", "パラメータ欄に入れる");
inline constexpr char kFitProgressText[] = VELKID_TEXT("FitWindow", "フィッティング中です…");
inline constexpr char kFitCancelCaption[] = VELKID_TEXT("FitWindow", "キャンセル");

// One parameter's row: name, value, ± (the standard error, or 固定 for a held one), the 95 %
// interval ("≥ 1800" or "≤ …" one-sided, "決まらない" open), its kind ("線形" from the
// covariance, "プロファイル" the profile; "・片側" one-sided, "・境界 (0) 上" on the bound
// Rs = 0) and unit.
struct FitParameterRow {
  std::string name, value, plusMinus, interval, intervalKind, unit;
};
std::array<FitParameterRow, kFitParameterCount> FitParameterRows(const FitResult& result);
// The dialog's table: those rows, with a joint fit's Jph of each curve ("Jph[1]", "Jph[2]", ...)
// in place of the one Jph row.
std::vector<FitParameterRow> FitParameterTableRows(const FitResult& result);

// The correlation of the estimates, row by row, to four decimals.
std::array<std::array<std::string, kFitParameterCount>, kFitParameterCount> FitCorrelationTexts(
    const FitResult& result);

// One figure's row: name, the window's unit, the measured curve's figure with its standard error
// ("± 0.0012", from the local fits) and the fitted model's ("—" where there is none).
struct FitFigureRow {
  std::string name, unit, measured, measuredError, model;
};
std::vector<FitFigureRow> FitFigureRows(const FitResult& result);

// The RMS residual (mA), the points used, the iterations, the sign convention found in the file and
// the noise (FitNoiseSummaryText).
std::string FitSummaryText(const FitResult& result, bool conventionDetected);

// Why a fit gives no result (the status in Japanese, the fit's reason after it).
std::string FitFailureText(const FitResult& result);
// The fit's reason alone, in Japanese.
std::string FitRefusalJapanese(const FitRefusal& refusal);
// The noise the residuals showed and the interval method, in Japanese (two lines).
std::string FitNoiseSummaryText(const FitNoise& noise);

// A file that does not read: the file named, and its line where there is one.
std::string MeasuredReadFailureText(const std::string& file, std::size_t line,
                                    const std::string& reason);

// S or T that the fit cannot take (parameterName "S" or "T").
std::string FitConditionsRefusalText(const std::string& parameterName, const std::string& text);

}  // namespace velkid
