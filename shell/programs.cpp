// Programs: .COM, .EXE and .BAT files found by a valid program name in the
// current directory, else host programs found by their plain name on the
// host PATH, and run as host executables in the host directory of the
// current DOS directory.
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

bool isExecutableFile(dos::FileSystem& fs, const std::string& path) {
  dos::HostEntry::Type type;
  return fs.entryType(path, type) == 0 && type == dos::HostEntry::Type::regular && fs.checkExecutable(path) == 0;
}

// Whether the last component of a command word is a valid program name: a
// name part of 1 to 8 characters a DOS name may hold, and no extension or
// COM, EXE or BAT (given back in `extension`).
bool isProgramName(std::string_view word, std::string_view& extension) {
  const std::size_t start = word.find_last_of("\\/:");
  const std::string_view last = start == std::string_view::npos ? word : word.substr(start + 1);
  const std::size_t dot = last.find('.');
  const std::string_view name = last.substr(0, dot);
  extension = dot == std::string_view::npos ? std::string_view() : last.substr(dot + 1);
  if (name.empty() || name.size() > 8) return false;
  for (char c : name) {
    if (dos::isBadNameCharacter(c) || c == '*' || c == '?' || c == ' ' || c == '.') return false;
  }
  if (dot == std::string_view::npos) return true;
  return sameWord(extension, "COM") || sameWord(extension, "EXE") || sameWord(extension, "BAT");
}

}  // namespace

bool Interpreter::findProgram(const std::string& word, std::string& hostPath, bool& batch) {
  // In a DOS directory only .COM, .EXE and .BAT files are programs, found
  // by a valid program name; any other word is a host program's name.
  std::string_view extension;
  if (isProgramName(word, extension)) {
    const std::vector<std::string_view> suffixes =
        extension.empty() ? std::vector<std::string_view>{".COM", ".EXE", ".BAT"} : std::vector<std::string_view>{""};
    for (std::string_view suffix : suffixes) {
      dos::QualifiedName q;
      if (dos::qualifyNameOrRefuse(word + std::string(suffix), drives_, q) != 0) break;  // a drive or name refused
      dos::HostName host;
      if (dos::resolveHostName(fs_, drives_, q, host) < 0 || !host.exists ||
          host.type != dos::HostEntry::Type::regular) {
        continue;
      }
      hostPath = host.path;
      batch = endsWithBat(dos::componentDosName(q.components().back()));
      return true;
    }
  }
  // The host PATH, by the plain name.
  if (word.find_first_of("\\/:") != std::string::npos) return false;
  const auto path = std::find_if(environment_.begin(), environment_.end(),
                                 [](const std::string& e) { return e.starts_with("PATH="); });
  if (path == environment_.end()) return false;
  std::string_view dirs = std::string_view(*path).substr(5);
  for (;;) {
    const std::size_t colon = dirs.find(':');
    std::string dir(dirs.substr(0, colon));
    if (dir.empty()) dir = ".";
    const std::string candidate = dir + "/" + word;
    if (isExecutableFile(fs_, candidate)) {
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
  start.arguments.insert(start.arguments.end(), command.programArguments.begin(), command.programArguments.end());
  start.environment = dos::programEnvironment(environment_, drives_);
  std::string here;
  if (dos::currentHostDirectory(fs_, drives_, here) == 0) start.directory = here;
  // Every program gets a report descriptor: an interpreter started from
  // here (C:\COMMAND.COM /C CD C:\FBB) shares the drive and directories,
  // so what it leaves is the current state from now on.
  std::string report;
  int status = 0;
  if (dos::runReportingProgram(std::move(start), report, &status) != 0) {
    refuse(message::badCommand, failure::fileNotFound, command.word);
    return;
  }
  errorLevel_ = status & 0xFF;
  // A failure an interpreter started here reports is this line's failure
  // too; it has said its message itself.
  std::string state;
  dos::CommandOutcome outcome;
  dos::splitReport(report, state, outcome);
  drives_.applyStateText(state);
  if (outcome.failed()) adoptOutcome(outcome);
}

}  // namespace corvelan::shell
