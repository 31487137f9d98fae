/* Starts a program and reports its pid, the moment of its exec, its exit
 * status, its peak resident memory and the moment it ended on a descriptor.
 * Linux carries the pre-exec image's peak into the exec'ed program's
 * ru_maxrss, so the program must be forked from a process as small as this
 * one, not from the Python interpreter. Times are CLOCK_MONOTONIC seconds,
 * the clock Python's time.monotonic() reads.
 * Usage: spawn_probe REPORT_FD DIRECTORY program [argument ...] */
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

int main(int argc, char **argv) {
  if (argc < 4) return 127;
  int report = atoi(argv[1]);
  if (chdir(argv[2]) != 0) return 127;
  pid_t child = fork();
  if (child < 0) return 127;
  if (child == 0) {
    /* One short write to a pipe is atomic: it never mixes with the pid line. */
    dprintf(report, "exec %.9f\n", now());
    close(report);
    execvp(argv[3], argv + 3);
    _exit(127);
  }
  dprintf(report, "pid %d\n", (int)child);
  int status = 0;
  struct rusage usage;
  while (wait4(child, &status, 0, &usage) < 0) {
  }
  double ended = now();
  dprintf(report, "status %d maxrss %ld end %.9f\n", status, usage.ru_maxrss, ended);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
