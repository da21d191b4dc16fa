/* The least work a run must do over LOG.T: read it once per partner with
 * 512-byte read() calls and find the line ends.
 * usage: lower_bound FILE PASSES */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s FILE PASSES\n", argv[0]);
    return 2;
  }
  const long passes = atol(argv[2]);
  unsigned long long lines = 0;
  char buffer[512];
  for (long p = 0; p < passes; ++p) {
    const int fd = open(argv[1], O_RDONLY);
    if (fd < 0) {
      perror(argv[1]);
      return 1;
    }
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) {
      const char* at = buffer;
      const char* end = buffer + n;
      while ((at = memchr(at, '\r', (size_t)(end - at))) != NULL) {
        ++lines;
        ++at;
      }
    }
    close(fd);
  }
  printf("%llu\n", lines);
  return 0;
}
