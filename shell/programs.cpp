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

#include "dos/hostnames.h"
#include "shell/console.h"
#include "shell/interpreter.h"
#include "textio/failure.h"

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

std::vector<std::string> Interpreter::programEnvironment() const {
  const std::string stateKey = std::string(dos::kStateVariable) + "=";
  const std::string reportKey = std::string(dos::kReportFdVariable) + "=";
  std::vector<std::string> out;
  out.reserve(environment_.size() + 1);
  for (const std::string& e : environment_) {
    if (startsWith(e, stateKey) || startsWith(e, reportKey)) continue;
    // The drive roots as absolute paths: the program starts elsewhere.
    if (startsWith(e, "CORVELAN_DRIVE_") && e.size() > 16 && e[16] == '=' && drives_.isMapped(e[15])) {
      out.push_back(e.substr(0, 17) + drives_.root(e[15]));
      continue;
    }
    out.push_back(e);
  }
  out.push_back(stateKey + drives_.stateText());
  return out;
}

void Interpreter::runHostProgram(const std::string& hostPath, const CommandLine& command) {
  // Everything the child needs is made before the fork.
  std::vector<std::string> arguments;
  arguments.push_back(command.word);
  arguments.insert(arguments.end(), command.arguments.begin(), command.arguments.end());
  std::vector<char*> argv;
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment = programEnvironment();
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string directory;
  try {
    dos::HostName here;
    if (dos::resolveHostName(fs_, drives_, dos::qualifyName("", drives_), here) == 0 && here.exists) {
      directory = here.path;
    }
  } catch (const RunError&) {
  }

  int status[2];  // errno of a failed exec; nothing when the exec succeeds
  if (pipe2(status, O_CLOEXEC) != 0) {
    say(message::badCommand);
    return;
  }
  const pid_t pid = fork();
  if (pid < 0) {
    ::close(status[0]);
    ::close(status[1]);
    say(message::badCommand);
    return;
  }
  if (pid == 0) {
    signal(SIGPIPE, SIG_DFL);
    signal(SIGXFSZ, SIG_DFL);
    if (!directory.empty() && chdir(directory.c_str()) != 0) {
      // start where the interpreter is
    }
    execve(hostPath.c_str(), argv.data(), envp.data());
    const int error = errno;
    ssize_t ignored = ::write(status[1], &error, sizeof error);
    (void)ignored;
    _exit(127);
  }
  ::close(status[1]);
  int error = 0;
  ssize_t got;
  do {
    got = ::read(status[0], &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  ::close(status[0]);
  int waitStatus = 0;
  while (waitpid(pid, &waitStatus, 0) < 0 && errno == EINTR) {
  }
  if (got == static_cast<ssize_t>(sizeof error)) say(message::badCommand);
}

}  // namespace corvelan::shell
