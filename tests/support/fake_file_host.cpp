/*
 * Puts the real file host behind a layer of planned failures. Nearly every override first asks
 * planned(), which numbers the call, runs a waiting action and looks for a fault covering that
 * number; only when it finds none does the call go on to the real host. close works the other way
 * round, real call first. Sizes and open modes are recorded before that question, so calls made to
 * fail appear in those lists too. The two writing calls also stop at the disk end, if one is set.
 */
#include "support/fake_file_host.h"

#include <algorithm>

namespace vorna::testing {

using platform::HostHandle;
using platform::HostStatus;

void FaultyFileHost::fail(HostCall call, HostStatus status, int nth, int times) {
  // The range is inclusive: nth 2 with times 3 covers calls 2, 3 and 4. Numbers run from the
  // host's creation, so calls made before this plan count towards nth.
  faults_.insert({call, Fault{status, nth, nth + times - 1}});
}

// Calls that were made to fail are included; a call never made has no entry and gives 0.
int FaultyFileHost::calls(HostCall call) const {
  auto found = counts_.find(call);
  return found == counts_.end() ? 0 : found->second;
}

std::optional<HostStatus> FaultyFileHost::planned(HostCall call) {
  // A missing counter starts at 0, so the first call gets number 1.
  const int number = ++counts_[call];
  // Taking the entry out of the map before running it keeps an action that uses this host from
  // starting itself again. Faults are looked up afterwards, so the action can still plan one for
  // this very call.
  if (auto action = before_.extract(call)) action.mapped()();
  // Several faults may be stored for one call; where their ranges overlap, the one planned first
  // wins.
  auto [begin, end] = faults_.equal_range(call);
  for (auto it = begin; it != end; ++it)
    if (number >= it->second.first && number <= it->second.last) return it->second.status;
  return std::nullopt;
}

HostStatus FaultyFileHost::locate(const std::vector<std::string>& parts, std::string& path) {
  if (auto status = planned(HostCall::locate)) return *status;
  return real_.locate(parts, path);
}

HostStatus FaultyFileHost::open_read(const std::string& path, HostHandle& handle) {
  if (auto status = planned(HostCall::open_read)) return *status;
  return real_.open_read(path, handle);
}

HostStatus FaultyFileHost::open_read_write(const std::string& path, platform::WriteMode mode,
                                           HostHandle& handle) {
  open_modes.push_back(mode);
  if (auto status = planned(HostCall::open_read_write)) return *status;
  return real_.open_read_write(path, mode, handle);
}

HostStatus FaultyFileHost::create(const std::string& path, HostHandle& handle) {
  if (auto status = planned(HostCall::create)) return *status;
  return real_.create(path, handle);
}

HostStatus FaultyFileHost::remove(const std::string& path) {
  if (auto status = planned(HostCall::remove)) return *status;
  return real_.remove(path);
}

HostStatus FaultyFileHost::read_at(HostHandle handle, std::int64_t offset, char* buffer,
                                   std::size_t size, std::size_t& got) {
  read_sizes.push_back(size);
  // Cleared up front so that a planned failure reports nothing read.
  got = 0;
  if (auto status = planned(HostCall::read_at)) return *status;
  HostStatus status = real_.read_at(handle, offset, buffer, size, got);
  bytes_read += got;
  return status;
}

HostStatus FaultyFileHost::write_at(HostHandle handle, std::int64_t offset, const char* data,
                                    std::size_t size, std::size_t& written) {
  write_sizes.push_back(size);
  written = 0;
  if (auto status = planned(HostCall::write_at)) return *status;
  // With the disk end at 100, 20 bytes at offset 90 would reach 110: 10 are stored and the disk is
  // full. At offset 120 the room is negative and becomes 0, so nothing is stored. A write ending
  // exactly at 100 goes through whole.
  if (disk_end_ && offset + std::int64_t(size) > *disk_end_) {
    auto room = static_cast<std::size_t>(std::max<std::int64_t>(0, *disk_end_ - offset));
    if (room > 0) real_.write_at(handle, offset, data, room, written);
    return HostStatus::disk_full;
  }
  return real_.write_at(handle, offset, data, size, written);
}

HostStatus FaultyFileHost::append(HostHandle handle, const char* data, std::size_t size,
                                  std::size_t& written, std::int64_t& at) {
  write_sizes.push_back(size);
  written = 0;
  at = 0;
  if (auto status = planned(HostCall::append)) return *status;
  std::int64_t end = 0;
  // An append has no offset, so the file's present size stands in for it. The real host is asked
  // directly, which keeps this question out of the size count and away from faults planned for
  // size.
  if (disk_end_ && real_.size(handle, end) == HostStatus::ok &&
      end + std::int64_t(size) > *disk_end_) {
    auto room = static_cast<std::size_t>(std::max<std::int64_t>(0, *disk_end_ - end));
    if (room > 0) real_.append(handle, data, room, written, at);
    return HostStatus::disk_full;
  }
  return real_.append(handle, data, size, written, at);
}

HostStatus FaultyFileHost::size(HostHandle handle, std::int64_t& bytes) {
  if (auto status = planned(HostCall::size)) return *status;
  return real_.size(handle, bytes);
}

HostStatus FaultyFileHost::identify(HostHandle handle, platform::FileIdentity& identity) {
  if (auto status = planned(HostCall::identify)) return *status;
  return real_.identify(handle, identity);
}

HostStatus FaultyFileHost::identify_path(const std::string& path,
                                         platform::FileIdentity& identity) {
  if (auto status = planned(HostCall::identify_path)) return *status;
  return real_.identify_path(path, identity);
}

HostStatus FaultyFileHost::lock(HostHandle handle) {
  if (auto status = planned(HostCall::lock)) return *status;
  return real_.lock(handle);
}

HostStatus FaultyFileHost::truncate(HostHandle handle, std::int64_t length) {
  if (auto status = planned(HostCall::truncate)) return *status;
  return real_.truncate(handle, length);
}

HostStatus FaultyFileHost::sync(HostHandle handle) {
  if (auto status = planned(HostCall::sync)) return *status;
  return real_.sync(handle);
}

HostStatus FaultyFileHost::close(HostHandle handle) {
  // The descriptor is always given back, so a planned failure leaks nothing.
  HostStatus status = real_.close(handle);
  // A planned status replaces the real answer, though the handle is already closed by then.
  if (auto planned_status = planned(HostCall::close)) return *planned_status;
  return status;
}

}  // namespace vorna::testing
