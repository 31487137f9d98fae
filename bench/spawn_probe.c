/* Starts a program and reports its pid, exit status and peak resident
 * memory on a descriptor. Linux carries the pre-exec image's peak into the
 * exec'ed program's ru_maxrss, so the program must be forked from a process
 * as small as this one, not from the Python interpreter.
 * Usage: spawn_probe REPORT_FD DIRECTORY program [argument ...] */
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char **argv) {
  if (argc < 4) return 127;
  int report = atoi(argv[1]);
  if (chdir(argv[2]) != 0) return 127;
  pid_t child = fork();
  if (child < 0) return 127;
  if (child == 0) {
    close(report);
    execvp(argv[3], argv + 3);
    _exit(127);
  }
  dprintf(report, "pid %d\n", (int)child);
  int status = 0;
  struct rusage usage;
  while (wait4(child, &status, 0, &usage) < 0) {
  }
  dprintf(report, "status %d maxrss %ld\n", status, usage.ru_maxrss);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
