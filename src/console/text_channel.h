// Numbered text file channels: lines read from a file through a 512-byte
// buffer, or lines appended to one. The console owns every open channel
// until the end of the program; nothing closes one from a destructor.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <source_location>
#include <string>
#include <string_view>

#include "platform/file_host.h"

namespace vorna::console {

struct Console;

enum class ChannelMode : std::uint8_t { input, append };

inline constexpr std::size_t kChannelBufferSize = 512;
// Finding the append position reads no more than this much of the file.
inline constexpr std::size_t kAppendScanSize = 128;

// How an append channel found its file, so that a failed message can be
// taken back out again.
struct AppendOrigin {
  std::string host_path;
  bool created = false;          // the open made the file
  std::int64_t size = 0;         // its length before the open
  std::int64_t tail_offset = 0;  // where the bytes read for the append position start
  std::string tail;              // those bytes
};

struct TextChannel {
  int number = 0;
  ChannelMode mode = ChannelMode::input;
  platform::HostHandle handle = -1;
  std::string name;  // the resolved full name
  std::array<char, kChannelBufferSize> buffer{};
  std::size_t count = 0;         // input: bytes the last read put into buffer
  std::size_t position = 0;      // input: next byte to hand out; append: bytes waiting
  bool has_data = true;          // input: false for good once the data has ended
  std::int64_t file_offset = 0;  // input: next byte to read; append: where buffer goes
  AppendOrigin origin;           // append only
};

struct ChannelTable {
  std::map<int, TextChannel> open;  // by channel number
};

void open_input(Console& console, int number, std::string_view name,
                std::source_location where = std::source_location::current());
void open_append(Console& console, int number, std::string_view name,
                 std::source_location where = std::source_location::current());
bool at_end(Console& console, int number,
            std::source_location where = std::source_location::current());
std::string read_text_line(Console& console, int number,
                           std::source_location where = std::source_location::current());
void write_text_line(Console& console, int number, std::string_view text,
                     std::source_location where = std::source_location::current());
// Writes out what the channel holds, then closes it; a number not open is
// ignored.
void close_channel(Console& console, int number,
                   std::source_location where = std::source_location::current());

// Closes every open channel as close_channel does, each one even when an
// earlier one fails; then raises the first failure.
void close_all_channels(Console& console,
                        std::source_location where = std::source_location::current());

// The origin of open append channel `number`; nullptr when there is none.
const AppendOrigin* append_origin(const Console& console, int number);

// Lets go of a channel without writing what it holds; never raises.
void discard_channel(Console& console, int number);

// Puts a file back as its origin says: its old bytes and length, or gone
// again when the open made it. Never raises; false when the host refused.
bool put_back_file(Console& console, const AppendOrigin& origin);

}  // namespace vorna::console
