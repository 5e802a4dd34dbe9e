#include "output/listing.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <QByteArray>
#include <QFileInfo>
#include <QSaveFile>
#include <QString>
#include <cctype>
#include <cerrno>

#include "model/error.h"
#include "model/fp_environment.h"
#include "output/number_text.h"

namespace velkid {
namespace {

constexpr char kColumnGap[] = "     ";  // five blanks between voltage and current

// Length of the well-formed UTF-8 sequence at the start of `text`, 0 when it is not one
// (stray continuation byte, overlong form, surrogate, beyond U+10FFFF, cut off at the end).
std::size_t Utf8SequenceLength(const char* text, std::size_t available) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(0);
  std::size_t length;
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (available < length) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if ((byte(i) & 0xC0) != 0x80) return 0;
  return length;
}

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
  double currentMilliamps = Store(static_cast<ext>(I) * 1000.0);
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
  const std::string bytes = EncodeListing(listing, LocaleFileCharset());
  const QString name = QString::fromUtf8(fileName.data(), static_cast<qsizetype>(fileName.size()));
  auto cannotCreate = [&] { return Error(FormatMessage(kMsgCannotCreate, fileName)); };
  // A name that does not survive as text (broken UTF-8) or that the system would cut short (a
  // NUL byte) would create some other file than the one asked for: refuse it.
  if (name.isEmpty() || fileName.find('\0') != std::string::npos ||
      name.toUtf8() != QByteArray::fromStdString(fileName))
    throw cannotCreate();

  // The file is replaced by renaming a new file over it, which the folder's permission allows
  // even for a file the user may not write. So an existing target must be a regular file
  // (through symbolic links) that the user may write; a directory, device or pipe is refused
  // too, never replaced.
  const QFileInfo target(name);
  if (target.exists() && (!target.isFile() || !target.isWritable())) throw cannotCreate();

  // The text goes to a temporary file in the target's folder, which replaces the target only
  // after a complete write; until then the old file stays as it was. A symbolic link is written
  // through: the link stays and its target gets the new content. The temporary file is removed
  // on every failure (cancelWriting/commit, or the destructor when an exception leaves).
  // Without a writable folder no temporary file can be made, and the save is refused rather
  // than writing into the old file in place.
  QSaveFile file(name);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) throw cannotCreate();
  const auto size = static_cast<qint64>(bytes.size());
  if (file.write(bytes.data(), size) != size) {
    // A short write does not mark the file as failed: without cancelWriting the commit would
    // install the part that was written.
    file.cancelWriting();
    file.commit();  // discards the temporary file
    throw Error(kMsgWriteError);
  }
  if (!file.commit()) throw Error(kMsgWriteError);
}

}  // namespace velkid
