// Files held in memory for the fuzz targets: no disk, no leftovers, and the
// same answer for the same input every time.
#pragma once

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/file_host.h"

namespace vorna::fuzzing {

class MemoryFileHost final : public platform::FileHost {
 public:
  using Status = platform::HostStatus;

  std::map<std::string, std::string> files;  // by host path, "/" + parts joined

  std::optional<std::vector<std::string>> current_directory() const override {
    return std::vector<std::string>{};
  }
  // An exact match wins over one that differs only in case. On not_found `path` still holds the
  // joined name, {"A", "B.TXT"} giving "/A/B.TXT", ready to be passed to create.
  Status locate(const std::vector<std::string>& parts, std::string& path) override {
    path.clear();
    for (const auto& part : parts) path += "/" + part;
    if (files.count(path)) return Status::ok;
    for (const auto& [name, bytes] : files) {
      if (equal_ignoring_case(name, path)) {
        // The other methods look paths up exactly, so the caller must go on with the stored
        // spelling.
        path = name;
        return Status::ok;
      }
    }
    return Status::not_found;
  }
  Status open_read(const std::string& path, platform::HostHandle& handle) override {
    return open(path, handle);
  }
  Status open_read_write(const std::string& path, platform::WriteMode /*mode*/,
                         platform::HostHandle& handle) override {
    return open(path, handle);
  }
  Status create(const std::string& path, platform::HostHandle& handle) override {
    // Adds an empty file when there is none; an existing one keeps its bytes.
    files[path];
    return open(path, handle);
  }
  Status remove(const std::string& path) override {
    return files.erase(path) ? Status::ok : Status::not_found;
  }
  Status read_at(platform::HostHandle handle, std::int64_t offset, char* buffer, std::size_t size,
                 std::size_t& got) override {
    const std::string& bytes = file(handle);
    // An offset past the end is cut back to it, so the end of the data shows as ok with `got` at
    // 0. With 10 bytes, a read of 16 at offset 8 gets 2.
    auto from = std::min<std::size_t>(static_cast<std::size_t>(offset), bytes.size());
    got = std::min(size, bytes.size() - from);
    if (got) std::memcpy(buffer, bytes.data() + from, got);
    return Status::ok;
  }
  Status write_at(platform::HostHandle handle, std::int64_t offset, const char* data,
                  std::size_t size, std::size_t& written) override {
    std::string& bytes = file(handle);
    auto at = static_cast<std::size_t>(offset);
    // Growing fills any gap with zero bytes: 2 bytes written at offset 5 of a 3-byte file make it
    // 7 long, bytes 3 and 4 being zero.
    if (bytes.size() < at + size) bytes.resize(at + size);
    std::memcpy(bytes.data() + at, data, size);
    written = size;
    return Status::ok;
  }
  Status append(platform::HostHandle handle, const char* data, std::size_t size,
                std::size_t& written, std::int64_t& at) override {
    // Taken before the write grows the file, so `at` is where the new data starts.
    at = static_cast<std::int64_t>(file(handle).size());
    return write_at(handle, at, data, size, written);
  }
  Status size(platform::HostHandle handle, std::int64_t& bytes) override {
    bytes = static_cast<std::int64_t>(file(handle).size());
    return Status::ok;
  }
  Status identify(platform::HostHandle handle, platform::FileIdentity& identity) override {
    return identify_path(handles_.at(handle), identity);
  }
  Status identify_path(const std::string& path, platform::FileIdentity& identity) override {
    if (!files.count(path)) return Status::not_found;
    // Only the path's hash varies, so handles on the same path report the same identity.
    identity = {0, std::hash<std::string>{}(path), platform::FileKind::regular, 1};
    return Status::ok;
  }
  Status lock(platform::HostHandle) override { return Status::ok; }
  Status truncate(platform::HostHandle handle, std::int64_t length) override {
    file(handle).resize(static_cast<std::size_t>(length));
    return Status::ok;
  }
  Status sync(platform::HostHandle) override { return Status::ok; }
  Status close(platform::HostHandle handle) override {
    return handles_.erase(handle) ? Status::ok : Status::other;
  }

 private:
  static bool equal_ignoring_case(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
             return std::tolower(static_cast<unsigned char>(x)) ==
                    std::tolower(static_cast<unsigned char>(y));
           });
  }
  Status open(const std::string& path, platform::HostHandle& handle) {
    if (!files.count(path)) return Status::not_found;
    handle = next_handle_++;
    handles_[handle] = path;
    return Status::ok;
  }
  std::string& file(platform::HostHandle handle) { return files[handles_.at(handle)]; }

  std::map<platform::HostHandle, std::string> handles_;
  // Counts up without reusing numbers, so a closed handle cannot come to mean another file.
  platform::HostHandle next_handle_ = 3;
};

}  // namespace vorna::fuzzing
