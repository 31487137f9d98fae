#include "console/append_transaction.h"

#include <algorithm>
#include <array>
#include <new>
#include <optional>
#include <string_view>
#include <utility>

#include "console/console.h"
#include "console/errors.h"
#include "console/host_errors.h"
#include "console/host_file_names.h"
#include "console/program_end.h"

namespace vorna::console {
namespace {

using platform::FileIdentity;
using platform::FileKind;
using platform::HostStatus;

constexpr char kCtrlZ = 0x1A;

// Opening gives up after this many rounds of finding the name moved,
// removed or replaced while we looked, opened or waited for the lock.
constexpr int kOpenAttempts = 5;

// --- The file and its name ---------------------------------------------

constexpr std::array<std::pair<FileKind, std::string_view>, 5> kNotPlain{{
    {FileKind::directory, "a directory"},
    {FileKind::symbolic_link, "a symbolic link"},
    {FileKind::fifo, "a FIFO"},
    {FileKind::device, "a device"},
    {FileKind::socket, "a socket"},
}};

// Written through a link, a message could land in any file the link names:
// another user who can write the node directory could aim root's append.
bool plain_file(const FileIdentity& file) { return file.regular() && file.links == 1; }

std::string not_plain_reason(const FileIdentity& file) {
  std::string what = "a file with " + std::to_string(file.links) + " names (hard links)";
  for (const auto& [kind, text] : kNotPlain)
    if (kind == file.kind) what = text;
  return what + "; vorna appends only to a plain file with one name, never through a link";
}

HostStatus refuse(AppendOrigin& origin, const FileIdentity& found) {
  origin.refusal = not_plain_reason(found);
  return HostStatus::access_denied;
}

// Opens the existing file the name leads to, when it is a plain one.
// Nothing when the name changed between the look and the open.
std::optional<HostStatus> open_named(platform::FileHost& files, AppendOrigin& origin,
                                     platform::HostHandle& handle) {
  FileIdentity named;
  HostStatus status = files.identify_path(origin.host_path, named);
  if (status == HostStatus::not_found) return std::nullopt;
  if (status != HostStatus::ok) return status;
  if (!plain_file(named)) return refuse(origin, named);
  status = files.open_read_write(origin.host_path, handle);
  if (status == HostStatus::not_found || status == HostStatus::symbolic_link) return std::nullopt;
  if (status != HostStatus::ok) return status;
  FileIdentity opened;
  status = files.identify(handle, opened);
  if (status == HostStatus::ok && opened.same_file(named)) return HostStatus::ok;
  files.close(handle);
  if (status != HostStatus::ok) return status;
  return std::nullopt;
}

// A missing file is made with O_EXCL: a name taken since the look (a link
// planted there included) is looked at again.
std::optional<HostStatus> open_or_create(platform::FileHost& files,
                                         const std::vector<std::string>& parts,
                                         TextChannel& channel) {
  AppendOrigin& origin = channel.origin;
  origin = {};
  HostStatus status = files.locate(parts, origin.host_path);
  if (status == HostStatus::not_found) {
    status = files.create(origin.host_path, channel.handle);
    if (status == HostStatus::exists) return std::nullopt;
    origin.created = status == HostStatus::ok;
    return status;
  }
  if (status != HostStatus::ok) return status;
  return open_named(files, origin, channel.handle);
}

// Opens the file and locks it, then checks again that it is plain and
// that its name still leads to it. Nothing when the name no longer does:
// the caller tries again with whatever the name leads to now.
std::optional<HostStatus> open_locked(platform::FileHost& files,
                                      const std::vector<std::string>& parts, TextChannel& channel) {
  auto opened = open_or_create(files, parts, channel);
  if (!opened || *opened != HostStatus::ok) return opened;
  AppendOrigin& origin = channel.origin;
  HostStatus status = files.lock(channel.handle);
  if (status == HostStatus::ok) status = files.identify(channel.handle, origin.identity);
  // A file we made and could not lock is another sender's now: left alone.
  if (status != HostStatus::ok) {
    files.close(channel.handle);
    return status;
  }
  FileIdentity named;
  const bool still_named = files.identify_path(origin.host_path, named) == HostStatus::ok &&
                           named.same_file(origin.identity);
  if (still_named && plain_file(origin.identity)) return HostStatus::ok;
  files.close(channel.handle);
  if (!still_named) return std::nullopt;
  return refuse(origin, origin.identity);  // given a second name meanwhile
}

// --- Where the message goes ----------------------------------------------

// The first Ctrl-Z among the last bytes, else the end.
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

// A program that writes without the lock may have added to the file (or
// emptied it) since the open: the append position is then worked out anew.
HostStatus find_append_position_again(Console& console, TextChannel& channel) {
  std::int64_t now = 0;
  HostStatus status = console.host.files.size(channel.handle, now);
  if (status != HostStatus::ok || now == channel.origin.size) return status;
  return find_append_position(console, channel);
}

// --- The put-back ----------------------------------------------------------

std::string put_back_note(const TextChannel& channel, std::int64_t from, std::int64_t bytes,
                          std::string_view why) {
  return shown_host_path(channel.origin.host_path) + " could not be put back after the failure (" +
         std::string(why) + "): it still holds " + std::to_string(bytes) +
         " bytes of the unsent message from byte " + std::to_string(from);
}

// Takes this run's `stored` bytes back out of the file, through the
// descriptor that still holds the lock. The overwritten old end, Ctrl-Z
// first, goes back before the length is cut, so a reader stops at the old
// end mark whatever of ours still lies behind it, and a kill between the
// two steps leaves no message for the BBS to show. Another program's bytes
// behind ours are never cut off. False, with a note, when it cannot.
bool take_out_message(Console& console, const TextChannel& channel, std::size_t stored) {
  const AppendOrigin& origin = channel.origin;
  auto& files = console.host.files;
  const std::int64_t from = channel.file_offset;
  const std::int64_t end = from + std::int64_t(stored);
  const std::int64_t before = origin.length_at_write;
  const std::int64_t overwritten = std::max<std::int64_t>(0, std::min(end, before) - from);
  auto note = [&](std::int64_t bytes, std::string_view why) {
    console.after_notes.push_back(put_back_note(channel, from, bytes, why));
    return false;
  };

  std::int64_t now = 0;
  if (files.size(channel.handle, now) != HostStatus::ok) now = end;
  if (now > std::max(end, before))
    return note(std::int64_t(stored), "another program wrote behind it");
  if (overwritten > 0) {
    const auto at = static_cast<std::size_t>(from - origin.tail_offset);
    std::size_t written = 0;
    HostStatus status = files.write_at(channel.handle, from, origin.tail.data() + at,
                                       static_cast<std::size_t>(overwritten), written);
    if (status != HostStatus::ok || written != static_cast<std::size_t>(overwritten))
      return note(std::int64_t(stored), "its old end could not be written back");
  }
  if (end > before && files.truncate(channel.handle, before) != HostStatus::ok)
    return note(std::int64_t(stored), "its length could not be set back");
  if (files.sync(channel.handle) != HostStatus::ok) {
    console.after_notes.push_back(shown_host_path(origin.host_path) +
                                  " was put back after the failure but could not be committed to "
                                  "disk: a system crash may still leave " +
                                  std::to_string(stored) +
                                  " bytes of the unsent message in it from byte " +
                                  std::to_string(from));
    return false;
  }
  return true;
}

// A file the open made goes again, while its name still leads to it and
// it is still empty.
void remove_if_made(Console& console, const TextChannel& channel) {
  const AppendOrigin& origin = channel.origin;
  auto& files = console.host.files;
  FileIdentity named;
  std::int64_t now = 0;
  if (!origin.created || files.size(channel.handle, now) != HostStatus::ok || now != 0) return;
  if (files.identify_path(origin.host_path, named) == HostStatus::ok &&
      named.same_file(origin.identity) && files.remove(origin.host_path) != HostStatus::ok)
    console.after_notes.push_back(shown_host_path(origin.host_path) +
                                  " was made for the unsent message and is left behind, empty");
}

void put_back(Console& console, const TextChannel& channel, std::size_t stored) {
  if (stored > 0 && !take_out_message(console, channel, stored)) return;
  remove_if_made(console, channel);
}

// --- The write -------------------------------------------------------------

// Where there is no Ctrl-Z to overwrite the message goes to the end as the
// kernel finds it at the write, so nothing a program without the lock
// appended meanwhile is overwritten and an emptied file gets no hole. Over
// a Ctrl-Z it goes where the check just before found the mark.
HostStatus write_waiting_bytes(Console& console, TextChannel& channel, std::size_t& stored) {
  auto& files = console.host.files;
  AppendOrigin& origin = channel.origin;
  const std::string& lines = channel.waiting;
  HostStatus status = find_append_position_again(console, channel);
  if (status != HostStatus::ok) return status;
  if (channel.file_offset == origin.size) {
    status = files.append(channel.handle, lines.data(), lines.size(), stored, channel.file_offset);
    origin.length_at_write = channel.file_offset;
  } else {
    origin.length_at_write = origin.size;
    status =
        files.write_at(channel.handle, channel.file_offset, lines.data(), lines.size(), stored);
  }
  if (status == HostStatus::ok && stored != lines.size()) status = HostStatus::disk_full;
  return status;
}

// Puts the file back while the lock is still held, then lets go of it.
void abandon_after(Console& console, TextChannel& channel, std::size_t stored) {
  put_back(console, channel, stored);
  console.host.files.close(channel.handle);
}

// The close comes after the commit: it can no longer take the message out,
// and a report of failure would have the sysop send it twice.
void note_committed(Console& console, const TextChannel& channel) {
  try {
    console.after_notes.push_back(
        shown_host_path(channel.origin.host_path) +
        " holds the whole message, committed to disk; only closing the file failed after that, "
        "so it was sent and must not be sent again");
  } catch (const std::bad_alloc&) {
  }
}

}  // namespace

void begin_append(Console& console, const std::vector<std::string>& parts, TextChannel& channel,
                  std::source_location where) {
  auto& files = console.host.files;
  // Once an ending signal came, no node file is opened, or made, any more.
  if (console.host.keyboard.stop_requested()) end_program(console);
  std::optional<HostStatus> opened;
  for (int attempt = 0; attempt < kOpenAttempts && !opened; ++attempt)
    opened = open_locked(files, parts, channel);
  // Still moving under us after every try: as good as held by another.
  HostStatus status = opened.value_or(HostStatus::lock_violation);
  if (status == HostStatus::interrupted) end_program(console);
  console.channels.append_refusal = channel.origin.refusal;
  if (status != HostStatus::ok) raise_error(append_open_error(status), where);

  status = find_append_position(console, channel);
  if (status != HostStatus::ok) {
    abandon_append(console, channel);
    raise_error(read_error(status), where);
  }
}

void commit_append(Console& console, TextChannel& channel, std::source_location where) {
  auto& files = console.host.files;
  std::size_t stored = 0;
  HostStatus status;
  try {
    status = write_waiting_bytes(console, channel, stored);
    if (status == HostStatus::ok) status = files.sync(channel.handle);
  } catch (...) {
    // Whatever failed, the file must not keep a part of the message.
    abandon_after(console, channel, stored);
    throw;
  }
  if (status != HostStatus::ok) {
    abandon_after(console, channel, stored);
    raise_error(write_error(status), where);
  }
  if (files.close(channel.handle) != HostStatus::ok) note_committed(console, channel);
}

void abandon_append(Console& console, TextChannel& channel) { abandon_after(console, channel, 0); }

}  // namespace vorna::console
