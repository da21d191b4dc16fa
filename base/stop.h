// A stop asked of the run from outside: SIGTERM (systemctl stop, shutdown)
// or SIGHUP (the terminal went away). The signal is only noted; the run
// looks at the note where it waits (a command line, the hand-off's wait,
// the closing pause) and between its steps, ends what it started and lets go
// of what it holds, then ends by that signal.
#pragma once

#include <chrono>
#include <exception>

namespace corvelan {

// Notes SIGTERM and SIGHUP from now on, in whichever thread they arrive.
void catchStopSignals();
// The first stop signal noted, or 0.
int stopSignal();
// A descriptor that becomes readable once a stop is noted (to wait on it
// beside others with poll); -1 before catchStopSignals.
int stopDescriptor();
// Waits `duration`, or less when a stop is noted meanwhile; true when one is.
bool pauseUnlessStopped(std::chrono::milliseconds duration);

// Thrown where the run meets a noted stop; never a failure of the run.
class RunStopped : public std::exception {
 public:
  // Where at its place the run stopped: before the place's step, while its
  // command line ran (the line was ended), or once that line had ended.
  enum class When { beforeStep, commandEnded, afterCommand };
  explicit RunStopped(int signal, When when = When::beforeStep) : signal_(signal), when_(when) {}
  int signal() const { return signal_; }
  When when() const { return when_; }
  const char* what() const noexcept override { return "run stopped by a signal"; }

 private:
  int signal_;
  When when_;
};

// Throws RunStopped when a stop is noted.
void stopWhenAsked();

// Ends the process by `signal` with its default action, as a process
// stopped by it ends; exit status 128 + signal when that does not end it.
[[noreturn]] void endBySignal(int signal);

}  // namespace corvelan
