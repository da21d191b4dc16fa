#include "dos/hostnames.h"

#include <algorithm>
#include <cerrno>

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
  const HostEntry* entry;
  bool preferred;  // named as a new file of that DOS name would be
};

Visible visible(std::string dosName, const HostEntry& e) {
  const bool preferred = e.name == newHostName(dosName);
  return {std::move(dosName), &e, preferred};
}

// Name order; of two entries of one DOS name, the one meant comes first.
bool visibleBefore(const Visible& a, const Visible& b) {
  if (a.dosName != b.dosName) return a.dosName < b.dosName;
  if (a.preferred != b.preferred) return a.preferred;
  return a.entry->name < b.entry->name;
}

// The entries of a listing that DOS names can see, one per DOS name, in
// name order.
std::vector<Visible> visibleEntries(const std::vector<HostEntry>& entries) {
  std::vector<Visible> all;
  all.reserve(entries.size());
  for (const HostEntry& e : entries) {
    std::string dosName = dosNameOfHostEntry(e.name);
    if (!dosName.empty()) all.push_back(visible(std::move(dosName), e));
  }
  std::sort(all.begin(), all.end(), visibleBefore);
  all.erase(std::unique(all.begin(), all.end(), [](const Visible& a, const Visible& b) { return a.dosName == b.dosName; }),
            all.end());
  return all;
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

// The entry of `directory` that the DOS name means, or nullptr. 0 or -errno
// of the listing.
int findEntry(FileSystem& fs, const std::string& directory, const std::string& dosName,
              std::vector<HostEntry>& entries, const HostEntry*& found) {
  found = nullptr;
  entries.clear();
  const int r = fs.listDirectory(directory, entries);
  if (r < 0) return r;
  bool any = false;
  Visible best{};
  for (const HostEntry& e : entries) {
    if (!mayHaveDosName(e.name, dosName)) continue;
    if (dosNameOfHostEntry(e.name) != dosName) continue;
    Visible v = visible(dosName, e);
    if (!any || visibleBefore(v, best)) best = std::move(v);
    any = true;
  }
  if (any) found = best.entry;
  return 0;
}

// Walks the directories on the way to the last component.
int walkDirectories(FileSystem& fs, const std::vector<std::string>& components, std::string& directory) {
  std::vector<HostEntry> entries;
  for (std::size_t i = 0; i + 1 < components.size(); ++i) {
    const std::string dosName = componentDosName(components[i]);
    if (dosName.empty()) return -ENOENT;
    const HostEntry* e = nullptr;
    const int r = findEntry(fs, directory, dosName, entries, e);
    if (r < 0) return r;
    if (e == nullptr) return -ENOENT;
    if (e->type != HostEntry::Type::directory) return -ENOTDIR;
    directory = joinHostPath(directory, e->name);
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
  std::vector<HostEntry> entries;
  const HostEntry* e = nullptr;
  r = findEntry(fs, directory, dosName, entries, e);
  if (r < 0) return r;
  if (e != nullptr) {
    out.path = joinHostPath(directory, e->name);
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
  int r = resolveParentDirectory(fs, drives, pattern, directory);
  if (r < 0) return r;
  std::vector<HostEntry> entries;
  r = fs.listDirectory(directory, entries);
  if (r < 0) return r;
  const std::string last = pattern.components().back();
  for (Visible& v : visibleEntries(entries)) {
    const HostEntry::Type type = v.entry->type;
    if (type != HostEntry::Type::regular && !(withDirectories && type == HostEntry::Type::directory)) continue;
    if (!matchesPattern(last, v.dosName)) continue;
    out.push_back({std::move(v.dosName), joinHostPath(directory, v.entry->name), type});
  }
  return 0;
}

}  // namespace corvelan::dos
