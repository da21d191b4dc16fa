// An interposed library (LD_PRELOAD) for the whole-run crash tests: it
// counts the calls of a run and of every program it starts that change the
// file system, and stops the run at the Nth, right after that call has
// been made, the same way on every run of the same station.
//
// Counted, when they succeed:
//   creations  open/openat/creat with O_CREAT or O_TRUNC, mkstemp and kin,
//              mkdir
//   renames    rename, renameat, renameat2
//   links      link, linkat, symlink, symlinkat
//   unlinks    unlink, unlinkat, rmdir, remove
//   syncs      fsync, fdatasync
//   cuts       ftruncate
//   the write that completes a file: the close of a descriptor this library
//              saw opened for writing and written to
// Not counted: writes themselves (a stop between two is the stop after the
// creation, or the close, as far as what the file system keeps goes),
// changes of mode, owner and times, locks.
//
// Set by the test, in the run's environment (children inherit it):
//   CORVELAN_STOP_COUNTER  a file of 16 zero bytes the test made: the count,
//                          shared by all the processes, and the pid of the
//                          run (the first process that loads this library)
//   CORVELAN_STOP_AT       N: stop right after the Nth change (0 or unset:
//                          count only)
//   CORVELAN_STOP_HOW      term: SIGTERM to the run and to the process at
//                            work, as a service manager's stop sends it
//                          hup: SIGHUP to both, as a closed terminal does
//                          kill: SIGKILL to both (kill -9, a power cut as far
//                            as the processes go)
//                          kill-command: SIGKILL to the process at work when
//                            it is not the run; the run's own changes go on
//   CORVELAN_STOP_TRAIL    a file that gets a line per change:
//                          "N run|command CALL PATH [-> PATH]", the path of
//                          a descriptor's file for fsync, ftruncate, close
// The library's own calls go to the kernel directly, so it counts nothing
// of its own.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

struct Shared {
  int64_t count;
  int64_t run;  // pid of the run
};

static struct Shared* shared;
static long stopAt;
static int stopSignal;  // to the run and the process at work
static int commandOnly;  // SIGKILL to the process at work alone
static int trail = -1;
static int isRun;

enum { kTrackedDescriptors = 1024, kPathKept = 200 };
static unsigned char openedForWriting[kTrackedDescriptors];  // 1 opened so, 2 and written to
static char pathOf[kTrackedDescriptors][kPathKept];          // for the trail

__attribute__((constructor)) static void start(void) {
  const char* counter = getenv("CORVELAN_STOP_COUNTER");
  if (counter == NULL) return;
  const int fd = (int)syscall(SYS_openat, AT_FDCWD, counter, O_RDWR | O_CLOEXEC);
  if (fd < 0) return;
  void* map = mmap(NULL, sizeof(struct Shared), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  syscall(SYS_close, fd);
  if (map == MAP_FAILED) return;
  shared = (struct Shared*)map;
  int64_t none = 0;
  isRun = __atomic_compare_exchange_n(&shared->run, &none, (int64_t)getpid(), 0, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  const char* at = getenv("CORVELAN_STOP_AT");
  stopAt = at != NULL ? strtol(at, NULL, 10) : 0;
  const char* h = getenv("CORVELAN_STOP_HOW");
  commandOnly = h != NULL && strcmp(h, "kill-command") == 0;
  stopSignal = h == NULL || strcmp(h, "term") == 0 ? SIGTERM : strcmp(h, "hup") == 0 ? SIGHUP : SIGKILL;
  const char* t = getenv("CORVELAN_STOP_TRAIL");
  if (t != NULL) trail = (int)syscall(SYS_openat, AT_FDCWD, t, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
}

static void say(int64_t n, const char* call, const char* path, const char* to) {
  if (trail < 0) return;
  char line[8300];
  const int size = snprintf(line, sizeof line, "%lld %s %s %s%s%s\n", (long long)n, isRun ? "run" : "command", call,
                            path != NULL ? path : "", to != NULL ? " -> " : "", to != NULL ? to : "");
  if (size > 0) syscall(SYS_write, trail, line, (size_t)size < sizeof line ? (size_t)size : sizeof line - 1);
}

// After a change that succeeded: counts it, and stops at the Nth.
static void changed(const char* call, const char* path, const char* to) {
  if (shared == NULL) return;
  const int saved = errno;
  const int64_t n = __atomic_add_fetch(&shared->count, 1, __ATOMIC_SEQ_CST);
  say(n, call, path, to);
  if (stopAt > 0 && n == stopAt) {
    const pid_t run = (pid_t)shared->run;
    if (!commandOnly) {
      if (!isRun) kill(run, stopSignal);
      kill(getpid(), stopSignal);
    } else if (!isRun) {
      kill(getpid(), SIGKILL);
    }
  }
  errno = saved;
}

static const char* fileOf(int fd) { return fd >= 0 && fd < kTrackedDescriptors ? pathOf[fd] : ""; }

static void* next(const char* name) { return dlsym(RTLD_NEXT, name); }

#define REAL(type, name, args) \
  static type(*real) args;     \
  if (real == NULL) real = (type(*) args)next(name)

static void opened(int fd, int flags, const char* call, const char* path) {
  if (fd < 0) return;
  if (fd < kTrackedDescriptors) {
    openedForWriting[fd] = (flags & O_ACCMODE) != O_RDONLY ? 1 : 0;
    snprintf(pathOf[fd], kPathKept, "%s", path);
  }
  if (flags & (O_CREAT | O_TRUNC)) changed(call, path, NULL);
}

static mode_t modeOf(int flags, va_list ap) {
  return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? (mode_t)va_arg(ap, int) : 0;
}

// The opens: the mode is there only with O_CREAT or O_TMPFILE.
#define OPEN(name, params, last, args)                           \
  int name params {                                              \
    va_list ap;                                                  \
    va_start(ap, last);                                          \
    const mode_t mode = modeOf(flags, ap);                       \
    va_end(ap);                                                  \
    REAL(int, #name, params);                                    \
    const int fd = real args;                                    \
    opened(fd, flags, #name, path);                              \
    return fd;                                                   \
  }
OPEN(open, (const char* path, int flags, ...), flags, (path, flags, mode))
OPEN(open64, (const char* path, int flags, ...), flags, (path, flags, mode))
OPEN(openat, (int dir, const char* path, int flags, ...), flags, (dir, path, flags, mode))
OPEN(openat64, (int dir, const char* path, int flags, ...), flags, (dir, path, flags, mode))

#define CREAT(name)                                          \
  int name(const char* path, mode_t mode) {                  \
    REAL(int, #name, (const char*, mode_t));                 \
    const int fd = real(path, mode);                         \
    opened(fd, O_WRONLY | O_CREAT | O_TRUNC, #name, path);   \
    return fd;                                               \
  }
CREAT(creat)
CREAT(creat64)

// The temporary files: glibc opens them inside, where no interposed open
// sees it.
#define TEMPORARY(name, params, args)              \
  int name params {                                \
    REAL(int, #name, params);                      \
    const int fd = real args;                      \
    opened(fd, O_RDWR | O_CREAT, #name, pattern);  \
    return fd;                                     \
  }
TEMPORARY(mkstemp, (char* pattern), (pattern))
TEMPORARY(mkstemp64, (char* pattern), (pattern))
TEMPORARY(mkostemp, (char* pattern, int flags), (pattern, flags))
TEMPORARY(mkostemp64, (char* pattern, int flags), (pattern, flags))
TEMPORARY(mkstemps, (char* pattern, int suffix), (pattern, suffix))
TEMPORARY(mkostemps, (char* pattern, int suffix, int flags), (pattern, suffix, flags))

// A call that changes a path: counted when it returns 0.
#define CHANGE(name, params, args, path, to) \
  int name params {                          \
    REAL(int, #name, params);                \
    const int result = real args;            \
    if (result == 0) changed(#name, path, to); \
    return result;                           \
  }
CHANGE(mkdir, (const char* path, mode_t mode), (path, mode), path, NULL)
CHANGE(mkdirat, (int dir, const char* path, mode_t mode), (dir, path, mode), path, NULL)
CHANGE(rename, (const char* from, const char* to), (from, to), from, to)
CHANGE(renameat, (int fromDir, const char* from, int toDir, const char* to), (fromDir, from, toDir, to), from, to)
CHANGE(renameat2, (int fromDir, const char* from, int toDir, const char* to, unsigned flags),
       (fromDir, from, toDir, to, flags), from, to)
CHANGE(link, (const char* from, const char* to), (from, to), from, to)
CHANGE(linkat, (int fromDir, const char* from, int toDir, const char* to, int flags), (fromDir, from, toDir, to, flags),
       from, to)
CHANGE(symlink, (const char* target, const char* path), (target, path), target, path)
CHANGE(symlinkat, (const char* target, int dir, const char* path), (target, dir, path), target, path)
CHANGE(unlink, (const char* path), (path), path, NULL)
CHANGE(unlinkat, (int dir, const char* path, int flags), (dir, path, flags), path, NULL)
CHANGE(rmdir, (const char* path), (path), path, NULL)
CHANGE(remove, (const char* path), (path), path, NULL)
CHANGE(fsync, (int fd), (fd), fileOf(fd), NULL)
CHANGE(fdatasync, (int fd), (fd), fileOf(fd), NULL)
CHANGE(ftruncate, (int fd, off_t size), (fd, size), fileOf(fd), NULL)

static void wrote(int fd, long n) {
  if (n > 0 && fd >= 0 && fd < kTrackedDescriptors && openedForWriting[fd] == 1) openedForWriting[fd] = 2;
}

ssize_t write(int fd, const void* bytes, size_t count) {
  REAL(ssize_t, "write", (int, const void*, size_t));
  const ssize_t n = real(fd, bytes, count);
  wrote(fd, n);
  return n;
}

ssize_t pwrite(int fd, const void* bytes, size_t count, off_t offset) {
  REAL(ssize_t, "pwrite", (int, const void*, size_t, off_t));
  const ssize_t n = real(fd, bytes, count, offset);
  wrote(fd, n);
  return n;
}

ssize_t copy_file_range(int from, loff_t* fromOffset, int to, loff_t* toOffset, size_t count, unsigned flags) {
  REAL(ssize_t, "copy_file_range", (int, loff_t*, int, loff_t*, size_t, unsigned));
  const ssize_t n = real(from, fromOffset, to, toOffset, count, flags);
  wrote(to, n);
  return n;
}

int close(int fd) {
  REAL(int, "close", (int));
  const int written = fd >= 0 && fd < kTrackedDescriptors && openedForWriting[fd] == 2;
  char path[kPathKept] = "";
  if (written) memcpy(path, pathOf[fd], kPathKept);
  if (fd >= 0 && fd < kTrackedDescriptors) openedForWriting[fd] = 0;
  const int result = real(fd);
  if (result == 0 && written) changed("close", path, NULL);
  return result;
}
