// What velkid-cli takes from its drawing program as a picture: the bytes must be a file of the
// format asked for. The rows are written from the formats' definitions (signatures, end marks,
// recorded lengths, XML's nesting), each beside the nearest bytes that are not one.
#include <gtest/gtest.h>

#include <string>

#include "output/chart_image_format.h"
#include "tests/support/row_name.h"

namespace velkid {
namespace {

using namespace std::string_literals;

struct PictureRow {
  std::string label;
  std::string format;
  // A std::string rather than a C string, because most binary formats have NUL bytes inside their
  // signatures or lengths.
  std::string bytes;
  PictureCheck expected;
};

// GoogleTest finds this function by the type of its argument and uses it to print a row. Without
// it a failure would dump the raw members, binary bytes included.
void PrintTo(const PictureRow& row, std::ostream* out) { *out << row.label; }

class PictureBytes : public testing::TestWithParam<PictureRow> {};

TEST_P(PictureBytes, AreTheFormatAskedFor) {
  const PictureRow& row = GetParam();
  // The result of Named is dereferenced without a test, so each row must use a format name that
  // Named knows. This holds for tga too, which is a named format although its bytes cannot be
  // checked.
  EXPECT_EQ(CheckPictureBytes(*ChartImageFormat::Named(row.format), row.bytes), row.expected);
}

constexpr PictureCheck kIs = PictureCheck::kIsTheFormat;
constexpr PictureCheck kNot = PictureCheck::kNotTheFormat;

// A PNG's signature and its closing IEND chunk (length 0, type, CRC-32 of "IEND").
const std::string kPngStart = "\x89PNG\r\n\x1a\n"s;
// The s suffix keeps the embedded NUL bytes. As a plain C string the literal would end at its
// first byte, and the end mark would be empty.
const std::string kPngEnd = "\0\0\0\0IEND\xae\x42\x60\x82"s;
// A BMP of 26 bytes: "BM", the file's length 26 (little-endian), then the rest of a header.
const std::string kBmp = "BM\x1a\0\0\0"s + std::string(20, '\0');
// A small drawing with a declaration, nested elements, a self-closed path and an escaped sign in
// its text. The closing tag and its line break are the last 7 bytes, so the row that cuts off 8
// loses the whole closing tag.
const std::string kSvg =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
    "<svg width=\"345\" height=\"321\" viewBox=\"0 0 345 321\">\n"
    "<g fill=\"none\"><path d=\"M0 0L1 1\"/><text x=\"1\">V = 0.5 &gt; 0</text></g>\n"
    "</svg>\n";

// Each accepted row holds little more than what the check looks at. The png row announces 13 bytes
// of IHDR data and has none, so only the signature and the end chunk count, not the chunks
// between. Recorded lengths must match exactly: the BMP says 26, and 25 or 27 bytes are refused;
// the icns row says 8 and has 8 bytes, while a recorded 9 is refused. For ico the type at byte 2
// must be 1; for cur both 1 and 2 pass.
INSTANTIATE_TEST_SUITE_P(
    Formats, PictureBytes,
    testing::Values(
        PictureRow{"png", "png", kPngStart + "\0\0\0\rIHDR"s + kPngEnd, kIs},
        PictureRow{"png without its end", "png", kPngStart + "\0\0\0\rIHDR"s, kNot},
        PictureRow{"png signature only", "png", kPngStart, kNot},
        PictureRow{"png with a broken signature", "png", "\x89PNG\r\n\x1a\r"s + kPngEnd, kNot},
        PictureRow{"empty png", "png", "", kNot},
        PictureRow{"jpeg", "jpeg", "\xff\xd8\xff\xe0\0\x10JFIF\0\xff\xd9"s, kIs},
        PictureRow{"jpg", "jpg", "\xff\xd8\xff\xdb\xff\xd9"s, kIs},
        PictureRow{"jpg cut short", "jpg", "\xff\xd8\xff\xdb\0\x43\0"s, kNot},
        PictureRow{"png for a jpg", "jpg", kPngStart + kPngEnd, kNot},
        PictureRow{"bmp", "bmp", kBmp, kIs},
        PictureRow{"bmp one byte short", "bmp", kBmp.substr(0, 25), kNot},
        PictureRow{"bmp one byte long", "bmp", kBmp + "x", kNot},
        PictureRow{"ppm raw", "ppm", "P6\n2 1\n255\n\xff\xff\xff\0\0\0"s, kIs},
        PictureRow{"ppm plain", "ppm", "P3 1 1 255 0 0 0\n", kIs},
        PictureRow{"pgm for a ppm", "ppm", "P5\n1 1\n255\n\0"s, kNot},
        PictureRow{"pgm", "pgm", "P5\n1 1\n255\n\0"s, kIs},
        PictureRow{"pbm", "pbm", "P4\n8 1\n\x80"s, kIs},
        PictureRow{"P4 without a blank", "pbm", "P48 1", kNot},
        PictureRow{"xbm", "xbm", "#define i_width 1\n#define i_height 1\n", kIs},
        PictureRow{"xpm", "xpm", "/* XPM */\nstatic const char *const i[] = {\"1 1 1 1\"};\n", kIs},
        PictureRow{"xbm for an xpm", "xpm", "#define i_width 1\n", kNot},
        PictureRow{"ico", "ico", "\0\0\1\0\1\0"s, kIs},
        PictureRow{"cursor", "cur", "\0\0\2\0\1\0"s, kIs},
        PictureRow{"icon as a cursor, as Qt writes it", "cur", "\0\0\1\0\1\0"s, kIs},
        PictureRow{"ico of another type", "ico", "\0\0\3\0\1\0"s, kNot},
        PictureRow{"tiff little-endian", "tiff", "II*\0\x08\0\0\0"s, kIs},
        PictureRow{"tif big-endian", "tif", "MM\0*\0\0\0\x08"s, kIs},
        PictureRow{"tiff of mixed order", "tiff", "IM*\0"s, kNot},
        PictureRow{"webp", "webp", "RIFF\x04\0\0\0WEBPVP8 "s, kIs},
        PictureRow{"wave for a webp", "webp", "RIFF\x04\0\0\0WAVEfmt "s, kNot},
        PictureRow{"icns", "icns", "icns\0\0\0\x08"s, kIs},
        PictureRow{"icns of a wrong length", "icns", "icns\0\0\0\x09"s, kNot},
        PictureRow{"wbmp", "wbmp", "\0\0\x08\x01\xff"s, kIs},
        PictureRow{"mng", "mng", "\x8aMNG\r\n\x1a\n"s, kIs},
        PictureRow{"jp2", "jp2", "\0\0\0\x0cjP  \r\n\x87\n"s, kIs},
        PictureRow{"a format without a known signature", "tga", "\0\0\x02\0",
                   PictureCheck::kNoKnownSignature}),
    RowName());

// The text must be one root element named exactly svg, with its tags properly nested. Around the
// root only blanks, comments, a declaration, a byte order mark and, before it, a document type may
// stand. A > inside quotes or a CDATA section ends no tag, so the row with a="x/>y" is accepted.
// Blanks may follow a name in a closing tag, as in </g >, but may not come before the name, as in
// < g/>.
INSTANTIATE_TEST_SUITE_P(
    Svg, PictureBytes,
    testing::Values(
        PictureRow{"the chart's form", "svg", kSvg, kIs},
        PictureRow{"without a declaration", "svg", "<svg/>", kIs},
        PictureRow{
            "byte order mark, comment, document type", "svg",
            "\xef\xbb\xbf<!-- chart --><!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" "
            "\"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\n<svg></svg>\n<!-- end -->",
            kIs},
        PictureRow{"document type with an internal subset", "svg",
                   "<!DOCTYPE svg [ <!ENTITY a \"b>\"> ]><svg>&a;</svg>", kIs},
        PictureRow{"markup in quotes and a CDATA section", "svg",
                   "<svg a=\"x/>y\" b='>'><style><![CDATA[ <g> ]]></style></svg>", kIs},
        PictureRow{"blanks in the closing tag", "svg", "<svg><g></g ></svg\n>", kIs},
        PictureRow{"cut short", "svg", kSvg.substr(0, kSvg.size() - 8), kNot},
        PictureRow{"empty", "svg", "", kNot}, PictureRow{"blanks only", "svg", " \n", kNot},
        PictureRow{"another root", "svg", "<?xml version=\"1.0\"?><html><svg/></html>", kNot},
        PictureRow{"a root whose name starts with svg", "svg", "<svgx></svgx>", kNot},
        PictureRow{"a second root", "svg", "<svg/><svg/>", kNot},
        PictureRow{"text after the root", "svg", "<svg></svg>x", kNot},
        PictureRow{"text before the root", "svg", "x<svg></svg>", kNot},
        PictureRow{"crossed elements", "svg", "<svg><g><a></g></a></svg>", kNot},
        PictureRow{"closed by another name", "svg", "<svg></svgg>", kNot},
        PictureRow{"an unclosed comment", "svg", "<svg><!-- </svg>", kNot},
        PictureRow{"an unclosed attribute", "svg", "<svg a=\"></svg>", kNot},
        PictureRow{"a tag without a name", "svg", "<svg>< g/></svg>", kNot},
        PictureRow{"a document type after the root", "svg", "<svg></svg><!DOCTYPE svg>", kNot},
        PictureRow{"a NUL byte", "svg", "<svg>\0</svg>"s, kNot},
        PictureRow{"not UTF-8", "svg", "<svg>\xff</svg>", kNot},
        PictureRow{"a PNG", "svg", kPngStart + kPngEnd, kNot}),
    RowName());

// The drawing nests a few levels; garbage that nests without end is refused at 256, so that the
// check holds a bounded list of open elements.
TEST(PictureBytes, SvgNestingIsBounded) {
  // Builds one root with depth - 1 groups inside each other, so the root counts as a level:
  // nested(3) is <svg><g><g></g></g></svg>.
  auto nested = [](int depth) {
    std::string open, close;
    for (int i = 0; i < depth; ++i) {
      open += i == 0 ? "<svg>" : "<g>";
      // Each closing tag is put in front of the earlier ones, so that the innermost element closes
      // first. Appended instead, the tags would cross and be refused for that reason, not for
      // their depth.
      close = (i == 0 ? "</svg>" : "</g>") + close;
    }
    return open + close;
  };
  // Both sides of the limit are tested with well-formed text, so the only difference between
  // acceptance and refusal is the 257th level.
  EXPECT_EQ(CheckPictureBytes(ChartImageFormat::kSvg, nested(256)), kIs);
  EXPECT_EQ(CheckPictureBytes(ChartImageFormat::kSvg, nested(257)), kNot);
}

TEST(PictureBytes, TheCheckedFormatsAreNamed) {
  // The names come in alphabetical order with one blank between them. The whole text is compared,
  // so a format that gains or loses a check needs a change here. The tga of the row without a
  // known signature is absent.
  EXPECT_EQ(CheckedPictureFormatNames(),
            "bmp cur icns ico jp2 jpeg jpg mng pbm pgm png ppm svg tif tiff wbmp webp xbm xpm");
}

}  // namespace
}  // namespace velkid
