#include "diagnostics/check.h"

#include <array>
#include <cstring>

#include "base/failure.h"
#include "base/notice.h"
#include "base/text.h"
#include "base/settings.h"
#include "dos/hosterrors.h"
#include "dos/hostnames.h"
#include "dos/names.h"
#include "dos/uniquefd.h"
#include "diagnostics/startup.h"
#include "diagnostics/upgrade.h"
#include "shell/builtins.h"
#include "safeguards/leftovers.h"
#include "safeguards/stationstate.h"
#include "shell/commandline.h"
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
    add(out, Level::problem, std::string(kStats) + " is missing: the run works there (mkdir -p <C: directory>/FBB/STATS)");
    return;
  }
  add(out, Level::ok, std::string(kStats) + " is " + stats);
}

void checkLogFolder(dos::FileSystem& fs, const dos::Drives& drives, Findings& out) {
  const std::string folder = directoryOf(fs, drives, kLogFolder);
  if (folder.empty()) {
    add(out, Level::problem,
        std::string(kLogFolder) + " is missing or no directory: the run copies the BBS's logs from there (ln -s "
                                  "<the BBS's data directory>/log <C: directory>/FBB/SYSTEM/LOG)");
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
  if (files.empty()) {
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

// Every program a STATUS.BAT line names, looked up as the interpreter
// would, in C:\FBB\STATS and then on this environment's PATH.
void checkBatchPrograms(dos::FileSystem& fs, dos::Drives drives, const std::vector<std::string>& environment,
                        const BatchFile& batch, Findings& out) {
  shell::Interpreter interpreter(fs, drives, environment);
  for (std::size_t i = 0; i < batch.lines.size(); ++i) {
    const std::string& line = batch.lines[i];
    if (line.find('\n') != std::string::npos) return;  // lines run together: said already
    const std::string_view body = trimmedLine(line);
    if (body.empty() || body.front() == ':' || body.find('%') != std::string_view::npos) continue;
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
  for (const KeptReport& r : keptReports(fs, stats)) add(out, Level::warning, keptReportAdvice(r, bbs));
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

void checkBbsConfig(dos::FileSystem& fs, const dos::Drives& drives, const std::string& configPath, Findings& out) {
  if (configPath.empty()) {
    add(out, Level::ok, "no fbb.conf named (--config FILE or FBBCONF): the BBS's import path is not checked");
    return;
  }
  std::string text;
  {
    const dos::UniqueFd fd(fs, fs.openForReading(configPath));
    if (!fd) {
      add(out, Level::problem, configPath + " cannot be read: " + std::strerror(-fd.error()));
      return;
    }
    char buffer[8192];
    for (long got; (got = fs.readBytes(fd.get(), buffer, sizeof buffer)) > 0 && text.size() < (1u << 20);) {
      text.append(buffer, static_cast<std::size_t>(got));
    }
  }
  const BbsConfig config = parseBbsConfig(text);

  const std::string mailIn = hostPathOf(fs, drives, "C:\\FBB\\MAIL.IN");
  const std::string mailReal = mailIn.empty() ? std::string() : realFilePath(fs, mailIn);
  if (config.importPath.empty()) {
    add(out, Level::problem, configPath + " has no \"import =\" line: the BBS looks for its compiled-in "
                                          "/var/ax25/fbb/mail/mail.in; set import = " + mailIn);
  } else if (mailReal.empty() || realFilePath(fs, config.importPath) != mailReal) {
    add(out, Level::problem,
        configPath + ": import = " + config.importPath + ", but the run hands its messages to C:\\FBB\\MAIL.IN (" +
            mailIn + "): the BBS would never see them; set import = " + mailIn);
  } else {
    add(out, Level::ok, configPath + ": import = " + config.importPath + " is C:\\FBB\\MAIL.IN");
  }

  const std::string logFolder = directoryOf(fs, drives, kLogFolder);
  if (config.dataDirectory.empty()) {
    add(out, Level::warning, configPath + " has no \"data =\" line: where the BBS keeps its logs is not checked");
  } else {
    const std::string bbsLog = realPath(fs, config.dataDirectory + "/log");
    if (bbsLog.empty() || logFolder.empty() || realPath(fs, logFolder) != bbsLog) {
      add(out, Level::problem,
          configPath + ": the BBS keeps its logs in " + config.dataDirectory + "/log, but C:\\FBB\\SYSTEM\\LOG leads to " +
              (logFolder.empty() ? std::string("nothing") : realPath(fs, logFolder)) + ": ln -s " +
              config.dataDirectory + "/log <C: directory>/FBB/SYSTEM/LOG");
    } else {
      add(out, Level::ok, configPath + ": the BBS's log folder " + bbsLog + " is C:\\FBB\\SYSTEM\\LOG");
    }
  }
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
    if (e.rfind("FBBCONF=", 0) == 0 && e.size() > 8) return e.substr(8);
  }
  return std::string(kSystemBbsConfig);
}

Findings checkStation(dos::FileSystem& fs, const std::vector<std::string>& environment,
                      const std::string& workingDirectory, const std::string& configPath) {
  Findings out;
  dos::Drives drives = dos::Drives::fromEnvironment(environment, workingDirectory, fs);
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
  checkLogFolder(fs, drives, out);
  checkLogFolderGuard(fs, drives, out);
  if (batch.file.present) checkTimeLimit(batch, environment, out);
  checkWritable(fs, drives, "C:\\FBB", "the run copies MAIL.IN there and the BBS deletes it after the import", out);
  checkWritable(fs, drives, kStats, "the run writes its files there", out);
  if (batch.file.present) checkBatchPrograms(fs, drives, environment, batch, out);
  if (batch.file.present) checkLongBatchLines(batch, out);
  if (batch.file.present) checkBatchDirectory(batch, out);
  if (batch.file.present) checkDosProgramNames(batch, out);
  checkKeptReports(fs, drives, out);
  checkBbsConfig(fs, drives, configPath, out);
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
