#include "diagnostics/setup.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <set>

#include "base/configtext.h"
#include "base/text.h"
#include "diagnostics/check.h"
#include "diagnostics/scratch.h"
#include "diagnostics/stationfile.h"
#include "dos/hostusers.h"
#include "dos/uniquefd.h"
#include "logreport/calendar.h"
#include "logreport/config.h"
#include "logreport/titlefiles.h"

namespace corvelan {

namespace {

constexpr std::uint32_t kDirectoryMode = 0755;
constexpr std::uint32_t kFileMode = 0644;
// Include files within include files, as deep as a station goes.
constexpr int kIncludeDepth = 8;

std::string upperCase(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = corvelan::upperCase(c);
  return out;
}

std::string parentOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string joined(const std::string& directory, std::string_view name) {
  return (directory.empty() || directory.back() != '/' ? directory + "/" : directory) + std::string(name);
}

// The entry of `directory` whose name is `name` but for case (the DOS
// layer finds it so), else the path with `name` as given.
std::string entryInAnyCase(dos::FileSystem& fs, const std::string& directory, std::string_view name) {
  struct Finder : dos::EntryVisitor {
    explicit Finder(std::string_view n) : wanted(n) {}
    bool wants(std::string_view entry) override {
      if (!found.empty() || entry.size() != wanted.size()) return false;
      return upperCase(entry) == upperCase(wanted);
    }
    void visit(const dos::HostEntry& entry) override {
      if (found.empty()) found = entry.name;
    }
    std::string_view wanted;
    std::string found;
  } finder(name);
  fs.visitDirectory(directory, finder);
  // An exact name first: two entries of one name but for case are possible.
  if (fs.isSymbolicLink(joined(directory, name)) >= 0) return joined(directory, name);
  return joined(directory, finder.found.empty() ? name : std::string_view(finder.found));
}

std::string words(const std::vector<std::string>& list) {
  std::string out;
  for (const std::string& s : list) out += (out.empty() ? "" : " ") + s;
  return out;
}

// The forward.sys reading, include files followed.
class ForwardReader {
 public:
  ForwardReader(dos::FileSystem& fs, std::string configDirectory, std::vector<std::string>& notes)
      : fs_(fs), configDirectory_(std::move(configDirectory)), notes_(notes) {}

  void read(const std::string& path, int depth) {
    // Each file is read once: a file that includes itself, directly or
    // through others, would otherwise be read again at every depth, and
    // one read already has its partners listed.
    if (std::find(reading_.begin(), reading_.end(), path) != reading_.end()) {
      const std::string note = "include file " + path + " includes itself: read once";
      if (std::find(notes_.begin(), notes_.end(), note) == notes_.end()) notes_.push_back(note);
      return;
    }
    if (std::find(read_.begin(), read_.end(), path) != read_.end()) return;
    read_.push_back(path);
    std::string text;
    if (!readHostFile(fs_, path, text)) {
      notes_.push_back(path + " cannot be read: its partners are not listed");
      return;
    }
    reading_.push_back(path);
    std::string_view left(text);
    while (!left.empty()) {
      const std::size_t end = left.find('\n');
      take(std::string(trimmedLine(left.substr(0, end))), depth);
      left = end == std::string_view::npos ? std::string_view() : left.substr(end + 1);
    }
    reading_.pop_back();
  }

  void finish() { endBlock(); }

  std::vector<std::string> partners;

 private:
  void take(const std::string& line, int depth) {
    if (line.empty() || line.front() == '#') return;
    if (line.front() == '<') {
      std::string name(trimmedLine(std::string_view(line).substr(1)));
      std::replace(name.begin(), name.end(), '\\', '/');
      if (name.empty()) return;
      if (depth >= kIncludeDepth) {
        notes_.push_back("include file " + name + " lies deeper than " + std::to_string(kIncludeDepth) +
                         " include files: not read");
        return;
      }
      read(name.front() == '/' ? name : pathInAnyCase(name), depth + 1);
      return;
    }
    if (line.size() >= 2 && line.find_first_not_of('-') == std::string::npos) {
      endBlock();
      return;
    }
    const std::size_t blank = line.find_first_of(" \t");
    const std::string word = upperCase(line.substr(0, blank));
    const std::string rest(blank == std::string::npos ? std::string_view() : trimmedLine(std::string_view(line).substr(blank)));
    if (word == "A" && !rest.empty()) {
      endBlock();
      block_ = upperCase(rest.substr(0, rest.find_first_of(" \t")));
      const std::size_t dash = block_.find('-');
      if (dash != std::string::npos) block_.erase(dash);  // no SSID in a partner line
      intoFile_ = false;
    } else if (word == "P" && rest.rfind('@', 0) == 0) {
      intoFile_ = true;
    }
  }

  void endBlock() {
    if (!block_.empty() && !intoFile_ && listed_.insert(block_).second) partners.push_back(block_);
    block_.clear();
    intoFile_ = false;
  }

  // A relative include name, each of its parts found in any case.
  std::string pathInAnyCase(const std::string& relative) {
    std::string path = configDirectory_;
    std::size_t from = 0;
    while (from <= relative.size()) {
      const std::size_t slash = relative.find('/', from);
      const std::string part = relative.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
      if (!part.empty()) path = entryInAnyCase(fs_, path, part);
      if (slash == std::string::npos) break;
      from = slash + 1;
    }
    return path;
  }

  dos::FileSystem& fs_;
  std::string configDirectory_;
  std::vector<std::string>& notes_;
  std::string block_;
  bool intoFile_ = false;
  std::set<std::string> listed_;      // the partners, to list each once
  std::vector<std::string> reading_;  // the include chain being read
  std::vector<std::string> read_;     // every file read or tried
};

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
      failed(dosName + " (" + path + ") cannot be made: " + std::strerror(-r));
      return;
    }
    made(dosName, path, "a link to " + what + " " + target);
  }

  // A file: written whole beside its name and put there only when the name
  // is free, so a file that exists is never replaced, nor one half made.
  void file(const std::string& dosName, const std::string& path, const std::string& bytes, const std::string& what) {
    if (fs_.isSymbolicLink(path) >= 0) {
      kept(dosName, path, "as it is: it exists, and --setup never changes a file that exists");
      return;
    }
    std::string temporary = joined(parentOf(path), ".corvelan-setup.XXXXXX");
    int error = 0;
    {
      const dos::UniqueFd out(fs_, fs_.createTemporary(temporary, kFileMode));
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
    if (error == 0) error = -fs_.setPermissions(temporary, kFileMode);
    if (error == 0) error = -fs_.renameFile(temporary, path);
    if (error != 0) {
      fs_.removeFile(temporary);
      if (error == EEXIST) {
        kept(dosName, path, "as it is: it appeared meanwhile");
      } else {
        failed(dosName + " (" + path + ") cannot be made: " + std::strerror(error));
      }
      return;
    }
    fs_.syncDirectory(parentOf(path));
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
  for (const std::string& e : environment) {
    if (e.rfind("CORVELAN_DRIVE_C=", 0) == 0) return e.substr(17);
  }
  return std::string();
}

logreport::Date today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return logreport::Date{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

}  // namespace

std::vector<std::string> forwardingPartners(dos::FileSystem& fs, const std::string& forwardFile,
                                            const std::string& configDirectory, std::vector<std::string>& notes) {
  ForwardReader reader(fs, configDirectory, notes);
  reader.read(forwardFile, 0);
  reader.finish();
  return reader.partners;
}

int setUpStation(dos::FileSystem& fs, const std::vector<std::string>& environment, const std::string& configPath,
                 const std::string& interpreter) {
  // The BBS's configuration: the station's callsign, its log folder, the
  // folder of forward.sys, its import file.
  std::string text;
  if (!readHostFile(fs, configPath, text)) {
    tellSysop("problem: the station is made from the BBS's fbb.conf, and " + configPath + " cannot be read (" +
              std::strerror(errno) + "); name it: corvelan --setup --config FILE");
    return 1;
  }
  const BbsConfig config = parseBbsConfig(text);
  const std::string callsign = logreport::stationFromConfig(text);
  if (callsign.empty()) {
    tellSysop("problem: " + configPath + " has no \"callsign =\" line (the BBS does not start without one): add it, "
              "e.g. callsign = EA4BBS.MAD.ESP.EU, and run --setup again");
    return 1;
  }
  if (config.dataDirectory.empty()) {
    tellSysop("problem: " + configPath + " has no \"data =\" line, so the BBS's log folder is not known: add it, e.g. "
              "data = /var/lib/ax25/fbb, and run --setup again");
    return 1;
  }
  // The BBS takes a relative folder from the directory it is started in,
  // which is not known here: a link made from it would lead nowhere.
  for (const auto& [key, value] : {std::pair{"data", config.dataDirectory}, std::pair{"config", config.configDirectory}}) {
    if (!value.empty() && value.front() != '/') {
      tellSysop("problem: " + configPath + ": \"" + key + " = " + value + "\" is no absolute path, and the BBS "
                "takes it from the directory it is started in, which --setup cannot know: set the folder's absolute "
                "path there and run --setup again");
      return 1;
    }
  }
  const std::string root = driveRoot(environment);
  if (root.empty() || root.front() != '/') {
    tellSysop("problem: CORVELAN_DRIVE_C " + std::string(root.empty() ? "is not set" : "is no absolute path") +
              ": it names the host directory that becomes the station's drive C:, e.g. "
              "export CORVELAN_DRIVE_C='/srv/corvelan/C'");
    return 1;
  }
  const std::string logFolder = joined(config.dataDirectory, "log");
  const std::string configDirectory = config.configDirectory.empty() ? parentOf(configPath) : config.configDirectory;

  // Who the BBS runs as: the owner of its data folder.
  dos::EntryStatus data;
  if (const int r = fs.entryStatus(config.dataDirectory, data); r < 0) {
    tellSysop("problem: the BBS's data folder " + config.dataDirectory + " (data = in " + configPath +
              ") cannot be reached: " + std::strerror(-r));
    return 1;
  }
  const std::uint32_t me = static_cast<std::uint32_t>(::geteuid());
  const std::string runner = dos::userName(me);
  if (me == 0 && data.owner != 0) {
    // A root run refuses a station the BBS's user may change, and the BBS
    // must be able to delete mail.in in C:\FBB: the station is its user's.
    const std::string bbsUser = dos::userName(data.owner);
    tellSysop("problem: the BBS runs as " + bbsUser + " (the owner of " + config.dataDirectory +
              "), so the station must be that user's, and the job run as it: runuser -u " + bbsUser +
              " -- env CORVELAN_DRIVE_C=" + shellQuoted(root) + " corvelan --setup --config " + shellQuoted(configPath));
    return 1;
  }

  Setup setup(fs);
  if (!setup.directory("C:\\", root)) return 1;
  const std::string bbsDirectory = entryInAnyCase(fs, root, "FBB");
  // The BBS deletes mail.in and makes mail.lck in C:\FBB: when it runs as
  // another user than the job (and not as root), C:\FBB is its group's too.
  const bool shared = data.owner != 0 && data.owner != me;
  if (!setup.directory("C:\\FBB", bbsDirectory, shared ? 02775 : kDirectoryMode)) return 1;
  const std::string stats = entryInAnyCase(fs, bbsDirectory, "STATS");
  const std::string system = entryInAnyCase(fs, bbsDirectory, "SYSTEM");
  if (!setup.directory("C:\\FBB\\STATS", stats) || !setup.directory("C:\\FBB\\SYSTEM", system)) return 1;
  setup.link("C:\\FBB\\SYSTEM\\LOG", entryInAnyCase(fs, system, "LOG"), logFolder, "the BBS's log folder");
  setup.link("C:\\COMMAND.COM", entryInAnyCase(fs, root, "COMMAND.COM"), interpreter, "the interpreter");

  // The title of the report of the previous calendar month.
  const logreport::Period period = logreport::previousMonth(today());
  const std::string number = logreport::titlePartOf(logreport::TitlePart::number, period);
  const std::string suffix = logreport::titlePartOf(logreport::TitlePart::suffix, period);
  setup.file("C:\\FBB\\STATS\\STATUS.BAT", entryInAnyCase(fs, stats, "STATUS.BAT"),
             dosText("@ECHO OFF\n"
                     "REM Made by corvelan --setup from " + configPath + ".\n"
                     "REM LOG.T of " + callsign + " for the previous calendar month from the BBS's weekly logs;\n"
                     "REM the report number (the end of the last line) and the suffix (the last\n"
                     "REM line of STATUS.2SA) are the period's month and year, set on each run.\n"
                     "corvelan-logreport --callsign " + callsign +
                     " --report-number STATUS.BAT --report-suffix STATUS.2SA FBBLOG*.* > LOG.T\n"
                     "DEL FBBLOG??.*\n"
                     "REM Reporte " + number + "\n"),
             "LOG.T of " + callsign + " for the previous calendar month, numbered from it");

  std::vector<std::string> notes;
  const std::vector<std::string> found =
      forwardingPartners(fs, entryInAnyCase(fs, configDirectory, "forward.sys"), configDirectory, notes);
  for (const std::string& note : notes) tellSysop("warning: " + note);
  // A name whose message file would stop every run is left out; one whose
  // message goes nowhere is listed, and said so.
  std::vector<std::string> partners;
  for (const std::string& p : found) {
    const MessageField field = messageFieldOf(p);
    const std::string which = "warning: partner " + p + " of forward.sys ";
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
    partners.push_back(p);
  }
  std::string list;
  for (const std::string& p : partners) list += p + "\n";
  setup.file("C:\\FBB\\STATS\\STATUS.2SA", entryInAnyCase(fs, stats, "STATUS.2SA"), dosText(list + suffix + "\n"),
             partners.empty() ? "no partner (forward.sys names none): add their callsigns, one a line, before the "
                                "last line"
                              : std::to_string(partners.size()) + " partner(s) of forward.sys: " + words(partners) +
                                    "; the last line is the report suffix");

  if (shared) {
    // The group cannot always be given by this user.
    dos::EntryStatus bbs;
    if (fs.entryStatus(bbsDirectory, bbs) == 0 && bbs.group != data.group) {
      tellSysop("next: the BBS (" + dos::userName(data.owner) + ") must be able to delete mail.in in C:\\FBB; as root: "
                "chgrp " + dos::groupName(data.group) + " " + shellQuoted(bbsDirectory));
    }
  }
  if (!setup.ok()) return 1;

  const std::string mailIn = joined(bbsDirectory, "mail.in");
  std::string importReal, mailReal;
  const bool sameImport = !config.importPath.empty() &&
                          fs.resolvePath(parentOf(config.importPath), importReal) == 0 &&
                          fs.resolvePath(bbsDirectory, mailReal) == 0 && importReal == mailReal &&
                          upperCase(config.importPath.substr(config.importPath.rfind('/') + 1)) == "MAIL.IN";
  if (!sameImport) {
    tellSysop("next: the BBS must import the run's C:\\FBB\\MAIL.IN: in " + configPath + " set the line  import = " +
              mailIn + "  (now " + (config.importPath.empty() ? "none" : config.importPath) + "), then restart the BBS");
  }
  const std::string drive = "CORVELAN_DRIVE_C=" + shellQuoted(root);
  const std::string conf = bbsConfigPath("", environment) == configPath ? "" : " --config " + shellQuoted(configPath);
  tellSysop("next: check the station: cd " + shellQuoted(root) + " && " + drive + " corvelan --check" + conf);
  tellSysop("next: a trial run that changes nothing: cd " + shellQuoted(root) + " && " + drive + " corvelan --dry-run");
  tellSysop("next: the monthly timer: in /etc/default/corvelan set CORVELAN_USER=" + runner + ", CORVELAN_DRIVE_C=" +
            root + " and FBBCONF=" + configPath + ", then as root: systemctl enable --now corvelan.timer");
  return 0;
}

}  // namespace corvelan
