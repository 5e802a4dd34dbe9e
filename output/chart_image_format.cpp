#include "output/chart_image_format.h"

#include <array>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "output/utf8.h"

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

namespace {

using namespace std::string_view_literals;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::uint32_t LittleEndian32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

std::uint32_t BigEndian32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// A Netpbm header: "P", the kind's digit (plain or raw), a blank.
bool IsNetpbm(std::string_view bytes, char plain, char raw) {
  return bytes.size() >= 3 && bytes[0] == 'P' && (bytes[1] == plain || bytes[1] == raw) &&
         IsBlank(bytes[2]);
}

// The start of image and end of image marks.
bool IsJpeg(std::string_view b) {
  return b.size() >= 5 && b.starts_with("\xFF\xD8\xFF") && b.ends_with("\xFF\xD9");
}

// Either byte order's mark and 42.
bool IsTiff(std::string_view b) { return b.starts_with("II*\0"sv) || b.starts_with("MM\0*"sv); }

bool IsXmlNameByte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 0x80 || std::isalnum(byte) || c == '.' || c == '-' || c == '_' || c == ':';
}

// Deeper nesting than any drawing has is refused: the check then holds no more than this.
constexpr std::size_t kMaxSvgDepth = 256;

// Well-formed UTF-8 without NUL, then an XML document: a prolog of declarations, comments and a
// document type, one root element <svg> in which every element is closed in order, and nothing
// but blanks, comments and processing instructions after it. Attribute values and entities are
// taken as they stand.
bool IsSvgDocument(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = Utf8SequenceLength(text.data() + i, text.size() - i);
    if (length == 0 || text[i] == '\0') return false;
    i += length;
  }
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::vector<std::string_view> open;
  bool rootSeen = false;
  std::size_t i = 0;
  // Moves past the next `end`; false when there is none.
  auto skipPast = [&](std::string_view end) {
    const std::size_t at = text.find(end, i);
    if (at == std::string_view::npos) return false;
    i = at + end.size();
    return true;
  };
  auto nameAt = [&](std::size_t at) {
    std::size_t end = at;
    while (end < text.size() && IsXmlNameByte(text[end])) ++end;
    return text.substr(at, end - at);
  };
  while (i < text.size()) {
    if (text[i] != '<') {
      if (open.empty() && !IsBlank(text[i])) return false;  // text outside the root
      ++i;
      continue;
    }
    const std::string_view rest = text.substr(i);
    if (rest.starts_with("<?")) {
      if (!skipPast("?>")) return false;
    } else if (rest.starts_with("<!--")) {
      i += 4;
      if (!skipPast("-->")) return false;
    } else if (rest.starts_with("<![CDATA[")) {
      if (open.empty() || !skipPast("]]>")) return false;
    } else if (rest.starts_with("<!DOCTYPE")) {
      if (rootSeen) return false;
      const std::size_t mark = text.find_first_of("[>", i);
      if (mark == std::string_view::npos) return false;
      i = mark;
      if (text[mark] == '[' && !skipPast("]")) return false;
      if (!skipPast(">")) return false;
    } else if (rest.starts_with("</")) {
      const std::string_view name = nameAt(i + 2);
      std::size_t at = i + 2 + name.size();
      while (at < text.size() && IsBlank(text[at])) ++at;
      if (name.empty() || open.empty() || open.back() != name || at == text.size() ||
          text[at] != '>')
        return false;
      open.pop_back();
      i = at + 1;
    } else {
      const std::string_view name = nameAt(i + 1);
      if (name.empty()) return false;
      if (open.empty()) {
        if (rootSeen || name != "svg") return false;
        rootSeen = true;
      }
      // The attributes, up to the tag's end outside quotes.
      std::size_t at = i + 1 + name.size();
      if (at < text.size() && !IsBlank(text[at]) && text[at] != '/' && text[at] != '>')
        return false;
      char quote = 0;
      for (; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '<') return false;
        if (quote != 0) {
          if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
          quote = c;
        } else if (c == '>') {
          break;
        }
      }
      if (at == text.size()) return false;
      if (text[at - 1] != '/') {
        if (open.size() == kMaxSvgDepth) return false;
        open.push_back(name);
      }
      i = at + 1;
    }
  }
  return rootSeen && open.empty();
}

struct PictureKind {
  std::string_view name;
  bool (*matches)(std::string_view bytes);
};

// The formats told apart, by name: each signature as the format's definition gives it.
constexpr std::array kPictureKinds{
    PictureKind{"bmp",
                [](std::string_view b) {
                  // "BM", then the file's length.
                  return b.size() >= 26 && b.starts_with("BM") && LittleEndian32(b, 2) == b.size();
                }},
    // A cursor, or the icon Qt's writer makes of it.
    PictureKind{"cur",
                [](std::string_view b) {
                  return b.starts_with("\0\0\2\0"sv) || b.starts_with("\0\0\1\0"sv);
                }},
    PictureKind{"icns",
                [](std::string_view b) {
                  return b.size() >= 8 && b.starts_with("icns") && BigEndian32(b, 4) == b.size();
                }},
    PictureKind{"ico", [](std::string_view b) { return b.starts_with("\0\0\1\0"sv); }},
    PictureKind{"jp2",
                [](std::string_view b) { return b.starts_with("\0\0\0\x0CjP  \r\n\x87\n"sv); }},
    PictureKind{"jpeg", IsJpeg},
    PictureKind{"jpg", IsJpeg},
    PictureKind{"mng", [](std::string_view b) { return b.starts_with("\x8AMNG\r\n\x1A\n"); }},
    PictureKind{"pbm", [](std::string_view b) { return IsNetpbm(b, '1', '4'); }},
    PictureKind{"pgm", [](std::string_view b) { return IsNetpbm(b, '2', '5'); }},
    PictureKind{"png",
                [](std::string_view b) {
                  // The signature, and the image end chunk last.
                  return b.starts_with("\x89PNG\r\n\x1A\n") &&
                         b.ends_with("\0\0\0\0IEND\xAE\x42\x60\x82"sv) && b.size() >= 8 + 12;
                }},
    PictureKind{"ppm", [](std::string_view b) { return IsNetpbm(b, '3', '6'); }},
    PictureKind{"svg", IsSvgDocument},
    PictureKind{"tif", IsTiff},
    PictureKind{"tiff", IsTiff},
    // Type 0 and a fixed header of 0, then the width and height.
    PictureKind{"wbmp",
                [](std::string_view b) { return b.size() >= 4 && b.starts_with("\0\0"sv); }},
    PictureKind{"webp",
                [](std::string_view b) {
                  return b.size() >= 12 && b.starts_with("RIFF") && b.substr(8, 4) == "WEBP";
                }},
    PictureKind{"xbm", [](std::string_view b) { return b.starts_with("#define "); }},
    PictureKind{"xpm", [](std::string_view b) { return b.starts_with("/* XPM */"); }},
};

}  // namespace

PictureCheck CheckPictureBytes(const ChartImageFormat& format, std::string_view bytes) {
  for (const PictureKind& kind : kPictureKinds)
    if (kind.name == format.Name())
      return kind.matches(bytes) ? PictureCheck::kIsTheFormat : PictureCheck::kNotTheFormat;
  return PictureCheck::kNoKnownSignature;
}

std::string CheckedPictureFormatNames() {
  std::string names;
  for (const PictureKind& kind : kPictureKinds) {
    if (!names.empty()) names += ' ';
    names += kind.name;
  }
  return names;
}

}  // namespace velkid
