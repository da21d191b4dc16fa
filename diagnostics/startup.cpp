/*
 * Checks whether the DOS drives and the command interpreter that a run depends on can be reached
 * from the host, and words what it finds as messages that carry the remedy where one is known. The
 * drive and interpreter checks append to the caller's Findings, as problem or ok, and stop at the
 * first obstacle, because later tests need what earlier ones established. The station search works
 * apart from them: it returns candidate directories, which a second function turns into advice
 * about a mapping that is one level off. The file system is only read; commands such as ln or
 * chmod appear solely as text for the operator.
 */
#include "diagnostics/startup.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/environmentsettings.h"
#include "base/failure.h"
#include "base/text.h"
#include "dos/hostnames.h"
#include "dos/names.h"
#include "dos/uniquefd.h"
#include "diagnostics/bbsfiles.h"
#include "diagnostics/stationfile.h"
#include "stage/commandlines.h"

namespace corvelan {

namespace {

// The "=" belongs to the prefix, so a variable whose name merely begins with the same text does
// not match.
const std::string kComspec = std::string(settings::kComspec) + "=";

void add(Findings& out, Level level, std::string text) { out.push_back(Finding{level, std::move(text)}); }

std::string driveVariable(char drive) { return std::string(settings::kDrive) + drive; }

// Only the presence of the variable counts: an entry with nothing after the "=" still returns
// true. The answer affects the wording of the findings, while the name itself comes from
// interpreterName.
bool hasComspec(const std::vector<std::string>& environment) {
  for (const std::string& s : environment) {
    if (s.rfind(kComspec, 0) == 0) return true;
  }
  return false;
}

// One drive: mapped, and its root a directory.
bool checkDrive(dos::FileSystem& fs, const dos::Drives& drives, char drive, Findings& out) {
  // Every path through here adds exactly one finding, so a drive is reported once, with the first
  // thing that is wrong or as ok.
  const std::string variable = driveVariable(drive);
  if (!drives.isMapped(drive)) {
    add(out, Level::problem,
        variable + " is not set, so there is no drive " + drive +
            ": (the station's C:\\FBB lives there); set it to the host directory of the station's " + drive +
            ": drive, e.g. export " + variable + "='/srv/corvelan/" + drive + "'");
    return false;
  }
  const std::string& root = drives.root(drive);
  dos::EntryStatus status;
  // Failures come back as negative errno values, hence the sign change before strerror.
  const int r = fs.entryStatus(root, status);
  if (r < 0) {
    add(out, Level::problem,
        variable + "=" + root + " names a directory that cannot be reached: " + std::strerror(-r) +
            "; create it or set " + variable + " to the station's directory");
    return false;
  }
  if (status.type != dos::HostEntry::Type::directory) {
    add(out, Level::problem, variable + "=" + root + " is not a directory; set it to the station's directory");
    return false;
  }
  // The one-character string is needed: adding a char straight to the literal would move the
  // pointer instead of appending the letter.
  add(out, Level::ok, "drive " + std::string(1, drive) + ": is " + root + " (" + variable + ")");
  return true;
}

// A host program starts with the ELF mark or with "#!".
bool looksLikeProgram(dos::FileSystem& fs, const std::string& path) {
  const dos::UniqueFd fd(fs, fs.openForReading(path));
  if (!fd) return true;  // unreadable but executable: the start will tell
  char head[4] = {};
  const long got = fs.readBytes(fd.get(), head, sizeof head);
  if (got < 0) return true;
  const std::string_view h(head, static_cast<std::size_t>(got));
  // The literal is split because "E" is a hex digit and would otherwise be taken into the \x7F
  // escape. The view is only as long as what was read, so an empty or shorter file cannot match
  // the four-byte mark.
  return h == "\x7F" "ELF" || h.substr(0, 2) == "#!";
}

}  // namespace

// Whether a host directory holds FBB\STATS, names in any case.
bool holdsStation(dos::FileSystem& fs, const std::string& directory) {
  dos::EntryStatus status;
  // The inner lookup yields the path of FBB, the outer one that of STATS within it. FBB needs no
  // test of its own, since STATS could not be reached as a directory without it.
  const std::string stats = entryInAnyCase(fs, entryInAnyCase(fs, directory, "FBB"), "STATS");
  return fs.entryStatus(stats, status) == 0 && status.type == dos::HostEntry::Type::directory;
}

std::vector<std::string> stationsOneLevelOff(dos::FileSystem& fs, const std::string& root) {
  std::vector<std::string> found;
  // A root that already holds a station has nothing to correct, and the parent is cut from the
  // path text, which needs an absolute path.
  if (root.empty() || root.front() != '/' || holdsStation(fs, root)) return found;
  std::string base = root;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  // Below: the directories of the root (a huge one is looked at in part).
  struct Directories : dos::EntryVisitor {
    // The limit counts directories kept, not entries seen, so plain files do not use it up.
    bool wants(std::string_view) override { return names.size() < kLooked; }
    void visit(const dos::HostEntry& e) override {
      if (e.type == dos::HostEntry::Type::directory && names.size() < kLooked) names.push_back(e.name);
    }
    const std::size_t kLooked = 4096;
    std::vector<std::string> names;
  } below;
  (void)fs.visitDirectory(base, below);  // one that cannot be listed has no station below to name
  // Sorting makes the result independent of the order in which the file system lists its entries.
  // The parent, if it qualifies, comes after all of these.
  std::sort(below.names.begin(), below.names.end());
  for (const std::string& name : below.names) {
    // With base "/" the prefix is dropped, so a child becomes "/srv" and not "//srv".
    const std::string path = (base == "/" ? "" : base) + "/" + name;
    if (holdsStation(fs, path)) found.push_back(path);
  }
  // Above: the directory the root is in.
  const std::size_t slash = base.rfind('/');
  if (base != "/" && slash != std::string::npos) {
    // For "/srv/C" the last slash is at 4 and the parent is "/srv"; for "/srv" it is at 0, where
    // an empty substring would result, so "/" is given instead.
    const std::string parent = slash == 0 ? "/" : base.substr(0, slash);
    if (holdsStation(fs, parent)) found.push_back(parent);
  }
  return found;
}

std::string mappingOffText(const std::string& root, const std::vector<std::string>& candidates) {
  if (candidates.empty()) return std::string();
  const std::string where = "CORVELAN_DRIVE_C=" + root + " holds no FBB\\STATS, ";
  if (candidates.size() == 1) {
    const bool above = candidates.front().size() < root.size();
    return where + "but the directory one level " + (above ? "above" : "below") + " it does (" + candidates.front() +
           "): the mapping is one level " + (above ? "too low" : "too high") + "; set CORVELAN_DRIVE_C=" +
           shellQuoted(candidates.front()) + " (in /etc/default/corvelan or the crontab too), not a new station here";
  }
  // With several candidates the text lists them all and leaves the choice to the operator, since a
  // wrong pick would point the run at another station.
  std::string names;
  for (const std::string& c : candidates) names += (names.empty() ? "" : ", ") + c;
  return where + "but " + std::to_string(candidates.size()) + " directories one level away do (" + names +
         "): set CORVELAN_DRIVE_C to the one that is this station's; none is chosen here";
}

void checkDrives(dos::FileSystem& fs, const dos::Drives& drives, Findings& out) {
  // C: is checked whatever the current drive is; a different current drive gets its own check
  // below.
  checkDrive(fs, drives, 'C', out);
  const char current = drives.currentDrive();
  if (current != 'C') {
    add(out, Level::problem,
        std::string("the current drive is ") + current +
            ": (the host working directory lies inside its root), so the run stops with \"Path not found\" at "
            "0001:0013 before DEL LOG.WRI, which would delete there: start it from inside the C: directory (" +
            (drives.isMapped('C') ? drives.root('C') : std::string("CORVELAN_DRIVE_C")) + ")");
    checkDrive(fs, drives, current, out);
  }
}

void checkInterpreter(dos::FileSystem& fs, const dos::Drives& drives, const std::vector<std::string>& environment,
                      int startError, Findings& out) {
  const std::string name = interpreterName(environment);
  const std::string what =
      hasComspec(environment) ? "the interpreter COMSPEC=" + name : "the interpreter " + name + " (no COMSPEC)";
  // The interpreter installed beside this program, linked where the run
  // looks for it.
  std::string self, installed = "/usr/bin/corvelan-command";
  // The link target is derived from the running program: "/usr/local/bin/corvelan" gives
  // "/usr/local/bin/corvelan-command". If the link cannot be read, the default above stays.
  if (fs.readSymbolicLink("/proc/self/exe", self) == 0 && self.rfind('/') != std::string::npos) {
    installed = self.substr(0, self.rfind('/')) + "/corvelan-command";
  }
  const auto linkTo = [&](const std::string& hostPath) {
    return "; install corvelan-command there: ln -sfn " + shellQuoted(installed) + " " + shellQuoted(hostPath);
  };
  // A provisional remedy for failures before the name is resolved. It is empty when C: is
  // unmapped, as there is then no host path to link at.
  std::string fix = drives.isMapped('C') ? linkTo(drives.root('C') + "/COMMAND.COM") : std::string();
  dos::QualifiedName q;
  if (const int refused = dos::qualifyNameOrRefuse(name, drives, q); refused != 0) {
    if (refused == failure::deviceUnavailable) {
      // A name with a drive letter blames that drive, so "d:\command.com" reports D; a name
      // without one depends on the current drive.
      const char drive = name.size() >= 2 && name[1] == ':' ? upperCase(name[0]) : drives.currentDrive();
      add(out, Level::problem,
          what + " is on drive " + std::string(1, drive) + ":, which is not mapped (" + driveVariable(drive) +
              " is not set)");
    } else {
      add(out, Level::problem, what + " is no valid DOS file name");
    }
    return;
  }
  if (q.hasWildcard) {
    add(out, Level::problem, what + " holds a wildcard");
    return;
  }
  dos::HostName host;
  const int r = dos::resolveHostName(fs, drives, q, host);
  if (r < 0) {
    add(out, Level::problem, what + ", " + q.text + ": a directory on the way to it is missing (" +
                                 std::strerror(-r) + ")" + fix);
    return;
  }
  const std::string where = q.text + " (" + host.path + ")";
  // From here the remedy names the resolved host path, which may differ from COMMAND.COM in the
  // root of C:.
  fix = linkTo(host.path);
  if (!host.exists) {
    add(out, Level::problem, what + " is missing: " + where + " does not exist" + fix);
    return;
  }
  dos::EntryStatus status;
  // The name was found, yet following it can still fail; that case is reported as a dangling link.
  const int s = fs.entryStatus(host.path, status);
  if (s < 0) {
    add(out, Level::problem,
        what + ": " + where + " is a symbolic link that leads nowhere (" + std::strerror(-s) + ")" + fix);
    return;
  }
  if (status.type != dos::HostEntry::Type::regular) {
    add(out, Level::problem, what + ": " + where + " is not a regular file" + fix);
    return;
  }
  if (const int x = fs.checkExecutable(host.path); x < 0) {
    add(out, Level::problem,
        what + ": " + where + " is not executable (" + std::strerror(-x) + "); chmod +x " + shellQuoted(host.path) +
            ", or link corvelan-command" + fix.substr(fix.find(':')));
    // Cuts the remedy from its first colon, giving "link corvelan-command: ln -sfn ...". This
    // relies on linkTo's text having a colon before the paths; without one, substr would throw.
    return;
  }
  // ENOEXEC from an actual start settles the matter without reading the file; otherwise its first
  // bytes decide.
  if (startError == ENOEXEC || !looksLikeProgram(fs, host.path)) {
    add(out, Level::problem,
        what + ": " + where + " is not a program the host can run (neither a binary nor a script with #!)" + fix);
    return;
  }
  // Reached only when every check above passed, so the errno of the failed start is the one
  // explanation left to give.
  if (startError != 0) {
    add(out, Level::problem, what + ": " + where + " could not be started: " + std::strerror(startError));
    return;
  }
  add(out, Level::ok, what + " is " + where);
}

}  // namespace corvelan
