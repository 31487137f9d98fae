#include "console/append_transaction.h"

#include <algorithm>
#include <array>
#include <new>
#include <optional>
#include <string_view>
#include <utility>

#include "console/after_notes.h"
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

// A message whose file was removed or replaced by the time it was
// committed is sent again to what the name leads to, up to this many
// sends in all.
constexpr int kSendAttempts = 3;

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

// The name still leads to the file that was opened and locked.
bool still_named(platform::FileHost& files, const AppendOrigin& origin) {
  FileIdentity named;
  return files.identify_path(origin.host_path, named) == HostStatus::ok &&
         named.same_file(origin.identity);
}

// Opens the existing file the name leads to, when it is a plain one.
// Nothing when the name changed between the look and the open; not_found
// when it is gone.
std::optional<HostStatus> open_named(platform::FileHost& files, AppendOrigin& origin,
                                     platform::WriteMode mode, platform::HostHandle& handle) {
  FileIdentity named;
  HostStatus status = files.identify_path(origin.host_path, named);
  if (status != HostStatus::ok) return status;
  if (!plain_file(named)) return refuse(origin, named);
  status = files.open_read_write(origin.host_path, mode, handle);
  if (status == HostStatus::symbolic_link) return std::nullopt;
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
                                         platform::WriteMode mode, TextChannel& channel) {
  AppendOrigin& origin = channel.origin;
  origin = {};
  HostStatus status = files.locate(parts, origin.host_path);
  if (status == HostStatus::ok) {
    auto opened = open_named(files, origin, mode, channel.handle);
    // Found by the look but gone at the open: removed meanwhile, or known
    // to a network share's cache that is out of date. The server decides.
    if (opened != HostStatus::not_found) return opened;
  } else if (status != HostStatus::not_found) {
    return status;
  }
  status = files.create(origin.host_path, channel.handle);
  if (status == HostStatus::exists) return std::nullopt;
  if (status == HostStatus::created_unusable) {
    origin.refusal =
        "the umask leaves a new file without the read and write permission vorna needs to "
        "append to it; vorna removed it again";
    return HostStatus::access_denied;
  }
  origin.created = status == HostStatus::ok;
  return status;
}

// Opens the file and locks it, then checks again that it is plain and
// that its name still leads to it. Nothing when the name no longer does:
// the caller tries again with whatever the name leads to now.
std::optional<HostStatus> open_locked(platform::FileHost& files,
                                      const std::vector<std::string>& parts,
                                      platform::WriteMode mode, TextChannel& channel) {
  auto opened = open_or_create(files, parts, mode, channel);
  if (!opened || *opened != HostStatus::ok) return opened;
  AppendOrigin& origin = channel.origin;
  HostStatus status = files.lock(channel.handle);
  if (status == HostStatus::ok) status = files.identify(channel.handle, origin.identity);
  // A file we made and could not lock is another sender's now: left alone.
  if (status != HostStatus::ok) {
    files.close(channel.handle);
    return status;
  }
  const bool named = still_named(files, origin);
  if (named && plain_file(origin.identity)) return HostStatus::ok;
  files.close(channel.handle);
  if (!named) return std::nullopt;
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
// behind ours are never cut off. False, with a note, when it cannot; the
// note names what is still ours after the steps that were done.
bool take_out_message(Console& console, const TextChannel& channel, std::size_t stored) {
  const AppendOrigin& origin = channel.origin;
  auto& files = console.host.files;
  std::int64_t from = channel.file_offset;
  const std::int64_t end = from + std::int64_t(stored);
  const std::int64_t before = origin.length_at_write;
  const std::int64_t overwritten = std::max<std::int64_t>(0, std::min(end, before) - from);
  auto note = [&](std::string_view why) {
    console.after_notes.push_back(put_back_note(channel, from, end - from, why));
    return false;
  };

  std::int64_t now = 0;
  if (files.size(channel.handle, now) != HostStatus::ok) now = end;
  if (now > std::max(end, before)) return note("another program wrote behind it");
  if (overwritten > 0) {
    const auto at = static_cast<std::size_t>(from - origin.tail_offset);
    std::size_t written = 0;
    HostStatus status = files.write_at(channel.handle, from, origin.tail.data() + at,
                                       static_cast<std::size_t>(overwritten), written);
    from += std::int64_t(written);  // those bytes are the old file's again
    if (status != HostStatus::ok || std::int64_t(written) != overwritten)
      return note("its old end could not be written back");
  }
  if (end > before && files.truncate(channel.handle, before) != HostStatus::ok)
    return note("its length could not be set back");
  if (files.sync(channel.handle) != HostStatus::ok) {
    console.after_notes.push_back(shown_host_path(origin.host_path) +
                                  " was put back after the failure but could not be committed to "
                                  "disk: a system crash may still leave " +
                                  std::to_string(stored) +
                                  " bytes of the unsent message in it from byte " +
                                  std::to_string(channel.file_offset));
    return false;
  }
  return true;
}

// A file the open made, and that holds nothing but this run's bytes, goes
// again whichever step fails: emptied first, so a reader that meets it
// before it goes finds no part of the message. Moved aside meanwhile, it
// is left where it went, emptied.
void remove_made(Console& console, const TextChannel& channel, std::size_t stored) {
  const AppendOrigin& origin = channel.origin;
  auto& files = console.host.files;
  const bool emptied = stored == 0 || files.truncate(channel.handle, 0) == HostStatus::ok;
  if (!still_named(files, origin) || files.remove(origin.host_path) == HostStatus::ok) return;
  std::string note =
      shown_host_path(origin.host_path) + " was made for the unsent message and is left behind";
  if (!emptied)
    note += ": it still holds " + std::to_string(stored) + " bytes of the unsent message";
  else if (files.sync(channel.handle) != HostStatus::ok)
    note += ", emptied but not committed to disk";
  else
    note += ", empty";
  console.after_notes.push_back(std::move(note));
}

// Nothing but this run's bytes in the file; when the length cannot be
// told, the careful put-back is taken.
bool holds_only_ours(platform::FileHost& files, const TextChannel& channel, std::size_t stored) {
  std::int64_t now = 0;
  return files.size(channel.handle, now) == HostStatus::ok && now == std::int64_t(stored);
}

void put_back(Console& console, const TextChannel& channel, std::size_t stored) {
  if (channel.origin.created && holds_only_ours(console.host.files, channel, stored))
    remove_made(console, channel, stored);
  else if (stored > 0)
    take_out_message(console, channel, stored);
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

// Writes the waiting lines and commits them; gives how many bytes went to
// the file. On a failure the file is put back and closed, and the error
// raised.
std::size_t write_and_commit(Console& console, TextChannel& channel, std::source_location where) {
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
    raise_host_error(write_error(status), status, where);
  }
  return stored;
}

enum class Placement : std::uint8_t { named, removed, moved };

// Whether the name still leads to the file just written. A BBS that shows
// a node file and deletes it, or writes a new one and renames it over the
// old, takes no lock of ours and may do so while we write.
Placement placement(platform::FileHost& files, const TextChannel& channel) {
  FileIdentity written;
  FileIdentity named;
  // A file we cannot tell about is taken as lost: sent twice beats never.
  if (files.identify(channel.handle, written) != HostStatus::ok) return Placement::removed;
  const bool same = files.identify_path(channel.origin.host_path, named) == HostStatus::ok &&
                    named.same_file(written);
  if (same && written.links >= 1) return Placement::named;
  return written.links >= 1 ? Placement::moved : Placement::removed;
}

// The file written is no longer the node file. Moved aside, it keeps what
// it held before (as a move before our lock would have left it); removed,
// nobody can read it any more.
void let_go_of_unnamed(Console& console, TextChannel& channel, Placement where_it_is,
                       std::size_t stored) {
  if (where_it_is == Placement::moved && stored > 0) take_out_message(console, channel, stored);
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

// Opens and locks the file for writes of `mode`; raises the error when it
// cannot.
void open_for(Console& console, const std::vector<std::string>& parts, platform::WriteMode mode,
              TextChannel& channel, std::source_location where) {
  std::optional<HostStatus> opened;
  for (int attempt = 0; attempt < kOpenAttempts && !opened; ++attempt)
    opened = open_locked(console.host.files, parts, mode, channel);
  // Still moving under us after every try: as good as held by another.
  HostStatus status = opened.value_or(HostStatus::lock_violation);
  if (status == HostStatus::interrupted) {
    // The ending is the signal's, as at any wait; the message it cut off
    // is said to be unsent as a failure's would be.
    add_after_note(console,
                   "the message was not sent: " + shown_host_path(channel.origin.host_path) +
                       ": an ending signal came while another program held its lock");
    end_program(console);
  }
  console.channels.append_refusal = channel.origin.refusal;
  if (status != HostStatus::ok) raise_host_error(append_open_error(status), status, where);
}

void place(Console& console, TextChannel& channel, std::source_location where) {
  const HostStatus status = find_append_position(console, channel);
  if (status == HostStatus::ok) return;
  abandon_append(console, channel);
  raise_host_error(read_error(status), status, where);
}

// The same file at the same length as when its end was read: what was
// read then still tells where the message goes.
bool unchanged_since(Console& console, const TextChannel& channel, const AppendOrigin& seen) {
  std::int64_t now = 0;
  return channel.origin.identity.same_file(seen.identity) &&
         console.host.files.size(channel.handle, now) == HostStatus::ok && now == seen.size;
}

}  // namespace

void begin_append(Console& console, const std::vector<std::string>& parts, TextChannel& channel,
                  std::source_location where) {
  // Once an ending signal came, no node file is opened, or made, any more.
  if (console.host.keyboard.stop_requested()) end_program(console);
  // Our own copy: `parts` may be the channel's, which the open starts anew.
  std::vector<std::string> name = parts;
  // Most messages go at the end: the handle appends from its open, so a
  // file server that never sees our lock still takes each message whole.
  open_for(console, name, platform::WriteMode::at_end, channel, where);
  place(console, channel, where);
  if (channel.file_offset != channel.origin.size) {
    // An end mark to overwrite: the message goes where it is, which only a
    // handle opened without appending can do on every file system.
    const AppendOrigin seen = channel.origin;
    const std::int64_t mark = channel.file_offset;
    console.host.files.close(channel.handle);
    open_for(console, name, platform::WriteMode::anywhere, channel, where);
    if (unchanged_since(console, channel, seen)) {
      channel.origin = seen;
      channel.file_offset = mark;
    } else {
      place(console, channel, where);
    }
  }
  channel.origin.parts = std::move(name);
}

void commit_append(Console& console, TextChannel& channel, std::source_location where) {
  auto& files = console.host.files;
  for (int sends = 1;; ++sends) {
    const std::size_t stored = write_and_commit(console, channel, where);
    const Placement placed = placement(files, channel);
    if (placed == Placement::named) break;
    let_go_of_unnamed(console, channel, placed, stored);
    if (sends == kSendAttempts) {
      console.channels.append_refusal = "another program removed or replaced the file each of " +
                                        std::to_string(kSendAttempts) +
                                        " times the message was written to it";
      raise_error(kPermissionDenied, where);
    }
    begin_append(console, channel.origin.parts, channel, where);
  }
  if (files.close(channel.handle) != HostStatus::ok) note_committed(console, channel);
}

void abandon_append(Console& console, TextChannel& channel) { abandon_after(console, channel, 0); }

}  // namespace vorna::console
