// The text encodings a measured file comes in, turned into UTF-8. No Qt here.
#pragma once

#include <string>
#include <string_view>

namespace velkid {

enum class TextEncoding { kUtf8, kUtf16LittleEndian, kUtf16BigEndian };

// UTF-16 by its byte-order mark (FF FE little endian, FE FF big endian), or without one by its
// zero bytes: "V\0,\0" starts a little-endian file, "\0V\0," a big-endian one. Anything else
// is taken as UTF-8 (its byte-order mark is the reader's to skip).
TextEncoding DetectEncoding(std::string_view bytes);

// The UTF-16 bytes (after any byte-order mark) as UTF-8; false for an odd length or a lone
// surrogate.
bool Utf16ToUtf8(std::string_view bytes, bool bigEndian, std::string& utf8);

}  // namespace velkid
