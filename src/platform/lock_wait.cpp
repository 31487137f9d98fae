#include "platform/lock_wait.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <random>
#include <thread>
#include <utility>

#include "platform/signals.h"

// glibc before 2.35 names the target thread's field only by its inner name.
#ifndef sigev_notify_thread_id
#define sigev_notify_thread_id _sigev_un._tid
#endif

namespace vorna::platform {
namespace {

using Clock = std::chrono::steady_clock;

// Once the deadline has passed the timer goes on firing at this pace, so a
// wait begun just after it still ends.
constexpr auto kLateWake = std::chrono::milliseconds(10);

enum class Try : std::uint8_t { taken, busy, failed };

bool busy_error(int error) {
  return error == EAGAIN || error == EACCES || error == EWOULDBLOCK || error == EINTR;
}

// A file system without locks gives nothing to wait for.
bool unsupported_error(int error) {
  return error == ENOLCK || error == EOPNOTSUPP || error == EINVAL || error == ENOSYS;
}

Try outcome(int result) {
  if (result == 0) return Try::taken;
  if (busy_error(errno)) return Try::busy;
  return unsupported_error(errno) ? Try::taken : Try::failed;
}

struct flock whole_file(short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  return lock;
}

Try take_record_lock(int fd, bool wait) {
  struct flock lock = whole_file(F_WRLCK);
  int result = fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock);
  if (result != 0 && errno == EINVAL)  // a kernel before OFD locks
    result = fcntl(fd, wait ? F_SETLKW : F_SETLK, &lock);
  return outcome(result);
}

void release_record_lock(int fd) {
  struct flock lock = whole_file(F_UNLCK);
  if (fcntl(fd, F_OFD_SETLK, &lock) != 0) fcntl(fd, F_SETLK, &lock);
}

Try take_flock(int fd, bool wait) { return outcome(::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB))); }

void release_flock(int fd) { ::flock(fd, LOCK_UN); }

struct LockKind {
  Try (*take)(int fd, bool wait);
  void (*release)(int fd);
};
constexpr LockKind kRecordLock{take_record_lock, release_record_lock};
constexpr LockKind kFlock{take_flock, release_flock};

extern "C" void wake_only(int) {}

// The signal that ends a blocking lock call at the deadline. Installed
// without SA_RESTART, so the call comes back with EINTR.
int deadline_signal() {
  static const int signal = [] {
    const int number = SIGRTMIN + 2;
    struct sigaction action {};
    action.sa_handler = wake_only;
    sigemptyset(&action.sa_mask);
    sigaction(number, &action, nullptr);
    return number;
  }();
  return signal;
}

timespec timespec_of(Clock::duration duration) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(duration).count();
  return {static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
}

// Interrupts a blocking call at the deadline; `armed` false when the host
// gave no timer, and the wait then polls instead of blocking.
class DeadlineTimer {
 public:
  explicit DeadlineTimer(Clock::duration limit) {
    sigevent event{};
    // To this thread, the one that blocks, whatever other threads there are.
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_notify_thread_id = gettid();
    event.sigev_signo = deadline_signal();
    armed_ = timer_create(CLOCK_MONOTONIC, &event, &id_) == 0;
    if (!armed_) return;
    itimerspec schedule{timespec_of(kLateWake), timespec_of(std::max(limit, Clock::duration(1)))};
    if (timer_settime(id_, 0, &schedule, nullptr) != 0) {
      timer_delete(id_);
      armed_ = false;
    }
  }
  ~DeadlineTimer() {
    if (armed_) timer_delete(id_);
  }
  DeadlineTimer(const DeadlineTimer&) = delete;
  DeadlineTimer& operator=(const DeadlineTimer&) = delete;
  bool armed() const { return armed_; }

 private:
  timer_t id_{};
  bool armed_ = false;
};

// Without a timer: tries spread at random, so waiters do not meet in step.
void pause_at_random() {
  static std::minstd_rand spread(static_cast<unsigned>(getpid()) ^
                                 static_cast<unsigned>(Clock::now().time_since_epoch().count()));
  std::this_thread::sleep_for(std::chrono::microseconds(1000 + spread() % 9000));
}

}  // namespace

LockWait wait_for_locks(int fd, bool with_flock, Clock::duration limit) {
  const auto deadline = Clock::now() + limit;
  DeadlineTimer timer(limit);
  const bool block = timer.armed();
  // Every sender queues for the record lock first; only a program that
  // holds the flock alone makes us queue for that one instead.
  const LockKind* first = &kRecordLock;
  const LockKind* second = &kFlock;
  for (;;) {
    if (stop_signal_received()) return LockWait::interrupted;
    Try got = first->take(fd, block);
    if (got == Try::failed) return LockWait::failed;
    if (got == Try::taken) {
      if (!with_flock) return LockWait::taken;
      Try also = second->take(fd, false);
      if (also == Try::taken) return LockWait::taken;
      const int error = errno;
      first->release(fd);
      errno = error;
      if (also == Try::failed) return LockWait::failed;
      std::swap(first, second);  // queue for the one that is held
    }
    if (Clock::now() >= deadline) return LockWait::timed_out;
    if (!block) pause_at_random();
  }
}

}  // namespace vorna::platform
