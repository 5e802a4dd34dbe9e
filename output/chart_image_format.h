// The two kinds of chart picture file, told apart by the file name. Free of Qt, so that
// velkid-cli checks its --plot argument without loading the drawing code.
#pragma once

#include <optional>
#include <string_view>

namespace velkid {

enum class ChartImageFormat { kPng, kSvg };

// The format a file name asks for by its extension, in any case (".png", ".SVG"); none for
// another or no extension.
std::optional<ChartImageFormat> ChartImageFormatOf(std::string_view fileName);

}  // namespace velkid
