/* The floor of a run: the least work its files ask for. LOG.T read once in
 * 512-byte reads, finding the line ends, and the bytes the run must write:
 * one message file per partner, MAIL.IN that joins them, and its copy in
 * C:\FBB, each written in 64 KiB writes; MAIL.IN and its copy reach the
 * disk (fsync) before they are complete, as the run's COPY makes them.
 * usage: lower_bound LOG.T DIRECTORY MESSAGES BYTES
 *   MESSAGES message files of BYTES bytes in all are written in DIRECTORY
 *   (which must exist), then MAIL.IN and MAIL.COPY of BYTES bytes each. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static char block[65536];

static int writeFile(const char* path, long long bytes, int durable) {
  const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) {
    perror(path);
    return -1;
  }
  while (bytes > 0) {
    const size_t n = bytes < (long long)sizeof block ? (size_t)bytes : sizeof block;
    if (write(fd, block, n) != (ssize_t)n) {
      perror(path);
      close(fd);
      return -1;
    }
    bytes -= (long long)n;
  }
  if (durable && fsync(fd) < 0) {
    perror(path);
    close(fd);
    return -1;
  }
  return close(fd);
}

int main(int argc, char** argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: %s LOG.T DIRECTORY MESSAGES BYTES\n", argv[0]);
    return 2;
  }
  const long messages = atol(argv[3]);
  const long long bytes = atoll(argv[4]);
  memset(block, 'x', sizeof block);

  unsigned long long lines = 0;
  char buffer[512];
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

  char path[4096];
  for (long i = 0; i < messages; ++i) {
    const long long share = bytes / messages + (i < bytes % messages ? 1 : 0);
    snprintf(path, sizeof path, "%s/M%06ld.PMI", argv[2], i);
    if (writeFile(path, share, 0) < 0) return 1;
  }
  snprintf(path, sizeof path, "%s/MAIL.IN", argv[2]);
  if (writeFile(path, bytes, 1) < 0) return 1;
  snprintf(path, sizeof path, "%s/MAIL.COPY", argv[2]);
  if (writeFile(path, bytes, 1) < 0) return 1;
  printf("%llu\n", lines);
  return 0;
}
