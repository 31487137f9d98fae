/*
 * Drives numbered text channels from open to close against real files in a temporary directory and
 * checks the lines read, the bytes left on disk and the error numbers raised. A typical case
 * writes a file, opens a channel on it, reads lines or queues text, closes the channel and then
 * looks at the file again; appended text reaches the disk only at the close, so write and commit
 * failures show up there. The scene's host sits between the console and the system: it counts
 * calls, fails a chosen one, or runs a hook just before one to play another program. Those counts
 * grow for as long as the scene lives, so a failure is armed relative to the calls made so far,
 * right before the step it should hit. Rows of a table share one console, so each must leave its
 * channel numbers free for the next. An expected error of 0 means that the call succeeds.
 */
#include "console/text_channel.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

#include "console/errors.h"
#include "console/program_end.h"
#include "support/file_scene.h"

namespace vorna {
namespace {

using platform::HostStatus;
using testing::error_of;
using testing::HostCall;
using testing::read_file;
using testing::write_file;

// A console whose current directory is a fresh temporary one; standard
// input and output are the console.
struct ChannelTest : ::testing::Test, testing::FileScene {
  ChannelTest() : FileScene(testing::TestConsoleOptions{}) {}
};

// One input file and the lines it must yield, in order; after the last of them the channel must be
// at its end. An empty `lines` means that the file is at its end from the start.
struct LineCase {
  const char* label;
  std::string bytes;
  std::vector<std::string> lines;
};

// The rules behind the rows: CR ends a line and takes a following LF with it, an LF without a CR
// before it is data, and a CR straight after such an LF is data too. So "AB\n\r\rCD" gives
// "AB\n\r" and "CD": the first CR follows an LF and stays, the second follows a CR and ends the
// line. Ctrl-Z ends the data wherever it stands, and NULs are dropped.
TEST_F(ChannelTest, ReadsLinesByTheLineRules) {
  // With 511 bytes before it the CR is the last byte of the first 512-byte block, so what follows
  // it is known only after another read: an LF there must be swallowed, a 'Z' must be kept for the
  // next line.
  const std::string x511(511, 'x');
  const LineCase cases[] = {
      {"CR LF", "AB\r\nCD\r\n", {"AB", "CD"}},
      {"lone CR, no final end", "AB\rCD", {"AB", "CD"}},
      {"lone LF stays", "AB\nCD\r\n", {"AB\nCD"}},
      {"CR after LF stays", "AB\n\rCD\r\n", {"AB\n\rCD"}},
      {"LF run then CR", "AB\n\n\rCD\r", {"AB\n\n\rCD"}},
      {"second CR ends", "AB\n\r\rCD", {"AB\n\r", "CD"}},
      {"CR CR LF", "AB\r\r\n", {"AB", ""}},
      {"Ctrl-Z ends data",
       "AB\x1A"
       "CD\r\n",
       {"AB"}},
      {"CR then Ctrl-Z", "AB\r\x1A", {"AB"}},
      {"empty file", "", {}},
      {"Ctrl-Z first",
       "\x1A"
       "AB\r\n",
       {}},
      {"CR LF only", "\r\n", {""}},
      {"NUL dropped", std::string("A\0B\0\r\n", 6), {"AB"}},
      {"LF alone", "\n", {"\n"}},
      {"line over a buffer", std::string(600, 'y') + "\r\nZ", {std::string(600, 'y'), "Z"}},
      {"LF in the next buffer", x511 + "\r\nZ", {x511, "Z"}},
      {"put back across a buffer", x511 + "\rZ", {x511, "Z"}},
      {"Ctrl-Z in the second buffer",
       std::string(700, 'w') + "\x1A"
                               "more",
       {std::string(700, 'w')}},
  };
  for (const auto& lc : cases) {
    SCOPED_TRACE(lc.label);
    write_file(dir / "in.txt", lc.bytes);
    console::open_input(c, 1, "in.txt");
    for (const auto& line : lc.lines) {
      // Asking for the end must not use anything up: the line read next has to be complete, its
      // first byte included.
      EXPECT_FALSE(console::at_end(c, 1));
      EXPECT_EQ(console::read_text_line(c, 1), line);
    }
    EXPECT_TRUE(console::at_end(c, 1));
    // Reading on past the end is an error of its own, not an empty line; the row "CR LF only"
    // shows that an empty line is a real result.
    EXPECT_EQ(error_of([&] { console::read_text_line(c, 1); }), 62);
    // Frees number 1 for the next row; opening a number still in use raises 55.
    console::close_channel(c, 1);
  }
}

// However long a line, only the bytes asked for are kept, and a line with
// no end within 64 KiB is refused, so no file or device reads on for ever.
TEST_F(ChannelTest, KeepsOnlyTheStartOfALineAndBoundsItsLength) {
  // The limit counts the bytes before the line end: longest - 1 of them followed by CR LF are
  // accepted, longest of them are refused with 14 although a proper line end follows.
  const std::size_t longest = console::kLongestLine;
  const struct {
    const char* label;
    std::string bytes;
    // How many bytes of the line to return. Dropped NULs do not use it up: "A\0BC" with 2 gives
    // "AB", not "A".
    std::size_t keep;
    std::string line;  // the line read; empty with `error` set
    int error;
  } cases[] = {
      {"the start kept", "NODES/LONG\r\nnext\r\n", 5, "NODES", 0},
      {"NULs are not counted as kept", std::string("A\0BC\r\n", 6), 2, "AB", 0},
      {"the longest line", std::string(longest - 1, 'x') + "\r\n", 70, std::string(70, 'x'), 0},
      {"one byte more", std::string(longest, 'x') + "\r\n", 70, "", 14},
      {"no end at all", std::string(3 * longest, 'x'), 1, "", 14},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.label);
    write_file(dir / "in.txt", row.bytes);
    console::open_input(c, 1, "in.txt");
    if (row.error != 0) {
      EXPECT_EQ(error_of([&] { console::read_line_start(c, 1, row.keep); }), row.error);
      // Shows that the refusal comes from having stopped, not from having read everything: the
      // endless line is three times the limit, yet at most the limit and one buffer more are
      // fetched.
      EXPECT_LE(host.bytes_read, longest + console::kChannelBufferSize);
    } else {
      EXPECT_EQ(console::read_line_start(c, 1, row.keep), row.line);
    }
    console::close_channel(c, 1);
    // The host adds up the bytes over all reads, so the count starts afresh for each row's bound.
    host.bytes_read = 0;
  }
}

TEST_F(ChannelTest, ReadsTheFileIn512ByteBlocksAndStopsAtTheEnd) {
  // The mark is byte 1100, inside the third block (1024 to 1535). The file goes on for another
  // 2000 bytes, which must never be fetched.
  write_file(dir / "in.txt", std::string(1100, 'a') + "\x1A" + std::string(2000, 'b'));
  console::open_input(c, 1, "in.txt");
  EXPECT_EQ(console::read_text_line(c, 1), std::string(1100, 'a'));
  EXPECT_TRUE(console::at_end(c, 1));
  // Asked a second time, the answer has to come from what the channel remembers; another read
  // would show as a fourth entry in the sizes below.
  EXPECT_TRUE(console::at_end(c, 1));
  EXPECT_EQ(host.read_sizes, (std::vector<std::size_t>{512, 512, 512}));
}

// Channels 1 and 2 stay open through the table, one for input and one for append, since several
// rows need a number in use or a channel of the wrong kind.
TEST_F(ChannelTest, RefusesBadNumbersModesAndReuse) {
  write_file(dir / "in.txt", "A\r\n");
  console::open_input(c, 1, "in.txt");
  console::open_append(c, 2, "out.txt");
  // Numbers outside the range, an empty name and a channel that is not open share error 52. The
  // file already open is recognised whatever the case of its name: "OUT.TXT" is the "out.txt" of
  // channel 2. Using a channel the wrong way gives 54, except that reading a line from an append
  // channel gives 62.
  const struct {
    const char* label;
    std::function<void()> body;
    int error;
  } cases[] = {
      {"number 0", [&] { console::open_input(c, 0, "in.txt"); }, 52},
      {"number 256", [&] { console::open_append(c, 256, "x"); }, 52},
      {"empty name", [&] { console::open_input(c, 4, ""); }, 52},
      {"not open", [&] { console::read_text_line(c, 9); }, 52},
      {"number in use", [&] { console::open_input(c, 1, "in.txt"); }, 55},
      {"same file on another channel", [&] { console::open_append(c, 5, "OUT.TXT"); }, 55},
      {"end test on append", [&] { console::at_end(c, 2); }, 54},
      {"write on input", [&] { console::write_text_line(c, 1, "x"); }, 54},
      {"read on append", [&] { console::read_text_line(c, 2); }, 62},
  };
  for (const auto& row : cases) EXPECT_EQ(error_of(row.body), row.error) << row.label;
  console::close_channel(c, 7);  // not open: ignored
  // The refused calls on channel 1, the second open and the write, left its place in the file
  // alone: the first line is still the next one read.
  EXPECT_EQ(console::read_text_line(c, 1), "A");
}

// One host status and the error number each kind of open turns it into. The two differ in places:
// no_handle is 53 for input but 75 for append, read_only_fs is 53 for input but 70 for append.
struct OpenFailure {
  const char* label;
  HostCall call;
  HostStatus status;
  int input_error;
  int append_error;
};

TEST_F(ChannelTest, MapsHostRefusalsAtOpen) {
  write_file(dir / "f.txt", "old");
  const OpenFailure cases[] = {
      // Gone between the look and the open: looked up again, and opened.
      {"missing file", HostCall::open_read, HostStatus::not_found, 53, 0},
      {"no handle", HostCall::open_read, HostStatus::no_handle, 53, 75},
      {"access refused", HostCall::open_read, HostStatus::access_denied, 75, 75},
      {"lock", HostCall::open_read, HostStatus::lock_violation, 70, 70},
      {"read-only fs", HostCall::open_read, HostStatus::read_only_fs, 53, 70},
      {"device", HostCall::open_read, HostStatus::device_error, 57, 57},
      {"name too long", HostCall::open_read, HostStatus::name_too_long, 64, 64},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.label);
    // Aims at the next call of this kind, whatever number earlier rows have brought the count to.
    host.fail(HostCall::open_read, row.status, host.calls(HostCall::open_read) + 1);
    EXPECT_EQ(error_of([&] { console::open_input(c, 1, "f.txt"); }), row.input_error);
    // An append opens an existing file through a different host call from an input, so its failure
    // is armed separately.
    host.fail(HostCall::open_read_write, row.status, host.calls(HostCall::open_read_write) + 1);
    EXPECT_EQ(error_of([&] { console::open_append(c, 2, "f.txt"); }), row.append_error);
    // The "missing file" row really opens channel 2; left open, it would make the next row fail
    // with 55 instead of its own error.
    console::close_all_channels(c);
  }
  // No file of this name exists, so the append goes on to create one, and that is the call that
  // fails.
  host.fail(HostCall::create, HostStatus::directory_full, host.calls(HostCall::create) + 1);
  EXPECT_EQ(error_of([&] { console::open_append(c, 2, "new.txt"); }), 67);
  // Neither the refused opens nor the one that succeeded and was closed without text may change
  // the file.
  EXPECT_EQ(read_file(dir / "f.txt"), "old");
}

// The same mapping with refusals made by the system itself instead of injected ones. A missing
// file is an error only for input, as an append creates it; a missing directory, a wildcard or an
// unknown drive stops both.
TEST_F(ChannelTest, RealRefusalsAtOpen) {
  ::mkdir((dir / "adir").c_str(), 0777);
  write_file(dir / "locked", "held");
  const struct {
    const char* name;
    int input_error;
    int append_error;
  } cases[] = {
      {"missing.txt", 53, 0}, {"nodir\\f.txt", 76, 76}, {"adir", 75, 75},
      {"x*.txt", 64, 64},     {"E:\\f.txt", 68, 68},    {"locked", 70, 70},
  };
  // Another open file description holding a write lock, as another program would.
  int holder = ::open((dir / "locked").c_str(), O_RDWR);
  // Zeroed, so that a length of 0 covers the whole file to its end and the process id is 0, as the
  // system demands for this kind of lock.
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  // A lock of the open file description conflicts with other descriptions even within one process.
  // An ordinary record lock belongs to the process and would not stop the console in the same
  // test.
  ASSERT_EQ(fcntl(holder, F_OFD_SETLK, &lock), 0);
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(error_of([&] { console::open_input(c, 1, row.name); }), row.input_error);
    EXPECT_EQ(error_of([&] { console::open_append(c, 2, row.name); }), row.append_error);
    console::close_all_channels(c);
  }
  ::close(holder);
  EXPECT_EQ(read_file(dir / "locked"), "held");
}

// A file without any write bit is read-only for everyone, root included,
// as the DOS attribute was; the other modes stop root from nothing, so
// those rows run only for other users.
TEST_F(ChannelTest, FileModesRefuseAccess) {
  const bool root = ::geteuid() == 0;
  const struct {
    const char* name;
    mode_t mode;
    int input_error;
    int append_error;
    // Whether the refusal holds for root as well; rows where it does not are skipped under root.
    bool binds_root;
  } cases[] = {
      {"readonly.ra", 0444, 0, 75, true},
      {"noaccess.ra", 0000, 75, 75, false},
      {"writeonly.ra", 0200, 75, 75, false},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    if (root && !row.binds_root) continue;
    write_file(dir / row.name, "old");
    ::chmod((dir / row.name).c_str(), row.mode);
    EXPECT_EQ(error_of([&] { console::open_input(c, 1, row.name); }), row.input_error);
    // The read-only row opens for input without an error, so the number has to be freed before the
    // next row uses it.
    console::close_all_channels(c);
    EXPECT_EQ(error_of([&] { console::open_append(c, 2, row.name); }), row.append_error);
    ::chmod((dir / row.name).c_str(), 0644);
    // Reads the file back only after its mode has been opened up again, as some rows leave it
    // unreadable to its owner.
    EXPECT_EQ(read_file(dir / row.name), "old");
  }
  // A umask that leaves a new file of no use to later sends: refused, and
  // the file made is gone again.
  const struct {
    mode_t umask;
    // 0277 takes away each write bit, so the new file counts as read-only even for root. 0200 and
    // 0400 take away only the owner's write or read bit, which does not hold root back.
    bool binds_root;
  } masks[] = {{0277, true}, {0200, false}, {0400, false}};
  for (const auto& row : masks) {
    SCOPED_TRACE(row.umask);
    if (root && !row.binds_root) continue;
    // The umask belongs to the whole process. It is put back right after the open, and the error
    // kept in a variable, so that no later file is made under it even when a check fails.
    const mode_t was = ::umask(row.umask);
    const int error = error_of([&] { console::open_append(c, 2, "NEW.RA"); });
    ::umask(was);
    EXPECT_EQ(error, 75);
    EXPECT_FALSE(testing::file_exists(dir / "NEW.RA"));
    // The error number 75 alone would not tell the user what to change, so the stored reason must
    // name the umask.
    EXPECT_NE(console::append_refusal(c).find("umask"), std::string::npos);
  }
}

// Appends "X" + CR LF-sized text to `before` and gives the file afterwards.
struct AppendCase {
  const char* label;
  std::string before;
  std::size_t start;  // where the new line must begin
};

// Only the last part of the file is searched for an end mark, and the first mark found there wins.
// Of the marks at 900 and 950 the one at 900 is taken; a lone mark at 100 lies before the part
// searched, so it counts as data and the text goes to the end, at 1000.
TEST_F(ChannelTest, AppendsAtTheFirstCtrlZOfTheTailOrAtTheEnd) {
  std::string marks(1000, 'm');
  marks[900] = marks[950] = '\x1A';
  std::string early(1000, 'e');
  early[100] = '\x1A';
  const AppendCase cases[] = {
      {"empty file", "", 0},
      {"Ctrl-Z at 900 and 950", marks, 900},
      {"Ctrl-Z only before the tail", early, 1000},
      {"one final Ctrl-Z", "abc\x1A", 3},
      {"short file, Ctrl-Z first",
       "\x1A"
       "abc",
       0},
  };
  // Eight bytes, so that with its CR LF each message is 10 bytes long; the sums below rely on
  // that.
  const std::string text = "12345678";
  for (const auto& row : cases) {
    SCOPED_TRACE(row.label);
    write_file(dir / "node.ra", row.before);
    host.bytes_read = 0;
    console::open_append(c, 2, "NODE.RA");
    console::write_text_line(c, 2, text);
    console::close_channel(c, 2);
    // However large the file, finding the place costs no more reading than the tail.
    EXPECT_LE(host.bytes_read, console::kAppendScanSize);

    std::string expected = row.before.substr(0, row.start) + text + "\r\n";
    // Writing over a mark does not shorten the file. With the mark at 900 the message takes bytes
    // 900 to 909, and 910 to 999 stay as they were, the second mark at 950 included. In "abc\x1A"
    // the message runs past the old end and nothing is left over.
    if (row.start + 10 < row.before.size()) expected += row.before.substr(row.start + 10);
    EXPECT_EQ(read_file(dir / "node.ra"), expected);
  }
}

// A file server appends only for a handle opened to append; over an end
// mark the handle must write where the mark is.
TEST_F(ChannelTest, OpensToAppendUnlessAnEndMarkIsOverwritten) {
  using platform::WriteMode;
  const struct {
    const char* label;
    // The file's content beforehand, or none where the file must not exist yet.
    std::optional<std::string> before;
    // The opens of an existing file, in order. The first, at_end, is enough when no mark is found;
    // a mark brings a second open that may write anywhere. A new file is created instead, so
    // nothing is recorded for it.
    std::vector<WriteMode> opens;
    std::string after;
  } cases[] = {
      {"no end mark", "old", {WriteMode::at_end}, "oldX\r\n"},
      {"an end mark", "old\x1A", {WriteMode::at_end, WriteMode::anywhere}, "oldX\r\n"},
      {"a new file", std::nullopt, {}, "X\r\n"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.label);
    std::filesystem::remove(dir / "NODE.RA");
    if (row.before) write_file(dir / "NODE.RA", *row.before);
    host.open_modes.clear();
    console::open_append(c, 2, "NODE.RA");
    console::write_text_line(c, 2, "X");
    console::close_channel(c, 2);
    EXPECT_EQ(host.open_modes, row.opens);
    EXPECT_EQ(read_file(dir / "NODE.RA"), row.after);
  }
}

TEST_F(ChannelTest, CreatesAMissingFileUnderItsUpperCaseName) {
  ::mkdir((dir / "nodes").c_str(), 0777);
  // The existing directory "nodes" is found in spite of the different case, while the new file
  // gets its name in upper case.
  console::open_append(c, 2, "Nodes\\node1.ra");
  console::write_text_line(c, 2, "X");
  // The channel is still open here: ending the program has to close it, or the queued line would
  // be lost.
  EXPECT_TRUE(t.runs_to_end([](console::Console& con) { console::end_program(con); }));
  EXPECT_EQ(read_file(dir / "nodes/NODE1.RA"), "X\r\n");
  EXPECT_EQ(std::filesystem::status(dir / "nodes/NODE1.RA").permissions() &
                std::filesystem::perms::owner_write,
            std::filesystem::perms::owner_write);
  EXPECT_TRUE(t.streams.output.empty());
}

TEST_F(ChannelTest, HandsTheWholeMessageToTheFileInOneWriteAtClose) {
  console::open_append(c, 2, "out.txt");
  console::write_text_line(c, 2, std::string(598, 'a'));
  console::write_text_line(c, 2, std::string(1, '\x1A') + std::string(1, '\0'));
  // The file exists from the open on, but stays empty even though more than a 512-byte buffer of
  // text is waiting. Until the close another program sees nothing of the message.
  EXPECT_EQ(read_file(dir / "OUT.TXT"), "");
  console::close_channel(c, 2);
  EXPECT_EQ(read_file(dir / "OUT.TXT"),
            std::string(598, 'a') + "\r\n\x1A" + std::string(1, '\0') + "\r\n");
  // One write for both lines: 598 + 2 bytes and 2 + 2 bytes make 604. The Ctrl-Z and the NUL are
  // written as they are; only reading gives them a meaning.
  EXPECT_EQ(host.write_sizes, (std::vector<std::size_t>{604}));
  EXPECT_EQ(host.calls(HostCall::sync), 1);
}

// A message that cannot be written whole must leave nothing behind: the old bytes come back, the
// end mark at byte 3 among them, and the file has its old length again.
TEST_F(ChannelTest, DiskFullPutsTheFileBackAndFreesTheChannel) {
  write_file(dir / "OUT.TXT", "old\x1A");
  host.fill_disk_at(700);
  console::open_append(c, 2, "out.txt");
  // 1202 bytes with the CR LF, more than a disk that fills at 700 can take.
  console::write_text_line(c, 2, std::string(1200, 'b'));
  EXPECT_EQ(error_of([&] { console::close_channel(c, 2); }), 61);
  // The channel is freed although its close failed, so the number can be used again.
  EXPECT_FALSE(c.channels.open.contains(2));
  EXPECT_EQ(read_file(dir / "OUT.TXT"), "old\x1A");
  // A note is meant for what could not be undone; here the put-back succeeded, so there is nothing
  // to tell.
  EXPECT_TRUE(c.after_notes.empty());
}

// Only a plain file with one name that its own name leads to is appended
// to: through a link (planted before the look or while vorna opens) the
// message could land in any file.
TEST_F(ChannelTest, RefusesANameThatIsNotAPlainFileWithOneName) {
  namespace fs = std::filesystem;
  // Stands for a file the message must not reach; its content is compared after each row.
  const std::string target = dir / "TARGET";
  const auto plant_link = [&] { fs::create_symlink(target, dir / "NODE.RA"); };
  const struct {
    const char* label;
    std::function<void()> arrange;
    // Rows that set up everything beforehand name a call here with a hook that does nothing.
    HostCall during;  // the call before which `meanwhile` runs
    // Plays the other program at a moment between two steps of the open. It shows that one look
    // before opening is not enough: the name and the number of links must be looked at again once
    // the lock is held.
    std::function<void()> meanwhile;
    const char* why;
  } cases[] = {
      {"a link to a file", plant_link, HostCall::size, [] {}, "a symbolic link"},
      {"a link to /dev/null", [&] { fs::create_symlink("/dev/null", dir / "NODE.RA"); },
       HostCall::size, [] {}, "a symbolic link"},
      {"a link to nowhere", [&] { fs::create_symlink(dir / "NOWHERE", dir / "NODE.RA"); },
       HostCall::size, [] {}, "a symbolic link"},
      {"a second hard link", [&] { fs::create_hard_link(target, dir / "NODE.RA"); }, HostCall::size,
       [] {}, "a file with 2 names (hard links)"},
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo((dir / "NODE.RA").c_str(), 0644), 0); }, HostCall::size,
       [] {}, "a FIFO"},
      {"a directory", [&] { fs::create_directory(dir / "NODE.RA"); }, HostCall::size, [] {},
       "a directory"},
      {"a link planted before the creation", [] {}, HostCall::create, plant_link,
       "a symbolic link"},
      {"a hard link made while vorna waits for the lock",
       [&] { write_file(dir / "NODE.RA", "old"); }, HostCall::lock,
       [&] { fs::create_hard_link(dir / "NODE.RA", target + "2"); },
       "a file with 2 names (hard links)"},
      {"the name turned into a link while vorna waits for the lock",
       [&] { write_file(dir / "NODE.RA", "old"); }, HostCall::lock,
       [&] {
         // The handle already open still leads to the old plain file, so checking the handle alone
         // would notice nothing; only the name has changed.
         fs::remove(dir / "NODE.RA");
         fs::create_symlink(target, dir / "NODE.RA");
       },
       "a symbolic link"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.label);
    // Clears what the previous row left. Removing a link takes away the link and not the file it
    // leads to.
    for (const char* name : {"NODE.RA", "TARGET", "TARGET2", "NOWHERE"}) fs::remove(dir / name);
    write_file(target, "secret");
    c.after_notes.clear();
    row.arrange();
    host.before(row.during, row.meanwhile);
    EXPECT_EQ(error_of([&] { console::open_append(c, 2, "NODE.RA"); }), 75);
    // A refusal may come before the hooked call is reached. The empty hook replaces one that is
    // still waiting, which would otherwise go off in a later row.
    host.before(row.during, [] {});
    EXPECT_TRUE(c.channels.open.empty());
    EXPECT_EQ(read_file(target), "secret");
    // Following the dangling link to create a file would have made this one.
    EXPECT_FALSE(fs::exists(dir / "NOWHERE"));
    EXPECT_EQ(console::append_refusal(c), std::string(row.why) +
                                              "; vorna appends only to a plain file with one "
                                              "name, never through a link");
    EXPECT_TRUE(c.after_notes.empty());
  }
}

// The node directory itself may be a link: the sysop chose it in vorna.cfg.
TEST_F(ChannelTest, ANodeDirectoryThatIsALinkIsFollowed) {
  std::filesystem::create_directory(dir / "real");
  std::filesystem::create_directory_symlink(dir / "real", dir / "nodes");
  // Only the last part of the path must be a plain file with one name; the directories before it
  // may be links.
  console::open_append(c, 2, "nodes\\NODE.RA");
  console::write_text_line(c, 2, "X");
  console::close_channel(c, 2);
  EXPECT_EQ(read_file(dir / "real/NODE.RA"), "X\r\n");
}

// Another program's lock on the node file, on its own open file description.
struct HeldLock {
  // `record_lock` chooses between the two kinds of lock. On Linux they do not see each other on a
  // local file, so a sender has to respect both, and the tests try each on its own.
  HeldLock(const std::string& path, bool record_lock)
      : fd(::open(path.c_str(), O_RDWR)), record(record_lock) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    taken = record ? fcntl(fd, F_OFD_SETLK, &lock) == 0 : ::flock(fd, LOCK_EX) == 0;
  }
  // Both kinds belong to the open file description, so closing its only descriptor gives up the
  // lock.
  ~HeldLock() { ::close(fd); }
  int fd;
  bool record;
  // Whether the lock was obtained; a test must check it first, or it would prove nothing about
  // waiting.
  bool taken;
};

TEST_F(ChannelTest, WaitsForAnotherSendersLockThenAppendsBehindItsMessage) {
  // A wait far longer than the holder's, so the hand-over is what is tested.
  platform::PosixFileHost patient(dir.path(),
                                  {std::chrono::seconds(30), testing::kTestWaits.device});
  testing::TestConsole waiter(patient);
  for (bool record : {true, false}) {
    SCOPED_TRACE(record ? "fcntl" : "flock");
    write_file(dir / "NODE.RA", "old\x1A");
    // Held by pointer so that the other thread can let go of the lock by destroying it.
    auto held = std::make_unique<HeldLock>(dir / "NODE.RA", record);
    ASSERT_TRUE(held->taken);
    // The holder appends its own message, then lets go after a moment.
    std::thread holder([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      // Written at byte 3, over the end mark of "old\x1A", as a proper sender would do.
      ASSERT_EQ(::pwrite(held->fd, "theirs", 6, 3), 6);
      held.reset();
    });
    // Returns only once the holder has let go. The place to write must be found after that: a
    // place found before the wait would be byte 3, and "ours" would overwrite "theirs".
    console::open_append(waiter.console, 2, "NODE.RA");
    holder.join();
    console::write_text_line(waiter.console, 2, "ours");
    console::close_channel(waiter.console, 2);
    EXPECT_EQ(read_file(dir / "NODE.RA"), "oldtheirsours\r\n");
  }
  // One that never lets go: refused after the bounded wait.
  write_file(dir / "NODE.RA", "old");
  HeldLock forever(dir / "NODE.RA", false);
  // Uses the scene's own console, whose host gives up sooner than the patient one above.
  EXPECT_EQ(error_of([&] { console::open_append(c, 2, "NODE.RA"); }), 70);
  EXPECT_EQ(read_file(dir / "NODE.RA"), "old");
}

// The BBS moves the node file aside and starts a new one.
void move_aside(const testing::TempDir& dir) {
  std::filesystem::rename(dir / "NODE.RA", dir / "NODE.OLD");
  write_file(dir / "NODE.RA", "new file");
}

TEST_F(ChannelTest, AFileMovedAsideBeforeTheLockIsLeftToItsNewName) {
  write_file(dir / "NODE.RA", "old");
  // Runs when the file is already open but not yet locked. The lock is then obtained on the moved
  // file, so the open has to notice that the name leads elsewhere and start again with the new
  // file.
  host.before(HostCall::lock, [&] { move_aside(dir); });
  console::open_append(c, 2, "NODE.RA");
  console::write_text_line(c, 2, "X");
  console::close_channel(c, 2);
  EXPECT_EQ(read_file(dir / "NODE.OLD"), "old");
  EXPECT_EQ(read_file(dir / "NODE.RA"), "new fileX\r\n");
}

// In the first row "X" CR LF replaces bytes 3 to 5 of "old\x1A" "end", that is the mark, 'e' and
// 'n'. The put-back must restore those three through the handle, in what is by then NODE.OLD, and
// leave the new NODE.RA alone.
TEST_F(ChannelTest, PutBackGoesToTheFileWrittenNotToTheNameAndKeepsOthersBytes) {
  const struct {
    const char* label;
    std::string before;  // "" for a file the open creates
    std::function<void()> meanwhile;
    std::string node_ra, node_old;
    // Whether a note must be left. In the last row the message cannot be cut away, since "theirs"
    // begins right behind it at byte 6, so it stays and the user is told.
    bool noted;
  } cases[] = {
      {"moved aside",
       "old\x1A"
       "end",
       [&] { move_aside(dir); }, "new file",
       "old\x1A"
       "end",
       false},
      {"created, then moved aside", "", [&] { move_aside(dir); }, "new file", "", false},
      {"another program appended", "old",
       [&] {
         int fd = ::open((dir / "NODE.RA").c_str(), O_WRONLY | O_APPEND);
         ASSERT_EQ(::write(fd, "theirs", 6), 6);
         ::close(fd);
       },
       "oldX\r\ntheirs", "", true},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.label);
    std::filesystem::remove(dir / "NODE.RA");
    std::filesystem::remove(dir / "NODE.OLD");
    c.after_notes.clear();
    if (!row.before.empty()) write_file(dir / "NODE.RA", row.before);
    console::open_append(c, 2, "NODE.RA");
    console::write_text_line(c, 2, "X");
    // The message is already in the file when the commit is reached. The hook runs first and the
    // same call then fails, so the put-back meets a file that has just been changed.
    host.before(HostCall::sync, row.meanwhile);
    host.fail(HostCall::sync, HostStatus::device_error, host.calls(HostCall::sync) + 1);
    EXPECT_EQ(error_of([&] { console::close_channel(c, 2); }), 57);
    EXPECT_EQ(read_file(dir / "NODE.RA"), row.node_ra);
    // A file made for the message may be gone altogether after the put-back; if it is still there
    // it must be empty.
    if (testing::file_exists(dir / "NODE.OLD")) {
      EXPECT_EQ(read_file(dir / "NODE.OLD"), row.node_old);
    }
    EXPECT_EQ(c.after_notes.size(), row.noted ? 1u : 0u);
  }
  // The notes are cleared for each row, so this is the note of the last one, the only row that
  // leaves any.
  EXPECT_EQ(c.after_notes.at(0),
            "NODE.RA could not be put back after the failure (another program wrote behind it): "
            "it still holds 3 bytes of the unsent message from byte 3");
}

// The BBS removes the node file, or renames another over it, while the
// message is written: the message goes again to what the name leads to.
TEST_F(ChannelTest, AMessageWhoseFileWasRemovedOrReplacedIsSentToTheNameAgain) {
  const std::string node = dir / "NODE.RA";
  const auto remove = [node] { std::filesystem::remove(node); };
  // Unlike moving the file aside, this leaves the old file without a name: what was written to it
  // can be reached only through handles still open.
  const auto replace = [&] {
    write_file(dir / "NEW.RA", "new\r\n");
    std::filesystem::rename(dir / "NEW.RA", node);
  };
  const struct {
    const char* label;
    std::function<void()> meanwhile;
    // Whether the hook does the same again before each commit, so that no send can succeed.
    bool every_time;
    int error;
    std::optional<std::string> node_ra, node_old;
  } cases[] = {
      {"removed", remove, false, 0, "X\r\n", {}},
      {"replaced by a rename", replace, false, 0, "new\r\nX\r\n", {}},
      {"moved aside", [&] { move_aside(dir); }, false, 0, "new fileX\r\n", "old\x1A"},
      {"removed at every send", remove, true, 70, {}, {}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.label);
    std::filesystem::remove(dir / "NODE.OLD");
    write_file(node, "old\x1A");
    console::open_append(c, 2, "NODE.RA");
    console::write_text_line(c, 2, "X");
    // A hook runs once, so to act on each send it has to arm itself again. That is why it is a
    // named std::function: the lambda must be able to refer to itself.
    std::function<void()> act = [&] {
      row.meanwhile();
      if (row.every_time) host.before(HostCall::sync, act);
    };
    host.before(HostCall::sync, act);
    EXPECT_EQ(error_of([&] { console::close_channel(c, 2); }), row.error);
    // In the last row the hook has armed itself once more and still refers to this round's
    // variables, so it is replaced before they go out of scope.
    host.before(HostCall::sync, [] {});
    EXPECT_EQ(testing::file_exists(node) ? std::optional(read_file(node)) : std::nullopt,
              row.node_ra);
    const std::string old = dir / "NODE.OLD";
    // The moved file must be back at "old\x1A". Otherwise the message would stand in both files
    // after being sent again.
    EXPECT_EQ(testing::file_exists(old) ? std::optional(read_file(old)) : std::nullopt,
              row.node_old);
    EXPECT_TRUE(c.after_notes.empty());
  }
  // The sends are bounded: after three in vain the close gives up with 70 and keeps this reason.
  EXPECT_EQ(console::append_refusal(c),
            "another program removed or replaced the file each of 3 times the message was "
            "written to it");
}

// A program that takes no lock writes between our open and our close.
TEST_F(ChannelTest, WhatAnUnlockedWriterDidMeanwhileIsAppendedBehind) {
  const struct {
    const char* label;
    int flags;
    const char* bytes;
    const char* after;
  } cases[] = {
      {"appended", O_WRONLY | O_APPEND, "theirs\x1A", "oldtheirsX\r\n"},
      {"emptied", O_WRONLY | O_TRUNC, "", "X\r\n"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.label);
    write_file(dir / "NODE.RA", "old");
    console::open_append(c, 2, "NODE.RA");
    console::write_text_line(c, 2, "X");
    int fd = ::open((dir / "NODE.RA").c_str(), row.flags);
    ASSERT_EQ(::write(fd, row.bytes, std::strlen(row.bytes)), ssize_t(std::strlen(row.bytes)));
    ::close(fd);
    console::close_channel(c, 2);
    EXPECT_EQ(read_file(dir / "NODE.RA"), row.after);
  }
}

// Bytes an unlocked writer appends at the very moment of our write: ours
// go behind them, and a put-back takes out ours alone.
TEST_F(ChannelTest, AnUnlockedWriteJustBeforeOursIsKeptAndSoOnAPutBack) {
  for (bool commit_fails : {false, true}) {
    SCOPED_TRACE(commit_fails ? "commit fails" : "sent");
    write_file(dir / "NODE.RA", "old");
    console::open_append(c, 2, "NODE.RA");
    console::write_text_line(c, 2, "X");
    // Later than in the test above: the place has been looked up by now, and the file grows just
    // before the write itself. The message then lands at byte 9 instead of 3, and a put-back must
    // cut at 9, where it really went, to spare "theirs".
    host.before(HostCall::append, [&] {
      int fd = ::open((dir / "NODE.RA").c_str(), O_WRONLY | O_APPEND);
      ASSERT_EQ(::write(fd, "theirs", 6), 6);
      ::close(fd);
    });
    if (commit_fails)
      host.fail(HostCall::sync, HostStatus::device_error, host.calls(HostCall::sync) + 1);
    EXPECT_EQ(error_of([&] { console::close_channel(c, 2); }), commit_fails ? 57 : 0);
    EXPECT_EQ(read_file(dir / "NODE.RA"), commit_fails ? "oldtheirs" : "oldtheirsX\r\n");
  }
}

// A file made for a message whose commit failed goes again, whichever
// step of taking the message back out fails too.
TEST_F(ChannelTest, AFileMadeForAFailedMessageIsRemovedWhateverStepFails) {
  const struct {
    const char* label;
    // Cutting the file and removing it are separate steps, and one may fail without the other
    // being skipped. If only the cut fails the removal still clears everything away, so no note is
    // due; if the removal fails, the note depends on whether the file could at least be emptied.
    std::vector<HostCall> failing;  // besides the commit
    // What the file holds afterwards, or none where it must be gone. An empty string is a file
    // left behind with no bytes.
    std::optional<std::string> left;
    std::string note;
  } cases[] = {
      {"the commit", {}, std::nullopt, ""},
      {"the cut to no length", {HostCall::truncate}, std::nullopt, ""},
      {"the removal",
       {HostCall::remove},
       "",
       "NODE.RA was made for the unsent message and is left behind, empty"},
      {"the removal and the put-back's commit",
       {HostCall::remove, HostCall::sync},
       "",
       "NODE.RA was made for the unsent message and is left behind, emptied but not committed to "
       "disk"},
      {"the cut and the removal",
       {HostCall::truncate, HostCall::remove},
       "X\r\n",
       "NODE.RA was made for the unsent message and is left behind: it still holds 3 bytes of the "
       "unsent message"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.label);
    std::filesystem::remove(dir / "NODE.RA");
    c.after_notes.clear();
    console::open_append(c, 2, "NODE.RA");
    console::write_text_line(c, 2, "X");
    // The commit's sync, and the put-back's too when the row says so.
    const auto syncs = 1 + std::count(row.failing.begin(), row.failing.end(), HostCall::sync);
    host.fail(HostCall::sync, HostStatus::device_error, host.calls(HostCall::sync) + 1,
              static_cast<int>(syncs));
    // Sync is left out here because its failures are already armed above.
    for (HostCall call : row.failing)
      if (call != HostCall::sync) host.fail(call, HostStatus::device_error, host.calls(call) + 1);
    EXPECT_EQ(error_of([&] { console::close_channel(c, 2); }), 57);
    EXPECT_EQ(testing::file_exists(dir / "NODE.RA") ? std::optional(read_file(dir / "NODE.RA"))
                                                    : std::nullopt,
              row.left);
    EXPECT_EQ(c.after_notes,
              row.note.empty() ? std::vector<std::string>{} : std::vector<std::string>{row.note});
  }
}

// Another sender locked the file we had just made and wrote first: a
// failure of ours must not remove it with their message.
TEST_F(ChannelTest, AFileWeMadeButAnotherWroteFirstIsNotRemoved) {
  // Runs between the creation and the lock. Having created the file is therefore no proof that it
  // is still ours; what it holds once the lock is taken decides.
  host.before(HostCall::lock, [&] { write_file(dir / "NODE.RA", "theirs"); });
  console::open_append(c, 2, "NODE.RA");
  console::write_text_line(c, 2, "X");
  // The write itself fails, so nothing of ours is in the file and taking the message back must
  // neither cut nor remove anything.
  host.fail(HostCall::append, HostStatus::device_error, host.calls(HostCall::append) + 1);
  EXPECT_EQ(error_of([&] { console::close_channel(c, 2); }), 57);
  EXPECT_EQ(read_file(dir / "NODE.RA"), "theirs");
}

// A FIFO is a device: read as the stream it is, never waited on for ever.
TEST_F(ChannelTest, ReadsAFifoAsTheDeviceItIs) {
  ASSERT_EQ(::mkfifo((dir / "fed").c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo((dir / "idle").c_str(), 0644), 0);
  // Opened for reading and writing, which on Linux does not wait for the other end to appear.
  int writer = ::open((dir / "fed").c_str(), O_RDWR);
  console::open_input(c, 1, "fed");
  // The eight bytes stay in the pipe after the writer closes, as the channel already has it open.
  // Both lines can still be read, and the closed writer then gives the end of the data.
  ASSERT_EQ(::write(writer, "AB\r\nCD\r\n", 8), 8);
  ::close(writer);
  EXPECT_EQ(console::read_text_line(c, 1), "AB");
  EXPECT_EQ(console::read_text_line(c, 1), "CD");
  EXPECT_TRUE(console::at_end(c, 1));
  console::open_input(c, 3, "idle");  // no writer ever comes
  // No data and no end ever come, so the wait must run out by itself, with error 24.
  EXPECT_EQ(error_of([&] { console::at_end(c, 3); }), 24);
  console::close_all_channels(c);
}

TEST_F(ChannelTest, MapsWriteReadAndCommitFailures) {
  write_file(dir / "in.txt", "abc");
  const struct {
    const char* label;
    HostCall call;
    HostStatus status;
    int error;
  } cases[] = {
      {"write refused", HostCall::append, HostStatus::access_denied, 75},
      {"write locked", HostCall::append, HostStatus::lock_violation, 70},
      {"write device", HostCall::append, HostStatus::device_error, 57},
      {"commit device", HostCall::sync, HostStatus::device_error, 57},
      {"commit full", HostCall::sync, HostStatus::disk_full, 61},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.label);
    console::open_append(c, 2, "out.txt");
    console::write_text_line(c, 2, "X");
    // Armed after the open and the queued line, so the failure strikes in the close, where the
    // message is written and committed.
    host.fail(row.call, row.status, host.calls(row.call) + 1);
    EXPECT_EQ(error_of([&] { console::close_channel(c, 2); }), row.error);
    EXPECT_TRUE(c.channels.open.empty());
  }
  // The same for input: the open has gone through, and the failing read is the one made to answer
  // the question about the end.
  for (auto [status, error] : {std::pair{HostStatus::device_error, 57},
                               {HostStatus::lock_violation, 70},
                               {HostStatus::other, 75}}) {
    console::open_input(c, 1, "in.txt");
    host.fail(HostCall::read_at, status, host.calls(HostCall::read_at) + 1);
    EXPECT_EQ(error_of([&] { console::at_end(c, 1); }), error);
    console::close_channel(c, 1);
  }
}

TEST_F(ChannelTest, ClosesEveryChannelThenReportsTheFirstFailure) {
  console::open_append(c, 2, "a.txt");
  console::open_append(c, 3, "b.txt");
  console::write_text_line(c, 2, "A");
  console::write_text_line(c, 3, "B");
  // Strikes the first append only, that of channel 2. Channel 3 must still be written, and the
  // error is raised only after that.
  host.fail(HostCall::append, HostStatus::device_error);
  EXPECT_EQ(error_of([&] { console::close_all_channels(c); }), 57);
  EXPECT_EQ(read_file(dir / "B.TXT"), "B\r\n");
}

// A working directory deeper than the host's path limit: the files in it
// are found and made all the same.
TEST(DeepWorkingDirectory, FilesBelowItAreReadAndAppended) {
  testing::TempDir dir;
  const std::string level(200, 'd');
  std::vector<int> levels{::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY)};
  // The list also counts the temporary directory, hence the extra level in the bound. With a limit
  // of 4096 the loop stops at 22 entries: 21 levels of 200 letters, 4200 in all without the
  // slashes. Each level is made relative to the handle of the one above, as a full path would be
  // refused.
  while (levels.size() * level.size() <= PATH_MAX + level.size()) {
    ASSERT_EQ(::mkdirat(levels.back(), level.c_str(), 0755), 0);
    levels.push_back(::openat(levels.back(), level.c_str(), O_RDONLY | O_DIRECTORY));
    ASSERT_GE(levels.back(), 0);
  }
  const int deep = levels.back();
  int cfg = ::openat(deep, "vorna.cfg", O_WRONLY | O_CREAT, 0644);
  ASSERT_EQ(::write(cfg, "NODES\r\nN\r\n", 10), 10);
  ::close(cfg);

  // A handle on the old working directory, to get back to it later; it belongs to the whole
  // process, and the tests that follow expect it unchanged.
  const int before = ::open(".", O_RDONLY | O_DIRECTORY);
  ASSERT_EQ(::fchdir(deep), 0);
  {
    // Built after the change of directory and given no path, so it works from the deep directory.
    // The block ends host and console before the directory is left again.
    platform::PosixFileHost host(testing::kTestWaits);
    testing::TestConsole t(host);
    ASSERT_TRUE(host.current_directory().has_value());
    console::open_input(t.console, 1, "vorna.cfg");
    EXPECT_EQ(console::read_text_line(t.console, 1), "NODES");
    console::open_append(t.console, 2, "node1.ra");
    console::write_text_line(t.console, 2, "X");
    console::close_all_channels(t.console);
  }
  ASSERT_EQ(::fchdir(before), 0);
  ::close(before);

  // Zeroed, so that the three bytes read are followed by a NUL and can be taken as a string.
  char made[8] = {};
  int node = ::openat(deep, "NODE1.RA", O_RDONLY);
  EXPECT_EQ(::read(node, made, sizeof made), 3);
  EXPECT_EQ(std::string(made), "X\r\n");
  ::close(node);
  // Taken down level by level: the whole path is too long to name.
  ::unlinkat(deep, "vorna.cfg", 0);
  ::unlinkat(deep, "NODE1.RA", 0);
  // From the deepest level up, since a directory must be empty to be removed; each is removed by
  // its name within its parent. Entry 0 is the temporary directory itself and is only closed here.
  for (std::size_t i = levels.size() - 1; i > 0; --i) {
    ::close(levels[i]);
    ::unlinkat(levels[i - 1], level.c_str(), AT_REMOVEDIR);
  }
  ::close(levels[0]);
}

}  // namespace
}  // namespace vorna
