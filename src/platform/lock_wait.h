// Waiting for a file lock in turn: the kernel queues the waiters of a
// blocking lock and hands the lock on as it is let go, so senders released
// together are served about in the order they came, without polling. A
// timer wakes the wait at its deadline, and an ending signal at once.
#pragma once

#include <chrono>
#include <cstdint>

namespace vorna::platform {

enum class LockWait : std::uint8_t { taken, timed_out, failed, interrupted };

// Takes an exclusive fcntl record lock on the whole of `fd` and, when
// `with_flock`, an flock too: both or neither, so a program that takes them
// in the other order is never left holding one while we hold the other.
// A file system without locks counts as taken. `failed` leaves errno set.
LockWait wait_for_locks(int fd, bool with_flock, std::chrono::steady_clock::duration limit);

}  // namespace vorna::platform
