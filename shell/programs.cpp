// Programs: found by their DOS name in the current directory, else on the
// host PATH, and run as host executables in the host directory of the
// current DOS directory.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/failure.h"
#include "dos/hostnames.h"
#include "dos/process.h"
#include "shell/console.h"
#include "shell/interpreter.h"

namespace corvelan::shell {

namespace {

bool endsWithBat(std::string_view dosName) {
  return dosName.size() > 4 && sameWord(dosName.substr(dosName.size() - 4), ".BAT");
}

bool isExecutableFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

}  // namespace

bool Interpreter::findProgram(const std::string& word, std::string& hostPath, bool& batch) {
  for (std::string_view suffix : {"", ".COM", ".EXE", ".BAT"}) {
    try {
      const dos::QualifiedName q = dos::qualifyName(word + std::string(suffix), drives_);
      dos::HostName host;
      if (q.hasWildcard || dos::resolveHostName(fs_, drives_, q, host) < 0 || !host.exists ||
          host.type != dos::HostEntry::Type::regular) {
        continue;
      }
      hostPath = host.path;
      batch = endsWithBat(dos::componentDosName(q.components().back()));
      return true;
    } catch (const RunError&) {
      // not a DOS name: perhaps a host program
    }
  }
  // The host PATH, by the plain name.
  if (word.find_first_of("\\/:") != std::string::npos) return false;
  const auto path = std::find_if(environment_.begin(), environment_.end(),
                                 [](const std::string& e) { return startsWith(e, "PATH="); });
  if (path == environment_.end()) return false;
  std::string_view dirs = std::string_view(*path).substr(5);
  for (;;) {
    const std::size_t colon = dirs.find(':');
    std::string dir(dirs.substr(0, colon));
    if (dir.empty()) dir = ".";
    const std::string candidate = dir + "/" + word;
    if (isExecutableFile(candidate)) {
      hostPath = candidate;
      batch = false;
      return true;
    }
    if (colon == std::string_view::npos) return false;
    dirs.remove_prefix(colon + 1);
  }
}

void Interpreter::runHostProgram(const std::string& hostPath, const CommandLine& command) {
  dos::ProgramStart start;
  start.path = hostPath;
  start.arguments.push_back(command.word);
  start.arguments.insert(start.arguments.end(), command.arguments.begin(), command.arguments.end());
  start.environment = dos::programEnvironment(environment_, drives_);
  try {
    dos::HostName here;
    if (dos::resolveHostName(fs_, drives_, dos::qualifyName("", drives_), here) == 0 && here.exists) {
      start.directory = here.path;
    }
  } catch (const RunError&) {
  }
  if (dos::runProgram(start) != 0) say(message::badCommand);
}

}  // namespace corvelan::shell
