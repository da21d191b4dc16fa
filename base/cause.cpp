/*
 * Keeps one process-wide record of what a failure was about. The note functions change it in place
 * and failureCause hands out a reference to it, so later notes show through a reference already
 * taken.
 */
#include "base/cause.h"

namespace corvelan {

namespace {

FailureCause& cause() {
  static FailureCause c;
  return c;
}

}  // namespace

// Resets the refusal, the flag and the words too, so those are noted after the file.
void noteFailureFile(std::string_view dosName, std::string_view hostPath) {
  FailureCause& c = cause();
  c.dosName.assign(dosName);
  c.hostPath.assign(hostPath);
  c.hostError = 0;
  c.commandNotRun = false;
  c.why.clear();
}

void noteHostError(int error) { cause().hostError = error; }

void noteCommandNotRun() { cause().commandNotRun = true; }

void noteCauseText(std::string_view why) { cause().why.assign(why); }

void clearFailureCause() {
  FailureCause& c = cause();
  c.dosName.clear();
  c.hostPath.clear();
  c.hostError = 0;
  c.commandNotRun = false;
  c.why.clear();
}

const FailureCause& failureCause() { return cause(); }

}  // namespace corvelan
