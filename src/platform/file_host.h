// The host's stand-in for the DOS file services: the only code that calls the
// operating system's file functions. It reports what the system said as a
// HostStatus and never throws; the console layer turns that into error
// numbers.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorna::platform {

enum class HostStatus : std::uint8_t {
  ok,
  not_found,       // the file itself is missing
  no_directory,    // a directory of the path is missing or not a directory
  access_denied,   // permissions, a directory opened as a file
  lock_violation,  // another process holds a conflicting lock
  read_only_fs,    // the file system is mounted read-only
  directory_full,  // no room for a new directory entry
  disk_full,       // no room for the data
  device_error,    // a hard I/O failure
  name_too_long,
  no_handle,  // no free file descriptor
  exists,     // create found the name already taken
  not_ready,  // a device (a FIFO, say) gave no data within the wait
  directory,  // a directory where a file was asked for
  // a writable open met a symbolic link as the last part of the name
  symbolic_link,
  interrupted,  // an ending signal came during a wait
  // create made a file the umask left us no way to append to again, and
  // removed it
  created_unusable,
  other,
};

enum class FileKind : std::uint8_t {
  regular,
  directory,
  symbolic_link,
  fifo,
  device,
  socket,
};

// Which file a descriptor or a name leads to.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  FileKind kind = FileKind::regular;
  std::uint64_t links = 1;  // the names the file has (hard links)

  bool same_file(const FileIdentity& other) const {
    return device == other.device && inode == other.inode;
  }
  bool regular() const { return kind == FileKind::regular; }
};

using HostHandle = int;

// Where the writes through a read-write handle are meant to go. `at_end`
// opens it for appending, so each write lands whole at the end as the
// file's server finds it: a network share's server too, which never learns
// of a flag set after the open. `anywhere` is for overwriting an end mark.
enum class WriteMode : std::uint8_t { anywhere, at_end };

class FileHost {
 public:
  virtual ~FileHost() = default;

  // The working directory as the host spells it, one part per directory
  // below the root; nothing when the host could not tell.
  virtual std::optional<std::vector<std::string>> current_directory() const = 0;

  // Finds the host path of `parts` (below the root): each part as written
  // first, else without regard to case. A missing last part is given
  // upper-cased (the name a new file gets) with not_found. The path is
  // relative to the working directory when the parts lie below it.
  virtual HostStatus locate(const std::vector<std::string>& parts, std::string& path) = 0;

  virtual HostStatus open_read(const std::string& path, HostHandle& handle) = 0;
  // Never through a symbolic link in the last part of the name
  // (symbolic_link), and never waiting on a FIFO or a device.
  virtual HostStatus open_read_write(const std::string& path, WriteMode mode,
                                     HostHandle& handle) = 0;
  // A new, empty file opened for reading and for writing at its end;
  // `exists` when the name was taken meanwhile, a symbolic link to nowhere
  // included.
  virtual HostStatus create(const std::string& path, HostHandle& handle) = 0;
  virtual HostStatus remove(const std::string& path) = 0;

  // A FIFO or a device is read as the stream it is: not_ready when no data
  // comes within a bounded wait, interrupted when an ending signal does.
  virtual HostStatus read_at(HostHandle handle, std::int64_t offset, char* buffer, std::size_t size,
                             std::size_t& got) = 0;
  // `written` is what the host stored, also when it then failed. On a
  // handle opened `at_end` the offset holds on a local disk only: a file
  // server may append the bytes all the same.
  virtual HostStatus write_at(HostHandle handle, std::int64_t offset, const char* data,
                              std::size_t size, std::size_t& written) = 0;
  // Writes at the end of the file as the kernel finds it at the write, so
  // bytes another program appended meanwhile stay whole; `at` is where the
  // first byte went.
  virtual HostStatus append(HostHandle handle, const char* data, std::size_t size,
                            std::size_t& written, std::int64_t& at) = 0;
  virtual HostStatus size(HostHandle handle, std::int64_t& bytes) = 0;
  virtual HostStatus identify(HostHandle handle, FileIdentity& identity) = 0;
  // The name itself: a symbolic link is not followed.
  virtual HostStatus identify_path(const std::string& path, FileIdentity& identity) = 0;
  // An exclusive lock on the whole file, held until the handle is closed;
  // waits in turn, a bounded time, for another holder, then lock_violation;
  // interrupted when an ending signal comes meanwhile.
  virtual HostStatus lock(HostHandle handle) = 0;
  virtual HostStatus truncate(HostHandle handle, std::int64_t length) = 0;
  virtual HostStatus sync(HostHandle handle) = 0;
  virtual HostStatus close(HostHandle handle) = 0;
};

// How long the host waits before it gives up: for another sender's lock on
// a file, and for a device (a FIFO, say) that has no data yet.
struct HostWaits {
  std::chrono::milliseconds lock;
  std::chrono::milliseconds device;
};

// The program's own: long enough for another sender's append to finish,
// short enough for a script that waits on vorna.
inline constexpr HostWaits kProgramWaits{std::chrono::seconds(3), std::chrono::seconds(3)};

// Names below the working directory are opened relative to a descriptor of
// it, so a directory deeper than the host's path limit still works.
class PosixFileHost final : public FileHost {
 public:
  // Takes the process's working directory once, at start.
  explicit PosixFileHost(HostWaits waits);
  // Works as if `working_directory` (an absolute host path) were current.
  PosixFileHost(const std::string& working_directory, HostWaits waits);
  ~PosixFileHost() override;
  PosixFileHost(const PosixFileHost&) = delete;
  PosixFileHost& operator=(const PosixFileHost&) = delete;

  std::optional<std::vector<std::string>> current_directory() const override { return cwd_; }
  HostStatus locate(const std::vector<std::string>& parts, std::string& path) override;
  HostStatus open_read(const std::string& path, HostHandle& handle) override;
  HostStatus open_read_write(const std::string& path, WriteMode mode, HostHandle& handle) override;
  HostStatus create(const std::string& path, HostHandle& handle) override;
  HostStatus remove(const std::string& path) override;
  HostStatus read_at(HostHandle handle, std::int64_t offset, char* buffer, std::size_t size,
                     std::size_t& got) override;
  HostStatus write_at(HostHandle handle, std::int64_t offset, const char* data, std::size_t size,
                      std::size_t& written) override;
  HostStatus append(HostHandle handle, const char* data, std::size_t size, std::size_t& written,
                    std::int64_t& at) override;
  HostStatus size(HostHandle handle, std::int64_t& bytes) override;
  HostStatus identify(HostHandle handle, FileIdentity& identity) override;
  HostStatus identify_path(const std::string& path, FileIdentity& identity) override;
  HostStatus lock(HostHandle handle) override;
  HostStatus truncate(HostHandle handle, std::int64_t length) override;
  HostStatus sync(HostHandle handle) override;
  HostStatus close(HostHandle handle) override;

 private:
  HostWaits waits_;
  std::optional<std::vector<std::string>> cwd_;
  int cwd_fd_;  // AT_FDCWD when the directory could not be opened
};

// A host path split into its parts below the root ("/a//b/" -> a, b).
std::vector<std::string> split_host_path(const std::string& path);

}  // namespace vorna::platform
