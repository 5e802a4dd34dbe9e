#include "output/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>
#include <mutex>
#include <optional>
#include <random>
#include <vector>

#include "model/parameters/quoted_text.h"
#include "output/messages.h"
#include "output/utf8.h"

namespace velkid {
namespace {

// A file name as the system takes it and as the messages quote it: UTF-8 without a NUL byte.
bool IsWellFormedName(std::string_view name) {
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t length = Utf8SequenceLength(name.data() + i, name.size() - i);
    if (length == 0 || name[i] == '\0') return false;
    i += length;
  }
  return true;
}

// The longest temporary name: ".velkid-", a process number of up to 10 digits, "-", 6 letters,
// ".tmp"; short enough for any folder that holds the target.
constexpr std::size_t kTemporaryNameSize = 8 + 10 + 1 + 6 + 4;

// Symbolic links followed before the name is given up as a loop (the system's own limit).
constexpr int kMaxLinks = 40;

// The name a save writes to: `path` with every symbolic link of its last part followed, also
// one that leads to a file not there yet. No value when the name cannot be opened: a loop of
// links, a part longer than the system allows, a folder that cannot be searched.
std::optional<std::string> FollowLinks(std::string path) {
  for (int hops = 0; hops <= kMaxLinks; ++hops) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0) {
      if (errno == ENOENT) return path;
      return std::nullopt;
    }
    if (!S_ISLNK(status.st_mode)) return path;
    std::string target(static_cast<std::size_t>(status.st_size) + 1, '\0');
    ssize_t length = readlink(path.c_str(), target.data(), target.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) return std::nullopt;
    target.resize(static_cast<std::size_t>(length));
    if (target.front() != '/') {
      const std::size_t slash = path.rfind('/');
      if (slash != std::string::npos) target = path.substr(0, slash + 1) + target;
    }
    path = std::move(target);
  }
  return std::nullopt;
}

// A file descriptor closed when it goes; Close() reports whether the close succeeded.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() { Close(); }
  bool valid() const { return fd_ >= 0; }
  int get() const { return fd_; }
  void Reset(int fd) {
    Close();
    fd_ = fd;
  }
  bool Close() {
    if (fd_ < 0) return true;
    const int fd = fd_;
    fd_ = -1;
    return close(fd) == 0;
  }

 private:
  int fd_;
};

// Saves that have a named temporary file at this moment, for the signal handler to remove: the
// folder's descriptor and the name. A slot is filled before the name exists and emptied after it
// is gone, so that a signal between the two at worst removes a name that is not there.
struct PendingName {
  std::atomic<int> folderFd{-1};  // -1: the slot is free
  char name[kTemporaryNameSize + 1] = {};
};
constexpr int kPendingSlots = 16;
PendingName gPending[kPendingSlots];
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads the slots");

// The catchable signals that end a program by default and can come while it saves: a terminal
// closed or interrupted, a kill, a reader of its output gone.
constexpr int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGPIPE};

// Removes the named temporary files of the saves under way and ends the program as the signal's
// default would have (only async-signal-safe calls).
extern "C" void RemoveTemporaryFilesAndEnd(int signal) {
  const int savedErrno = errno;
  for (PendingName& pending : gPending) {
    const int folderFd = pending.folderFd.load(std::memory_order_acquire);
    if (folderFd >= 0) unlinkat(folderFd, pending.name, 0);
  }
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  sigaction(signal, &byDefault, nullptr);
  raise(signal);  // delivered, by default, once the handler returns
  errno = savedErrno;
}

// Puts the handler in the place of each ending signal's default, once: a signal that the program
// ignores or handles itself is left to it (its own handler decides whether the program ends).
void InstallSignalCleanup() {
  static std::once_flag installed;
  std::call_once(installed, [] {
    for (int signal : kEndingSignals) {
      struct sigaction current {};
      if (sigaction(signal, nullptr, &current) != 0) continue;
      if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) continue;
      struct sigaction cleanup {};
      cleanup.sa_handler = RemoveTemporaryFilesAndEnd;
      sigemptyset(&cleanup.sa_mask);
      for (int other : kEndingSignals) sigaddset(&cleanup.sa_mask, other);
      cleanup.sa_flags = SA_RESTART;
      sigaction(signal, &cleanup, nullptr);
    }
  });
}

// A slot of gPending holding one name while it lives.
class PendingNameSlot {
 public:
  PendingNameSlot() = default;
  PendingNameSlot(const PendingNameSlot&) = delete;
  PendingNameSlot& operator=(const PendingNameSlot&) = delete;
  ~PendingNameSlot() { Clear(); }
  // Holds the name in a free slot (none free: the name is left to the next save's clean-up).
  void Hold(int folderFd, const std::string& name) {
    Clear();
    for (PendingName& pending : gPending) {
      int expected = -1;
      // A slot is taken with a placeholder descriptor while its name is written.
      if (!pending.folderFd.compare_exchange_strong(expected, -2)) continue;
      std::memcpy(pending.name, name.c_str(), name.size() + 1);
      pending.folderFd.store(folderFd, std::memory_order_release);
      slot_ = &pending;
      return;
    }
  }
  void Clear() {
    if (slot_ != nullptr) slot_->folderFd.store(-1, std::memory_order_release);
    slot_ = nullptr;
  }

 private:
  PendingName* slot_ = nullptr;
};

// The temporary names: ".velkid-<process>-<6 letters>.tmp". The process number tells a later
// save whether the file's writer is still there (TemporaryFileIsStale).
constexpr char kTemporaryPrefix[] = ".velkid-";
constexpr char kTemporarySuffix[] = ".tmp";

std::string TemporaryName() {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  static thread_local std::random_device random;
  std::string name = kTemporaryPrefix + std::to_string(getpid()) + '-';
  for (int i = 0; i < 6; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
  return name + kTemporarySuffix;
}

// How long a temporary file must have been left alone before a later save takes it for the
// remains of a save that was ended by force (kill -9, a power cut): a writer on another machine
// sharing the folder may have a process of the same number that is alive here.
constexpr time_t kStaleAfterSeconds = 60;

// A temporary name of ours, of a writer that is gone, whose file belongs to this user and has
// not changed for a while.
bool TemporaryFileIsStale(int folderFd, std::string_view name) {
  if (name.size() > kTemporaryNameSize ||
      name.substr(0, sizeof kTemporaryPrefix - 1) != kTemporaryPrefix ||
      name.size() < sizeof kTemporaryPrefix + sizeof kTemporarySuffix ||
      name.substr(name.size() - (sizeof kTemporarySuffix - 1)) != kTemporarySuffix)
    return false;
  std::string_view middle = name.substr(sizeof kTemporaryPrefix - 1);
  middle.remove_suffix(sizeof kTemporarySuffix - 1);
  const std::size_t dash = middle.find('-');
  if (dash == std::string_view::npos || middle.size() - dash - 1 != 6) return false;
  long pid = 0;
  const auto [end, error] = std::from_chars(middle.data(), middle.data() + dash, pid);
  if (error != std::errc() || end != middle.data() + dash || pid <= 0) return false;
  if (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) return false;
  struct stat status {};
  const std::string nameText(name);
  if (fstatat(folderFd, nameText.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return false;
  return S_ISREG(status.st_mode) && status.st_uid == geteuid() &&
         time(nullptr) - status.st_mtime >= kStaleAfterSeconds;
}

// Removes what saves ended by force left in the folder.
void RemoveStaleTemporaryFiles(int folderFd) {
  const int listFd = openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listFd < 0) return;
  DIR* folder = fdopendir(listFd);
  if (folder == nullptr) {
    close(listFd);
    return;
  }
  std::vector<std::string> stale;
  while (const dirent* entry = readdir(folder))
    if (TemporaryFileIsStale(folderFd, entry->d_name)) stale.emplace_back(entry->d_name);
  closedir(folder);
  for (const std::string& name : stale) unlinkat(folderFd, name.c_str(), 0);
}

// The new file of a save, in the target's folder, removed again unless kept. Where the system
// allows it, it has no name while it is written (O_TMPFILE): a save ended at any point leaves
// nothing, and the file gets a name only for the rename. Elsewhere it is created under a fresh
// temporary name, which the ending signals remove (InstallSignalCleanup).
class TemporaryFile {
 public:
  TemporaryFile(int folderFd, mode_t mode) : folderFd_(folderFd), file_(-1) {
    InstallSignalCleanup();
    int fd = openat(folderFd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (fd >= 0) {
      file_.Reset(fd);
      valid_ = true;
      return;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string candidate = TemporaryName();
      pending_.Hold(folderFd_, candidate);
      fd = openat(folderFd_, candidate.c_str(),
                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
      if (fd >= 0) {
        file_.Reset(fd);
        name_ = std::move(candidate);
        valid_ = true;
        return;
      }
      pending_.Clear();
      if (errno != EEXIST) return;
    }
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() { Remove(); }

  bool valid() const { return valid_; }
  int fd() const { return file_.get(); }
  bool Close() { return file_.Close(); }

  // Gives the written file a temporary name in the folder (an unnamed one is linked; the file
  // must still be open) and returns it; empty when the system refused the name.
  const std::string& Name() {
    if (!name_.empty() || !file_.valid()) return name_;
    const std::string procName = "/proc/self/fd/" + std::to_string(file_.get());
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string candidate = TemporaryName();
      pending_.Hold(folderFd_, candidate);
      // Through /proc any user may link the file; without /proc only a privileged one may.
      if (linkat(AT_FDCWD, procName.c_str(), folderFd_, candidate.c_str(), AT_SYMLINK_FOLLOW) ==
              0 ||
          (errno == ENOENT &&
           linkat(file_.get(), "", folderFd_, candidate.c_str(), AT_EMPTY_PATH) == 0)) {
        name_ = std::move(candidate);
        return name_;
      }
      pending_.Clear();
      if (errno != EEXIST) break;
    }
    return name_;
  }
  // The file now has its final name: nothing to remove.
  void Keep() {
    name_.clear();
    pending_.Clear();
  }
  void Remove() {
    file_.Close();
    if (!name_.empty()) unlinkat(folderFd_, name_.c_str(), 0);
    name_.clear();
    pending_.Clear();
  }

 private:
  int folderFd_;
  FileDescriptor file_;
  bool valid_ = false;
  std::string name_;  // empty while the file has no name
  PendingNameSlot pending_;
};

// Puts the written bytes on the disk; a file system that has no such step (EINVAL) counts as
// done, any other failure (EIO, ENOSPC) means the text may not be there.
bool SyncFile(int fd) { return SaveSystemCallsInUse().fsync(fd) == 0 || errno == EINVAL; }

// Writes all bytes, going on after a short write; false on the first error.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

SaveSystemCalls& SaveSystemCallsInUse() {
  static SaveSystemCalls calls{::fsync};
  return calls;
}

void WriteFileAtomically(const std::string& fileName, std::string_view bytes) {
  auto cannotCreate = [&] { return Error(kMsgCannotCreate, QuotedPart(fileName)); };
  // A name that is not well-formed UTF-8 or that the system would cut short (a NUL byte) would
  // create some other file than the one asked for: refuse it. So is one the system would refuse
  // as too long (PATH_MAX with its NUL), before any copy of it is made.
  if (fileName.empty() || fileName.size() >= PATH_MAX || !IsWellFormedName(fileName))
    throw cannotCreate();

  // A symbolic link is written through: the link stays and the file it leads to gets the new
  // content. A loop of links, a name too long for the system or a folder that cannot be
  // searched make a name that cannot be opened.
  const std::optional<std::string> resolved = FollowLinks(fileName);
  if (!resolved) throw cannotCreate();
  const std::string& path = *resolved;
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : path.substr(0, slash);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);

  // An existing target must be a regular file that the user may write: a directory, device or
  // pipe is refused, never replaced, and so is a file the folder's permission alone would let
  // the user replace.
  struct stat existing {};
  const bool exists = lstat(path.c_str(), &existing) == 0;
  if (!exists && errno != ENOENT) throw cannotCreate();
  if (exists &&
      (!S_ISREG(existing.st_mode) || faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0))
    throw cannotCreate();

  // The text goes to a temporary file in the target's folder, which replaces the target only
  // after a complete write; until then the old file stays as it was. Without a folder that
  // takes a new file no temporary file can be made, and the save is refused.
  FileDescriptor folderFd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folderFd.valid()) throw cannotCreate();
  RemoveStaleTemporaryFiles(folderFd.get());
  TemporaryFile temporary(folderFd.get(), exists ? 0600 : 0666);
  if (!temporary.valid()) throw cannotCreate();
  if (exists) {
    // The new file takes the place of the old one with its owner, group and mode. Only root may
    // give a file away; a group the user belongs to can still be kept. The mode comes after the
    // owner, since a change of owner clears the set-user-ID and set-group-ID bits.
    if (fchown(temporary.fd(), existing.st_uid, existing.st_gid) != 0) {
      int ignored = fchown(temporary.fd(), static_cast<uid_t>(-1), existing.st_gid);
      (void)ignored;
    }
    if (fchmod(temporary.fd(), existing.st_mode & 07777) != 0) throw cannotCreate();
  }
  if (!WriteAll(temporary.fd(), bytes) || !SyncFile(temporary.fd())) throw Error(kMsgWriteError);
  const std::string& temporaryName = temporary.Name();
  if (temporaryName.empty()) throw cannotCreate();
  if (!temporary.Close()) throw Error(kMsgWriteError);
  if (renameat(folderFd.get(), temporaryName.c_str(), folderFd.get(), base.c_str()) == 0) {
    temporary.Keep();
    return;
  }
  const int renameError = errno;
  temporary.Remove();
  // In a folder with the sticky bit a user may write another user's file but not rename over
  // it: the file is then written in place, emptied and rewritten, as the user may write it.
  if (!exists || (renameError != EPERM && renameError != EACCES)) throw cannotCreate();
  FileDescriptor file(open(path.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC));
  if (!file.valid()) throw cannotCreate();
  if (!WriteAll(file.get(), bytes) || !SyncFile(file.get()) || !file.Close())
    throw Error(kMsgWriteError);
}

}  // namespace velkid
