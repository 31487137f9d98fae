// Numbered text file channels: lines read from a file through a 512-byte
// buffer, or lines appended to one. An appended file is locked from the
// open to the close and gets its new lines in one write at the close, so
// it holds them all or none. The console owns every open channel until the
// end of the program; nothing closes one from a destructor.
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
  platform::FileIdentity identity;
  bool created = false;          // the open made the file, and nobody wrote it before us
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
  std::size_t position = 0;      // input: next byte to hand out
  bool has_data = true;          // input: false for good once the data has ended
  std::int64_t file_offset = 0;  // input: next byte to read; append: where the lines go
  std::string waiting;           // append: the lines written so far, for the close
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
// ignored. An append channel whose write fails puts its file back first.
void close_channel(Console& console, int number,
                   std::source_location where = std::source_location::current());

// Closes every open channel as close_channel does, each one even when an
// earlier one fails; then raises the first failure.
void close_all_channels(Console& console,
                        std::source_location where = std::source_location::current());

// Lets go of a channel without writing what it holds; an append channel's
// file is put back as it was found (gone again when the open made it).
// Never raises; a file that could not be put back is named in the
// console's notes.
void abandon_channel(Console& console, int number);

}  // namespace vorna::console
