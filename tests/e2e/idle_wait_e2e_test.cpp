// An idle program sleeps: in the line editor and in the menu, with nobody
// typing, it makes no system call and is never woken, for a whole second.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "e2e/pty_harness.h"
#include "e2e/run_directory.h"
#include "e2e/strace_probe.h"

namespace vorna::e2e {
namespace {

enum class Place { editor, menu };

// Waits until the program waits for a key at `place`.
bool reach(PtyRun& run, Place place) {
  if (!run.wait_for_text(6, "1-> ")) return false;
  if (place == Place::editor) return true;
  run.send("Hello\r\r");
  return run.wait_for_text(6, "Send to Node 1");
}

// What the kernel counts for a process: every time it was put to sleep or
// taken off the processor, and the processor time it used, in ticks.
struct Activity {
  long switches = 0;
  long ticks = 0;
};

Activity activity_of(pid_t pid) {
  Activity a;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.find("ctxt_switches:") != std::string::npos)
      a.switches += std::stol(line.substr(line.find(':') + 1));
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));  // past the command name
  std::string field;
  for (int n = 3; n <= 15 && fields >> field; ++n)
    if (n == 14 || n == 15) a.ticks += std::stol(field);  // utime, stime
  return a;
}

// Lets the program finish what it was doing before it went idle.
void settle() { std::this_thread::sleep_for(200ms); }

TEST(IdleWaitE2e, NobodyTypingMeansNoWakeUps) {
  for (Place place : {Place::editor, Place::menu}) {
    SCOPED_TRACE(place == Place::editor ? "editor" : "menu");
    TempDir dir;
    configure(dir);
    PtyRun run({.directory = dir.path()});
    ASSERT_TRUE(reach(run, place));
    settle();
    Activity before = activity_of(run.pid());
    std::this_thread::sleep_for(1s);
    Activity after = activity_of(run.pid());
    EXPECT_EQ(after.switches - before.switches, 0) << "wake-ups in one idle second";
    EXPECT_EQ(after.ticks - before.ticks, 0) << "processor ticks in one idle second";
  }
}

// The program run under strace, which writes one line per finished system
// call; the wait in progress stays an unfinished line.
std::size_t finished_calls(const std::filesystem::path& trace) {
  std::ifstream in(trace);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST(IdleWaitE2e, IdleWaitMakesNoSystemCall) {
  if (!have_strace()) GTEST_SKIP() << "strace cannot trace a child here";
  for (Place place : {Place::editor, Place::menu}) {
    SCOPED_TRACE(place == Place::editor ? "editor" : "menu");
    TempDir dir;
    configure(dir);
    auto trace = dir.path() / "trace";
    PtyRun run(
        [&trace] {
          execlp("strace", "strace", "-qq", "-o", trace.c_str(), VORNA_BINARY,
                 static_cast<char*>(nullptr));
          return 127;
        },
        {.directory = dir.path()});
    ASSERT_TRUE(reach(run, place));
    settle();
    std::size_t before = finished_calls(trace);
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(finished_calls(trace) - before, 0u) << "system calls in one idle second";
  }
}

}  // namespace
}  // namespace vorna::e2e
