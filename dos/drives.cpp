/*
 * Keeps which host directory each DOS drive letter stands for, together with a current drive and a
 * current directory per drive. fromEnvironment builds the table from settings and places the host
 * working directory on a drive. stateText and applyStateText carry the current drive and
 * directories as text, without the roots, so the reader must have its drives mapped already.
 * dosNameOfHostFile goes the other way, from a host path to a DOS name, and gives an empty text
 * when there is none.
 */
#include "dos/drives.h"

#include "base/environmentsettings.h"
#include "base/failure.h"
#include "dos/hostnames.h"
#include "dos/names.h"

namespace corvelan::dos {

namespace {

constexpr std::string_view kDrivePrefix = settings::kDrive;

// Valid for 'A' to 'Z' only; a letter from outside must pass isDriveLetter first, which refuses
// lower case too.
std::size_t indexOf(char drive) { return static_cast<std::size_t>(drive - 'A'); }
bool isDriveLetter(char c) { return c >= 'A' && c <= 'Z'; }

// A root as kept: absolute (a relative mapping is taken from the host
// working directory at start), no trailing "/" except for "/" itself.
std::string rootPath(std::string_view value, const std::string& hostWorkingDirectory) {
  std::string root(value);
  // The value must not be empty, which fromEnvironment sees to before the call.
  if (root[0] != '/') root = hostWorkingDirectory + "/" + root;
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}

std::string realPath(FileSystem& fs, const std::string& path) {
  std::string real;
  return fs.resolvePath(path, real) == 0 ? real : std::string();
}

// The directories of a host path below a root as a DOS path ("FBB\STATS");
// false when a component has no DOS name.
bool dosDirectoriesBelow(std::string_view below, std::string& out) {
  out.clear();
  std::size_t i = 0;
  while (i < below.size()) {
    while (i < below.size() && below[i] == '/') ++i;
    std::size_t end = below.find('/', i);
    if (end == std::string_view::npos) end = below.size();
    // Reached when nothing but slashes was left, so a trailing "/" adds no empty component.
    if (end == i) break;
    const std::string name = dosNameOfHostEntry(below.substr(i, end - i));
    if (name.empty()) return false;
    if (!out.empty()) out += '\\';
    out += name;
    i = end;
  }
  return true;
}

// The current directory a host path below a root stands for ("FBB\STATS"),
// or the root when a component is not a valid DOS name.
std::string directoryBelow(std::string_view below) {
  std::string directory;
  return dosDirectoriesBelow(below, directory) ? directory : std::string();
}

// The drive whose root (as `rootOf` gives it) holds `directory`, the
// longest root first, with the directories below it; 0 when none does.
template <typename RootOf>
char driveHolding(const Drives& drives, const std::string& directory, RootOf rootOf, std::string& below) {
  char best = 0;
  std::size_t bestSize = 0;
  for (char d = 'A'; d <= 'Z'; ++d) {
    if (!drives.isMapped(d)) continue;
    const std::string root = rootOf(d);
    if (root.empty()) continue;
    // The byte after the root must be "/", or a root /srv/C would also claim /srv/CD.
    const bool inside = root == "/" || directory == root ||
                        (directory.size() > root.size() && directory.compare(0, root.size(), root) == 0 &&
                         directory[root.size()] == '/');
    // An equally long root does not replace the one found, so the earlier letter wins.
    if (!inside || (best != 0 && root.size() <= bestSize)) continue;
    std::string names;
    // Tested before `best` is set, so `below` always belongs to the drive returned. With root
    // /srv/C and directory /srv/C/FBB/STATS the text handed over is "/FBB/STATS"; its leading
    // slash is skipped there.
    if (!dosDirectoriesBelow(std::string_view(directory).substr(root == "/" ? 0 : root.size()), names)) continue;
    best = d;
    bestSize = root.size();
    below = std::move(names);
  }
  return best;
}

// Whether `directory` is a directory text as qualification makes it: no
// empty component, and unchanged when qualified again from the root.
bool isQualifiedDirectory(const Drives& drives, char drive, const std::string& directory) {
  // An empty text is the root directory of the drive.
  if (directory.empty()) return true;
  if (isNameSeparator(directory.front()) || isNameSeparator(directory.back())) return false;
  for (std::size_t i = 1; i < directory.size(); ++i) {
    if (isNameSeparator(directory[i]) && isNameSeparator(directory[i - 1])) return false;
  }
  const std::string full = std::string(1, drive) + ":\\" + directory;
  QualifiedName q;
  // The round trip must give back the very same text, so a directory that qualification would
  // rewrite is refused, as is one with wildcards.
  return qualifyNameOrRefuse(full, drives, q) == 0 && !q.hasWildcard && q.text == full;
}

}  // namespace

Drives Drives::fromEnvironment(const std::vector<std::string>& environment, const std::string& hostWorkingDirectory,
                               FileSystem& fs) {
  Drives drives;
  for (const std::string& s : environment) {
    // The length check leaves room for the letter and the "=", which the next lines read by index.
    if (s.size() < kDrivePrefix.size() + 2 || s.compare(0, kDrivePrefix.size(), kDrivePrefix) != 0) continue;
    const char letter = s[kDrivePrefix.size()];
    if (!isDriveLetter(letter) || s[kDrivePrefix.size() + 1] != '=') continue;
    const std::string_view value = std::string_view(s).substr(kDrivePrefix.size() + 2);
    // An empty value maps nothing, and does not undo an earlier mapping of the same letter. A
    // later value that is not empty replaces the earlier root.
    if (value.empty()) continue;
    drives.mapped_[indexOf(letter)] = true;
    drives.roots_[indexOf(letter)] = rootPath(value, hostWorkingDirectory);
  }

  // The drive whose root holds the host working directory, the longest root
  // first; among equal roots the earlier letter.
  std::string cwd = realPath(fs, hostWorkingDirectory);
  // Both sides are compared as resolved paths, so a working directory reached through a link still
  // finds its drive. If it cannot be resolved, it is compared as given.
  if (cwd.empty()) cwd = hostWorkingDirectory;
  std::string best;
  char bestDrive = 0;
  for (char d = 'A'; d <= 'Z'; ++d) {
    if (!drives.isMapped(d)) continue;
    const std::string real = realPath(fs, drives.root(d));
    // A root that cannot be resolved stays mapped but cannot become the current drive here.
    if (real.empty()) continue;
    const bool inside = real == "/" || cwd == real ||
                        (cwd.size() > real.size() && cwd.compare(0, real.size(), real) == 0 && cwd[real.size()] == '/');
    // With C at /srv/C and D at /srv/C/FBB, a working directory /srv/C/FBB/STATS goes to D with
    // the directory STATS, since D's root is longer.
    if (!inside || (bestDrive != 0 && real.size() <= best.size())) continue;
    best = real;
    bestDrive = d;
  }
  if (bestDrive != 0) {
    drives.current_ = bestDrive;
    // Unlike driveHolding, the drive is kept even when a component has no DOS name; its current
    // directory is then the root.
    drives.directories_[indexOf(bestDrive)] =
        directoryBelow(std::string_view(cwd).substr(best == "/" ? 0 : best.size()));
  }
  return drives;
}

bool Drives::isMapped(char drive) const { return isDriveLetter(drive) && mapped_[indexOf(drive)]; }

// A reference is returned, so the empty answer for a char that is no drive letter has to be a
// static string that outlives the call.
const std::string& Drives::root(char drive) const {
  static const std::string none;
  return isDriveLetter(drive) ? roots_[indexOf(drive)] : none;
}

// Checks the letter but not whether it is mapped; applyStateText asks isMapped itself before it
// changes the drive.
void Drives::setCurrentDrive(char drive) {
  if (isDriveLetter(drive)) current_ = drive;
}

const std::string& Drives::currentDirectory(char drive) const {
  static const std::string none;
  return isDriveLetter(drive) ? directories_[indexOf(drive)] : none;
}

// The directory is stored as given, without the check applyStateText makes, so the caller must
// pass it in qualified form.
void Drives::setCurrentDirectory(char drive, std::string directory) {
  if (isDriveLetter(drive)) directories_[indexOf(drive)] = std::move(directory);
}

std::string Drives::stateText() const {
  std::string text(1, current_);
  for (char d = 'A'; d <= 'Z'; ++d) {
    if (!isMapped(d)) continue;
    text += ';';
    text += d;
    text += '=';
    text += directories_[indexOf(d)];
  }
  return text;
}

// Parts are applied one by one: a malformed part, an unmapped letter or an unqualified directory
// is passed over and the old value stays, while the other parts still take effect.
void Drives::applyStateText(std::string_view state) {
  std::size_t i = 0;
  bool first = true;
  while (i <= state.size()) {
    std::size_t end = state.find(';', i);
    if (end == std::string_view::npos) end = state.size();
    const std::string_view part = state.substr(i, end - i);
    // A bare letter means the current drive in first place only; later parts need the "X=" form.
    if (first && part.size() == 1) {
      if (isMapped(part[0])) current_ = part[0];
    } else if (part.size() >= 2 && part[1] == '=' && isMapped(part[0])) {
      std::string directory(part.substr(2));
      if (isQualifiedDirectory(*this, part[0], directory)) directories_[indexOf(part[0])] = std::move(directory);
    }
    first = false;
    i = end + 1;
  }
}

std::string dosNameOfHostFile(const Drives& drives, std::string_view hostPath, const std::string& hostWorkingDirectory,
                              FileSystem& fs) {
  std::string path(hostPath);
  if (path.empty()) return std::string();
  if (path[0] != '/') path = hostWorkingDirectory + "/" + path;
  const std::size_t slash = path.rfind('/');
  // The last component is taken before any links are resolved, so a file that is itself a link
  // keeps its own name.
  const std::string leaf = dosNameOfHostEntry(std::string_view(path).substr(slash + 1));
  if (leaf.empty()) return std::string();
  std::string directory = path.substr(0, slash);
  while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
  // For a file directly under "/" the text before the slash is empty, though its directory is the
  // host root.
  if (directory.empty()) directory = "/";
  std::string below;
  // The path is first matched as written. Resolved paths are the second try, for a directory that
  // reaches a drive's root only through a link.
  char drive = driveHolding(drives, directory, [&](char d) { return drives.root(d); }, below);
  if (drive == 0) {
    const std::string real = realPath(fs, directory);
    if (!real.empty()) drive = driveHolding(drives, real, [&](char d) { return realPath(fs, drives.root(d)); }, below);
  }
  if (drive == 0) return std::string();
  std::string name = std::string(1, drive) + ":\\" + below;
  // A file in the drive's root has an empty `below`, and "C:\" already ends in the separator.
  if (!below.empty()) name += '\\';
  name += leaf;
  QualifiedName q;
  // The name is handed out only if qualification leaves it unchanged, so the caller gets a name
  // that leads back to itself, or an empty text.
  if (qualifyNameOrRefuse(name, drives, q) != 0 || q.hasWildcard || q.text != name) return std::string();
  return name;
}

}  // namespace corvelan::dos
