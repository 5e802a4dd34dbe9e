// The window's picture settings and the name it suggests: the picture's pixels, what fits, how
// settings read back are fitted into their ranges, the resolution in dots per metre, and the
// name from the measured file or the parameters.
#include "output/picture_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace velkid {
namespace {

struct SettingsCase {
  const char* name;
  // In the order width, height, scale and dots per inch.
  PictureSettings settings;
  // Computed from the settings as they are, even when these do not fit: a scale of 0.5 still gives
  // 173 by 161, from 172.5 and 160.5.
  PicturePixels pixels;
  bool fits;
  // What the settings become when brought into range; equal to the settings themselves in the rows
  // that fit.
  PictureSettings fitted;
};

class PictureSettingsTest : public testing::TestWithParam<SettingsCase> {};

TEST_P(PictureSettingsTest, PixelsFitAndFittedSettings) {
  const SettingsCase& c = GetParam();
  EXPECT_EQ(PicturePixelsOf(c.settings), c.pixels);
  EXPECT_EQ(PictureSettingsFit(c.settings), c.fits);
  const PictureSettings fitted = FittedPictureSettings(c.settings);
  EXPECT_EQ(fitted, c.fitted);
  // Fitting must always end in settings that are accepted. This matters where two limits meet, as
  // when each side and the scale are in range but their product is not.
  EXPECT_TRUE(PictureSettingsFit(fitted));
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The rows stand one step outside each limit: sides run from 100 to 4096, the resolution from 30
// to 2400, and the scale from 1 to 4. In the row scaled beyond the largest, 4096 / 2100 is 1.9504,
// cut down to 1.95 so that 2100 x 1.95 = 4095 still fits; rounding up to 1.96 would give 4116. A
// scale that is not a number gives no pixels and is replaced by 1, and a negative side counts as 0
// pixels.
INSTANTIATE_TEST_SUITE_P(
    Settings, PictureSettingsTest,
    testing::Values(
        SettingsCase{
            "TheChartOnScreen", {345, 321, 1.0, 96}, {345, 321}, true, {345, 321, 1.0, 96}},
        SettingsCase{"Large", {1200, 900, 1.0, 300}, {1200, 900}, true, {1200, 900, 1.0, 300}},
        // 345 x 1.5 = 517.5 rounds half up.
        SettingsCase{"ScaledHalfUp", {345, 321, 1.5, 144}, {518, 482}, true, {345, 321, 1.5, 144}},
        SettingsCase{
            "LargestSides", {4096, 4096, 1.0, 96}, {4096, 4096}, true, {4096, 4096, 1.0, 96}},
        // 2100 x 2 = 4200 pixels: too many; fitted, the scale falls to 4096 / 2100 = 1.95.
        SettingsCase{"ScaledBeyondTheLargest",
                     {2100, 900, 2.0, 96},
                     {4200, 1800},
                     false,
                     {2100, 900, 1.95, 96}},
        SettingsCase{"SideTooSmall", {99, 321, 1.0, 96}, {99, 321}, false, {100, 321, 1.0, 96}},
        SettingsCase{
            "SideTooLarge", {345, 4097, 1.0, 96}, {345, 4097}, false, {345, 4096, 1.0, 96}},
        SettingsCase{"ScaleBelowOne", {345, 321, 0.5, 96}, {173, 161}, false, {345, 321, 1.0, 96}},
        SettingsCase{
            "ScaleBeyondFour", {345, 321, 5.0, 96}, {1725, 1605}, false, {345, 321, 4.0, 96}},
        SettingsCase{"ScaleNotANumber", {345, 321, kNaN, 96}, {0, 0}, false, {345, 321, 1.0, 96}},
        SettingsCase{"DpiTooLow", {345, 321, 1.0, 29}, {345, 321}, false, {345, 321, 1.0, 30}},
        SettingsCase{"DpiTooHigh", {345, 321, 1.0, 2401}, {345, 321}, false, {345, 321, 1.0, 2400}},
        SettingsCase{"Negative", {-5, 321, 1.0, -96}, {0, 321}, false, {100, 321, 1.0, 30}}),
    [](const auto& info) { return std::string(info.param.name); });

// An inch is 0.0254 m, so the value is the dots per inch divided by 0.0254 and rounded to a whole
// number.
TEST(DotsPerMeterTest, RoundedFromDotsPerInch) {
  EXPECT_EQ(DotsPerMeter(96), 3780);    // 3779.53
  EXPECT_EQ(DotsPerMeter(300), 11811);  // 11811.02
  EXPECT_EQ(DotsPerMeter(72), 2835);    // 2834.65
}

struct NameCase {
  const char* name;
  // The measured file's name without its extension. If it is not empty it decides the name, and
  // the parameters are ignored even when they are given.
  std::string stem;
  // Taken by position: S, Jph, Rs, Rsh, Jo, n and T. A missing value must therefore be an empty
  // text, not left out, or the later values would move to the wrong names.
  std::vector<std::string> parameters;
  bool logCurrent;
  // Without the dot, which is added when the name is put together.
  const char* extension;
  std::string suggested;
};

class SuggestedNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(SuggestedNameTest, FromTheMeasuredFileOrTheParameters) {
  const NameCase& c = GetParam();
  EXPECT_EQ(SuggestedPictureName(c.stem, c.parameters, c.logCurrent, c.extension), c.suggested);
}

const std::vector<std::string> kDefaults{"0.5", "0.01", "10", "50000", "1e-13", "1", "300"};

// In the row of cleaned texts " 0,5 " becomes 05 and 1/2 becomes 12. The empty third text and the
// full-width fourth one leave nothing, so Rs and Rsh vanish with their names. The plus sign of
// 1e+4 is kept, 40 nines are cut to 24, and a*b? becomes ab after its T. The limit of 200 bytes
// applies to the stem alone; the suffix and the extension come after it.
INSTANTIATE_TEST_SUITE_P(
    Names, SuggestedNameTest,
    testing::Values(NameCase{"MeasuredFile", "cell 1", kDefaults, false, "png", "cell 1_iv.png"},
                    NameCase{"MeasuredFileLog", "dark", {}, true, "svg", "dark_iv_log.svg"},
                    NameCase{"Parameters", "", kDefaults, false, "png",
                             "iv_S0.5_Jph0.01_Rs10_Rsh50000_Jo1e-13_n1_T300.png"},
                    NameCase{"ParametersLog", "", kDefaults, true, "jpg",
                             "iv_S0.5_Jph0.01_Rs10_Rsh50000_Jo1e-13_n1_T300_log.jpg"},
                    NameCase{"NothingDrawn", "", {}, false, "png", "iv.png"},
                    // Blanks, separators, slashes, full-width digits and any other sign are left
                    // out; a value left empty goes with its name; a long text is cut.
                    NameCase{"ParameterTextsCleaned",
                             "",
                             {" 0,5 ", "1/2", "", "５", "1e+4", std::string(40, '9'), "a*b?"},
                             false,
                             "png",
                             "iv_S05_Jph12_Jo1e+4_n" + std::string(24, '9') + "_Tab.png"},
                    // The stem is cut at 200 bytes on a character boundary: 66 three-byte
                    // characters are 198 bytes, the 67th would end at 201.
                    NameCase{"LongStemCutOnACharacter",
                             [] {
                               // The string constructor repeats a single char, and this character
                               // has three bytes, so the stem of 240 bytes is built in a loop.
                               std::string stem;
                               for (int i = 0; i < 80; ++i) stem += "測";
                               return stem;
                             }(),
                             {},
                             false,
                             "png",
                             [] {
                               // The expected stem has 66 whole characters. A cut at exactly 200
                               // bytes would leave two stray bytes of the 67th and make the name
                               // invalid UTF-8.
                               std::string stem;
                               for (int i = 0; i < 66; ++i) stem += "測";
                               return stem + "_iv.png";
                             }()},
                    NameCase{"LongAsciiStem",
                             std::string(300, 'a'),
                             {},
                             false,
                             "png",
                             std::string(200, 'a') + "_iv.png"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velkid
