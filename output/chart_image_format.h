// The kind of chart picture file, told by the file name's extension. Free of Qt, so that
// velkid-cli checks its --plot argument without loading the drawing code; whether Qt's image
// writer knows a raster format is for the drawing code to say (chart_image.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velkid {

// A picture format by its lower-case name: "svg" (the chart's own writer) or a format name of
// Qt's image writer ("png", "jpg", "bmp", ...).
class ChartImageFormat {
 public:
  static const ChartImageFormat kPng;
  static const ChartImageFormat kSvg;

  // Names of one to 15 letters and digits, in any case ("JPG" -> "jpg"); none for another.
  static std::optional<ChartImageFormat> Named(std::string_view name);

  const std::string& Name() const { return name_; }
  bool IsSvg() const { return name_ == "svg"; }
  friend bool operator==(const ChartImageFormat&, const ChartImageFormat&) = default;

 private:
  explicit ChartImageFormat(std::string name) : name_(std::move(name)) {}
  std::string name_;
};

inline const ChartImageFormat ChartImageFormat::kPng{"png"};
inline const ChartImageFormat ChartImageFormat::kSvg{"svg"};

// The format a file name asks for by its extension, in any case ("iv.png", "IV.JPEG",
// "a.svg"); none for a name without an extension or with one that is no format name.
std::optional<ChartImageFormat> ChartImageFormatOf(std::string_view fileName);

// Whether bytes handed back as a picture are a file of the format asked for, told from the
// format's signature (and, where the format has one, its end mark or recorded length), before
// they take the place of a file. SVG is an XML document whose elements nest, with an <svg> root.
enum class PictureCheck {
  kIsTheFormat,
  kNotTheFormat,     // empty, another format, garbage or cut short
  kNoKnownSignature  // a format this check cannot tell (see CheckedPictureFormatNames)
};
PictureCheck CheckPictureBytes(const ChartImageFormat& format, std::string_view bytes);

// The formats CheckPictureBytes tells, in order, blank-separated: Qt's own writers and those of
// its image formats module ("bmp cur icns ico jp2 jpeg jpg mng pbm pgm png ppm svg tif tiff wbmp
// webp xbm xpm").
std::string CheckedPictureFormatNames();

}  // namespace velkid
