// A file host for tests: the real one underneath, with chosen calls made to
// fail, a disk that fills at a given file offset, and counts of what was read
// and written.
#pragma once

#include <functional>
#include <map>
#include <vector>

#include "platform/file_host.h"

namespace vorna::testing {

enum class HostCall {
  locate,
  open_read,
  open_read_write,
  create,
  remove,
  read_at,
  write_at,
  append,
  size,
  identify,
  identify_path,
  lock,
  truncate,
  sync,
  close
};

class FaultyFileHost final : public platform::FileHost {
 public:
  explicit FaultyFileHost(platform::FileHost& real) : real_(real) {}

  // Call number `nth` (from 1) of `call`, and `times` - 1 after it, answer
  // `status` without reaching the real host.
  void fail(HostCall call, platform::HostStatus status, int nth = 1, int times = 1);
  // Writes store nothing at or beyond this file offset and report a full disk.
  void fill_disk_at(std::int64_t offset) { disk_end_ = offset; }

  int calls(HostCall call) const;
  // Runs once, just before the next call of `call` reaches the real host.
  void before(HostCall call, std::function<void()> action) { before_[call] = std::move(action); }

  std::size_t bytes_read = 0;
  std::vector<std::size_t> read_sizes;          // what each read_at asked for
  std::vector<std::size_t> write_sizes;         // what each write_at or append asked for
  std::vector<platform::WriteMode> open_modes;  // what each open_read_write asked for

  std::optional<std::vector<std::string>> current_directory() const override {
    return real_.current_directory();
  }
  platform::HostStatus locate(const std::vector<std::string>& parts, std::string& path) override;
  platform::HostStatus open_read(const std::string& path, platform::HostHandle& handle) override;
  platform::HostStatus open_read_write(const std::string& path, platform::WriteMode mode,
                                       platform::HostHandle& handle) override;
  platform::HostStatus create(const std::string& path, platform::HostHandle& handle) override;
  platform::HostStatus remove(const std::string& path) override;
  platform::HostStatus read_at(platform::HostHandle handle, std::int64_t offset, char* buffer,
                               std::size_t size, std::size_t& got) override;
  platform::HostStatus write_at(platform::HostHandle handle, std::int64_t offset, const char* data,
                                std::size_t size, std::size_t& written) override;
  platform::HostStatus append(platform::HostHandle handle, const char* data, std::size_t size,
                              std::size_t& written, std::int64_t& at) override;
  platform::HostStatus size(platform::HostHandle handle, std::int64_t& bytes) override;
  platform::HostStatus identify(platform::HostHandle handle,
                                platform::FileIdentity& identity) override;
  platform::HostStatus identify_path(const std::string& path,
                                     platform::FileIdentity& identity) override;
  platform::HostStatus lock(platform::HostHandle handle) override;
  platform::HostStatus truncate(platform::HostHandle handle, std::int64_t length) override;
  platform::HostStatus sync(platform::HostHandle handle) override;
  platform::HostStatus close(platform::HostHandle handle) override;

 private:
  struct Fault {
    platform::HostStatus status;
    int first;
    int last;
  };
  // Counts the call; the planned failure, if this call has one.
  std::optional<platform::HostStatus> planned(HostCall call);

  platform::FileHost& real_;
  std::map<HostCall, int> counts_;
  std::multimap<HostCall, Fault> faults_;
  std::optional<std::int64_t> disk_end_;
  std::map<HostCall, std::function<void()>> before_;
};

}  // namespace vorna::testing
