#include "output/listing.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cctype>
#include <cerrno>

#include "model/arithmetic/fp_environment.h"
#include "model/figure.h"
#include "output/atomic_file.h"
#include "output/number_text.h"
#include "output/utf8.h"

namespace velkid {
namespace {

constexpr char kColumnGap[] = "     ";  // five blanks between voltage and current

// Without a converter only ASCII can be written safely: every other character becomes "?".
std::string AsciiOnly(std::string_view utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    std::size_t length = Utf8SequenceLength(utf8.data() + i, utf8.size() - i);
    out += length == 1 ? utf8[i] : '?';
    i += length == 0 ? 1 : length;
  }
  return out;
}

// The character set of the environment's locale (LC_CTYPE) for the saved file.
const char* LocaleFileCharset() {
  locale_t ctype = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (ctype == static_cast<locale_t>(0)) return "UTF-8";
  const char* charset = FileCharsetForCodeset(nl_langinfo_l(CODESET, ctype));
  freelocale(ctype);
  return charset;
}

}  // namespace

std::string PointLine(double V, double I) {
  // The current is shown in mA: I * 1000 at extended precision, rounded to double where stored.
  double currentMilliamps = Store(static_cast<ext>(I) * kMilli);
  return FloatToStr(V) + kColumnGap + FloatToStr(currentMilliamps);
}

void AppendPointLine(std::string& listing, std::string_view line) {
  if (listing.empty() || listing.ends_with(kLineBreak)) {
    listing += line;
    listing += kLineBreak;
  } else {
    // The text ends inside a line (the user edited it): the new line starts on a line of its
    // own, and the text then ends without a line break, as after any edit.
    listing += kLineBreak;
    listing += line;
  }
}

std::size_t CountListingLines(std::string_view listing) {
  std::size_t lines = 0;
  std::size_t start = 0;
  for (std::size_t at; (at = listing.find(kLineBreak, start)) != std::string_view::npos;) {
    ++lines;
    start = at + 2;
  }
  if (start < listing.size()) ++lines;
  return lines;
}

const char* FileCharsetForCodeset(std::string_view codeset) {
  std::string name;
  for (char c : codeset)
    if (c != '-' && c != '_')
      name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const char* shiftJis : {"SHIFTJIS", "SJIS", "CP932", "WINDOWS31J", "MSKANJI"})
    if (name == shiftJis) return "CP932";
  return "UTF-8";
}

std::string EncodeListing(std::string_view utf8, const char* charset) {
  iconv_t converter = iconv_open(charset, "UTF-8");
  if (converter == reinterpret_cast<iconv_t>(-1)) return AsciiOnly(utf8);
  std::string out;
  out.reserve(utf8.size());
  char* in = const_cast<char*>(utf8.data());  // iconv does not write through it
  std::size_t inLeft = utf8.size();
  char buffer[4096];
  while (inLeft > 0) {
    char* outAt = buffer;
    std::size_t outLeft = sizeof buffer;
    std::size_t result = iconv(converter, &in, &inLeft, &outAt, &outLeft);
    out.append(buffer, outAt - buffer);
    if (result == static_cast<std::size_t>(-1) && errno != E2BIG) {
      // EILSEQ or EINVAL: a character the charset lacks stands as one "?"; a byte that does
      // not start a well-formed UTF-8 sequence stands as one "?" on its own.
      std::size_t length = Utf8SequenceLength(in, inLeft);
      std::size_t skip = length == 0 ? 1 : length;
      out += '?';
      in += skip;
      inLeft -= skip;
    }
  }
  char* outAt = buffer;
  std::size_t outLeft = sizeof buffer;
  iconv(converter, nullptr, nullptr, &outAt, &outLeft);  // end a shift state, if any
  out.append(buffer, outAt - buffer);
  iconv_close(converter);
  return out;
}

void SaveListing(const std::string& fileName, std::string_view listing) {
  WriteFileAtomically(fileName, EncodeListing(listing, LocaleFileCharset()));
}

}  // namespace velkid
