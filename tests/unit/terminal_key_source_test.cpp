#include "platform/terminal_key_source.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/byte_key_source.h"
#include "platform/signals.h"

namespace vorna::platform {
namespace {

using namespace std::chrono_literals;

// A pipe stands in for the terminal: the test writes what a terminal sends.
struct Pipe {
  Pipe() { EXPECT_EQ(pipe(fds), 0); }
  ~Pipe() {
    close(fds[0]);
    close_writer();
  }
  void send(std::string_view bytes) {
    EXPECT_EQ(write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void close_writer() {
    if (fds[1] >= 0) close(fds[1]);
    fds[1] = -1;
  }
  int fds[2] = {-1, -1};
};

bool has_key(const std::vector<TerminalKeyString>& keys, std::string_view bytes, KeyName name,
             unsigned modifiers) {
  for (const auto& key : keys)
    if (key.bytes == bytes && key.name == name && key.modifiers == modifiers) return true;
  return false;
}

TEST(TerminfoKeyStrings, TakesTheTerminalsEscapeSequencesOnly) {
  auto xterm = Terminfo::load("xterm-256color", -1);
  ASSERT_TRUE(xterm);
  auto keys = terminfo_key_strings(*xterm);
  EXPECT_TRUE(has_key(keys, "\033OA", KeyName::up, 0));
  EXPECT_TRUE(has_key(keys, "\033[1;5D", KeyName::left, kCtrl));  // an extended capability
  EXPECT_TRUE(has_key(keys, "\033[1;2B", KeyName::down, kShift));

  // This terminal's arrows are control bytes (Left is ^H, Down is ^J): they
  // stay Backspace and Ctrl-J; its ESC keys are taken.
  auto old = Terminfo::load("qvt102", -1);
  ASSERT_TRUE(old);
  keys = terminfo_key_strings(*old);
  EXPECT_TRUE(has_key(keys, "\033W", KeyName::del, 0));
  for (const auto& key : keys) EXPECT_EQ(key.bytes[0], '\033') << key.bytes;
  KeyDecoder decoder(keys);
  auto now = KeyDecoder::Clock::now();
  decoder.feed("\b\n\033W", now);
  EXPECT_EQ(decoder.take(now), (PcKey{0x08, 0x0E}));
  EXPECT_EQ(decoder.take(now), (PcKey{0x0A, 0x24}));
  EXPECT_EQ(decoder.take(now), (PcKey{0xE0, 0x53}));
}

TEST(TerminalKeySource, DecodesWhatTheTerminalSends) {
  Pipe p;
  TerminalKeySource keys(p.fds[0], {{"\033[1~", KeyName::home}});
  EXPECT_EQ(keys.take_key(0ms), std::nullopt);
  p.send("\033[1~\033[Dq");
  EXPECT_EQ(keys.take_key(1000ms), (PcKey{0xE0, 0x47}));
  EXPECT_EQ(keys.take_key(0ms), (PcKey{0xE0, 0x4B}));
  EXPECT_EQ(keys.take_key(0ms), (PcKey{'q', 0x10}));
  // A lone Esc comes out once its timeout has passed, within the wait.
  p.send("\033");
  EXPECT_EQ(keys.take_key(1000ms), (PcKey{0x1B, 0x01}));
}

TEST(TerminalKeySource, DiscardsTypedAheadKeys) {
  Pipe p;
  TerminalKeySource keys(p.fds[0], {});
  p.send("abc\033[");
  EXPECT_EQ(keys.take_key(0ms), (PcKey{'a', 0x1E}));
  keys.discard_waiting();
  EXPECT_EQ(keys.take_key(100ms), std::nullopt);
}

TEST(TerminalKeySource, DiscardFlushesWhatTheTerminalHoldsUnread) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  termios raw{};
  tcgetattr(slave, &raw);
  cfmakeraw(&raw);
  tcsetattr(slave, TCSANOW, &raw);

  TerminalKeySource keys(slave, {});
  ASSERT_EQ(write(master, "xyz", 3), 3);
  pollfd ready{slave, POLLIN, 0};
  ASSERT_EQ(poll(&ready, 1, 1000), 1);  // typed, not yet read by the program
  keys.discard_waiting();
  EXPECT_EQ(keys.take_key(60ms), std::nullopt);
  ASSERT_EQ(write(master, "k", 1), 1);
  EXPECT_EQ(keys.take_key(1000ms), (PcKey{'k', 0x25}));
  close(slave);
  close(master);
}

TEST(TerminalKeySource, HangUpEndsTheKeys) {
  Pipe p;
  TerminalKeySource keys(p.fds[0], {});
  p.send("z");
  p.close_writer();
  EXPECT_EQ(keys.take_key(100ms), (PcKey{'z', 0x2C}));
  EXPECT_EQ(keys.take_key(100ms), std::nullopt);
  EXPECT_TRUE(keys.ended());
}

TEST(TerminalKeySource, InterruptSignalIsTheBreakKey) {
  install_signal_handlers();
  Pipe p;
  TerminalKeySource keys(p.fds[0], {});
  std::raise(SIGINT);
  EXPECT_EQ(keys.take_key(1000ms), kBreakKey);
  EXPECT_EQ(keys.take_key(0ms), std::nullopt);  // taken once
}

// Something happens on another thread after `delay`; the test's safety net
// types '!' a while later unless the test is done, so a wait that misses the
// event ends all the same.
struct Later {
  Later(Pipe& p, std::chrono::milliseconds delay, std::function<void()> event)
      : thread([&p, delay, event = std::move(event), finished = done.get_future()] {
          std::this_thread::sleep_for(delay);
          event();
          if (finished.wait_for(2s) == std::future_status::timeout) p.send("!");
        }) {}
  ~Later() {
    done.set_value();
    thread.join();
  }
  std::promise<void> done;
  std::thread thread;
};

TEST(KeyWaitWithoutTimer, EndsWithAKeyOrASignal) {
  install_signal_handlers();
  take_resize_signal();
  int resizes = 0;
  SignalHooks hooks{.job_control = {}, .resized = [&resizes] { ++resizes; }};
  {
    Pipe p;
    TerminalKeySource keys(p.fds[0], {});
    Later typed(p, 50ms, [&p] { p.send("k"); });
    EXPECT_EQ(keys.take_key(kWaitForever), (PcKey{'k', 0x25}));
  }
  {
    // A lone Esc still settles while the wait has no end of its own.
    Pipe p;
    TerminalKeySource keys(p.fds[0], {}, 50ms);
    p.send("\033");
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(keys.take_key(kWaitForever), (PcKey{0x1B, 0x01}));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  }
  for (bool bytes : {false, true}) {
    SCOPED_TRACE(bytes ? "standard input" : "terminal");
    Pipe p;
    std::unique_ptr<KeySource> keys;
    if (bytes) {
      auto stdin_keys = std::make_unique<ByteKeySource>(p.fds[0]);
      stdin_keys->on_signals(hooks);
      keys = std::move(stdin_keys);
    } else {
      auto terminal_keys =
          std::make_unique<TerminalKeySource>(p.fds[0], std::vector<TerminalKeyString>{});
      terminal_keys->on_signals(hooks);
      keys = std::move(terminal_keys);
    }
    // A resize on another thread ends the wait without a key, and is handed
    // on once. Another look without a key takes it if the wait did not.
    resizes = 0;
    {
      Later resized(p, 50ms, [] { std::raise(SIGWINCH); });
      EXPECT_EQ(keys->take_key(kWaitForever), std::nullopt);
      EXPECT_EQ(keys->take_key(0ms), std::nullopt);
      EXPECT_EQ(resizes, 1);
    }
    // A signal that came before the wait began ends it at once.
    std::raise(SIGWINCH);
    EXPECT_EQ(keys->take_key(kWaitForever), std::nullopt);
    EXPECT_EQ(keys->take_key(0ms), std::nullopt);
    EXPECT_EQ(resizes, 2);
  }
}

// Answers come among the keys and go to the answers, a discard keeps them,
// and the end waits for those still owed (dropping keys) until they come
// or their time is up.
TEST(TerminalKeySource, HandsOnAnswersAndAwaitsThoseStillOwed) {
  Pipe p;
  TerminalKeySource keys(p.fds[0], {});
  TerminalAnswers answers(false);  // over a relay: the keys may come first
  keys.take_answers_into(&answers);
  answers.asked(KeyDecoder::Clock::now(), 5s);
  p.send("a\033P1$r4 q\033\\b");
  keys.discard_waiting();
  EXPECT_EQ(answers.cursor_style(), 4);
  EXPECT_EQ(keys.take_key(0ms), std::nullopt);

  p.send("x\033[?6");
  {
    Later answered(p, 30ms, [&p] { p.send("2c"); });
    keys.await_answers();
  }
  EXPECT_FALSE(answers.due().has_value()) << "the device attributes came";
  EXPECT_EQ(keys.take_key(0ms), std::nullopt) << "keys read meanwhile are dropped";

  TerminalAnswers silent(false);
  keys.take_answers_into(&silent);
  auto until = KeyDecoder::Clock::now() + 40ms;
  silent.asked(until - 40ms, 40ms);
  keys.await_answers();
  EXPECT_GE(KeyDecoder::Clock::now(), until);
}

TEST(ByteKeySource, BytesAreTheirKeysAndNulIsNoBreak) {
  install_signal_handlers();
  Pipe p;
  ByteKeySource keys(p.fds[0]);
  p.send(std::string_view("a\0\xE0", 3));
  p.close_writer();
  EXPECT_EQ(keys.take_key(100ms), (PcKey{'a', 0x1E}));
  EXPECT_EQ(keys.take_key(100ms), (PcKey{0, 0x03}));
  EXPECT_EQ(keys.take_key(100ms), (PcKey{0xE0, 0}));
  std::raise(SIGINT);
  EXPECT_EQ(keys.take_key(100ms), kBreakKey);
  EXPECT_EQ(keys.take_key(100ms), std::nullopt);
  EXPECT_TRUE(keys.ended());
}

}  // namespace
}  // namespace vorna::platform
