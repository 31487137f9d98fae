/*
 * Builds raw modes on a copy of the saved ones; applying them is a separate call.
 */
#include "platform/terminal_modes.h"

#include <cerrno>

namespace vorna::platform {

void set_modes(int fd, const termios& modes) {
  while (tcsetattr(fd, TCSANOW, &modes) < 0 && errno == EINTR) {
  }
}

termios raw_modes(const termios& saved) {
  termios raw = saved;
  // c_oflag is left as saved, so output newline mapping carries over.
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT);
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | ISIG | IEXTEN);
  // CSIZE masks a multi-bit field, so it is cleared before CS8 goes in.
  raw.c_cflag = (raw.c_cflag & ~static_cast<tcflag_t>(CSIZE | PARENB)) | CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

}  // namespace vorna::platform
