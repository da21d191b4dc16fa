// The two endings of a run: the failure report and the normal end.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/failure.h"
#include "textio/channels.h"

namespace corvelan {

// Where a failure arose: two 16-bit numbers, written as XXXX:XXXX. The run
// sequence sets `high` to the stage and `low` to the step within it.
struct FailurePlace {
  std::uint16_t high = 0;
  std::uint16_t low = 0;
};

// The console the endings write to: standard output, and the keyboard for
// the closing pause.
class Console {
 public:
  virtual ~Console() = default;
  virtual void write(std::string_view bytes) = 0;
  // True when standard input and standard output are both terminals.
  virtual bool interactive() = 0;
  // Wait briefly, discard typed keys, read one key without echo, discard
  // what is left, restore the terminal.
  virtual void waitForKey() = 0;
};
Console& standardConsole();
// The same console with the brief wait before the pause discards the keys
// typed (half a second) done by `briefWait`: for a test on a terminal, which
// waits there until its key has been typed rather than for a time.
std::unique_ptr<Console> standardConsoleWaiting(std::function<void()> briefWait);

// The report text of a failure: 0x0D 0x0A, the text, " in module CORVELAN at
// address XXXX:XXXX", 0x0D 0x0A (memory-chain and start-up failures have
// their own forms).
std::string failureReport(const RunFailure& failure, FailurePlace place);

// Reports the failure, closes every channel with its bytes written out (a
// failure while closing is reported in turn and the others still closed),
// makes the closing pause in an interactive run, and gives the exit status
// 255. A failure met while closing is reported at `place`, the place of the
// failure that ended the run: closing is no step of its own.
int failRun(const RunFailure& failure, FailurePlace place, ChannelTable& channels, Console& console);

// Closes every channel; writes nothing. Exit status 0, or 255 when closing
// fails (reported at `place` as by failRun, closing pause included).
int endRun(FailurePlace place, ChannelTable& channels, Console& console);

}  // namespace corvelan
