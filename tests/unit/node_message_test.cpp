#include "nodemsg/node_message.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <new>

#include "console/text_channel.h"
#include "support/file_scene.h"
#include "support/node_message_bytes.h"

namespace vorna {
namespace {

using platform::HostStatus;
using testing::FileScene;
using testing::HostCall;
using testing::node_message;
using testing::read_file;
using testing::write_file;

// Slot numbers start at 1, hence the subtraction. Slots not named stay empty, which lets a case
// leave a gap, such as slots 1 and 3.
nodemsg::MessageLines lines_of(std::initializer_list<std::pair<int, std::string>> slots) {
  nodemsg::MessageLines lines;
  for (const auto& [slot, text] : slots) lines.slots[static_cast<std::size_t>(slot - 1)] = text;
  return lines;
}

// Runs the writer to its end; the fatal-error report, if any, is in output.
void write_to_node(FileScene& s, const nodemsg::Settings& settings,
                   const nodemsg::MessageLines& lines, int node) {
  s.t.run_to_end(
      [&](console::Console& c) { nodemsg::write_node_message(c, settings, lines, node); });
}

// The lengths the BBS side counts on, independent of how the expected
// bytes are put together: 236 bytes of frame, every line and its CR LF,
// and the pause code line.
TEST(NodeMessage, IsTheFrameAndEveryLineLong) {
  struct Case {
    const char* label;
    nodemsg::Settings settings;
    nodemsg::MessageLines lines;
    std::string vorna_dat;  // written when not empty
    std::size_t size;
  };
  const Case cases[] = {
      {"no lines", {"nodes", ""}, {}, "", 236},
      {"one line of 5 bytes", {"nodes", ""}, lines_of({{1, "Hello"}}), "", 243},
      {"two lines and a pause code",
       {"nodes", "y"},
       lines_of({{1, "Hello"}, {3, "World"}}),
       "\x01\r\n",
       236 + 7 + 7 + 3},
      {"an empty pause code", {"nodes", "Y"}, {}, " \r\n", 236 + 2},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.label);
    FileScene s;
    ::mkdir((s.dir / "nodes").c_str(), 0777);
    if (!row.vorna_dat.empty()) write_file(s.dir / "VORNA.DAT", row.vorna_dat);
    write_to_node(s, row.settings, row.lines, 1);
    EXPECT_EQ(read_file(s.dir / "nodes/NODE1.RA").size(), row.size);
  }
}

TEST(NodeMessage, NamesTheNodeFileBehindTheDirectory) {
  // A backslash is put in even when the directory is empty or already ends in one. The doubled
  // form still has to open the right file, which the trailing backslash case below checks.
  EXPECT_EQ(nodemsg::node_file_name({"C:\\RA", ""}, 1), "C:\\RA\\NODE1.RA");
  EXPECT_EQ(nodemsg::node_file_name({"C:\\RA\\", ""}, 3), "C:\\RA\\\\NODE3.RA");
  EXPECT_EQ(nodemsg::node_file_name({"", ""}, 2), "\\NODE2.RA");
}

struct WriteCase {
  const char* label;
  nodemsg::Settings settings;
  nodemsg::MessageLines lines;
  int node;
  std::string vorna_dat;  // written when not empty
  std::string before;     // the node file beforehand; none when empty
  std::string after;
};

TEST(NodeMessage, AppendsTheFramedMessage) {
  const std::string spaces = "   ";
  const WriteCase cases[] = {
      {"one line of 5 bytes",
       {"nodes", ""},
       lines_of({{1, "Hello"}}),
       1,
       "",
       "",
       node_message({"Hello"})},
      {"no lines", {"nodes", "n"}, {}, 2, "", "", node_message({})},
      {"slots in order, spaces kept",
       {"nodes", ""},
       lines_of({{1, "one"}, {2, spaces}, {3, std::string(300, 'L')}}),
       3,
       "",
       "",
       node_message({"one", spaces, std::string(300, 'L')})},
      {"pause code",
       {"nodes", "y"},
       lines_of({{1, "Hi"}}),
       1,
       "\x01rest\r\nmore\r\n",
       "",
       node_message({"Hi"}) + "\x01\r\n"},
      {"pause code Y, space in VORNA.DAT",
       {"nodes", "Y"},
       {},
       1,
       " \x01\r\n",
       "",
       node_message({}) + "\r\n"},
      {"trailing backslash on the directory",
       {"nodes\\", ""},
       lines_of({{1, "x"}}),
       2,
       "",
       "",
       node_message({"x"})},
      {"directory in another case",
       {"NODES", ""},
       lines_of({{1, "x"}}),
       1,
       "",
       "",
       node_message({"x"})},
      {"behind an existing message",
       {"nodes", ""},
       lines_of({{1, "B"}}),
       1,
       "",
       node_message({"A"}),
       node_message({"A"}) + node_message({"B"})},
      {"over a final Ctrl-Z", {"nodes", ""}, {}, 1, "", "old\x1A", "old" + node_message({})},
      // A typed Ctrl-Z would end the file for the BBS and, this close to
      // the end, become the next run's append position over the trailer.
      {"typed Ctrl-Z left out",
       {"nodes", ""},
       lines_of({{1, "B\x1A"}, {2, "\x1A"}}),
       1,
       "",
       node_message({"A"}),
       node_message({"A"}) + node_message({"B", ""})},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.label);
    FileScene s;
    ::mkdir((s.dir / "nodes").c_str(), 0777);
    const std::string node_file = s.dir / ("nodes/NODE" + std::to_string(row.node) + ".RA");
    if (!row.vorna_dat.empty()) write_file(s.dir / "VORNA.DAT", row.vorna_dat);
    if (!row.before.empty()) write_file(node_file, row.before);
    write_to_node(s, row.settings, row.lines, row.node);
    EXPECT_EQ(read_file(node_file), row.after);
    EXPECT_TRUE(s.t.streams.output.empty()) << s.t.streams.output;
    EXPECT_TRUE(s.c.channels.open.empty());
  }
}

TEST(NodeMessage, NoPauseMeansVornaDatIsNeverOpened) {
  for (const char* flag : {"", "n", "N"}) {
    FileScene s;
    ::mkdir((s.dir / "nodes").c_str(), 0777);
    write_to_node(s, {"nodes", flag}, {}, 1);
    EXPECT_EQ(s.host.calls(HostCall::open_read), 0) << flag;
    EXPECT_EQ(read_file(s.dir / "nodes/NODE1.RA"), node_message({}));
  }
}

// Each failure ends in the report with its number and leaves the node file
// exactly as it was.
struct FailureCase {
  const char* label;
  std::string node_dir;
  std::string pause_flag;
  std::function<void(FileScene&)> arrange;
  std::string report;
  std::string note = {};  // the line for stderr when the file could not be put back
};

TEST(NodeMessage, AFailureLeavesTheNodeFileAsItWas) {
  std::string before(300, 'p');
  before +=
      "\x1A"
      "zz";  // the message starts at the Ctrl-Z and overwrites "zz"
  auto vorna_dat = [](const std::string& bytes) {
    return [bytes](FileScene& s) { write_file(s.dir / "VORNA.DAT", bytes); };
  };
  auto host_fails = [](HostCall call, HostStatus status, int nth = 1) {
    return [=](FileScene& s) {
      write_file(s.dir / "VORNA.DAT", "\x01\r\n");
      s.host.fail(call, status, nth);
    };
  };
  const FailureCase cases[] = {
      {"missing directory", "nope", "", [](FileScene&) {}, "Path not found"},
      {"read-only node file", "nodes", "",
       host_fails(HostCall::open_read_write, HostStatus::access_denied), "Path/File access error"},
      {"bad byte in the name", "no+des", "", [](FileScene&) {}, "Bad file name"},
      {"VORNA.DAT missing", "nodes", "y", [](FileScene&) {}, "File not found"},
      {"VORNA.DAT empty", "nodes", "y", vorna_dat(""), "Input past end of file"},
      {"VORNA.DAT starts with Ctrl-Z", "nodes", "Y", vorna_dat("\x1A\x01\r\n"),
       "Input past end of file"},
      {"disk fills in the first block", "nodes", "y",
       [](FileScene& s) {
         write_file(s.dir / "VORNA.DAT", "\x01\r\n");
         s.host.fill_disk_at(400);
       },
       "Disk full"},
      {"device error on every write", "nodes", "",
       [](FileScene& s) { s.host.fail(HostCall::write_at, HostStatus::device_error, 1, 99); },
       "Device I/O error"},
      {"commit fails at the end", "nodes", "y",
       host_fails(HostCall::sync, HostStatus::device_error), "Device I/O error"},
      {"old end cannot be written back", "nodes", "",
       [](FileScene& s) {
         s.host.fail(HostCall::sync, HostStatus::device_error);
         s.host.fail(HostCall::write_at, HostStatus::device_error, 2, 99);
       },
       "Device I/O error",
       "nodes/NODE1.RA could not be put back after the failure (its old end could not be "
       "written back): it still holds 645 bytes of the unsent message from byte 300"},
      {"length cannot be set back", "nodes", "",
       [](FileScene& s) {
         s.host.fail(HostCall::sync, HostStatus::device_error);
         s.host.fail(HostCall::truncate, HostStatus::device_error);
       },
       "Device I/O error",
       // The old end is back: what is still ours starts behind it.
       "nodes/NODE1.RA could not be put back after the failure (its length could not be set "
       "back): it still holds 642 bytes of the unsent message from byte 303"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.label);
    FileScene s;
    ::mkdir((s.dir / "nodes").c_str(), 0777);
    const std::string node_file = s.dir / "nodes/NODE1.RA";
    write_file(node_file, before);
    row.arrange(s);
    // Long enough for a full block to reach the file before the rest.
    const auto lines = lines_of({{1, "Hello"}, {2, std::string(400, 'L')}});
    write_to_node(s, {row.node_dir, row.pause_flag}, lines, 1);
    EXPECT_TRUE(s.t.streams.output.starts_with("\r\n" + row.report + " in line No line"))
        << s.t.streams.output;
    EXPECT_EQ(read_file(node_file) == before, row.note.empty());
    EXPECT_EQ(s.c.after_notes,
              row.note.empty() ? std::vector<std::string>{} : std::vector<std::string>{row.note});
    EXPECT_TRUE(s.c.channels.open.empty());
  }
}

TEST(NodeMessage, AFailureRemovesANodeFileItCreated) {
  FileScene s;
  ::mkdir((s.dir / "nodes").c_str(), 0777);
  s.host.fail(HostCall::append, HostStatus::device_error);
  write_to_node(s, {"nodes", ""}, {}, 1);
  EXPECT_TRUE(s.t.streams.output.starts_with("\r\nDevice I/O error"));
  EXPECT_FALSE(testing::file_exists(s.dir / "nodes/NODE1.RA"));
}

// Not only the program's own errors: anything that escapes once the node
// file is open (here a failed allocation) puts it back as well.
TEST(NodeMessage, AnyFailureAfterTheOpenPutsTheFileBack) {
  FileScene s;
  ::mkdir((s.dir / "nodes").c_str(), 0777);
  // The exception comes from inside the first write, when the node file has already been created
  // and its channel is open.
  s.host.before(HostCall::append, [] { throw std::bad_alloc(); });
  // The writer is called directly, without run_to_end, so the removed file and the closed channel
  // are its own work and not that of the program's end.
  EXPECT_THROW(nodemsg::write_node_message(s.c, {"nodes", ""}, lines_of({{1, "Hi"}}), 1),
               std::bad_alloc);
  EXPECT_FALSE(testing::file_exists(s.dir / "nodes/NODE1.RA"));
  EXPECT_TRUE(s.c.channels.open.empty());
}

TEST(NodeMessage, ADirectoryOfTheNodeFileNameIsRefused) {
  FileScene s;
  ::mkdir((s.dir / "nodes").c_str(), 0777);
  ::mkdir((s.dir / "nodes/NODE1.RA").c_str(), 0777);
  write_to_node(s, {"nodes", ""}, {}, 1);
  EXPECT_TRUE(s.t.streams.output.starts_with("\r\nPath/File access error in line"));
  EXPECT_TRUE(std::filesystem::is_directory(s.dir / "nodes/NODE1.RA"));
}

// Once the message is committed a failing close cannot take it out again:
// the run is a send, and stderr says so, so the sysop does not send it twice.
TEST(NodeMessage, ACloseThatFailsAfterTheCommitIsASend) {
  FileScene s;
  ::mkdir((s.dir / "nodes").c_str(), 0777);
  s.host.fail(HostCall::close, HostStatus::device_error);
  const auto lines = lines_of({{1, "Hello"}});
  write_to_node(s, {"nodes", ""}, lines, 1);
  EXPECT_EQ(s.t.streams.output, "");
  EXPECT_EQ(read_file(s.dir / "nodes/NODE1.RA"), node_message({"Hello"}));
  EXPECT_EQ(s.c.after_notes,
            std::vector<std::string>{"nodes/NODE1.RA holds the whole message, committed to disk; "
                                     "only closing the file failed after that, so it was sent "
                                     "and must not be sent again"});
}

}  // namespace
}  // namespace vorna
