#include "dos/hostnames.h"

#include <algorithm>
#include <cerrno>

#include "base/text.h"

namespace corvelan::dos {

namespace {

constexpr std::size_t kNamePartLength = 8;
constexpr std::size_t kExtensionLength = 3;

std::string_view trimTrailingBlanks(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// Name part and extension of a name with the blanks at their ends trimmed,
// joined again as NAME.EXT (or NAME), each byte passed through `shape`.
template <typename Shape>
std::string joinedParts(std::string_view name, std::string_view extension, Shape shape) {
  std::string out;
  out.reserve(name.size() + extension.size() + 1);
  for (char c : trimTrailingBlanks(name)) out += shape(c);
  extension = trimTrailingBlanks(extension);
  if (!extension.empty()) {
    out += '.';
    for (char c : extension) out += shape(c);
  }
  return out;
}

char lowerCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string joinHostPath(const std::string& directory, std::string_view name) {
  std::string path = directory;
  if (path.empty() || path.back() != '/') path += '/';
  path.append(name);
  return path;
}

// An entry of a listing seen as a DOS name.
struct Visible {
  std::string dosName;
  std::string hostName;
  HostEntry::Type type;
  bool preferred;  // named as a new file of that DOS name would be
};

// Name order; of two entries of one DOS name, the one meant comes first.
bool visibleBefore(const Visible& a, const Visible& b) {
  if (a.dosName != b.dosName) return a.dosName < b.dosName;
  if (a.preferred != b.preferred) return a.preferred;
  return a.hostName < b.hostName;
}

// False when the host name cannot have the DOS name, found without building
// its DOS name: up to the DOS name's first blank or dot, the DOS name is the
// host name upper-cased.
bool mayHaveDosName(std::string_view hostName, std::string_view dosName) {
  for (std::size_t i = 0; i < dosName.size() && dosName[i] != ' ' && dosName[i] != '.'; ++i) {
    if (i >= hostName.size() || upperCase(hostName[i]) != dosName[i]) return false;
  }
  return true;
}

// The entry of a directory that one DOS name means, found in one visit of
// its listing: of the entries of that DOS name, the one meant.
class EntryFinder final : public EntryVisitor {
 public:
  explicit EntryFinder(const std::string& dosName) : dosName_(dosName), newName_(newHostName(dosName)) {}

  // Up to the DOS name's first blank or dot, the host name is the DOS name
  // in either case.
  std::string_view namePrefix() override {
    return std::string_view(dosName_).substr(0, dosName_.find_first_of(" ."));
  }

  bool wants(std::string_view name) override {
    return mayHaveDosName(name, dosName_) && dosNameOfHostEntry(name) == dosName_;
  }

  void visit(const HostEntry& e) override {
    Visible v{dosName_, e.name, e.type, e.name == newName_};
    if (found_ && !visibleBefore(v, best_)) return;
    best_ = std::move(v);
    found_ = true;
  }

  // The entry meant, or nullptr.
  const Visible* found() const { return found_ ? &best_ : nullptr; }

 private:
  const std::string& dosName_;
  const std::string newName_;
  bool found_ = false;
  Visible best_{};
};

// Walks the directories on the way to the last component.
int walkDirectories(FileSystem& fs, const std::vector<std::string>& components, std::string& directory) {
  for (std::size_t i = 0; i + 1 < components.size(); ++i) {
    const std::string dosName = componentDosName(components[i]);
    if (dosName.empty()) return -ENOENT;
    EntryFinder finder(dosName);
    const int r = fs.visitDirectory(directory, finder);
    if (r < 0) return r;
    const Visible* e = finder.found();
    if (e == nullptr) return -ENOENT;
    if (e->type != HostEntry::Type::directory) return -ENOTDIR;
    directory = joinHostPath(directory, e->hostName);
  }
  return 0;
}

}  // namespace

std::string dosNameOfHostEntry(std::string_view hostName) {
  if (hostName.empty() || hostName[0] == '.') return std::string();
  const std::size_t dot = hostName.find('.');
  const std::string_view name = hostName.substr(0, dot);
  const std::string_view extension = dot == std::string_view::npos ? std::string_view() : hostName.substr(dot + 1);
  if (name.size() > kNamePartLength || extension.size() > kExtensionLength) return std::string();
  if (trimTrailingBlanks(name).empty()) return std::string();
  if (dot != std::string_view::npos && trimTrailingBlanks(extension).empty()) return std::string();
  for (char c : extension) {
    if (c == '.') return std::string();
  }
  for (char c : hostName) {
    if (c != '.' && (isBadNameCharacter(c) || c == '*' || c == '?' || isNameSeparator(c))) return std::string();
  }
  return joinedParts(name, extension, upperCase);
}

std::string componentDosName(std::string_view component) {
  const std::size_t dot = component.find('.');
  const std::string_view name = component.substr(0, dot);
  if (trimTrailingBlanks(name).empty()) return std::string();
  const std::string_view extension = dot == std::string_view::npos ? std::string_view() : component.substr(dot + 1);
  return joinedParts(name, extension, upperCase);
}

std::string newHostName(std::string_view component) {
  const std::size_t dot = component.find('.');
  const std::string_view extension = dot == std::string_view::npos ? std::string_view() : component.substr(dot + 1);
  return joinedParts(component.substr(0, dot), extension, lowerCase);
}

int resolveParentDirectory(FileSystem& fs, const Drives& drives, const QualifiedName& name,
                           std::string& hostDirectory) {
  if (!drives.isMapped(name.drive)) return -ENXIO;
  hostDirectory = drives.root(name.drive);
  return walkDirectories(fs, name.components(), hostDirectory);
}

int currentHostDirectory(FileSystem& fs, const Drives& drives, std::string& hostDirectory) {
  // The directory that holds a relative name is the current directory.
  QualifiedName q;
  if (qualifyNameOrRefuse("X", drives, q) != 0) return -ENXIO;
  return resolveParentDirectory(fs, drives, q, hostDirectory);
}

int resolveHostName(FileSystem& fs, const Drives& drives, const QualifiedName& name, HostName& out) {
  out = HostName();
  std::string directory;
  int r = resolveParentDirectory(fs, drives, name, directory);
  if (r < 0) return r;
  const std::vector<std::string> components = name.components();
  const std::string& last = components.back();
  if (last.empty()) {
    // The directory itself.
    HostEntry::Type type = HostEntry::Type::other;
    r = fs.entryType(directory, type);
    if (r < 0) return r;
    out.path = directory;
    out.exists = true;
    out.type = type;
    return 0;
  }
  const std::string dosName = componentDosName(last);
  if (dosName.empty()) return -EINVAL;
  EntryFinder finder(dosName);
  r = fs.visitDirectory(directory, finder);
  if (r < 0) return r;
  if (const Visible* e = finder.found()) {
    out.path = joinHostPath(directory, e->hostName);
    out.exists = true;
    out.type = e->type;
  } else {
    out.path = joinHostPath(directory, newHostName(last));
  }
  return 0;
}

int findFiles(FileSystem& fs, const Drives& drives, const QualifiedName& pattern, std::vector<FoundFile>& out,
              bool withDirectories) {
  out.clear();
  std::string directory;
  if (const int r = resolveParentDirectory(fs, drives, pattern, directory); r < 0) return r;
  return findFilesIn(fs, directory, pattern.components().back(), out, withDirectories);
}

int findFilesIn(FileSystem& fs, const std::string& directory, std::string_view pattern, std::vector<FoundFile>& out,
                bool withDirectories) {
  out.clear();
  // The entries whose DOS names match, then one per DOS name in name order:
  // entries of one DOS name all match or none does.
  class Matching final : public EntryVisitor {
   public:
    explicit Matching(std::string pattern) : pattern_(std::move(pattern)) {}
    bool wants(std::string_view name) override {
      const std::string dosName = dosNameOfHostEntry(name);
      return !dosName.empty() && matchesPattern(pattern_, dosName);
    }
    void visit(const HostEntry& e) override {
      std::string dosName = dosNameOfHostEntry(e.name);
      const bool preferred = e.name == newHostName(dosName);
      all.push_back({std::move(dosName), e.name, e.type, preferred});
    }
    std::vector<Visible> all;

   private:
    const std::string pattern_;
  } matching{std::string(pattern)};
  const int r = fs.visitDirectory(directory, matching);
  if (r < 0) return r;
  std::vector<Visible>& all = matching.all;
  std::sort(all.begin(), all.end(), visibleBefore);
  all.erase(std::unique(all.begin(), all.end(), [](const Visible& a, const Visible& b) { return a.dosName == b.dosName; }),
            all.end());
  for (Visible& v : all) {
    if (v.type != HostEntry::Type::regular && !(withDirectories && v.type == HostEntry::Type::directory)) continue;
    out.push_back({std::move(v.dosName), joinHostPath(directory, v.hostName), v.type});
  }
  return 0;
}

}  // namespace corvelan::dos
