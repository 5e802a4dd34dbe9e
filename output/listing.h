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
// the file is replaced only after a complete write. Throws Error("ファイル <name> を作成できません")
// when the file cannot be created, Error("ストリームへの書き込みエラー") when writing fails; in
// both cases an existing file keeps its content and no temporary file stays behind.
void SaveListing(const std::string& fileName, std::string_view listing);

}  // namespace velkid
