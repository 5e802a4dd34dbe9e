#include "cli/plot_drawing.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>

extern char** environ;

namespace velkid {
namespace {

// The path from velkid-cli's folder to the drawing program, as CMake installs the two.
constexpr char kPlotProgramFromCli[] = VELKID_PLOT_PROGRAM_FROM_CLI;

// A file descriptor closed when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { Close(); }
  int get() const { return fd_; }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// The descriptor moved to a number above standard error, close-on-exec: the child's dup2 onto
// 0 or 1 then always makes a new descriptor, even when velkid-cli was started with 0 or 1 closed.
int AboveStandardStreams(int fd) {
  if (fd < 0 || fd > 2) return fd;
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  ::close(fd);
  return moved;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// Reads until the end of the file; 0, or the error that ended the reading.
int ReadAll(int fd, std::string& bytes) {
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) return 0;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
}

PlotDrawing Failed(std::string problem) {
  return PlotDrawing{PlotDrawing::Outcome::kFailed, {}, std::move(problem)};
}

std::string SystemError(const std::string& what, int error) {
  return what + ": " + std::strerror(error);
}

// What the ended drawing program's wait status and output amount to.
// The drawing program's answer to a format it cannot write: the formats it can, on one line.
constexpr int kUnknownFormatStatus = 4;

PlotDrawing DrawingOf(const std::string& program, const PlotRequest& request, int status,
                      int readError, std::string picture) {
  if (WIFSIGNALED(status))
    return Failed("the drawing program " + program + " ended by signal " +
                  std::to_string(WTERMSIG(status)) + " (" + ::strsignal(WTERMSIG(status)) + ")");
  const int exitStatus = WEXITSTATUS(status);
  if (exitStatus == 1) return PlotDrawing{PlotDrawing::Outcome::kNotDrawn, {}, {}};
  if (exitStatus == kUnknownFormatStatus)
    return Failed("no picture format \"" + request.format.Name() +
                  "\"; the formats are: " + picture.substr(0, 1000));
  if (exitStatus != 0)
    return Failed("the drawing program " + program + " ended with status " +
                  std::to_string(exitStatus));
  if (readError != 0) return Failed(SystemError("cannot read the picture", readError));
  return PlotDrawing{PlotDrawing::Outcome::kDrawn, std::move(picture), {}};
}

}  // namespace

std::string PlotProgramPath(std::string& problem) {
  std::string self(256, '\0');
  for (;;) {
    const ssize_t length = ::readlink("/proc/self/exe", self.data(), self.size());
    if (length < 0) {
      problem = SystemError("cannot tell where velkid-cli lies (/proc/self/exe)", errno);
      return {};
    }
    if (static_cast<std::size_t>(length) < self.size()) {
      self.resize(static_cast<std::size_t>(length));
      break;
    }
    self.resize(self.size() * 2);
  }
  // /proc/self/exe names the file itself, all links resolved, so ".." in the way from its
  // folder may be taken away by the letters.
  return (std::filesystem::path(self).parent_path() / kPlotProgramFromCli).lexically_normal();
}

PlotDrawing DrawPlot(const PlotRequest& request) {
  std::string problem;
  const std::string program = PlotProgramPath(problem);
  if (program.empty()) return Failed(problem);

  // The request waits in a memory file, read from its start: the program can end early without
  // velkid-cli ever blocking on a full pipe or taking SIGPIPE.
  Descriptor input(AboveStandardStreams(::memfd_create("velkid-plot-request", MFD_CLOEXEC)));
  if (input.get() < 0) return Failed(SystemError("cannot hold the plot request", errno));
  if (!WriteAll(input.get(), PlotRequestText(request)) || ::lseek(input.get(), 0, SEEK_SET) != 0)
    return Failed(SystemError("cannot hold the plot request", errno));
  int pipeEnds[2];
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
    return Failed(SystemError("cannot open a pipe for the picture", errno));
  Descriptor pictureIn(AboveStandardStreams(pipeEnds[0]));
  Descriptor pictureOut(AboveStandardStreams(pipeEnds[1]));
  if (pictureIn.get() < 0 || pictureOut.get() < 0)
    return Failed(SystemError("cannot open a pipe for the picture", errno));

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input.get(), STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, pictureOut.get(), STDOUT_FILENO);
  char* const argv[] = {const_cast<char*>(program.c_str()), nullptr};
  pid_t child = 0;
  const int spawnError = ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawnError != 0)
    return Failed(SystemError("cannot run the drawing program " + program, spawnError));
  pictureOut.Close();  // the picture ends when the program closes its standard output

  std::string picture;
  const int readError = ReadAll(pictureIn.get(), picture);
  pictureIn.Close();
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return Failed(SystemError("lost the drawing program " + program, errno));
  }
  return DrawingOf(program, request, status, readError, std::move(picture));
}

}  // namespace velkid
