/*
 * Guesses a text's encoding from its first two bytes and rewrites UTF-16 as UTF-8, joining
 * surrogate pairs into one code point before AppendUtf8 splits it into one to four bytes.
 */
#include "data/text_encoding.h"

#include <cstdint>

namespace velkid {

TextEncoding DetectEncoding(std::string_view bytes) {
  if (bytes.size() >= 2) {
    const auto b0 = static_cast<unsigned char>(bytes[0]), b1 = static_cast<unsigned char>(bytes[1]);
    if (b0 == 0xFF && b1 == 0xFE) return TextEncoding::kUtf16LittleEndian;
    if (b0 == 0xFE && b1 == 0xFF) return TextEncoding::kUtf16BigEndian;
    // Without a mark, a single zero byte is taken as the high half of a first character below
    // U+0100.
    if (b0 != 0 && b1 == 0) return TextEncoding::kUtf16LittleEndian;
    if (b0 == 0 && b1 != 0) return TextEncoding::kUtf16BigEndian;
  }
  return TextEncoding::kUtf8;
}

namespace {

void AppendUtf8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // U+20AC becomes E2 82 AC.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

bool Utf16ToUtf8(std::string_view bytes, bool bigEndian, std::string& utf8) {
  // The even length keeps unit's read of at + 1 in bounds; an odd one leaves utf8 untouched, while
  // later failures leave the part already converted.
  if (bytes.size() % 2 != 0) return false;
  utf8.clear();
  utf8.reserve(bytes.size() / 2);
  auto unit = [&](std::size_t at) -> std::uint32_t {
    const auto first = static_cast<unsigned char>(bytes[at]);
    const auto second = static_cast<unsigned char>(bytes[at + 1]);
    return bigEndian ? (first << 8) | second : (second << 8) | first;
  };
  for (std::size_t at = 0; at < bytes.size(); at += 2) {
    std::uint32_t c = unit(at);
    if (c >= 0xDC00 && c <= 0xDFFF) return false;
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (at + 2 >= bytes.size()) return false;
      const std::uint32_t low = unit(at + 2);
      if (low < 0xDC00 || low > 0xDFFF) return false;
      // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
      // Skips the low half, which the next pass would otherwise reject as a lone surrogate.
      at += 2;
    }
    AppendUtf8(utf8, c);
  }
  return true;
}

}  // namespace velkid
