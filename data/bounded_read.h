// Reading a whole file descriptor in bounded time and memory: at most a byte limit, never
// waiting for ever on a source that gives nothing (a named pipe without a writer, a device such
// as /proc/kmsg that looks like a regular file but whose read blocks), and stopping when the
// caller cancels. Each wait is a poll() of a short slice, so a cancel is seen within a slice.
// No Qt here.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace velkid {

struct BoundedReadLimits {
  std::size_t maxBytes = 0;
  // A source that gives no byte for this long is given up; none waits as long as the source
  // stays open (standard input, whose other end decides when it ends).
  std::optional<std::chrono::milliseconds> stall{std::chrono::milliseconds(5000)};
  const std::atomic<bool>* cancel = nullptr;  // read between slices; may be null
};

enum class BoundedReadEnd {
  kComplete,   // the end of the file
  kTooLarge,   // more than maxBytes (text holds maxBytes + something)
  kStalled,    // no byte for limits.stall
  kCancelled,  // the cancel flag was set
  kFailed,     // poll() or read() failed; errorNumber says why
};

struct BoundedRead {
  BoundedReadEnd end = BoundedReadEnd::kComplete;
  int errorNumber = 0;
  std::string text;
};

// Reads fd to its end; the descriptor may be blocking or not (O_NONBLOCK is never changed).
BoundedRead ReadAllBounded(int fd, const BoundedReadLimits& limits);

}  // namespace velkid
