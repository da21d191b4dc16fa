// Every environment setting the three programs read, one row per setting
// and program that reads it: its default, the values it takes, and whether
// it is one our programs pass to each other (internal: no sysop sets it,
// and --help leaves it out). The programs read a setting's name and default
// from here; --help lists the rows of its program, and the manual pages and
// doc/running.md are held to the table by a test.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvelan::settings {

// The programs that read settings.
enum class Program { corvelan, command, logreport };

// The names the code reads. A name ending in "_" is a family: the name
// followed by a drive letter or a port.
inline constexpr std::string_view kDrive = "CORVELAN_DRIVE_";
inline constexpr std::string_view kComspec = "COMSPEC";
inline constexpr std::string_view kHandoffWait = "CORVELAN_HANDOFF_WAIT";
inline constexpr std::string_view kCommandTimeout = "CORVELAN_COMMAND_TIMEOUT";
inline constexpr std::string_view kBbsConfig = "FBBCONF";
inline constexpr std::string_view kTemporaryDirectory = "TMPDIR";
inline constexpr std::string_view kHostPath = "PATH";
inline constexpr std::string_view kDosState = "CORVELAN_DOS_STATE";
inline constexpr std::string_view kReportFd = "CORVELAN_DOS_REPORT_FD";
inline constexpr std::string_view kNoReplace = "CORVELAN_DOS_NO_REPLACE";
inline constexpr std::string_view kWriteThrough = "CORVELAN_DOS_WRITE_THROUGH";
inline constexpr std::string_view kDosPath = "CORVELAN_DOS_PATH";
inline constexpr std::string_view kDevice = "CORVELAN_DEVICE_";
inline constexpr std::string_view kDirectorySwitches = "DIRCMD";

// The values of a setting of whole seconds: from `least` to `most`, and
// `fallback` when it is unset or empty; `taken` says what the seconds are
// for in the notice on a bad value ("the hand-off waits").
struct Seconds {
  int least = 0;
  int most = 0;
  int fallback = 0;
  std::string_view taken = {};
};

// The hand-off's wait: its least is no wait at all, and its default covers
// the minute at which the BBS looks for its import file.
inline constexpr Seconds kHandoffWaitSeconds{.least = 0, .most = 999999, .fallback = 120,
                                             .taken = "the hand-off waits"};
// Each command line's time limit: its default is many times what STATUS.BAT
// takes to make the log report of a big station, and past it a monthly run
// is hung, not slow.
inline constexpr Seconds kCommandTimeoutSeconds{.least = 1, .most = 999999, .fallback = 900,
                                                .taken = "each command line may take"};

// The seconds the setting `name` of the environment holds, within `bounds`:
// unset or empty, the fallback; any other value is said in a notice on
// standard error and gives the fallback too.
int secondsOf(const std::vector<std::string>& environment, std::string_view name, const Seconds& bounds);

// The BBS's own configuration file when FBBCONF names none.
inline constexpr std::string_view kSystemBbsConfig = "/etc/ax25/fbb/fbb.conf";
// Where temporary files go when TMPDIR names no directory.
inline constexpr std::string_view kDefaultTemporaryDirectory = "/tmp";
// The run's interpreter when COMSPEC names none: on the current drive.
inline constexpr std::string_view kDefaultInterpreter = "\\COMMAND.COM";
// The interpreter's own COMSPEC when the host gives none and the file it
// was started from lies on no mapped drive.
inline constexpr std::string_view kDefaultOwnComspec = "C:\\COMMAND.COM";

struct Setting {
  std::string_view name = {};    // as above; a family is shown as name + `member`
  std::string_view member = {};  // "<L>", "<port>"; empty for a single setting
  Program program = Program::corvelan;
  std::string_view use = {};        // what it is for in that program, one line
  std::string_view whenUnset = {};  // the default, as the manual page says it
  std::string_view values = {};     // the values it takes; empty: any text
  bool internal = false;
};

// The table, in the order --help and the manual pages list the settings.
std::span<const Setting> environmentSettings();

// The row of `name` for `program`; a row of the table (a missing row is a
// fault of the caller, which names its settings from above).
const Setting& settingOf(std::string_view name, Program program);

// The lines --help shows for the settings `program` reads that are not
// internal, after an "Environment:" line.
std::string environmentHelp(Program program);

// "NAME" or "NAME<member>".
std::string shownName(const Setting& setting);

}  // namespace corvelan::settings
