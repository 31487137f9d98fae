#include "platform/file_host.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <memory>
#include <utility>

#include "platform/lock_wait.h"
#include "platform/signals.h"

namespace vorna::platform {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::array<std::pair<int, HostStatus>, 16> kErrnoStatus{{
    {ENOENT, HostStatus::not_found},
    {ENOTDIR, HostStatus::no_directory},
    {EACCES, HostStatus::access_denied},
    {EPERM, HostStatus::access_denied},
    {EISDIR, HostStatus::access_denied},
    {EAGAIN, HostStatus::lock_violation},
    {ETXTBSY, HostStatus::lock_violation},
    {EROFS, HostStatus::read_only_fs},
    {ENOSPC, HostStatus::disk_full},
    {EFBIG, HostStatus::disk_full},  // the file size limit (ulimit -f)
    {EDQUOT, HostStatus::disk_full},
    {EIO, HostStatus::device_error},
    {ENAMETOOLONG, HostStatus::name_too_long},
    {EMFILE, HostStatus::no_handle},
    {ENFILE, HostStatus::no_handle},
    {ELOOP, HostStatus::no_directory},
}};

HostStatus status_of(int error) {
  for (const auto& [number, status] : kErrnoStatus)
    if (number == error) return status;
  return HostStatus::other;
}

char ascii_upper(char ch) { return (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 32) : ch; }

bool same_without_case(const std::string& a, const char* b) {
  std::size_t i = 0;
  for (; i < a.size() && b[i] != '\0'; ++i)
    if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
  return i == a.size() && b[i] == '\0';
}

using DirPtr = std::unique_ptr<DIR, int (*)(DIR*)>;

// A directory listing of `path` (relative to `base`); null when refused.
DirPtr open_listing(int base, const char* path) {
  int fd = ::openat(base, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = fd < 0 ? nullptr : fdopendir(fd);
  if (dir == nullptr && fd >= 0) ::close(fd);
  return DirPtr(dir, closedir);
}

// The entry of `directory` that matches `part` without regard to case.
std::optional<std::string> find_without_case(int base, const std::string& directory,
                                             const std::string& part) {
  DirPtr dir = open_listing(base, directory.empty() ? "/" : directory.c_str());
  if (!dir) return std::nullopt;
  while (const dirent* entry = readdir(dir.get()))
    if (same_without_case(part, entry->d_name)) return std::string(entry->d_name);
  return std::nullopt;
}

// Another process's write lock, which a reader must not look behind.
bool held_by_other(int fd) {
  struct flock lock {};
  lock.l_type = F_RDLCK;
  lock.l_whence = SEEK_SET;
  if (fcntl(fd, F_OFD_GETLK, &lock) != 0) return false;  // no lock support: nothing holds it
  return lock.l_type != F_UNLCK;
}

// No write permission bit at all is the DOS read-only attribute: it binds
// root as well.
bool read_only_file(const struct stat& st) {
  return S_ISREG(st.st_mode) && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

// A file we made that we could open for reading and writing again.
bool reusable_by_owner(const struct stat& st) {
  constexpr mode_t kOwnerReadWrite = S_IRUSR | S_IWUSR;
  if (read_only_file(st)) return false;
  return geteuid() == 0 || (st.st_mode & kOwnerReadWrite) == kOwnerReadWrite;
}

// The checks every open makes on a fresh descriptor. A reader meets
// another's lock at once; a writer waits for it in lock().
HostStatus accept_open(int fd, bool for_writing, HostHandle& handle) {
  struct stat st {};
  HostStatus status = HostStatus::ok;
  if (fstat(fd, &st) != 0)
    status = status_of(errno);
  else if (S_ISDIR(st.st_mode))
    status = HostStatus::directory;
  else if (for_writing && read_only_file(st))
    status = HostStatus::access_denied;
  else if (!for_writing && held_by_other(fd))
    status = HostStatus::lock_violation;
  if (status != HostStatus::ok) {
    ::close(fd);
    return status;
  }
  handle = fd;
  return HostStatus::ok;
}

// Non-blocking, so a FIFO or a device never holds the open itself.
constexpr int kOpenFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

HostStatus open_with(int base, const std::string& path, int flags, bool for_writing,
                     HostHandle& handle) {
  int fd = ::openat(base, path.c_str(), flags | kOpenFlags);
  if (fd < 0) return status_of(errno);
  return accept_open(fd, for_writing, handle);
}

FileKind kind_of(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::regular;
  if (S_ISDIR(mode)) return FileKind::directory;
  if (S_ISLNK(mode)) return FileKind::symbolic_link;
  if (S_ISFIFO(mode)) return FileKind::fifo;
  if (S_ISSOCK(mode)) return FileKind::socket;
  return FileKind::device;
}

FileIdentity identity_of(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
          kind_of(st.st_mode), static_cast<std::uint64_t>(st.st_nlink)};
}

// On NFS and SMB the kernel makes an flock a whole-file record lock, which
// would meet our own fcntl lock; only elsewhere are the two kept apart.
bool flock_is_separate(int fd) {
  constexpr std::array<long, 4> kShares{0x6969 /* NFS */, 0x517B /* SMB */,
                                        static_cast<long>(0xFF534D42) /* CIFS */,
                                        static_cast<long>(0xFE534D42) /* SMB2 */};
  struct statfs fs {};
  if (fstatfs(fd, &fs) != 0) return true;
  return std::find(kShares.begin(), kShares.end(), static_cast<long>(fs.f_type)) == kShares.end();
}

enum class DataWait : std::uint8_t { ready, timed_out, interrupted };

// Waits up to `limit` for data on a stream; an ending signal ends the wait
// at once, any other signal only wakes it.
DataWait wait_for_data(int fd, Clock::time_point limit) {
  for (;;) {
    if (stop_signal_received()) return DataWait::interrupted;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(limit - Clock::now());
    if (left.count() <= 0) return DataWait::timed_out;
    if (wait_for_input(fd, left) == InputWait::ready) return DataWait::ready;
  }
}

// A FIFO or a character device read as the stream it is: data within the
// wait, the end when the writer has gone, else not_ready.
HostStatus read_stream(int fd, char* buffer, std::size_t size, std::size_t& got,
                       std::chrono::milliseconds wait) {
  // A FIFO that never had a writer reads as its end at once: the wait
  // comes first.
  const auto limit = Clock::now() + wait;
  for (;;) {
    switch (wait_for_data(fd, limit)) {
      case DataWait::timed_out:
        return HostStatus::not_ready;
      case DataWait::interrupted:
        return HostStatus::interrupted;
      case DataWait::ready:
        break;
    }
    ssize_t n = ::read(fd, buffer, size);
    if (n >= 0) {
      got = static_cast<std::size_t>(n);
      return HostStatus::ok;
    }
    if (errno != EINTR && errno != EAGAIN) return status_of(errno);
  }
}

// The name under which directory `parent` holds the file `child`.
std::optional<std::string> entry_naming(int parent, const struct stat& child) {
  DirPtr listing = open_listing(parent, ".");
  if (!listing) return std::nullopt;
  while (const dirent* entry = readdir(listing.get())) {
    const std::string_view name = entry->d_name;
    struct stat st {};
    if (name != "." && name != ".." &&
        fstatat(parent, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        st.st_dev == child.st_dev && st.st_ino == child.st_ino)
      return std::string(name);
  }
  return std::nullopt;
}

// The names of the directories from the root down to `fd`, found by
// walking up: for a working directory too deep for getcwd.
std::optional<std::vector<std::string>> parts_by_walking_up(int fd) {
  constexpr int kMostLevels = 8192;
  std::vector<std::string> parts;
  struct stat here {};
  int current = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (current >= 0 && fstat(current, &here) != 0) {
    ::close(current);
    current = -1;
  }
  for (int level = 0; current >= 0 && level < kMostLevels; ++level) {
    int parent = ::openat(current, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(current);
    current = parent;
    struct stat up {};
    if (parent < 0 || fstat(parent, &up) != 0) break;
    if (up.st_dev == here.st_dev && up.st_ino == here.st_ino) {  // the root is its own parent
      ::close(parent);
      std::reverse(parts.begin(), parts.end());
      return parts;
    }
    auto name = entry_naming(parent, here);
    if (!name) break;
    parts.push_back(std::move(*name));
    here = up;
  }
  if (current >= 0) ::close(current);
  return std::nullopt;
}

int open_directory(const char* path) {
  int fd = ::open(path, O_PATH | O_DIRECTORY | O_CLOEXEC);
  return fd < 0 ? AT_FDCWD : fd;
}

bool lies_below(const std::vector<std::string>& parts,
                const std::optional<std::vector<std::string>>& directory) {
  return directory && parts.size() >= directory->size() &&
         std::equal(directory->begin(), directory->end(), parts.begin());
}

// `directory` + "/" + `part`, built by appending (gcc 12 misreads the
// operator+ chain as an overlapping copy).
std::string joined(const std::string& directory, const std::string& part) {
  std::string path;
  path.reserve(directory.size() + 1 + part.size());
  path.append(directory).append(1, '/').append(part);
  return path;
}

}  // namespace

std::vector<std::string> split_host_path(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    auto slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    if (slash > start) parts.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return parts;
}

PosixFileHost::PosixFileHost(HostWaits waits) : waits_(waits), cwd_fd_(open_directory(".")) {
  std::string buffer(4096, '\0');
  if (getcwd(buffer.data(), buffer.size()) != nullptr)
    cwd_ = split_host_path(std::string(buffer.c_str()));
  else if (cwd_fd_ != AT_FDCWD)
    cwd_ = parts_by_walking_up(cwd_fd_);
}

PosixFileHost::PosixFileHost(const std::string& working_directory, HostWaits waits)
    : waits_(waits),
      cwd_(split_host_path(working_directory)),
      cwd_fd_(open_directory(working_directory.c_str())) {}

PosixFileHost::~PosixFileHost() {
  if (cwd_fd_ != AT_FDCWD) ::close(cwd_fd_);
}

namespace {

// One part of a path resolved below `path`: as the sysop typed it, else as
// it is spelled in the directory (DOS names know no case). On success `path`
// names the part; a missing last part leaves its upper-case DOS name there.
HostStatus resolve_part(int base, const std::string& part, bool last, std::string& path) {
  std::string candidate = joined(path, part);
  struct stat st {};
  if (fstatat(base, candidate.c_str(), &st, 0) != 0) {
    if (errno != ENOENT) {
      path = candidate;
      return status_of(errno);
    }
    auto found = find_without_case(base, path, part);
    if (!found) {
      if (!last) return HostStatus::no_directory;
      path += "/";
      for (char ch : part) path += ascii_upper(ch);
      return HostStatus::not_found;
    }
    candidate = joined(path, *found);
    if (fstatat(base, candidate.c_str(), &st, 0) != 0 && !last) return HostStatus::no_directory;
  }
  if (!last && !S_ISDIR(st.st_mode)) return HostStatus::no_directory;
  path = std::move(candidate);
  return HostStatus::ok;
}

}  // namespace

HostStatus PosixFileHost::locate(const std::vector<std::string>& parts, std::string& path) {
  // Below the working directory the path starts there ("."), else at the root.
  std::size_t first = 0;
  path.clear();
  if (lies_below(parts, cwd_)) {
    first = cwd_->size();
    path.assign(1, '.');
  }
  for (std::size_t i = first; i < parts.size(); ++i) {
    const HostStatus status = resolve_part(cwd_fd_, parts[i], i + 1 == parts.size(), path);
    if (status != HostStatus::ok) return status;
  }
  if (path.empty()) path.push_back('/');
  return HostStatus::ok;
}

HostStatus PosixFileHost::open_read(const std::string& path, HostHandle& handle) {
  return open_with(cwd_fd_, path, O_RDONLY, false, handle);
}

HostStatus PosixFileHost::open_read_write(const std::string& path, WriteMode mode,
                                          HostHandle& handle) {
  const int appending = mode == WriteMode::at_end ? O_APPEND : 0;
  int fd = ::openat(cwd_fd_, path.c_str(), O_RDWR | O_NOFOLLOW | appending | kOpenFlags);
  // ELOOP from O_NOFOLLOW: the last part is a link (too many links on the
  // way to it is the rarer case, and no plain file either).
  if (fd < 0) return errno == ELOOP ? HostStatus::symbolic_link : status_of(errno);
  return accept_open(fd, true, handle);
}

HostStatus PosixFileHost::create(const std::string& path, HostHandle& handle) {
  int fd = ::openat(cwd_fd_, path.c_str(),
                    O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | kOpenFlags, 0666);
  if (fd < 0) {
    const int error = errno;
    if (error == EEXIST) return HostStatus::exists;
    // A file protocol without a word for "exists" (sshfs) refuses a name
    // another machine took just before as if it were forbidden.
    struct stat st {};
    if ((error == EPERM || error == EACCES) &&
        fstatat(cwd_fd_, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
      return HostStatus::exists;
    // No room for the data here means no room for the new entry.
    if (error == ENOSPC || error == EDQUOT) return HostStatus::directory_full;
    return status_of(error);
  }
  // A umask that takes the owner's read or write bit (or every write bit,
  // which is read-only even for root) makes a file no later send of ours
  // could append to: it goes again at once, while its name still leads to
  // it, rather than stand in the way of every send after.
  struct stat made {};
  if (fstat(fd, &made) == 0 && !reusable_by_owner(made)) {
    struct stat named {};
    if (fstatat(cwd_fd_, path.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == made.st_dev && named.st_ino == made.st_ino)
      ::unlinkat(cwd_fd_, path.c_str(), 0);
    ::close(fd);
    return HostStatus::created_unusable;
  }
  return accept_open(fd, true, handle);
}

HostStatus PosixFileHost::remove(const std::string& path) {
  return ::unlinkat(cwd_fd_, path.c_str(), 0) == 0 ? HostStatus::ok : status_of(errno);
}

HostStatus PosixFileHost::read_at(HostHandle handle, std::int64_t offset, char* buffer,
                                  std::size_t size, std::size_t& got) {
  got = 0;
  ssize_t n;
  do {
    n = ::pread(handle, buffer, size, static_cast<off_t>(offset));
  } while (n < 0 && errno == EINTR);
  if (n < 0 && errno == ESPIPE) return read_stream(handle, buffer, size, got, waits_.device);
  if (n < 0) return status_of(errno);
  got = static_cast<std::size_t>(n);
  return HostStatus::ok;
}

namespace {

HostStatus write_all_at(int fd, std::int64_t offset, const char* data, std::size_t size,
                        std::size_t& written) {
  while (written < size) {
    ssize_t n = ::pwrite(fd, data + written, size - written,
                         static_cast<off_t>(offset) + static_cast<off_t>(written));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return status_of(errno);
    if (n == 0) return HostStatus::disk_full;
    written += static_cast<std::size_t>(n);
  }
  return HostStatus::ok;
}

}  // namespace

HostStatus PosixFileHost::write_at(HostHandle handle, std::int64_t offset, const char* data,
                                   std::size_t size, std::size_t& written) {
  written = 0;
  // Linux appends a pwrite on an O_APPEND descriptor: the flag is set aside
  // for the write, so a put-back or a late end mark goes where it must.
  const int flags = fcntl(handle, F_GETFL);
  const bool appending = flags >= 0 && (flags & O_APPEND) != 0;
  if (appending && fcntl(handle, F_SETFL, flags & ~O_APPEND) != 0) return status_of(errno);
  const HostStatus status = write_all_at(handle, offset, data, size, written);
  const int error = errno;
  if (appending) fcntl(handle, F_SETFL, flags);
  errno = error;
  return status;
}

HostStatus PosixFileHost::append(HostHandle handle, const char* data, std::size_t size,
                                 std::size_t& written, std::int64_t& at) {
  written = 0;
  at = 0;
  const int flags = fcntl(handle, F_GETFL);
  if (flags < 0 || fcntl(handle, F_SETFL, flags | O_APPEND) != 0) return status_of(errno);
  HostStatus status = HostStatus::ok;
  while (written < size) {
    ssize_t n = ::write(handle, data + written, size - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      status = status_of(errno);
      break;
    }
    if (n == 0) {
      status = HostStatus::disk_full;
      break;
    }
    // After an O_APPEND write the offset stands at the end of what it wrote.
    if (written == 0) at = ::lseek(handle, 0, SEEK_CUR) - n;
    written += static_cast<std::size_t>(n);
  }
  const int error = errno;
  // Back as the handle was opened: write_at sets the flag aside when it
  // must.
  fcntl(handle, F_SETFL, flags);
  errno = error;
  return status;
}

HostStatus PosixFileHost::size(HostHandle handle, std::int64_t& bytes) {
  struct stat st {};
  if (fstat(handle, &st) != 0) return status_of(errno);
  bytes = st.st_size;
  return HostStatus::ok;
}

HostStatus PosixFileHost::identify(HostHandle handle, FileIdentity& identity) {
  struct stat st {};
  if (fstat(handle, &st) != 0) return status_of(errno);
  identity = identity_of(st);
  return HostStatus::ok;
}

HostStatus PosixFileHost::identify_path(const std::string& path, FileIdentity& identity) {
  struct stat st {};
  if (fstatat(cwd_fd_, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return status_of(errno);
  identity = identity_of(st);
  return HostStatus::ok;
}

HostStatus PosixFileHost::lock(HostHandle handle) {
  switch (wait_for_locks(handle, flock_is_separate(handle), waits_.lock)) {
    case LockWait::taken:
      return HostStatus::ok;
    case LockWait::timed_out:
      return HostStatus::lock_violation;
    case LockWait::interrupted:
      return HostStatus::interrupted;
    case LockWait::failed:
      break;
  }
  return status_of(errno);
}

HostStatus PosixFileHost::truncate(HostHandle handle, std::int64_t length) {
  return ::ftruncate(handle, static_cast<off_t>(length)) == 0 ? HostStatus::ok : status_of(errno);
}

HostStatus PosixFileHost::sync(HostHandle handle) {
  if (::fsync(handle) == 0) return HostStatus::ok;
  // Devices and pipes cannot be synced; there is nothing to commit.
  if (errno == EINVAL || errno == EROFS) return HostStatus::ok;
  return status_of(errno);
}

HostStatus PosixFileHost::close(HostHandle handle) {
  // Linux frees the descriptor even when close is interrupted.
  if (::close(handle) == 0 || errno == EINTR) return HostStatus::ok;
  return status_of(errno);
}

}  // namespace vorna::platform
