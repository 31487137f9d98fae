// The host's stand-in for the DOS file services.
#pragma once

namespace vorna::platform {

class FileHost {
 public:
  virtual ~FileHost() = default;
};

class PosixFileHost final : public FileHost {};

}  // namespace vorna::platform
