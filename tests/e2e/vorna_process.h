// Running the real binary as a BBS's script would: in a run directory,
// keys on standard input, no terminal, standard output and error in files
// there; optionally under a wrapper (strace) or a file size limit.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "e2e/run_directory.h"
#include "e2e/strace_probe.h"

namespace vorna::e2e {

using namespace std::chrono_literals;

// A full message: the first line tells it apart, nine more fill it to
// about 1 KB.
inline std::vector<std::string> full_message(const std::string& first) {
  std::vector<std::string> lines{first};
  for (char filler = 'a'; filler < 'a' + 9; ++filler) lines.emplace_back(70, filler);
  return lines;
}

// Keys for a message, sent to node 1: each line, an empty one after fewer
// than ten, then the menu's first entry.
inline std::string keys_for(const std::vector<std::string>& lines) {
  std::string keys;
  for (const auto& line : lines) keys += line + "\r";
  if (lines.size() < 10) keys += "\r";
  return keys + "1";
}

struct Launch {
  std::vector<std::string> wrapper;  // a program the binary runs under, with its arguments
  std::optional<rlim_t> file_size_limit;
  bool stdin_closed = false;                // started with descriptor 0 closed, not on the keys
  std::vector<std::string> arguments = {};  // vorna's own ("--send", "1" reads the keys' file)
  std::optional<mode_t> umask = {};
};

// In a child after fork: runs the program `words` names (looked up on
// PATH), or ends the child with 127 as a shell would.
[[noreturn]] inline void exec_words(std::vector<std::string> words) {
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  _exit(127);
}

// Starts vorna in `directory` with `keys` on standard input and its output
// in "out" and "err" there; gives its pid (under a wrapper given with -D,
// still the pid of vorna itself).
inline pid_t start_vorna(const TempDir& scratch, const std::string& keys, const std::string& tag,
                         const Launch& launch = {}) {
  scratch.write("keys" + tag, keys);
  pid_t pid = fork();
  if (pid != 0) return pid;
  setsid();
  if (chdir(scratch.path().c_str()) != 0) _exit(126);
  int in = open(("keys" + tag).c_str(), O_RDONLY);
  int out = open(("out" + tag).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int err = open(("err" + tag).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(in, 0);
  dup2(out, 1);
  dup2(err, 2);
  for (int fd : {in, out, err}) close(fd);
  if (launch.stdin_closed) close(0);
  if (launch.umask) ::umask(*launch.umask);
  if (launch.file_size_limit) {
    rlimit limit{*launch.file_size_limit, *launch.file_size_limit};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  std::vector<std::string> words = launch.wrapper;
  words.emplace_back(VORNA_BINARY);
  words.insert(words.end(), launch.arguments.begin(), launch.arguments.end());
  exec_words(std::move(words));
}

inline int wait_for(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

// The exit status, or nothing when the program is still running after
// `limit` (it is killed then).
inline std::optional<int> wait_at_most(pid_t pid, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > end) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return std::nullopt;
    }
    std::this_thread::sleep_for(20ms);
  }
  return status;
}

inline std::size_t count_of(const std::string& haystack, const std::string& needle) {
  std::size_t count = 0;
  for (auto at = haystack.find(needle); at != std::string::npos;
       at = haystack.find(needle, at + needle.size()))
    ++count;
  return count;
}

}  // namespace vorna::e2e
