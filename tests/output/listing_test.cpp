// The point listing: its lines, the append rule, and the bytes and failures of saving it.
#include "output/listing.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <QProcess>
#include <QTemporaryDir>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include "model/arithmetic/fp_environment.h"
#include "model/parameters/separators.h"
#include "output/messages.h"
#include "tests/support/file_support.h"

namespace velkid {
namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------------
// Point lines

struct PointCase {
  double V;
  double I;
  const char* expected;  // without the line break
};

// The separators are process-wide state that PointLine reads, so the fixture sets "." and "," for
// the expected texts and puts the former pair back. Without that, the result would depend on the
// region or on an earlier test. The floating-point environment is installed before the values are
// formatted and stays installed afterwards.
class PointLineTest : public testing::TestWithParam<PointCase> {
 protected:
  void SetUp() override {
    InstallFpEnvironment();
    saved_ = CurrentSeparators();
    SetCurrentSeparators(Separators{".", ","});
  }
  void TearDown() override { SetCurrentSeparators(saved_); }
  Separators saved_;
};

TEST_P(PointLineTest, VoltageFiveBlanksMilliamps) {
  const PointCase& row = GetParam();
  EXPECT_EQ(PointLine(row.V, row.I), row.expected);
  // Formatting must leave none of the trapping exception flags raised, even for values such as
  // 1.6e-16 that go through the exponent form.
  EXPECT_EQ(ReadFpFlags() & kTrappingFlags, 0);
}

// The texts carry up to 15 significant digits with trailing zeros dropped: -0.0009999999999998404
// becomes -0.00099999999999984. A negative zero current prints as 0, without its sign.
INSTANTIATE_TEST_SUITE_P(
    Lines, PointLineTest,
    testing::Values(
        // The first line of the default run.
        PointCase{-0.2, -0.005003040000029676, "-0.2     -5.00304000002968"},
        // The step where the accumulated voltage passes zero is written in exponent form.
        PointCase{1.5959455978986625e-16, -0.005003040000029676,
                  "1.59594559789866E-16     -5.00304000002968"},
        PointCase{-0.0009999999999998404, 0.0, "-0.00099999999999984     0"},
        PointCase{-0.0049999999999998405, -0.0, "-0.00499999999999984     0"},
        // I * 1000 is rounded to double before its text is made: the extended product is
        // -5.60945325191787494..., its double -5.60945325191787525...
        PointCase{0.5, -0.005609453251917875, "0.5     -5.60945325191788"}));

// Spells out the bytes so that the blanks and the line end are beyond doubt: 4 characters of
// voltage, 5 blanks (0x20), 17 characters of current, then CR LF, 28 in all.
TEST(PointLine, FirstLineOfTheDefaultRunIs28Bytes) {
  InstallFpEnvironment();
  Separators saved = CurrentSeparators();
  SetCurrentSeparators(Separators{".", ","});
  std::string listing;
  AppendPointLine(listing, PointLine(-0.2, -0.005003040000029676));
  // Restored before the check, so the global separators are back whatever the comparison gives.
  SetCurrentSeparators(saved);
  const unsigned char expected[] = {0x2D, 0x30, 0x2E, 0x32, 0x20, 0x20, 0x20, 0x20, 0x20, 0x2D,
                                    0x35, 0x2E, 0x30, 0x30, 0x33, 0x30, 0x34, 0x30, 0x30, 0x30,
                                    0x30, 0x30, 0x32, 0x39, 0x36, 0x38, 0x0D, 0x0A};
  EXPECT_EQ(listing, std::string(std::begin(expected), std::end(expected)));
}

// Both numbers of the line must follow the current decimal separator, not only one of them.
TEST(PointLine, RegionalDecimalSeparator) {
  InstallFpEnvironment();
  Separators saved = CurrentSeparators();
  SetCurrentSeparators(Separators{",", "."});
  std::string line = PointLine(-0.2, -0.005003040000029676);
  SetCurrentSeparators(saved);
  EXPECT_EQ(line, "-0,2     -5,00304000002968");
}

// ---------------------------------------------------------------------------------------------
// Appending and counting

struct AppendCase {
  const char* label;
  std::string before;
  std::string after;
  std::size_t lines;  // CountListingLines(after)
};

class AppendRule : public testing::TestWithParam<AppendCase> {};

// The appended text is the same in each row, so the outcome depends only on how the listing ended
// before.
TEST_P(AppendRule, AddsAtTheEnd) {
  const AppendCase& row = GetParam();
  std::string listing = row.before;
  AppendPointLine(listing, "0.5     1");
  EXPECT_EQ(listing, row.after) << row.label;
  EXPECT_EQ(CountListingLines(listing), row.lines) << row.label;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, AppendRule,
    testing::Values(
        AppendCase{"empty listing", "", "0.5     1\r\n", 1},
        AppendCase{"after a complete line", "-0.2     -5\r\n", "-0.2     -5\r\n0.5     1\r\n", 2},
        AppendCase{"after an empty line", "\r\n", "\r\n0.5     1\r\n", 2},
        AppendCase{"after text without a final line break", "typed", "typed\r\n0.5     1", 2},
        AppendCase{"after a lone CR", "x\r", "x\r\r\n0.5     1", 2},
        AppendCase{"after a lone LF", "x\n", "x\n\r\n0.5     1", 2}));

struct CountCase {
  std::string listing;
  std::size_t lines;
};

class LineCount : public testing::TestWithParam<CountCase> {};

TEST_P(LineCount, CountsCrLfLinesAndAnOpenLastLine) {
  EXPECT_EQ(CountListingLines(GetParam().listing), GetParam().lines)
      << testing::PrintToString(GetParam().listing);
}

// Only CR LF separates lines, and an open last line counts as one: "a\r\nb" and "a\r\nb\r\n" both
// give 2. The lone LF and CR in "a\nb\rc" separate nothing, which leaves 1.
INSTANTIATE_TEST_SUITE_P(Texts, LineCount,
                         testing::Values(CountCase{"", 0}, CountCase{"\r\n", 1}, CountCase{"a", 1},
                                         CountCase{"a\r\nb", 2}, CountCase{"a\r\nb\r\n", 2},
                                         CountCase{"\r\n\r\n", 2}, CountCase{"a\nb\rc", 1}));

// ---------------------------------------------------------------------------------------------
// Character set of the file

struct CodesetCase {
  const char* codeset;
  const char* charset;
};

class FileCharset : public testing::TestWithParam<CodesetCase> {};

TEST_P(FileCharset, ShiftJisFamilyIsCp932) {
  EXPECT_STREQ(FileCharsetForCodeset(GetParam().codeset), GetParam().charset) << GetParam().codeset;
}

// The names differ between systems in case and punctuation, hence several spellings of one
// character set. Whatever is not of this family, the empty name and EUC-JP included, falls back to
// UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Codesets, FileCharset,
    testing::Values(CodesetCase{"SHIFT_JIS", "CP932"}, CodesetCase{"Shift-JIS", "CP932"},
                    CodesetCase{"SJIS", "CP932"}, CodesetCase{"sjis", "CP932"},
                    CodesetCase{"CP932", "CP932"}, CodesetCase{"WINDOWS-31J", "CP932"},
                    CodesetCase{"MS_KANJI", "CP932"}, CodesetCase{"UTF-8", "UTF-8"},
                    CodesetCase{"ANSI_X3.4-1968", "UTF-8"}, CodesetCase{"EUC-JP", "UTF-8"},
                    CodesetCase{"", "UTF-8"}));

struct EncodeCase {
  const char* label;
  std::string text;
  const char* charset;
  std::string bytes;
};

class Encoding : public testing::TestWithParam<EncodeCase> {};

TEST_P(Encoding, ConvertsOrWritesQuestionMarks) {
  const EncodeCase& row = GetParam();
  EXPECT_EQ(EncodeListing(row.text, row.charset), row.bytes) << row.label;
}

// A valid character that CP932 lacks costs one question mark, however many bytes it has: the
// four-byte emoji gives one. Malformed input costs one per byte: E3 81 before "c" gives two. The
// UTF-8 target applies the same per-byte rule, so malformed bytes do not reach the file there
// either. The long row puts a multi-byte character after 10000 single bytes, so output produced in
// several pieces must join without loss.
INSTANTIATE_TEST_SUITE_P(
    Texts, Encoding,
    testing::Values(EncodeCase{"point lines stay ASCII", "-0.2     -5.00304000002968\r\n", "CP932",
                               "-0.2     -5.00304000002968\r\n"},
                    EncodeCase{"Japanese in CP932", "ファイル①\r\n", "CP932",
                               "\x83\x74\x83\x40\x83\x43\x83\x8B\x87\x40\r\n"},
                    EncodeCase{"characters CP932 lacks",
                               "a\xF0\x9F\x98\x80"
                               "b\xC3\xA5"
                               "c",
                               "CP932", "a?b?c"},
                    EncodeCase{"bytes that are not UTF-8, CP932",
                               "a\xFF"
                               "b\xE3\x81"
                               "c\x80",
                               "CP932", "a?b??c?"},
                    EncodeCase{"cut-off sequence at the end", "a\xE3\x81", "CP932", "a??"},
                    EncodeCase{"UTF-8 unchanged", "メモ\xF0\x9F\x98\x80\r\n", "UTF-8",
                               "メモ\xF0\x9F\x98\x80\r\n"},
                    EncodeCase{"bytes that are not UTF-8, UTF-8",
                               "a\xFF"
                               "b\xC0\xAF"
                               "c\xED\xA0\x80",
                               "UTF-8", "a?b??c???"},
                    EncodeCase{"no byte-order mark", "", "UTF-8", ""},
                    EncodeCase{"a long text crosses the conversion buffer",
                               std::string(10000, 'x') + "\xE3\x81\x82", "CP932",
                               std::string(10000, 'x') + "\x82\xA0"}));

// ---------------------------------------------------------------------------------------------
// Saving

std::optional<std::string> ReadFile(const fs::path& path) {
  // Binary mode keeps CR LF as it is. A file that cannot be opened gives nullopt, which compares
  // unequal to the empty string, so a missing file cannot pass for an empty one.
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Lists one level only. A set makes the comparison independent of the order in which the directory
// yields its entries, and a left-over temporary file shows up as an extra name.
std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

std::string CannotCreate(const fs::path& path) {
  return FormatMessage(kMsgCannotCreate, path.string());
}

// Runs SaveListing and returns the message of the error it threw, or "" when it returned.
std::string SaveMessage(const std::string& fileName, std::string_view listing) {
  // Only Error is turned into text; an exception of another type leaves this function and fails
  // the test.
  try {
    SaveListing(fileName, listing);
    return "";
  } catch (const Error& error) {
    return error.message();
  }
}

// The saved bytes depend on the locale's character set: the tests use the UTF-8 one.
class SaveTest : public testing::Test {
 protected:
  // LC_ALL takes precedence over LANG and the single LC_ variables, so setting it alone decides
  // the locale. The old value is copied into a string because the pointer from getenv may not
  // survive the setenv that follows.
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    folder_ = fs::path(dir_.path().toStdString());
    if (const char* all = std::getenv("LC_ALL")) savedLcAll_ = all;
    setenv("LC_ALL", "C.UTF-8", 1);
  }
  void TearDown() override {
    // A variable that was unset must be removed again: setting it to an empty string would leave
    // the environment different from before.
    if (savedLcAll_)
      setenv("LC_ALL", savedLcAll_->c_str(), 1);
    else
      unsetenv("LC_ALL");
  }
  // Deletes the folder with its contents when the fixture is destroyed, after TearDown.
  QTemporaryDir dir_;
  fs::path folder_;
  std::optional<std::string> savedLcAll_;
};

struct SaveCase {
  const char* label;
  std::string listing;
};

class SavedBytes : public SaveTest, public testing::WithParamInterface<SaveCase> {};

// Saves once to a new name and once over existing content. The old text is longer than some of the
// listings, so a save that overwrote in place without truncating would leave a tail behind.
TEST_P(SavedBytes, FileHoldsExactlyTheListing) {
  const SaveCase& row = GetParam();
  for (bool existing : {false, true}) {
    fs::path file = folder_ / "points.txt";
    if (existing) WriteFile(file, "an older and rather longer content of the file\r\n");
    EXPECT_EQ(SaveMessage(file.string(), row.listing), "") << row.label;
    EXPECT_EQ(ReadFile(file), row.listing) << row.label << (existing ? ", replaced" : ", new");
    EXPECT_EQ(Names(folder_), std::set<std::string>{"points.txt"}) << "no temporary file stays";
  }
}

INSTANTIATE_TEST_SUITE_P(Listings, SavedBytes,
                         testing::Values(SaveCase{"empty listing gives 0 bytes", ""},
                                         SaveCase{"point lines",
                                                  "-0.2     -5.00304000002968\r\n"
                                                  "-0.199     -5.00299939204984\r\n"},
                                         SaveCase{"typed text without final line break",
                                                  "-0.2     -5\r\nnote"},
                                         SaveCase{"Japanese typed text", "測定メモ\r\n"}));

// The link must survive as a link: a plain rename of a temporary file onto the link's name would
// replace the link and leave target.txt with its old content.
TEST_F(SaveTest, SymbolicLinkIsWrittenThrough) {
  fs::path target = folder_ / "target.txt";
  fs::path link = folder_ / "link.txt";
  WriteFile(target, "old");
  fs::create_symlink(target, link);
  EXPECT_EQ(SaveMessage(link.string(), "new\r\n"), "");
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadFile(target), "new\r\n");
  EXPECT_EQ(Names(folder_), (std::set<std::string>{"link.txt", "target.txt"}));
}

struct RefusedCase {
  const char* label;
  // Prepares the folder and returns the file name to save under.
  std::function<fs::path(const fs::path& folder)> prepare;
};

class RefusedTarget : public SaveTest, public testing::WithParamInterface<RefusedCase> {};

// The refusal names the file, writes nothing and leaves the folder as it was.
TEST_P(RefusedTarget, CannotCreateAndFolderUnchanged) {
  const RefusedCase& row = GetParam();
  WriteFile(folder_ / "other.txt", "kept");
  fs::path file = row.prepare(folder_);
  // Taken after prepare, so the directory, pipe or link that a row creates belongs to the expected
  // state.
  std::set<std::string> before = Names(folder_);
  EXPECT_EQ(SaveMessage(file.string(), "-0.2     -5\r\n"), CannotCreate(file)) << row.label;
  EXPECT_EQ(Names(folder_), before) << row.label;
  // The names alone would not reveal an overwritten file. Two rows build their path from
  // other.txt, which makes its content worth checking for them above all.
  EXPECT_EQ(ReadFile(folder_ / "other.txt"), "kept");
}

// Each row builds a path that cannot serve as a regular file to save to. The test names come from
// the row index, as the labels contain blanks, which test names do not allow.
INSTANTIATE_TEST_SUITE_P(
    Targets, RefusedTarget,
    testing::Values(RefusedCase{"missing folder",
                                [](const fs::path& f) { return f / "missing" / "a.txt"; }},
                    RefusedCase{"directory",
                                [](const fs::path& f) {
                                  fs::create_directory(f / "sub.txt");
                                  return f / "sub.txt";
                                }},
                    RefusedCase{"name ending in a separator",
                                [](const fs::path& f) { return fs::path(f.string() + "/"); }},
                    RefusedCase{"a file used as folder",
                                [](const fs::path& f) { return f / "other.txt" / "a.txt"; }},
                    RefusedCase{"named pipe",
                                [](const fs::path& f) {
                                  // Opening a pipe for writing normally blocks until a reader
                                  // appears, so a save that merely tried to open it would hang
                                  // instead of failing.
                                  mkfifo((f / "pipe").c_str(), 0666);
                                  return f / "pipe";
                                }},
                    // Names that would create some other file: broken UTF-8 would be saved under a
                    // replacement character, a NUL byte would cut the name short.
                    RefusedCase{"broken UTF-8 in the name",
                                [](const fs::path& f) {
                                  // The literal is split because a hex escape takes every hex
                                  // digit after it: "\xFFb" would be read as one number.
                                  return f /
                                         "a\xFF"
                                         "b.txt";
                                }},
                    RefusedCase{"NUL byte in the name",
                                [](const fs::path& f) {
                                  // The explicit length 13 (10 characters, the NUL, then ".x")
                                  // keeps the part after the NUL. Cut at the NUL, the path would
                                  // be the existing other.txt, and the save would overwrite it.
                                  return fs::path(f.string() + std::string("/other.txt\0.x", 13));
                                }},
                    RefusedCase{"link to a directory",
                                [](const fs::path& f) {
                                  // The link is followed to its target, so a directory behind a
                                  // link has to be refused like a directory itself.
                                  fs::create_directory(f / "d");
                                  fs::create_directory_symlink(f / "d", f / "dl");
                                  return f / "dl";
                                }}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return std::to_string(info.index); });

TEST_F(SaveTest, EmptyNameCannotBeCreated) {
  EXPECT_EQ(SaveMessage("", "x"), FormatMessage(kMsgCannotCreate, ""));
}

// Permissions do not hold for root: such cases run in a child process as "nobody" then.
// Returns what SaveListing reported, as SaveMessage does.
std::optional<std::string> SaveMessageUnprivileged(const std::string& fileName,
                                                   const std::string& listing) {
  // For a user other than root the permission bits already apply, so no child is needed.
  if (geteuid() != 0) return SaveMessage(fileName, listing);
  // The child has its own copy of memory, so the message can come back only through this pipe.
  // nullopt means that the unprivileged run could not be made, as distinct from "", a save that
  // succeeded.
  int channel[2];
  if (pipe(channel) != 0) return std::nullopt;
  pid_t child = fork();
  if (child < 0) return std::nullopt;
  if (child == 0) {
    close(channel[0]);
    // The group has to change first: once setuid has given up root, setgid would no longer be
    // permitted.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    std::string message = SaveMessage(fileName, listing);
    ssize_t written = write(channel[1], message.data(), message.size());
    // _exit leaves without the parent's exit handlers, stream flushing or test reporting, which
    // must not run a second time in the child. Code 3 marks a message not fully written.
    _exit(written == static_cast<ssize_t>(message.size()) ? 0 : 3);
  }
  // While the parent holds its own copy of the write end, read never sees the end of the data and
  // the loop below would wait forever.
  close(channel[1]);
  std::string message;
  char buffer[256];
  // Drained before waitpid: a child blocked on a full pipe could not exit while the parent waited
  // for it.
  for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;) message.append(buffer, n);
  close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  // A child killed by a signal, or one that ended with 2 or 3, has no usable message.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return message;
}

// The folder's permissions are set for the time of the save only; existingFile applies to a
// points.txt created beforehand.
struct PermissionCase {
  const char* label;
  fs::perms folder;
  std::optional<fs::perms> existingFile;  // none: the file does not exist yet
};

class PermissionRefused : public SaveTest, public testing::WithParamInterface<PermissionCase> {};

// A file the user may not write is never replaced, although the folder would allow a rename
// over it; a folder without room for a new file refuses even a writable file, so that the old
// content is never half overwritten.
TEST_P(PermissionRefused, CannotCreateAndFileUntouched) {
  const PermissionCase& row = GetParam();
  fs::path file = folder_ / "points.txt";
  if (row.existingFile) {
    WriteFile(file, "old content");
    fs::permissions(file, *row.existingFile);
  }
  std::set<std::string> before = Names(folder_);
  // Comes after the file is written and the names are read, since a read-only folder would prevent
  // creating the file.
  fs::permissions(folder_, row.folder);
  std::optional<std::string> message = SaveMessageUnprivileged(file.string(), "new\r\n");
  // Given back before any check or skip, so that the temporary folder can be deleted on every path
  // out of the test.
  fs::permissions(folder_, fs::perms::owner_all);
  if (!message) GTEST_SKIP() << "cannot run as an unprivileged user here";
  EXPECT_EQ(*message, CannotCreate(file)) << row.label;
  EXPECT_EQ(Names(folder_), before) << row.label;
  if (row.existingFile) {
    EXPECT_EQ(ReadFile(file), "old content") << row.label;
  }
}

// All three classes get the bits because the save may run as the owner or, in the child, as a
// stranger to the file who falls under "others".
constexpr fs::perms kAllRead =
    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
constexpr fs::perms kAllExec =
    fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;

// In order: label, folder, file. In the first row the folder would permit replacing the file and
// only the file's own 0444 speaks against it; in the third the file is fully writable and only the
// folder's 0555 does. The {} of the second row means that no file exists yet.
INSTANTIATE_TEST_SUITE_P(
    Permissions, PermissionRefused,
    testing::Values(PermissionCase{"read-only file, writable folder", fs::perms::all, kAllRead},
                    PermissionCase{"new file, read-only folder", kAllRead | kAllExec, {}},
                    PermissionCase{"writable file, read-only folder", kAllRead | kAllExec,
                                   fs::perms::all}),
    [](const testing::TestParamInfo<PermissionCase>& info) { return std::to_string(info.index); });

// A full disk, made by a file size limit (with SIGXFSZ ignored, an oversized write fails with
// EFBIG): the old file keeps its content and the temporary file is removed.
TEST_F(SaveTest, FailedWriteKeepsOldFile) {
  fs::path file = folder_ / "points.txt";
  WriteFile(file, "old content");
  // 4096 bytes against a limit of 100 make the write fail, while the 11 bytes of old content stay
  // under the limit.
  std::string listing(4096, 'x');

  std::string message;
  // The save runs inside the callback so that the limit covers it alone; the checks below run
  // after the call. ASSERT stops the test if the limit could not be applied, as the message would
  // then prove nothing.
  ASSERT_TRUE(UnderFileSizeLimit(100, [&] { message = SaveMessage(file.string(), listing); }));

  // Another message than for a refused target: here the file could be created and the failure came
  // while writing.
  EXPECT_EQ(message, kMsgWriteError);
  EXPECT_EQ(ReadFile(file), "old content");
  EXPECT_EQ(Names(folder_), std::set<std::string>{"points.txt"});
}

// The whole road through the locale: with a Shift-JIS locale the file is written in CP932.
// The locale is built for the test; without localedef and the ja_JP sources it is skipped.
TEST_F(SaveTest, ShiftJisLocaleWritesCp932) {
  QTemporaryDir locales;
  ASSERT_TRUE(locales.isValid());
  // QProcess::execute gives a negative value when the program cannot be started or crashes, so the
  // one test for nonzero covers a missing localedef as well as a failed build.
  int built = QProcess::execute("localedef", {"--no-warnings=ascii", "-i", "ja_JP", "-f",
                                              "SHIFT_JIS", locales.filePath("ja_JP.SJIS")});
  if (built != 0) GTEST_SKIP() << "cannot build a Shift-JIS locale here";
  // Copied into a string before setenv, which may invalidate the pointer. LOCPATH is restored in
  // this test because the fixture looks after LC_ALL only.
  const char* savedLocPath = std::getenv("LOCPATH");
  std::optional<std::string> restore =
      savedLocPath ? std::optional<std::string>(savedLocPath) : std::nullopt;
  // LOCPATH makes glibc look for ja_JP.SJIS in the folder just built, so nothing has to be
  // installed on the system.
  setenv("LOCPATH", locales.path().toStdString().c_str(), 1);
  setenv("LC_ALL", "ja_JP.SJIS", 1);
  fs::path file = folder_ / "points.txt";
  // glibc keeps 36 bytes of every newlocale that searches LOCPATH; not ours to free.
#if defined(__SANITIZE_ADDRESS__)
  __lsan_disable();
#endif
  // The message is kept and judged only after LOCPATH is back in place.
  std::string message = SaveMessage(file.string(), "-0.2     -5\r\nファイル\r\n");
#if defined(__SANITIZE_ADDRESS__)
  __lsan_enable();
#endif
  if (restore)
    setenv("LOCPATH", restore->c_str(), 1);
  else
    unsetenv("LOCPATH");
  EXPECT_EQ(message, "");
  // The ASCII part and both CR LF pairs are unchanged, and the four katakana take two bytes each
  // in place of three in UTF-8. A file left in UTF-8 would therefore fail.
  EXPECT_EQ(ReadFile(file), "-0.2     -5\r\n\x83\x74\x83\x40\x83\x43\x83\x8B\r\n");
}

}  // namespace
}  // namespace velkid
