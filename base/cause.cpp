#include "base/cause.h"

namespace corvelan {

namespace {

FailureCause& cause() {
  static FailureCause c;
  return c;
}

}  // namespace

void noteFailureFile(std::string_view dosName, std::string_view hostPath) {
  FailureCause& c = cause();
  c.dosName.assign(dosName);
  c.hostPath.assign(hostPath);
  c.hostError = 0;
}

void noteHostError(int error) { cause().hostError = error; }

void clearFailureCause() {
  FailureCause& c = cause();
  c.dosName.clear();
  c.hostPath.clear();
  c.hostError = 0;
}

const FailureCause& failureCause() { return cause(); }

}  // namespace corvelan
