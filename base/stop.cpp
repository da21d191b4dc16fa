/*
 * Lets a run notice SIGTERM or SIGHUP at points of its own choosing. The handler keeps the first
 * signal's number in a flag and writes a byte to a pipe: the flag tells whether a stop was asked,
 * the pipe wakes a poll. No function here reads that byte back, so they leave the descriptor
 * readable for later waits.
 */
#include "base/stop.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace corvelan {

namespace {

volatile sig_atomic_t noted = 0;
int wake[2] = {-1, -1};

extern "C" void noteStop(int signal) {
  const int saved = errno;
  if (noted == 0) noted = signal;
  if (wake[1] >= 0) {
    const ssize_t ignored = ::write(wake[1], "", 1);
    (void)ignored;
  }
  // The interrupted code may be about to read errno, which write can change.
  errno = saved;
}

}  // namespace

void catchStopSignals() {
  // Made once, before the handlers that write to it are installed; non-blocking, so a full pipe
  // cannot hang the handler.
  if (wake[0] < 0 && pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) wake[0] = wake[1] = -1;
  struct sigaction action {};
  action.sa_handler = noteStop;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  // A run started to outlive its terminal (nohup) keeps hang-ups ignored.
  struct sigaction hangUp {};
  if (sigaction(SIGHUP, nullptr, &hangUp) == 0 && hangUp.sa_handler != SIG_IGN) sigaction(SIGHUP, &action, nullptr);
}

int stopSignal() { return noted; }

int stopDescriptor() { return wake[0]; }

bool pauseUnlessStopped(std::chrono::milliseconds duration) {
  const auto deadline = std::chrono::steady_clock::now() + duration;
  while (noted == 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{wake[0], POLLIN, 0};
    // Without a descriptor (none could be made) the pause is cut into
    // short ones, so a stop is still seen soon.
    const int wait = wake[0] >= 0 ? static_cast<int>(left.count()) : static_cast<int>(std::min<long>(left.count(), 50));
    // A handled signal ends poll early even with SA_RESTART, and the loop then looks at the flag
    // again.
    poll(wake[0] >= 0 ? &p : nullptr, wake[0] >= 0 ? 1 : 0, wait);
  }
  return noted != 0;
}

void stopWhenAsked() {
  if (noted != 0) throw RunStopped(noted);
}

void endBySignal(int signal) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  // While blocked, the raised signal would only stay pending.
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
  std::_Exit(128 + signal);
}

}  // namespace corvelan
