// An interposed library (LD_PRELOAD) for whole-run tests: a BBS that takes
// mail.in the instant its lock goes. Right after a successful unlink of a
// file named mail.lck, the mail.in beside it is renamed to mail.in.taken,
// as a BBS that had found the two together imports the file at once.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>

static int isLock(const char* path) {
  const char* slash = strrchr(path, '/');
  return strcmp(slash != NULL ? slash + 1 : path, "mail.lck") == 0;
}

static void take(int directory, const char* lock) {
  char in[4096], taken[4096];
  const char* slash = strrchr(lock, '/');
  const int head = slash != NULL ? (int)(slash - lock + 1) : 0;
  if (snprintf(in, sizeof in, "%.*smail.in", head, lock) >= (int)sizeof in) return;
  if (snprintf(taken, sizeof taken, "%.*smail.in.taken", head, lock) >= (int)sizeof taken) return;
  renameat(directory, in, directory, taken);
}

int unlink(const char* path) {
  static int (*real)(const char*);
  if (real == NULL) real = (int (*)(const char*))dlsym(RTLD_NEXT, "unlink");
  const int result = real(path);
  if (result == 0 && isLock(path)) take(AT_FDCWD, path);
  return result;
}

int unlinkat(int directory, const char* path, int flags) {
  static int (*real)(int, const char*, int);
  if (real == NULL) real = (int (*)(int, const char*, int))dlsym(RTLD_NEXT, "unlinkat");
  const int result = real(directory, path, flags);
  if (result == 0 && isLock(path)) take(directory, path);
  return result;
}
