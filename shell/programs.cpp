// Programs: .COM, .EXE and .BAT files found in the current directory and
// on the DOS PATH, host programs found on the host PATH, run as host
// executables in the host directory of the current DOS directory.
#include <cerrno>

#include "base/failure.h"
#include "base/text.h"
#include "dos/hostnames.h"
#include "dos/process.h"
#include "shell/console.h"
#include "shell/expansion.h"
#include "shell/filenames.h"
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

bool Interpreter::findProgram(const std::string& word, std::string& hostPath, bool& batch, bool* onHostPath) {
  bool onHost = false;
  if (onHostPath == nullptr) onHostPath = &onHost;
  *onHostPath = false;
  // A full host path ("/usr/bin/sort") names that host program: the way a
  // batch file reaches a host program whose name a built-in command has.
  if (word.size() > 1 && word.front() == '/' && word.find('\\') == std::string::npos && isExecutableFile(fs_, word)) {
    hostPath = word;
    batch = false;
    return true;
  }
  std::string_view extension;
  const bool plainName = word.find_first_of("\\/:") == std::string::npos;
  if (isProgramName(word, extension)) {
    if (findDosProgram(word, hostPath, batch)) return true;
    batch = false;
    return *onHostPath = plainName && findHostProgram(word, hostPath);
  }
  // A host program by its own name first: corvelan-logreport never becomes
  // CORVELAN.BAT.
  batch = false;
  if (plainName && findHostProgram(word, hostPath)) return *onHostPath = true;
  const std::string cut = cutToEightThree(word);
  return cut != word && isProgramName(cut, extension) && findDosProgram(cut, hostPath, batch);
}

bool Interpreter::findDosProgram(const std::string& word, std::string& hostPath, bool& batch) {
  // In a DOS directory only .COM, .EXE and .BAT files are programs.
  std::string_view extension;
  isProgramName(word, extension);
  const std::vector<std::string_view> suffixes =
      extension.empty() ? std::vector<std::string_view>{".COM", ".EXE", ".BAT"} : std::vector<std::string_view>{""};
  auto lookIn = [&](const std::string& directory) {
    for (std::string_view suffix : suffixes) {
      dos::QualifiedName q;
      if (dos::qualifyNameOrRefuse(directory + word + std::string(suffix), drives_, q) != 0) return false;
      dos::HostName host;
      if (dos::resolveHostName(fs_, drives_, q, host) < 0 || !host.exists ||
          host.type != dos::HostEntry::Type::regular) {
        continue;
      }
      hostPath = host.path;
      batch = endsWithBat(dos::componentDosName(q.components().back()));
      return true;
    }
    return false;
  };
  if (lookIn("")) return true;
  // The DOS PATH, for a word without a directory of its own.
  std::string dosPath;
  if (word.find_first_of("\\/:") != std::string::npos || !environmentValue(environment_, "PATH", dosPath)) return false;
  for (std::string_view dirs = dosPath;;) {
    const std::size_t semicolon = dirs.find(';');
    std::string directory(dirs.substr(0, semicolon));
    while (!directory.empty() && directory.back() == ' ') directory.pop_back();
    if (!directory.empty()) {
      if (!dos::isNameSeparator(directory.back()) && directory.back() != ':') directory += '\\';
      if (lookIn(directory)) return true;
    }
    if (semicolon == std::string_view::npos) return false;
    dirs.remove_prefix(semicolon + 1);
  }
}

bool Interpreter::findHostProgram(const std::string& word, std::string& hostPath) {
  if (!settings_.hasHostSearchPath) return false;
  for (std::string_view dirs = settings_.hostSearchPath;;) {
    const std::size_t colon = dirs.find(':');
    std::string dir(dirs.substr(0, colon));
    if (dir.empty()) dir = ".";
    const std::string candidate = dir + "/" + word;
    if (isExecutableFile(fs_, candidate)) {
      hostPath = candidate;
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
  start.environment = dos::programEnvironment(hostEnvironment(), drives_);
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

std::vector<std::string> Interpreter::hostEnvironment() const {
  std::vector<std::string> out;
  out.reserve(environment_.size() + 2);
  std::string dosPath;
  for (const std::string& e : environment_) {
    if (e.size() >= 5 && sameWord(std::string_view(e).substr(0, 5), "PATH=")) {
      dosPath = e.substr(5);
    } else {
      out.push_back(e);
    }
  }
  if (settings_.hasHostSearchPath) out.push_back("PATH=" + settings_.hostSearchPath);
  if (!dosPath.empty()) out.push_back(std::string(kDosPathVariable) + "=" + dosPath);
  devices_.handDownSinks(out);
  return out;
}

}  // namespace corvelan::shell
