#include "output/chart_image_format.h"

#include <cctype>
#include <cstddef>

namespace velkid {

std::optional<ChartImageFormat> ChartImageFormat::Named(std::string_view name) {
  if (name.empty() || name.size() > 15) return std::nullopt;
  std::string lower;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80 || !std::isalnum(byte)) return std::nullopt;
    lower += static_cast<char>(std::tolower(byte));
  }
  return ChartImageFormat(std::move(lower));
}

std::optional<ChartImageFormat> ChartImageFormatOf(std::string_view fileName) {
  const std::size_t slash = fileName.find_last_of('/');
  if (slash != std::string_view::npos) fileName.remove_prefix(slash + 1);
  const std::size_t dot = fileName.find_last_of('.');
  // A name that is only an extension (".png") is a hidden file without one.
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return ChartImageFormat::Named(fileName.substr(dot + 1));
}

}  // namespace velkid
