// corvelan-command run as the program runs it, on throwaway station trees.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/station.h"

namespace corvelan::shell {
namespace {

using testsupport::Station;
using Tree = std::map<std::string, std::string>;  // host path below C: -> bytes

constexpr int kReportFd = 9;

struct Ran {
  std::string output;
  std::string report;   // the final state written on the report descriptor
  std::string outcome;  // the outcome line after it
};

// Runs the interpreter with `arguments` in the host directory `cwd` below
// C:, with the report descriptor and `extra` environment strings.
Ran interpret(const Station& station, const std::vector<std::string>& arguments, const std::string& cwd = "FBB/STATS",
              const std::vector<std::string>& extra = {}) {
  const std::string program = std::filesystem::absolute(testsupport::buildDirectory() + "/corvelan-command").string();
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
    dup2(report[1], kReportFd);
    const int devnull = open("/dev/null", O_RDONLY);
    dup2(devnull, 0);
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

Ran runLine(const Station& station, const std::string& line, const std::string& cwd = "FBB/STATS",
            const std::vector<std::string>& extra = {}) {
  return interpret(station, {"/C " + line}, cwd, extra);
}

void plant(const Station& station, const Tree& tree) {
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
       {{"FBB/STATS/F.001", "3"}},
       ""},
      {{{"FBB/STATS/A.B", "1"}}, "DEL *.@", {{"FBB/STATS/A.B", "1"}}, "File not found\n"},
      {{}, "ERASE \\NOPE\\*.*", {}, "File not found\n"},
      // COPY into a directory, each file under its own name; an existing one replaced in place.
      {{{"FBB/SYSTEM/LOG/FBBLOG.001", "new 1"}, {"FBB/SYSTEM/LOG/FbbLog.Rep", "rep"}, {"FBB/STATS/FBBLOG.001", "old"}},
       "COPY C:\\FBB\\SYSTEM\\LOG\\*.* C:\\FBB\\STATS",
       {{"FBB/SYSTEM/LOG/FBBLOG.001", "new 1"},
        {"FBB/SYSTEM/LOG/FbbLog.Rep", "rep"},
        {"FBB/STATS/FBBLOG.001", "new 1"},
        {"FBB/STATS/fbblog.rep", "rep"}},
       ""},
      // COPY joining in name order, byte for byte; MAIL.IN is no source.
      {{{"FBB/STATS/EA4ABC.PMI", pmi2}, {"FBB/STATS/ea4abc-1.pmi", pmi1}, {"FBB/STATS/EB1ZZZ.PMI", pmi3}},
       "COPY *.PMI MAIL.IN",
       {{"FBB/STATS/EA4ABC.PMI", pmi2},
        {"FBB/STATS/ea4abc-1.pmi", pmi1},
        {"FBB/STATS/EB1ZZZ.PMI", pmi3},
        {"FBB/STATS/mail.in", pmi1 + pmi2 + pmi3}},
       ""},
      {{{"FBB/STATS/MAIL.IN", "old"}}, "COPY *.PMI MAIL.IN", {{"FBB/STATS/MAIL.IN", "old"}}, "File not found\n"},
      {{{"FBB/STATS/mail.in", "mail"}, {"FBB/MAIL.IN", "old"}},
       "COPY *.IN C:\\FBB",
       {{"FBB/STATS/mail.in", "mail"}, {"FBB/MAIL.IN", "mail"}},
       ""},
      {{{"FBB/STATS/MAIL.IN", "mail"}}, "COPY *.IN C:\\FBB\\", {{"FBB/STATS/MAIL.IN", "mail"}, {"FBB/mail.in", "mail"}},
       ""},
      {{{"FBB/STATS/A.TXT", "a"}, {"FBB/STATS/B.TXT", "b"}},
       "copy a.txt + b.txt c.txt",
       {{"FBB/STATS/A.TXT", "a"}, {"FBB/STATS/B.TXT", "b"}, {"FBB/STATS/c.txt", "ab"}},
       ""},
      {{{"FBB/STATS/A.TXT", "a\x1a" "z"}}, "COPY /B A.TXT NEW.TXT",
       {{"FBB/STATS/A.TXT", "a\x1a" "z"}, {"FBB/STATS/new.txt", "a\x1a" "z"}}, ""},
      {{{"FBB/STATS/A.TXT", "a"}}, "COPY A.TXT \\FBB\\SYSTEM\\*.BAK",
       {{"FBB/STATS/A.TXT", "a"}, {"FBB/SYSTEM/a.bak", "a"}}, ""},
      {{{"FBB/SYSTEM/X.TXT", "x"}}, "COPY \\FBB\\SYSTEM\\X.TXT",
       {{"FBB/SYSTEM/X.TXT", "x"}, {"FBB/STATS/x.txt", "x"}}, ""},
      // A destination that is also a source copies nothing.
      {{{"FBB/STATS/A.TXT", "a"}, {"FBB/STATS/B.TXT", "b"}},
       "COPY A.TXT+B.TXT A.TXT",
       {{"FBB/STATS/A.TXT", "a"}, {"FBB/STATS/B.TXT", "b"}},
       "Destination is also a source: nothing copied\n"},
      {{{"FBB/STATS/A.TXT", "a"}, {"FBB/STATS/ALL.TXT", "old"}},
       "COPY *.TXT ALL.TXT",
       {{"FBB/STATS/A.TXT", "a"}, {"FBB/STATS/ALL.TXT", "old"}},
       "Destination is also a source: nothing copied\n"},
      {{{"FBB/STATS/A.TXT", "a"}}, "COPY A.TXT a.txt", {{"FBB/STATS/A.TXT", "a"}}, "File cannot be copied onto itself\n"},
      {{}, "COPY NONE.TXT X.TXT", {}, "File not found - NONE.TXT\n"},
      {{{"FBB/STATS/A.TXT", "a"}}, "COPY A.TXT \\NOPE\\X", {{"FBB/STATS/A.TXT", "a"}}, "Path not found\n"},
      // REN: the new name in the same directory, lower case when new.
      {{{"FBB/STATS/LOG.T", "log"}}, "REN LOG.T LOG.WRI", {{"FBB/STATS/log.wri", "log"}}, ""},
      {{{"FBB/STATS/LOG.T", "log"}, {"FBB/STATS/LOG.WRI", "old"}},
       "RENAME LOG.T LOG.WRI",
       {{"FBB/STATS/LOG.T", "log"}, {"FBB/STATS/LOG.WRI", "old"}},
       "Duplicate file name - LOG.WRI\n"},
      {{}, "REN LOG.T LOG.WRI", {}, "File not found\n"},
      {{{"FBB/STATS/A.T", "a"}, {"FBB/STATS/B.T", "b"}}, "REN *.T *.OLD",
       {{"FBB/STATS/a.old", "a"}, {"FBB/STATS/b.old", "b"}}, ""},
      {{{"FBB/STATS/A.T", "a"}}, "REN A.T \\B.T", {{"FBB/STATS/A.T", "a"}}, "Invalid file name\n"},
      // REM, ECHO, "@", and what is no command.
      {{}, "REM DEL *.*", {}, ""},
      {{}, "@ECHO OFF", {}, ""},
      {{}, "ECHO Hola  EA4ABC", {}, "Hola  EA4ABC\n"},
      {{}, "ECHO", {}, "ECHO is on\n"},
      {{}, "ECHO.", {}, "\n"},
      {{}, "ECHO made>NOTE.TXT", {{"FBB/STATS/note.txt", "made\r\n"}}, ""},
      {{{"FBB/STATS/NOTE.TXT", "a\r\n"}}, "ECHO b >> NOTE.TXT", {{"FBB/STATS/NOTE.TXT", "a\r\nb \r\n"}}, ""},
      {{}, "ECHO x > NUL", {}, ""},
      {{}, "NOSUCH A B", {}, "Bad command or file name\n"},
      {{}, "", {}, ""},
  };
  for (const Case& c : cases) {
    Station station;
    plant(station, c.before);
    const Ran ran = runLine(station, c.line);
    std::string output;
    for (char ch : c.output) output += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    EXPECT_EQ(ran.output, output) << c.line;
    EXPECT_EQ(ran.report, c.state) << c.line;
    Tree after;
    for (const auto& [path, bytes] : station.snapshot()) after[path] = bytes;
    EXPECT_EQ(after, c.after) << c.line;
  }
}

TEST(Interpreter, TailAndState) {
  Station station;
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

// A program on the host PATH that shows what it was given.
void installShowProgram(const Station& station) {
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
  Station station;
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

TEST(Interpreter, BatchFilesRunLineByLineWithRedirection) {
  Station station;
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
  EXPECT_EQ(ran.output, "");
  EXPECT_EQ(ran.report, "C;C=FBB");
  EXPECT_EQ(station.read("FBB/STATS/log.t"), "log report\r\n");
  EXPECT_EQ(station.read("FBB/STATS/note.txt"), "made\r\n%1 more \r\n");
  const std::string args = station.read("FBB/STATS/args.txt");
  EXPECT_EQ(args.substr(0, args.find('\n')), "args: FBBLOG.*");

  // With ECHO on, each line is shown after the prompt; "@" lines are not.
  station.write("FBB/STATS/SHOW.BAT", "REM one\r\n@REM two\r\nCD \\FBB\r\nREM three\r\n");
  EXPECT_EQ(runLine(station, "show").output,
            "C:\\FBB\\STATS>REM one\r\nC:\\FBB\\STATS>CD \\FBB\r\nC:\\FBB>REM three\r\n");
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
      {"REN A.TXT B.TXT", "FAILED 75 Duplicate file name - B.TXT"},
      {"CD \\NOWHERE", "FAILED 76 Invalid directory - C:\\NOWHERE"},
      {"X:", "FAILED 68 Invalid drive specification"},
      {"NOSUCH", "FAILED 53 Bad command or file name - NOSUCH"},
      {"ECHO x > C:\\NODIR\\O.TXT", "FAILED 76 Path not found - C:\\NODIR\\O.TXT"},
      // In a batch file the first command that fails decides.
      {"TWO.BAT", "FAILED 53 File not found - C:\\FBB\\STATS\\*.@"},
  };
  for (const Case& c : cases) {
    Station station;
    station.write("FBB/STATS/A.TXT", "a");
    station.write("FBB/STATS/B.TXT", "b");
    station.makeDirectory("FBB/STATS/SUB/A.TXT");
    station.write("FBB/STATS/TWO.BAT", "@ECHO OFF\r\nDEL *.@\r\nCOPY NOSUCH.TXT X\r\nREM 07\r\n");
    EXPECT_EQ(runLine(station, c.line).outcome, c.outcome) << c.line;
  }
}

TEST(Interpreter, BatchNamedInABatchTakesItsPlaceCallReturns) {
  Station station;
  station.write("FBB/STATS/A.BAT", "@ECHO OFF\r\nECHO a1\r\nB\r\nECHO a2\r\n");
  station.write("FBB/STATS/B.BAT", "@ECHO OFF\r\nECHO b\r\n");
  station.write("FBB/STATS/C.BAT", "@ECHO OFF\r\nECHO c1\r\nCALL B.BAT\r\nECHO c2\r\n");
  station.write("FBB/STATS/LOOP.BAT", "@ECHO OFF\r\nCALL LOOP\r\n");
  EXPECT_EQ(runLine(station, "A").output, "a1\r\nb\r\n");
  EXPECT_EQ(runLine(station, "C").output, "c1\r\nb\r\nc2\r\n");
  const std::string loop = runLine(station, "LOOP").output;
  EXPECT_NE(loop.find("Batch files called too deeply\r\n"), std::string::npos);
}

// The command lines of a whole run, one after the other on one station,
// each interpreter started with the state the one before reported.
TEST(Interpreter, TheRunsCommandLines) {
  Station station;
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
