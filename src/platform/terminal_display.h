// The PC display mirrored onto a terminal. The console's model is the truth;
// at each present the frame writer works out the bytes that bring the
// terminal in line, and this sends them in one write. It owns the terminal:
// its size, the start-up setup and queries, the bell and the end.
// Capabilities come from terminfo, or from the built-in description where
// terminfo has no entry.
// The terminal's alternate screen is never used: what the program drew stays
// after it ends, and the shell continues at the program's cursor.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/charset.h"
#include "platform/display.h"
#include "platform/frame_writer.h"
#include "platform/line_pace.h"
#include "platform/terminal_answers.h"
#include "platform/terminal_capabilities.h"
#include "platform/terminfo.h"

namespace vorna::platform {

struct TerminalOptions {
  const char* term_type = nullptr;  // terminfo name; nullptr: the host's TERM
  // The terminal's character set as a locale names it; nullptr: the host's
  // locale. A PC-ANSI description shows code page 437 whatever it says.
  const char* codeset = nullptr;
  // Keys come from this terminal in raw mode, so its answer to a query can
  // be read (and is never echoed): the start asks for the user's cursor
  // style where the program will change it.
  bool reads_answers = false;
  // The terminal is reached through a remote login (ssh), whose link holds
  // bytes on their way: keys typed before the queries got there may come
  // before the answers.
  bool over_remote_login = false;
  // Colours are left out: the attributes show as reverse video, bold and
  // blink, as on a monochrome terminal.
  bool no_colour = false;
};

class TerminalDisplay final : public Display {
 public:
  // nullptr when the terminal cannot place the cursor (dumb, hard copy):
  // such a terminal cannot show a full screen.
  static std::unique_ptr<TerminalDisplay> open(int fd, TerminalOptions options = {});
  // The same with the terminal's description already loaded.
  static std::unique_ptr<TerminalDisplay> open(int fd, const Terminfo& terminfo,
                                               TerminalOptions options = {});

  ~TerminalDisplay() override { finish(); }
  TerminalDisplay(const TerminalDisplay&) = delete;
  TerminalDisplay& operator=(const TerminalDisplay&) = delete;

  DisplayStart start() override;
  void present(const CellGrid& cells, const CursorView& cursor) override;
  void bell() override;
  std::chrono::milliseconds busy_for() const override;

  // Leaves the terminal as the shell expects it: cursor at the program's
  // cursor, attributes off, the terminal's own cursor style when the program
  // changed it (only a style the terminal told is ever changed), keypad and
  // Alt keys back. Runs once, never throws.
  void finish() noexcept;

  // What the terminal shows can no longer be trusted (a resize, or the
  // shell had it during a stop): the next present asks for its size and
  // draws the whole screen.
  void resized() { size_unknown_ = true; }

  // What the terminal owes to the start's queries and what it told: the
  // keys hand the answers in, the end waits while they are owed.
  TerminalAnswers& answers() { return answers_; }
  const TerminalAnswers& answers() const { return answers_; }

  // What gives back the state the display set, for a crash or a stop to
  // write (empty once finished), and what sets it up again after a stop.
  std::string handback_bytes() const;
  std::string resume_bytes() const;
  // Called whenever those change.
  void on_handback_change(std::function<void()> changed) { handback_changed_ = std::move(changed); }

  // Once `ending` holds (an ending signal came), output gives way: what
  // the terminal does not take at once is dropped, so the end never waits
  // for a terminal that stopped reading. On a descriptor without O_NONBLOCK
  // only a write the signal interrupts gives way.
  void give_way_when(std::function<bool()> ending) { ending_ = std::move(ending); }

  // Every byte written to the terminal so far.
  std::size_t bytes_sent() const { return bytes_sent_; }
  // What the terminal shows and sends typed text in.
  const Charset& charset() const { return charset_; }

 private:
  TerminalDisplay(int fd, const Terminfo& terminfo, TerminalOptions options);

  void query_size();
  // The size notice's row as the model holds it, once the program is over.
  std::string without_size_notice();
  std::string reset_sequence() const;
  std::string setup_sequence() const;
  void take_answers();
  void note_handback_change();
  void send(std::string_view bytes);
  bool giving_way() const { return ending_ && ending_(); }
  void drop_queued_output();

  int fd_;
  TerminalCapabilities caps_;
  Charset charset_;
  FrameWriter writer_;
  LinePace pace_;
  bool reads_answers_;
  TerminalAnswers answers_;
  std::optional<int> users_style_;  // the style the frames put back
  bool style_armed_ = false;        // the hand-back bytes put the user's cursor style back
  std::function<void()> handback_changed_;
  // What the last present showed, while it carried the size notice.
  std::optional<CellGrid> noticed_cells_;
  CursorView noticed_cursor_;

  bool size_unknown_ = false;
  bool started_ = false;
  bool finished_ = false;
  bool dead_ = false;  // a write failed for good (hang-up): send nothing more
  std::function<bool()> ending_;
  bool dropped_ = false;  // output was dropped: the terminal may be inside a sequence
  std::size_t bytes_sent_ = 0;
};

}  // namespace vorna::platform
