// corvelan-logreport as STATUS.BAT and cron run it: arguments, the
// configuration, what goes to standard output and to standard error, and
// the exit status.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "testsupport/temp_directory.h"

namespace {

namespace fs = std::filesystem;

// Runs the built program through the shell in a temporary directory that SetUp fills with one log
// and one configuration. run() leaves the two output streams in out_ and err_, so each call
// replaces what the one before it left.
class Program : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = directory_.path();
    const char* build = std::getenv("CORVELAN_BUILD_DIR");
    // A fatal failure in SetUp keeps the test body from running.
    ASSERT_NE(build, nullptr);
    // Absolute, because run() changes directory before it starts the program.
    program_ = fs::absolute(fs::path(build) / "corvelan-logreport").string();
    // One session on channel 02 from 10:00:00 to 10:00:04 with 137 bytes sent. The third line
    // lacks its date and time and is the damaged one.
    write("logs/fbblog26.48",
          "112910000002CA EA1BBS-0\r\n112910000002MF 101 V:EA1BBS [137]\r\n"
          "02P F:EA4BBS T:EA1ABC@ [144] S:Reporte\r\n112910000402XD\r\n");
    write("fbb.conf", "version = FBB7.0.11\ncallsign = EA4BBS.MAD.ESP.EU\nssid = 0\n");
  }
  void write(const std::string& name, const std::string& bytes) {
    fs::create_directories((dir_ / name).parent_path());
    // The stream is a temporary, closed at the end of the statement, so the bytes are in the file
    // before the program runs.
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }
  // Runs the program in the temporary directory; FBBCONF is cleared unless given.
  int run(const std::string& arguments, const std::string& environment = "FBBCONF=") {
    // `arguments` goes to the shell as it stands: a pattern needs its own quotes to reach the
    // program unexpanded.
    const std::string command = "cd '" + dir_.string() + "' && env " + environment + " '" + program_ + "' " +
                                arguments + " >out.txt 2>err.txt </dev/null";
    const int status = std::system(command.c_str());
    out_ = corvelan::testsupport::readFile((dir_ / "out.txt").string());
    err_ = corvelan::testsupport::readFile((dir_ / "err.txt").string());
    // -1 equals no exit status, so a program killed by a signal fails every comparison.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  corvelan::testsupport::TempDirectory directory_{"corvelan-logreport"};
  fs::path dir_;
  std::string program_, out_, err_;
};

TEST_F(Program, WritesLogTFromAPatternAndTellsTheSkippedLines) {
  // The capitals of the pattern match the lower-case file name, and -f alone extends the period to
  // the end of November.
  ASSERT_EQ(run("--config fbb.conf -f 2026-11-01 'logs/FBBLOG*.*'"), 0) << err_;
  EXPECT_NE(out_.find("\r\n=== Station . . . . . . :EA4BBS\r\n"), std::string::npos) << out_;
  // 137 bytes in 4 seconds are 34.25 per second, shown as 34.
  EXPECT_NE(out_.find("\r\n  EA1BBS           1         137           0           0         34\r\n"),
            std::string::npos)
      << out_;
  // Damaged lines are told on standard error but leave the exit status at 0.
  EXPECT_EQ(err_, "corvelan-logreport: 1 log file(s) read, 1 damaged line(s) skipped\n");
}

TEST_F(Program, OutputFileConfigFromTheEnvironmentAndCallsignOption) {
  ASSERT_EQ(run("-o LOG.T -f 2026-11-01 logs", "FBBCONF=fbb.conf"), 0) << err_;
  EXPECT_EQ(out_, "");
  const std::string logt = corvelan::testsupport::readFile((dir_ / "LOG.T").string());
  EXPECT_NE(logt.find(":EA4BBS\r\n"), std::string::npos);
  ASSERT_EQ(run("-c EB1XYZ -f 2026-11-01 logs"), 0) << err_;
  EXPECT_NE(out_.find(":EB1XYZ\r\n"), std::string::npos);
  // The callsign in the heading differs between the two runs, so the comparison starts at the log
  // section.
  EXPECT_EQ(out_.substr(out_.find("\r\n=== Log")), logt.substr(logt.find("\r\n=== Log")));
}

TEST_F(Program, HelpAndRefusals) {
  EXPECT_EQ(run("--help"), 0);
  // rfind from position 0 finds the text only at the very start of the output.
  EXPECT_EQ(out_.rfind("Usage: corvelan-logreport [OPTION]... LOG...\n", 0), 0u) << out_;
  EXPECT_EQ(run("--version"), 0);
  EXPECT_EQ(out_.rfind("corvelan-logreport ", 0), 0u) << out_;
  // A wrong command line exits with 2; the failures further down, met while doing the work, exit
  // with 1.
  EXPECT_EQ(run("--bogus logs"), 2);
  EXPECT_EQ(err_, "corvelan-logreport: unknown option '--bogus'\nTry 'corvelan-logreport --help'.\n");
  EXPECT_EQ(out_, "");
  EXPECT_EQ(run(""), 2);
  // Nothing to take the station callsign from.
  EXPECT_EQ(run("--config missing.conf logs"), 1);
  EXPECT_NE(err_.find("missing.conf: No such file or directory (give the station callsign with --callsign)"),
            std::string::npos)
      << err_;
  EXPECT_EQ(run("-c EA4BBS logs/fbblog26.49"), 1);
  EXPECT_EQ(run("-c EA4BBS 'logs/X*.*'"), 1);
  EXPECT_EQ(err_, "corvelan-logreport: logs/X*.*: no log file matches\n"
                  "corvelan-logreport: no log file found: nothing written\n");
  EXPECT_EQ(out_, "");
  // A wrong log argument is told before the configuration is looked at.
  EXPECT_EQ(run("--config missing.conf bogus"), 1);
  EXPECT_EQ(err_, "corvelan-logreport: bogus: no such log file\n");
  // A report that cannot be written to its file does not go to standard output instead.
  EXPECT_EQ(run("-c EA4BBS -o /nonexistent/LOG.T logs"), 1);
  EXPECT_EQ(out_, "");
  // A link at the report's name is not written through.
  fs::create_symlink(dir_ / "private.txt", dir_ / "LOG.T");
  // The link's target does not exist, so writing through the link would create it; its absence
  // afterwards shows that nothing was written there.
  EXPECT_EQ(run("-c EA4BBS -o LOG.T logs"), 1);
  EXPECT_NE(err_.find("LOG.T: a symbolic link, not written through"), std::string::npos) << err_;
  EXPECT_FALSE(fs::exists(dir_ / "private.txt"));
}

}  // namespace
