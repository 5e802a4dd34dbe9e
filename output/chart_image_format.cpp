#include "output/chart_image_format.h"

#include <cctype>
#include <cstddef>

namespace velkid {
namespace {

bool EndsWithNoCase(std::string_view text, std::string_view end) {
  if (text.size() < end.size()) return false;
  text.remove_prefix(text.size() - end.size());
  for (std::size_t i = 0; i < end.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != end[i]) return false;
  return true;
}

}  // namespace

std::optional<ChartImageFormat> ChartImageFormatOf(std::string_view fileName) {
  if (EndsWithNoCase(fileName, ".png")) return ChartImageFormat::kPng;
  if (EndsWithNoCase(fileName, ".svg")) return ChartImageFormat::kSvg;
  return std::nullopt;
}

}  // namespace velkid
