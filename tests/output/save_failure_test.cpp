// Save As against real files that cannot be written: each failure shows its error report, keeps
// an existing file byte for byte, leaves no temporary file in the folder and keeps the listing.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <langinfo.h>
#include <locale.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "output/atomic_file.h"
#include "output/listing.h"
#include "session/session.h"
#include "tests/support/file_support.h"
#include "tests/support/row_name.h"

namespace velkid {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

// A listing as the user leaves it: point lines, a typed note, no final line break. About 70 kB,
// far above the file size limit of the cases that fail while writing.
std::string UserListing() {
  std::string listing;
  for (int i = 0; i < 2000; ++i) listing += "0.00100000000000016     -4.99900019566615\r\n";
  return listing + "測定メモ: セル A";
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::set<std::string> Entries(const std::string& folder) {
  std::set<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error))
    names.insert(entry.path().filename());
  return names;
}

// A scratch folder that everybody may enter and write; removed with all it holds, whatever
// modes the case gave its parts.
class Scratch {
 public:
  Scratch() {
    std::string pattern = (fs::path(testing::TempDir()) / "velkid_save_XXXXXX").string();
    path_ = mkdtemp(pattern.data());
    chmod(path_.c_str(), 0777);
  }
  ~Scratch() {
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(path_, error))
      if (entry.is_directory(error)) chmod(entry.path().c_str(), 0777);
    fs::remove_all(path_, error);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

enum class Expect { kCannotCreate, kWriteError };

// What a case builds: the path given to Save As, the folder that must keep its entries, an
// existing file that must keep its bytes ("" when none).
struct Scene {
  std::string target;
  std::string folder;
  std::string existing;
};

struct FailureCase {
  const char* label;
  std::function<Scene(const std::string& scratch)> prepare;
  Expect expect;
  bool permissions;  // the refusal comes from file permissions: run as an unprivileged user
  bool sizeLimit;    // a file size limit below the listing makes the write fail midway
};

void PrintTo(const FailureCase& row, std::ostream* os) { *os << row.label; }

const char kOldContent[] = "-0.2     -5.00304000002968\r\n";

std::string MakeFolder(const std::string& path, mode_t mode) {
  fs::create_directories(path);
  chmod(path.c_str(), mode);
  return path;
}

std::string MakeFile(const std::string& path, mode_t mode) {
  WriteBytes(path, kOldContent);
  chmod(path.c_str(), mode);
  return path;
}

// Limits the size of files written to `bytes`, with SIGXFSZ ignored so that the write fails
// with EFBIG instead of ending the process; restores both when it goes.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    savedHandler_ = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, savedHandler_);
  }

 private:
  rlimit saved_{};
  sighandler_t savedHandler_;
};

// Save As through the session, with a listing as the user may have edited it, and the error
// report shown (as the window's box would show it).
struct Saver {
  void SaveAs(const std::string& target) {
    boxes.clear();
    const SaveResult saved = session.SaveListing(target, listing);
    if (!saved.saved) boxes.push_back("error:" + saved.errorReport);
  }
  Session session;
  std::string listing;
  std::vector<std::string> boxes;
};

// Runs Save As on the scene and returns every way the outcome differs from a clean failure
// ("" when there is none).
std::string SaveAndDescribe(const FailureCase& row, const Scene& scene) {
  Saver view;
  const std::string listing = UserListing();
  view.listing = listing;
  const std::set<std::string> entriesBefore = Entries(scene.folder);
  const std::string bytesBefore = scene.existing.empty() ? "" : ReadBytes(scene.existing);
  {
    std::optional<FileSizeLimit> limit;
    if (row.sizeLimit) limit.emplace(4096);
    view.SaveAs(scene.target);
  }

  std::string problems;
  const std::string expected = row.expect == Expect::kCannotCreate
                                   ? "error:ファイル " + scene.target + " を作成できません."
                                   : "error:ストリームへの書き込みエラー.";
  if (view.boxes != std::vector<std::string>{expected}) {
    problems += "boxes shown:";
    for (const std::string& box : view.boxes) problems += " [" + box + "]";
    problems += ", expected [" + expected + "]\n";
  }
  if (view.session.FileName() != scene.target)
    problems += "FileName is '" + view.session.FileName() + "'\n";
  if (view.listing != listing) problems += "the listing changed\n";
  const std::set<std::string> entriesAfter = Entries(scene.folder);
  if (entriesAfter != entriesBefore) {
    problems += "folder entries after the save:";
    for (const std::string& name : entriesAfter) problems += " '" + name + "'";
    problems += "\n";
  }
  if (!scene.existing.empty() && ReadBytes(scene.existing) != bytesBefore)
    problems += "the existing file changed\n";
  return problems;
}

// Runs the case as the user nobody in a child process when this process is root (root passes
// every permission check); returns "" on a clean failure, or what went wrong.
std::string AsUnprivilegedUser(const std::function<std::string()>& body, bool& skipped) {
  skipped = false;
  if (geteuid() != 0) return body();
  int channel[2];
  if (pipe(channel) != 0) return "pipe failed";
  pid_t child = fork();
  if (child < 0) return "fork failed";
  if (child == 0) {
    close(channel[0]);
    std::string result;
    if (setgroups(0, nullptr) != 0 || setgid(kNogroup) != 0 || setuid(kNobody) != 0)
      result = "\x01";  // privileges could not be dropped
    else
      result = body();
    ssize_t ignored = write(channel[1], result.data(), result.size());
    (void)ignored;
    _exit(0);
  }
  close(channel[1]);
  std::string result;
  char buffer[4096];
  for (ssize_t got; (got = read(channel[0], buffer, sizeof buffer)) > 0;)
    result.append(buffer, got);
  close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the unprivileged child failed";
  if (result == "\x01") skipped = true;
  return result;
}

class SaveFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(SaveFailure, ReportsTheErrorAndLosesNothing) {
  const FailureCase& row = GetParam();
  Scratch scratch;
  const Scene scene = row.prepare(scratch.path());
  if (scene.target.empty()) GTEST_SKIP() << "this machine cannot build the case";
  std::string problems;
  if (row.permissions) {
    bool skipped;
    problems = AsUnprivilegedUser([&] { return SaveAndDescribe(row, scene); }, skipped);
    if (skipped)
      GTEST_SKIP() << "running as root and unable to become the user nobody (65534), under whom "
                      "file permissions would refuse the save";
  } else {
    problems = SaveAndDescribe(row, scene);
  }
  EXPECT_EQ(problems, "") << row.label;
}

// A character device that swallows nothing ("No space left on device" at every write), made in
// the scratch folder as /dev/full is made, so that a save that wrongly replaced it would only
// hit the scratch folder; without the right to make one, /dev/full itself (whose folder an
// ordinary user cannot write).
Scene AlwaysFullDevice(const std::string& scratch) {
  std::string node = scratch + "/full";
  if (mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0) return {node, scratch, ""};
  if (geteuid() != 0) return {"/dev/full", "/dev", ""};
  return {};
}

INSTANTIATE_TEST_SUITE_P(
    RealFiles, SaveFailure,
    testing::Values(FailureCase{"missing folder",
                                [](const std::string& s) {
                                  return Scene{s + "/gone/out.txt", s, ""};
                                },
                                Expect::kCannotCreate, false, false},
                    FailureCase{"file where a folder should be",
                                [](const std::string& s) {
                                  MakeFile(s + "/notes", 0644);
                                  return Scene{s + "/notes/out.txt", s, s + "/notes"};
                                },
                                Expect::kCannotCreate, false, false},
                    FailureCase{"folder as target",
                                [](const std::string& s) {
                                  MakeFolder(s + "/out.txt", 0777);
                                  return Scene{s + "/out.txt", s, ""};
                                },
                                Expect::kCannotCreate, false, false},
                    FailureCase{"named pipe as target",
                                [](const std::string& s) {
                                  mkfifo((s + "/pipe").c_str(), 0666);
                                  return Scene{s + "/pipe", s, ""};
                                },
                                Expect::kCannotCreate, false, false},
                    FailureCase{"always full device as target", AlwaysFullDevice,
                                Expect::kCannotCreate, false, false},
                    FailureCase{"read-only file in a writable folder",
                                [](const std::string& s) {
                                  MakeFile(s + "/old.txt", 0444);
                                  return Scene{s + "/old.txt", s, s + "/old.txt"};
                                },
                                Expect::kCannotCreate, true, false},
                    FailureCase{"new file in a read-only folder",
                                [](const std::string& s) {
                                  std::string folder = MakeFolder(s + "/locked", 0555);
                                  return Scene{folder + "/new.txt", folder, ""};
                                },
                                Expect::kCannotCreate, true, false},
                    FailureCase{"writable file in a read-only folder",
                                [](const std::string& s) {
                                  std::string folder = MakeFolder(s + "/locked", 0777);
                                  MakeFile(folder + "/old.txt", 0666);
                                  chmod(folder.c_str(), 0555);
                                  return Scene{folder + "/old.txt", folder, folder + "/old.txt"};
                                },
                                Expect::kCannotCreate, true, false},
                    FailureCase{"folder of the target not searchable",
                                [](const std::string& s) {
                                  std::string folder = MakeFolder(s + "/closed", 0777);
                                  MakeFile(folder + "/old.txt", 0666);
                                  chmod(folder.c_str(), 0);
                                  return Scene{folder + "/old.txt", s, ""};
                                },
                                Expect::kCannotCreate, true, false},
                    FailureCase{"write fails midway, new file",
                                [](const std::string& s) {
                                  return Scene{s + "/big.txt", s, ""};
                                },
                                Expect::kWriteError, false, true},
                    FailureCase{"write fails midway, existing file",
                                [](const std::string& s) {
                                  MakeFile(s + "/old.txt", 0644);
                                  return Scene{s + "/old.txt", s, s + "/old.txt"};
                                },
                                Expect::kWriteError, false, true},
                    FailureCase{"name part longer than 255 bytes",
                                [](const std::string& s) {
                                  return Scene{s + "/" + std::string(256, 'n'), s, ""};
                                },
                                Expect::kCannotCreate, false, false},
                    FailureCase{"loop of symbolic links",
                                [](const std::string& s) {
                                  symlink("lb", (s + "/la").c_str());
                                  symlink("la", (s + "/lb").c_str());
                                  return Scene{s + "/la", s, ""};
                                },
                                Expect::kCannotCreate, false, false},
                    FailureCase{"non-ASCII path into a missing folder",
                                [](const std::string& s) {
                                  return Scene{s + "/測定/結果 1.txt", s, ""};
                                },
                                Expect::kCannotCreate, false, false},
                    FailureCase{
                        "non-ASCII read-only file",
                        [](const std::string& s) {
                          std::string folder = MakeFolder(s + "/測定", 0777);
                          MakeFile(folder + "/結果 1.txt", 0444);
                          return Scene{folder + "/結果 1.txt", folder, folder + "/結果 1.txt"};
                        },
                        Expect::kCannotCreate, true, false}),
    RowName());

// The same listing saved where it can be: the file holds it byte for byte (the listing is
// UTF-8 and the test locale's files are UTF-8), replaces an older file and leaves no temporary
// file; a folder and file name in Japanese are no obstacle.
TEST(SaveAs, NonAsciiPathReplacesTheOldFileCompletely) {
  if (std::string(FileCharsetForCodeset(EnvironmentCodeset())) != "UTF-8")
    GTEST_SKIP() << "the environment's locale writes " << EnvironmentCodeset() << " files";
  Scratch scratch;
  const std::string folder = MakeFolder(scratch.path() + "/測定 データ", 0755);
  const std::string target = folder + "/結果 1.txt";
  MakeFile(target, 0644);
  Saver view;
  view.listing = UserListing();
  view.SaveAs(target);
  EXPECT_TRUE(view.boxes.empty());
  EXPECT_EQ(view.session.FileName(), target);
  EXPECT_EQ(ReadBytes(target), view.listing);
  EXPECT_EQ(Entries(folder), std::set<std::string>{"結果 1.txt"});
}

// After a failed save the next save to a good place works and the listing is still whole.
TEST(SaveAs, FailureLeavesTheListingForTheNextSave) {
  Scratch scratch;
  Saver view;
  view.listing = UserListing();
  view.SaveAs(scratch.path() + "/gone/out.txt");
  ASSERT_EQ(view.boxes.size(), 1u);
  view.SaveAs(scratch.path() + "/out.txt");
  EXPECT_TRUE(view.boxes.empty());
  EXPECT_EQ(ReadBytes(scratch.path() + "/out.txt"), UserListing());
}

// Replacing a file whose name is as long as a folder allows (255 bytes) needs a temporary name
// that fits too; a new file of such a name is made as well.
class LongName : public testing::TestWithParam<std::size_t> {};

TEST_P(LongName, ReplacesAndCreatesTheFile) {
  const std::size_t length = GetParam();
  Scratch scratch;
  const std::string name = std::string(length - 4, 'x') + ".txt";
  const std::string target = scratch.path() + "/" + name;
  for (bool existing : {false, true}) {
    if (existing) MakeFile(target, 0644);
    Saver view;
    view.listing = UserListing();
    view.SaveAs(target);
    EXPECT_EQ(view.boxes, std::vector<std::string>{}) << (existing ? "replacing" : "creating");
    EXPECT_EQ(ReadBytes(target), view.listing);
    EXPECT_EQ(Entries(scratch.path()), std::set<std::string>{name});
    fs::remove(target);
  }
}

INSTANTIATE_TEST_SUITE_P(Bytes, LongName, testing::Values(249u, 250u, 254u, 255u));

// The replaced file's mode stays, and as root its owner and group too: a read-only file that
// root saves over stays read-only and stays the other user's.
struct KeptAttributes {
  const char* label;
  mode_t mode;
  bool otherOwner;  // owned by nobody:nogroup (needs root to set up and to keep)
};

void PrintTo(const KeptAttributes& row, std::ostream* os) { *os << row.label; }

class ReplacedFile : public testing::TestWithParam<KeptAttributes> {};

TEST_P(ReplacedFile, KeepsModeOwnerAndGroup) {
  const KeptAttributes& row = GetParam();
  if (row.otherOwner && geteuid() != 0) GTEST_SKIP() << "only root may give a file away";
  if (!(row.mode & S_IWUSR) && geteuid() != 0) GTEST_SKIP() << "only root may write this file";
  Scratch scratch;
  const std::string target = MakeFile(scratch.path() + "/old.txt", row.mode);
  struct stat before {};
  if (row.otherOwner) {
    ASSERT_EQ(chown(target.c_str(), kNobody, kNogroup), 0);
  }
  chmod(target.c_str(), row.mode);  // a change of owner clears set-ID bits
  ASSERT_EQ(stat(target.c_str(), &before), 0);
  Saver view;
  view.listing = UserListing();
  view.SaveAs(target);
  EXPECT_EQ(view.boxes, std::vector<std::string>{});
  EXPECT_EQ(ReadBytes(target), view.listing);
  struct stat after {};
  ASSERT_EQ(stat(target.c_str(), &after), 0);
  EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ReplacedFile,
    testing::Values(KeptAttributes{"read-only for all", 0444, false},
                    KeptAttributes{"owner only", 0400, false},
                    KeptAttributes{"group readable", 0640, false},
                    KeptAttributes{"executable with set-group-ID", 02755, false},
                    KeptAttributes{"another user's read-only file", 0444, true},
                    KeptAttributes{"another user's shared file", 0664, true}),
    RowName());

// In a folder with the sticky bit a user may write another user's file but not rename over it:
// the save writes the file in place, and the file stays its owner's.
TEST(SaveAs, StickyFolderWritesAnotherUsersFileInPlace) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to build another user's file";
  Scratch scratch;
  const std::string folder = MakeFolder(scratch.path() + "/shared", 01777);
  const std::string target = MakeFile(folder + "/theirs.txt", 0666);
  ASSERT_EQ(chown(target.c_str(), 0, 0), 0);
  bool skipped;
  const std::string problems = AsUnprivilegedUser(
      [&] {
        Saver view;
        view.listing = UserListing();
        view.SaveAs(target);
        std::string found;
        for (const std::string& box : view.boxes) found += "box [" + box + "]\n";
        if (ReadBytes(target) != view.listing) found += "the file does not hold the listing\n";
        if (Entries(folder) != std::set<std::string>{"theirs.txt"}) found += "stray entries\n";
        return found;
      },
      skipped);
  if (skipped) GTEST_SKIP() << "unable to become the user nobody (65534)";
  EXPECT_EQ(problems, "");
  struct stat after {};
  ASSERT_EQ(stat(target.c_str(), &after), 0);
  EXPECT_EQ(after.st_uid, 0u);
  EXPECT_EQ(after.st_mode & 07777, 0666u);
}

// A save whose bytes may not have reached the disk fails: an fsync error (the file system's
// EIO, a full disk's ENOSPC) is the write error, and the old file stays with no temporary file
// beside it. A file system that has no such step (EINVAL) does not make the save fail.
struct SyncCase {
  const char* label;
  int error;      // what the failing fsync leaves in errno
  bool existing;  // an old file is replaced
  bool saved;     // the save goes through all the same
};

void PrintTo(const SyncCase& row, std::ostream* os) { *os << row.label; }

int gSyncError = 0;
int gSyncCalls = 0;

int FailingSync(int) {
  ++gSyncCalls;
  errno = gSyncError;
  return -1;
}

// The failing fsync in the save's table while it lives.
class FsyncFails {
 public:
  explicit FsyncFails(int error) : saved_(SaveSystemCallsInUse()) {
    gSyncError = error;
    gSyncCalls = 0;
    SaveSystemCallsInUse().fsync = FailingSync;
  }
  FsyncFails(const FsyncFails&) = delete;
  FsyncFails& operator=(const FsyncFails&) = delete;
  ~FsyncFails() { SaveSystemCallsInUse() = saved_; }

 private:
  SaveSystemCalls saved_;
};

class SyncFailure : public testing::TestWithParam<SyncCase> {};

TEST_P(SyncFailure, IsTheWriteErrorAndKeepsTheOldFile) {
  const SyncCase& row = GetParam();
  Scratch scratch;
  const std::string target = scratch.path() + "/iv.txt";
  if (row.existing) MakeFile(target, 0644);
  const std::set<std::string> entriesBefore = Entries(scratch.path());
  Saver view;
  view.listing = UserListing();
  {
    FsyncFails failing(row.error);
    view.SaveAs(target);
    EXPECT_GE(gSyncCalls, 1) << "the save never synced";
  }
  if (row.saved) {
    EXPECT_EQ(view.boxes, std::vector<std::string>{});
    EXPECT_EQ(ReadBytes(target), UserListing());
    EXPECT_EQ(Entries(scratch.path()), std::set<std::string>{"iv.txt"});
  } else {
    EXPECT_EQ(view.boxes, std::vector<std::string>{"error:ストリームへの書き込みエラー."});
    EXPECT_EQ(Entries(scratch.path()), entriesBefore);
    if (row.existing) {
      EXPECT_EQ(ReadBytes(target), kOldContent);
    }
  }
  EXPECT_EQ(view.listing, UserListing());
}

INSTANTIATE_TEST_SUITE_P(
    Errors, SyncFailure,
    testing::Values(SyncCase{"I/O error over an old file", EIO, true, false},
                    SyncCase{"disk full over an old file", ENOSPC, true, false},
                    SyncCase{"I/O error on a new file", EIO, false, false},
                    SyncCase{"no sync on this file system", EINVAL, true, true}),
    RowName());

// A symbolic link is written through, and so is a chain of them up to the system's own limit of
// 40 links; one more is taken for a loop, and nothing changes. The chain's links are relative
// (each names the next in the same folder) or absolute; its end is a file or not there yet.
struct LinkChainCase {
  const char* label;
  int links;
  bool absolute;
  bool endExists;
  bool saved;
};

void PrintTo(const LinkChainCase& row, std::ostream* os) { *os << row.label; }

class LinkChain : public testing::TestWithParam<LinkChainCase> {};

TEST_P(LinkChain, IsFollowedUpToTheLimit) {
  const LinkChainCase& row = GetParam();
  Scratch scratch;
  const std::string end = scratch.path() + "/end.txt";
  if (row.endExists) MakeFile(end, 0644);
  // link0 -> link1 -> ... -> link<links-1> -> end.txt
  for (int i = 0; i < row.links; ++i) {
    const std::string next = i + 1 < row.links ? "link" + std::to_string(i + 1) : "end.txt";
    const std::string target = row.absolute ? scratch.path() + "/" + next : next;
    ASSERT_EQ(symlink(target.c_str(), (scratch.path() + "/link" + std::to_string(i)).c_str()), 0);
  }
  const std::set<std::string> entriesBefore = Entries(scratch.path());
  const std::string name = scratch.path() + "/link0";
  Saver view;
  view.listing = UserListing();
  view.SaveAs(name);
  std::set<std::string> entriesAfter = entriesBefore;
  if (row.saved) {
    EXPECT_EQ(view.boxes, std::vector<std::string>{});
    EXPECT_EQ(ReadBytes(end), UserListing());
    entriesAfter.insert("end.txt");
  } else {
    EXPECT_EQ(view.boxes,
              std::vector<std::string>{"error:ファイル " + name + " を作成できません."});
    EXPECT_EQ(ReadBytes(end), row.endExists ? kOldContent : "");
  }
  EXPECT_EQ(Entries(scratch.path()), entriesAfter);
  struct stat status {};
  ASSERT_EQ(lstat(name.c_str(), &status), 0);
  EXPECT_TRUE(S_ISLNK(status.st_mode)) << "the first link was replaced";
}

INSTANTIATE_TEST_SUITE_P(
    Chains, LinkChain,
    testing::Values(LinkChainCase{"one link", 1, false, true, true},
                    LinkChainCase{"40 links to a file", 40, false, true, true},
                    LinkChainCase{"40 absolute links to a file", 40, true, true, true},
                    LinkChainCase{"40 links to a new file", 40, false, false, true},
                    LinkChainCase{"41 links to a file", 41, false, true, false},
                    LinkChainCase{"41 absolute links to a file", 41, true, true, false},
                    LinkChainCase{"41 links to a new file", 41, false, false, false}),
    RowName());

}  // namespace
}  // namespace velkid
