// What a failure of the run was about, kept for the sysop's cause line on
// standard error: the file the failing operation worked on (its DOS name
// and host path) and the host's refusal (an errno value). The operations
// note it where they fail; the end of the run reads it once.
#pragma once

#include <string>
#include <string_view>

namespace corvelan {

struct FailureCause {
  std::string dosName;   // empty: no file was named
  std::string hostPath;  // empty: not mapped (yet)
  int hostError = 0;     // errno of the refusal; 0: no refusal of the host
  bool commandNotRun = false;  // the run stopped before the command line of its place
  std::string why;             // the cause in words, when the failing step gave one
};

// The file of the operation under way; forgets an earlier refusal.
void noteFailureFile(std::string_view dosName, std::string_view hostPath);
// The host's refusal that is being raised as a failure.
void noteHostError(int error);
// The run stops before it runs the command line of its place (a check
// before the command refuses it).
void noteCommandNotRun();
// The cause in words, told in place of the file and the refusal.
void noteCauseText(std::string_view why);
void clearFailureCause();
const FailureCause& failureCause();

}  // namespace corvelan
