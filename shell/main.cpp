// corvelan-command: the command interpreter of the station, installed as
// COMMAND.COM at the root of drive C: (or named in COMSPEC).
//
//   corvelan-command /C <command line>
//
// The arguments are joined with single blanks into the command tail; when
// it begins with "/C" or "/c" followed by a blank or the end, the rest after
// that blank is one command line, which is run before the interpreter ends.
// Without "/C" it does nothing. The exit status is always 0, except for the
// sysop's own calls: "--help" and "--version" alone print the usage and the
// version (exit 0), and no argument at all outside a run prints the usage
// on standard error (exit 2); and without any drive mapping, where nothing
// can run, the cause goes to standard error (exit 2). Started by the program (CORVELAN_DOS_REPORT_FD
// set), no argument is an empty command line, which runs nothing.
//
// Drives and directories are those of the DOS layer: the CORVELAN_DRIVE_<L>
// mappings and the host working directory give the start, and when the
// environment holds CORVELAN_DOS_STATE (the text of Drives::stateText, e.g.
// "C;C=FBB\STATS") that state is put on top.
//
// How a CD carries over to the program that started the interpreter: when
// the environment holds CORVELAN_DOS_REPORT_FD=<n>, descriptor n is marked
// close-on-exec at once (no program run from here inherits it), and when the
// interpreter ends it writes its report to n and closes it: its final state
// text (Drives::stateText) and how the command line ended, completed or
// failed with its failure and cause (dos/commandoutcome.h). The caller
// reads that text after the interpreter has ended and takes the
// directories from it.
//
// COMSPEC: when the environment gives none, it is set, first, to the DOS
// name of the file the interpreter was started from (argv[0] as a host path
// on a mapped drive), else C:\COMMAND.COM (shell/interpretername.h).
//
// Programs run from here get the environment with CORVELAN_DOS_STATE set to
// the interpreter's state at that moment, the drive roots as absolute paths,
// and CORVELAN_DOS_REPORT_FD naming a descriptor of their own; so a program
// that is itself a DOS layer user (an interpreter started by this one) sees
// the same drives and directories, and the state it reports when it ends is
// this interpreter's from then on.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>
#include <vector>

#include "base/environmentsettings.h"
#include "base/failure.h"
#include "base/notice.h"
#include "base/version.h"
#include "dos/commandoutcome.h"
#include "dos/drives.h"
#include "dos/filesystem.h"
#include "dos/process.h"
#include "shell/builtins.h"
#include "shell/interpretername.h"
#include "shell/console.h"
#include "shell/interpreter.h"

namespace {

using corvelan::dos::Drives;

std::string valueOf(const std::vector<std::string>& environment, std::string_view name) {
  for (const std::string& e : environment) {
    if (e.size() > name.size() && e.compare(0, name.size(), name) == 0 && e[name.size()] == '=') {
      return e.substr(name.size() + 1);
    }
  }
  return std::string();
}

// The descriptor named for the final state, or -1.
int reportDescriptor(const std::vector<std::string>& environment) {
  const std::string value = valueOf(environment, corvelan::dos::kReportFdVariable);
  if (value.empty() || value.size() > 9 || value.find_first_not_of("0123456789") != std::string::npos) return -1;
  const int fd = std::stoi(value);
  const int flags = fcntl(fd, F_GETFD);
  if (flags < 0) return -1;
  fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
  return fd;
}

std::string usage() {
  return "Usage: corvelan-command /C COMMAND-LINE\n"
         "The command interpreter of a CORVELAN station, installed as C:\\COMMAND.COM\n"
         "(or named by COMSPEC). It runs the one DOS command line after /C on the\n"
         "drives mapped by CORVELAN_DRIVE_<L> and ends.\n"
         "\n"
         "Built-in commands:\n"
         "  L:        Makes drive L current.\n" +
         corvelan::shell::builtInHelp() +
         "Batch files (.BAT), < > >> redirection and | pipes as DOS has them. Any\n"
         "other name is run as a program: .COM, .EXE, .BAT in the current DOS\n"
         "directory, then on the DOS PATH, then the host PATH; a name that is no\n"
         "8.3 name (corvelan-logreport) on the host PATH first. FIND, SORT, MORE,\n"
         "MOVE, XCOPY, DELTREE and CHOICE are built in: run a host program of\n"
         "such a name by its full path (/usr/bin/sort).\n"
         "\n"
         "  --help      show this help and exit\n"
         "  --version   show the version and exit\n"
         "\n"
         "Exit status: 0 (what a command did is told on standard output, the DOS way);\n"
         "2 when started without any argument or without any CORVELAN_DRIVE_<L>.\n"
         "\n" +
         corvelan::settings::environmentHelp(corvelan::settings::Program::command);
}

void writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

void report(int fd, const std::string& state) {
  writeAll(fd, state);
  ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  // A closed standard output or an oversized file is a refused write, not
  // the end of the interpreter: the state must still be reported.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  corvelan::dos::openClosedStandardDescriptors();

  const std::vector<std::string> environment = corvelan::dos::processEnvironment();
  const int reportFd = reportDescriptor(environment);
  if (reportFd < 0 && argc == 2 && std::string_view(argv[1]) == "--help") {
    writeAll(STDOUT_FILENO, usage());
    return 0;
  }
  if (reportFd < 0 && argc == 2 && std::string_view(argv[1]) == "--version") {
    writeAll(STDOUT_FILENO, "corvelan-command " + std::string(corvelan::kVersion) + "\n");
    return 0;
  }
  if (reportFd < 0 && argc < 2) {
    corvelan::setNoticeProgram("corvelan-command");
    corvelan::notice("no command line; usage: corvelan-command /C COMMAND-LINE (see corvelan-command --help)");
    return 2;
  }

  Drives drives = Drives::fromEnvironment(environment, corvelan::dos::workingDirectory());
  bool anyDrive = false;
  for (char d = 'A'; d <= 'Z'; ++d) anyDrive = anyDrive || drives.isMapped(d);
  if (!anyDrive) {
    // No name could be found: nothing is run, and the caller hears why.
    corvelan::setNoticeProgram("corvelan-command");
    corvelan::notice("no drive is mapped, so no DOS name leads anywhere: set CORVELAN_DRIVE_C to the host directory "
                     "that is drive C: (export CORVELAN_DRIVE_C='/srv/station/C')");
    if (reportFd >= 0) {
      report(reportFd, corvelan::dos::reportText(drives.stateText(), corvelan::dos::CommandOutcome::failedWith(
                                                                           corvelan::failure::deviceUnavailable,
                                                                           "no drive mapping (CORVELAN_DRIVE_C)")));
    }
    return 2;
  }
  const std::string state = valueOf(environment, corvelan::dos::kStateVariable);
  if (!state.empty()) drives.applyStateText(state);

  // COMSPEC names this interpreter for the batch files it runs
  // ("%COMSPEC% /C CH.BAT"): the host's own when it gives one, else the DOS
  // name of the file it was started from, first in the environment as DOS
  // has it.
  std::vector<std::string> dosEnvironment = environment;
  corvelan::shell::giveComspec(dosEnvironment, corvelan::shell::interpreterDosName(drives, argc > 0 ? argv[0] : ""));

  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  if (tail.size() >= 2 && tail[0] == '/' && (tail[1] == 'C' || tail[1] == 'c') && (tail.size() == 2 || tail[2] == ' ')) {
    try {
      corvelan::shell::Interpreter interpreter(corvelan::dos::hostFileSystem(), drives, dosEnvironment);
      interpreter.runLine(tail.size() > 3 ? std::string_view(tail).substr(3) : std::string_view());
    } catch (...) {
      // Out of memory inside a command: the command ends, the state is still reported.
      corvelan::shell::refuse(corvelan::shell::message::outOfMemory, corvelan::failure::outOfMemory);
    }
  }
  const corvelan::dos::CommandOutcome outcome = corvelan::shell::takeOutcome();
  if (reportFd >= 0) report(reportFd, corvelan::dos::reportText(drives.stateText(), outcome));
  return 0;
}
