#include "diagnostics/check.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <ctime>

#include "base/environmentsettings.h"
#include "base/failure.h"
#include "base/notice.h"
#include "base/text.h"
#include "base/configtext.h"
#include "dos/hosterrors.h"
#include "dos/hostnames.h"
#include "dos/names.h"
#include "dos/hostusers.h"
#include "dos/uniquefd.h"
#include "diagnostics/bbsfiles.h"
#include "diagnostics/handoffrecord.h"
#include "diagnostics/scratch.h"
#include "diagnostics/startup.h"
#include "diagnostics/stationjob.h"
#include "diagnostics/upgrade.h"
#include "shell/builtins.h"
#include "safeguards/leftovers.h"
#include "logreport/calendar.h"
#include "logreport/config.h"
#include "logreport/options.h"
#include "logreport/titlefiles.h"
#include "safeguards/handoffs.h"
#include "safeguards/handover.h"
#include "safeguards/once.h"
#include "safeguards/safeguards.h"
#include "safeguards/stationstate.h"
#include "shell/commandline.h"
#include "shell/interpretername.h"
#include "shell/expansion.h"
#include "shell/devices.h"
#include "shell/interpreter.h"

namespace corvelan {

namespace {

constexpr std::string_view kStats = "C:\\FBB\\STATS";
constexpr std::string_view kLogFolder = "C:\\FBB\\SYSTEM\\LOG";
// What cron gives a job when the crontab sets no PATH.
constexpr std::array<std::string_view, 2> kCronPath = {"/usr/bin", "/bin"};

void add(Findings& out, Level level, std::string text) { out.push_back(Finding{level, std::move(text)}); }

bool hasProblem(const Findings& findings, std::size_t from) {
  for (std::size_t i = from; i < findings.size(); ++i) {
    if (findings[i].level == Level::problem) return true;
  }
  return false;
}

// STATUS.BAT or STATUS.2SA when the run cannot open it: why, and the
// failure the run stops with.
std::string unopenable(const std::string& what, const StationFile& file) {
  const RunFailure stop{FailureKind::numbered,
                        dos::failureForHostError(dos::HostOperation::openForReading, file.error)};
  const std::string stops = "the run stops with \"" + std::string(failureText(stop)) + "\"";
  if (file.error == ENOENT) return what + " (" + file.dosName + ") is missing: " + stops;
  return what + " (" + file.dosName + ") cannot be read: " + dos::hostErrorText(file.error) + "; " + stops;
}

// The host directory of a DOS directory name, "" when it is missing.
std::string directoryOf(dos::FileSystem& fs, const dos::Drives& drives, std::string_view name) {
  dos::QualifiedName q;
  dos::HostName host;
  if (dos::qualifyNameOrRefuse(std::string(name) + "\\", drives, q) != 0 ||
      dos::resolveHostName(fs, drives, q, host) < 0 || !host.exists || host.type != dos::HostEntry::Type::directory) {
    return std::string();
  }
  return host.path;
}

std::string realPath(dos::FileSystem& fs, const std::string& path) {
  std::string resolved;
  return fs.resolvePath(path, resolved) == 0 ? resolved : std::string();
}

// The file's directory resolved, joined with its last name: where a file
// is, whether or not it exists yet.
std::string realFilePath(dos::FileSystem& fs, const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return std::string();
  const std::string directory = realPath(fs, slash == 0 ? "/" : path.substr(0, slash));
  if (directory.empty()) return std::string();
  return (directory == "/" ? "" : directory) + "/" + path.substr(slash + 1);
}

void checkStatsDirectory(dos::FileSystem& fs, const dos::Drives& drives, Findings& out) {
  const std::string stats = directoryOf(fs, drives, kStats);
  if (stats.empty()) {
    add(out, Level::problem,
        std::string(kStats) + " is missing: the run works there; corvelan --setup makes the station, or: mkdir -p " +
            shellQuoted(drives.root('C') + "/FBB/STATS"));
    return;
  }
  add(out, Level::ok, std::string(kStats) + " is " + stats);
}

// The command that makes C:\FBB\SYSTEM\LOG lead to `target`, whatever
// stands at its place now.
std::string logLinkCommand(dos::FileSystem& fs, const dos::Drives& drives, const std::string& target) {
  std::string link = hostPathOf(fs, drives, kLogFolder);
  if (link.empty()) link = drives.root('C') + "/FBB/SYSTEM/LOG";
  // A directory at that place would receive the link inside it.
  if (fs.isSymbolicLink(link) == 0) {
    return "mv " + shellQuoted(link) + " " + shellQuoted(link + ".old") + " && ln -s " + shellQuoted(target) + " " +
           shellQuoted(link);
  }
  return "mkdir -p " + shellQuoted(link.substr(0, link.rfind('/'))) + " && ln -sfn " + shellQuoted(target) + " " +
         shellQuoted(link);
}

// The BBS's log folder as fbb.conf names it, or the one of Debian's package.
std::string bbsLogFolder(const std::string& dataDirectory) {
  return (dataDirectory.empty() ? std::string("/var/lib/ax25/fbb") : dataDirectory) + "/log";
}

// The names of the subdirectories of a host directory, at most a few.
std::vector<std::string> subdirectories(dos::FileSystem& fs, const std::string& path) {
  struct Names : dos::EntryVisitor {
    bool wants(std::string_view) override { return true; }
    void visit(const dos::HostEntry& e) override {
      if (e.type == dos::HostEntry::Type::directory && names.size() < 6) names.push_back(e.name);
    }
    std::vector<std::string> names;
  } names;
  (void)fs.visitDirectory(path, names);  // one that cannot be listed has none to name
  std::sort(names.names.begin(), names.names.end());
  return names.names;
}

void checkLogFolder(dos::FileSystem& fs, const dos::Drives& drives, const std::string& dataDirectory, Findings& out) {
  const std::string folder = directoryOf(fs, drives, kLogFolder);
  if (folder.empty()) {
    // A data folder given relative to where the BBS starts names no folder
    // a link could lead to: that is said with fbb.conf.
    const bool relative = !dataDirectory.empty() && dataDirectory.front() != '/';
    add(out, Level::problem,
        std::string(kLogFolder) + " is missing or no directory: the run copies the BBS's logs from there; " +
            (relative ? std::string("make it a link to the BBS's log folder once fbb.conf's \"data =\" names it "
                                    "by its absolute path")
                      : logLinkCommand(fs, drives, bbsLogFolder(dataDirectory))));
    return;
  }
  std::vector<dos::FoundFile> files;
  dos::QualifiedName pattern;
  if (dos::qualifyNameOrRefuse(std::string(kLogFolder) + "\\*.*", drives, pattern) != 0) return;
  if (const int r = dos::findFiles(fs, drives, pattern, files); r < 0) {
    add(out, Level::problem, std::string(kLogFolder) + " (" + folder + ") cannot be read: " + std::strerror(-r));
    return;
  }
  const std::string real = realPath(fs, folder);
  const std::string where = std::string(kLogFolder) + " (" + folder + (real != folder ? " -> " + real : "") + ")";
  std::size_t logs = 0, unreadable = 0;
  for (const dos::FoundFile& f : files) {
    if (f.dosName.rfind("FBBLOG", 0) == 0) ++logs;
    if (!dos::UniqueFd(fs, fs.openForReading(f.hostPath))) ++unreadable;
  }
  const std::vector<std::string> folders = logs == 0 ? subdirectories(fs, folder) : std::vector<std::string>();
  const bool dataFolder = std::any_of(folders.begin(), folders.end(), [](const std::string& n) {
    return n == "log" || n == "mail" || n == "LOG" || n == "MAIL";
  });
  if (dataFolder) {
    // The whole data folder linked: stage 1 would copy every file of it.
    std::string names;
    for (const std::string& n : folders) names += (names.empty() ? "" : ", ") + n;
    add(out, Level::problem,
        where + " holds no BBS log but the folders " + names + ": it is the BBS's data folder, whose files the run "
                "would copy into C:\\FBB\\STATS; lead it to the log folder inside: " +
            logLinkCommand(fs, drives, (real.empty() ? folder : real) + "/log"));
  } else if (files.empty()) {
    add(out, Level::problem, where + " holds no file: the run has no log to make LOG.T from");
  } else if (unreadable > 0) {
    add(out, Level::problem,
        where + ": " + std::to_string(unreadable) + " of its " + std::to_string(files.size()) +
            " files cannot be read by this user");
  } else if (logs == 0) {
    add(out, Level::warning, where + " holds " + std::to_string(files.size()) + " file(s) but no FBBLOG* log");
  } else {
    add(out, Level::ok, where + " holds " + std::to_string(logs) + " log file(s)");
  }
}

void checkWritable(dos::FileSystem& fs, const dos::Drives& drives, std::string_view name, std::string_view why,
                   Findings& out) {
  const std::string directory = directoryOf(fs, drives, name);
  if (directory.empty()) return;  // said already, or below
  if (const int r = fs.checkWritable(directory); r < 0) {
    add(out, Level::problem,
        std::string(name) + " (" + directory + ") is not writable by this user (" + std::strerror(-r) + "): " +
            std::string(why));
  } else {
    add(out, Level::ok, std::string(name) + " is writable by this user");
  }
}

// A batch line with %COMSPEC% replaced by `comspec`, any case; a line that
// expands anything else is left out (empty), as its words depend on the
// run's environment.
std::string withComspec(std::string_view body, std::string_view comspec) {
  std::string out;
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body[i] != '%') {
      out += body[i];
    } else if (body.size() - i >= 9 && shell::sameWord(body.substr(i, 9), "%COMSPEC%")) {
      out += comspec;
      i += 8;
    } else {
      return std::string();
    }
  }
  return out;
}

// Every program a STATUS.BAT line names, looked up as the interpreter
// would, in C:\FBB\STATS and then on this environment's PATH.
void checkBatchPrograms(dos::FileSystem& fs, dos::Drives drives, std::vector<std::string> environment,
                        const BatchFile& batch, Findings& out) {
  // The interpreter the run starts from C:\COMMAND.COM names itself so in
  // COMSPEC when the environment gives none.
  shell::giveComspec(environment, shell::kDefaultComspec);
  std::string comspec;
  shell::environmentValue(environment, "COMSPEC", comspec);
  shell::Interpreter interpreter(fs, drives, environment);
  for (std::size_t i = 0; i < batch.lines.size(); ++i) {
    const std::string& line = batch.lines[i];
    if (line.find('\n') != std::string::npos) return;  // lines run together: said already
    const std::string expanded = withComspec(trimmedLine(line), comspec);
    const std::string_view body = expanded;
    if (body.empty() || body.front() == ':') continue;
    const shell::CommandLine command = shell::parseCommandLine(body);
    if (command.word.empty() || shell::isInternalCommand(command.word)) continue;
    const std::string where = "STATUS.BAT line " + std::to_string(i + 1) + " runs " + printable(command.word);
    std::string hostPath;
    bool isBatch = false;
    bool onHostPath = false;
    if (!interpreter.locateProgram(command.word, hostPath, isBatch, onHostPath)) {
      add(out, Level::problem,
          where + ", which the interpreter does not find (.COM, .EXE, .BAT in C:\\FBB\\STATS and on the DOS PATH, then "
                  "the host PATH): it would write \"Bad command or file name\" instead");
      continue;
    }
    // Found in a DOS directory (C:\FBB\STATS, the DOS PATH, or named with a
    // path), it is found whatever the host PATH holds; else cron's own PATH
    // must hold its directory.
    const std::size_t slash = hostPath.rfind('/');
    const std::string directory = slash == std::string::npos ? std::string() : hostPath.substr(0, slash);
    bool cronFinds = !onHostPath;
    for (std::string_view d : kCronPath) cronFinds = cronFinds || directory == d;
    if (!cronFinds) {
      add(out, Level::warning,
          where + ": found as " + hostPath + " on this PATH; cron's default PATH (/usr/bin:/bin) does not find it: "
                                             "set PATH in the crontab or name the program with its full path");
    } else {
      add(out, Level::ok, where + ": " + hostPath);
    }
  }
}

// A batch line longer than DOS reads: this interpreter runs it whole, a
// DOS station would run its first 127 characters only.
constexpr std::size_t kDosBatchLine = 127;

void checkLongBatchLines(const BatchFile& batch, Findings& out) {
  for (std::size_t i = 0; i < batch.lines.size(); ++i) {
    const std::string& line = batch.lines[i];
    if (line.find('\n') != std::string::npos) return;  // lines run together: said already
    if (line.size() <= kDosBatchLine) continue;
    add(out, Level::warning,
        "STATUS.BAT line " + std::to_string(i + 1) + " has " + std::to_string(line.size()) +
            " characters: it runs whole here, but DOS would cut it after " + std::to_string(kDosBatchLine));
  }
}

// A partner named like a DOS device (COM1, PRN, ...): its message file
// COM1.PMI stays a file for the run, which names it only through *.PMI,
// but a batch line or a DOS station that names it reaches the device.
void checkPartnerDeviceNames(const PartnerList& list, Findings& out) {
  for (const PartnerLine& p : list.lines) {
    if (!list.isPartner(p)) continue;
    const std::string_view name = trimmedLine(p.text);
    const std::string file = std::string(name.substr(0, name.find(' '))) + ".PMI";
    const std::string device = shell::deviceOf(file);
    if (device.empty()) continue;
    add(out, Level::warning,
        "STATUS.2SA line " + std::to_string(p.lineNumber) + ": partner " + quoted(p.text) +
            " is named like the DOS device " + device + ": its message file " + file +
            " stays a file in the run, but a command line that names it reaches the device");
  }
}

// The DOS programs the interpreter now has built in: a STATUS.BAT line that
// names one ran the host program of that name before (GNU find, sort),
// and DEL *.* now asks, which under cron deletes nothing.
void checkDosProgramNames(const BatchFile& batch, Findings& out) {
  constexpr std::array<std::string_view, 7> kDosPrograms = {"FIND", "SORT", "MORE", "MOVE", "XCOPY", "DELTREE", "CHOICE"};
  for (std::size_t i = 0; i < batch.lines.size(); ++i) {
    const std::string_view body = trimmedLine(batch.lines[i]);
    if (body.empty() || body.front() == ':') continue;
    const std::string where = "STATUS.BAT line " + std::to_string(i + 1);
    for (const std::string& segment : shell::splitPipeline(body)) {
      const shell::CommandLine command = shell::parseCommandLine(segment);
      if (shell::sameWord(command.word, "REM")) break;
      for (std::string_view name : kDosPrograms) {
        if (!shell::sameWord(command.word, name)) continue;
        const std::string host = lowerCased(name);
        add(out, Level::warning,
            where + " runs " + printable(command.word) + ": since this release it is the DOS program " +
                std::string(name) + " built into corvelan-command, no longer the host's " + host +
                "; to keep the host program, name it with its full path (/usr/bin/" + host + ")");
      }
      const bool del = shell::sameWord(command.word, "DEL") || shell::sameWord(command.word, "ERASE");
      if (del && command.arguments.size() == 1) {
        const std::string& a = command.arguments[0];
        const std::size_t last = a.find_last_of("\\/:");
        const std::string_view pattern = std::string_view(a).substr(last == std::string::npos ? 0 : last + 1);
        if (pattern == "*.*" || pattern == "????????.???") {
          add(out, Level::warning,
              where + " runs " + printable(std::string(trimmedLine(segment))) +
                  ", which now asks \"Are you sure (Y/N)?\" and deletes nothing when no answer comes, as under "
                  "cron or systemd: name what it deletes (DEL *.TMP) or give the answer (ECHO Y | DEL *.*)");
        }
      }
    }
  }
}

// The reports earlier runs left, kept aside: none is ever sent by a run.
void checkKeptReports(dos::FileSystem& fs, const dos::Drives& drives, Findings& out) {
  const std::string stats = directoryOf(fs, drives, kStats);
  if (stats.empty()) return;
  const std::string bbs = directoryOf(fs, drives, "C:\\FBB");
  // As a run tells them: the newest, and the rest counted.
  const std::vector<KeptReport> reports = keptReports(fs, stats, bbs);
  const std::size_t first = reports.size() > kKeptReportsTold ? reports.size() - kKeptReportsTold : 0;
  if (first > 0) add(out, Level::warning, olderKeptReports(reports, first, stats));
  const bool anyWhole = std::any_of(reports.begin() + static_cast<long>(first), reports.end(),
                                    [](const KeptReport& r) { return r.mailIn.empty() && !r.complete.empty(); });
  const std::int64_t partners = anyWhole ? partnersToday(fs, drives) : -1;
  for (std::size_t i = first; i < reports.size(); ++i) add(out, Level::warning, keptReportAdvice(reports[i], bbs, partners));
  // Leftovers that cannot be moved aside stop the run before stage 1.
  for (const std::string& folder : {station::stateDirectory(stats), station::keptDirectory(stats)}) {
    dos::EntryStatus status;
    if (fs.entryStatus(folder, status) < 0) break;
    const int writable = status.type == dos::HostEntry::Type::directory ? fs.checkWritable(folder) : -ENOTDIR;
    if (writable < 0) {
      add(out, Level::problem,
          folder + " is " + (writable == -ENOTDIR ? std::string("no directory") : "not writable by this user") +
              ": the message and import files an earlier run leaves cannot be kept aside there, and the run that "
              "finds them stops before stage 1");
      break;
    }
  }
}

// A hand-off a stopped run left open: how the next run will decide it.
void checkOpenHandOff(dos::FileSystem& fs, const dos::Drives& drives, Findings& out) {
  const std::string stats = directoryOf(fs, drives, kStats);
  if (stats.empty()) return;
  const std::string bbs = directoryOf(fs, drives, "C:\\FBB");
  const std::optional<HandOff> open = lastRecordLine(fs, stats);
  if (bbs.empty() || !open || open->state != HandOffState::aboutTo) return;
  const std::optional<HandOff> last = witnessIn(*open, bbs);
  const std::string mapped = hostPathOf(fs, drives, "C:\\FBB\\MAIL.IN");
  const std::string mailIn = mapped.empty() ? bbs + "/mail.in" : mapped;
  WitnessLook look;
  if (const int r = lookAtHandOff(fs, *last, mailIn, std::nullopt, look); r < 0) {
    add(out, Level::problem,
        "the hand-off of report " + last->title + " that a run began at " + last->when + " was stopped before its "
        "outcome was recorded, and its witness " + last->witness + " cannot be looked at (" + dos::hostErrorText(-r) +
        "): the next run stops before it changes anything");
    return;
  }
  add(out, Level::warning, openHandOffForecast(*last, look));
}

// True for a CD argument that names the stats directory from the root.
bool namesStats(std::string argument) {
  for (char& c : argument) c = upperCase(c);
  while (argument.size() > 1 && argument.back() == '\\') argument.pop_back();
  return argument == "C:\\FBB\\STATS" || argument == "\\FBB\\STATS";
}

// A STATUS.BAT that leaves another directory or drive current: the run
// stops before DEL *.A, where it would have deleted there.
void checkBatchDirectory(const BatchFile& batch, Findings& out) {
  std::size_t leftAt = 0;
  std::string leftBy;
  for (std::size_t i = 0; i < batch.lines.size(); ++i) {
    const std::string_view body = trimmedLine(batch.lines[i]);
    if (body.empty() || body.front() == ':') continue;
    const shell::CommandLine command = shell::parseCommandLine(body);
    const std::string& word = command.word;
    const bool cd = shell::sameWord(word, "CD") || shell::sameWord(word, "CHDIR");
    if (cd && command.arguments.size() == 1) {
      const std::string& a = command.arguments[0];
      const bool otherDrive = a.size() >= 2 && a[1] == ':' && upperCase(a[0]) != 'C';
      if (otherDrive) continue;  // the directory of another drive, which is not current
      if (namesStats(a)) {
        leftAt = 0;
      } else {
        leftAt = i + 1;
        leftBy = std::string(body);
      }
    } else if (word.size() == 2 && word[1] == ':') {
      if (upperCase(word[0]) == 'C') continue;
      leftAt = i + 1;
      leftBy = std::string(body);
    }
  }
  if (leftAt == 0) return;
  add(out, Level::problem,
      "STATUS.BAT line " + std::to_string(leftAt) + " " + quoted(leftBy) +
          " leaves another directory or drive current, and nothing after it returns to C:\\FBB\\STATS: the run "
          "stops with \"Path not found\" at 0001:0017 before DEL *.A, so that it deletes nothing there; end STATUS.BAT "
          "with CD C:\\FBB\\STATS (and C: after a drive change)");
}

// Whether the user `uid` (in `groups`) has the access `bits` (of rwx as
// 4, 2, 1) to an entry of this status.
bool userMay(const dos::EntryStatus& status, std::uint32_t uid, const std::vector<std::uint32_t>& groups,
             std::uint32_t bits) {
  if (uid == 0) return true;
  if (status.owner == uid) return ((status.mode >> 6) & bits) == bits;
  if (std::find(groups.begin(), groups.end(), status.group) != groups.end()) return ((status.mode >> 3) & bits) == bits;
  return (status.mode & bits) == bits;
}

// Whether the BBS's user (the owner of its data folder) can take what the
// run hands over: reach C:\FBB, make its lock and delete mail.in there, and
// read mail.in, which is readable by C:\FBB's owner and group.
void checkBbsAccess(dos::FileSystem& fs, const dos::Drives& drives, const std::string& dataDirectory, Findings& out) {
  dos::EntryStatus data;
  const std::string bbsDirectory = directoryOf(fs, drives, "C:\\FBB");
  if (bbsDirectory.empty() || fs.entryStatus(dataDirectory, data) != 0) return;
  const dos::HostUser bbsUser = dos::hostUser(data.owner);
  const std::string& user = bbsUser.name;
  const std::uint32_t primary = bbsUser.known ? bbsUser.primaryGroup : data.group;
  const std::vector<std::uint32_t>& groups = bbsUser.groups;
  if (data.owner == 0) {
    add(out, Level::ok, "the BBS runs as root (the owner of " + dataDirectory + "): it can take C:\\FBB\\MAIL.IN");
    return;
  }
  const std::string real = realPath(fs, bbsDirectory);
  std::string blocked;
  for (std::size_t slash = real.find('/', 1); blocked.empty(); slash = real.find('/', slash + 1)) {
    const std::string above = slash == std::string::npos ? real : real.substr(0, slash);
    dos::EntryStatus status;
    if (fs.entryStatus(above, status) != 0) break;
    const bool last = slash == std::string::npos;
    if (!userMay(status, data.owner, groups, last ? 3 : 1)) blocked = above;
    if (last) break;
  }
  dos::EntryStatus fbb;
  if (fs.entryStatus(bbsDirectory, fbb) != 0) return;  // nothing known to tell
  const bool reads = fbb.owner == data.owner ||
                     std::find(groups.begin(), groups.end(), fbb.group) != groups.end();
  const std::string fix = "chgrp " + dos::groupName(primary) + " " + shellQuoted(bbsDirectory) + " && chmod 2775 " +
                          shellQuoted(bbsDirectory);
  if (!blocked.empty()) {
    add(out, Level::problem,
        "the BBS runs as " + user + " (the owner of " + dataDirectory + "), who may not " +
            (blocked == real ? "make its lock and delete mail.in in C:\\FBB (" + real + ")" : "pass " + blocked) +
            ": it never takes the report; " + (blocked == real ? fix : "chmod o+x " + shellQuoted(blocked)));
  } else if (!reads) {
    add(out, Level::problem,
        "the BBS runs as " + user + " (the owner of " + dataDirectory + "), who is neither the owner of C:\\FBB (" +
            real + ") nor in its group " + dos::groupName(fbb.group) + ", whom the run's mail.in is readable by: " + fix);
  } else {
    add(out, Level::ok, "the BBS runs as " + user + " and can take C:\\FBB\\MAIL.IN (" + real + ")");
  }
}

// The STATUS.BAT line that runs corvelan-logreport, with its options.
struct LogReportCall {
  std::int64_t line = 0;  // 0: none
  logreport::Options options;
};

LogReportCall findLogReportCall(const BatchFile& batch) {
  LogReportCall call;
  for (std::size_t i = 0; i < batch.lines.size(); ++i) {
    const std::string_view body = trimmedLine(batch.lines[i]);
    if (body.empty() || body.find('\n') != std::string_view::npos) continue;
    const shell::CommandLine command = shell::parseCommandLine(body);
    std::string_view word = command.word;
    if (const std::size_t slash = word.find_last_of("/\\"); slash != std::string_view::npos) word.remove_prefix(slash + 1);
    if (!shell::sameWord(word, "corvelan-logreport")) continue;
    call.line = static_cast<std::int64_t>(i + 1);
    call.options = logreport::parseOptions(command.programArguments).options;
    return call;
  }
  return call;
}

void checkBbsConfig(dos::FileSystem& fs, const dos::Drives& drives, const std::string& configPath,
                    const LogReportCall& logReport, Findings& out) {
  const bool systemFile = configPath == kSystemBbsConfig;
  const BbsFile conf = readBbsFile(fs, configPath);
  if (!conf.present) {
    const bool needed = logReport.line != 0 && logReport.options.callsign.empty();
    if (systemFile && conf.error == ENOENT && !needed) {
      add(out, Level::ok, "no fbb.conf named (--config FILE or FBBCONF) and none at " + configPath +
                              ": the BBS's import path is not checked");
    } else {
      add(out, Level::problem,
          configPath + " " + conf.why +
              (needed ? "; STATUS.BAT line " + std::to_string(logReport.line) +
                            " runs corvelan-logreport without --callsign, which takes the station's callsign from "
                            "there, so LOG.T is not made"
                      : std::string()));
    }
    return;
  }
  const std::string& text = conf.text;
  const BbsConfig config = parseBbsConfig(text);
  if (systemFile) add(out, Level::ok, "the BBS's configuration is " + configPath + " (no --config, no FBBCONF)");
  if (logReport.line != 0 && logReport.options.callsign.empty() && logreport::stationFromConfig(text).empty()) {
    add(out, Level::problem,
        configPath + " has no \"callsign =\" line, and STATUS.BAT line " + std::to_string(logReport.line) +
            " runs corvelan-logreport without --callsign, which takes it from there: LOG.T is not made (stage 1); "
            "add the line, e.g. callsign = EA4BBS.MAD.ESP.EU");
  }

  // Where C:\FBB\MAIL.IN is, or will be once C:\FBB is made: never an
  // empty path in the advice.
  std::string mailIn = hostPathOf(fs, drives, "C:\\FBB\\MAIL.IN");
  if (mailIn.empty()) mailIn = drives.root('C') + "/FBB/mail.in";
  const std::string mailReal = mailIn.empty() ? std::string() : realFilePath(fs, mailIn);
  if (config.importPath.empty()) {
    add(out, Level::problem, configPath + " has no \"import =\" line: the BBS looks for its compiled-in "
                                          "/var/ax25/fbb/mail/mail.in; set the line  import = " + mailIn);
  } else if (mailReal.empty() || realFilePath(fs, config.importPath) != mailReal) {
    add(out, Level::problem,
        configPath + ": import = " + config.importPath + ", but the run hands its messages to C:\\FBB\\MAIL.IN (" +
            mailIn + "): the BBS would never see them; set the line  import = " + mailIn + "  and restart the BBS");
  } else {
    add(out, Level::ok, configPath + ": import = " + config.importPath + " is C:\\FBB\\MAIL.IN");
  }

  const std::string logFolder = directoryOf(fs, drives, kLogFolder);
  if (config.dataDirectory.empty()) {
    add(out, Level::warning, configPath + " has no \"data =\" line: where the BBS keeps its logs is not checked");
  } else if (config.dataDirectory.front() != '/') {
    add(out, Level::problem,
        configPath + ": \"data = " + config.dataDirectory + "\" is no absolute path, and the BBS takes it from the "
            "directory it is started in, which --check cannot know: set the folder's absolute path there");
  } else {
    const std::string bbsLog = realPath(fs, config.dataDirectory + "/log");
    if (bbsLog.empty() || logFolder.empty() || realPath(fs, logFolder) != bbsLog) {
      add(out, Level::problem,
          configPath + ": the BBS keeps its logs in " + config.dataDirectory + "/log, but C:\\FBB\\SYSTEM\\LOG leads to " +
              (logFolder.empty() ? std::string("nothing") : realPath(fs, logFolder)) + ": " +
              logLinkCommand(fs, drives, config.dataDirectory + "/log"));
    } else {
      add(out, Level::ok, configPath + ": the BBS's log folder " + bbsLog + " is C:\\FBB\\SYSTEM\\LOG");
    }
    checkBbsAccess(fs, drives, config.dataDirectory, out);
    std::size_t length = config.dataDirectory.size();
    while (length > 1 && config.dataDirectory[length - 1] == '/') --length;
    if (length > kLongestBbsDataPath) {
      add(out, Level::warning,
          configPath + ": \"data = " + config.dataDirectory + "\" names a folder path of " + std::to_string(length) +
              " characters: xfbbd 7.0.11 stops at its start with \"*** buffer overflow detected ***\" when that "
              "path (without a closing /) is longer than " + std::to_string(kLongestBbsDataPath) +
              "; give the data folder a shorter path (a link to it will do) and set that path there");
    }
  }
}

// Whether each partner's report leaves the station: the BBS routes a
// private message to it by the F line of a forward.sys block, and queues
// it for that block's BBS only when the BBS has a numbered row in bbs.sys
// (without one it mails its sysop a "PING-PONG" and the message stays).
void checkPartnerRoutes(dos::FileSystem& fs, const std::string& configPath, const PartnerList& list, Findings& out) {
  if (!list.file.present) return;
  const BbsRouting routing = readBbsRouting(fs, configPath);
  if (!routing.conf.present) return;  // said with fbb.conf
  if (!routing.forward.present) {
    add(out, Level::problem,
        routing.forwardFile + " (forward.sys of " + configPath + ") cannot be read: the BBS routes no private message "
        "to any partner, and no report leaves the station");
    return;
  }
  std::size_t partners = 0;
  bool refused = false;
  RowsToAdd rows(routing.rows);
  for (const PartnerLine& p : list.lines) {
    const std::string callsign = list.isPartner(p) ? messageCallsign(p.text) : std::string();
    if (callsign.empty()) continue;  // no message, or one the BBS refuses: said above
    ++partners;
    const PartnerRoute route = routeOf(routing.forward, routing.rows, routing.ownCallsign, callsign);
    const std::string problem = routeProblem(route, routing.rows, routing.forwardFile, routing.ownCallsign, callsign,
                                             "STATUS.2SA line " + std::to_string(p.lineNumber) + ": partner " +
                                                 quoted(p.text),
                                             route.kind == PartnerRoute::Kind::noRow ? rows.rowFor(route.block->callsign) : 0);
    if (!problem.empty()) {
      add(out, Level::problem, problem);
      refused = true;
    }
  }
  if (partners > 0 && !refused) {
    add(out, Level::ok, "the " + std::to_string(partners) + " partner(s) of STATUS.2SA are routed by " +
                            routing.forwardFile + " to a BBS with a row in " + routing.rows.file.path +
                            ": their reports leave the station");
  }
}

bool namesFile(const std::string& given, std::string_view dosName) {
  std::string_view name = given;
  if (const std::size_t slash = name.find_last_of("/\\"); slash != std::string_view::npos) name.remove_prefix(slash + 1);
  return shell::sameWord(name, dosName);
}

// The title and period a run started on `day` makes.
struct NextReport {
  std::string title;
  logreport::Period period;
  std::string periodText;  // dd/mm-dd/mm; empty when STATUS.BAT runs no corvelan-logreport
};

NextReport reportMadeOn(const logreport::Date& day, const BatchFile& batch, const PartnerList& list,
                        const LogReportCall& call) {
  NextReport r;
  r.period = logreport::periodOf(call.options, day);
  const bool numbered = call.line != 0 && namesFile(call.options.numberFile, "STATUS.BAT");
  const bool suffixed = call.line != 0 && namesFile(call.options.suffixFile, "STATUS.2SA");
  const std::string number =
      numbered ? logreport::titlePartOf(logreport::TitlePart::number, r.period) : reportNumberOf(batch);
  const std::string& last = list.file.lastLine;
  const std::string suffix = suffixed ? logreport::titlePartOf(logreport::TitlePart::suffix, r.period)
                             : (last != "#" && last.size() < 5) ? trimLeadingBlanks(last)
                                                                 : std::string();
  r.title = number + "/" + suffix;
  if (call.line != 0) {
    r.periodText = logreport::dayMonthText(r.period.first) + "-" + logreport::dayMonthText(r.period.last);
  }
  return r;
}

// The title the next run sends (at the timer's next elapse when systemd
// tells it, else today), and what the record of hand-offs says of it and
// of a run started now: with a job that runs --once, a report handed over
// already is one that run sends nothing of.
void checkNextTitle(dos::FileSystem& fs, const dos::Drives& drives, const BatchFile& batch, const PartnerList& list,
                    const LogReportCall& call, const StationJob& job, Findings& out) {
  if (!batch.file.present || !list.file.present) return;
  const logreport::Date today = job.today ? *job.today : localToday();
  const bool timer = job.timerNextDay.has_value();
  const NextReport next = reportMadeOn(timer ? *job.timerNextDay : today, batch, list, call);
  std::string text = std::string(timer ? "the next run, at corvelan.timer's next elapse (" + job.timerNextElapse + "),"
                                       : "the next run") +
                     " sends report " + quoted(next.title) + " (title " +
                     quoted("Reporte N\xA7 " + next.title + " de CORVELAN") + ")";
  if (call.line != 0) {
    text += " for " + logreport::dayMonthText(next.period.first) + " to " + logreport::dayMonthText(next.period.last);
  }
  if (call.line != 0 && (namesFile(call.options.numberFile, "STATUS.BAT") ||
                         namesFile(call.options.suffixFile, "STATUS.2SA"))) {
    text += ", numbered from that period by corvelan-logreport";
  }
  add(out, Level::ok, text);
  const std::string stats = directoryOf(fs, drives, kStats);
  if (stats.empty()) return;
  const std::string recordPath = station::handoffRecordPath(stats);
  const bool once = jobRunsOnce(job);
  // A run started now (a restart, a catch-up after boot): what it makes,
  // and whether the record holds it as handed over.
  const NextReport now = timer ? reportMadeOn(today, batch, list, call) : next;
  const bool separate = now.title != next.title || now.periodText != next.periodText;
  bool nowSent = false;
  if (!now.periodText.empty()) {
    const std::string year = periodYear(now.periodText, logreport::dateText(today));
    const RecordedReport recorded = findInRecord(fs, stats, now.title, now.periodText, year);
    if (recorded.reading.unread > 0) {
      add(out, Level::warning,
          std::to_string(recorded.reading.unread) + " line(s) of " + recordPath +
              " do not read as hand-offs (cut short, or written by hand?): they are passed over, and a report they "
              "name counts as never handed over");
    }
    if (!recorded.reading.read()) {
      add(out, once ? Level::problem : Level::warning,
          recordProblem(recorded.reading, stats) +
              (once ? ": a run with --once stops before its hand-off, handing nothing over"
                    : ": a run cannot add its hand-off to it"));
    } else if (recorded.sent) {
      nowSent = true;
      const HandOff& h = recorded.sent->handOff;
      const std::string report = reportName(now.title, now.periodText, year);
      const std::string where = recordLineName(*recorded.sent, stats);
      if (once) {
        add(out, Level::ok,
            "a run now sends nothing: " + report +
                (h.state == HandOffState::reached
                     ? " is handed over already, on " + h.when + " (" + where + ")"
                     : " counts as handed over (its hand-off on " + h.when + " could not be decided, " + where + ")") +
                ", and the station's job runs corvelan --once");
      } else if (separate) {
        add(out, Level::warning,
            "report " + quoted(now.title) + " was handed over already, on " + h.when + " (" + recordPath +
                "): a run started now sends it again, and its partners get a second report of the same title for the "
                "same days, " + now.periodText + " (the station's job does not run corvelan --once)");
      }
    }
  }
  const std::size_t dash = next.periodText.find('-');
  assessAgainstRecord(lastHandOff(fs, stats), next.title, dash == std::string::npos ? "" : next.periodText.substr(0, dash),
                      dash == std::string::npos ? "" : next.periodText.substr(dash + 1), recordPath, out,
                      separate || !(nowSent && once));
}

// Message and import files an earlier run left, in the stats directory and
// a mail.in the BBS has not taken.
void checkLeftovers(dos::FileSystem& fs, const dos::Drives& drives, Findings& out) {
  std::string names;
  for (const char* pattern : {"C:\\FBB\\STATS\\*.PMI", "C:\\FBB\\STATS\\*.IN"}) {
    std::vector<dos::FoundFile> files;
    dos::QualifiedName q;
    if (dos::qualifyNameOrRefuse(pattern, drives, q) != 0 || dos::findFiles(fs, drives, q, files) != 0) continue;
    for (const dos::FoundFile& f : files) names += (names.empty() ? "" : ", ") + f.dosName;
  }
  if (!names.empty()) {
    add(out, Level::warning,
        std::string(kStats) + " holds " + names + ", left by an earlier run that did not end (its hand-off stopped?): "
                              "the next run moves them aside into its kept folder and never sends them");
  }
  if (const std::string unimportable = unimportableHandOff(fs, drives); !unimportable.empty()) {
    add(out, Level::problem, unimportable + "; until then every run's hand-off stops on it");
    return;
  }
  const StationFile waiting = findStationFile(fs, drives, "C:\\FBB\\MAIL.IN");
  if (waiting.present) {
    add(out, Level::warning,
        "C:\\FBB\\MAIL.IN (" + waiting.hostPath + ") is there: the BBS has not taken it yet (is it running, and "
        "does it import from there?); the next run waits for it before it hands its own over");
  }
  // A mail.lck no run of ours made: the BBS removes one only over a
  // mail.in, some five minutes after it found the two, so alone it stops
  // every hand-off after its wait. (A lock of ours is the next run's own
  // business: it waits for a live run and removes a dead one's.)
  const std::string bbs = directoryOf(fs, drives, "C:\\FBB");
  if (bbs.empty()) return;
  const std::string lock = bbs + "/mail.lck";
  const bool link = fs.isSymbolicLink(lock) == 1;
  dos::HostEntry::Type type{};
  std::string content;
  station::LockOwner owner;
  if (!link && (fs.entryType(lock, type) != 0 ||
                (type == dos::HostEntry::Type::regular && readHostFile(fs, lock, content) &&
                 station::parseLockContent(content, owner)))) {
    return;
  }
  add(out, Level::warning,
      "the BBS's import lock " + lock + (link ? " (a symbolic link)" : "") +
          " is there and no run of corvelan made it: the BBS takes no mail.in under it, and removes it only over "
          "one; every run's hand-off waits for it (CORVELAN_HANDOFF_WAIT) and stops. When nothing is writing the "
          "BBS's import file, remove it: rm -- " + shellQuoted(lock));
}

}  // namespace

BbsConfig parseBbsConfig(std::string_view text) {
  BbsConfig config;
  forEachSetting(text, [&](std::string_view key, std::string_view value) {
    if (settingKeyIs(key, "import") && config.importPath.empty()) config.importPath = value;
    if (settingKeyIs(key, "data") && config.dataDirectory.empty()) config.dataDirectory = value;
    if (settingKeyIs(key, "config") && config.configDirectory.empty()) config.configDirectory = value;
    if (settingKeyIs(key, "callsign") && config.callsign.empty()) config.callsign = value;
    return true;
  });
  return config;
}

std::string bbsConfigPath(const std::string& option, const std::vector<std::string>& environment) {
  if (!option.empty()) return option;
  for (const std::string& e : environment) {
    const std::string variable = std::string(settings::kBbsConfig) + "=";
    if (e.starts_with(variable) && e.size() > variable.size()) return e.substr(variable.size());
  }
  return std::string(kSystemBbsConfig);
}

Findings checkStation(dos::FileSystem& fs, const std::vector<std::string>& environment,
                      const std::string& workingDirectory, const std::string& configPath, const StationJob& job) {
  Findings out;
  dos::Drives drives = dos::Drives::fromEnvironment(environment, workingDirectory, fs);
  // A mapping one level off: every other finding, and its fix, would be
  // about a station that is not there.
  if (drives.isMapped('C')) {
    const std::string off = mappingOffText(drives.root('C'), stationsOneLevelOff(fs, drives.root('C')));
    if (!off.empty()) {
      add(out, Level::problem, off + "; nothing else is checked at this mapping");
      return out;
    }
  }
  checkDrives(fs, drives, out);
  if (!out.empty() && out.front().level == Level::problem) return out;  // no C:: nothing else can be reached
  checkInterpreter(fs, drives, environment, 0, out);
  checkRootRun(fs, drives, environment, out);

  // As the run sees it after CD C:\FBB and CD C:\FBB\STATS.
  drives.setCurrentDrive('C');
  drives.setCurrentDirectory('C', "FBB\\STATS");
  checkStatsDirectory(fs, drives, out);
  const BatchFile batch = readBatch(fs, drives);
  if (!batch.file.present) {
    add(out, Level::problem, unopenable("STATUS.BAT", batch.file));
  } else {
    const std::size_t before = out.size();
    assessBatch(batch, out);
    if (!hasProblem(out, before)) {
      add(out, Level::ok,
          "STATUS.BAT: " + std::to_string(batch.file.lines) + " line(s) with CR LF ends, report number " +
              quoted(reportNumberOf(batch)));
    }
  }
  const PartnerList list = readPartnerList(fs, drives);
  if (!list.file.present) {
    add(out, Level::problem, unopenable("STATUS.2SA", list.file));
  } else {
    const std::size_t before = out.size();
    assessPartnerList(list, reportNumberOf(batch), out);
    assessPartnerNames(list, out);
    notePartnersUnchecked(list, out);
    checkPartnerDeviceNames(list, out);
    if (!hasProblem(out, before)) {
      add(out, Level::ok, "STATUS.2SA: " + std::to_string(list.partnerCount()) + " partner line(s), each fit for a message");
    }
  }
  const BbsFile conf = readBbsFile(fs, configPath);
  const BbsConfig config = conf.present ? parseBbsConfig(conf.text) : BbsConfig{};
  checkLogFolder(fs, drives, config.dataDirectory, out);
  checkLogFolderGuard(fs, drives, out);
  if (batch.file.present) checkTimeLimit(batch, environment, out);
  checkWritable(fs, drives, "C:\\FBB", "the run copies MAIL.IN there and the BBS deletes it after the import", out);
  checkWritable(fs, drives, kStats, "the run writes its files there", out);
  checkLeftovers(fs, drives, out);
  if (batch.file.present) checkBatchPrograms(fs, drives, environment, batch, out);
  if (batch.file.present) checkLongBatchLines(batch, out);
  if (batch.file.present) checkBatchDirectory(batch, out);
  if (batch.file.present) checkDosProgramNames(batch, out);
  checkOpenHandOff(fs, drives, out);
  checkKeptReports(fs, drives, out);
  const LogReportCall call = findLogReportCall(batch);
  checkBbsConfig(fs, drives, configPath, call, out);
  checkPartnerRoutes(fs, configPath, list, out);
  checkNextTitle(fs, drives, batch, list, call, job, out);
  return out;
}

int reportCheck(const Findings& findings) {
  std::size_t problems = 0, warnings = 0;
  for (const Finding& f : findings) {
    switch (f.level) {
      case Level::ok:
        tellSysop("ok: " + f.text);
        break;
      case Level::warning:
        ++warnings;
        tellSysop("warning: " + f.text);
        break;
      case Level::problem:
        ++problems;
        tellSysop("problem: " + f.text);
        break;
    }
  }
  tellSysop("check: " + std::to_string(problems) + " problem(s), " + std::to_string(warnings) + " warning(s)");
  return problems == 0 ? 0 : 1;
}

}  // namespace corvelan
