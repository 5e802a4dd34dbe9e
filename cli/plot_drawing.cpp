#include "cli/plot_drawing.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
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

PlotDrawing Failed(std::string problem) {
  return PlotDrawing{PlotDrawing::Outcome::kFailed, {}, std::move(problem)};
}

std::string SystemError(const std::string& what, int error) {
  return what + ": " + std::strerror(error);
}

// The drawing program's answer to a format it cannot write: the formats it can, on one line.
constexpr int kUnknownFormatStatus = 4;

// How long the drawing program may take. The largest picture in the slowest format takes well
// under a second (XPM at 4096x4096: 0.6 s), so 30 s leaves room for a slow or busy machine and
// an emulator while a hung program holds velkid-cli no longer than that.
constexpr int kDrawingTimeLimitSeconds = 30;
// How often velkid-cli looks whether the program has ended while it waits for the picture.
constexpr int kWatchMilliseconds = 10;

// What the ended drawing program's wait status and output amount to: a picture only where it
// ended well and its bytes are a file of the format asked for.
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
  if (picture.empty()) return Failed("the drawing program " + program + " wrote no picture");
  switch (CheckPictureBytes(request.format, picture)) {
    case PictureCheck::kIsTheFormat:
      return PlotDrawing{PlotDrawing::Outcome::kDrawn, std::move(picture), {}};
    case PictureCheck::kNotTheFormat:
      return Failed("the drawing program " + program + " wrote " + std::to_string(picture.size()) +
                    " bytes that are not a picture in the format \"" + request.format.Name() +
                    "\"");
    case PictureCheck::kNoKnownSignature:
      break;
  }
  return Failed("velkid-cli cannot check a picture in the format \"" + request.format.Name() +
                "\"; the formats it checks are: " + CheckedPictureFormatNames());
}

// The drawing program runs in a process group of its own, so that velkid-cli can end it with
// all it started (on a time-out, an overlong picture, or once it has ended and left a process
// behind). The terminal's interrupt then reaches velkid-cli only: while the program runs, the
// ending signals end its group before they take their course in velkid-cli.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
std::atomic<pid_t> gDrawingGroup{0};
struct sigaction gBefore[std::size(kEndingSignals)];
static_assert(std::atomic<pid_t>::is_always_lock_free, "the signal handler reads the group");

extern "C" void EndDrawingGroupAndGoOn(int signal) {
  const int savedErrno = errno;
  const pid_t group = gDrawingGroup.load();
  if (group > 0) ::kill(-group, SIGKILL);
  for (std::size_t i = 0; i < std::size(kEndingSignals); ++i)
    if (kEndingSignals[i] == signal) ::sigaction(signal, &gBefore[i], nullptr);
  ::raise(signal);  // delivered to what was there before, once this handler returns
  errno = savedErrno;
}

// While it lives, the ending signals that velkid-cli does not ignore end the drawing group
// first. The signals are blocked from before the program starts until its group is known.
class DrawingGroupEndsWithCli {
 public:
  DrawingGroupEndsWithCli() {
    sigset_t ending;
    sigemptyset(&ending);
    for (int signal : kEndingSignals) sigaddset(&ending, signal);
    ::sigprocmask(SIG_BLOCK, &ending, &mask_);
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
      ::sigaction(kEndingSignals[i], nullptr, &gBefore[i]);
      if ((gBefore[i].sa_flags & SA_SIGINFO) == 0 && gBefore[i].sa_handler == SIG_IGN) continue;
      struct sigaction handler {};
      handler.sa_handler = EndDrawingGroupAndGoOn;
      handler.sa_mask = ending;
      handler.sa_flags = SA_RESTART;
      ::sigaction(kEndingSignals[i], &handler, nullptr);
      installed_[i] = true;
    }
  }
  DrawingGroupEndsWithCli(const DrawingGroupEndsWithCli&) = delete;
  DrawingGroupEndsWithCli& operator=(const DrawingGroupEndsWithCli&) = delete;
  ~DrawingGroupEndsWithCli() {
    gDrawingGroup.store(0);
    Started(0);
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i)
      if (installed_[i]) ::sigaction(kEndingSignals[i], &gBefore[i], nullptr);
  }
  // The signal mask velkid-cli had, for the program.
  const sigset_t& mask() const { return mask_; }
  // The program's group is known (0: none was started): the signals come through again.
  void Started(pid_t group) {
    if (unblocked_) return;
    gDrawingGroup.store(group);
    ::sigprocmask(SIG_SETMASK, &mask_, nullptr);
    unblocked_ = true;
  }

 private:
  sigset_t mask_{};
  bool installed_[std::size(kEndingSignals)] = {};
  bool unblocked_ = false;
};

// Ends the drawing program's group: the program and whatever it started and left in it.
void EndGroup(pid_t group) { ::kill(-group, SIGKILL); }

// Reaps the ended program; its wait status. From here on its number may name another group.
int Reap(pid_t child) {
  gDrawingGroup.store(0);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// Whether the program has ended, leaving it unreaped, so that its group cannot be taken by
// another process before EndGroup. An error of the wait is kept in `error`.
bool HasEnded(pid_t child, int& error) {
  for (;;) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0)
      return info.si_pid == child;
    if (errno != EINTR) {
      error = errno;
      return true;
    }
  }
}

enum class Reading { kMore, kEnd, kError, kOverlong };

// Reads what the pipe (non-blocking) holds now into `bytes`, short of `maxBytes`.
Reading ReadAvailable(int fd, std::string& bytes, std::size_t maxBytes, int& error) {
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Reading::kMore;
    if (got < 0) {
      error = errno;
      return Reading::kError;
    }
    if (got == 0) return Reading::kEnd;
    if (static_cast<std::size_t>(got) > maxBytes - bytes.size()) return Reading::kOverlong;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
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
  DrawingGroupEndsWithCli endsWithCli;
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setsigmask(&attributes, &endsWithCli.mask());
  // In a group of its own the program is in the terminal's background: ignoring SIGTTOU, which
  // it keeps across its start, lets its messages reach a terminal set to stop such writers.
  struct sigaction ttou {};
  ::sigaction(SIGTTOU, nullptr, &ttou);
  const bool ttouByDefault = (ttou.sa_flags & SA_SIGINFO) == 0 && ttou.sa_handler == SIG_DFL;
  if (ttouByDefault) ::signal(SIGTTOU, SIG_IGN);
  char* const argv[] = {const_cast<char*>(program.c_str()), nullptr};
  pid_t child = 0;
  const int spawnError =
      ::posix_spawn(&child, program.c_str(), &actions, &attributes, argv, environ);
  if (ttouByDefault) ::signal(SIGTTOU, SIG_DFL);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  endsWithCli.Started(spawnError == 0 ? child : 0);
  if (spawnError != 0)
    return Failed(SystemError("cannot run the drawing program " + program, spawnError));
  pictureOut.Close();  // the picture ends when the program closes its standard output
  ::fcntl(pictureIn.get(), F_SETFL, ::fcntl(pictureIn.get(), F_GETFL) | O_NONBLOCK);

  // The picture is read until the program ends, not until the pipe's end: a process it left
  // behind may hold the pipe open. What the program wrote before it ended is in the pipe then.
  const std::size_t maxBytes = MaxPlotPictureBytes(request);
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(kDrawingTimeLimitSeconds);
  std::string picture;
  int readError = 0;
  const auto overlong = [&] {
    EndGroup(child);
    Reap(child);
    return Failed("the drawing program " + program + " wrote more than " +
                  std::to_string(maxBytes) + " bytes for a " + std::to_string(request.width) + "x" +
                  std::to_string(request.height) + " picture; it was stopped");
  };
  for (;;) {
    int waitError = 0;
    if (HasEnded(child, waitError)) {
      if (waitError != 0)  // reaped elsewhere (SIGCHLD ignored): its group may be another's
        return Failed(SystemError("lost the drawing program " + program, waitError));

      EndGroup(child);
      if (pictureIn.get() >= 0 &&
          ReadAvailable(pictureIn.get(), picture, maxBytes, readError) == Reading::kOverlong)
        return overlong();
      return DrawingOf(program, request, Reap(child), readError, std::move(picture));
    }
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
            .count();
    if (left <= 0) {
      EndGroup(child);
      Reap(child);
      return Failed("the drawing program " + program + " did not finish within " +
                    std::to_string(kDrawingTimeLimitSeconds) + " s; it was stopped");
    }
    const int wait = static_cast<int>(std::min<long long>(left, kWatchMilliseconds));
    pollfd ready{pictureIn.get(), POLLIN, 0};  // a negative descriptor is passed over
    if (::poll(&ready, 1, wait) <= 0 || pictureIn.get() < 0) continue;
    switch (ReadAvailable(pictureIn.get(), picture, maxBytes, readError)) {
      case Reading::kMore:
        break;
      case Reading::kEnd:
      case Reading::kError:
        pictureIn.Close();
        break;
      case Reading::kOverlong:
        return overlong();
    }
  }
}

}  // namespace velkid
