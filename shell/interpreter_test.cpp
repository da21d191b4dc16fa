// corvelan-command run as the program runs it, on throwaway station trees.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "shell/builtins.h"
#include "testsupport/station_tree.h"

namespace corvelan::shell {
namespace {

using testsupport::StationTree;
using Tree = std::map<std::string, std::string>;  // host path below C: -> bytes

constexpr int kReportFd = 9;

struct Ran {
  std::string output;
  std::string report;   // the final state written on the report descriptor
  std::string outcome;  // the outcome line after it
};

// Runs the interpreter with `arguments` in the host directory `cwd` below
// C:, with the report descriptor and `extra` environment strings; its
// standard input is the host file `input` names, else empty.
// `startedAs`, when given, is the host path the interpreter is started by.
Ran interpret(const StationTree& station, const std::vector<std::string>& arguments, const std::string& cwd = "FBB/STATS",
              const std::vector<std::string>& extra = {}, const std::string& input = "/dev/null",
              const std::string& startedAs = "") {
  const std::string program =
      !startedAs.empty() ? startedAs
                         : std::filesystem::absolute(testsupport::buildDirectory() + "/corvelan-command").string();
  std::vector<std::string> env = {"CORVELAN_DRIVE_C=" + station.root(),
                                  "PATH=" + station.path("../bin") + ":/usr/bin:/bin",
                                  "CORVELAN_DOS_REPORT_FD=" + std::to_string(kReportFd)};
  env.insert(env.end(), extra.begin(), extra.end());
  std::vector<std::string> args = {program};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv, envp;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const std::string directory = station.path(cwd);

  int out[2], report[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(report, O_CLOEXEC) != 0) return {"<pipe>", "", ""};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    // When the pipe already has the report's number (descriptors inherited
    // from whatever started the test move the numbers up), dup2 would leave
    // its close-on-exec set: it is cleared instead.
    if (report[1] == kReportFd) {
      fcntl(kReportFd, F_SETFD, 0);
    } else {
      dup2(report[1], kReportFd);
    }
    const int in = open(input.c_str(), O_RDONLY);
    dup2(in, 0);
    if (chdir(directory.c_str()) != 0) _exit(126);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(out[1]);
  close(report[1]);
  Ran ran;
  for (int fd : {out[0], report[0]}) {
    char buffer[4096];
    std::string& into = fd == out[0] ? ran.output : ran.report;
    for (;;) {
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      into.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const std::size_t lf = ran.report.find('\n');
  if (lf != std::string::npos) {
    EXPECT_EQ(ran.report.back(), '\n');
    ran.outcome = ran.report.substr(lf + 1, ran.report.size() - lf - 2);
    ran.report.resize(lf);
  }
  return ran;
}

Ran runLine(const StationTree& station, const std::string& line, const std::string& cwd = "FBB/STATS",
            const std::vector<std::string>& extra = {}, const std::string& input = "/dev/null",
            const std::string& startedAs = "") {
  return interpret(station, {"/C " + line}, cwd, extra, input, startedAs);
}

// Every regular file below C: with its bytes, and every directory but the
// station's own (FBB, FBB\STATS, FBB\SYSTEM, FBB\SYSTEM\LOG) as "path/".
Tree treeOf(const StationTree& station) {
  Tree tree;
  for (const auto& [path, bytes] : station.snapshot()) tree[path] = bytes;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(station.root(), ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_directory(ec) || it->is_symlink(ec)) continue;
    const std::string rel = std::filesystem::relative(it->path(), station.root()).string();
    if (rel != "FBB" && rel != "FBB/STATS" && rel != "FBB/SYSTEM" && rel != "FBB/SYSTEM/LOG") tree[rel + "/"] = "";
  }
  return tree;
}

void plant(const StationTree& station, const Tree& tree) {
  for (const auto& [path, bytes] : tree) {
    if (!path.empty() && path.back() == '/') {
      station.makeDirectory(path);
    } else {
      station.write(path, bytes);
    }
  }
}

TEST(Interpreter, BuiltInCommands) {
  struct Case {
    Tree before;
    std::string line;
    Tree after;            // every file below C: afterwards
    std::string output;    // lines as "\n"; written with CR LF
    std::string state = "C;C=FBB\\STATS";
  };
  const std::string pmi1 = "SP EA4ABC-1\r\nx\r\n/EX\r\n";
  const std::string pmi2 = "SP EA4ABC  \r\n\x1a\r\r\n/EX\r\n";
  const std::string pmi3 = "SP EB1ZZZ  \r\n/EX\r\n";
  const Case cases[] = {
      // CD: the directory of the drive, never the drive; shown without argument.
      {{}, "CD C:\\FBB", {}, "", "C;C=FBB"},
      {{}, "cd c:\\fbb\\system\\", {}, "", "C;C=FBB\\SYSTEM"},
      {{}, "CD..", {}, "", "C;C=FBB"},
      {{}, "CHDIR \\", {}, "", "C;C="},
      {{}, "CD", {}, "C:\\FBB\\STATS\n"},
      {{}, "CD C:", {}, "C:\\FBB\\STATS\n"},
      {{}, "CD \\NOPE", {}, "Invalid directory\n"},
      {{{"FBB/STATS/LOG.T", "x"}}, "CD LOG.T", {{"FBB/STATS/LOG.T", "x"}}, "Invalid directory\n"},
      {{}, "CD Q:\\", {}, "Invalid drive specification\n"},
      // DEL: wildcards in the last component, normal files only.
      {{{"FBB/STATS/log.wri", "old"}, {"FBB/STATS/LOG.T", "t"}}, "DEL LOG.WRI", {{"FBB/STATS/LOG.T", "t"}}, ""},
      {{{"FBB/STATS/FBBLOG.001", "1"}, {"FBB/STATS/fbblog", "2"}, {"FBB/STATS/FBBLOG.X/", ""}, {"FBB/STATS/F.001", "3"}},
       "del fbblog.*",
       {{"FBB/STATS/F.001", "3"}, {"FBB/STATS/FBBLOG.X/", ""}},
       ""},
      {{{"FBB/STATS/A.B", "1"}}, "DEL *.@", {{"FBB/STATS/A.B", "1"}}, "File not found\n"},
      {{}, "ERASE \\NOPE\\*.*", {}, "File not found\n"},
      // *.* and a directory ask first, the answer from standard input; no
      // answer (its end) deletes nothing. Directories stay.
      {{{"FBB/STATS/A.B", "1"}, {"FBB/STATS/C", "2"}}, "DEL *.*", {{"FBB/STATS/A.B", "1"}, {"FBB/STATS/C", "2"}},
       "All files in directory will be deleted!\nAre you sure (Y/N)?\n"},
      {{{"FBB/STATS/A.B", "1"}}, "ECHO n | ERASE ????????.???", {{"FBB/STATS/A.B", "1"}},
       "All files in directory will be deleted!\nAre you sure (Y/N)?n \n"},
      {{{"FBB/STATS/A.B", "1"}, {"FBB/STATS/C", "2"}, {"FBB/STATS/OLD/", ""}}, "ECHO y| DEL *.*",
       {{"FBB/STATS/OLD/", ""}}, "All files in directory will be deleted!\nAre you sure (Y/N)?y\n"},
      {{{"FBB/STATS/OLD/A.B", "1"}, {"FBB/STATS/A.B", "2"}}, "ECHO x | DEL OLD",
       {{"FBB/STATS/OLD/A.B", "1"}, {"FBB/STATS/OLD/", ""}, {"FBB/STATS/A.B", "2"}},
       "All files in directory will be deleted!\nAre you sure (Y/N)?x \nAre you sure (Y/N)?\n"},
      {{{"FBB/STATS/OLD/A.B", "1"}, {"FBB/STATS/A.B", "2"}}, "ECHO Y | DEL OLD",
       {{"FBB/STATS/OLD/", ""}, {"FBB/STATS/A.B", "2"}}, "All files in directory will be deleted!\nAre you sure (Y/N)?Y \n"},
      // /P asks for each file.
      {{{"FBB/STATS/A.B", "1"}, {"FBB/STATS/C.B", "2"}}, "ECHO y | DEL /P *.B", {{"FBB/STATS/C.B", "2"}},
       "C:\\FBB\\STATS\\A.B,    Delete (Y/N)?y \nC:\\FBB\\STATS\\C.B,    Delete (Y/N)?\n"},
      // COPY into a directory, each file under its own name; an existing one replaced in place.
      {{{"FBB/SYSTEM/LOG/FBBLOG.001", "new 1"}, {"FBB/SYSTEM/LOG/FbbLog.Rep", "rep"}, {"FBB/STATS/FBBLOG.001", "old"}},
       "COPY C:\\FBB\\SYSTEM\\LOG\\*.* C:\\FBB\\STATS",
       {{"FBB/SYSTEM/LOG/FBBLOG.001", "new 1"},
        {"FBB/SYSTEM/LOG/FbbLog.Rep", "rep"},
        {"FBB/STATS/FBBLOG.001", "new 1"},
        {"FBB/STATS/fbblog.rep", "rep"}},
       "C:\\FBB\\SYSTEM\\LOG\\FBBLOG.001\nC:\\FBB\\SYSTEM\\LOG\\FBBLOG.REP\n        2 file(s) copied\n"},
      // COPY joining in name order, byte for byte; MAIL.IN is no source.
      {{{"FBB/STATS/EA4ABC.PMI", pmi2}, {"FBB/STATS/ea4abc-1.pmi", pmi1}, {"FBB/STATS/EB1ZZZ.PMI", pmi3}},
       "COPY *.PMI MAIL.IN",
       {{"FBB/STATS/EA4ABC.PMI", pmi2},
        {"FBB/STATS/ea4abc-1.pmi", pmi1},
        {"FBB/STATS/EB1ZZZ.PMI", pmi3},
        {"FBB/STATS/mail.in", pmi1 + pmi2 + pmi3}},
       "EA4ABC-1.PMI\nEA4ABC.PMI\nEB1ZZZ.PMI\n        1 file(s) copied\n"},
      {{{"FBB/STATS/MAIL.IN", "old"}}, "COPY *.PMI MAIL.IN", {{"FBB/STATS/MAIL.IN", "old"}}, "File not found - *.PMI\n        0 file(s) copied\n"},
      {{{"FBB/STATS/mail.in", "mail"}, {"FBB/MAIL.IN", "old"}},
       "COPY *.IN C:\\FBB",
       {{"FBB/STATS/mail.in", "mail"}, {"FBB/MAIL.IN", "mail"}},
       "MAIL.IN\n        1 file(s) copied\n"},
      {{{"FBB/STATS/MAIL.IN", "mail"}}, "COPY *.IN C:\\FBB\\", {{"FBB/STATS/MAIL.IN", "mail"}, {"FBB/mail.in", "mail"}},
       "MAIL.IN\n        1 file(s) copied\n"},
      {{{"FBB/STATS/A.TXT", "a"}, {"FBB/STATS/B.TXT", "b"}},
       "copy a.txt + b.txt c.txt",
       {{"FBB/STATS/A.TXT", "a"}, {"FBB/STATS/B.TXT", "b"}, {"FBB/STATS/c.txt", "ab"}},
       "A.TXT\nB.TXT\n        1 file(s) copied\n"},
      {{{"FBB/STATS/A.TXT", "a\x1a" "z"}}, "COPY /B A.TXT NEW.TXT",
       {{"FBB/STATS/A.TXT", "a\x1a" "z"}, {"FBB/STATS/new.txt", "a\x1a" "z"}}, "        1 file(s) copied\n"},
      {{{"FBB/STATS/A.TXT", "a"}}, "COPY A.TXT \\FBB\\SYSTEM\\*.BAK",
       {{"FBB/STATS/A.TXT", "a"}, {"FBB/SYSTEM/a.bak", "a"}}, "        1 file(s) copied\n"},
      {{{"FBB/SYSTEM/X.TXT", "x"}}, "COPY \\FBB\\SYSTEM\\X.TXT",
       {{"FBB/SYSTEM/X.TXT", "x"}, {"FBB/STATS/x.txt", "x"}}, "        1 file(s) copied\n"},
      // The first source as destination: the others are appended to it;
      // any other source as destination copies nothing.
      {{{"FBB/STATS/A.TXT", "a"}, {"FBB/STATS/B.TXT", "b"}},
       "COPY A.TXT+B.TXT A.TXT",
       {{"FBB/STATS/A.TXT", "ab"}, {"FBB/STATS/B.TXT", "b"}},
       "A.TXT\nB.TXT\n        1 file(s) copied\n"},
      {{{"FBB/STATS/A.TXT", "a"}, {"FBB/STATS/B.TXT", "b"}},
       "COPY B.TXT+A.TXT A.TXT",
       {{"FBB/STATS/A.TXT", "a"}, {"FBB/STATS/B.TXT", "b"}},
       "B.TXT\nA.TXT\nDestination is also a source: nothing copied\n        0 file(s) copied\n"},
      // ASCII and binary: /A stops a source at its 0x1A and ends the
      // destination with one; a switch holds for the name before it and
      // those after it. Joins without a switch stay binary.
      {{{"FBB/STATS/A.TXT", "a\x1az"}}, "COPY /A A.TXT B.TXT",
       {{"FBB/STATS/A.TXT", "a\x1az"}, {"FBB/STATS/b.txt", "a\x1a"}}, "        1 file(s) copied\n"},
      {{{"FBB/STATS/A.TXT", "a\x1az"}}, "COPY A.TXT /A B.TXT /B",
       {{"FBB/STATS/A.TXT", "a\x1az"}, {"FBB/STATS/b.txt", "a"}}, "        1 file(s) copied\n"},
      {{{"FBB/STATS/A.TXT", "a\x1az"}, {"FBB/STATS/C.TXT", "c\x1a"}}, "COPY A.TXT+C.TXT D.TXT",
       {{"FBB/STATS/A.TXT", "a\x1az"}, {"FBB/STATS/C.TXT", "c\x1a"}, {"FBB/STATS/d.txt", "a\x1azc\x1a"}}, "A.TXT\nC.TXT\n        1 file(s) copied\n"},
      {{{"FBB/STATS/A.TXT", "a\x1az"}, {"FBB/STATS/C.TXT", "c\x1a"}}, "COPY /A A.TXT + C.TXT D.TXT /B",
       {{"FBB/STATS/A.TXT", "a\x1az"}, {"FBB/STATS/C.TXT", "c\x1a"}, {"FBB/STATS/d.txt", "ac"}}, "A.TXT\nC.TXT\n        1 file(s) copied\n"},
      {{{"FBB/STATS/A.TXT", "a\x1az"}, {"FBB/STATS/C.TXT", "c"}}, "COPY A.TXT /B + C.TXT /A D.TXT",
       {{"FBB/STATS/A.TXT", "a\x1az"}, {"FBB/STATS/C.TXT", "c"}, {"FBB/STATS/d.txt", "a\x1azc\x1a"}}, "A.TXT\nC.TXT\n        1 file(s) copied\n"},
      // Names longer than 8.3 are cut; ",", ";" and "=" separate like blanks.
      {{{"FBB/STATS/ABCDEFGH.TXT", "x"}}, "COPY ABCDEFGHIJ.TXT NEWFILENAME.TEXT",
       {{"FBB/STATS/ABCDEFGH.TXT", "x"}, {"FBB/STATS/newfilen.tex", "x"}}, "        1 file(s) copied\n"},
      {{{"FBB/STATS/A.TXT", "a"}}, "COPY A.TXT,B.TXT", {{"FBB/STATS/A.TXT", "a"}, {"FBB/STATS/b.txt", "a"}}, "        1 file(s) copied\n"},
      {{{"FBB/STATS/A.TXT", "a"}}, "DEL;A.TXT", {}, ""},
      {{{"FBB/STATS/A.TXT", "a"}, {"FBB/STATS/ALL.TXT", "old"}},
       "COPY *.TXT ALL.TXT",
       {{"FBB/STATS/A.TXT", "a"}, {"FBB/STATS/ALL.TXT", "old"}},
       "A.TXT\nALL.TXT\nDestination is also a source: nothing copied\n        0 file(s) copied\n"},
      {{{"FBB/STATS/A.TXT", "a"}}, "COPY A.TXT a.txt", {{"FBB/STATS/A.TXT", "a"}}, "File cannot be copied onto itself\n        0 file(s) copied\n"},
      {{}, "COPY NONE.TXT X.TXT", {}, "File not found - NONE.TXT\n        0 file(s) copied\n"},
      {{{"FBB/STATS/A.TXT", "a"}}, "COPY A.TXT \\NOPE\\X", {{"FBB/STATS/A.TXT", "a"}}, "Path not found\n        0 file(s) copied\n"},
      // REN: the new name in the same directory, lower case when new.
      {{{"FBB/STATS/LOG.T", "log"}}, "REN LOG.T LOG.WRI", {{"FBB/STATS/log.wri", "log"}}, ""},
      {{{"FBB/STATS/LOG.T", "log"}, {"FBB/STATS/LOG.WRI", "old"}},
       "RENAME LOG.T LOG.WRI",
       {{"FBB/STATS/LOG.T", "log"}, {"FBB/STATS/LOG.WRI", "old"}},
       "Duplicate file name or file not found\n"},
      {{}, "REN LOG.T LOG.WRI", {}, "File not found\n"},
      {{{"FBB/STATS/A.T", "a"}, {"FBB/STATS/B.T", "b"}}, "REN *.T *.OLD",
       {{"FBB/STATS/a.old", "a"}, {"FBB/STATS/b.old", "b"}}, ""},
      {{{"FBB/STATS/A.T", "a"}}, "REN A.T \\B.T", {{"FBB/STATS/A.T", "a"}}, "Invalid file name\n"},
      // REM, ECHO, "@", and what is no command.
      {{}, "REM DEL *.*", {}, ""},
      {{{"FBB/STATS/LOG.T", "log"}}, "REM LOGTOOL | ECHO x > LOG.T", {{"FBB/STATS/LOG.T", ""}}, ""},
      {{}, "ECHO.Hola", {}, "Hola\n"},
      {{}, "@ECHO OFF", {}, ""},
      {{}, "ECHO Hola  EA4ABC", {}, "Hola  EA4ABC\n"},
      {{}, "ECHO", {}, "ECHO is on\n"},
      {{}, "ECHO.", {}, "\n"},
      {{}, "ECHO made>NOTE.TXT", {{"FBB/STATS/note.txt", "made\r\n"}}, ""},
      {{{"FBB/STATS/NOTE.TXT", "a\r\n"}}, "ECHO b >> NOTE.TXT", {{"FBB/STATS/NOTE.TXT", "a\r\nb \r\n"}}, ""},
      {{}, "ECHO x > NUL", {}, ""},
      // Devices: any extension, a colon or not, in any directory; typed
      // names only, a listing's COM1.PMI is the file.
      {{}, "ECHO x>NUL:", {}, ""},
      {{}, "ECHO x > prn", {}, ""},
      {{}, "ECHO x >> \\FBB\\LPT1.TXT", {}, ""},
      {{}, "ECHO x > COM4: | ECHO y > AUX", {}, ""},
      {{}, "ECHO x > CON", {}, "x \n"},
      {{}, "TYPE NUL > EMPTY.TXT", {{"FBB/STATS/empty.txt", ""}}, ""},
      {{}, "COPY NUL EMPTY.TXT", {{"FBB/STATS/empty.txt", ""}}, "        1 file(s) copied\n"},
      {{}, "COPY CON: TYPED.TXT", {{"FBB/STATS/typed.txt", ""}}, "        1 file(s) copied\n"},
      {{{"FBB/STATS/A.TXT", "a\x1a" "z"}}, "COPY A.TXT NUL", {{"FBB/STATS/A.TXT", "a\x1a" "z"}}, "        1 file(s) copied\n"},
      {{{"FBB/STATS/A.TXT", "a\x1a" "z"}}, "COPY /B A.TXT+A.TXT CON", {{"FBB/STATS/A.TXT", "a\x1a" "z"}},
       "A.TXT\nA.TXT\na\x1a" "za\x1a" "z        1 file(s) copied\n"},
      {{{"FBB/STATS/A.TXT", "a"}}, "COPY A.TXT LPT2", {{"FBB/STATS/A.TXT", "a"}}, "        1 file(s) copied\n"},
      {{}, "IF EXIST PRN ECHO yes", {}, "yes\n"},
      {{}, "IF EXIST C:\\FBB\\COM1.PMI ECHO yes", {}, "yes\n"},
      {{}, "IF EXIST \\NOPE\\LPT1 ECHO yes", {}, ""},
      {{{"FBB/STATS/COM1.PMI", "SP COM1\r\n"}, {"FBB/STATS/EA4ABC.PMI", "SP EA4ABC\r\n"}},
       "COPY *.PMI MAIL.IN",
       {{"FBB/STATS/COM1.PMI", "SP COM1\r\n"},
        {"FBB/STATS/EA4ABC.PMI", "SP EA4ABC\r\n"},
        {"FBB/STATS/mail.in", "SP COM1\r\nSP EA4ABC\r\n"}},
       "COM1.PMI\nEA4ABC.PMI\n        1 file(s) copied\n"},
      {{{"FBB/STATS/COM1.PMI", "SP COM1\r\n"}}, "DEL *.PMI", {}, ""},
      {{}, "NOSUCH A B", {}, "Bad command or file name\n"},
      {{{"FBB/STATS/LOG.T", "x"}}, "LOG.T", {{"FBB/STATS/LOG.T", "x"}}, "Bad command or file name\n"},
      // An interpreter started by the interpreter shares its state.
      {{}, "C:\\COMMAND.COM /C CD \\FBB", {}, "", "C;C=FBB"},
      // TYPE: text up to its 0x1A.
      {{{"FBB/STATS/A.TXT", "a\r\nb\x1a" "junk"}}, "TYPE a.txt", {{"FBB/STATS/A.TXT", "a\r\nb\x1a" "junk"}}, "a\nb"},
      {{{"FBB/STATS/ABCDEFGH.TXT", "x"}}, "TYPE ABCDEFGHI.TXT", {{"FBB/STATS/ABCDEFGH.TXT", "x"}}, "x"},
      {{}, "TYPE NONE.TXT", {}, "File not found - NONE.TXT\n"},
      {{}, "TYPE", {}, "Required parameter missing\n"},
      // MD and RD.
      {{}, "MD NEW", {{"FBB/STATS/new/", ""}}, ""},
      {{}, "MKDIR \\FBB\\LONGDIRECTORY", {{"FBB/longdire/", ""}}, ""},
      {{}, "MD \\FBB\\STATS", {}, "Unable to create directory\n"},
      {{}, "MD \\NOPE\\NEW", {}, "Unable to create directory\n"},
      {{{"FBB/STATS/OLD/", ""}}, "RD OLD", {}, ""},
      {{{"FBB/STATS/OLD/X.TXT", "x"}}, "RMDIR OLD", {{"FBB/STATS/OLD/", ""}, {"FBB/STATS/OLD/X.TXT", "x"}},
       "Invalid path, not directory,\nor directory not empty\n"},
      {{}, "RD \\FBB\\STATS", {}, "Attempt to remove current directory - C:\\FBB\\STATS\n"},
      // IF with its three conditions; the command runs with its own redirections.
      {{{"FBB/STATS/LOG.T", "x"}}, "IF EXIST LOG.T ECHO yes", {{"FBB/STATS/LOG.T", "x"}}, "yes\n"},
      {{}, "IF EXIST LOG.T ECHO yes > OUT.TXT", {}, ""},
      {{}, "IF NOT EXIST *.PMI ECHO none", {}, "none\n"},
      {{}, "IF EXIST \\FBB\\SYSTEM\\NUL ECHO dir", {}, "dir\n"},
      {{}, "IF EXIST \\NOPE\\NUL ECHO dir", {}, ""},
      {{}, "IF a==a ECHO same", {}, "same\n"},
      {{}, "if \"a\" == \"b\" ECHO same", {}, ""},
      {{}, "IF NOT a==b ECHO differ", {}, "differ\n"},
      {{}, "IF ==a ECHO x", {}, "Syntax error\n"},
      {{}, "IF a==a", {}, "Syntax error\n"},
      {{}, "IF ERRORLEVEL 0 ECHO always", {}, "always\n"},
      {{}, "IF ERRORLEVEL 1 ECHO never", {}, ""},
      {{}, "IF ERRORLEVEL X ECHO never", {}, "Syntax error\n"},
      // FOR: the words of the set, a wildcard the names it matches.
      {{{"FBB/STATS/A.PMI", "1\r\n"}, {"FBB/STATS/B.PMI", "2\r\n"}},
       "FOR %F IN (*.PMI none) DO TYPE %F",
       {{"FBB/STATS/A.PMI", "1\r\n"}, {"FBB/STATS/B.PMI", "2\r\n"}},
       "1\n2\nFile not found - none\n"},
      {{}, "for %f in (a,b;c) do echo %f", {}, "a\nb\nc\n"},
      {{}, "FOR %F IN (x) DO FOR %G IN (y) DO ECHO %G", {}, "FOR cannot be nested\n"},
      {{}, "FOR F IN (x) DO ECHO", {}, "Syntax error\n"},
      // Pipes through temporary files, one command after the other.
      {{}, "ECHO uno | ECHO dos", {}, "dos\n"},
      {{}, "ECHO a > X.TXT | ECHO b", {{"FBB/STATS/x.txt", "a  \r\n"}}, "b\n"},
      // VER, CLS (nothing when not a terminal), PAUSE (no wait without one),
      // SHIFT and GOTO outside a batch file.
      {{}, "VER", {}, "\ncorvelan-command Version " CORVELAN_VERSION "\n\n"},
      {{}, "CLS", {}, ""},
      {{}, "PAUSE", {}, "Press any key to continue . . .\n"},
      {{}, "SHIFT", {}, ""},
      {{}, "GOTO END", {}, ""},
      {{}, "SET X", {}, "Syntax error\n"},
      {{}, "", {}, ""},
      // Lines DOS 6.22 batch files hold, with what the interpreter says to them.
      {{{"FBB/STATS/CH.BAT", "@ECHO OFF\r\nECHO child\r\n"}}, "%COMSPEC% /C CH.BAT",
       {{"FBB/STATS/CH.BAT", "@ECHO OFF\r\nECHO child\r\n"}}, "Bad command or file name\n"},
      {{}, "DEL A.TXT B.TXT", {}, "Too many parameters - B.TXT\n"},
      {{}, "del /p a.txt b.txt c", {}, "Too many parameters - b.txt\n"},
      {{}, "TYPE A.TXT B.TXT", {}, "Too many parameters - B.TXT\n"},
      {{}, "CD A B", {}, "Too many parameters - B\n"},
      {{}, "MD X Y", {}, "Too many parameters - Y\n"},
      {{}, "RD X Y", {}, "Too many parameters - Y\n"},
      {{}, "DIR A.TXT B.TXT", {}, "Too many parameters - B.TXT\n"},
      {{}, "SORT A.TXT b.txt", {}, "Too many parameters - b.txt\n"},
      {{}, "CHCP 437 850", {}, "Too many parameters - 850\n"},
      {{}, "COPY A.TXT B.TXT C.TXT", {}, "Too many parameters - C.TXT\n"},
      {{}, "REN A.TXT", {}, "Required parameter missing\n"},
      {{{"FBB/STATS/A.TXT", "a"}, {"FBB/STATS/B.TXT", "b"}}, "REN A.TXT B.TXT",
       {{"FBB/STATS/A.TXT", "a"}, {"FBB/STATS/B.TXT", "b"}}, "Duplicate file name or file not found\n"},
      {{}, "COPY *.NON C:\\FBB", {}, "File not found - *.NON\n        0 file(s) copied\n"},
      {{}, "COPY x*.non C:\\FBB", {}, "File not found - x*.non\n        0 file(s) copied\n"},
      {{}, "COPY NONE.TXT C:\\FBB", {}, "File not found - NONE.TXT\n        0 file(s) copied\n"},
      // The examples of the interpreter's manual.
      {{{"FBB/STATS/A.TXT", "a"}, {"FBB/STATS/B.TXT", "b"}}, "COPY A.TXT+B.TXT A.TXT",
       {{"FBB/STATS/A.TXT", "ab"}, {"FBB/STATS/B.TXT", "b"}}, "A.TXT\nB.TXT\n        1 file(s) copied\n"},
      {{}, "IF EXIST C:\\FBB\\NUL ECHO there", {}, "there\n"},
      {{}, "MOVE C:\\FBB C:\\OLD", {}, "c:\\fbb => c:\\old [Access denied]\n"},
      {{}, "MOVE ..\\STATS C:\\FBB\\OLD", {}, "c:\\fbb\\stats => c:\\fbb\\old [Access denied]\n"},
      {{{"FBB/STATS/A.TXT", "a\r\n"}, {"FBB/STATS/B.TXT", "b\r\n"}}, "/usr/bin/sort -r A.TXT B.TXT",
       {{"FBB/STATS/A.TXT", "a\r\n"}, {"FBB/STATS/B.TXT", "b\r\n"}}, "b\na\n"},
      {{}, "CD C:\\FBB\\STATS", {}, ""},
  };
  for (const Case& c : cases) {
    StationTree station;
    plant(station, c.before);
    const Ran ran = runLine(station, c.line);
    std::string output;
    for (char ch : c.output) output += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    EXPECT_EQ(ran.output, output) << c.line;
    EXPECT_EQ(ran.report, c.state) << c.line;
    EXPECT_EQ(treeOf(station), c.after) << c.line;
  }
}

// The DOS programs batch files lean on, built in: each line runs in a batch
// file that then shows the errorlevel as a batch file finds it out.
TEST(Interpreter, DosProgramsBatchFilesUse) {
  struct Case {
    Tree before;
    std::string line;
    Tree after;
    std::string output;  // lines as "\n"; written with CR LF
    int errorlevel;
  };
  const std::string log = "EA4ABC    12\r\nea4xyz     3\r\nEB1ZZZ     0\r\n\x1a" "junk\r\n";
  const Tree logt = {{"FBB/STATS/LOG.T", log}};
  const Tree names = {{"FBB/STATS/N.TXT", "zeta\r\nAlpha\r\nbeta 2\r\nbeta 1\n"}};
  const Case cases[] = {
      // FIND: the lines that hold the text, under the name of each file; 0
      // found, 1 not, 2 a fault.
      {logt, "FIND \"EA4\" LOG.T", logt, "\n---------- LOG.T\nEA4ABC    12\n", 0},
      {logt, "find /i /n \"ea4\" log.t", logt, "\n---------- LOG.T\n[1]EA4ABC    12\n[2]ea4xyz     3\n", 0},
      {logt, "FIND /C \"E\" *.T", logt, "\n---------- LOG.T: 2\n", 0},
      {logt, "TYPE LOG.T | FIND /V \"EA4\"", logt, "ea4xyz     3\nEB1ZZZ     0\n", 0},
      {logt, "FIND /C \"junk\" < LOG.T", logt, "0\n", 1},
      {logt, "FIND \"A \"\"B\"\"\" LOG.T", logt, "\n---------- LOG.T\n", 1},
      {{}, "FIND \"x\" NONE.TXT", {}, "File not found - NONE.TXT\n", 2},
      {{}, "FIND NONE.TXT", {}, "FIND: Parameter format not correct\n", 2},
      {{}, "FIND /Q \"x\"", {}, "FIND: Invalid switch\n", 2},
      // SORT: letters without their case, stable, from a column, reversed;
      // into a file.
      {names, "SORT < N.TXT", names, "Alpha\nbeta 1\nbeta 2\nzeta\n", 0},
      {names, "TYPE N.TXT | SORT /R /+2", names, "Alpha\nbeta 2\nbeta 1\nzeta\n", 0},
      {names, "SORT N.TXT > S.TXT", {{"FBB/STATS/N.TXT", names.begin()->second}, {"FBB/STATS/s.txt", "Alpha\r\nbeta 1\r\nbeta 2\r\nzeta\r\n"}},
       "", 0},
      {{{"FBB/STATS/ES.TXT", "zeta\r\n\xa4u\r\nnz\r\n\x90" "a\r\neb\r\n"}}, "SORT < ES.TXT",
       {{"FBB/STATS/ES.TXT", "zeta\r\n\xa4u\r\nnz\r\n\x90" "a\r\neb\r\n"}}, "\x90" "a\neb\n\xa4u\nnz\nzeta\n", 0},
      {{}, "SORT /X", {}, "Invalid switch - /X\n", 0},
      // MORE: no pause without a terminal.
      {names, "MORE N.TXT", names, "zeta\nAlpha\nbeta 2\nbeta 1\n", 0},
      {names, "TYPE N.TXT | MORE", names, "zeta\nAlpha\nbeta 2\nbeta 1\n", 0},
      // MOVE: each file named, lower case, and [ok]; over a file it replaces it.
      {{{"FBB/STATS/A.TXT", "a"}, {"FBB/STATS/B.TXT", "b"}, {"FBB/OLD/", ""}, {"FBB/OLD/B.TXT", "old"}},
       "MOVE *.TXT C:\\FBB\\OLD",
       {{"FBB/OLD/", ""}, {"FBB/OLD/a.txt", "a"}, {"FBB/OLD/B.TXT", "b"}},
       "c:\\fbb\\stats\\a.txt => c:\\fbb\\old\\a.txt [ok]\nc:\\fbb\\stats\\b.txt => c:\\fbb\\old\\b.txt [ok]\n", 0},
      {{{"FBB/STATS/A.TXT", "a"}}, "MOVE A.TXT,NONE.TXT NEW.TXT", {{"FBB/STATS/new.txt", "a"}},
       "File not found - NONE.TXT\nc:\\fbb\\stats\\a.txt => c:\\fbb\\stats\\new.txt [ok]\n", 1},
      {{{"FBB/STATS/A.TXT", "a"}, {"FBB/STATS/B.TXT", "b"}}, "MOVE *.TXT ONE.TXT",
       {{"FBB/STATS/A.TXT", "a"}, {"FBB/STATS/B.TXT", "b"}}, "Cannot move multiple files to a single file\n", 1},
      {{{"FBB/STATS/OLD/X", "x"}}, "MOVE OLD NEW", {{"FBB/STATS/new/", ""}, {"FBB/STATS/new/X", "x"}},
       "c:\\fbb\\stats\\old => c:\\fbb\\stats\\new [ok]\n", 0},
      // XCOPY: the source names, "File(s)", a tree with /S; the question of
      // a destination that is not there, unanswered: a directory for
      // several files.
      {{{"FBB/STATS/A.TXT", "a"}, {"FBB/STATS/SUB/B.TXT", "b"}, {"FBB/STATS/SUB/EMPTY/", ""}},
       "XCOPY *.TXT C:\\BAK\\ /S",
       {{"FBB/STATS/A.TXT", "a"}, {"FBB/STATS/SUB/", ""}, {"FBB/STATS/SUB/B.TXT", "b"}, {"FBB/STATS/SUB/EMPTY/", ""}, {"bak/", ""},
        {"bak/a.txt", "a"}, {"bak/sub/", ""}, {"bak/sub/b.txt", "b"}},
       "Reading source file(s)...\nA.TXT\nSUB\\B.TXT\n        2 File(s) copied\n", 0},
      {{{"FBB/STATS/SUB/EMPTY/", ""}}, "XCOPY SUB C:\\BAK /S /E",
       {{"FBB/STATS/SUB/", ""}, {"FBB/STATS/SUB/EMPTY/", ""}, {"bak/", ""}, {"bak/empty/", ""}},
       "Does C:\\BAK specify a file name\nor directory name on the target\n(F = file, D = directory)?\n"
       "Reading source file(s)...\nFile not found - SUB\n        0 File(s) copied\n", 1},
      {{{"FBB/STATS/A.TXT", "a"}}, "ECHO F | XCOPY A.TXT C:\\FBB\\ONE.TXT",
       {{"FBB/STATS/A.TXT", "a"}, {"FBB/one.txt", "a"}},
       "Does C:\\FBB\\ONE.TXT specify a file name\nor directory name on the target\n(F = file, D = directory)?F \n"
       "Reading source file(s)...\nA.TXT\n        1 File(s) copied\n", 0},
      // /P asks for each file (no answer: not copied); /D takes the files
      // changed on or after the date.
      {{{"FBB/STATS/A.TXT", "a"}, {"FBB/STATS/B.TXT", "b"}}, "ECHO y | XCOPY *.TXT C:\\FBB\\ /P",
       {{"FBB/STATS/A.TXT", "a"}, {"FBB/STATS/B.TXT", "b"}, {"FBB/a.txt", "a"}},
       "Reading source file(s)...\nA.TXT (Y/N)?y \nB.TXT (Y/N)?\n        1 File(s) copied\n", 0},
      {{{"FBB/STATS/A.TXT", "a"}}, "XCOPY A.TXT C:\\FBB /D:12-31-2099", {{"FBB/STATS/A.TXT", "a"}},
       "Reading source file(s)...\nFile not found - A.TXT\n        0 File(s) copied\n", 1},
      {{}, "XCOPY A.TXT C:\\FBB /D:13-01-26", {}, "Invalid date\n", 4},
      {{}, "XCOPY", {}, "Invalid number of parameters\n", 4},
      {{{"FBB/STATS/SUB/", ""}}, "XCOPY . C:\\FBB\\STATS\\SUB /S", {{"FBB/STATS/SUB/", ""}}, "Cannot perform a cyclic copy\n", 4},
      {{{"FBB/STATS/A.TXT", "a"}}, "XCOPY . SUB\\ /S", {{"FBB/STATS/A.TXT", "a"}}, "Cannot perform a cyclic copy\n", 4},
      // DELTREE: the question, unanswered or answered; /Y; files too; a
      // link inside is removed, what it leads to stays.
      {{{"FBB/STATS/OLD/X/Y.TXT", "y"}}, "DELTREE OLD", {{"FBB/STATS/OLD/", ""}, {"FBB/STATS/OLD/X/", ""}, {"FBB/STATS/OLD/X/Y.TXT", "y"}},
       "Delete directory \"OLD\" and all its subdirectories? [yn] \n", 0},
      {{{"FBB/STATS/OLD/X/Y.TXT", "y"}, {"FBB/STATS/A.TMP", "t"}}, "ECHO y | DELTREE OLD *.TMP",
       {{"FBB/STATS/A.TMP", "t"}}, "Delete directory \"OLD\" and all its subdirectories? [yn] y \nDeleting OLD...\n"
           "Delete file \"A.TMP\"? [yn] \n", 0},
      {{{"FBB/STATS/OLD/X/Y.TXT", "y"}, {"FBB/KEEP.TXT", "k"}}, "DELTREE /Y OLD", {{"FBB/KEEP.TXT", "k"}}, "Deleting OLD...\n", 0},
      {{}, "DELTREE /Y \\FBB", {}, "Attempt to remove current directory - C:\\FBB\n", 0},
      // CHOICE: at the end of the input, the default of /T or the first key.
      {{}, "CHOICE /C:ABC Pick one", {}, "Pick one[A,B,C]?A\n", 1},
      {{}, "choice /c:ync /t:n,10 /n Go on?", {}, "Go on?N\n", 2},
      {{}, "CHOICE", {}, "[Y,N]?Y\n", 1},
      {{}, "CHOICE /T:X,5", {}, "CHOICE: Timeout default not in specified (or default) choices.\n", 255},
      {{}, "CHOICE /C", {}, "CHOICE: invalid choice switch syntax. Expected form: /C[:]choices\n", 255},
      {{}, "CHOICE / X", {}, "CHOICE: invalid switch - /\n", 255},
      // A key on a pipe or in a file chooses; other bytes are passed over.
      {{}, "ECHO N| CHOICE /C:YN", {}, "[Y,N]?N\n", 2},
      {{}, "ECHO xb| CHOICE /C:abc", {}, "[A,B,C]?B\n", 2},
      {{}, "ECHO n| CHOICE /S /C:Yn", {}, "[Y,n]?n\n", 2},
      {{}, "ECHO N| CHOICE /S /C:Yn /T:n,5", {}, "[Y,n]?n\n", 2},
      {{}, "ECHO q| CHOICE /C:YN", {}, "[Y,N]?Y\n", 1},
      {{}, "ECHO q| CHOICE /C:YN /T:N,30", {}, "[Y,N]?N\n", 2},
      {{{"FBB/STATS/KEY.TXT", "\r\n y"}}, "CHOICE < KEY.TXT", {{"FBB/STATS/KEY.TXT", "\r\n y"}}, "[Y,N]?Y\n", 1},
      {{{"FBB/STATS/KEY.TXT", "-N"}}, "CHOICE /C:YN < KEY.TXT", {{"FBB/STATS/KEY.TXT", "-N"}}, "[Y,N]?N\n", 2},
  };
  const std::string probe = "FBB/SYSTEM/PROBE.BAT";
  for (const Case& c : cases) {
    StationTree station;
    plant(station, c.before);
    station.write(probe, "@ECHO OFF\r\n" + c.line +
                             "\r\nFOR %%E IN (1 2 4 5 255) DO IF ERRORLEVEL %%E SET E=%%E\r\nECHO errorlevel %E%\r\n");
    const Ran ran = runLine(station, "CALL \\FBB\\SYSTEM\\PROBE");
    std::string output;
    for (char ch : c.output + "errorlevel " + (c.errorlevel == 0 ? std::string() : std::to_string(c.errorlevel)) + "\n") {
      output += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    }
    EXPECT_EQ(ran.output, output) << c.line;
    Tree after = treeOf(station);
    after.erase(probe);
    EXPECT_EQ(after, c.after) << c.line;
  }
}

TEST(Interpreter, TailAndState) {
  StationTree station;
  // The arguments are joined into one tail; "/c" also counts.
  EXPECT_EQ(interpret(station, {"/c", "CD", "\\FBB"}).report, "C;C=FBB");
  // Without /C nothing runs, and the state is still reported.
  EXPECT_EQ(interpret(station, {"CD", "\\FBB"}).report, "C;C=FBB\\STATS");
  EXPECT_EQ(interpret(station, {}).report, "C;C=FBB\\STATS");
  // A state handed in is put on top of the host working directory.
  const Ran ran = runLine(station, "CD", "", {"CORVELAN_DOS_STATE=C;C=FBB\\SYSTEM"});
  EXPECT_EQ(ran.output, "C:\\FBB\\SYSTEM\r\n");
  EXPECT_EQ(ran.report, "C;C=FBB\\SYSTEM");
  // Started outside every drive: C: at its root.
  EXPECT_EQ(runLine(station, "CD", "..").output, "C:\\\r\n");
}

// A program made of a shell script.
void installProgram(const StationTree& station, const std::string& relative, const std::string& script) {
  station.write(relative, "#!/bin/sh\n" + script);
  chmod(station.path(relative).c_str(), 0755);
}

// Which commands set the errorlevel: FIND, MOVE, XCOPY, CHOICE and
// DELTREE (0), as the DOS programs do, and host programs; every other
// built-in command leaves it as a program left it (7 here). Each row of the
// table of built-in commands has a line here.
TEST(Interpreter, WhichCommandsSetTheErrorlevel) {
  constexpr int kKept = 7;
  constexpr int kEnds = -1;  // EXIT: nothing after it runs
  const std::map<std::string, std::pair<std::string, int>> cases = {
      {"BREAK", {"BREAK", kKept}},          {"CALL", {"CALL OK", kKept}},
      {"CD", {"CD ..", kKept}},             {"CHCP", {"CHCP", kKept}},
      {"CHDIR", {"CHDIR", kKept}},          {"CHOICE", {"CHOICE /C:AB", 1}},
      {"CLS", {"CLS", kKept}},              {"COPY", {"COPY A.TXT B.TXT", kKept}},
      {"CTTY", {"CTTY CON", kKept}},        {"DATE", {"DATE", kKept}},
      {"DEL", {"DEL A.TXT", kKept}},        {"DELTREE", {"DELTREE /Y NONE", 0}},
      {"DIR", {"DIR /B", kKept}},           {"ECHO", {"ECHO x", kKept}},
      {"ECHO.", {"ECHO.", kKept}},          {"ERASE", {"ERASE NONE.TXT", kKept}},
      {"EXIT", {"EXIT", kEnds}},            {"FIND", {"FIND \"zz\" A.TXT", 1}},
      {"FOR", {"FOR %%X IN (1) DO REM %%X", kKept}},
      {"GOTO", {"GOTO NEXT", kKept}},       {"IF", {"IF EXIST A.TXT REM", kKept}},
      {"LH", {"LH /L:1 REM", kKept}},       {"LOADHIGH", {"LOADHIGH REM", kKept}},
      {"MD", {"MD X", kKept}},              {"MKDIR", {"MKDIR X", kKept}},
      {"MORE", {"MORE < A.TXT", kKept}},    {"MOVE", {"MOVE A.TXT C.TXT", 0}},
      {"PATH", {"PATH", kKept}},            {"PAUSE", {"PAUSE", kKept}},
      {"PROMPT", {"PROMPT $G", kKept}},     {"RD", {"RD NONE", kKept}},
      {"REM", {"REM", kKept}},              {"REN", {"REN A.TXT C.TXT", kKept}},
      {"RENAME", {"RENAME A.TXT C.TXT", kKept}},
      {"RMDIR", {"RMDIR NONE", kKept}},     {"SET", {"SET X=1", kKept}},
      {"SHIFT", {"SHIFT", kKept}},          {"SORT", {"SORT < A.TXT", kKept}},
      {"TIME", {"TIME", kKept}},            {"TRUENAME", {"TRUENAME A.TXT", kKept}},
      {"TYPE", {"TYPE A.TXT", kKept}},      {"VER", {"VER", kKept}},
      {"VERIFY", {"VERIFY", kKept}},        {"VOL", {"VOL", kKept}},
      {"XCOPY", {"XCOPY A.TXT C:\\FBB\\", 0}},
      // Not rows: what the DOS programs say on a failure, and a program.
      {"FIND 2", {"FIND \"a\" NONE.TXT", 2}}, {"MOVE 1", {"MOVE NONE.TXT C.TXT", 1}},
      {"XCOPY 4", {"XCOPY", 4}},            {"program", {"FAIL 3", 3}},
  };
  for (const BuiltIn& b : builtInCommands()) EXPECT_TRUE(cases.contains(std::string(b.name))) << b.name;
  for (const auto& [name, c] : cases) {
    StationTree station;
    installProgram(station, "FBB/STATS/FAIL.EXE", "exit $1\n");
    station.write("FBB/STATS/OK.BAT", "@ECHO OFF\r\n");
    station.write("FBB/STATS/A.TXT", "a\r\n");
    station.write("FBB/STATS/PROBE.BAT", "@ECHO OFF\r\nFAIL 7\r\n" + c.first +
                                             "\r\n:NEXT\r\nFOR %%E IN (0 1 2 3 4 5 7) DO IF ERRORLEVEL %%E SET E=%%E\r\n"
                                             "ECHO errorlevel %E%\r\n");
    const std::string output = runLine(station, "PROBE").output;
    const std::size_t last = output.rfind("errorlevel ");
    if (c.second == kEnds) {
      EXPECT_EQ(last, std::string::npos) << name << ": " << output;
    } else {
      EXPECT_EQ(last == std::string::npos ? output : output.substr(last), "errorlevel " + std::to_string(c.second) + "\r\n")
          << name << ": " << output;
    }
  }
}

// What the interpreter writes, with standard error, when started by a sysop
// with `arguments` (a shell text) in an environment of only `environment`,
// and its exit status after "status=".
std::string startedBySysop(const std::string& environment, const std::string& arguments) {
  const std::string program = std::filesystem::absolute(testsupport::buildDirectory() + "/corvelan-command").string();
  const std::string shell = "env -i " + environment + " '" + program + "' " + arguments + " 2>&1; echo status=$?";
  FILE* pipe = popen(shell.c_str(), "r");
  if (pipe == nullptr) return "<popen>";
  std::string out;
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  pclose(pipe);
  return out;
}

// Without any drive mapping nothing can run: the cause, and a non-zero
// exit status.
TEST(Interpreter, WithoutADriveMappingSaysSoAndFails) {
  EXPECT_EQ(startedBySysop("PATH=/usr/bin:/bin", "/C CD"),
            "corvelan-command: no drive is mapped, so no DOS name leads anywhere: set CORVELAN_DRIVE_C to the host "
            "directory that is drive C: (export CORVELAN_DRIVE_C='/srv/station/C')\nstatus=2\n");
  EXPECT_EQ(startedBySysop("CORVELAN_DRIVE_C=/tmp", "/C REM"), "status=0\n");
}

TEST(Interpreter, HelpListsEveryBuiltInCommand) {
  const std::string help = startedBySysop("", "--help");
  EXPECT_TRUE(help.ends_with("status=0\n")) << help;
  for (const BuiltIn& b : builtInCommands()) {
    EXPECT_NE(help.find("\n  " + std::string(b.name) + " "), std::string::npos) << b.name << "\n" << help;
  }
  // It fits a terminal of 80 columns.
  for (std::size_t at = 0, end; (end = help.find('\n', at)) != std::string::npos; at = end + 1) {
    EXPECT_LE(end - at, 79u) << help.substr(at, end - at);
  }
}

// A program on the host PATH that shows what it was given.
void installShowProgram(const StationTree& station) {
  station.write("../bin/SHOWENV",
                "#!/bin/sh\n"
                "echo \"args: $*\"\n"
                "echo \"cwd: $(pwd)\"\n"
                "echo \"state: $CORVELAN_DOS_STATE\"\n"
                "echo \"report: ${CORVELAN_DOS_REPORT_FD:+own} $(test -e /proc/self/fd/9 && echo open || echo closed)\"\n"
                "cat\n");
  chmod(station.path("../bin/SHOWENV").c_str(), 0755);
}

TEST(Interpreter, ProgramsOnTheHostPathAndInTheCurrentDirectory) {
  StationTree station;
  installShowProgram(station);
  station.write("FBB/IN.TXT", "input bytes\n");
  const Ran ran = runLine(station, "SHOWENV FBBLOG.* /x <IN.TXT", "FBB");
  EXPECT_EQ(ran.output,
            "args: FBBLOG.* /x\n"
            "cwd: " + station.path("FBB") + "\n"
            "state: C;C=FBB\n"
            "report: own closed\n"
            "input bytes\n");
  EXPECT_EQ(ran.report, "C;C=FBB");

  // A program in the current DOS directory, found with .EXE; it runs there.
  station.write("FBB/STATS/tool.exe", "#!/bin/sh\npwd\n");
  chmod(station.path("FBB/STATS/tool.exe").c_str(), 0755);
  EXPECT_EQ(runLine(station, "TOOL > WHERE.TXT").output, "");
  EXPECT_EQ(station.read("FBB/STATS/where.txt"), station.path("FBB/STATS") + "\n");

  // The plain host name only: no DOS mapping on the PATH.
  EXPECT_EQ(runLine(station, "showenv").output, "Bad command or file name\r\n");
  // A file that is there but cannot be run.
  station.write("FBB/STATS/PLAIN.COM", "text");
  EXPECT_EQ(runLine(station, "PLAIN").output, "Bad command or file name\r\n");
}

// COMSPEC names the interpreter: the host's, else the DOS name of the file
// it was started from (C:\COMMAND.COM when that lies on no drive), first
// in SET's list and handed to programs, so that "%COMSPEC% /C" runs a batch
// file in a child interpreter and comes back.
TEST(Interpreter, ComspecNamesTheInterpreter) {
  struct Case {
    std::vector<std::string> environment;
    std::string startedAs;  // below C:; empty: the build's program
    std::string comspec;
  };
  const Case cases[] = {
      {{}, "", "C:\\COMMAND.COM"},
      {{"COMSPEC="}, "", "C:\\COMMAND.COM"},
      {{}, "command.com", "C:\\COMMAND.COM"},
      {{"CORVELAN_DRIVE_D=STATION/FBB"}, "FBB/SHELL.COM", "D:\\SHELL.COM"},
      {{"COMSPEC=C:\\FBB\\SHELL.COM"}, "", "C:\\FBB\\SHELL.COM"},
  };
  for (const Case& c : cases) {
    StationTree station;
    const std::string program = std::filesystem::absolute(testsupport::buildDirectory() + "/corvelan-command").string();
    std::filesystem::create_symlink(program, station.path("FBB/SHELL.COM"));
    std::filesystem::create_symlink(program, station.path("command.com"));
    std::filesystem::remove(station.path("COMMAND.COM"));
    installProgram(station, "../bin/hosttool", "echo \"host $COMSPEC\"\n");
    station.write("FBB/STATS/CH.BAT", "@ECHO child %1\r\n");
    station.write("FBB/STATS/T.BAT", "@ECHO OFF\r\nECHO %COMSPEC%\r\n%COMSPEC% /C CH.BAT one\r\nECHO back\r\nhosttool\r\n");
    std::vector<std::string> environment;
    for (std::string e : c.environment) {
      if (const std::size_t at = e.find("STATION"); at != std::string::npos) e.replace(at, 7, station.root());
      environment.push_back(e);
    }
    const std::string startedAs = c.startedAs.empty() ? "" : station.path(c.startedAs);
    const std::string ran = runLine(station, "T", "FBB/STATS", environment, "/dev/null", startedAs).output;
    EXPECT_EQ(ran, c.comspec + "\r\nchild one\r\nback\r\nhost " + c.comspec + "\n") << c.startedAs;
    const std::string set = runLine(station, "SET", "FBB/STATS", environment, "/dev/null", startedAs).output;
    if (c.environment.empty() || c.environment[0] == "COMSPEC=") {
      EXPECT_TRUE(set.starts_with("COMSPEC=" + c.comspec + "\r\n")) << set;
    }
    EXPECT_EQ(set.find("COMSPEC="), set.rfind("COMSPEC=")) << set;
  }
}

// The DOS PATH (PATH, SET PATH, %PATH%) is searched for .COM, .EXE and
// .BAT after the current directory; host programs are found, and run,
// with the host PATH the interpreter started with, whatever a batch file
// sets. A word that is no 8.3 name is a host program first, then cut.
TEST(Interpreter, DosPathAndHostPathStayApart) {
  struct Case {
    std::vector<std::string> lines;  // of a batch file after "@ECHO OFF"
    std::string output;               // "\n" for CR LF; HOST for the host PATH
    Tree before = {};
    std::vector<std::string> environment = {};
  };
  const Case cases[] = {
      {{"PATH"}, "No Path\n"},
      {{"PATH c:\\tools;C:\\FBB", "PATH", "ECHO %PATH%", "SET PATH=C:\\X", "PATH", "PATH ;", "PATH", "PATH=C:\\Y",
        "PATH"},
       "PATH=C:\\TOOLS;C:\\FBB\nC:\\TOOLS;C:\\FBB\nPATH=C:\\X\nNo Path\nPATH=C:\\Y\n"},
      {{"HELLO", "PATH C:\\NOPE;\\TOOLS", "CALL HELLO", "CALL hello.bat"},
       "Bad command or file name\ntools hello\ntools hello\n"},
      {{"PATH C:\\TOOLS", "HELLO"}, "stats hello\n", {{"FBB/STATS/HELLO.BAT", "@ECHO stats hello\r\n"}}},
      {{"SET PATH=C:\\TOOLS", "hosttool"}, "PATH=HOST DOS=C:\\TOOLS\n"},
      {{"PATH C:\\TOOLS", "C:\\COMMAND.COM /C PATH"}, "PATH=C:\\TOOLS\n"},
      {{"PATH", "CALL HELLO", "hosttool"}, "PATH=C:\\TOOLS\ntools hello\nPATH=HOST DOS=C:\\TOOLS\n", {},
       {"CORVELAN_DOS_PATH=C:\\TOOLS"}},
      {{"longprogramname", "LONGPROGRAMX a", "ECHO not run"}, "host long\ndos long LONGPROGRAMX a\n"},
      {{"CALL LONGPROGRAMX", "ECHO back"}, "dos long LONGPROGRAMX \nback\n"},
      {{"A.HTML"}, "Bad command or file name\n", {{"FBB/STATS/A.HTM", "x"}}},
  };
  for (const Case& c : cases) {
    StationTree station;
    installProgram(station, "../bin/hosttool", "echo \"PATH=$PATH DOS=$CORVELAN_DOS_PATH\"\n");
    installProgram(station, "../bin/longprogramname", "echo host long\n");
    station.write("TOOLS/HELLO.BAT", "@ECHO tools hello\r\n");
    station.write("FBB/STATS/LONGPROG.BAT", "@ECHO dos long %0 %1\r\n");
    plant(station, c.before);
    std::string batch = "@ECHO OFF\r\n";
    for (const std::string& line : c.lines) batch += line + "\r\n";
    station.write("FBB/STATS/T.BAT", batch);
    std::string output;
    for (char ch : c.output) output += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    for (std::size_t at; (at = output.find("HOST")) != std::string::npos;) {
      output.replace(at, 4, station.path("../bin") + ":/usr/bin:/bin");
    }
    // What the host programs write ends in a bare LF.
    const std::string ran = runLine(station, "T", "FBB/STATS", c.environment).output;
    std::string got;
    for (std::size_t i = 0; i < ran.size(); ++i) {
      got += ran[i] == '\n' && (i == 0 || ran[i - 1] != '\r') ? std::string("\r\n") : std::string(1, ran[i]);
    }
    EXPECT_EQ(got, output) << c.lines[0];
  }
}

TEST(Interpreter, BatchFilesRunLineByLineWithRedirection) {
  StationTree station;
  installShowProgram(station);
  station.write("FBB/STATS/FBBLOG.REP", "log report\r\n");
  station.write("FBB/STATS/STATUS.BAT",
                "@ECHO OFF\r\n"
                "COPY FBBLOG.REP LOG.T\n"
                "SHOWENV FBBLOG.* > ARGS.TXT\r"
                "ECHO made>NOTE.TXT\r\n"
                "ECHO %1 more >> NOTE.TXT\r\n"
                "CD ..\r\n"
                ":label\r\n"
                "REM 07\r\n"
                "\x1a"
                "DEL LOG.T\r\n");
  const Ran ran = runLine(station, "STATUS.BAT");
  EXPECT_EQ(ran.output, "        1 file(s) copied\r\n");
  EXPECT_EQ(ran.report, "C;C=FBB");
  EXPECT_EQ(station.read("FBB/STATS/log.t"), "log report\r\n");
  EXPECT_EQ(station.read("FBB/STATS/note.txt"), "made\r\n more \r\n");
  const std::string args = station.read("FBB/STATS/args.txt");
  EXPECT_EQ(args.substr(0, args.find('\n')), "args: FBBLOG.*");

  // With ECHO on, each line is shown as DOS lays it out: a blank line,
  // the prompt ($P$G unless PROMPT sets one), the line; "@" lines and
  // those after ECHO OFF are not.
  station.write("FBB/STATS/SHOW.BAT", "REM one\r\n@REM two\r\nCD \\FBB\r\nREM three\r\n");
  EXPECT_EQ(runLine(station, "show").output,
            "\r\nC:\\FBB\\STATS>REM one\r\n\r\nC:\\FBB\\STATS>CD \\FBB\r\n\r\nC:\\FBB>REM three\r\n");
  station.write("FBB/STATS/PROMPTS.BAT",
                "PROMPT [$n$q$p]$_$$$l$b$g$hx$Z\r\nECHO shown\r\nPROMPT\r\nECHO OFF\r\nECHO not shown\r\n");
  EXPECT_EQ(runLine(station, "prompts").output,
            "\r\nC:\\FBB\\STATS>PROMPT [$n$q$p]$_$$$l$b$g$hx$Z\r\n"
            "\r\n[C=C:\\FBB\\STATS]\r\n$<|xECHO shown\r\nshown\r\n"
            "\r\n[C=C:\\FBB\\STATS]\r\n$<|xPROMPT\r\n"
            "\r\nC:\\FBB\\STATS>ECHO OFF\r\n"
            "not shown\r\n");
}

// How the line ended, on the report descriptor after the state: completed,
// or the first refusal with its failure number and cause.
TEST(Interpreter, ReportsTheOutcomeOfTheLine) {
  struct Case {
    std::string line;
    std::string outcome;
  };
  const Case cases[] = {
      {"CD \\FBB", "COMPLETED"},
      {"COPY A.TXT B.TXT", "COMPLETED"},
      {"DEL *.@", "FAILED 53 File not found - C:\\FBB\\STATS\\*.@"},
      {"COPY NOSUCH.TXT X", "FAILED 53 File not found - NOSUCH.TXT"},
      {"COPY A.TXT C:\\NODIR\\X", "FAILED 76 Path not found - C:\\NODIR\\X"},
      {"COPY A.TXT SUB", "FAILED 75 Access denied - C:\\FBB\\STATS\\SUB\\A.TXT"},
      {"REN A.TXT B.TXT", "FAILED 75 Duplicate file name or file not found - B.TXT"},
      {"COPY *.NON C:\\FBB", "FAILED 53 File not found - *.NON"},
      {"DEL A.TXT B.TXT", "FAILED 5 Too many parameters - B.TXT"},
      {"%COMSPEC% /C CD \\FBB", "FAILED 53 Bad command or file name - %COMSPEC%"},
      {"CD \\NOWHERE", "FAILED 76 Invalid directory - C:\\NOWHERE"},
      {"X:", "FAILED 68 Invalid drive specification"},
      {"NOSUCH", "FAILED 53 Bad command or file name - NOSUCH"},
      {"ECHO x > C:\\NODIR\\O.TXT", "FAILED 76 Path not found - C:\\NODIR\\O.TXT"},
      // In a batch file the first command that fails decides.
      {"TWO.BAT", "FAILED 53 File not found - C:\\FBB\\STATS\\*.@"},
      // The batch language's refusals, and an interpreter started by this one.
      {"IF ==x ECHO", "FAILED 5 Syntax error"},
      {"TYPE NONE.TXT", "FAILED 53 File not found - NONE.TXT"},
      {"MD SUB", "FAILED 75 Unable to create directory - C:\\FBB\\STATS\\SUB"},
      {"IF NOT EXIST A.TXT DEL A.TXT", "COMPLETED"},
      {"C:\\COMMAND.COM /C DEL *.@", "FAILED 53 File not found - C:\\FBB\\STATS\\*.@"},
  };
  for (const Case& c : cases) {
    StationTree station;
    station.write("FBB/STATS/A.TXT", "a");
    station.write("FBB/STATS/B.TXT", "b");
    station.makeDirectory("FBB/STATS/SUB/A.TXT");
    station.write("FBB/STATS/TWO.BAT", "@ECHO OFF\r\nDEL *.@\r\nCOPY NOSUCH.TXT X\r\nREM 07\r\n");
    EXPECT_EQ(runLine(station, c.line).outcome, c.outcome) << c.line;
  }
}

// COPY and REN replace a link at their destination, a redirection refuses
// one; the file the link names is never written.
TEST(Interpreter, WritesNothingThroughALink) {
  struct Case {
    std::string line;
    std::string outcome;
    std::string link;  // what LINK.TXT is afterwards: "link", or the bytes of the file there
  };
  const Case cases[] = {
      {"COPY A.TXT LINK.TXT", "COMPLETED", "a"},
      {"REN A.TXT LINK.TXT", "COMPLETED", "a"},
      {"ECHO x > LINK.TXT", "FAILED 75 File creation error - LINK.TXT", "link"},
      {"ECHO x >> LINK.TXT", "FAILED 75 File creation error - LINK.TXT", "link"},
  };
  for (const bool dangling : {false, true}) {
    for (const Case& c : cases) {
      StationTree station;
      station.write("FBB/STATS/A.TXT", "a");
      station.write("OUTSIDE/PRIVATE.TXT", "private");
      const std::string linkPath = station.path("FBB/STATS/link.txt");
      ASSERT_EQ(symlink(station.path(dangling ? "OUTSIDE/NEW.TXT" : "OUTSIDE/PRIVATE.TXT").c_str(), linkPath.c_str()), 0);
      EXPECT_EQ(runLine(station, c.line).outcome, c.outcome) << c.line;
      struct stat st {};
      ASSERT_EQ(lstat(linkPath.c_str(), &st), 0);
      EXPECT_EQ(S_ISLNK(st.st_mode) ? "link" : station.read("FBB/STATS/link.txt"), c.link) << c.line;
      EXPECT_EQ(station.list("OUTSIDE"), std::vector<std::string>{"PRIVATE.TXT"}) << c.line;
      EXPECT_EQ(station.read("OUTSIDE/PRIVATE.TXT"), "private") << c.line;
    }
  }
}

// The commands about the machine, in batch files with answers on standard
// input: the clock shown and never set, the settings shown, the console
// moved, the full names.
TEST(Interpreter, MachineAndConsoleCommands) {
  struct Case {
    std::vector<std::string> lines;  // of a batch file after "@ECHO OFF"
    std::string input;               // standard input
    std::string output;              // "\n" for CR LF; the clock as <DATE> and <TIME>
    std::string outcome = "COMPLETED";
  };
  const std::string dateNotSet = "Date not changed: the host's clock is not set from here";
  const Case cases[] = {
      {{"DATE", "ECHO after"}, "", "Current date is <DATE>\nEnter new date (mm-dd-yy): \nafter\n"},
      {{"DATE", "ECHO after"}, "\r\nnot read\r\n", "Current date is <DATE>\nEnter new date (mm-dd-yy): \nafter\n"},
      {{"DATE", "ECHO after"}, "13-45-26\r\n12/26/26\r\n",
       "Current date is <DATE>\nEnter new date (mm-dd-yy): \nInvalid date\nEnter new date (mm-dd-yy): \n" + dateNotSet +
           "\nafter\n",
       "FAILED 5 " + dateNotSet},
      {{"DATE 02-29-2026", "DATE 2-29-1996"}, "", "Invalid date\nEnter new date (mm-dd-yy): \n" + dateNotSet + "\n",
       "FAILED 5 " + dateNotSet},
      {{"TIME"}, "", "Current time is <TIME>\nEnter new time: \n"},
      {{"TIME 25:00", "TIME 7:12p"}, "",
       "Invalid time\nEnter new time: \nTime not changed: the host's clock is not set from here\n",
       "FAILED 5 Time not changed: the host's clock is not set from here"},
      {{"BREAK", "BREAK ON", "BREAK", "BREAK MAYBE", "VERIFY", "verify on", "VERIFY"}, "",
       "BREAK is off\nBREAK is on\nMust specify ON or OFF\nVERIFY is off\nVERIFY is on\n",
       "FAILED 5 Must specify ON or OFF"},
      {{"CHCP", "CHCP 437", "CHCP 850"}, "", "Active code page: 437\nInvalid code page\n",
       "FAILED 5 Invalid code page - 850"},
      {{"VOL", "VOL c:", "VOL Q:"}, "",
       "\n Volume in drive C has no label\n\n Volume in drive C has no label\nInvalid drive specification\n",
       "FAILED 68 Invalid drive specification"},
      {{"LH /L:1,2 /S ECHO high", "LOADHIGH TYPE ..\\NOTE.TXT > COPY.TXT", "TYPE COPY.TXT"}, "", "high\nnote\n"},
      {{"CTTY NUL", "ECHO hidden", "PAUSE", "CTTY CON", "ECHO back", "CTTY PRN"}, "",
       "back\nInvalid device\n", "FAILED 68 Invalid device - PRN"},
      {{"TRUENAME", "TRUENAME log.t", "TRUENAME ..\\SYSTEM\\*.TXT", "TRUENAME longfilename.text", "TRUENAME NUL",
        "TRUENAME \\NOPE\\X"},
       "",
       "C:\\FBB\\STATS\nC:\\FBB\\STATS\\LOG.T\nC:\\FBB\\SYSTEM\\????????.TXT\nC:\\FBB\\STATS\\LONGFILE.TEX\n"
       "C:/NUL\nPath not found\n",
       "FAILED 76 Path not found - C:\\NOPE\\X"},
  };
  const std::regex date("[A-Z][a-z]{2} [0-9]{2}-[0-9]{2}-[0-9]{4}");
  const std::regex time("[ 0-9][0-9]:[0-9]{2}:[0-9]{2}\\.[0-9]{2}[ap]");
  for (const Case& c : cases) {
    StationTree station;
    station.write("FBB/NOTE.TXT", "note\r\n");
    station.write("../input.txt", c.input);
    std::string batch = "@ECHO OFF\r\n";
    for (const std::string& line : c.lines) batch += line + "\r\n";
    station.write("FBB/STATS/T.BAT", batch);
    const Ran ran = runLine(station, "T", "FBB/STATS", {}, station.path("../input.txt"));
    std::string output;
    for (char ch : c.output) output += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    EXPECT_EQ(std::regex_replace(std::regex_replace(ran.output, date, "<DATE>"), time, "<TIME>"), output) << c.lines[0];
    EXPECT_EQ(ran.outcome, c.outcome) << c.lines[0];
  }
}

// What goes to a printer or a serial port is dropped, or appended to the
// host file the sysop names for it; never to a host device.
TEST(Interpreter, PrinterAndSerialOutputReachNoHostDevice) {
  StationTree station;
  station.write("FBB/STATS/A.TXT", "a");
  const std::string printer = station.path("../printer.txt");
  const std::vector<std::string> sinks = {"CORVELAN_DEVICE_LPT1=" + printer, "CORVELAN_DEVICE_COM1=/dev/null"};
  EXPECT_EQ(runLine(station, "ECHO one > PRN", "FBB/STATS", sinks).outcome, "COMPLETED");
  EXPECT_EQ(runLine(station, "COPY A.TXT+A.TXT LPT1:", "FBB/STATS", sinks).outcome, "COMPLETED");
  EXPECT_EQ(runLine(station, "ECHO dropped > LPT2", "FBB/STATS", sinks).outcome, "COMPLETED");
  EXPECT_EQ(station.read("../printer.txt"), "one \r\naa");
  const Ran serial = runLine(station, "ECHO x > AUX", "FBB/STATS", sinks);
  EXPECT_EQ(serial.output, "File creation error\r\n");
  EXPECT_EQ(serial.outcome.rfind("FAILED ", 0), 0u) << serial.outcome;
  EXPECT_EQ(station.list("FBB/STATS"), std::vector<std::string>{"A.TXT"});
  // A batch file's SET names no other host file for a port.
  station.write("FBB/STATS/T.BAT", "@SET CORVELAN_DEVICE_LPT1=" + station.path("FBB/STATS/B.TXT") +
                                       "\r\n@SET CORVELAN_DEVICE_LPT2=" + station.path("FBB/STATS/B.TXT") +
                                       "\r\n@ECHO set>PRN\r\n@ECHO set>LPT2\r\n@C:\\COMMAND.COM /C COPY A.TXT PRN > NUL\r\n");
  EXPECT_EQ(runLine(station, "T", "FBB/STATS", sinks).outcome, "COMPLETED");
  EXPECT_EQ(station.read("../printer.txt"), "one \r\naaset\r\na");
  EXPECT_EQ(station.list("FBB/STATS"), (std::vector<std::string>{"A.TXT", "T.BAT"}));
}

// A copy killed before its end leaves its temporary; the next copy into
// that directory removes it, but not one that a running copy holds.
TEST(Interpreter, CopyRemovesTemporariesLeftBehind) {
  StationTree station;
  station.write("FBB/STATS/A.TXT", "a");
  station.write("FBB/.corvelan-copy.left01", "half a file");
  station.write("FBB/.corvelan-copy.held01", "being written");
  station.write("FBB/.other", "not ours");
  const int held = open(station.path("FBB/.corvelan-copy.held01").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  EXPECT_EQ(runLine(station, "COPY A.TXT C:\\FBB\\MAIL.IN").outcome, "COMPLETED");
  close(held);
  EXPECT_EQ(station.list("FBB"), (std::vector<std::string>{".corvelan-copy.held01", ".other", "STATS", "SYSTEM", "mail.in"}));
}

// COPY NAME+,, (with or without /B, blanks or a wildcard) gives the files
// the time of now and leaves their bytes; the count says how many.
TEST(Interpreter, CopyPlusCommasTouchesTheFile) {
  struct Case {
    std::string line;
    std::string output;
  };
  const Case cases[] = {
      {"COPY /B STATUS.BAT+,,", "        1 file(s) copied\r\n"},
      {"copy status.bat + , ,", "        1 file(s) copied\r\n"},
      {"COPY /B *.BAT+,,", "STATUS.BAT\r\n        1 file(s) copied\r\n"},
      {"COPY /B NONE.BAT+,,", "File not found - NONE.BAT\r\n        0 file(s) copied\r\n"},
  };
  for (const Case& c : cases) {
    StationTree station;
    station.write("FBB/STATS/STATUS.BAT", "REM 07\r\n\x1a");
    const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, station.path("FBB/STATS/STATUS.BAT").c_str(), old, 0), 0);
    EXPECT_EQ(runLine(station, c.line).output, c.output) << c.line;
    struct stat st {};
    ASSERT_EQ(stat(station.path("FBB/STATS/STATUS.BAT").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime > 1000000000, c.output.find(" 1 file") != std::string::npos) << c.line;
    EXPECT_EQ(station.read("FBB/STATS/STATUS.BAT"), "REM 07\r\n\x1a") << c.line;
  }
}

TEST(Interpreter, BatchNamedInABatchTakesItsPlaceCallReturns) {
  StationTree station;
  station.write("FBB/STATS/A.BAT", "@ECHO OFF\r\nECHO a1\r\nB\r\nECHO a2\r\n");
  station.write("FBB/STATS/B.BAT", "@ECHO OFF\r\nECHO b\r\n");
  station.write("FBB/STATS/C.BAT", "@ECHO OFF\r\nECHO c1\r\nCALL B.BAT\r\nECHO c2\r\n");
  station.write("FBB/STATS/LOOP.BAT", "@ECHO OFF\r\nCALL LOOP\r\n");
  EXPECT_EQ(runLine(station, "A").output, "a1\r\nb\r\n");
  EXPECT_EQ(runLine(station, "C").output, "c1\r\nb\r\nc2\r\n");
  const std::string loop = runLine(station, "LOOP").output;
  EXPECT_NE(loop.find("Batch files called too deeply\r\n"), std::string::npos);
}

TEST(BatchLanguage, ParametersShiftLabelsAndGoto) {
  StationTree station;
  station.write("FBB/STATS/PARTNERS.BAT",
                "@ECHO OFF\r\n"
                ":next\r\n"
                "IF \"%1\"==\"\" GOTO end\r\n"
                "ECHO partner %1\r\n"
                "SHIFT\r\n"
                "GOTO NEXT\r\n"
                ":END of the list\r\n"
                "ECHO done %0, 100%% sure\r\n");
  // ",", ";" and "=" separate the parameters; SHIFT moves %0 too.
  EXPECT_EQ(runLine(station, "PARTNERS EA4ABC,EB1ZZZ;EC2AAA").output,
            "partner EA4ABC\r\npartner EB1ZZZ\r\npartner EC2AAA\r\ndone EC2AAA, 100% sure\r\n");

  // A label that is not there ends the batch file; its caller goes on.
  station.write("FBB/STATS/LOST.BAT", "@ECHO OFF\r\nGOTO NOWHERE\r\nECHO not run\r\n");
  station.write("FBB/STATS/CALLER.BAT", "@ECHO OFF\r\nCALL LOST\r\nECHO back\r\n");
  EXPECT_EQ(runLine(station, "CALLER").output, "Label not found\r\nback\r\n");

  // Labels count by their first 8 characters; GOTO in a FOR leaves the loop.
  station.write("FBB/STATS/LONG.BAT",
                "@ECHO OFF\r\nFOR %%A IN (1 2 3) DO GOTO LABEL12345\r\nECHO skipped\r\n:LABEL123\r\nECHO at %%A\r\n");
  EXPECT_EQ(runLine(station, "LONG").output, "at %A\r\n");
}

TEST(BatchLanguage, LoopsConditionsAndTheEnvironment) {
  StationTree station;
  installProgram(station, "FBB/STATS/SHOWVAR.EXE", "echo \"station=$STATION logs=$LOGS args=$*\"\n");
  installProgram(station, "FBB/STATS/FAIL.EXE", "exit $1\n");
  station.write("FBB/STATS/EA4ABC.PMI", "SP EA4ABC\r\n");
  station.write("FBB/STATS/EB1ZZZ.PMI", "SP EB1ZZZ\r\n");
  station.write("FBB/STATS/JOB.BAT",
                "@ECHO OFF\r\n"
                "SET STATION=EA4BBS\r\n"
                "set logs=C:\\FBB\\SYSTEM\\LOG\r\n"
                "SHOWVAR %STATION% %Logs%\r\n"
                "SET STATION=\r\n"
                "SHOWVAR\r\n"
                "FOR %%F IN (*.PMI) DO COPY %%F %LOGS%\r\n"
                "IF EXIST %LOGS%\\EA4ABC.PMI ECHO copied\r\n"
                "FAIL 3\r\n"
                "IF ERRORLEVEL 3 ECHO three\r\n"
                "ECHO built-in commands keep it\r\n"
                "IF NOT ERRORLEVEL 4 ECHO not four\r\n"
                "IF ERRORLEVEL 0003 IF NOT ERRORLEVEL 256 ECHO leading zeros\r\n"
                "FAIL 259\r\n"
                "IF ERRORLEVEL 3 IF NOT ERRORLEVEL 4 ECHO low 8 bits\r\n");
  EXPECT_EQ(runLine(station, "JOB").output,
            "station=EA4BBS logs=C:\\FBB\\SYSTEM\\LOG args=EA4BBS C:\\FBB\\SYSTEM\\LOG\n"
            "station= logs=C:\\FBB\\SYSTEM\\LOG args=\n"
            "        1 file(s) copied\r\n"
            "        1 file(s) copied\r\n"
            "copied\r\n"
            "three\r\n"
            "built-in commands keep it\r\n"
            "not four\r\n"
            "leading zeros\r\n"
            "low 8 bits\r\n");
  EXPECT_EQ(station.read("FBB/SYSTEM/LOG/eb1zzz.pmi"), "SP EB1ZZZ\r\n");

  // SET alone lists the environment, as NAME=VALUE lines; the host's PATH
  // is no DOS PATH.
  station.write("FBB/STATS/LIST.BAT", "@ECHO OFF\r\nSET NEW=x y\r\nSET\r\n");
  const std::string listed = runLine(station, "LIST").output;
  EXPECT_NE(listed.find("CORVELAN_DRIVE_C=" + station.root() + "\r\n"), std::string::npos) << listed;
  EXPECT_EQ(listed.find("PATH="), std::string::npos) << listed;
  EXPECT_EQ(listed.substr(listed.size() - 9), "NEW=x y\r\n");

  // With the echo on, each line is shown after expansion, and so is each
  // command a FOR runs.
  station.write("FBB/STATS/SHOWN.BAT", "SET A=1\r\nFOR %%X IN (%A% 2) DO REM %%X\r\n");
  EXPECT_EQ(runLine(station, "SHOWN").output,
            "\r\nC:\\FBB\\STATS>SET A=1\r\n"
            "\r\nC:\\FBB\\STATS>FOR %X IN (1 2) DO REM %X\r\n"
            "\r\nC:\\FBB\\STATS>REM 1\r\n"
            "\r\nC:\\FBB\\STATS>REM 2\r\n");
}

TEST(BatchLanguage, ExitPipesAndPause) {
  StationTree station;
  installProgram(station, "FBB/STATS/UPPER.COM", "tr a-z A-Z\n");
  station.write("FBB/STATS/NOTE.TXT", "hola\r\n");
  // EXIT ends the interpreter, also from a called batch file; the state is
  // still reported.
  station.write("FBB/STATS/INNER.BAT", "@ECHO OFF\r\nCD \\FBB\r\nEXIT\r\nECHO not run\r\n");
  station.write("FBB/STATS/OUTER.BAT", "@ECHO OFF\r\nCALL INNER\r\nECHO not run either\r\n");
  const Ran exited = runLine(station, "OUTER");
  EXPECT_EQ(exited.output, "");
  EXPECT_EQ(exited.report, "C;C=FBB");

  // A pipe runs each command after the other through a temporary file; a
  // redirection of its own wins.
  EXPECT_EQ(runLine(station, "TYPE NOTE.TXT | UPPER").output, "HOLA\r\n");
  EXPECT_EQ(runLine(station, "UPPER < NOTE.TXT | UPPER > LOUD.TXT").output, "");
  EXPECT_EQ(station.read("FBB/STATS/loud.txt"), "HOLA\r\n");
  EXPECT_EQ(runLine(station, "TYPE NOTE.TXT | UPPER | UPPER").output, "HOLA\r\n");
  // Nothing of the pipe is left behind.
  EXPECT_EQ(station.list("FBB/STATS"), (std::vector<std::string>{"INNER.BAT", "NOTE.TXT", "OUTER.BAT", "UPPER.COM", "loud.txt"}));

  // PAUSE does not wait when standard input is no terminal.
  station.write("FBB/STATS/WAIT.BAT", "@ECHO OFF\r\nPAUSE\r\nECHO after\r\n");
  EXPECT_EQ(runLine(station, "WAIT").output, "Press any key to continue . . .\r\nafter\r\n");
}

// %NAME% is replaced before the line is taken apart, as DOS does: a value
// with ">" or "|" redirects or pipes, "&" is a plain character. A line
// longer than DOS's 127 characters runs whole.
TEST(BatchLanguage, ValuesAreExpandedBeforeTheLineIsTakenApart) {
  StationTree station;
  const std::string longText(200, 'x');
  station.write("FBB/STATS/X.BAT", "@ECHO OFF\r\nECHO %REDIRECT%\r\nECHO %AMP%\r\nECHO %PIPE%\r\nECHO " + longText + "\r\n");
  const Ran ran = runLine(station, "X", "FBB/STATS", {"REDIRECT=made > OUT.TXT", "AMP=a&b", "PIPE=lost | ECHO piped"});
  EXPECT_EQ(ran.output, "a&b\r\npiped\r\n" + longText + "\r\n");
  EXPECT_EQ(station.read("FBB/STATS/out.txt"), "made \r\n");
}

TEST(BatchLanguage, EachLineIsReadWhenItRuns) {
  StationTree station;
  // A batch file that appends to itself runs the appended line.
  station.write("FBB/STATS/GROW.BAT", "@ECHO OFF\r\nECHO ECHO appended>> GROW.BAT\r\n");
  EXPECT_EQ(runLine(station, "GROW").output, "appended\r\n");

  // One that is replaced goes on at its offset in the new file.
  const std::string head = "@ECHO OFF\r\nCOPY NEXT.TXT SWAP.BAT\r\n";
  station.write("FBB/STATS/SWAP.BAT", head + "ECHO old\r\n");
  station.write("FBB/STATS/NEXT.TXT", "@ECHO OFF\r\nREM " + std::string(head.size() - 17, 'x') + "\r\nECHO new\r\n");
  EXPECT_EQ(runLine(station, "SWAP").output, "        1 file(s) copied\r\nnew\r\n");

  // One that is deleted ends with "Batch file missing".
  station.write("FBB/STATS/GONE.BAT", "@ECHO OFF\r\nDEL GONE.BAT\r\nECHO not run\r\n");
  EXPECT_EQ(runLine(station, "GONE").output, "Batch file missing\r\n");
}

TEST(BatchLanguage, DirectoryListing) {
  StationTree station;
  station.write("FBB/STATS/LOG.T", "12345");
  station.write("FBB/STATS/STATUS.BAT", std::string(1234, 'x'));
  station.makeDirectory("FBB/STATS/OLD");
  station.write("FBB/STATS/not-a-dos-name.txt", "hidden");
  const std::string out = runLine(station, "DIR").output;
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < out.size();) {
    const std::size_t end = out.find("\r\n", at);
    lines.push_back(out.substr(at, end - at));
    at = end + 2;
  }
  ASSERT_EQ(lines.size(), 11u) << out;
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], " Volume in drive C has no label");
  EXPECT_EQ(lines[2], " Directory of C:\\FBB\\STATS");
  EXPECT_EQ(lines[3], "");
  EXPECT_EQ(lines[4].substr(0, 27), ".            <DIR>         ");
  EXPECT_EQ(lines[5].substr(0, 27), "..           <DIR>         ");
  EXPECT_EQ(lines[6].substr(0, 27), "LOG      T               5 ");
  EXPECT_EQ(lines[7].substr(0, 27), "OLD          <DIR>         ");
  EXPECT_EQ(lines[8].substr(0, 27), "STATUS   BAT         1,234 ");
  EXPECT_EQ(lines[8].size(), 43u);  // MM-DD-YY  hh:mmx
  EXPECT_EQ(lines[9], "        5 file(s)          1,239 bytes");
  EXPECT_EQ(lines[10].substr(lines[10].size() - 11), " bytes free");
  EXPECT_EQ(lines[10].size(), 43u);

  // A name without extension lists every extension of it; nothing found.
  EXPECT_EQ(runLine(station, "DIR STATUS").output.find("LOG      T"), std::string::npos);
  EXPECT_NE(runLine(station, "DIR STATUS").output.find("STATUS   BAT"), std::string::npos);
  EXPECT_EQ(runLine(station, "DIR C:\\*.PMI").output,
            "\r\n Volume in drive C has no label\r\n Directory of C:\\\r\n\r\nFile not found\r\n");
  EXPECT_EQ(runLine(station, "DIR /Z").output, "Invalid switch - /Z\r\n");
}

// DIR's switches and DIRCMD, on files of known times (TZ=UTC): the whole
// output but the line of the bytes free.
TEST(BatchLanguage, DirectorySwitchesAndDircmd) {
  StationTree station;
  auto made = [&](const std::string& path, const std::string& bytes, std::time_t when) {
    if (path.back() == '/') {
      station.makeDirectory(path);
    } else {
      station.write(path, bytes);
    }
    const timespec times[2] = {{when, 0}, {when, 0}};
    utimensat(AT_FDCWD, station.path(path).c_str(), times, 0);
  };
  made("FBB/STATS/SUB/DEEP/D.TXT", "dd", 1767225600);  // 01-01-26 0:00
  made("FBB/STATS/SUB/S.TXT", "s", 1767225600);
  made("FBB/STATS/SUB/DEEP/", "", 1767225600);
  made("FBB/STATS/SUB/", "", 1767225600);
  made("FBB/STATS/ZED.A", "12345", 1767268800);    // 01-01-26 12:00
  made("FBB/STATS/OLD.TXT", "1234567", 1735689600);  // 01-01-25 0:00
  made("FBB/STATS/LOG.T", "123", 1767272400);      // 01-01-26 13:00
  chmod(station.path("FBB/STATS/OLD.TXT").c_str(), 0444);
  made("FBB/STATS/", "", 1767225600);
  const std::string head = "\n Volume in drive C has no label\n Directory of C:\\FBB\\STATS\n\n";
  const std::string dots =
      ".            <DIR>         01-01-26  12:00a\n"
      "..           <DIR>         01-01-26  12:00a\n";
  struct Case {
    std::string line;
    std::string dircmd;
    std::string output;  // without the bytes free
  };
  const Case cases[] = {
      {"DIR /B", "", "LOG.T\nOLD.TXT\nSUB\nZED.A\n"},
      {"DIR/B/L *.TXT", "", "old.txt\n"},
      {"DIR /B /S *.TXT", "", "C:\\FBB\\STATS\\OLD.TXT\nC:\\FBB\\STATS\\SUB\\S.TXT\nC:\\FBB\\STATS\\SUB\\DEEP\\D.TXT\n"},
      {"DIR /B /OS", "", "SUB\nLOG.T\nZED.A\nOLD.TXT\n"},
      {"DIR /B /O-D", "", "LOG.T\nZED.A\nSUB\nOLD.TXT\n"},
      {"DIR /B /O:E", "", "SUB\nZED.A\nLOG.T\nOLD.TXT\n"},
      {"DIR /B /O", "", "SUB\nLOG.T\nOLD.TXT\nZED.A\n"},
      {"DIR /B /AD", "", "SUB\n"},
      {"DIR /B /A-D /AR", "", "OLD.TXT\n"},
      {"DIR /B /A:-R-D", "", "LOG.T\nZED.A\n"},
      {"DIR /B /AH", "", "File not found\n"},
      // DIRCMD comes first; the line's own switches, "/-B" among them, win.
      {"DIR *.A", "/B /L", "zed.a\n"},
      {"DIR *.A /-B", "/B", head + "ZED      A               5 01-01-26  12:00p\n        1 file(s)              5 bytes\n"},
      {"DIR /W", "", head + "[.]             [..]            LOG.T           OLD.TXT         [SUB]\nZED.A\n"
                           "        6 file(s)             15 bytes\n"},
      {"DIR /OD", "", head + "OLD      TXT             7 01-01-25  12:00a\n" + dots +
                            "SUB          <DIR>         01-01-26  12:00a\n"
                            "ZED      A               5 01-01-26  12:00p\n"
                            "LOG      T               3 01-01-26   1:00p\n"
                            "        6 file(s)             15 bytes\n"},
      {"DIR /S *.TXT", "",
       head + "OLD      TXT             7 01-01-25  12:00a\n        1 file(s)              7 bytes\n"
              "\n Directory of C:\\FBB\\STATS\\SUB\n\nS        TXT             1 01-01-26  12:00a\n"
              "        1 file(s)              1 bytes\n"
              "\n Directory of C:\\FBB\\STATS\\SUB\\DEEP\n\nD        TXT             2 01-01-26  12:00a\n"
              "        1 file(s)              2 bytes\n"
              "\nTotal files listed:\n        3 file(s)             10 bytes\n"},
      // /P never waits without a terminal, and lists as without it.
      {"DIR /P /B *.T", "", "LOG.T\n"},
      {"DIR /OX", "", "Invalid switch - /OX\n"},
      {"DIR", "/Q", "Invalid switch - /Q\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> extra = {"TZ=UTC"};
    if (!c.dircmd.empty()) extra.push_back("DIRCMD=" + c.dircmd);
    std::string output = runLine(station, c.line, "FBB/STATS", extra).output;
    const std::size_t free = output.find(" bytes free\r\n");
    if (free != std::string::npos) output.erase(output.rfind("\r\n", free) + 2);
    std::string expected;
    for (char ch : c.output) expected += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    EXPECT_EQ(output, expected) << c.line;
  }
}

// A directory that links reach again, by two links or by a loop, is listed
// and copied once: a tree of links is never walked once for each road.
TEST(Interpreter, TreeWalksTakeEachDirectoryOnce) {
  StationTree station;
  station.write("FBB/STATS/TREE/ONE/F.TXT", "f");
  for (const char* link : {"A", "B"}) {
    ASSERT_EQ(symlink("ONE", station.path(std::string("FBB/STATS/TREE/") + link).c_str()), 0);
  }
  ASSERT_EQ(symlink("..", station.path("FBB/STATS/TREE/ONE/UP").c_str()), 0);
  EXPECT_EQ(runLine(station, "DIR /B /S TREE").output,
            "C:\\FBB\\STATS\\TREE\\A\r\nC:\\FBB\\STATS\\TREE\\B\r\nC:\\FBB\\STATS\\TREE\\ONE\r\n"
            "C:\\FBB\\STATS\\TREE\\A\\F.TXT\r\nC:\\FBB\\STATS\\TREE\\A\\UP\r\n");
  const Ran copied = runLine(station, "XCOPY TREE C:\\BAK\\ /S");
  EXPECT_EQ(copied.output, "Reading source file(s)...\r\nTREE\\A\\F.TXT\r\n        1 File(s) copied\r\n");
  EXPECT_EQ(station.read("bak/a/f.txt"), "f");
}

// DELTREE and MOVE know the current directory, and those above it, also by
// a name that a link gives them.
TEST(Interpreter, TreeCommandsKeepTheCurrentDirectoryByAnyName) {
  StationTree station;
  station.write("FBB/STATS/A.TXT", "a");
  ASSERT_EQ(symlink("FBB", station.path("ALIAS").c_str()), 0);
  for (const char* line : {"DELTREE /Y C:\\ALIAS\\STATS", "DELTREE /Y C:\\ALIAS\\ST*"}) {
    EXPECT_EQ(runLine(station, line).output, "Attempt to remove current directory - C:\\ALIAS\\STATS\r\n") << line;
    EXPECT_EQ(station.read("FBB/STATS/A.TXT"), "a") << line;
  }
  EXPECT_EQ(runLine(station, "MOVE C:\\ALIAS\\STATS C:\\FBB\\OLD").output,
            "c:\\alias\\stats => c:\\fbb\\old [Access denied]\r\n");
  EXPECT_EQ(runLine(station, "MOVE \\FBB \\OLD").output, "c:\\fbb => c:\\old [Access denied]\r\n");
  EXPECT_EQ(station.read("FBB/STATS/A.TXT"), "a");
}

// A sysop's weekly batch file written for MS-DOS 6.22, run whole: PATH, a
// device, the internal commands, DIR's switches, the filters in pipes and
// redirections, FIND's errorlevel, XCOPY, COPY +,,, MOVE, CHOICE with
// nobody to answer, DELTREE, a DEL *.* that gets no answer and the echo.
TEST(BatchLanguage, ADos622BatchFileRunsWhole) {
  StationTree station;
  const std::string fwd = "EA4ABC  12  3456\r\nEB1ZZZ   0     0\r\nea4xyz   3   120\r\n";
  const std::string tool = "@ECHO OFF\r\nECHO tool %1\r\n";
  const std::string weekly =
      "@ECHO OFF\r\n"
      "REM Weekly housekeeping, written for MS-DOS 6.22\r\n"
      "PATH C:\\TOOLS\r\n"
      "CHCP\r\n"
      "VERIFY\r\n"
      "IF NOT EXIST C:\\FBB\\BACKUP\\NUL MD C:\\FBB\\BACKUP\r\n"
      "DIR /B /O:-N *.LOG > LOGS.LST\r\n"
      "TYPE LOGS.LST | SORT\r\n"
      "FIND /C \"EA4\" FWD.LOG > NUL\r\n"
      "IF ERRORLEVEL 1 GOTO NOFWD\r\n"
      "FIND /I \"ea4\" FWD.LOG | SORT /R > PARTNERS.TXT\r\n"
      "TYPE PARTNERS.TXT | MORE\r\n"
      ":NOFWD\r\n"
      "XCOPY *.LOG C:\\FBB\\BACKUP\\\r\n"
      "COPY /B FWD.LOG+,, > NUL\r\n"
      "MOVE OLD.TXT C:\\FBB\\BACKUP\r\n"
      "CHOICE /C:SN /T:N,5 Clean up the temporary files\r\n"
      "IF ERRORLEVEL 2 GOTO KEEP\r\n"
      "DELTREE /Y TEMP\r\n"
      ":KEEP\r\n"
      "DELTREE /Y TEMP\\SUB\r\n"
      "CALL TOOL done\r\n"
      "ECHO printed > PRN\r\n"
      "DEL *.*\r\n"
      "DIR /B /A-D\r\n"
      "VOL\r\n"
      "ECHO ON\r\n"
      "PROMPT $P$G\r\n"
      "ECHO %PATH%\r\n";
  plant(station, {{"FBB/STATS/WEEKLY.BAT", weekly}, {"FBB/STATS/FWD.LOG", fwd}, {"FBB/STATS/W51.LOG", "week 51\r\n"},
                  {"FBB/STATS/OLD.TXT", "old\r\n"}, {"FBB/STATS/TEMP/SUB/X.TMP", "x"}, {"TOOLS/TOOL.BAT", tool}});
  const Ran ran = runLine(station, "WEEKLY");
  EXPECT_EQ(ran.output,
            "Active code page: 437\r\n"
            "VERIFY is off\r\n"
            "FWD.LOG\r\n"
            "W51.LOG\r\n"
            "ea4xyz   3   120\r\n"
            "EA4ABC  12  3456\r\n"
            "---------- FWD.LOG\r\n"
            "\r\n"
            "Reading source file(s)...\r\n"
            "FWD.LOG\r\n"
            "W51.LOG\r\n"
            "        2 File(s) copied\r\n"
            "c:\\fbb\\stats\\old.txt => c:\\fbb\\backup\\old.txt [ok]\r\n"
            "Clean up the temporary files[S,N]?N\r\n"
            "Deleting TEMP\\SUB...\r\n"
            "tool done\r\n"
            "All files in directory will be deleted!\r\n"
            "Are you sure (Y/N)?\r\n"
            "FWD.LOG\r\nLOGS.LST\r\nPARTNERS.TXT\r\nW51.LOG\r\nWEEKLY.BAT\r\n"
            "\r\n"
            " Volume in drive C has no label\r\n"
            "\r\n"
            "C:\\FBB\\STATS>PROMPT $P$G\r\n"
            "\r\n"
            "C:\\FBB\\STATS>ECHO C:\\TOOLS\r\n"
            "C:\\TOOLS\r\n");
  EXPECT_EQ(ran.report, "C;C=FBB\\STATS");
  EXPECT_EQ(treeOf(station), (Tree{{"FBB/STATS/WEEKLY.BAT", weekly},
                                   {"FBB/STATS/FWD.LOG", fwd},
                                   {"FBB/STATS/W51.LOG", "week 51\r\n"},
                                   {"FBB/STATS/logs.lst", "W51.LOG\r\nFWD.LOG\r\n"},
                                   {"FBB/STATS/partners.txt", "ea4xyz   3   120\r\nEA4ABC  12  3456\r\n---------- FWD.LOG\r\n\r\n"},
                                   {"FBB/STATS/TEMP/", ""},
                                   {"FBB/backup/", ""},
                                   {"FBB/backup/fwd.log", fwd},
                                   {"FBB/backup/w51.log", "week 51\r\n"},
                                   {"FBB/backup/old.txt", "old\r\n"},
                                   {"TOOLS/", ""},
                                   {"TOOLS/TOOL.BAT", tool}}));
}

// The interpreter on a terminal: the bytes it wrote before `key` was typed
// (once `waitFor` had appeared), whether it was still running then, and the
// rest.
struct OnTerminal {
  bool started = false;  // false: the host gives no pseudo-terminal
  std::string before;
  bool waited = false;
  std::string after;
};

std::string readFor(int fd, std::string& got, std::string_view until) {
  while (got.find(until) == std::string::npos) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 10000) <= 0) break;
    char buffer[256];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
}

OnTerminal onTerminal(const StationTree& station, const std::string& line, std::string_view waitFor) {
  const std::string program = std::filesystem::absolute(testsupport::buildDirectory() + "/corvelan-command").string();
  std::vector<std::string> args = {program, "/C " + line};
  std::vector<std::string> env = {"CORVELAN_DRIVE_C=" + station.root(), "PATH=/usr/bin:/bin"};
  std::vector<char*> argv, envp;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const std::string directory = station.path("FBB/STATS");
  int terminal = -1;
  const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
  if (pid == 0) {
    if (chdir(directory.c_str()) != 0) _exit(126);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  OnTerminal out;
  if (pid < 0) return out;
  out.started = true;
  readFor(terminal, out.before, waitFor);
  out.waited = waitpid(pid, nullptr, WNOHANG) == 0;
  if (write(terminal, "x", 1) != 1) out.waited = false;
  std::string rest;
  readFor(terminal, rest, "\n");
  out.after = rest;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  close(terminal);
  return out;
}

TEST(BatchLanguage, OnATerminalPauseWaitsForAKeyAndClsClears) {
  StationTree station;
  const OnTerminal paused = onTerminal(station, "PAUSE", "continue . . .");
  if (!paused.started) GTEST_SKIP() << "no pseudo-terminal on this host";
  EXPECT_EQ(paused.before, "Press any key to continue . . .");
  EXPECT_TRUE(paused.waited);
  // The key itself is not shown; the terminal makes the LF of CR LF a CR LF.
  EXPECT_EQ(paused.after, "\r\r\n");
  const OnTerminal cleared = onTerminal(station, "CLS", "[2J");
  EXPECT_EQ(cleared.before, "\x1b[H\x1b[2J");
}

// CHOICE on a pipe that stays open: with /T it waits that long for a byte,
// without /T until one comes.
TEST(BatchLanguage, ChoiceOnAnOpenPipeWaits) {
  struct Case {
    std::string line;
    int writeAfterMs;  // -1: nothing is written
    std::string output;
    int atLeastMs, atMostMs;
  };
  const Case cases[] = {
      {"CHOICE /C:YN /T:N,1", -1, "[Y,N]?N\r\n", 1000, 4000},
      {"CHOICE /C:YN /T:N,5", 300, "[Y,N]?Y\r\n", 300, 4000},
      {"CHOICE /C:YN", 1200, "[Y,N]?Y\r\n", 1200, 5000},
  };
  for (const Case& c : cases) {
    StationTree station;
    const std::string program = std::filesystem::absolute(testsupport::buildDirectory() + "/corvelan-command").string();
    std::vector<std::string> args = {program, "/C " + c.line};
    std::vector<std::string> env = {"CORVELAN_DRIVE_C=" + station.root(), "PATH=/usr/bin:/bin"};
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    int in[2], out[2];
    ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    if (c.writeAfterMs >= 0) {
      usleep(static_cast<useconds_t>(c.writeAfterMs) * 1000);
      EXPECT_EQ(write(in[1], "\r\ny", 3), 3);
    }
    std::string got;
    readFor(out[0], got, "\n");
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    close(in[1]);
    close(out[0]);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    EXPECT_EQ(got, c.output) << c.line;
    EXPECT_GE(took, c.atLeastMs) << c.line;
    EXPECT_LE(took, c.atMostMs) << c.line;
  }
}

// On a terminal CHOICE waits for its key, and MORE and DIR /P for one after
// each screenful (25 rows where the terminal tells none).
TEST(BatchLanguage, OnATerminalChoiceMoreAndDirPauseWait) {
  StationTree station;
  const OnTerminal chosen = onTerminal(station, "CHOICE /C:XY Which", "[X,Y]?");
  if (!chosen.started) GTEST_SKIP() << "no pseudo-terminal on this host";
  EXPECT_EQ(chosen.before, "Which[X,Y]?");
  EXPECT_TRUE(chosen.waited);
  EXPECT_EQ(chosen.after, "X\r\r\n");
  std::string lines;
  for (int i = 1; i <= 30; ++i) lines += "line " + std::to_string(i) + "\r\n";
  station.write("FBB/STATS/LONG.TXT", lines);
  const OnTerminal more = onTerminal(station, "MORE LONG.TXT", "-- More --");
  EXPECT_TRUE(more.waited);
  EXPECT_NE(more.before.find("line 24\r\r\n-- More --"), std::string::npos) << more.before;
  EXPECT_EQ(more.before.find("line 25"), std::string::npos) << more.before;
  for (int i = 1; i <= 30; ++i) station.write("FBB/STATS/F" + std::to_string(i) + ".TXT", "");
  const OnTerminal paged = onTerminal(station, "DIR /P /B", "continue . . .");
  EXPECT_TRUE(paged.waited);
  EXPECT_EQ(paged.before.find("F9.TXT"), std::string::npos) << paged.before;
}

// The command lines of a whole run, one after the other on one station,
// each interpreter started with the state the one before reported.
TEST(Interpreter, TheRunsCommandLines) {
  StationTree station;
  std::string state = "C;C=";
  auto run = [&](const std::vector<std::string>& lines) {
    for (const std::string& line : lines) state = runLine(station, line, "", {"CORVELAN_DOS_STATE=" + state}).report;
  };
  station.write("FBB/SYSTEM/LOG/FBBLOG.REP", "report\r\n");
  station.write("FBB/SYSTEM/LOG/notes.longext", "no DOS name: not copied");
  station.write("FBB/STATS/STATUS.BAT", "@ECHO OFF\r\nCOPY FBBLOG.REP LOG.T\r\nECHO x > OLD.A\r\nREM 07\r\n");
  station.write("FBB/STATS/STATUS.2SA", "EA4ABC\r\n");
  station.write("FBB/STATS/LOG.WRI", "last period");
  station.write("FBB/STATS/FBBLOG.001", "last copy");
  station.write("FBB/MAIL.IN", "stale");
  run({"CD C:\\FBB", "CD C:\\FBB\\STATS", "DEL LOG.WRI", "DEL FBBLOG.*", "COPY C:\\FBB\\SYSTEM\\LOG\\*.* C:\\FBB\\STATS",
       "STATUS.BAT", "DEL *.A", "DEL *.B", "DEL *.C", "DEL *.D", "DEL *.E", "DEL *.@"});
  EXPECT_EQ(state, "C;C=FBB\\STATS");
  EXPECT_EQ(station.list("FBB/STATS"), (std::vector<std::string>{"STATUS.2SA", "STATUS.BAT", "fbblog.rep", "log.t"}));

  // The program writes its message files; then the join, and the end.
  station.write("FBB/STATS/EA4ABC.PMI", "SP EA4ABC  \r\n/EX\r\n");
  station.write("FBB/STATS/EB1ZZZ.PMI", "SP EB1ZZZ  \r\n/EX\r\n");
  run({"COPY *.PMI MAIL.IN", "REN LOG.T LOG.WRI", "COPY *.IN C:\\FBB", "DEL FBBLOG.*", "DEL *.PMI", "DEL *.IN"});
  EXPECT_EQ(station.list("FBB/STATS"), (std::vector<std::string>{"STATUS.2SA", "STATUS.BAT", "log.wri"}));
  EXPECT_EQ(station.list("FBB"), (std::vector<std::string>{"MAIL.IN", "STATS", "SYSTEM"}));
  EXPECT_EQ(station.read("FBB/MAIL.IN"), "SP EA4ABC  \r\n/EX\r\nSP EB1ZZZ  \r\n/EX\r\n");
  EXPECT_EQ(station.read("FBB/STATS/log.wri"), "report\r\n");
}

}  // namespace
}  // namespace corvelan::shell
