// vorna --send as cron or a BBS event script runs it: no terminal, no
// TERM, the message from a file or a pipe. Each case checks the exit
// status, the whole of stderr, an empty standard output and the node files
// byte for byte.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "e2e/other_user.h"
#include "e2e/run_directory.h"
#include "e2e/strace_probe.h"
#include "support/node_message_bytes.h"

namespace vorna::e2e {
namespace {

using namespace std::chrono_literals;
using testing::node_message;

// One start of the program. The defaults let a case name only what differs from a plain run with
// empty input in a UTF-8 locale.
struct Launch {
  std::vector<std::string> arguments = {};
  std::string input = {};  // standard input's bytes
  // A case that gives its own list replaces this one: with `.environment = {}` the child gets PATH
  // alone and so runs in the C locale.
  std::vector<std::string> environment = {"LANG=C.UTF-8"};
  // These words go in front of the binary, as in `prlimit --nofile=6 <binary> -s 1`.
  std::vector<std::string> wrapper = {};  // a program vorna runs under
  bool as_nobody = false;
  std::string binary = VORNA_BINARY;  // nobody may not reach the build tree (a root's 0700 home)
};

// What run_vorna saw of a finished run. An exit status lies in 0 to 255, so -1 cannot be mistaken
// for one.
struct Outcome {
  int status = -1;  // the exit status; -1 when killed or still running after 30 s
  std::string out;
  std::string err;
};

// Runs in the forked child and does not come back: it becomes the program or ends with _exit,
// which skips the exit handlers and stream buffers copied from the test process. A setup failure
// shows up in Outcome as status 126 or 127.
[[noreturn]] void exec_vorna(const std::filesystem::path& directory, const Launch& launch) {
  setsid();  // no controlling terminal
  // Comes before the change of user, so entering the directory is done with the test's own rights.
  // Relative names in the arguments and in the wrapper's script count from here.
  if (chdir(directory.c_str()) != 0) _exit(126);
  // The order matters: once setuid has given up root, the process may no longer change its groups.
  if (launch.as_nobody && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
    _exit(126);
  // `words` and `environment` own the characters that argv and envp point into, so neither may
  // change after the data() calls below.
  std::vector<std::string> words = launch.wrapper;
  words.emplace_back(launch.binary);
  words.insert(words.end(), launch.arguments.begin(), launch.arguments.end());
  // Built from nothing, so the TERM, locale and sanitizer settings of whoever runs the tests do
  // not reach the program. This PATH serves programs further down, such as the sh that unshare
  // starts; execvpe itself searches the PATH of the calling process.
  std::vector<std::string> environment{"PATH=/usr/bin:/bin"};
  environment.insert(environment.end(), launch.environment.begin(), launch.environment.end());
  std::vector<char*> argv;
  std::vector<char*> envp;
  argv.reserve(words.size() + 1);
  envp.reserve(environment.size() + 1);
  for (auto& word : words) argv.push_back(word.data());
  for (auto& entry : environment) envp.push_back(entry.data());
  // exec finds the end of both arrays by a null pointer.
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  execvpe(argv[0], argv.data(), envp.data());
  // Reached only when exec failed; 127 is also what a shell reports for a command it cannot find.
  _exit(127);
}

// Runs vorna in `directory`, its standard streams in a scratch directory.
Outcome run_vorna(const std::filesystem::path& directory, const Launch& launch) {
  // Kept apart from `directory`, so that files_in does not find the streams among the program's
  // files. Plain files instead of pipes also mean that a long output cannot block the child while
  // the parent just waits.
  TempDir scratch;
  scratch.write("in", launch.input);
  pid_t pid = fork();
  if (pid == 0) {
    // The three streams are opened before exec_vorna changes user, so a run as nobody needs no
    // access to the scratch directory.
    dup2(open((scratch / "in").c_str(), O_RDONLY), 0);
    dup2(open((scratch / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
    dup2(open((scratch / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
    exec_vorna(directory, launch);
  }
  Outcome outcome;
  const auto end = std::chrono::steady_clock::now() + 30s;
  int status = 0;
  // waitpid gives 0 while the child runs. Past 30 s the child is killed, and the loop goes on
  // until waitpid has collected it, so no zombie is left behind.
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > end) kill(pid, SIGKILL);
    std::this_thread::sleep_for(10ms);
  }
  // After a death by signal this is false and the status stays -1.
  if (WIFEXITED(status)) outcome.status = WEXITSTATUS(status);
  outcome.out = scratch.read("out");
  outcome.err = scratch.read("err");
  return outcome;
}

// Every file below the directory with its bytes.
std::map<std::string, std::string> files_in(const std::filesystem::path& directory) {
  // Keys are paths such as "NODES/NODE1.RA", in the form the tables of the cases use. The map
  // sorts them, so the order in which the directory is walked does not matter. Directories are not
  // recorded, only regular files.
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(directory))
    if (entry.is_regular_file())
      files[entry.path().lexically_relative(directory).string()] =
          testing::read_file(entry.path().string());
  return files;
}

// A directory nobody can use but not change: the run as nobody meets
// permissions, not a missing way in.
void open_to_all(const TempDir& dir) {
  // Sets the mode to 0755 for this one directory; what lies below it keeps its own modes.
  std::filesystem::permissions(
      dir.path(), std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                      std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                      std::filesystem::perms::others_exec);
}

// Each case starts from a fresh configured directory, and the tree afterwards must be the tree
// before plus `written`. In the tab case, "caf\x82" fills columns 1 to 4 and the next stop is
// column 9, so the tab becomes four spaces. The two UTF-8 bytes of the accent count as one
// character, which is why 254 x and an accent still fit in 255.
TEST(SendE2e, SendsTheMessageAndNothingElse) {
  const std::string hello = node_message({"Hello"});
  const struct {
    const char* label;
    std::function<void(const TempDir&)> arrange;
    Launch launch;
    // Whole contents, not additions: a file that existed before is listed with its old bytes in
    // front.
    std::map<std::string, std::string> written;  // node files afterwards
  } cases[] = {
      {"a file, LF lines",
       [](const TempDir& d) { d.write("msg.txt", "Down at 3\nBack at 4\n"); },
       {.arguments = {"--send", "2", "msg.txt"}},
       {{"NODES/NODE2.RA", node_message({"Down at 3", "Back at 4"})}}},
      {"a pipe, CR LF lines, the last one without an end",
       [](const TempDir&) {},
       {.arguments = {"-s", "1"}, .input = "Down at 3\r\nBack at 4"},
       {{"NODES/NODE1.RA", node_message({"Down at 3", "Back at 4"})}}},
      {"- for standard input, blank lines at the end",
       [](const TempDir&) {},
       {.arguments = {"--send=3", "-"}, .input = "Hello\n\n\r\n"},
       {{"NODES/NODE3.RA", hello}}},
      {"accents in UTF-8, a tab to the next stop, 255 characters",
       [](const TempDir&) {},
       {.arguments = {"--send=1"},
        .input = "caf\xC3\xA9\tok\n" + std::string(254, 'x') + "\xC3\xA9"},
       {{"NODES/NODE1.RA", node_message({"caf\x82    ok", std::string(254, 'x') + "\x82"})}}},
      {"all in any case, the option abbreviated",
       [](const TempDir&) {},
       {.arguments = {"--sen", "ALL"}, .input = "Hello\n"},
       {{"NODES/NODE1.RA", hello}, {"NODES/NODE2.RA", hello}, {"NODES/NODE3.RA", hello}}},
      {"a list in any order with spaces, each node once",
       [](const TempDir&) {},
       {.arguments = {"-s", "3, 1 ,3"}, .input = "Hello\n"},
       {{"NODES/NODE1.RA", hello}, {"NODES/NODE3.RA", hello}}},
      {"the pause code, after an earlier message with its end mark",
       [](const TempDir& d) {
         // Replaces the file configure() wrote, whose second line was N. With Y the line in
         // VORNA.DAT is put after the message.
         d.write("vorna.cfg", "NODES\r\nY\r\n");
         d.write("VORNA.DAT", "P\r\n");
         // The byte 0x1A is the old end mark. The expected file lacks it: the message starts where
         // the mark stood, and no new mark follows.
         d.write("NODES/NODE1.RA", "old\r\n\x1A");
       },
       {.arguments = {"--send", "1"}, .input = "Hello\n"},
       {{"NODES/NODE1.RA", "old\r\n" + hello + "P\r\n"}}},
      {"node files found whatever their case",
       [](const TempDir& d) { d.write("NODES/node2.ra", "old\r\n"); },
       {.arguments = {"--send", "2"}, .input = "Hello\n"},
       {{"NODES/node2.ra", "old\r\n" + hello}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    configure(dir);
    c.arrange(dir);
    // Taken after `arrange`, so that the files a case sets up count as present before the run.
    auto before = files_in(dir.path());
    Outcome outcome = run_vorna(dir.path(), c.launch);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "");
    auto expected = before;
    // Replaces the bytes of a known file or adds a new one.
    for (const auto& [name, bytes] : c.written) expected[name] = bytes;
    // Comparing the whole tree also catches a stray file left behind or a second node file written
    // by mistake.
    EXPECT_EQ(files_in(dir.path()), expected);
  }
}

// The same writer as the menu: the bytes a sysop's keys give, pause code
// and end mark included.
TEST(SendE2e, WritesTheBytesOfASendFromTheMenu) {
  // Index 0 holds the node file after the menu run, index 1 the one after --send.
  std::string files[2];
  for (int run = 0; run < 2; ++run) {
    TempDir dir;
    configure(dir, "Y");
    dir.write("VORNA.DAT", "\x01\r\n");
    // Two end marks and text after them: all from the first mark on has to go, which leaves
    // "earlier\r\n".
    dir.write("NODES/NODE2.RA", "earlier\r\n\x1A\x1A junk");
    // As keys, CR ends a line, the empty line after "  two" ends the message, and 2 picks the
    // node. With --send, the end of the input ends the message and the node comes from the
    // arguments.
    Launch launch = run == 0 ? Launch{.arguments = {}, .input = "Line one\r  two\r\r2"}
                             : Launch{.arguments = {"--send", "2"}, .input = "Line one\n  two\n"};
    Outcome outcome = run_vorna(dir.path(), launch);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, "");
    files[run] = dir.read("NODES/NODE2.RA");
  }
  // The menu's file is held against spelled-out bytes first, then --send against the menu's, so a
  // failure tells which of the two paths went astray.
  EXPECT_EQ(files[0], "earlier\r\n" + node_message({"Line one", "  two"}) + "\x01\r\n");
  EXPECT_EQ(files[1], files[0]);
}

// -C DIR: vorna.cfg, VORNA.DAT, a relative node directory and FILE are
// all found in DIR.
TEST(SendE2e, WorksAsIfStartedInTheDirectoryGiven) {
  // `bbs` holds everything the program needs; `elsewhere` is where it starts, and it has to stay
  // empty.
  TempDir bbs;
  configure(bbs, "Y");
  bbs.write("VORNA.DAT", "!\r\n");
  bbs.write("shutdown.txt", "Going down\n");
  TempDir elsewhere;
  Outcome outcome =
      run_vorna(elsewhere.path(),
                {.arguments = {"-C", bbs.path().string(), "--send", "all", "shutdown.txt"}});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.err, "");
  for (const char* node : {"NODES/NODE1.RA", "NODES/NODE2.RA", "NODES/NODE3.RA"})
    EXPECT_EQ(bbs.read(node), node_message({"Going down"}) + "!\r\n") << node;
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path()));

  // The screen program too, with its keys on standard input.
  outcome =
      run_vorna(elsewhere.path(), {.arguments = {"-C", bbs.path().string()}, .input = "Back\r\r2"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.err, "");
  // This run appends to the file the first one created, so both messages are there, each followed
  // by its own pause code.
  EXPECT_EQ(bbs.read("NODES/NODE2.RA"),
            node_message({"Going down"}) + "!\r\n" + node_message({"Back"}) + "!\r\n");
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path()));

  // The directory does not exist, so the program stops with 66 and names the path as it was given,
  // followed by the system's error text.
  outcome = run_vorna(
      elsewhere.path(),
      {.arguments = {"--directory=" + bbs.path().string() + "/no", "--send", "1"}, .input = "x\n"});
  EXPECT_EQ(outcome.status, 66);
  EXPECT_EQ(outcome.err,
            "vorna: cannot enter " + bbs.path().string() + "/no: No such file or directory\n");
}

// A message vorna cannot send as it stands, and a source or settings it
// cannot read: refused before any node file is touched.
TEST(SendE2e, RefusesBeforeAnyFileIsTouched) {
  // Here the status tells what was at fault: 65 the message, 66 its file, 78 the settings. Columns
  // count characters from 1 and name where the trouble starts. In the tab case, 250 x put the tab
  // in column 251; it would reach to column 256, one past the limit, and 251 is reported.
  const struct {
    const char* label;
    std::function<void(const TempDir&)> arrange;
    Launch launch;
    int status;
    // An @ stands for the test's directory, whose path is not known until the case runs.
    std::string err;
  } cases[] = {
      {"empty",
       [](const TempDir&) {},
       {.arguments = {"-s", "1"}, .input = ""},
       65,
       "vorna: standard input: the message is empty; nothing was sent\n"},
      {"blank lines only",
       [](const TempDir&) {},
       {.arguments = {"-s", "1"}, .input = "\n\r\n\n"},
       65,
       "vorna: standard input: the message is empty; nothing was sent\n"},
      {"eleven lines",
       [](const TempDir&) {},
       {.arguments = {"-s", "1"}, .input = "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n"},
       65,
       "vorna: standard input: line 11: a message holds at most 10 lines; nothing was sent\n"},
      {"an empty line inside",
       [](const TempDir&) {},
       {.arguments = {"-s", "1"}, .input = "one\n\nthree\n"},
       65,
       "vorna: standard input: line 2: the line is empty; an empty line ends a message; nothing "
       "was sent\n"},
      {"256 characters",
       [](const TempDir&) {},
       {.arguments = {"-s", "1"}, .input = "ok\n" + std::string(255, 'x') + "\xC3\xA9\n"},
       65,
       "vorna: standard input: line 2, column 256: the line is longer than 255 characters; "
       "nothing was sent\n"},
      {"a tab past 255",
       [](const TempDir&) {},
       {.arguments = {"-s", "1"}, .input = std::string(250, 'x') + "\tx\n"},
       65,
       "vorna: standard input: line 1, column 251: the line is longer than 255 characters; "
       "nothing was sent\n"},
      {"no code page 437 form",
       [](const TempDir& d) { d.write("m", "ok\n5 \xE2\x82\xAC\n"); },
       {.arguments = {"-s", "1", "m"}},
       65,
       "vorna: m: line 2, column 3: \"\xE2\x82\xAC\" (U+20AC) has no code page 437 form; nothing "
       "was sent\n"},
      {"a control character",
       [](const TempDir&) {},
       {.arguments = {"-s", "1"}, .input = "a\x1B[31mred\n"},
       65,
       "vorna: standard input: line 1, column 2: a control character (0x1B) cannot be sent; "
       "nothing was sent\n"},
      {"a lone CR",
       [](const TempDir&) {},
       {.arguments = {"-s", "1"}, .input = "a\rb\n"},
       65,
       "vorna: standard input: line 1, column 2: a control character (0x0D) cannot be sent; "
       "nothing was sent\n"},
      {"not UTF-8",
       [](const TempDir&) {},
       {.arguments = {"-s", "1"}, .input = "caf\xE9\n"},
       65,
       "vorna: standard input: line 1, column 4: bytes that are no character of the locale's "
       "character set (UTF-8); set LANG to the one the text is written in; nothing was sent\n"},
      {"accents in the C locale",
       [](const TempDir&) {},
       {.arguments = {"-s", "1"}, .input = "caf\xC3\xA9\n", .environment = {}},
       65,
       "vorna: standard input: line 1, column 4: bytes that are no character of the locale's "
       "character set (ANSI_X3.4-1968); set LANG to the one the text is written in; nothing was "
       "sent\n"},
      {"more than any message",
       [](const TempDir&) {},
       {.arguments = {"-s", "1"}, .input = std::string(70000, '\n')},
       65,
       "vorna: standard input: longer than 65536 bytes, which no message is; nothing was sent\n"},
      {"FILE missing",
       [](const TempDir&) {},
       {.arguments = {"-s", "1", "gone.txt"}},
       66,
       "vorna: gone.txt: No such file or directory\n"},
      {"FILE a directory",
       [](const TempDir&) {},
       {.arguments = {"-s", "1", "NODES"}},
       66,
       "vorna: NODES: Is a directory\n"},
      {"vorna.cfg missing",
       [](const TempDir& d) { std::filesystem::remove(d.path() / "vorna.cfg"); },
       {.arguments = {"-s", "1"}, .input = "x\n"},
       78,
       "vorna: vorna.cfg was not found in @\n"},
      {"vorna.cfg with one line",
       [](const TempDir& d) { d.write("vorna.cfg", "NODES\r\n"); },
       {.arguments = {"-s", "1"}, .input = "x\n"},
       78,
       "vorna: vorna.cfg holds one line; a second one, the pause switch (Y or N), must follow\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    configure(dir);
    // Gives the refused send an existing file to leave alone; the comparison at the end also shows
    // that no other node file was created.
    dir.write("NODES/NODE1.RA", "old\r\n");
    c.arrange(dir);
    auto before = files_in(dir.path());
    Outcome outcome = run_vorna(dir.path(), c.launch);
    EXPECT_EQ(outcome.status, c.status);
    std::string err = c.err;
    // Replaces the first @ only, which is enough because no text in the table holds more than one.
    if (auto at = err.find('@'); at != std::string::npos) err.replace(at, 1, dir.path().string());
    EXPECT_EQ(outcome.err, err);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(files_in(dir.path()), before);
  }
}

// A node that cannot have the message: its status and its line, its file
// as it was, and the other nodes still served.
TEST(SendE2e, AFailedNodeGivesItsStatusAndTheOthersStillGetTheMessage) {
  // Unlike the refusals above, these failures concern single nodes: each failed node has its own
  // line on stderr, in node order, even when two share one cause.
  const std::string hello = node_message({"Hello"});
  const struct {
    const char* label;
    std::function<void(const TempDir&)> arrange;
    Launch launch;
    int status;
    std::string err;
    // The nodes that are served in spite of the failure; empty when none is.
    std::map<std::string, std::string> written;
  } cases[] = {
      {"the node directory missing",
       [](const TempDir& d) { std::filesystem::remove_all(d.path() / "NODES"); },
       {.arguments = {"-s", "1,2"}, .input = "Hello\n"},
       73,
       "vorna: NODES/NODE1.RA: Path not found; the message was not sent\n"
       "vorna: NODES/NODE2.RA: Path not found; the message was not sent\n",
       {}},
      {"a node file that is a directory",
       [](const TempDir& d) { std::filesystem::create_directory(d.path() / "NODES/NODE2.RA"); },
       {.arguments = {"-s", "all"}, .input = "Hello\n"},
       77,
       "vorna: NODES/NODE2.RA: Path/File access error (a directory; vorna appends only to a plain "
       "file with one name, never through a link); the message was not sent\n",
       {{"NODES/NODE1.RA", hello}, {"NODES/NODE3.RA", hello}}},
      {"VORNA.DAT missing",
       [](const TempDir& d) { d.write("vorna.cfg", "NODES\r\nY\r\n"); },
       {.arguments = {"-s", "2"}, .input = "Hello\n"},
       78,
       "vorna: VORNA.DAT: File not found; the message was not sent to NODES/NODE2.RA\n",
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    configure(dir);
    c.arrange(dir);
    // Read before the run, so with an empty `written` the node files must stay exactly as
    // arranged.
    auto expected = files_in(dir.path());
    for (const auto& [name, bytes] : c.written) expected[name] = bytes;
    Outcome outcome = run_vorna(dir.path(), c.launch);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.err, c.err);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(files_in(dir.path()), expected);
  }
}

// The sanitizers open files of their own while the program runs (UBSan's
// type checks read the memory map), so a descriptor limit meets them first.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
// Decides whether the case with too few descriptors runs, and whether its limit is measured at
// all.
constexpr bool kSanitized = false;
#endif

// The fewest open files with which a send to an existing node 1 still
// succeeds: this binary's descriptors (a sanitizer may hold its own).
int fewest_open_files_for_a_send() {
  // Goes upwards, so the first success is the minimum. Each try has a fresh directory and cannot
  // be affected by the one before.
  for (int limit = 4; limit < 64; ++limit) {
    TempDir dir;
    configure(dir);
    dir.write("NODES/NODE1.RA", "earlier\r\n");
    Outcome outcome =
        run_vorna(dir.path(), {.arguments = {"-s", "1"},
                               .input = "Hello\n",
                               .wrapper = {"prlimit", "--nofile=" + std::to_string(limit)}});
    // Any other status just moves on to the next limit, also when the wrapper or the loader was
    // what ran out of descriptors.
    if (outcome.status == 0) return limit;
  }
  // No limit up to 63 was enough; the caller's ASSERT_GT makes a test failure of it.
  return -1;
}

// Refused by the host: a read-only node file, a full disk, a lock another
// program holds past the wait, no descriptor left. The status says whether
// trying again can help: only for the lock (75).
TEST(SendE2e, HostRefusalsGiveTheirStatusAndPutTheFileBack) {
  if (!have_strace()) GTEST_SKIP() << "strace cannot trace a child here";
  // Ends in an end mark, which a successful send removes. A file cut at the mark and not restored
  // would therefore differ from this.
  const std::string old = "earlier\r\n\x1A";
  const std::string hello = node_message({"Hello"});
  // The leak checker cannot run under a tracer; the other sanitizers can.
  const std::vector<std::string> kStrace{"strace",
                                         "-o",
                                         "/dev/null",
                                         "-E",
                                         "ASAN_OPTIONS=detect_leaks=0",
                                         "-e",
                                         "trace=pwrite64",
                                         "-e",
                                         "inject=pwrite64:error=ENOSPC"};
  // One descriptor short: vorna.cfg, the first file vorna opens, is refused.
  const int open_files = kSanitized ? 64 : fewest_open_files_for_a_send();
  // In a sanitized build the value 64 just passes this check, since the case that uses kFewFiles
  // does not run there.
  ASSERT_GT(open_files, 0);
  // If 7 is the fewest that work, the case runs with 6.
  const std::vector<std::string> kFewFiles{"prlimit", "--nofile=" + std::to_string(open_files - 1)};
  const bool root = geteuid() == 0;
  const struct {
    const char* label;
    // Worked out at run time, because it depends on the user and on the build.
    bool runs;
    // May be null, unlike in the tables above, so it is tested before the call.
    std::function<void(const TempDir&)> arrange;
    Launch launch;
    bool lock_held;
    int status;
    std::string err;
  } cases[] = {
      {"no permission",
       true,
       nullptr,
       {.arguments = {"-s", "1,3"}, .input = "Hello\n", .as_nobody = true},
       false,
       77,
       "vorna: NODES/NODE1.RA: Path/File access error (no permission, or not a plain file); the "
       "message was not sent\n"
       "vorna: NODES/NODE3.RA: Path/File access error (no permission, or not a plain file); the "
       "message was not sent\n"},
      // Root writes a read-only file all the same.
      {"a read-only node file",
       !root,
       [](const TempDir& d) {
         // Mode 0400 takes away writing but leaves the owner reading, which files_in needs for the
         // comparison.
         std::filesystem::permissions(d.path() / "NODES/NODE1.RA",
                                      std::filesystem::perms::owner_read);
       },
       {.arguments = {"-s", "1"}, .input = "Hello\n"},
       false,
       77,
       "vorna: NODES/NODE1.RA: Path/File access error (no permission, or not a plain file); the "
       "message was not sent\n"},
      {"a full disk",
       true,
       nullptr,
       {.arguments = {"-s", "1"}, .input = "Hello\n", .wrapper = kStrace},
       false,
       74,
       "vorna: NODES/NODE1.RA: Disk full; the message was not sent\n"},
      {"a lock held past the wait",
       true,
       nullptr,
       {.arguments = {"-s", "1,2"}, .input = "Hello\n"},
       true,
       75,
       "vorna: NODES/NODE1.RA: Permission denied (another program holds the file's lock); the "
       "message was not sent\n"},
      {"too many open files",
       !kSanitized,
       nullptr,
       {.arguments = {"-s", "1"}, .input = "Hello\n", .wrapper = kFewFiles},
       false,
       71,
       "vorna: vorna.cfg cannot be read: too many open files\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Leaves out this one case where the test may not change user; the others still run.
    if (c.launch.as_nobody && !can_become_nobody()) continue;
    TempDir dir;
    configure(dir);
    if (!c.runs) continue;
    open_to_all(dir);
    // Nodes 1 and 3 have a file and node 2 has none, so a send to node 2 creates one that holds
    // the message alone.
    dir.write("NODES/NODE1.RA", old);
    dir.write("NODES/NODE3.RA", old);
    if (c.arrange) c.arrange(dir);
    auto before = files_in(dir.path());
    // Another program's lock, held for longer than vorna waits for it.
    int held = -1;
    if (c.lock_held) {
      // A flock lock belongs to the open file, which a forked child shares. O_CLOEXEC closes the
      // child's copy at exec, so the program does not start with the holder's descriptor and meets
      // the lock as a stranger's.
      held = open((dir / "NODES/NODE1.RA").c_str(), O_RDWR | O_CLOEXEC);
      ASSERT_EQ(flock(held, LOCK_EX), 0);
    }
    // nobody runs a copy in a directory open to all.
    TempDir bin;
    // A copy, because the table is const and the run as nobody needs another binary path.
    Launch launch = c.launch;
    if (launch.as_nobody) {
      open_to_all(bin);
      launch.binary = bin / "vorna";
      // copy_file carries the permission bits over, so the copy can be executed too.
      std::filesystem::copy_file(VORNA_BINARY, launch.binary);
    }
    const auto start = std::chrono::steady_clock::now();
    Outcome outcome = run_vorna(dir.path(), launch);
    const auto took = std::chrono::steady_clock::now() - start;
    // The lock is released only here, after the run has ended. The program must therefore have
    // given up by itself, and in under 10 s, well before run_vorna would kill it at 30 s.
    if (held >= 0) {
      close(held);
      EXPECT_LT(took, 10s) << "waited for the holder instead of giving up";
    }
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.err, c.err);
    EXPECT_EQ(outcome.out, "");
    auto expected = before;
    // Node 1 is locked, yet node 2 is still served. In the other cases no node file may change.
    if (c.lock_held) expected["NODES/NODE2.RA"] = hello;
    EXPECT_EQ(files_in(dir.path()), expected);
  }
}

// A node directory on a read-only file system: retrying will not help, so
// not 75. The mount is made in a mount namespace of the run's own (as root,
// or as a user where user namespaces are allowed).
TEST(SendE2e, AReadOnlyFileSystemIsNoReasonToTryAgain) {
  // `sh -c` takes the first word after the script as $0 and the rest as $@, here the binary and
  // its arguments; exec then puts the program in the shell's place, so its status comes through.
  // The bind mount has to exist before it can be remounted read-only. It lives in the run's own
  // namespace, so the test still sees an ordinary directory.
  const std::vector<std::string> kReadOnlyNodes{
      "unshare",
      "--map-root-user",
      "--mount",
      "sh",
      "-c",
      "mount --bind NODES NODES && mount -o remount,bind,ro NODES && exec \"$0\" \"$@\""};
  // A trial run with --version shows whether the host allows all this. It needs a NODES directory,
  // or the mount would fail for want of one.
  TempDir probe;
  std::filesystem::create_directory(probe / "NODES");
  Outcome mounted =
      run_vorna(probe.path(), {.arguments = {"--version"}, .wrapper = kReadOnlyNodes});
  // The steps are joined by &&, so a failure in any of them ends in a status other than 0.
  if (mounted.status != 0)
    GTEST_SKIP() << "no read-only bind mount can be made here: " << mounted.err;

  // Opening a file to append and creating one are refused separately by the system; both have to
  // give the same status and text.
  for (bool existing : {true, false}) {
    SCOPED_TRACE(existing ? "an existing node file" : "a node file to create");
    TempDir dir;
    configure(dir);
    if (existing) dir.write("NODES/NODE1.RA", "earlier\r\n\x1A");
    auto before = files_in(dir.path());
    Outcome outcome = run_vorna(
        dir.path(), {.arguments = {"-s", "1"}, .input = "Hello\n", .wrapper = kReadOnlyNodes});
    EXPECT_EQ(outcome.status, 73);
    EXPECT_EQ(outcome.err,
              "vorna: NODES/NODE1.RA: Permission denied (the file system is read-only); the "
              "message was not sent\n");
    EXPECT_EQ(files_in(dir.path()), before);
  }
}

// The screen program keeps its report on standard output and its status
// 0; stderr says which file of the host the failure was about.
TEST(SendE2e, TheScreenPathSaysOnStderrWhatWasNotSent) {
  // configure() is not used, because it would create NODES: the settings name a directory that is
  // not there.
  TempDir dir;
  dir.write("vorna.cfg", "NODES\r\nN\r\n");
  Outcome outcome = run_vorna(dir.path(), {.arguments = {}, .input = "Hello\r\r1"});
  EXPECT_EQ(outcome.status, 0);
  // Looks for a part of the output, since the screen program writes its other text there as well;
  // stderr is compared whole.
  EXPECT_NE(outcome.out.find("Path not found in line No line number in module VORNAV1  at"),
            std::string::npos)
      << outcome.out;
  EXPECT_EQ(outcome.err, "vorna: the message was not sent: NODES/NODE1.RA: Path not found\n");

  // The input stops with no CR after "Hello", so the line is never finished and no node is asked
  // for.
  outcome = run_vorna(dir.path(), {.arguments = {}, .input = "Hello"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_NE(outcome.out.find("Input past end of file"), std::string::npos) << outcome.out;
  EXPECT_EQ(outcome.err,
            "vorna: the message was not sent: standard input ended inside a message line\n");
}

}  // namespace
}  // namespace vorna::e2e
