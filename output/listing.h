// The point listing: its line format, the append rule, and saving it as a text file.
// The listing text uses CR LF between lines, as saved.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velkid {

inline constexpr char kLineBreak[] = "\r\n";

// "<V>     <I in mA>": the general texts of V and of I * 1000 (formed at extended precision,
// rounded to double), five blanks between them.
std::string PointLine(double V, double I);

// Appends a point line at the end of the listing: after CR LF (or into an empty text) as
// "line CR LF"; after text without a final line break as "CR LF line".
void AppendPointLine(std::string& listing, std::string_view line);

// Lines in the listing: CR LF-ended lines, plus one for a last line without CR LF.
std::size_t CountListingLines(std::string_view listing);

// Writes the listing (UTF-8) to the file, encoded in the locale's character set, atomically:
// the file is replaced only after a complete write. Throws
//   Error("ファイル <name> を作成できません") when the file cannot be created,
//   Error("ストリームへの書き込みエラー") when writing fails;
// in both cases an existing file keeps its content and no temporary file stays behind. The
// target must be a regular file the user may write, or not exist yet (a symbolic link is written
// through to its target; a loop of links cannot be created); the folder must allow a new file
// in it. The new file keeps the replaced file's mode, and its owner and group where the process
// may set them; a hard link to the old file keeps the old content. Where the folder lets the
// user write the file but not replace it (another user's file in a folder with the sticky bit),
// the file is written in place instead: a write error may then leave part of the text in it.
void SaveListing(const std::string& fileName, std::string_view listing);

// The character set of the saved file for a locale codeset name (nl_langinfo(CODESET)): "CP932"
// for the Shift-JIS family ("SHIFT_JIS", "SJIS", "CP932", "WINDOWS-31J", "MS_KANJI", any case),
// else "UTF-8".
const char* FileCharsetForCodeset(std::string_view codeset);

// Converts UTF-8 text to the charset, without a byte-order mark. A character the charset lacks
// and a byte that does not start well-formed UTF-8 each become one "?":
//   EncodeListing("ファイル", "CP932") -> "\x83\x74\x83\x40\x83\x43\x83\x8B"
//   EncodeListing("a\xFFb", "UTF-8")  -> "a?b"
std::string EncodeListing(std::string_view utf8, const char* charset);

}  // namespace velkid
