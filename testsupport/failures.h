// The failure an action stops the run with, for tests: its number, or 0
// when the action ends normally.
#pragma once

#include "base/failure.h"

namespace corvelan::testsupport {

template <typename Action>
int failureOf(Action&& action) {
  try {
    action();
  } catch (const RunError& e) {
    return e.failure().number;
  }
  return 0;
}

}  // namespace corvelan::testsupport
