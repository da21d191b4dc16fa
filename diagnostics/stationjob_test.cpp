// How the station's job is started: the command texts that run corvelan
// --once, and what this machine's systemctl and crontab are asked (here
// stand-ins found on the PATH; the files of /etc are read in memory).
#include "diagnostics/stationjob.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "testsupport/memory_filesystem.h"
#include "testsupport/temp_directory.h"

namespace corvelan {
namespace {

TEST(StationJob, WhetherTheJobRunsOnce) {
  struct Case {
    std::string command;
    bool runs, once;
  };
  const Case cases[] = {
      {"30 0 1 * * cd /c && corvelan --once", true, true},
      {"30 0 1 * * cd /c && corvelan --quiet --once >>log 2>&1", true, true},
      {"30 0 1 * * cd '/c' && CORVELAN_DRIVE_C='/c' /usr/bin/corvelan >>\"$HOME/corvelan.log\" 2>&1", true, false},
      {"30 0 1 * * corvelan; corvelan-logreport --once", true, false},
      {"30 0 1 * * corvelan-logreport --help", false, false},
      // The service's ExecStart as systemctl shows it, naming its settings
      // file too.
      {"{ path=/bin/sh ; argv[]=/bin/sh -c u=\"${CORVELAN_USER:?is not set in /etc/default/corvelan}\"; exec setpriv "
       "--reuid=\"$u\" --regid=\"$(id -g \"$u\")\" --init-groups -- /usr/bin/corvelan --once ; ignore_errors=no ; }",
       true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(runsCorvelan(c.command), c.runs) << c.command;
    EXPECT_EQ(runsCorvelanOnce(c.command), c.once) << c.command;
  }
  StationJob job;
  EXPECT_FALSE(jobRunsOnce(job));  // no job found
  job.cronLines = {cases[0].command};
  EXPECT_TRUE(jobRunsOnce(job));
  job.timerNextElapse = "Fri 2027-01-01 00:30:00 CET";
  EXPECT_FALSE(jobRunsOnce(job));  // the service without --once
  job.serviceRunsOnce = true;
  EXPECT_TRUE(jobRunsOnce(job));
  EXPECT_EQ(dayOfSystemdTime("Fri 2027-01-01 00:30:00 CET"), (logreport::Date{2027, 1, 1}));
  EXPECT_EQ(dayOfSystemdTime(""), std::nullopt);
  EXPECT_EQ(dayOfSystemdTime("n/a"), std::nullopt);
}

TEST(StationJob, AskedOfSystemdAndCron) {
  testsupport::TempDirectory tools;
  testsupport::MemoryFileSystem memory;
  const auto tool = [&](const std::string& name, const std::string& script) {
    testsupport::writeFile(tools.path(name), "#!/bin/sh\n" + script);
    ASSERT_EQ(::chmod(tools.path(name).c_str(), 0755), 0);
    memory.write(tools.path(name), "", true);  // what the PATH is searched in
  };
  tool("systemctl",
       "echo nothing on standard error >&2\n"
       "case \"$2\" in\n"
       "  corvelan.timer) echo 'NextElapseUSecRealtime=Fri 2027-01-01 00:30:00 CET' ;;\n"
       "  corvelan.service) echo 'ExecStart={ path=/bin/sh ; argv[]=/bin/sh -c exec /usr/bin/corvelan --once ; }' ;;\n"
       "esac\n");
  tool("crontab", "echo '# m h dom mon dow command'; echo '30 0 1 * * corvelan --once'; echo '@reboot other'\n");
  memory.write("/etc/cron.d/corvelan", "30 0 1 * * sysop corvelan\n");
  const std::vector<std::string> environment = {"PATH=/nowhere:" + tools.path()};
  StationJob job = thisMachinesJob(memory, environment);
  EXPECT_EQ(job.timerNextElapse, "Fri 2027-01-01 00:30:00 CET");
  EXPECT_EQ(job.timerNextDay, (logreport::Date{2027, 1, 1}));
  EXPECT_TRUE(job.serviceRunsOnce);
  EXPECT_EQ(job.cronLines, (std::vector<std::string>{"30 0 1 * * corvelan --once", "30 0 1 * * sysop corvelan"}));
  EXPECT_TRUE(job.today.has_value());
  EXPECT_FALSE(jobRunsOnce(job));  // the plain line of /etc/cron.d

  // A timer that will not elapse, and programs that fail: nothing found.
  tool("systemctl", "echo NextElapseUSecRealtime=\n");
  tool("crontab", "echo 'no crontab for sysop' >&2; exit 1\n");
  memory.removeFile("/etc/cron.d/corvelan");
  job = thisMachinesJob(memory, environment);
  EXPECT_EQ(job.timerNextElapse, "");
  EXPECT_FALSE(job.serviceRunsOnce);
  EXPECT_TRUE(job.cronLines.empty());
  // No such programs on the PATH: nothing is asked.
  job = thisMachinesJob(memory, {"PATH=/nowhere"});
  EXPECT_EQ(job.timerNextElapse, "");
  EXPECT_TRUE(job.cronLines.empty());
}

}  // namespace
}  // namespace corvelan
