/*
 * Keeps the numbered text channels in console.channels.open and moves lines between them and
 * files. For input, open_input finds and opens the file; at_end and the line readers then pull
 * bytes through next_byte, which calls refill once the buffer is used up. For append,
 * write_text_line only gathers text in the channel's waiting string, and close_channel hands it to
 * commit_append. Closing and abandoning take the channel out of the table first, so its number is
 * free again even when the last step fails. Opens, failed reads and the bytes read also keep
 * last_input up to date.
 */
#include "console/text_channel.h"

#include <array>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "console/append_transaction.h"
#include "console/console.h"
#include "console/dos_names.h"
#include "console/errors.h"
#include "console/host_errors.h"
#include "console/program_end.h"

namespace vorna::console {
namespace {

using platform::HostStatus;

constexpr int kEndOfData = -1;
constexpr char kCtrlZ = 0x1A;
constexpr char kCr = 0x0D;
constexpr char kLf = 0x0A;

// The reference points into the map, so it holds while other channels come and go but dies when
// take_channel removes this one.
TextChannel& channel_for(Console& console, int number, std::source_location where) {
  auto found = console.channels.open.find(number);
  if (found == console.channels.open.end()) raise_error(kBadFileNameOrNumber, where);
  return found->second;
}

// The range and the name are checked before the table, so number 0 or an empty name gives
// kBadFileNameOrNumber, and only a valid number can give kFileAlreadyOpen.
void check_free_number(const Console& console, int number, std::string_view name,
                       std::source_location where) {
  if (number < 1 || number > 255 || name.empty()) raise_error(kBadFileNameOrNumber, where);
  if (console.channels.open.contains(number)) raise_error(kFileAlreadyOpen, where);
}

DosName resolve_or_raise(const Console& console, std::string_view name,
                         std::source_location where) {
  DosName resolved;
  int error;
  try {
    error = resolve_dos_name(name, console.host.files.current_directory(), resolved);
  } catch (const std::bad_alloc&) {
    // Running out of memory becomes an error number like the resolver's own, so both leave through
    // the one raise below.
    error = kOutOfStringSpace;
  }
  if (error != 0) raise_error(error, where);
  return resolved;
}

// Adds the channel to the table; the handle is given back when that fails.
TextChannel& add_channel(Console& console, TextChannel&& channel, std::source_location where) {
  try {
    return console.channels.open.emplace(channel.number, std::move(channel)).first->second;
  } catch (const std::bad_alloc&) {
    console.host.files.close(channel.handle);
    raise_error(kOutOfMemory, where);
  }
}

// Takes the channel out of the table, for its last step.
TextChannel take_channel(Console& console, int number) {
  // The number must be open, since the result of find is used unchecked; both callers test
  // contains first.
  auto found = console.channels.open.find(number);
  TextChannel channel = std::move(found->second);
  console.channels.open.erase(found);
  return channel;
}

constexpr std::array<std::pair<HostStatus, InputRefusal>, 6> kRefusals{{
    {HostStatus::ok, InputRefusal::none},
    {HostStatus::access_denied, InputRefusal::permission},
    {HostStatus::lock_violation, InputRefusal::locked},
    {HostStatus::device_error, InputRefusal::device_error},
    {HostStatus::no_handle, InputRefusal::no_handle},
    {HostStatus::directory, InputRefusal::directory},
}};

// A status in neither the table nor the not_found test below comes out as InputRefusal::other.
InputRefusal refusal_of(HostStatus status) {
  for (const auto& [known, refusal] : kRefusals)
    if (known == status) return refusal;
  return status == HostStatus::not_found ? InputRefusal::not_found : InputRefusal::other;
}

// Without a slash rfind gives npos, and npos + 1 is 0, so the whole path comes back; "a/b.txt"
// gives "b.txt".
std::string last_part(const std::string& path) { return path.substr(path.rfind('/') + 1); }

void note_line_ends(Console& console, const TextChannel& channel, char byte) {
  InputLook& look = console.channels.last_input;
  // last_input describes only the input opened last, so bytes read from an older channel must not
  // change it.
  if (look.number != channel.number) return;
  look.saw_cr = look.saw_cr || byte == kCr;
  look.saw_lf = look.saw_lf || byte == kLf;
}

// Refills the buffer. A read loop gives way to an ending signal at once,
// whether the host was waiting for a device or the data never stops.
void refill(Console& console, TextChannel& channel, std::source_location where) {
  // ProgramEnded leaves through every caller from here, so a channel reference held further up is
  // not used again after the table is emptied.
  if (console.host.keyboard.stop_requested()) end_program(console);
  std::size_t got = 0;
  HostStatus status = console.host.files.read_at(channel.handle, channel.file_offset,
                                                 channel.buffer.data(), kChannelBufferSize, got);
  if (status == HostStatus::interrupted) end_program(console);
  if (status != HostStatus::ok) {
    if (console.channels.last_input.number == channel.number)
      console.channels.last_input.refusal = refusal_of(status);
    raise_host_error(read_error(status), status, where);
  }
  // The offset moves only after a good read, so a failed one leaves the channel's place in the
  // file as it was.
  channel.file_offset += std::int64_t(got);
  channel.count = got;
  channel.position = 0;
  if (got == 0) channel.has_data = false;
}

// The next byte of an input channel's data, or kEndOfData.
int next_byte(Console& console, TextChannel& channel, std::source_location where) {
  if (!channel.has_data) return kEndOfData;
  // A new channel has position and count both 0, so its first read lands here and fills the
  // buffer.
  if (channel.position == channel.count) {
    refill(console, channel, where);
    if (!channel.has_data) return kEndOfData;
  }
  char byte = channel.buffer[channel.position++];
  if (byte == kCtrlZ) {
    // Stepping back keeps position on the Ctrl-Z, and has_data stays false from here on, so every
    // later read reports the end and bytes behind the mark are never handed out.
    --channel.position;
    channel.has_data = false;
    return kEndOfData;
  }
  note_line_ends(console, channel, byte);
  // The cast keeps byte 0xFF apart from the end of data: it comes back as 255, not as -1.
  return static_cast<unsigned char>(byte);
}

// Hands the byte just read out again at the next read.
void unread_byte(TextChannel& channel) { --channel.position; }

// The caller picks the error for a channel that is not an input: at_end passes kBadFileMode, the
// line readers pass kInputPastEnd.
TextChannel& input_channel(Console& console, int number, int wrong_mode_error,
                           std::source_location where) {
  TextChannel& channel = channel_for(console, number, where);
  if (channel.mode != ChannelMode::input) raise_error(wrong_mode_error, where);
  return channel;
}

// Reads the next line whole by the line rules and keeps its first `keep`
// bytes.
std::string collect_line(Console& console, TextChannel& channel, std::size_t keep,
                         std::source_location where) {
  int byte = next_byte(console, channel, where);
  // Only a read that starts at the end is an error. A last line without a CR is returned as it is,
  // and the next call raises.
  if (byte == kEndOfData) raise_error(kInputPastEnd, where);
  std::string line;
  bool after_lf = false;  // a CR right behind an LF does not end the line
  for (std::size_t read = 1; byte != kEndOfData;
       byte = next_byte(console, channel, where), ++read) {
    // Every byte counts, also NULs and those beyond `keep`, and the test comes before the CR test:
    // a CR as byte 65536 still ends the line, as byte 65537 it comes too late.
    if (read > kLongestLine) raise_error(kOutOfStringSpace, where);
    if (byte == kCr && !after_lf) {
      // An LF behind the CR belongs to the line end and is swallowed; any other byte starts the
      // next line and goes back. From "A", CR, LF, "B" this call returns "A" and the next one
      // starts at "B".
      int next = next_byte(console, channel, where);
      if (next != kEndOfData && next != kLf) unread_byte(channel);
      break;
    }
    // An LF alone does not end a line: it is stored like other bytes, and so is a CR directly
    // behind it.
    after_lf = byte == kLf;
    // NULs are dropped. Past `keep` the loop goes on without storing, so the next read starts at a
    // fresh line.
    if (byte != 0 && line.size() < keep) line += static_cast<char>(byte);
  }
  return line;
}

}  // namespace

// Nothing enters the table until the file is open, so a refused open leaves the number free.
void open_input(Console& console, int number, std::string_view name, std::source_location where) {
  check_free_number(console, number, name, where);
  DosName resolved = resolve_or_raise(console, name, where);
  auto& files = console.host.files;
  std::string path;
  HostStatus status = files.locate(resolved.parts, path);
  TextChannel channel;
  const bool found = status != HostStatus::not_found;
  if (status == HostStatus::ok) status = files.open_read(path, channel.handle);
  // Recorded before the raise below, so a failed open can be looked up too. The name stays empty
  // when the file was not found.
  console.channels.last_input = {number, found ? last_part(path) : std::string(),
                                 refusal_of(status)};
  if (status != HostStatus::ok) raise_host_error(input_open_error(status), status, where);
  channel.number = number;
  channel.mode = ChannelMode::input;
  channel.name = std::move(resolved.full_name);
  add_channel(console, std::move(channel), where);
}

const std::string& append_refusal(const Console& console) {
  return console.channels.append_refusal;
}

// The old refusal is cleared before any check, so a call that fails on its number or name does not
// leave an earlier reason standing.
void open_append(Console& console, int number, std::string_view name, std::source_location where) {
  console.channels.append_refusal.clear();
  check_free_number(console, number, name, where);
  DosName resolved = resolve_or_raise(console, name, where);
  // Resolved full names are compared, so two spellings that resolve alike count as one file;
  // channels open for input count as well.
  for (const auto& [open_number, open_channel] : console.channels.open)
    if (open_channel.name == resolved.full_name) raise_error(kFileAlreadyOpen, where);

  TextChannel channel;
  begin_append(console, resolved.parts, channel, where);
  channel.number = number;
  channel.mode = ChannelMode::append;
  channel.name = std::move(resolved.full_name);
  add_channel(console, std::move(channel), where);
}

// Looks ahead by reading one byte and putting it back, so it may read from the host and raise a
// read error. Putting back is possible because next_byte has just moved position past that byte,
// even after a refill.
bool at_end(Console& console, int number, std::source_location where) {
  TextChannel& channel = input_channel(console, number, kBadFileMode, where);
  if (next_byte(console, channel, where) == kEndOfData) return true;
  unread_byte(channel);
  return false;
}

std::string read_text_line(Console& console, int number, std::source_location where) {
  // npos as `keep` sets no limit, so the line comes back whole, up to kLongestLine.
  return read_line_start(console, number, std::string::npos, where);
}

std::string read_line_start(Console& console, int number, std::size_t keep,
                            std::source_location where) {
  TextChannel& channel = input_channel(console, number, kInputPastEnd, where);
  try {
    return collect_line(console, channel, keep, where);
  } catch (const std::bad_alloc&) {
    raise_error(kOutOfStringSpace, where);
  }
}

// Touches memory only; a disk error for these lines shows up at the close, not here.
void write_text_line(Console& console, int number, std::string_view text,
                     std::source_location where) {
  TextChannel& channel = channel_for(console, number, where);
  if (channel.mode != ChannelMode::append) raise_error(kBadFileMode, where);
  try {
    channel.waiting.append(text).append({kCr, kLf});
  } catch (const std::bad_alloc&) {
    raise_error(kOutOfMemory, where);
  }
}

// The channel leaves the table before its file is closed, so after a failure a second close of the
// same number does nothing.
void close_channel(Console& console, int number, std::source_location where) {
  if (!console.channels.open.contains(number)) return;
  TextChannel channel = take_channel(console, number);
  if (channel.mode == ChannelMode::append) {
    commit_append(console, channel, where);
    // The append handle is left to commit_append; the close below is for input channels only.
    return;
  }
  HostStatus closed = console.host.files.close(channel.handle);
  if (closed != HostStatus::ok) raise_host_error(read_error(closed), closed, where);
}

void close_all_channels(Console& console, std::source_location where) {
  // The numbers are copied first because close_channel erases from the map, which would break a
  // loop running over it. They come in ascending order.
  std::vector<int> numbers;
  numbers.reserve(console.channels.open.size());
  for (const auto& [number, channel] : console.channels.open) numbers.push_back(number);
  std::optional<ProgramError> first;
  for (int number : numbers) {
    try {
      close_channel(console, number, where);
    } catch (const ProgramError& error) {
      // Later failures are dropped, so the error raised at the end belongs to the lowest channel
      // number that failed.
      if (!first) first = error;
    }
  }
  if (first) throw ProgramError{first->number, first->where, first->cause};
}

void abandon_channel(Console& console, int number) {
  if (!console.channels.open.contains(number)) return;
  TextChannel channel = take_channel(console, number);
  if (channel.mode == ChannelMode::append)
    abandon_append(console, channel);
  else
    console.host.files.close(channel.handle);
}

void abandon_all_channels(Console& console) {
  // Ends because abandon_channel removes the entry it is given before doing anything else with it.
  while (!console.channels.open.empty())
    abandon_channel(console, console.channels.open.begin()->first);
}

// The reference is to the live record, so the next open_input that gets as far as looking for its
// file overwrites what the caller sees.
const InputLook& last_input_look(const Console& console) { return console.channels.last_input; }

}  // namespace vorna::console
