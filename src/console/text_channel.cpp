#include "console/text_channel.h"

#include <algorithm>
#include <new>
#include <optional>
#include <vector>

#include "console/console.h"
#include "console/dos_names.h"
#include "console/errors.h"

namespace vorna::console {
namespace {

using platform::HostStatus;

constexpr int kEndOfData = -1;
constexpr char kCtrlZ = 0x1A;
constexpr char kCr = 0x0D;
constexpr char kLf = 0x0A;

struct StatusError {
  HostStatus status;
  int number;
};

// What each kind of host call's refusals mean; a status not listed gives
// the last row's number.
constexpr std::array<StatusError, 6> kInputOpenErrors{{
    {HostStatus::no_directory, kPathNotFound},
    {HostStatus::lock_violation, kPermissionDenied},
    {HostStatus::access_denied, kPathFileAccessError},
    {HostStatus::device_error, kDeviceIoError},
    {HostStatus::name_too_long, kBadFileName},
    {HostStatus::other, kFileNotFound},
}};

constexpr std::array<StatusError, 8> kAppendOpenErrors{{
    {HostStatus::no_directory, kPathNotFound},
    {HostStatus::lock_violation, kPermissionDenied},
    {HostStatus::read_only_fs, kPermissionDenied},
    {HostStatus::directory_full, kTooManyFiles},
    {HostStatus::disk_full, kTooManyFiles},
    {HostStatus::device_error, kDeviceIoError},
    {HostStatus::name_too_long, kBadFileName},
    {HostStatus::other, kPathFileAccessError},
}};

constexpr std::array<StatusError, 4> kReadErrors{{
    {HostStatus::lock_violation, kPermissionDenied},
    {HostStatus::not_ready, kDeviceTimeout},
    {HostStatus::device_error, kDeviceIoError},
    {HostStatus::other, kPathFileAccessError},
}};

constexpr std::array<StatusError, 5> kWriteErrors{{
    {HostStatus::disk_full, kDiskFull},
    {HostStatus::lock_violation, kPermissionDenied},
    {HostStatus::read_only_fs, kPermissionDenied},
    {HostStatus::device_error, kDeviceIoError},
    {HostStatus::other, kPathFileAccessError},
}};

template <std::size_t N>
int error_for(const std::array<StatusError, N>& table, HostStatus status) {
  for (const auto& row : table)
    if (row.status == status) return row.number;
  return table.back().number;
}

TextChannel& channel_for(Console& console, int number, std::source_location where) {
  auto found = console.channels.open.find(number);
  if (found == console.channels.open.end()) raise_error(kBadFileNameOrNumber, where);
  return found->second;
}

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

void release_channel(Console& console, int number) {
  auto found = console.channels.open.find(number);
  if (found == console.channels.open.end()) return;
  console.host.files.close(found->second.handle);
  console.channels.open.erase(found);
}

// Where appending starts: the first Ctrl-Z among the last bytes, else the end.
HostStatus find_append_position(Console& console, TextChannel& channel) {
  auto& files = console.host.files;
  AppendOrigin& origin = channel.origin;
  origin.tail_offset = 0;
  origin.tail.clear();
  HostStatus status = files.size(channel.handle, origin.size);
  if (status != HostStatus::ok) return status;
  channel.file_offset = origin.size;
  if (origin.size == 0) return HostStatus::ok;
  // Another sender got the lock on the file we made and wrote first: the
  // file is theirs as much as ours, never to be removed by us.
  origin.created = false;

  origin.tail_offset = std::max<std::int64_t>(0, origin.size - std::int64_t{kAppendScanSize});
  std::array<char, kAppendScanSize> tail{};
  std::size_t got = 0;
  status = files.read_at(channel.handle, origin.tail_offset, tail.data(),
                         static_cast<std::size_t>(origin.size - origin.tail_offset), got);
  if (status != HostStatus::ok) return status;
  origin.tail.assign(tail.data(), got);
  auto mark = origin.tail.find(kCtrlZ);
  if (mark != std::string::npos) channel.file_offset = origin.tail_offset + std::int64_t(mark);
  return HostStatus::ok;
}

// Opening an append file gives up after this many rounds of finding it
// moved aside or removed while we waited for its lock.
constexpr int kOpenAttempts = 5;

// Opens (or creates) the file of `parts` and locks it. Nothing when the
// name no longer leads to the file once it is locked: the caller tries
// again with whatever the name leads to now.
std::optional<HostStatus> open_locked(platform::FileHost& files,
                                      const std::vector<std::string>& parts, TextChannel& channel) {
  AppendOrigin& origin = channel.origin;
  origin = {};
  HostStatus status = files.locate(parts, origin.host_path);
  if (status == HostStatus::not_found) {
    status = files.create(origin.host_path, channel.handle);
    origin.created = status == HostStatus::ok;
    // Made by another program since the lookup: opened, and not ours to remove.
    if (status == HostStatus::exists)
      status = files.open_read_write(origin.host_path, channel.handle);
  } else if (status == HostStatus::ok) {
    status = files.open_read_write(origin.host_path, channel.handle);
  }
  if (status != HostStatus::ok) return status;

  platform::FileIdentity named;
  status = files.lock(channel.handle);
  if (status == HostStatus::ok) status = files.identify(channel.handle, origin.identity);
  const bool still_named =
      status != HostStatus::ok || (files.identify_path(origin.host_path, named) == HostStatus::ok &&
                                   named.same_file(origin.identity));
  // A file we made and could not lock is another sender's now: left alone.
  if (status != HostStatus::ok || !still_named) files.close(channel.handle);
  if (!still_named) return std::nullopt;
  return status;
}

// The path as a sysop would type it.
std::string shown_path(const std::string& host_path) {
  return host_path.starts_with("./") ? host_path.substr(2) : host_path;
}

std::string put_back_note(const TextChannel& channel, std::int64_t from, std::int64_t bytes,
                          std::string_view why) {
  return shown_path(channel.origin.host_path) + " could not be put back after the failure (" +
         std::string(why) + "): it still holds " + std::to_string(bytes) +
         " bytes of the unsent message from byte " + std::to_string(from);
}

// Takes this run's `stored` bytes back out of the file, through the
// descriptor that still holds the lock: the length first, then the old
// tail where the message overwrote it, then a commit; a file the open made
// is removed while its name still leads to it. Another program's bytes
// behind ours are never cut off. What cannot be undone goes to the notes.
void put_back(Console& console, const TextChannel& channel, std::size_t stored) {
  const AppendOrigin& origin = channel.origin;
  if (!origin.identity.regular) return;  // a device keeps nothing to take back
  auto& files = console.host.files;
  const std::int64_t from = channel.file_offset;
  const std::int64_t end = from + std::int64_t(stored);
  const std::int64_t overwritten = std::max<std::int64_t>(0, std::min(end, origin.size) - from);

  std::int64_t now = 0;
  if (files.size(channel.handle, now) != HostStatus::ok) now = end;
  if (now > std::max(end, origin.size)) {
    if (stored > 0)
      console.after_notes.push_back(
          put_back_note(channel, from, std::int64_t(stored), "another program wrote behind it"));
    return;
  }
  if (end > origin.size && files.truncate(channel.handle, origin.size) != HostStatus::ok) {
    console.after_notes.push_back(
        put_back_note(channel, from, std::int64_t(stored), "its length could not be set back"));
    return;
  }
  if (overwritten > 0) {
    const auto at = static_cast<std::size_t>(from - origin.tail_offset);
    std::size_t written = 0;
    HostStatus status = files.write_at(channel.handle, from, origin.tail.data() + at,
                                       static_cast<std::size_t>(overwritten), written);
    if (status != HostStatus::ok || written != static_cast<std::size_t>(overwritten)) {
      console.after_notes.push_back(
          put_back_note(channel, from, overwritten, "its old end could not be written back"));
      return;
    }
  }
  if (stored > 0 && files.sync(channel.handle) != HostStatus::ok) {
    console.after_notes.push_back(shown_path(channel.origin.host_path) +
                                  " was put back after the failure but could not be committed to "
                                  "disk: a system crash may still leave " +
                                  std::to_string(stored) +
                                  " bytes of the unsent message in it from byte " +
                                  std::to_string(from));
    return;
  }
  platform::FileIdentity named;
  if (origin.created && files.identify_path(origin.host_path, named) == HostStatus::ok &&
      named.same_file(origin.identity) && files.remove(origin.host_path) != HostStatus::ok)
    console.after_notes.push_back(shown_path(origin.host_path) +
                                  " was made for the unsent message and is left behind, empty");
}

// Puts the file back and closes it, for a failure before the channel is in
// the table.
void abandon(Console& console, TextChannel& channel) {
  put_back(console, channel, 0);
  console.host.files.close(channel.handle);
}

// A program that writes without the lock may have added to the file (or
// emptied it) since the open: the append position is then worked out anew,
// so that nothing it wrote is overwritten and no gap is left.
HostStatus find_append_position_again(Console& console, TextChannel& channel) {
  std::int64_t now = 0;
  HostStatus status = console.host.files.size(channel.handle, now);
  if (status != HostStatus::ok || now == channel.origin.size) return status;
  return find_append_position(console, channel);
}

// Hands all the waiting lines to the file in one write, then commits it,
// as closing a file on DOS did. On a failure the file is put back while
// the lock is still held; the host status says what failed.
HostStatus write_out(Console& console, TextChannel& channel) {
  auto& files = console.host.files;
  std::size_t written = 0;
  HostStatus status = find_append_position_again(console, channel);
  if (status == HostStatus::ok)
    status = files.write_at(channel.handle, channel.file_offset, channel.waiting.data(),
                            channel.waiting.size(), written);
  if (status == HostStatus::ok && written != channel.waiting.size()) status = HostStatus::disk_full;
  if (status == HostStatus::ok) status = files.sync(channel.handle);
  if (status != HostStatus::ok) put_back(console, channel, written);
  return status;
}

// The next byte of an input channel's data, or kEndOfData.
int next_byte(Console& console, TextChannel& channel, std::source_location where) {
  if (!channel.has_data) return kEndOfData;
  if (channel.position == channel.count) {
    std::size_t got = 0;
    HostStatus status = console.host.files.read_at(channel.handle, channel.file_offset,
                                                   channel.buffer.data(), kChannelBufferSize, got);
    if (status != HostStatus::ok) raise_error(error_for(kReadErrors, status), where);
    channel.file_offset += std::int64_t(got);
    channel.count = got;
    channel.position = 0;
    if (got == 0) {
      channel.has_data = false;
      return kEndOfData;
    }
  }
  char byte = channel.buffer[channel.position++];
  if (byte == kCtrlZ) {
    --channel.position;
    channel.has_data = false;
    return kEndOfData;
  }
  return static_cast<unsigned char>(byte);
}

void put_back(TextChannel& channel) { --channel.position; }

TextChannel& input_channel(Console& console, int number, int wrong_mode_error,
                           std::source_location where) {
  TextChannel& channel = channel_for(console, number, where);
  if (channel.mode != ChannelMode::input) raise_error(wrong_mode_error, where);
  return channel;
}

std::string collect_line(Console& console, TextChannel& channel, std::source_location where) {
  int byte = next_byte(console, channel, where);
  if (byte == kEndOfData) raise_error(kInputPastEnd, where);
  std::string line;
  bool after_lf = false;  // a CR right behind an LF does not end the line
  for (; byte != kEndOfData; byte = next_byte(console, channel, where)) {
    if (byte == kCr && !after_lf) {
      int next = next_byte(console, channel, where);
      if (next != kEndOfData && next != kLf) put_back(channel);
      break;
    }
    after_lf = byte == kLf;
    if (byte != 0) line += static_cast<char>(byte);
  }
  return line;
}

}  // namespace

void open_input(Console& console, int number, std::string_view name, std::source_location where) {
  check_free_number(console, number, name, where);
  DosName resolved = resolve_or_raise(console, name, where);
  auto& files = console.host.files;
  std::string path;
  HostStatus status = files.locate(resolved.parts, path);
  TextChannel channel;
  if (status == HostStatus::ok) status = files.open_read(path, channel.handle);
  if (status != HostStatus::ok) raise_error(error_for(kInputOpenErrors, status), where);
  channel.number = number;
  channel.mode = ChannelMode::input;
  channel.name = std::move(resolved.full_name);
  add_channel(console, std::move(channel), where);
}

void open_append(Console& console, int number, std::string_view name, std::source_location where) {
  check_free_number(console, number, name, where);
  DosName resolved = resolve_or_raise(console, name, where);
  for (const auto& [open_number, open_channel] : console.channels.open)
    if (open_channel.name == resolved.full_name) raise_error(kFileAlreadyOpen, where);

  auto& files = console.host.files;
  TextChannel channel;
  std::optional<HostStatus> opened;
  for (int attempt = 0; attempt < kOpenAttempts && !opened; ++attempt)
    opened = open_locked(files, resolved.parts, channel);
  // Still moving under us after every try: as good as held by another.
  HostStatus status = opened.value_or(HostStatus::lock_violation);
  if (status != HostStatus::ok) raise_error(error_for(kAppendOpenErrors, status), where);

  status = find_append_position(console, channel);
  if (status != HostStatus::ok) {
    abandon(console, channel);
    raise_error(error_for(kReadErrors, status), where);
  }
  channel.number = number;
  channel.mode = ChannelMode::append;
  channel.name = std::move(resolved.full_name);
  add_channel(console, std::move(channel), where);
}

bool at_end(Console& console, int number, std::source_location where) {
  TextChannel& channel = input_channel(console, number, kBadFileMode, where);
  if (next_byte(console, channel, where) == kEndOfData) return true;
  put_back(channel);
  return false;
}

std::string read_text_line(Console& console, int number, std::source_location where) {
  TextChannel& channel = input_channel(console, number, kInputPastEnd, where);
  try {
    return collect_line(console, channel, where);
  } catch (const std::bad_alloc&) {
    raise_error(kOutOfStringSpace, where);
  }
}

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

void close_channel(Console& console, int number, std::source_location where) {
  auto found = console.channels.open.find(number);
  if (found == console.channels.open.end()) return;
  TextChannel& channel = found->second;
  if (channel.mode == ChannelMode::append) {
    HostStatus status = write_out(console, channel);
    HostStatus closed = console.host.files.close(channel.handle);
    console.channels.open.erase(number);
    if (status == HostStatus::ok) status = closed;
    if (status != HostStatus::ok) raise_error(error_for(kWriteErrors, status), where);
    return;
  }
  release_channel(console, number);
}

void close_all_channels(Console& console, std::source_location where) {
  std::vector<int> numbers;
  numbers.reserve(console.channels.open.size());
  for (const auto& [number, channel] : console.channels.open) numbers.push_back(number);
  std::optional<ProgramError> first;
  for (int number : numbers) {
    try {
      close_channel(console, number, where);
    } catch (const ProgramError& error) {
      if (!first) first = error;
    }
  }
  if (first) throw ProgramError{first->number, first->where};
}

void abandon_channel(Console& console, int number) {
  auto found = console.channels.open.find(number);
  if (found == console.channels.open.end()) return;
  if (found->second.mode == ChannelMode::append) put_back(console, found->second, 0);
  release_channel(console, number);
}

void abandon_all_channels(Console& console) {
  while (!console.channels.open.empty())
    abandon_channel(console, console.channels.open.begin()->first);
}

}  // namespace vorna::console
