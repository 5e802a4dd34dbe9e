// What velkid-cli asks of its drawing program (velkid-plot, which holds all of the Qt drawing):
// the kind and size of picture and the plotted points. It goes to the program's standard input
// as text lines:
//   png 345 321                        the format (a lower-case ChartImageFormat name: "png",
//                                      "svg", "jpg", ...), width and height in pixels, and
//                                      " log" after them for the logarithmic current axis
//   -1.999999999999aap-3 -1.3ffp+2     one line per plotted point, V and mA, in arrival order
// The numbers are std::to_chars' hexadecimal floating-point texts, so every double arrives bit
// for bit: 0.5 -> "1p-1", -0.0 -> "-0p+0", 0.1 -> "1.999999999999ap-4".
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "output/chart_image_format.h"
#include "output/plot_geometry.h"

namespace velkid {

// Sides of a picture, in pixels.
inline constexpr int kMinPlotSide = 100;
inline constexpr int kMaxPlotSide = 4096;  // 64 MiB of pixels at most

// The longest request the drawing program reads: 16 MiB, some 400,000 points, where a sweep
// plots at most 1,801.
inline constexpr std::size_t kMaxPlotRequestBytes = std::size_t{16} << 20;

struct PlotRequest {
  ChartImageFormat format = ChartImageFormat::kPng;
  int width = plot::kDesignWidth;
  int height = plot::kDesignHeight;
  // |I| on the logarithmic current axis, its decades fitted to the points (plot_geometry.h).
  bool logCurrent = false;
  // The plotted points (V, mA) in the order the sweep plotted them; the chart sorts them in.
  std::vector<std::pair<double, double>> points;
};

std::string PlotRequestText(const PlotRequest& request);

// The most bytes the drawing program may hand back for the request's picture: 8 bytes a pixel
// (an uncompressed format at 16 bits a channel with alpha) and 16 MiB for headers and the
// drawing's texts. The largest picture Qt writes is BMP or PPM at 3 bytes a pixel, 48 MiB at
// 4096x4096, where this allows 144 MiB; at the chart's 345x321 it allows about 17 MiB.
constexpr std::size_t MaxPlotPictureBytes(const PlotRequest& request) {
  return std::size_t{8} * static_cast<std::size_t>(request.width) *
             static_cast<std::size_t>(request.height) +
         (std::size_t{16} << 20);
}

// The request a text holds, or else why it holds none.
struct PlotRequestReading {
  std::optional<PlotRequest> request;
  std::string problem;
};

// Reads PlotRequestText's form only: one blank between fields, every line ended by "\n", each
// number in the hexadecimal form (a decimal text such as "0.5" is refused, not read as hex),
// the sides from kMinPlotSide to kMaxPlotSide.
PlotRequestReading ReadPlotRequest(std::string_view text);

}  // namespace velkid
