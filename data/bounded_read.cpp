/*
 * Drains a descriptor into a string by alternating a short poll with one read, testing the cancel
 * flag and the stall clock before each wait; text gathered so far is returned whatever the ending.
 */
#include "data/bounded_read.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace velkid {

namespace {

// The longest a cancel waits to be seen.
constexpr int kSliceMs = 50;

}  // namespace

BoundedRead ReadAllBounded(int fd, const BoundedReadLimits& limits) {
  using Clock = std::chrono::steady_clock;
  BoundedRead out;
  auto lastByte = Clock::now();
  char block[1 << 16];
  while (true) {
    if (limits.cancel != nullptr && limits.cancel->load(std::memory_order_relaxed)) {
      out.end = BoundedReadEnd::kCancelled;
      return out;
    }
    if (limits.stall && Clock::now() - lastByte > *limits.stall) {
      out.end = BoundedReadEnd::kStalled;
      return out;
    }
    pollfd wanted{fd, POLLIN, 0};
    const int ready = poll(&wanted, 1, kSliceMs);
    if (ready < 0 && errno != EINTR) {
      out.end = BoundedReadEnd::kFailed;
      out.errorNumber = errno;
      return out;
    }
    // A timeout or an interrupting signal leaves lastByte alone, so the stall clock keeps running.
    if (ready <= 0) continue;
    const ssize_t got = read(fd, block, sizeof block);
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      out.end = BoundedReadEnd::kFailed;
      out.errorNumber = errno;
      return out;
    }
    // out.end still holds its default, kComplete; an empty source gives empty text.
    if (got == 0) return out;
    out.text.append(block, static_cast<std::size_t>(got));
    lastByte = Clock::now();
    // Tested after appending, so exactly maxBytes passes, while a limit of 100 can return 65536
    // bytes.
    if (out.text.size() > limits.maxBytes) {
      out.end = BoundedReadEnd::kTooLarge;
      return out;
    }
  }
}

}  // namespace velkid
