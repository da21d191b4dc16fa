#include "diagnostics/setup.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <set>
#include <thread>

#include "base/configtext.h"
#include "base/environmentsettings.h"
#include "base/shellquote.h"
#include "base/text.h"
#include "diagnostics/bbsfiles.h"
#include "diagnostics/check.h"
#include "diagnostics/startup.h"
#include "diagnostics/stationfile.h"
#include "dos/hostusers.h"
#include "dos/uniquefd.h"
#include "logreport/calendar.h"
#include "logreport/titlefiles.h"

namespace corvelan {

namespace {

constexpr std::uint32_t kDirectoryMode = 0755;
constexpr std::uint32_t kFileMode = 0644;
// How long --setup waits for the station's lock that another --setup, or a
// run, holds.
constexpr auto kLockWait = std::chrono::seconds(30);
constexpr auto kLockPoll = std::chrono::milliseconds(50);

std::string parentOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string joined(const std::string& directory, std::string_view name) {
  return (directory.empty() || directory.back() != '/' ? directory + "/" : directory) + std::string(name);
}

std::string words(const std::vector<std::string>& list) {
  std::string out;
  for (const std::string& s : list) out += (out.empty() ? "" : " ") + s;
  return out;
}

// One --setup: what it made and kept, told as it goes.
class Setup {
 public:
  explicit Setup(dos::FileSystem& fs) : fs_(fs) {}

  void made(const std::string& dosName, const std::string& path, const std::string& what = "") {
    tellSysop("made: " + dosName + " (" + path + ")" + (what.empty() ? "" : ": " + what));
  }
  void kept(const std::string& dosName, const std::string& path, const std::string& why) {
    tellSysop("kept: " + dosName + " (" + path + ") " + why);
  }
  void failed(const std::string& text) {
    tellSysop("problem: " + text);
    ok_ = false;
  }
  bool ok() const { return ok_; }

  // A directory: made with its mode when missing (and the ones above it).
  bool directory(const std::string& dosName, const std::string& path, std::uint32_t mode = kDirectoryMode) {
    dos::EntryStatus status;
    if (fs_.entryStatus(path, status) == 0) {
      if (status.type == dos::HostEntry::Type::directory) {
        kept(dosName, path, "as it is: the directory exists");
        return true;
      }
      failed(dosName + " (" + path + ") exists and is no directory: move it away (mv " + shellQuoted(path) + " " +
             shellQuoted(path + ".old") + ") and run --setup again");
      return false;
    }
    if (std::string holds; fs_.readSymbolicLink(path, holds) == 0) {
      failed(dosName + " (" + path + ") is a link to " + holds + ", which leads to no directory: make that "
             "directory, or remove the link (rm " + shellQuoted(path) + "), and run --setup again");
      return false;
    }
    if (!makeDirectories(path, mode)) return false;
    made(dosName, path);
    return true;
  }

  // A link: made when missing; one that exists is kept, and where it leads
  // elsewhere than `target` the command that would change it is told.
  void link(const std::string& dosName, const std::string& path, const std::string& target, const std::string& what) {
    std::string holds;
    if (fs_.readSymbolicLink(path, holds) == 0) {
      if (sameEntry(path, target)) {
        kept(dosName, path, "as it is: it leads to " + target + " already");
      } else {
        kept(dosName, path,
             "as it is, though it leads to " + holds + ", not to " + what + " " + target + "; to change it: ln -sfn " +
                 shellQuoted(target) + " " + shellQuoted(path));
      }
      return;
    }
    if (fs_.isSymbolicLink(path) == 0) {
      kept(dosName, path,
           "as it is: it exists and is no link; " + what + " is " + target + " (to use that: mv " + shellQuoted(path) +
               " " + shellQuoted(path + ".old") + " && ln -s " + shellQuoted(target) + " " + shellQuoted(path) + ")");
      return;
    }
    if (const int r = fs_.createSymbolicLink(target, path); r < 0) {
      if (r == -EEXIST) {
        kept(dosName, path, "as it is: it appeared meanwhile");
      } else {
        failed(dosName + " (" + path + ") cannot be made: " + std::strerror(-r));
      }
      return;
    }
    made(dosName, path, "a link to " + what + " " + target);
  }

  // A file: written whole beside its name and put there only when the name
  // is free, so a file that exists is never replaced, nor one half made.
  void file(const std::string& dosName, const std::string& path, const std::string& bytes, const std::string& what,
            std::uint32_t mode = kFileMode) {
    if (fs_.isSymbolicLink(path) >= 0) {
      kept(dosName, path, "as it is: it exists, and --setup never changes a file that exists");
      return;
    }
    std::string temporary = joined(parentOf(path), ".corvelan-setup.XXXXXX");
    int error = 0;
    {
      const dos::UniqueFd out(fs_, fs_.createTemporary(temporary, mode));
      if (!out) {
        failed(dosName + " (" + path + ") cannot be made: " + std::strerror(-out.error()));
        return;
      }
      std::string_view left(bytes);
      while (!left.empty() && error == 0) {
        const long wrote = fs_.writeBytes(out.get(), left.data(), left.size());
        if (wrote <= 0) error = wrote < 0 ? static_cast<int>(-wrote) : EIO;
        if (wrote > 0) left.remove_prefix(static_cast<std::size_t>(wrote));
      }
      if (error == 0 && fs_.syncFile(out.get()) < 0) error = EIO;
    }
    if (error == 0) error = -fs_.setPermissions(temporary, mode);
    if (error == 0) error = -fs_.renameFile(temporary, path);
    if (error != 0) {
      // Ours, and no name of the station's: at worst it stays beside.
      (void)fs_.removeFile(temporary);
      if (error == EEXIST) {
        kept(dosName, path, "as it is: it appeared meanwhile");
      } else {
        failed(dosName + " (" + path + ") cannot be made: " + std::strerror(error));
      }
      return;
    }
    if (const int r = fs_.syncDirectory(parentOf(path)); r < 0) {
      failed(dosName + " (" + path + ") is made, but its directory cannot be synced: " + std::strerror(-r));
      return;
    }
    made(dosName, path, what);
  }

 private:
  bool makeDirectories(const std::string& path, std::uint32_t mode) {
    dos::EntryStatus status;
    if (fs_.entryStatus(path, status) == 0) return true;
    const std::string parent = parentOf(path);
    if (parent != path && !makeDirectories(parent, kDirectoryMode)) return false;
    int r = fs_.createDirectory(path);
    if (r == 0 || r == -EEXIST) r = fs_.setPermissions(path, mode);
    if (r < 0) {
      failed(path + " cannot be made: " + std::strerror(-r));
      return false;
    }
    return true;
  }

  bool sameEntry(const std::string& a, const std::string& b) {
    dos::EntryStatus one, other;
    return fs_.entryStatus(a, one) == 0 && fs_.entryStatus(b, other) == 0 && one.device == other.device &&
           one.inode == other.inode;
  }

  dos::FileSystem& fs_;
  bool ok_ = true;
};

std::string dosText(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out.push_back(c);
  }
  return out;
}

std::string driveRoot(const std::vector<std::string>& environment) {
  const std::string variable = std::string(settings::kDrive) + "C=";
  for (const std::string& e : environment) {
    if (e.starts_with(variable)) return e.substr(variable.size());
  }
  return std::string();
}

logreport::Date today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return logreport::Date{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}


// What --setup read and judged before it makes anything.
struct Plan {
  std::string configPath;
  BbsConfig config;
  std::string callsign;
  std::string root;  // CORVELAN_DRIVE_C
  std::string configDirectory;
  std::string forwardFile;
  dos::EntryStatus data;  // the BBS's data folder: its owner runs the BBS
  std::uint32_t user = 0;
  bool pathInBatch = true;            // fbb.conf's path may stand in a batch line
  std::vector<std::string> partners;  // STATUS.2SA's, judged
  std::uint32_t listMode = kFileMode;
  ForwardFile forward;
  BbsRows rows;
};

// Text a batch line can hold as it is: no line end or other control byte
// (a 0x1A ends the batch file), and none of < > | %, which the interpreter
// takes for a redirection, a pipe or a variable even in a REM line.
bool fitForBatchLine(std::string_view text) {
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F || c == '<' || c == '>' || c == '|' || c == '%') return false;
  }
  return true;
}

// The first line of a configuration text that sets `key`: its number (0:
// none), the line as written and its value.
struct SettingLine {
  std::int64_t number = 0;
  std::string text;
  std::string value;
};
SettingLine settingLine(std::string_view text, std::string_view key) {
  SettingLine found;
  for (std::int64_t number = 1; !text.empty(); ++number) {
    const std::size_t end = text.find('\n');
    const std::string_view written = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    forEachSetting(written, [&](std::string_view k, std::string_view v) {
      if (settingKeyIs(k, key)) {
        found.number = number;
        found.text = std::string(trimmedLine(written));
        found.value = std::string(v);
      }
      return false;
    });
    if (found.number != 0) break;
  }
  return found;
}

// fbb.conf, judged: readable, the station's callsign, absolute data and
// config folders, and whether its path may be named in STATUS.BAT.
bool readBbsConfiguration(dos::FileSystem& fs, Plan& plan) {
  const BbsFile conf = readBbsFile(fs, plan.configPath);
  if (!conf.present) {
    tellSysop("problem: the station is made from the BBS's fbb.conf, and " + plan.configPath + " " + conf.why +
              "; name it: corvelan --setup --config FILE");
    return false;
  }
  plan.config = parseBbsConfig(conf.text);
  const SettingLine line = settingLine(conf.text, "callsign");
  if (line.number == 0) {
    tellSysop("problem: " + plan.configPath + " has no \"callsign =\" line (the BBS does not start without one): add "
              "it, e.g. callsign = EA4BBS.MAD.ESP.EU, and run --setup again");
    return false;
  }
  plan.callsign = callsignOfValue(line.value);
  if (!isCallsign(plan.callsign)) {
    tellSysop("problem: " + plan.configPath + " line " + std::to_string(line.number) + " " + quoted(line.text, 80) +
              " names no callsign (3 to 6 letters and digits before the first dot, a letter and a digit among them): set the "
              "station's callsign there, e.g. callsign = EA4BBS.MAD.ESP.EU, and run --setup again");
    return false;
  }
  if (plan.config.dataDirectory.empty()) {
    tellSysop("problem: " + plan.configPath + " has no \"data =\" line, so the BBS's log folder is not known: add it, "
              "e.g. data = /var/lib/ax25/fbb, and run --setup again");
    return false;
  }
  // The BBS takes a relative folder from the directory it is started in,
  // which is not known here: a link made from it would lead nowhere.
  for (const auto& [key, value] :
       {std::pair{"data", plan.config.dataDirectory}, std::pair{"config", plan.config.configDirectory}}) {
    if (!value.empty() && value.front() != '/') {
      tellSysop("problem: " + plan.configPath + ": \"" + key + " = " + value + "\" is no absolute path, and the BBS "
                "takes it from the directory it is started in, which --setup cannot know: set the folder's absolute "
                "path there and run --setup again");
      return false;
    }
  }
  plan.pathInBatch = fitForBatchLine(plan.configPath);
  if (!plan.pathInBatch) {
    tellSysop("warning: the path of fbb.conf, " + plan.configPath + ", holds a line end, a control byte or one of "
              "< > | %, which a batch line would run as commands or redirect: STATUS.BAT's comment names no path");
  }
  plan.configDirectory =
      plan.config.configDirectory.empty() ? parentOf(plan.configPath) : plan.config.configDirectory;
  plan.forwardFile = entryInAnyCase(fs, plan.configDirectory, "forward.sys");
  return true;
}

// CORVELAN_DRIVE_C: an absolute path.
bool readDriveRoot(const std::vector<std::string>& environment, Plan& plan) {
  plan.root = driveRoot(environment);
  if (plan.root.empty() || plan.root.front() != '/') {
    tellSysop("problem: CORVELAN_DRIVE_C " + std::string(plan.root.empty() ? "is not set" : "is no absolute path") +
              ": it names the host directory that becomes the station's drive C:, e.g. "
              "export CORVELAN_DRIVE_C='/srv/corvelan/C'");
    return false;
  }
  return true;
}

// A mapping one level off a station that exists: --setup would make a
// second, empty one there.
bool mappingHoldsTheStation(dos::FileSystem& fs, const Plan& plan) {
  const std::string off = mappingOffText(plan.root, stationsOneLevelOff(fs, plan.root));
  if (off.empty()) return true;
  tellSysop("problem: " + off + "; --setup made nothing");
  return false;
}

// Who the BBS runs as: the owner of its data folder. A root --setup for a
// BBS of another user makes nothing.
bool findBbsUser(dos::FileSystem& fs, Plan& plan) {
  if (const int r = fs.entryStatus(plan.config.dataDirectory, plan.data); r < 0) {
    tellSysop("problem: the BBS's data folder " + plan.config.dataDirectory + " (data = in " + plan.configPath +
              ") cannot be reached: " + std::strerror(-r));
    return false;
  }
  if (plan.user == 0 && plan.data.owner != 0) {
    // A root run refuses a station the BBS's user may change, and the BBS
    // must be able to delete mail.in in C:\FBB: the station is its user's.
    const std::string bbsUser = dos::userName(plan.data.owner);
    tellSysop("problem: the BBS runs as " + bbsUser + " (the owner of " + plan.config.dataDirectory +
              "), so the station must be that user's, and the job run as it (C:\\ made that user's first, "
              "since it makes C:\\FBB there): install -d -o " + bbsUser + " " + shellQuoted(plan.root) +
              " && runuser -u " + bbsUser +
              " -- env CORVELAN_DRIVE_C=" + shellQuoted(plan.root) + " corvelan --setup --config " +
              shellQuoted(plan.configPath));
    return false;
  }
  return true;
}

// The partners of forward.sys and its include files, judged: a name whose
// message file would stop every run, or that holds bytes a text line of
// the station should not, is left out; one whose message goes nowhere is
// listed, and said so. A file refused whole is a problem. As root,
// STATUS.2SA is made no more readable than the files its lines came from.
bool readPartners(dos::FileSystem& fs, Plan& plan) {
  plan.forward = readForwardFile(fs, plan.forwardFile, plan.configDirectory);
  plan.rows = readBbsRows(fs, plan.configDirectory);
  for (const std::string& refusal : plan.forward.refusals) tellSysop("problem: " + refusal + "; nothing was made");
  if (!plan.rows.file.present && plan.rows.file.status.size > kBbsFileLimit) {
    tellSysop("problem: " + plan.rows.file.path + " " + plan.rows.file.why + "; nothing was made");
    return false;
  }
  if (!plan.forward.refusals.empty()) return false;
  for (const std::string& note : plan.forward.notes) tellSysop("warning: " + note);
  std::set<std::string> listed;
  for (const ForwardBlock& block : plan.forward.blocks) {
    const std::string& p = block.callsign;
    if (block.intoFile || !listed.insert(p).second) continue;
    const std::string which = "warning: partner " + p + " of forward.sys ";
    if (std::any_of(p.begin(), p.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E; })) {
      tellSysop("warning: " + block.file + " line " + std::to_string(block.line) + " " + quoted(block.text, 80) +
                ": its partner holds a byte below 0x20 or above 0x7E: left out of STATUS.2SA");
      continue;
    }
    const MessageField field = messageFieldOf(p);
    if (field.badFileName) {
      tellSysop(which + "is left out of STATUS.2SA: it holds \\, / or :, and its message file would stop the run "
                "with \"Bad file name\"");
      continue;
    }
    if (p.size() >= kMaxTextLength) {
      tellSysop("warning: a partner of forward.sys of " + std::to_string(p.size()) + " characters is left out of "
                "STATUS.2SA: a line of more than " + std::to_string(kMaxTextLength - 1) + " bytes would stop the run "
                "with \"Illegal function call\"");
      continue;
    }
    if (!field.getsMessage) {
      tellSysop(which + "has fewer than 4 characters: listed in STATUS.2SA, it gets no message");
    } else if (field.refusedByBbs) {
      tellSysop(which + "has more than 6 characters: listed in STATUS.2SA, its message is refused by the BBS");
    }
    plan.partners.push_back(p);
    if (plan.user == 0) {
      // Root's new file is of group root: its group may read it only where
      // the source's group is root's too.
      const dos::EntryStatus& from = block.source;
      if ((from.mode & 0004) == 0) plan.listMode &= ~std::uint32_t{0004};
      if ((from.mode & 0004) == 0 && ((from.mode & 0040) == 0 || from.group != 0)) plan.listMode &= ~std::uint32_t{0040};
    }
  }
  return true;
}

// The station's lock (the one a run holds on C:'s root), waited for while
// another --setup or a run holds it.
dos::UniqueFd holdStation(dos::FileSystem& fs, const Plan& plan) {
  const auto until = std::chrono::steady_clock::now() + kLockWait;
  bool told = false;
  for (;;) {
    dos::UniqueFd lock(fs, fs.lockExclusive(plan.root));
    if (lock || lock.error() != -EWOULDBLOCK) return lock;
    if (std::chrono::steady_clock::now() >= until) {
      tellSysop("problem: another --setup or a run still holds the station (C: is " + plan.root + ") after " +
                std::to_string(kLockWait.count()) + " s: run --setup again when it has ended");
      return lock;
    }
    if (!told) tellSysop("waiting for another --setup or a run, which holds the station (C: is " + plan.root + ")");
    told = true;
    std::this_thread::sleep_for(kLockPoll);
  }
}

// The directories and links; false when the tree cannot be had.
bool makeTree(dos::FileSystem& fs, const Plan& plan, const std::string& interpreter, Setup& setup,
              std::string& bbsDirectory, std::string& stats) {
  bbsDirectory = entryInAnyCase(fs, plan.root, "FBB");
  // The BBS deletes mail.in and makes mail.lck in C:\FBB: when it runs as
  // another user than the job (and not as root), C:\FBB is its group's too.
  const bool shared = plan.data.owner != 0 && plan.data.owner != plan.user;
  if (!setup.directory("C:\\FBB", bbsDirectory, shared ? 02775 : kDirectoryMode)) return false;
  stats = entryInAnyCase(fs, bbsDirectory, "STATS");
  const std::string system = entryInAnyCase(fs, bbsDirectory, "SYSTEM");
  if (!setup.directory("C:\\FBB\\STATS", stats) || !setup.directory("C:\\FBB\\SYSTEM", system)) return false;
  setup.link("C:\\FBB\\SYSTEM\\LOG", entryInAnyCase(fs, system, "LOG"), joined(plan.config.dataDirectory, "log"),
             "the BBS's log folder");
  setup.link("C:\\COMMAND.COM", entryInAnyCase(fs, plan.root, "COMMAND.COM"), interpreter, "the interpreter");
  return true;
}

// STATUS.BAT: LOG.T of the station's callsign for the previous calendar
// month, numbered from it. Only judged text goes into its lines.
void writeBatchFile(dos::FileSystem& fs, const Plan& plan, const std::string& stats, Setup& setup) {
  const logreport::Period period = logreport::previousMonth(today());
  const std::string number = logreport::titlePartOf(logreport::TitlePart::number, period);
  const std::string& callsign = plan.callsign;
  setup.file("C:\\FBB\\STATS\\STATUS.BAT", entryInAnyCase(fs, stats, "STATUS.BAT"),
             dosText("@ECHO OFF\n" +
                     std::string(plan.pathInBatch ? "REM Made by corvelan --setup from " + plan.configPath + ".\n"
                                                  : "REM Made by corvelan --setup.\n") +
                     "REM LOG.T of " + callsign + " for the previous calendar month from the BBS's weekly logs;\n"
                     "REM the report number (the end of the last line) and the suffix (the last\n"
                     "REM line of STATUS.2SA) are the period's month and year, set on each run.\n"
                     "corvelan-logreport --callsign " + callsign +
                     " --report-number STATUS.BAT --report-suffix STATUS.2SA FBBLOG*.* > LOG.T\n"
                     "DEL FBBLOG??.*\n"
                     "REM Reporte " + number + "\n"),
             "LOG.T of " + callsign + " for the previous calendar month, numbered from it");
}

// STATUS.2SA: the partners, then the report suffix.
void writePartnerList(dos::FileSystem& fs, const Plan& plan, const std::string& stats, Setup& setup) {
  const logreport::Period period = logreport::previousMonth(today());
  const std::string suffix = logreport::titlePartOf(logreport::TitlePart::suffix, period);
  std::string list;
  for (const std::string& p : plan.partners) list += p + "\n";
  setup.file("C:\\FBB\\STATS\\STATUS.2SA", entryInAnyCase(fs, stats, "STATUS.2SA"), dosText(list + suffix + "\n"),
             plan.partners.empty()
                 ? "no partner (forward.sys names none): add their callsigns, one a line, before the last line"
                 : std::to_string(plan.partners.size()) + " partner(s) of forward.sys: " + words(plan.partners) +
                       "; the last line is the report suffix",
             plan.listMode);
}

// What the sysop does next: the group of C:\FBB, the import line, the
// check, the trial run, the timer.
void tellNextSteps(dos::FileSystem& fs, const Plan& plan, const std::vector<std::string>& environment,
                   const std::string& bbsDirectory) {
  const std::string mailIn = joined(bbsDirectory, "mail.in");
  const std::string& importPath = plan.config.importPath;
  std::string importReal, mailReal;
  const bool sameImport = !importPath.empty() && fs.resolvePath(parentOf(importPath), importReal) == 0 &&
                          fs.resolvePath(bbsDirectory, mailReal) == 0 && importReal == mailReal &&
                          upperCased(importPath.substr(importPath.rfind('/') + 1)) == "MAIL.IN";
  if (!sameImport) {
    tellSysop("next: the BBS must import the run's C:\\FBB\\MAIL.IN: in " + plan.configPath + " set the line  import = " +
              mailIn + "  (now " + (importPath.empty() ? "none" : importPath) + "), then restart the BBS");
  }
  // Each partner's report leaves only by a forward.sys block whose BBS has
  // a row in bbs.sys: what the sysop adds, the BBS's files being the BBS's.
  RowsToAdd rows(plan.rows);
  for (const std::string& partner : plan.partners) {
    const std::string callsign = messageCallsign(partner);
    if (callsign.empty()) continue;  // no message the BBS takes: said above
    const PartnerRoute route = routeOf(plan.forward, plan.rows, plan.callsign, callsign);
    const std::string problem =
        routeProblem(route, plan.rows, plan.forwardFile, plan.callsign, callsign, "partner " + partner,
                     route.kind == PartnerRoute::Kind::noRow ? rows.rowFor(route.block->callsign) : 0);
    if (!problem.empty()) tellSysop("next: " + problem);
  }
  const std::string drive = "CORVELAN_DRIVE_C=" + shellQuoted(plan.root);
  const std::string conf =
      bbsConfigPath("", environment) == plan.configPath ? "" : " --config " + shellQuoted(plan.configPath);
  tellSysop("next: check the station: cd " + shellQuoted(plan.root) + " && " + drive + " corvelan --check" + conf);
  // The dry run reads the BBS's routing from FBBCONF, as the timer's run does.
  tellSysop("next: a trial run that changes nothing: cd " + shellQuoted(plan.root) + " && " + drive +
            (conf.empty() ? std::string() : " FBBCONF=" + shellQuoted(plan.configPath)) + " corvelan --dry-run");
  // The first report goes out with the service started once by hand (it
  // runs corvelan --once, so the timer's later start sends it no second
  // time), then the timer takes the months after.
  tellSysop("next: the monthly timer: in /etc/default/corvelan set CORVELAN_USER=" +
            environmentFileValue(dos::userName(plan.user)) + ", CORVELAN_DRIVE_C=" + environmentFileValue(plan.root) +
            " and FBBCONF=" + environmentFileValue(plan.configPath) +
            ", then as root: systemctl start corvelan.service (the first report goes out: journalctl -u "
            "corvelan.service shows what it said), then systemctl enable --now corvelan.timer");
}

}  // namespace

std::vector<std::string> forwardingPartners(dos::FileSystem& fs, const std::string& forwardFile,
                                            const std::string& configDirectory, std::vector<std::string>& notes) {
  const ForwardFile forward = readForwardFile(fs, forwardFile, configDirectory);
  notes.insert(notes.end(), forward.notes.begin(), forward.notes.end());
  std::vector<std::string> partners;
  std::set<std::string> listed;
  for (const ForwardBlock& block : forward.blocks) {
    if (!block.intoFile && listed.insert(block.callsign).second) partners.push_back(block.callsign);
  }
  return partners;
}

int setUpStation(dos::FileSystem& fs, const std::vector<std::string>& environment, const std::string& configPath,
                 const std::string& interpreter, std::uint32_t user) {
  // Everything it reads is read and judged before anything is made.
  Plan plan;
  plan.configPath = configPath;
  plan.user = user;
  if (!readDriveRoot(environment, plan) || !mappingHoldsTheStation(fs, plan) || !readBbsConfiguration(fs, plan) ||
      !findBbsUser(fs, plan) || !readPartners(fs, plan)) {
    return 1;
  }
  Setup setup(fs);
  if (!setup.directory("C:\\", plan.root)) return 1;
  const dos::UniqueFd lock = holdStation(fs, plan);
  if (!lock && lock.error() == -EWOULDBLOCK) return 1;
  std::string bbsDirectory, stats;
  if (!makeTree(fs, plan, interpreter, setup, bbsDirectory, stats)) return 1;
  writeBatchFile(fs, plan, stats, setup);
  writePartnerList(fs, plan, stats, setup);
  if (plan.data.owner != 0 && plan.data.owner != plan.user) {
    // The group cannot always be given by this user.
    dos::EntryStatus bbs;
    if (fs.entryStatus(bbsDirectory, bbs) == 0 && bbs.group != plan.data.group) {
      tellSysop("next: the BBS (" + dos::userName(plan.data.owner) + ") must be able to delete mail.in in C:\\FBB; as "
                "root: chgrp " + dos::groupName(plan.data.group) + " " + shellQuoted(bbsDirectory));
    }
  }
  if (!setup.ok()) return 1;
  tellNextSteps(fs, plan, environment, bbsDirectory);
  return 0;
}

}  // namespace corvelan
