// Whether a test can run a child as the unprivileged user nobody, asked
// once per test process.
#pragma once

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vorna::e2e {

// Root can, except in a user namespace that maps no other user (unshare -r,
// as a reproducibility check builds): there even root cannot become nobody.
inline bool can_become_nobody() {
  static const bool can = [] {
    const pid_t pid = fork();
    if (pid == 0)
      _exit(setgroups(0, nullptr) == 0 && setresgid(65534, 65534, 65534) == 0 &&
                    setresuid(65534, 65534, 65534) == 0
                ? 0
                : 1);
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
  }();
  return can;
}

}  // namespace vorna::e2e
