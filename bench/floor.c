/* The least a program must do for the two moments the benchmark times: it
 * writes a ready frame to the terminal in non-canonical mode, waits for one
 * key, appends a ready message to a node file, syncs it and ends with the
 * terminal's modes given back. Built static and dynamic, with the frame
 * compiled in (FRAME_HEADER defines `frame`).
 * Usage: floor NODE_FILE MESSAGE_FILE */
#include <fcntl.h>
#include <stdio.h>
#include <termios.h>
#include <unistd.h>

#include FRAME_HEADER

int main(int argc, char **argv) {
  if (argc < 3) return 2;
  struct termios saved, raw;
  if (tcgetattr(0, &saved) != 0) return 1;
  raw = saved;
  raw.c_lflag &= ~(ICANON | ECHO | ISIG);
  raw.c_iflag &= ~(ICRNL | IXON);
  raw.c_oflag &= ~OPOST; /* the frame goes out byte for byte */
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(0, TCSANOW, &raw);
  if (write(1, frame, sizeof frame) != (ssize_t)sizeof frame) return 1;

  /* The message is ready before the key, as a program's message would be. */
  static char message[65536];
  int in = open(argv[2], O_RDONLY);
  ssize_t length = in < 0 ? -1 : read(in, message, sizeof message);
  if (in >= 0) close(in);
  if (length < 0) return 1;

  char key;
  if (read(0, &key, 1) != 1) return 1;
  int node = open(argv[1], O_WRONLY | O_APPEND | O_CREAT, 0644);
  if (node < 0 || write(node, message, (size_t)length) != length || fsync(node) != 0) return 1;
  close(node);
  tcsetattr(0, TCSANOW, &saved);
  return 0;
}
