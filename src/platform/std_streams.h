// Standard input and output as the console layer needs them: whether each is
// the console, and standard output as a plain byte stream.
#pragma once

#include <string_view>

namespace vorna::platform {

class StandardStreams {
 public:
  virtual ~StandardStreams() = default;
  virtual bool stdin_is_console() const = 0;
  virtual bool stdout_is_console() const = 0;
  // Writes the bytes unchanged; failures are ignored, as the PC's were.
  virtual void write_stdout(std::string_view bytes) = 0;
};

// The process's own descriptors 0 and 1. "The console" is the controlling
// terminal: a descriptor counts only when it is that very terminal.
class PosixStandardStreams final : public StandardStreams {
 public:
  PosixStandardStreams();
  bool stdin_is_console() const override { return stdin_console_; }
  bool stdout_is_console() const override { return stdout_console_; }
  void write_stdout(std::string_view bytes) override;

 private:
  bool stdin_console_ = false;
  bool stdout_console_ = false;
};

}  // namespace vorna::platform
