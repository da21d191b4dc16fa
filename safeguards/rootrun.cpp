#include "safeguards/rootrun.h"

#include <algorithm>
#include <set>

#include "base/environmentsettings.h"
#include "base/shellquote.h"
#include "dos/hostnames.h"
#include "dos/names.h"
#include "safeguards/access.h"
#include "safeguards/stationstate.h"
#include "stage/commandlines.h"

namespace corvelan {

namespace {

std::string parentOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return "/";
  return path.substr(0, slash);
}

class Survey {
 public:
  Survey(dos::FileSystem& fs, std::vector<ChangeableEntry>& found) : fs_(fs), found_(found) {}

  // What is found from here on is of the station's state, and is removed
  // or given back at `entry`.
  void inState(std::string entry) { stateEntry_ = std::move(entry); }

  // The entry as the links lead, and every directory above it; then the
  // directories above the path as written (a link among them is in one).
  void entry(const std::string& what, const std::string& hostPath) {
    std::string real;
    if (fs_.resolvePath(hostPath, real) != 0) {
      // A link that leads nowhere yet: what a run makes through it is made
      // in the directory its target names.
      std::string target;
      if (fs_.readSymbolicLink(hostPath, target) != 0 || target.empty()) return;
      if (target.front() != '/') target = parentOf(hostPath) + "/" + target;
      if (fs_.resolvePath(parentOf(target), real) == 0) chain("the directory " + what + " leads into", real);
      return;
    }
    chain(what, real);
    for (std::string above = parentOf(hostPath); hostPath != "/" && above != hostPath;) {
      std::string resolved;
      if (fs_.resolvePath(above, resolved) == 0) chain("a directory above " + what, resolved);
      if (above == "/") break;
      above = parentOf(above);
    }
  }

 private:
  void chain(const std::string& what, const std::string& real) {
    std::string path = real;
    std::string name = what;
    for (;;) {
      if (seen_.insert(path).second) {
        dos::EntryStatus status;
        if (fs_.entryStatus(path, status) == 0) {
          const std::string why = changeableByOthers(status);
          if (!why.empty()) found_.push_back({name, path, why, stateEntry_});
        }
      }
      if (path == "/") return;
      path = parentOf(path);
      if (name.rfind("a directory above ", 0) != 0) name = "a directory above " + what;
    }
  }

  dos::FileSystem& fs_;
  std::vector<ChangeableEntry>& found_;
  std::set<std::string> seen_;
  std::string stateEntry_;
};

// The first link on the way from the stats directory down to `below` (a
// path inside it), else `below` itself: what leads the state elsewhere.
std::string firstLinkOnTheWay(dos::FileSystem& fs, const std::string& stats, const std::string& below) {
  for (std::size_t slash = below.find('/', stats.size() + 1);; slash = below.find('/', slash + 1)) {
    const std::string step = below.substr(0, slash);
    if (fs.isSymbolicLink(step) == 1) return step;
    if (slash == std::string::npos) return below;
  }
}

bool hostPath(dos::FileSystem& fs, const dos::Drives& drives, const std::string& dosName, std::string& path) {
  dos::QualifiedName q;
  dos::HostName host;
  if (dos::qualifyNameOrRefuse(dosName, drives, q) != 0 || q.hasWildcard ||
      dos::resolveHostName(fs, drives, q, host) != 0 || !host.exists) {
    return false;
  }
  path = host.path;
  return true;
}

}  // namespace

std::vector<ChangeableEntry> changeableByOthers(dos::FileSystem& fs, const dos::Drives& drives,
                                                const std::vector<std::string>& environment) {
  std::vector<ChangeableEntry> found;
  if (!drives.isMapped('C')) return found;
  Survey survey(fs, found);
  survey.entry("the root of C:", drives.root('C'));
  const std::string interpreter = interpreterName(environment);
  std::string path;
  if (hostPath(fs, drives, interpreter, path)) survey.entry("the command interpreter " + interpreter, path);
  for (const std::string name : {"C:\\FBB", "C:\\FBB\\STATS", "C:\\FBB\\STATS\\STATUS.BAT",
                                 "C:\\FBB\\STATS\\STATUS.2SA", "C:\\FBB\\SYSTEM\\LOG"}) {
    if (hostPath(fs, drives, name, path)) survey.entry(name, path);
  }
  // The station's own state: a run moves files into it and trusts what it
  // reads there, so it is surveyed like the rest, each kept folder too.
  if (hostPath(fs, drives, "C:\\FBB\\STATS", path)) {
    const std::string name = "C:\\FBB\\STATS/" + std::string(station::kStateFolder);
    const auto state = [&](const std::string& what, const std::string& entry) {
      survey.inState(firstLinkOnTheWay(fs, path, entry));
      survey.entry(what, entry);
    };
    state("the state folder " + name, station::stateDirectory(path));
    const std::string kept = station::keptDirectory(path);
    state("the kept folder " + name + "/" + std::string(station::kKeptFolder), kept);
    std::vector<dos::HostEntry> folders;
    if (fs.listDirectory(kept, folders) == 0) {
      std::sort(folders.begin(), folders.end(), [](const dos::HostEntry& a, const dos::HostEntry& b) { return a.name < b.name; });
      for (const dos::HostEntry& f : folders) {
        state("the kept report " + name + "/" + std::string(station::kKeptFolder) + "/" + f.name, kept + "/" + f.name);
      }
    }
    state("the record of hand-offs " + name + "/" + std::string(station::kHandoffRecord),
          station::handoffRecordPath(path));
  }
  return found;
}

std::string changeableList(const std::vector<ChangeableEntry>& found) {
  std::string text;
  for (const ChangeableEntry& e : found) {
    if (!text.empty()) text += "; ";
    text += e.hostPath + " (" + e.what + ") is " + e.why;
  }
  return text;
}

namespace {

// An entry of the state that is not the station owner's: where the state
// leads, what to look at and the command that removes it or gives it back.
std::string notTheOwnersAdvice(dos::FileSystem& fs, const ChangeableEntry& e, std::uint32_t owner) {
  const std::string ownerName = dos::userName(owner);
  const std::string who = " is " + e.why + ", not by " + ownerName + ", the owner of C:\\FBB\\STATS: it is not the station "
                          "owner's; look at what it ";
  std::string target;
  if (fs.readSymbolicLink(e.stateEntry, target) == 0) {
    return "the link " + e.stateEntry + " leads to " + target + ", " +
           (e.hostPath == target ? "which" : "and " + e.hostPath) + who +
           "leads to, then remove the link (a run makes the state folder anew): rm -- " + shellQuoted(e.stateEntry);
  }
  dos::EntryStatus status;
  const bool folder = fs.entryStatus(e.stateEntry, status) == 0 && status.type == dos::HostEntry::Type::directory;
  return e.stateEntry + (e.stateEntry == e.hostPath ? std::string() : " (" + e.hostPath + ")") + who + "holds, then give it to " +
         ownerName + " (chown " + (folder ? "-R " : "") + shellQuoted(ownerName) + " -- " + shellQuoted(e.stateEntry) +
         ") or remove it (rm " + (folder ? "-r " : "") + "-- " + shellQuoted(e.stateEntry) + ")";
}

}  // namespace

std::string runAsOwnerAdvice(dos::FileSystem& fs, const dos::Drives& drives,
                             const std::vector<std::string>& environment, const std::vector<ChangeableEntry>& all,
                             const RunAs& runAs) {
  std::uint32_t owner = 0;
  std::string stats;
  dos::EntryStatus status;
  if (hostPath(fs, drives, "C:\\FBB\\STATS", stats) && fs.entryStatus(stats, status) == 0) owner = status.owner;
  // What another user put in the state, or a link there leads to, is not
  // the station's: the station is not to be given to that user.
  std::string notTheOwners;
  std::set<std::string> named;
  std::vector<ChangeableEntry> found;
  for (const ChangeableEntry& e : all) {
    const bool foreign = !e.stateEntry.empty() && fs.entryStatus(e.hostPath, status) == 0 && status.owner != 0 &&
                         status.owner != owner;
    if (!foreign) {
      found.push_back(e);
      continue;
    }
    // One line for an entry, none for what lies inside one named already.
    bool inside = false;
    for (const std::string& n : named) inside = inside || e.stateEntry == n || e.stateEntry.starts_with(n + "/");
    if (inside) continue;
    named.insert(e.stateEntry);
    notTheOwners += (notTheOwners.empty() ? "" : "; ") + notTheOwnersAdvice(fs, e, owner);
  }
  if (found.empty()) return notTheOwners + "; then run it again";
  const std::string then = notTheOwners.empty() ? std::string() : notTheOwners + "; then ";
  // A station of root's with something of another user's in it or above
  // it: that user can run it once the station is that user's too.
  std::string ownerOf = stats;
  for (const ChangeableEntry& e : found) {
    if (owner != 0) break;
    if (fs.entryStatus(e.hostPath, status) == 0 && status.owner != 0) {
      owner = status.owner;
      ownerOf = e.hostPath;
    }
  }
  if (owner == 0) {
    std::string paths;
    for (const ChangeableEntry& e : found) paths += " " + shellQuoted(e.hostPath);
    return then + "take the others' write permission away (chmod go-w" + paths + ") and run it again";
  }
  std::string command = "cd " + shellQuoted(runAs.workingDirectory) + " && runuser -u " + shellQuoted(dos::userName(owner)) +
                        " -- env";
  for (const std::string& e : environment) {
    // The settings that make the run: the drives, its interpreter, its
    // bounds in time and the BBS's fbb.conf.
    if (e.starts_with(settings::kDrive) || e.starts_with(std::string(settings::kCommandTimeout) + "=") ||
        e.starts_with(std::string(settings::kHandoffWait) + "=") || e.starts_with(std::string(settings::kComspec) + "=") ||
        e.starts_with(std::string(settings::kBbsConfig) + "=")) {
      command += " " + shellQuoted(e);
    }
  }
  command += " " + shellQuoted(runAs.program);
  for (const std::string& a : runAs.arguments) command += " " + shellQuoted(a);
  std::string root;
  const std::string give = ownerOf == stats || !hostPath(fs, drives, "C:\\", root)
                               ? std::string()
                               : ", once the station is that user's too (chown -R " + shellQuoted(dos::userName(owner)) +
                                     " " + shellQuoted(root) + ")";
  return then + "run it as " + dos::userName(owner) + ", the owner of " +
         (ownerOf.empty() ? std::string("the station") : ownerOf) + give + ", instead: " + command;
}

}  // namespace corvelan
