/*
 * Works out how many pixels a saved picture of the chart has, whether its settings can be drawn,
 * and the file name it is offered under. PictureSettingsFit judges the size that PicturePixelsOf
 * computes, and FittedPictureSettings relies on that verdict after clamping each value.
 */
#include "output/picture_settings.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "output/utf8.h"

namespace velkid {

PicturePixels PicturePixelsOf(const PictureSettings& settings) {
  // A side that is no positive number of pixels (a scale that is not a number) is 0.
  const auto side = [&](int length) {
    // 333 at scale 1.5 is 499.5, which becomes 500. The comparisons come before the cast because
    // converting a double beyond int's range is undefined; such a side is 0 too.
    const double pixels = std::floor(length * settings.scale + 0.5);
    return pixels > 0.0 && pixels <= std::numeric_limits<int>::max() ? static_cast<int>(pixels) : 0;
  };
  return {side(settings.width), side(settings.height)};
}

bool PictureSettingsFit(const PictureSettings& settings) {
  const auto inSides = [](int side) { return side >= kMinPictureSide && side <= kMaxPictureSide; };
  if (!inSides(settings.width) || !inSides(settings.height)) return false;
  // A negated range test, so that a NaN scale is refused; testing for below the minimum or above
  // the maximum would let it pass.
  if (!(settings.scale >= kMinPictureScale && settings.scale <= kMaxPictureScale)) return false;
  if (settings.dpi < kMinPictureDpi || settings.dpi > kMaxPictureDpi) return false;
  const PicturePixels pixels = PicturePixelsOf(settings);
  return pixels.width <= kMaxPictureSide && pixels.height <= kMaxPictureSide;
}

PictureSettings FittedPictureSettings(PictureSettings settings) {
  settings.width = std::clamp(settings.width, kMinPictureSide, kMaxPictureSide);
  settings.height = std::clamp(settings.height, kMinPictureSide, kMaxPictureSide);
  settings.scale = std::isfinite(settings.scale)
                       ? std::clamp(settings.scale, kMinPictureScale, kMaxPictureScale)
                       : kMinPictureScale;
  settings.dpi = std::clamp(settings.dpi, kMinPictureDpi, kMaxPictureDpi);
  // At scale 1 every side in range fits.
  const double largest = std::max(settings.width, settings.height);
  // With each value clamped, only the scaled size can still fail. The ratio is cut down to
  // hundredths, 1.337 to 1.33, so that the longer side stays within the limit.
  if (!PictureSettingsFit(settings))
    settings.scale = std::max(kMinPictureScale, std::floor(kMaxPictureSide / largest * 100) / 100);
  return settings;
}

int DotsPerMeter(int dpi) { return static_cast<int>(std::lround(dpi / 0.0254)); }

namespace {

// The first bytes of text, at most `most`, ending on a character boundary (ill-formed bytes
// count as characters of one byte).
std::string_view CutOnCharacter(std::string_view text, std::size_t most) {
  std::size_t end = 0;
  while (end < text.size()) {
    // A length of 0 would leave end where it is, and the loop would not finish.
    const std::size_t length =
        std::max<std::size_t>(1, Utf8SequenceLength(text.data() + end, text.size() - end));
    if (end + length > most) break;
    end += length;
  }
  return text.substr(0, end);
}

bool KeptInName(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' ||
         c == '+' || c == '-';
}

// The position ties a name to its text, so parameterTexts must come in this order.
constexpr const char* kParameterNames[] = {"S", "Jph", "Rs", "Rsh", "Jo", "n", "T"};

}  // namespace

std::string SuggestedPictureName(std::string_view measuredStem,
                                 std::span<const std::string> parameterTexts, bool logCurrent,
                                 std::string_view extension) {
  std::string name;
  if (!measuredStem.empty()) {
    name = std::string(CutOnCharacter(measuredStem, kMostStemBytes)) + "_iv";
  } else {
    name = "iv";
    for (std::size_t i = 0; i < parameterTexts.size() && i < std::size(kParameterNames); ++i) {
      std::string value;
      // The limit counts the characters kept, not those read. A text with none left adds neither
      // its name nor a value.
      for (const char c : parameterTexts[i])
        if (KeptInName(c) && value.size() < kMostParameterChars) value += c;
      if (!value.empty()) name += std::string("_") + kParameterNames[i] + value;
    }
  }
  if (logCurrent) name += "_log";
  return name + "." + std::string(extension);
}

}  // namespace velkid
