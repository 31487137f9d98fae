// The terminal's character set end to end: a Latin-1 locale, code page 437
// terminals (a PC-ANSI description, or a locale that names the code page),
// and the one glyph of a control byte that is typed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "e2e/pty_harness.h"
#include "e2e/run_directory.h"

namespace vorna::e2e {
namespace {

// Locales made for these tests with localedef (Debian's locales package),
// in a directory of their own that LOCPATH names.
class TestLocales {
 public:
  static const TestLocales& get() {
    static TestLocales locales;
    return locales;
  }
  ~TestLocales() {
    if (!directory_.empty()) std::filesystem::remove_all(directory_);
  }
  // en_US in `codeset`; false when localedef could not make it.
  bool make(const std::string& codeset) const {
    auto path = directory_ / ("en_US." + codeset);
    if (std::filesystem::exists(path)) return true;
    std::string command =
        "localedef -i en_US -f " + codeset + " '" + path.string() + "' >/dev/null 2>&1";
    return !directory_.empty() && std::system(command.c_str()) == 0;
  }
  std::string locpath() const { return "LOCPATH=" + directory_.string(); }

 private:
  TestLocales() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vorna-locale-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) directory_ = pattern;
  }
  std::filesystem::path directory_;
};

// Types `lines` and the empty line that ends the message; true once the
// menu is up.
bool type_message(PtyRun& run, const std::vector<std::string>& lines) {
  for (std::size_t k = 0; k < lines.size(); ++k) {
    if (!run.wait_for_text(6 + static_cast<int>(k), std::to_string(k + 1) + "-> ")) return false;
    run.send(lines[k] + "\r");
  }
  run.send("\r");
  if (!run.wait_for_text(static_cast<int>(lines.size()) + 8, "[Esc] to Abort")) return false;
  run.settle();  // the whole screen is compared
  return true;
}

// Enter on the bar's first entry, node 1; the node file's message lines.
std::string send_to_node_one(PtyRun& run, const TempDir& dir) {
  run.send(keys::kEnter);
  auto status = run.wait_for_exit();
  EXPECT_TRUE(status && status->exited && status->code == 0) << "vorna did not end cleanly";
  return dir.read("NODES/NODE1.RA");
}

std::string screen_text(const TerminalEmulator& screen) {
  std::string text;
  for (int row = 1; row <= screen.rows(); ++row) text += screen.row_text(row) + "\n";
  return text;
}

// Latin-1, and Latin-9 through iconv: xterm then sends é, £, ü and ñ as
// the same single bytes.
TEST(CharsetE2e, Latin1LocalesTypeAndShowTheirOwnBytes) {
  for (std::string codeset : {"ISO-8859-1", "ISO-8859-15"}) {
    SCOPED_TRACE(codeset);
    const auto& locales = TestLocales::get();
    if (!locales.make(codeset))
      GTEST_SKIP() << "no " << codeset
                   << " locale: localedef (Debian package locales) could not make it";
    TempDir dir;
    configure(dir);
    PtyRun run({.directory = dir.path(),
                .lang = "en_US." + codeset,
                .environment = {locales.locpath()},
                .shows = codeset});
    // A line of "£" alone is a line, not the end of the message.
    ASSERT_TRUE(type_message(run, {"\xE9 \xA3\xFC\xF1", "\xA3"}));
    EXPECT_TRUE(run.screen().row_text(2).starts_with("é £üñ   ")) << run.screen().row_text(2);
    EXPECT_TRUE(run.screen().row_text(3).starts_with("£  ")) << run.screen().row_text(3);
    EXPECT_NE(run.output().find("\xE9 \xA3\xFC\xF1"), std::string::npos);
    EXPECT_EQ(run.output().find('\xC3'), std::string::npos) << "UTF-8 sent";
    // The frame, which these sets lack, still comes from the line-drawing set.
    EXPECT_TRUE(run.screen().row_text(1).starts_with("───")) << run.screen().row_text(1);
    std::string file = send_to_node_one(run, dir);
    EXPECT_NE(file.find("\r\n\x82 \x9C\x81\xA4\r\n\x9C\r\n"), std::string::npos);
  }
}

// The same message typed on a UTF-8 terminal and on code page 437 ones:
// each shows the same screen, double lines and all, and the node files agree.
TEST(CharsetE2e, CodePage437TerminalsShowThePcsOwnBytes) {
  TempDir utf8_dir;
  configure(utf8_dir);
  PtyRun utf8_run({.directory = utf8_dir.path()});
  ASSERT_TRUE(type_message(utf8_run, {"\xC3\xA9\xC2\xA3\xC3\xBC \xE2\x96\x91\xE2\x95\xAC"}));
  const TerminalEmulator& want = utf8_run.screen();
  std::vector<ScreenCell> want_cells;
  for (int row = 1; row <= 25; ++row)
    for (int column = 1; column <= 80; ++column) want_cells.push_back(want.cell(row, column));
  const std::string want_text = screen_text(want);
  const std::string want_file = send_to_node_one(utf8_run, utf8_dir);
  ASSERT_FALSE(want_file.empty());

  struct Case {
    const char* what;
    std::string term;
    std::vector<std::string> environment;
    bool same_colours;  // ansi has 8 colours and bold, the UTF-8 run 16
  };
  for (const auto& c :
       {Case{"PC-ANSI description", "ansi", {}, false},
        Case{"locale names the code page", "xterm-256color", {"LC_ALL=C.CP437"}, true}}) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    configure(dir);
    PtyRun run(
        {.directory = dir.path(), .term = c.term, .environment = c.environment, .shows = "IBM437"});
    ASSERT_TRUE(type_message(run, {"\x82\x9C\x81 \xB0\xCE"}));
    EXPECT_EQ(screen_text(run.screen()), want_text);
    // What shows: a blank's foreground does not, and depends on the pen
    // that happened to erase it.
    for (int i = 0; c.same_colours && i < 25 * 80; ++i) {
      auto got = run.screen().cell(i / 80 + 1, i % 80 + 1);
      auto expected = want_cells[static_cast<std::size_t>(i)];
      bool blank = expected.glyph == U' ';
      bool same = got.bg == expected.bg &&
                  (blank || (got.fg == expected.fg && got.blink == expected.blink));
      ASSERT_TRUE(same) << "row " << i / 80 + 1 << " column " << i % 80 + 1;
    }
    EXPECT_NE(run.output().find("\xC9\xCD\xCD"), std::string::npos) << "the box's own bytes";
    EXPECT_EQ(run.output().find("\xE2\x95"), std::string::npos) << "UTF-8 sent";
    EXPECT_EQ(run.output().find('\x0E'), std::string::npos) << "line drawing switched on";
    EXPECT_EQ(send_to_node_one(run, dir), want_file);
  }
}

// The glyph of a typed control byte cannot go to a code page 437 terminal
// as that byte: it would act on it.
TEST(CharsetE2e, ControlGlyphsAreNeverSentRawToACodePage437Terminal) {
  TempDir dir;
  configure(dir);
  PtyRun run({.directory = dir.path(), .term = "ansi", .shows = "IBM437"});
  // Ctrl-A and Ctrl-D type their bytes, shown on the PC as their pictures.
  ASSERT_TRUE(type_message(run, {"a\x01\x04z"}));
  EXPECT_TRUE(run.screen().row_text(2).starts_with("a??z")) << run.screen().row_text(2);
  for (char ch : run.output()) ASSERT_TRUE(ch != '\x01' && ch != '\x04' && ch != '\x7F') << int{ch};
  EXPECT_NE(send_to_node_one(run, dir).find("\r\na\x01\x04z\r\n"), std::string::npos);
}

TEST(CharsetE2e, TypedHouseSignReachesTheNodeFileAs0x7F) {
  TempDir dir;
  configure(dir);
  PtyRun run({.directory = dir.path()});
  // The house, then a music note: the note (0x0D's glyph) is dropped, not Enter.
  ASSERT_TRUE(type_message(run, {"a\xE2\x8C\x82\xE2\x99\xAA"
                                 "b"}));
  EXPECT_TRUE(run.screen().row_text(2).starts_with("a⌂b  ")) << run.screen().row_text(2);
  EXPECT_NE(send_to_node_one(run, dir).find("\r\na\x7F"
                                            "b\r\n"),
            std::string::npos);
}

}  // namespace
}  // namespace vorna::e2e
