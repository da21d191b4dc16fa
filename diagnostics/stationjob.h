// How the station's job is started, as far as this machine tells it: the
// next elapse of corvelan.timer and whether corvelan.service runs
// `corvelan --once` (asked of systemd), and the crontab lines that run
// corvelan (the user's own crontab, /etc/crontab, /etc/cron.d). --check
// names the title of the run at the timer's next elapse, and tells a
// report handed over already by whether a run started now would send it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/filesystem.h"
#include "logreport/calendar.h"

namespace corvelan {

struct StationJob {
  // The timer's next elapse as systemd tells it, "Fri 2027-01-01 00:30:00
  // CET", and its day; empty when there is no timer that will elapse.
  std::string timerNextElapse;
  std::optional<logreport::Date> timerNextDay;
  bool serviceRunsOnce = false;         // corvelan.service's ExecStart runs corvelan --once
  std::vector<std::string> cronLines;   // crontab lines that run corvelan, as written
  std::optional<logreport::Date> today; // the local day; empty: the clock's
};

// The local day by this machine's clock.
logreport::Date localToday();

// This machine's: systemctl and crontab as found on the environment's PATH
// (none found: nothing is asked), /etc/crontab and /etc/cron.d through `fs`.
StationJob thisMachinesJob(dos::FileSystem& fs, const std::vector<std::string>& environment);

// The day of a systemd time text ("Fri 2027-01-01 00:30:00 CET"); nothing
// when it holds none.
std::optional<logreport::Date> dayOfSystemdTime(std::string_view text);

// True when a command text (a crontab line, a unit's ExecStart) runs
// corvelan with --once among its arguments (a word ending in /corvelan
// counts as the program, so a file of that name in the text is passed over
// only for want of arguments).
bool runsCorvelanOnce(std::string_view command);
// True when it runs corvelan (the program, not corvelan-command or
// corvelan-logreport) at all.
bool runsCorvelan(std::string_view command);

// The job runs --once when it is started at all (the timer will elapse, or
// a crontab line runs corvelan) and every way it is started runs --once.
bool jobRunsOnce(const StationJob& job);

}  // namespace corvelan
