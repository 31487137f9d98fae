/*
 * Checks how the two settings lines are read, trimmed and refused, and what the user gets to see
 * of a refusal. Each test builds a fresh FileScene, sets up its settings file or a host failure,
 * and only then calls load_settings or the whole run_program. A refusal shows in the return value
 * and as a line in after_notes that names the cause; the tests at the end look at cells, colours
 * and closed channels instead.
 */
#include "flow/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "console/text_channel.h"
#include "flow/run_program.h"
#include "support/file_scene.h"

namespace vorna {
namespace {

using platform::HostStatus;
using testing::FileScene;
using testing::HostCall;

// 48 characters, two spaces and 25 more make 75, the length that the colour and substr checks
// below count on.
const std::string kErrorText =
    "'VORNA.CFG' NOT FOUND OR INCORRECTLY CONFIGURED!  Don't you read Doc Files?";

// One settings file and what load_settings must make of it; the two expected strings count only
// when `read` is true.
struct SettingsCase {
  const char* label;
  std::string file;
  bool read;
  std::string node_dir;
  // At most one character: the first byte of line two, or nothing when that byte is a space.
  std::string pause_flag;
};

// An empty file, or one with Ctrl-Z first, loads as two empty strings, while a file with one line
// is refused. With LF line ends there is no CR, so the whole file counts as a single line and
// fails the same way.
TEST(Settings, ReadsTheFirstTwoLines) {
  // The 75-byte row fixes the order of two steps: 66 letters, 4 spaces and 5 letters are first cut
  // to 70 bytes, then the trailing spaces go, leaving 66. The Ctrl-Z literal before C: is split
  // because the hex escape would take the C as another digit.
  const SettingsCase cases[] = {
      {"empty file", "", true, "", ""},
      {"Ctrl-Z first",
       "\x1A"
       "C:\\RA\r\nY\r\n",
       true, "", ""},
      {"one line", "C:\\RA", false, "", ""},
      {"one line with CR LF", "C:\\RA\r\n", false, "", ""},
      {"CR LF only", "\r\n", false, "", ""},
      {"LF line ends", "C:\\RA\nY\n", false, "", ""},
      {"CR line ends", "C:\\RA\rY\r", true, "C:\\RA", "Y"},
      {"75-byte line, spaces around byte 70", std::string(66, 'd') + "    " + "zzzzz\r\n \r\n",
       true, std::string(66, 'd'), ""},
      {"leading spaces and tab kept", "  \tC:\\RA  \r\ny\r\n", true, "  \tC:\\RA", "y"},
      {"all spaces", "    \r\nY\r\n", true, "", "Y"},
      {"y and more letters", "dir\r\nyes please\r\n", true, "dir", "y"},
      {"space then y", "dir\r\n y\r\n", true, "dir", ""},
      {"empty second line", "dir\r\n\r\n", true, "dir", ""},
      {"no line end on the second", "dir\r\nN", true, "dir", "N"},
      {"third line ignored", "dir\r\nN\r\n\x1A\x01third\r\n", true, "dir", "N"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.label);
    FileScene s;
    testing::write_file(s.dir / "vorna.cfg", row.file);
    nodemsg::Settings settings;
    EXPECT_EQ(flow::load_settings(s.c, settings), row.read);
    if (row.read) {
      EXPECT_EQ(settings.node_dir, row.node_dir);
      EXPECT_EQ(settings.pause_flag, row.pause_flag);
    }
  }
}

// The one-line file behaves like the empty one here: its second line is missing, and channel 1
// stays open. ErrorScreenClosesTheSettingsChannel shows that it is closed by the end of
// run_program.
TEST(Settings, LeavesChannelOneOpenOnlyWhenTheFileHasNoData) {
  for (auto [file, open] : {std::pair{"", true}, {"a\r\nb\r\n", false}, {"a\r\n", true}}) {
    FileScene s;
    testing::write_file(s.dir / "vorna.cfg", file);
    nodemsg::Settings settings;
    flow::load_settings(s.c, settings);
    EXPECT_EQ(s.c.channels.open.contains(1), open) << file;
  }
}

TEST(Settings, FailsWhenTheFileCannotBeOpenedOrRead) {
  const struct {
    const char* label;
    std::function<void(FileScene&)> arrange;
  } cases[] = {
      {"missing file", [](FileScene&) {}},
      {"a directory of that name",
       [](FileScene& s) { ::mkdir((s.dir / "vorna.cfg").c_str(), 0777); }},
      {"access refused",
       [](FileScene& s) {
         testing::write_file(s.dir / "vorna.cfg", "a\r\nb\r\n");
         s.host.fail(HostCall::open_read, HostStatus::access_denied);
       }},
      {"no free handle",
       [](FileScene& s) {
         testing::write_file(s.dir / "vorna.cfg", "a\r\nb\r\n");
         s.host.fail(HostCall::open_read, HostStatus::no_handle);
       }},
      {"device error on the end test",
       [](FileScene& s) {
         testing::write_file(s.dir / "vorna.cfg", "a\r\nb\r\n");
         s.host.fail(HostCall::read_at, HostStatus::device_error);
       }},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.label);
    FileScene s;
    row.arrange(s);
    nodemsg::Settings settings;
    EXPECT_FALSE(flow::load_settings(s.c, settings));
  }
}

TEST(Settings, FindsTheFileWhateverItsCase) {
  FileScene s;
  testing::write_file(s.dir / "VORNA.CFG", "C:\\RA\r\nY\r\n");
  nodemsg::Settings settings;
  ASSERT_TRUE(flow::load_settings(s.c, settings));
  EXPECT_EQ(settings.node_dir, "C:\\RA");
}

// The word for a Linux user that follows a refused file on stderr: its
// cause and, for LF line ends, the command that converts the file.
TEST(Settings, NotesWhyTheFileWasRefused) {
  // The doubled backslash leaves \r for sed, which then puts a CR before each LF.
  const std::string kConvert = "Convert it with: sed -i 's/$/\\r/' ";
  // The line-end note needs an LF and no CR: "NO\nDES\r\n" has both, so it counts as a DOS file
  // with one line. A note gives the name as it stands on disk, hence VORNA.CFG in the second row.
  // An LF behind a leading Ctrl-Z brings no note.
  const struct {
    const char* label;
    std::function<void(FileScene&)> arrange;
    std::string note;  // empty: no note at all
  } cases[] = {
      {"LF line ends",
       [](FileScene& s) { testing::write_file(s.dir / "vorna.cfg", "C:\\RA\nY\n"); },
       "vorna.cfg has Unix line ends (LF); vorna reads DOS lines (CR LF). " + kConvert +
           "vorna.cfg"},
      {"LF line ends, upper-case name",
       [](FileScene& s) { testing::write_file(s.dir / "VORNA.CFG", "NODES\nN"); },
       "VORNA.CFG has Unix line ends (LF); vorna reads DOS lines (CR LF). " + kConvert +
           "VORNA.CFG"},
      {"one line with CR LF",
       [](FileScene& s) { testing::write_file(s.dir / "vorna.cfg", "NODES\r\n"); },
       "vorna.cfg holds one line; a second one, the pause switch (Y or N), must follow"},
      {"an LF and a CR: not a Unix file",
       [](FileScene& s) { testing::write_file(s.dir / "vorna.cfg", "NO\nDES\r\n"); },
       "vorna.cfg holds one line; a second one, the pause switch (Y or N), must follow"},
      {"a directory of that name",
       [](FileScene& s) { ::mkdir((s.dir / "vorna.cfg").c_str(), 0777); },
       "vorna.cfg is a directory; vorna reads its settings from a file of that name"},
      {"access refused",
       [](FileScene& s) {
         testing::write_file(s.dir / "vorna.cfg", "a\r\nb\r\n");
         s.host.fail(HostCall::open_read, HostStatus::access_denied);
       },
       "vorna.cfg cannot be read: permission denied"},
      {"device error",
       [](FileScene& s) {
         testing::write_file(s.dir / "vorna.cfg", "a\r\nb\r\n");
         s.host.fail(HostCall::read_at, HostStatus::device_error);
       },
       "vorna.cfg cannot be read: an input/output error"},
      {"no line end within the bound",
       [](FileScene& s) { testing::write_file(s.dir / "vorna.cfg", std::string(70000, 'x')); },
       "vorna.cfg has a line with no end (CR) in 65536 bytes; vorna reads its settings from two "
       "short lines"},
      {"another refusal: the error's own message",
       [](FileScene& s) {
         testing::write_file(s.dir / "vorna.cfg", "a\r\nb\r\n");
         s.host.fail(HostCall::open_read, HostStatus::other);
       },
       "vorna.cfg cannot be read: File not found"},
      {"missing: named with the directory it was looked for in", [](FileScene&) {},
       "vorna.cfg was not found in "},
      {"good file",
       [](FileScene& s) { testing::write_file(s.dir / "vorna.cfg", "NODES\r\nN\r\n"); }, ""},
      {"LF after a leading Ctrl-Z: accepted",
       [](FileScene& s) { testing::write_file(s.dir / "vorna.cfg", "\x1A\n"); }, ""},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.label);
    FileScene s;
    row.arrange(s);
    nodemsg::Settings settings;
    flow::load_settings(s.c, settings);
    // The note comes from what the one open and its reads met.
    EXPECT_LE(s.host.calls(HostCall::open_read), 1);
    // The temporary directory is known only once the scene exists, so the missing-file note is
    // completed here; the label picks that row.
    std::string note = row.note;
    if (std::string_view(row.label).starts_with("missing")) note += s.dir.path().string();
    if (note.empty()) {
      // front() is evaluated only if the check fails, that is, when there is a note to show.
      EXPECT_TRUE(s.c.after_notes.empty()) << s.c.after_notes.front();
    } else {
      EXPECT_EQ(s.c.after_notes, std::vector<std::string>{note});
    }
  }
}

// The screen tests: standard output on the console, input redirected so
// that no report would wait for a key.
const testing::TestConsoleOptions kOnScreen{.stdin_console = false, .stdout_console = true};

// Row 1 holds 75 characters of text and 5 blanks. Attribute 0x8C is the blink bit 0x80 plus light
// red 0x0C; the blanks carry 0x05, the colour the start screen leaves current.
TEST(Settings, MissingFileShowsTheBlinkingErrorLineAfterTheBanner) {
  FileScene s(kOnScreen);
  EXPECT_TRUE(s.t.runs_to_end([](console::Console& c) { flow::run_program(c); }));
  EXPECT_EQ(s.t.row_text(1), kErrorText + std::string(5, ' '));
  // Blinking light red on black; the rest of the row as the clear left it.
  EXPECT_EQ(s.t.row_attributes(1), std::string(75, '\x8C') + std::string(5, '\x05'));
  // Blank rows 2 to 25 prove that the banner and the instruction line are gone.
  for (int row = 2; row <= 25; ++row) EXPECT_EQ(s.t.row_text(row), std::string(80, ' '));
  EXPECT_EQ(s.c.screen.cursor_row, 2);
  EXPECT_EQ(s.c.screen.cursor_column, 1);
  EXPECT_TRUE(s.t.streams.output.empty());
}

TEST(Settings, ErrorScreenClosesTheSettingsChannel) {
  FileScene s(kOnScreen);
  testing::write_file(s.dir / "vorna.cfg", "only one line\r\n");
  EXPECT_TRUE(s.t.runs_to_end([](console::Console& c) { flow::run_program(c); }));
  EXPECT_EQ(s.t.row_text(1).substr(0, 75), kErrorText);
  EXPECT_TRUE(s.c.channels.open.empty());
}

// No key is typed, yet the run must end; the instruction in row 4 shows that no error screen
// replaced the start screen.
TEST(Settings, GoodFileEndsWithoutTheErrorScreen) {
  FileScene s(kOnScreen);
  testing::write_file(s.dir / "vorna.cfg", "C:\\RA\r\nY\r\n");
  EXPECT_TRUE(s.t.runs_to_end([](console::Console& c) { flow::run_program(c); }));
  EXPECT_EQ(s.t.row_text(4).substr(0, 9), "Enter you");
  EXPECT_TRUE(s.c.channels.open.empty());
}

}  // namespace
}  // namespace vorna
