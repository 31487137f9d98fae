#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace vorna::platform {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using Clock = KeyDecoder::Clock;
using K = KeyName;

// The key strings these terminals' terminfo entries carry (those starting
// with ESC), as the key source would hand them in.
std::vector<TerminalKeyString> terminal(const std::string& name) {
  static const std::map<std::string, std::vector<TerminalKeyString>> kTerminals{
      {"xterm",
       {{"\033OA", K::up},
        {"\033OB", K::down},
        {"\033OC", K::right},
        {"\033OD", K::left},
        {"\033OH", K::home},
        {"\033OF", K::end},
        {"\033[5~", K::page_up},
        {"\033[6~", K::page_down},
        {"\033[2~", K::insert},
        {"\033[3~", K::del},
        {"\033Ou", K::begin},
        {"\033[Z", K::back_tab},
        {"\033OP", K::f1},
        {"\033OQ", K::f2},
        {"\033OR", K::f3},
        {"\033OS", K::f4},
        {"\033[15~", K::f5},
        {"\033[24~", K::f12},
        {"\033[1;2D", K::left, kShift},
        {"\033[1;5D", K::left, kCtrl},
        {"\033[1;5C", K::right, kCtrl},
        {"\033[5;5~", K::page_up, kCtrl}}},
      {"tmux-256color",
       {{"\033OA", K::up},
        {"\033OD", K::left},
        {"\033[1~", K::home},
        {"\033[4~", K::end},
        {"\033OP", K::f1},
        {"\033[1;5D", K::left, kCtrl},
        {"\033[1;5H", K::home, kCtrl}}},
      {"screen", {{"\033OA", K::up}, {"\033[1~", K::home}, {"\033[4~", K::end}, {"\033OP", K::f1}}},
      {"linux",
       {{"\033[A", K::up},
        {"\033[1~", K::home},
        {"\033[4~", K::end},
        {"\033[G", K::begin},
        {"\033\t", K::back_tab},
        {"\033[[A", K::f1},
        {"\033[[E", K::f5},
        {"\033[17~", K::f6}}},
      {"putty",
       {{"\033OA", K::up},
        {"\033[A", K::up, kShift},
        {"\033[1~", K::home},
        {"\033[4~", K::end},
        {"\033[11~", K::f1},
        {"\033[14~", K::f4},
        {"\033[Z", K::back_tab}}},
      {"none", {}},
  };
  return kTerminals.at(name);
}

// Everything the decoder makes of `bytes` fed at once, the Esc timeout
// crossed at the end.
std::vector<PcKey> decode_all(const std::string& term, const std::string& bytes) {
  KeyDecoder decoder(terminal(term), 50ms);
  auto start = Clock::now();
  decoder.feed(bytes, start);
  std::vector<PcKey> keys;
  while (auto key = decoder.take(start)) keys.push_back(*key);
  while (auto key = decoder.take(start + 50ms)) keys.push_back(*key);
  return keys;
}

struct Case {
  const char* term;
  std::string bytes;
  std::vector<PcKey> keys;
};

constexpr PcKey grey(std::uint8_t scan) { return {0xE0, scan}; }
constexpr PcKey ext(std::uint8_t scan) { return {0x00, scan}; }

const std::vector<Case> kCases{
    // xterm, normal and application cursor modes, with the ;m modifiers.
    {"xterm", "\033[A", {grey(0x48)}},
    {"xterm", "\033OA", {grey(0x48)}},
    {"xterm", "\033[B\033[C\033[D", {grey(0x50), grey(0x4D), grey(0x4B)}},
    {"xterm", "\033[H\033OH\033[F\033OF", {grey(0x47), grey(0x47), grey(0x4F), grey(0x4F)}},
    {"xterm", "\033[1;2A", {grey(0x48)}},  // Shift leaves a cursor key alone
    {"xterm", "\033[1;5D\033[1;5C", {grey(0x73), grey(0x74)}},
    {"xterm", "\033[1;5F\033[1;5H", {grey(0x75), grey(0x77)}},
    {"xterm", "\033[5;5~\033[6;5~", {grey(0x84), grey(0x76)}},
    {"xterm", "\033[1;5A\033[1;5B", {grey(0x8D), grey(0x91)}},
    {"xterm", "\033[1;3A\033[3;3~", {ext(0x98), ext(0xA3)}},
    {"xterm", "\033[2~\033[3~\033[5~\033[6~", {grey(0x52), grey(0x53), grey(0x49), grey(0x51)}},
    {"xterm", "\033OP\033OQ\033OR\033OS", {ext(0x3B), ext(0x3C), ext(0x3D), ext(0x3E)}},
    {"xterm", "\033[1;2P\033[1;5P\033[1;3P", {ext(0x54), ext(0x5E), ext(0x68)}},
    {"xterm", "\033[1;6Q", {ext(0x5F)}},  // Ctrl-Shift: Ctrl wins, as on the PC
    {"xterm", "\033O5S", {ext(0x61)}},    // old xterm modifier digit
    {"xterm", "\033[15~\033[17~\033[21~", {ext(0x3F), ext(0x40), ext(0x44)}},
    {"xterm", "\033[23~\033[24~", {ext(0x85), ext(0x86)}},
    {"xterm", "\033[23;2~\033[24;5~\033[24;3~", {ext(0x87), ext(0x8A), ext(0x8C)}},
    {"xterm", "\033[15;2~\033[21;3~", {ext(0x58), ext(0x71)}},
    {"xterm", "\033[Z", {ext(0x0F)}},
    {"xterm", "\033OM", {{0x0D, 0x1C}}},  // keypad Enter in application mode
    // Alt: ESC followed at once by the key.
    {"xterm",
     "\033a\033Z\0331\0339\0330\033-\033=",
     {ext(0x1E), ext(0x2C), ext(0x78), ext(0x80), ext(0x81), ext(0x82), ext(0x83)}},
    {"xterm", "\033\x7f", {ext(0x0E)}},  // Alt-Backspace
    {"xterm", "\033[", {}},              // Alt-[: no PC key
    // Ordinary bytes with their scan codes.
    {"xterm", "q", {{'q', 0x10}}},
    {"xterm", "Q1 ", {{'Q', 0x10}, {'1', 0x02}, {' ', 0x39}}},
    {"xterm", "\r\t\x03", {{0x0D, 0x1C}, {0x09, 0x0F}, {0x03, 0x2E}}},
    {"xterm", "\x7f\x08", {{0x08, 0x0E}, {0x08, 0x0E}}},
    {"xterm", std::string(1, '\0'), {ext(0x03)}},  // Ctrl-Space: Ctrl-2, never the break key
    // UTF-8 to code page 437; characters it lacks are dropped whole.
    {"xterm", "\xC3\xA9\xC3\xBC\xC2\xA3", {{0x82, 0}, {0x81, 0}, {0x9C, 0}}},
    {"xterm", "\xE2\x94\x80", {{0xC4, 0}}},
    {"xterm",
     "a\xE2\x82\xAC"
     "b",
     {{'a', 0x1E}, {'b', 0x30}}},  // euro sign
    {"xterm", "\xF0\x9F\x98\x80!", {{'!', 0x02}}},
    {"xterm",
     "\xFF\x80"
     "c",
     {{'c', 0x2E}}},  // no UTF-8 at all
    {"xterm",
     "\xC3"
     "d",
     {{'d', 0x20}}},                            // a lead byte cut short
    {"xterm", "\033\xC3\xA9x", {{'x', 0x2D}}},  // Alt-é: no PC key
    // The house glyph is typed as its byte, as Ctrl-Backspace types it on the
    // PC; the glyphs of other control bytes are not (a note would be Enter).
    {"xterm", "\xE2\x8C\x82", {{0x7F, 0}}},
    {"xterm", "\xE2\x99\xAA\xE2\x98\xBA", {}},
    // Unknown sequences vanish whole; what follows is intact.
    {"xterm", "\033[99~x", {{'x', 0x2D}}},
    {"xterm", "\033[200~hi\033[201~", {{'h', 0x23}, {'i', 0x17}}},
    {"xterm", "\033[?1;2c", {}},
    {"xterm", "\033[12;40R", {}},  // a cursor position report is no F3
    {"xterm", "\033[1;5X\033Oz\033[>0;1u", {}},
    {"xterm", "\033[12\x03", {{0x03, 0x2E}}},  // a broken sequence does not eat Ctrl-C
    {"xterm", "\033\x03", {{0x1B, 0x01}, {0x03, 0x2E}}},
    {"xterm", "\033\033", {{0x1B, 0x01}, {0x1B, 0x01}}},
    {"xterm", "a\033[Ab", {{'a', 0x1E}, grey(0x48), {'b', 0x30}}},
    // tmux under both of its TERM names; it sends xterm's modifier forms.
    {"tmux-256color", "\033OA\033[A", {grey(0x48), grey(0x48)}},
    {"tmux-256color", "\033[1~\033[4~", {grey(0x47), grey(0x4F)}},
    {"tmux-256color", "\033[1;5D\033[1;5H", {grey(0x73), grey(0x77)}},
    {"tmux-256color", "\033OP\033[1;2P", {ext(0x3B), ext(0x54)}},
    {"screen", "\033[1~\033[4~\033[1;5C", {grey(0x47), grey(0x4F), grey(0x74)}},
    {"screen", "\033[6;5~\033[1;5F", {grey(0x76), grey(0x75)}},
    // The Linux console.
    {"linux",
     "\033[[A\033[[B\033[[C\033[[D\033[[E",
     {ext(0x3B), ext(0x3C), ext(0x3D), ext(0x3E), ext(0x3F)}},
    {"linux", "\033[25~\033[34~", {ext(0x56), ext(0x5D)}},  // Shift-F3, Shift-F10
    {"linux", "\033[1~\033[4~\033[2~\033[3~", {grey(0x47), grey(0x4F), grey(0x52), grey(0x53)}},
    {"linux", "\033\t", {ext(0x0F)}},
    {"linux", "\033[G", {ext(0x4C)}},
    {"linux", "\033[[Z", {}},
    // PuTTY's default keyboard and its ESC-prefixed Alt.
    {"putty", "\033[11~\033[12~\033[13~\033[14~", {ext(0x3B), ext(0x3C), ext(0x3D), ext(0x3E)}},
    {"putty", "\033[1~\033[4~\033OA\033[A", {grey(0x47), grey(0x4F), grey(0x48), grey(0x48)}},
    {"putty", "\033\033[D\033\033OC", {ext(0x9B), ext(0x9D)}},
    {"putty", "\033\033[11~", {ext(0x68)}},
    // No terminfo at all: the generic forms alone.
    {"none", "\033[1~\033OH\033[7~\033[8~", {grey(0x47), grey(0x47), grey(0x47), grey(0x4F)}},
};

TEST(KeyDecoder, TerminalBytesBecomePcKeys) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.term) + " " + ::testing::PrintToString(c.bytes));
    EXPECT_EQ(decode_all(c.term, c.bytes), c.keys);
  }
}

struct CharsetCase {
  const char* codeset;
  std::string bytes;
  std::vector<PcKey> keys;
};

// Typed text in the terminal's own character set, to code page 437;
// characters it lacks are dropped whole.
TEST(KeyDecoder, TypedTextComesInTheTerminalsCharacterSet) {
  for (const auto& [codeset, bytes, keys] : std::initializer_list<CharsetCase>{
           {"ISO-8859-1", "\xE9\xA3\xFC\xF1", {{0x82, 0}, {0x9C, 0}, {0x81, 0}, {0xA4, 0}}},
           {"ISO-8859-1",
            "a\xFD"
            "b",
            {{'a', 0x1E}, {'b', 0x30}}},  // y acute: not in the code page
           {"ISO-8859-1", "\x7F", {{0x08, 0x0E}}},
           {"ISO-8859-1", "\033\xE9x", {{'x', 0x2D}}},  // Alt-é: no PC key
           {"ISO-8859-15", "\xA4\xE9", {{0x82, 0}}},    // the euro sign is not
           {"IBM437", "\x82\xDB\xFF", {{0x82, 0}, {0xDB, 0}, {0xFF, 0}}},
           {"IBM437", "\x7F", {{0x08, 0x0E}}},  // DEL stays Backspace
           {"EUC-JP", "\xA6\xC1\xA4\xA2z", {{0xE0, 0}, {'z', 0x2C}}},
       }) {
    SCOPED_TRACE(std::string(codeset) + " " + ::testing::PrintToString(bytes));
    KeyDecoder decoder({}, 50ms, Charset::for_codeset(codeset));
    auto t = Clock::now();
    // Each byte in a read of its own: a character cut across reads is whole.
    for (char byte : bytes) decoder.feed(std::string(1, byte), t);
    std::vector<PcKey> got;
    while (auto key = decoder.take(t + 50ms)) got.push_back(*key);
    EXPECT_EQ(got, keys);
  }
}

TEST(KeyDecoder, EveryByteSplitStillDecodesTheSameKeys) {
  // A sequence torn across reads, each piece well inside the timeout.
  const std::string bytes = "\033[1;5Dx\033OP\033[24;3~\xC3\xA9\033a";
  for (std::size_t cut = 1; cut < bytes.size(); ++cut) {
    KeyDecoder decoder(terminal("none"), 50ms);
    auto t = Clock::now();
    std::vector<PcKey> keys;
    decoder.feed(bytes.substr(0, cut), t);
    while (auto key = decoder.take(t + 10ms)) keys.push_back(*key);
    decoder.feed(bytes.substr(cut), t + 20ms);
    while (auto key = decoder.take(t + 20ms)) keys.push_back(*key);
    EXPECT_EQ(keys, (std::vector<PcKey>{
                        grey(0x73), {'x', 0x2D}, ext(0x3B), ext(0x8C), {0x82, 0}, ext(0x1E)}))
        << "cut at " << cut;
  }
}

TEST(KeyDecoder, LoneEscSettlesOnlyWhenTheTimeoutPasses) {
  KeyDecoder decoder({}, 30ms);
  auto t = Clock::now();
  decoder.feed("\033", t);
  EXPECT_EQ(decoder.take(t + 29ms), std::nullopt);
  ASSERT_TRUE(decoder.settle_time());
  EXPECT_EQ(*decoder.settle_time(), t + 30ms);
  EXPECT_EQ(decoder.take(t + 30ms), (PcKey{0x1B, 0x01}));
  EXPECT_FALSE(decoder.settle_time());

  // The rest of a sequence inside the timeout joins it ...
  decoder.feed("\033", t);
  decoder.feed("[B", t + 29ms);
  EXPECT_EQ(decoder.take(t + 29ms), grey(0x50));
  // ... and a letter after it is Esc, then the letter, not Alt.
  decoder.feed("\033", t);
  decoder.feed("b", t + 31ms);
  EXPECT_EQ(decoder.take(t + 31ms), (PcKey{0x1B, 0x01}));
  EXPECT_EQ(decoder.take(t + 31ms), (PcKey{'b', 0x30}));

  // ESC O left alone is Alt-O; a cut-off CSI is dropped.
  decoder.feed("\033O", t);
  EXPECT_EQ(decoder.take(t + 30ms), ext(0x18));
  decoder.feed("\033[1;", t);
  EXPECT_EQ(decoder.take(t + 10ms), std::nullopt);
  EXPECT_EQ(decoder.take(t + 30ms), std::nullopt);
  EXPECT_FALSE(decoder.holds_bytes());
}

TEST(KeyDecoder, TimeoutIsCappedAtFiftyMilliseconds) {
  KeyDecoder decoder({}, 500ms);
  auto t = Clock::now();
  decoder.feed("\033", t);
  EXPECT_EQ(decoder.take(t + 50ms), (PcKey{0x1B, 0x01}));
}

TEST(KeyDecoder, EndlessParametersAreDroppedNotHeld) {
  KeyDecoder decoder({}, 50ms);
  auto t = Clock::now();
  decoder.feed("\033[" + std::string(40, '1'), t);
  EXPECT_EQ(decoder.take(t), std::nullopt);
  EXPECT_FALSE(decoder.holds_bytes());
}

// However the reads cut it, an overlong run is dropped up to its final
// byte; nothing of it is typed, and what follows it is.
TEST(KeyDecoder, AnOverlongRunIsDroppedWholeAcrossReads) {
  for (const char* lead : {"\033O", "\033[", "\033\033["}) {
    SCOPED_TRACE(lead + 1);
    KeyDecoder decoder({}, 50ms);
    auto t = Clock::now();
    decoder.feed(std::string(lead) + std::string(40, '.'), t);
    EXPECT_EQ(decoder.take(t), std::nullopt);
    decoder.feed(std::string(20, ';'), t);
    EXPECT_EQ(decoder.take(t), std::nullopt);
    decoder.feed("~", t);  // the final byte alone: nothing is left to decode
    EXPECT_EQ(decoder.take(t), std::nullopt);
    decoder.feed("x", t);
    EXPECT_EQ(decoder.take(t), (PcKey{'x', 0x2D}));
    EXPECT_EQ(decoder.take(t), std::nullopt);
    EXPECT_FALSE(decoder.holds_bytes());
  }
}

// The same runs in one read go the same way: dropped to their final byte.
TEST(KeyDecoder, OverlongOrMalformedRunsInOneReadAreDroppedToTheirFinalByte) {
  for (const std::string& run :
       {"\033O" + std::string(40, ';') + "P", "\033[" + std::string(40, '1') + "A",
        std::string("\033[1/4~"), std::string("\033O./5P")}) {
    KeyDecoder decoder({}, 50ms);
    auto t = Clock::now();
    decoder.feed(run + "x", t);
    EXPECT_EQ(decoder.take(t), (PcKey{'x', 0x2D})) << run.substr(1, 8);
    EXPECT_EQ(decoder.take(t), std::nullopt);
  }
}

// The keys the decoder makes of `pieces`, each fed `gap` after the one
// before, the Esc timeout crossed at the end, and what the answers among
// them told: the cursor style, and whether the last answer (the device
// attributes) came. The answers come over a relay, where keys may come
// before them.
struct Taken {
  std::vector<PcKey> keys;
  std::optional<int> style;
  bool attributes = false;
};
// Feeds the pieces `gap` apart, taking keys after each and once all has
// settled. `due`: answers are owed for that long after the first piece.
Taken take_all(const std::vector<std::string>& pieces, std::chrono::milliseconds gap = 1ms,
               std::chrono::milliseconds due = 0ms) {
  KeyDecoder decoder({}, 50ms);
  TerminalAnswers answers(false);
  decoder.take_answers_into(&answers);
  auto t = Clock::now();
  answers.asked(t, due);
  Taken taken;
  for (const auto& piece : pieces) {
    decoder.feed(piece, t);
    while (auto key = decoder.take(t)) taken.keys.push_back(*key);
    t += gap;
  }
  while (auto key = decoder.take(t + kAnswerGap)) taken.keys.push_back(*key);
  EXPECT_FALSE(decoder.holds_bytes());
  taken.style = answers.cursor_style();
  taken.attributes = !answers.due().has_value();
  return taken;
}

std::vector<std::string> every_byte(const std::string& bytes) {
  std::vector<std::string> pieces;
  for (char ch : bytes) pieces.emplace_back(1, ch);
  return pieces;
}

// A terminal's answer (ESC P ... ESC \, ESC [ ? ... c) is taken out whole
// and handed on; never a key, wherever it comes among them. ESC P on its
// own is Alt-P.
TEST(KeyDecoder, AnswersAreTakenOutOfTheKeys) {
  struct StringCase {
    std::vector<std::string> pieces;
    std::vector<PcKey> keys;
    std::optional<int> style;
    bool attributes;
  };
  const PcKey a{'a', 0x1E}, b{'b', 0x30}, esc{0x1B, 0x01}, alt_p = ext(0x19);
  for (const auto& [pieces, keys, style, attributes] : std::initializer_list<StringCase>{
           {{"a\033P1$r2 q\033\\b"}, {a, b}, 2, false},
           {{"\033P0$r\033\\\033[?62;22c"}, {}, {}, true},
           {{"a\033P1$", "r2 q\033", "\\b"}, {a, b}, 2, false},
           {{"\033[?1;", "2cb"}, {b}, {}, true},
           {{"\033[?64;1;2;6;9;15;16;", "17;18;21;22;28c"}, {}, {}, true},
           {{"\033\033P1$r4 q\033\\"}, {esc}, 4, false},
           {{"\033\033[?64;1c"}, {esc}, {}, true},
           {{"\033P"}, {alt_p}, {}, false},
           {{"\033P\x03"}, {alt_p, {0x03, 0x2E}}, {}, false},  // Ctrl-C after Alt-P is kept
           {{"\033P1$r\033[A"}, {grey(0x48)}, {}, false},      // cut off by the next sequence
           {{"\033P1$r2"}, {}, {}, false},                     // never ended: dropped
           {{"\033P\xC3\xA9"
             "b"},
            {alt_p, {0x82, 0}, b},
            {},
            false},  // Alt-P, then é typed
       }) {
    SCOPED_TRACE(::testing::PrintToString(pieces));
    auto taken = take_all(pieces);
    EXPECT_EQ(taken.keys, keys);
    EXPECT_EQ(taken.style, style);
    EXPECT_EQ(taken.attributes, attributes);
  }
}

// However a link cuts the answers and however long it holds the pieces
// apart (within the answer gap), they are taken out whole and the keys
// around them stay as typed.
TEST(KeyDecoder, EverySplitOfAnAnswerAmongKeysIsTheSame) {
  const std::string answers = "\033P1$r3 q\033\\\033[?64;1;2;6;9;15;22c";
  const std::string bytes = "x" + answers + "y";
  const std::vector<PcKey> keys{{'x', 0x2D}, {'y', 0x15}};
  for (auto gap : {20ms, 300ms, 900ms}) {
    for (std::size_t cut = 1; cut < bytes.size(); ++cut) {
      auto taken = take_all({bytes.substr(0, cut), bytes.substr(cut)}, gap, 2s);
      EXPECT_EQ(taken.keys, keys) << "cut at " << cut << ", " << gap.count() << " ms";
      EXPECT_EQ(taken.style, 3) << "cut at " << cut << ", " << gap.count() << " ms";
      EXPECT_TRUE(taken.attributes) << "cut at " << cut << ", " << gap.count() << " ms";
    }
  }
  // Byte by byte, 300 ms apart, with the answers due for as long.
  auto taken = take_all(every_byte(answers), 300ms, 10s);
  EXPECT_TRUE(taken.keys.empty());
  EXPECT_EQ(taken.style, 3);
  EXPECT_TRUE(taken.attributes);
}

// An answer that breaks off gives back the keys behind it as typed; one
// that never ends is dropped once the answer gap has passed, never typed.
// The link's stray control bytes inside an answer are no keys.
TEST(KeyDecoder, AnAnswerCutOffGivesBackTheKeysBehindIt) {
  struct CutCase {
    std::vector<std::string> pieces;
    std::vector<PcKey> keys;
    std::optional<int> style;
    bool attributes;
  };
  const PcKey h{'H', 0x23}, i{'i', 0x17}, cr{0x0D, 0x1C}, esc{0x1B, 0x01};
  for (const auto& [pieces, keys, style, attributes] : std::initializer_list<CutCase>{
           {{"\033P1$r2", "Hi"}, {h, i}, {}, false},
           {{"\033P1$r2Hi"}, {h, i}, {}, false},
           {{"\033P1$r2 q", "\033[A"}, {grey(0x48)}, {}, false},
           {{"\033P1$r2 q\033", "[A"}, {grey(0x48)}, {}, false},
           {{"\033[?64;1", "Hi"}, {h, i}, {}, false},
           {{"\033[?64;1", "\rHi"}, {cr, h, i}, {}, false},
           {{"\033P1$r\r", "Hi"}, {cr, h, i}, {}, false},
           {{"\033P1$r2"}, {}, {}, false},
           {{"\033P1$r2 q\033"}, {}, {}, false},  // cut before its last byte: no Esc typed
           {{"\033[?64;1;2"}, {}, {}, false},
           {{"\033P1$r\x18"
             "2 q\033\\Hi"},
            {h, i},
            2,
            false},
           {{"\033P1$r2", "\x18", " q\033\\"}, {}, 2, false},
           {{"\033[?6\x00"
             "4;\x7f"
             "1c"s},
            {},
            {},
            true},
           {{"\033\x18"}, {esc, {0x18, 0x2D}}, {}, false},  // before the answer is sure, a key
       }) {
    SCOPED_TRACE(::testing::PrintToString(pieces));
    auto taken = take_all(pieces, 30ms, 2s);
    EXPECT_EQ(taken.keys, keys);
    EXPECT_EQ(taken.style, style);
    EXPECT_EQ(taken.attributes, attributes);
  }
}

// While answers are due, a lone ESC (or ESC [, ESC P) waits for the rest
// of one; once none is due it is the key again after the Esc timeout.
TEST(KeyDecoder, AnEscWaitsForAnAnswerOnlyWhileOneIsDue) {
  const PcKey esc{0x1B, 0x01};
  auto taken = take_all({"\033", "P1$r4 q\033\\"}, 400ms, 2s);
  EXPECT_TRUE(taken.keys.empty());
  EXPECT_EQ(taken.style, 4);

  KeyDecoder decoder({}, 50ms);
  TerminalAnswers answers;
  decoder.take_answers_into(&answers);
  auto t = Clock::now();
  answers.asked(t, 300ms);
  decoder.feed("\033", t);
  EXPECT_EQ(decoder.take(t + 60ms), std::nullopt);
  EXPECT_EQ(decoder.settle_time(), t + 300ms);
  EXPECT_EQ(decoder.take(t + 300ms), esc);
  decoder.feed("\033", t + 400ms);  // no longer due
  EXPECT_EQ(decoder.settle_time(), t + 450ms);
  EXPECT_EQ(decoder.take(t + 450ms), esc);
}

// An overlong string is garbage: it is dropped to its end, or to a pause in
// the input, and held bytes never grow past the bound.
TEST(KeyDecoder, AnOverlongControlStringIsDroppedNotHeld) {
  auto taken = take_all({"\033P" + std::string(300, 'x'), std::string(100, 'y'), "\033\\z"});
  EXPECT_EQ(taken.keys, (std::vector<PcKey>{{'z', 0x2C}}));
  EXPECT_FALSE(taken.style.has_value());

  taken = take_all({"\033P" + std::string(300, 'x'), "zz"}, 60ms);  // typed after a pause
  EXPECT_EQ(taken.keys, (std::vector<PcKey>{{'z', 0x2C}, {'z', 0x2C}}));

  KeyDecoder decoder({}, 50ms);
  auto t = Clock::now();
  decoder.feed("\033P" + std::string(300, 'x'), t);
  EXPECT_EQ(decoder.take(t), std::nullopt);
  EXPECT_FALSE(decoder.holds_bytes());
}

// A string cancelled by an ESC that lands on the length bound: the ESC
// begins the next key however the reads cut the bytes.
TEST(KeyDecoder, AStringCancelledAtItsBoundLeavesTheNextKey) {
  const std::string bytes = "\033P" + std::string(125, 'x') + "\033q";
  for (std::size_t cut = 1; cut < bytes.size(); ++cut) {
    auto taken = take_all({bytes.substr(0, cut), bytes.substr(cut)});
    EXPECT_EQ(taken.keys, (std::vector<PcKey>{{0, 0x10}})) << "cut at " << cut;  // Alt-Q
  }
}

// A key the terminal sent after the queries, on a direct line, comes after
// its answers: nothing is owed any more, and an Esc no longer waits for
// an answer's rest. Keys that were waiting when the queries went out prove
// nothing, nor do an answer's own bytes.
TEST(KeyDecoder, AKeyAfterTheQueriesEndsWhatIsOwed) {
  const PcKey esc{0x1B, 0x01};
  KeyDecoder decoder({}, 50ms);
  TerminalAnswers answers;
  decoder.take_answers_into(&answers);
  auto t = Clock::now();
  decoder.feed("ab", t);
  answers.asked(t);
  answers.waiting_when_asked(2);
  decoder.feed("cd", t);  // the two waiting then
  EXPECT_EQ(decoder.take(t), (PcKey{'a', 0x1E}));
  EXPECT_EQ(decoder.take(t), (PcKey{'b', 0x30}));
  EXPECT_EQ(decoder.take(t), (PcKey{'c', 0x2E}));
  EXPECT_EQ(decoder.take(t), (PcKey{'d', 0x20}));
  EXPECT_TRUE(answers.due().has_value()) << "typed ahead";
  decoder.feed("\033P1$r2 q\033\\", t);
  EXPECT_EQ(decoder.take(t), std::nullopt);
  EXPECT_TRUE(answers.due().has_value()) << "an answer is no key";
  decoder.feed("\033", t + 1ms);
  EXPECT_EQ(decoder.settle_time(), t + kAnswerGap + 1ms) << "may begin the next answer";
  EXPECT_EQ(decoder.take(t + kAnswerGap + 1ms), esc);
  EXPECT_FALSE(answers.due().has_value());
  decoder.feed("\033", t + 2s);
  EXPECT_EQ(decoder.settle_time(), t + 2s + 50ms);
  EXPECT_EQ(answers.cursor_style(), 2);

  // Over a relay a key proves nothing: the last answer, or the time, ends it.
  TerminalAnswers relayed(false);
  decoder.take_answers_into(&relayed);
  relayed.asked(t + 3s);
  decoder.feed("x", t + 3s);
  EXPECT_EQ(decoder.take(t + 4s), esc);
  EXPECT_EQ(decoder.take(t + 4s), (PcKey{'x', 0x2D}));
  EXPECT_TRUE(relayed.due().has_value());
}

// Discarding typed-ahead keys keeps an answer that has begun, so its rest
// is not typed.
TEST(KeyDecoder, DiscardKeepsAnAnswerThatHasBegun) {
  KeyDecoder decoder({}, 50ms);
  TerminalAnswers answers;
  decoder.take_answers_into(&answers);
  auto t = Clock::now();
  answers.asked(t, 0ms);
  decoder.feed("ab\033P1$", t);
  decoder.discard_keys(t + 1ms);
  decoder.feed("r2 q\033\\c", t + 1ms);
  EXPECT_EQ(decoder.take(t + 1ms), (PcKey{'c', 0x2E}));
  EXPECT_EQ(decoder.take(t + 60ms), std::nullopt);
  EXPECT_EQ(answers.cursor_style(), 2);
  decoder.feed("de\033[", t + 70ms);
  decoder.discard_keys(t + 70ms);
  EXPECT_FALSE(decoder.holds_bytes());
}

}  // namespace
}  // namespace vorna::platform
