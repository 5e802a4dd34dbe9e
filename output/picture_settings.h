// The picture the window saves of its chart: the chart's size in its own pixels, the scale of
// the picture's pixels to those, and the resolution written into the file; and the name the
// save dialog suggests for it. No Qt here.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "output/plot_geometry.h"
#include "output/plot_request.h"

namespace velkid {

struct PictureSettings {
  // The chart is laid out at width x height of its own pixels (its texts keep their size)...
  int width = plot::kDesignWidth;
  int height = plot::kDesignHeight;
  // ...and drawn with scale picture pixels to each (2: twice the pixels each way, as on a screen
  // of twice the density).
  double scale = 1.0;
  // Dots per inch recorded in the file (PNG, JPEG, ...; an SVG has none).
  int dpi = 96;

  friend bool operator==(const PictureSettings&, const PictureSettings&) = default;
};

// The chart's sides, as velkid-cli --size takes them.
inline constexpr int kMinPictureSide = kMinPlotSide;
inline constexpr int kMaxPictureSide = kMaxPlotSide;
inline constexpr double kMinPictureScale = 1.0;
inline constexpr double kMaxPictureScale = 4.0;
inline constexpr int kMinPictureDpi = 30;
inline constexpr int kMaxPictureDpi = 2400;

// The picture's own size in pixels: each side times the scale, rounded half up (0 for a side
// that comes out as no positive number of pixels).
struct PicturePixels {
  int width = 0;
  int height = 0;
  friend bool operator==(const PicturePixels&, const PicturePixels&) = default;
};
PicturePixels PicturePixelsOf(const PictureSettings& settings);

// Whether the settings can be drawn: sides, scale and resolution in their ranges, and the
// picture's own pixels at most kMaxPictureSide each way (64 MiB at most).
bool PictureSettingsFit(const PictureSettings& settings);

// Settings read back from somewhere they may have been changed by hand: each value moved into
// its range, then the scale lowered until the picture fits.
PictureSettings FittedPictureSettings(PictureSettings settings);

// Dots per metre of a resolution in dots per inch, rounded (96 -> 3780), as picture files keep it.
int DotsPerMeter(int dpi);

// The name a saved picture is offered under, with the extension given (no dot):
//   a measured file open     its name's stem and "_iv": "cell 1.csv" -> "cell 1_iv.png"
//   after a START            the parameters: "iv_S0.5_Jph0.01_Rs10_Rsh50000_Jo1e-13_n1_T300.png"
//   nothing drawn            "iv.png"
// The logarithmic current axis adds "_log" before the extension. A stem is cut to
// kMostStemBytes on a character boundary; of each parameter text only letters, digits and
// ". + -" are kept, kMostParameterChars at most, so that the name is one a file can have.
inline constexpr std::size_t kMostStemBytes = 200;
inline constexpr std::size_t kMostParameterChars = 24;
std::string SuggestedPictureName(std::string_view measuredStem,
                                 std::span<const std::string> parameterTexts, bool logCurrent,
                                 std::string_view extension);

}  // namespace velkid
