#include "output/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <random>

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

// A new file with a fresh short name in a folder, removed again unless kept. The name is 18
// bytes whatever the target's name, so it fits in the folder wherever the target does.
class TemporaryFile {
 public:
  TemporaryFile(int folderFd, mode_t mode) : folderFd_(folderFd), file_(-1) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string candidate = ".velkid-";
      for (int i = 0; i < 6; ++i) candidate += kLetters[random() % (sizeof kLetters - 1)];
      candidate += ".tmp";
      int fd = openat(folderFd_, candidate.c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
      if (fd >= 0) {
        file_.Reset(fd);
        name_ = std::move(candidate);
        return;
      }
      if (errno != EEXIST) return;
    }
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() { Remove(); }

  bool valid() const { return !name_.empty(); }
  int fd() const { return file_.get(); }
  const std::string& name() const { return name_; }
  bool Close() { return file_.Close(); }
  // The file now has its final name: nothing to remove.
  void Keep() { name_.clear(); }
  void Remove() {
    file_.Close();
    if (!name_.empty()) unlinkat(folderFd_, name_.c_str(), 0);
    name_.clear();
  }

 private:
  int folderFd_;
  FileDescriptor file_;
  std::string name_;
};

// Puts the written bytes on the disk; a file system that has no such step (EINVAL) counts as
// done, any other failure (EIO, ENOSPC) means the text may not be there.
bool SyncFile(int fd) { return fsync(fd) == 0 || errno == EINVAL; }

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

void WriteFileAtomically(const std::string& fileName, std::string_view bytes) {
  auto cannotCreate = [&] { return Error(FormatMessage(kMsgCannotCreate, fileName)); };
  // A name that is not well-formed UTF-8 or that the system would cut short (a NUL byte) would
  // create some other file than the one asked for: refuse it.
  if (fileName.empty() || !IsWellFormedName(fileName)) throw cannotCreate();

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
  if (!WriteAll(temporary.fd(), bytes) || !SyncFile(temporary.fd()) || !temporary.Close())
    throw Error(kMsgWriteError);
  if (renameat(folderFd.get(), temporary.name().c_str(), folderFd.get(), base.c_str()) == 0) {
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
