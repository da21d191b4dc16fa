/*
 * Keeps a tree of files and directories in memory and reports failed file calls as negative errno
 * values. nodes_ maps normalized absolute paths to shared nodes; handles_ maps open handles to a
 * node, a position and access flags. Path calls normalize the path before they look up a node,
 * while handle calls work on the node without its path. Because nodes are shared, an open handle
 * keeps its file after the name is removed, replaced or moved.
 */
#include "testsupport/memory_filesystem.h"

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <vector>

namespace corvelan::testsupport {

namespace {

// "/a//b/./c/../d/" as "/a/b/d"; a relative path is taken from the root.
std::string normalized(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t i = 0;
  // The bound includes path.size(), so an empty path or a trailing slash gives one last empty
  // part, which is skipped below.
  while (i <= path.size()) {
    std::size_t end = path.find('/', i);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(i, end - i);
    if (part == "..") {
      // At the root ".." has nothing to remove and stays there: "/../a" gives "/a".
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = end + 1;
  }
  std::string out;
  for (const std::string& p : parts) out += "/" + p;
  return out.empty() ? "/" : out;
}

// Needs a normalized path: "/a/b" gives "/a" and "/a" gives "/". The root is its own parent, so
// loops that climb must stop at "/" themselves.
std::string parentOf(const std::string& normalizedPath) {
  const std::size_t slash = normalizedPath.rfind('/');
  return slash == 0 ? "/" : normalizedPath.substr(0, slash);
}

}  // namespace

// The root must exist from the start: parentCheck looks it up for every path below it.
MemoryFileSystem::MemoryFileSystem() { nodes_["/"] = newNode(true); }

std::shared_ptr<MemoryFileSystem::Node> MemoryFileSystem::newNode(bool directory) {
  auto node = std::make_shared<Node>();
  node->directory = directory;
  node->mode = directory ? 0755 : 0644;
  // Each node takes a fresh inode number, so a file made again under an old name can be told from
  // the earlier one.
  node->inode = nextInode_++;
  node->modified = time_;
  return node;
}

void MemoryFileSystem::makeDirectory(const std::string& path) {
  const std::string p = normalized(path);
  // Parents are made first, so a file in the way throws before anything is added below it.
  if (p != "/") makeDirectory(parentOf(p));
  auto& node = nodes_[p];
  if (node == nullptr) node = newNode(true);
  if (!node->directory) throw std::logic_error("not a directory: " + p);
}

void MemoryFileSystem::write(const std::string& path, std::string_view bytes, bool executable) {
  const std::string p = normalized(path);
  makeDirectory(parentOf(p));
  auto& node = nodes_[p];
  if (node == nullptr) node = newNode(false);
  if (node->directory) throw std::logic_error("a directory: " + p);
  // An existing node is changed in place: it keeps its inode and owner, and handles open on it see
  // the new bytes.
  node->bytes = std::string(bytes);
  node->modified = time_;
  node->executable = executable;
  node->mode = executable ? 0755 : 0644;
}

void MemoryFileSystem::setOwner(const std::string& path, std::uint32_t owner, std::uint32_t group, std::uint32_t mode) {
  int error = 0;
  const auto node = find(path, error);
  // The set-up helpers throw on a wrong path instead of returning an errno, so a mistake in a test
  // is not taken for a file error.
  if (node == nullptr) throw std::logic_error("no such entry: " + path);
  node->owner = owner;
  node->group = group;
  node->mode = mode;
}

std::string MemoryFileSystem::read(const std::string& path) const {
  int error = 0;
  const auto node = find(path, error);
  // A directory reads as "<missing>" too; use exists to tell the two apart.
  return node == nullptr || node->directory ? "<missing>" : node->bytes;
}

bool MemoryFileSystem::exists(const std::string& path) const {
  int error = 0;
  return find(path, error) != nullptr;
}

// On failure returns null and sets error to a positive errno, which callers negate; on success
// error is left alone. With "/f" a file, "/f/x" gives ENOTDIR, while a name absent from an
// existing directory gives ENOENT.
std::shared_ptr<MemoryFileSystem::Node> MemoryFileSystem::find(const std::string& path, int& error) const {
  const std::string p = normalized(path);
  const auto it = nodes_.find(p);
  if (it != nodes_.end()) return it->second;
  error = parentCheck(p) < 0 ? -parentCheck(p) : ENOENT;
  return nullptr;
}

int MemoryFileSystem::parentCheck(const std::string& path) const {
  // Every directory above must exist and be a directory.
  std::string p = normalized(path);
  // Climbs from the nearest directory to the root, and the first problem met decides the result.
  // The entry itself is not checked, so this also serves paths about to be created.
  while (p != "/") {
    p = parentOf(p);
    const auto it = nodes_.find(p);
    if (it == nodes_.end()) return -ENOENT;
    if (!it->second->directory) return -ENOTDIR;
  }
  return 0;
}

int MemoryFileSystem::open(std::shared_ptr<Node> node, bool reading, bool writing, bool append) {
  // Takes the next number and not the lowest free one, so a handle used after its close is not
  // mistaken for a newer one.
  const int h = nextHandle_++;
  handles_[h] = Open{std::move(node), 0, reading, writing, append};
  return h;
}

// The pointer leads into handles_ and is invalid once closeFile has erased the entry.
MemoryFileSystem::Open* MemoryFileSystem::handle(int h) {
  const auto it = handles_.find(h);
  return it == handles_.end() ? nullptr : &it->second;
}

int MemoryFileSystem::openExisting(const std::string& hostPath, bool reading) {
  int error = 0;
  auto node = find(hostPath, error);
  if (node == nullptr) return -error;
  if (node->directory) return -EISDIR;
  // A handle from here either reads or writes, not both.
  return open(std::move(node), reading, !reading, false);
}

int MemoryFileSystem::openForReading(const std::string& hostPath) { return openExisting(hostPath, true); }

int MemoryFileSystem::openForWriting(const std::string& hostPath) { return openExisting(hostPath, false); }

int MemoryFileSystem::openForOutput(const std::string& hostPath, bool append) {
  const std::string p = normalized(hostPath);
  if (const int r = parentCheck(p); r < 0) return r;
  // For a new name this inserts a null pointer, which the next line must fill: lookups use the
  // entries without a null test.
  auto& node = nodes_[p];
  if (node == nullptr) node = newNode(false);
  if (node->directory) return -EISDIR;
  if (!append) node->bytes.clear();
  // node refers to the map's own pointer, so it is passed as a copy; moving it, as openExisting
  // does with its local one, would leave a null entry behind.
  return open(node, false, true, append);
}

int MemoryFileSystem::createFile(const std::string& hostPath) {
  // Opening without append also empties a file that already exists; createNew guards against that
  // with its own check.
  const int h = openForOutput(hostPath, false);
  return h < 0 ? h : closeFile(h);
}

int MemoryFileSystem::createTemporary(std::string& pathTemplate, std::uint32_t mode) {
  constexpr std::string_view kX = "XXXXXX";
  if (pathTemplate.size() < kX.size() || pathTemplate.compare(pathTemplate.size() - kX.size(), kX.size(), kX) != 0) {
    return -EINVAL;
  }
  const std::size_t at = pathTemplate.size() - kX.size();
  std::string path;
  do {
    std::string unique = std::to_string(temporaries_++);
    // Pads with zeros to six places: 7 becomes "000007". The loop goes on to the next number while
    // the name is taken.
    unique.insert(0, kX.size() - std::min(kX.size(), unique.size()), '0');
    path = pathTemplate.substr(0, at) + unique.substr(0, kX.size());
  } while (nodes_.count(normalized(path)) != 0);
  if (const int r = parentCheck(path); r < 0) return r;
  auto node = newNode(false);
  node->mode = mode == dos::kNewFileMode ? 0644 : (mode & 07777);
  nodes_[normalized(path)] = node;
  // Changed only once the file exists, so a failed call leaves the caller's template as it was.
  pathTemplate = path;
  const int h = open(node, false, true, false);
  // The new file starts out locked by its own handle: lockExclusive on it gives -EWOULDBLOCK until
  // that handle is closed.
  handles_[h].locked = true;
  return h;
}

int MemoryFileSystem::createNew(const std::string& hostPath) {
  if (exists(hostPath)) return -EEXIST;
  return createFile(hostPath);
}

int MemoryFileSystem::lockExclusive(const std::string& hostPath) {
  int error = 0;
  auto node = find(hostPath, error);
  if (node == nullptr) return -error;
  for (const auto& [h, o] : handles_) {
    // Compares nodes and not paths, so a lock follows its file through a rename. The lock is a
    // flag on the handle and ends with closeFile.
    if (o.locked && o.node == node) return -EWOULDBLOCK;
  }
  const int h = open(std::move(node), true, false, false);
  handles_[h].locked = true;
  return h;
}

int MemoryFileSystem::syncFile(int h) { return handle(h) != nullptr ? 0 : -EBADF; }

int MemoryFileSystem::syncDirectory(const std::string& hostPath) {
  int error = 0;
  const auto node = find(hostPath, error);
  if (node == nullptr) return -error;
  return node->directory ? 0 : -ENOTDIR;
}

int MemoryFileSystem::isSymbolicLink(const std::string& hostPath) {
  int error = 0;
  return find(hostPath, error) != nullptr ? 0 : -error;
}

int MemoryFileSystem::openNullDevice(bool forOutput) {
  // A file of no name: what is written stays in it until it is closed.
  return open(newNode(false), !forOutput, forOutput, false);
}

// Copies go through reads and writes, so that their faults and counts apply.
long MemoryFileSystem::copyBytes(int, int, std::size_t) { return -ENOSYS; }

long MemoryFileSystem::readBytes(int h, char* buffer, std::size_t count) {
  Open* o = handle(h);
  if (o == nullptr || !o->reading) return -EBADF;
  const std::string& bytes = o->node->bytes;
  // A position at or past the end reads as end of file, which also keeps the subtraction below
  // from wrapping.
  if (o->position >= static_cast<std::int64_t>(bytes.size())) return 0;
  const std::size_t at = static_cast<std::size_t>(o->position);
  const std::size_t n = std::min(count, bytes.size() - at);
  std::copy_n(bytes.data() + at, n, buffer);
  o->position += static_cast<std::int64_t>(n);
  return static_cast<long>(n);
}

long MemoryFileSystem::writeBytes(int h, const char* bytes, std::size_t count) {
  Open* o = handle(h);
  if (o == nullptr || !o->writing) return -EBADF;
  std::string& file = o->node->bytes;
  // Set again at every write, so appends through two handles follow one another instead of
  // overwriting.
  if (o->append) o->position = static_cast<std::int64_t>(file.size());
  const std::size_t at = static_cast<std::size_t>(o->position);
  // Writing past the end fills the gap with zero bytes: a 3-byte file written with 2 bytes at
  // position 5 becomes 7 bytes long, with bytes 3 and 4 zero.
  if (file.size() < at + count) file.resize(at + count, '\0');
  std::copy_n(bytes, count, file.begin() + static_cast<std::ptrdiff_t>(at));
  o->position += static_cast<std::int64_t>(count);
  return static_cast<long>(count);
}

int MemoryFileSystem::cutToZero(int h) {
  Open* o = handle(h);
  if (o == nullptr || !o->writing) return o == nullptr ? -EBADF : -EINVAL;
  o->node->bytes.clear();
  // Without this the next write would start at the old position and put zero bytes before it.
  o->position = 0;
  return 0;
}

std::int64_t MemoryFileSystem::position(int h) {
  Open* o = handle(h);
  return o == nullptr ? -EBADF : o->position;
}

std::int64_t MemoryFileSystem::seekTo(int h, std::int64_t offset) {
  Open* o = handle(h);
  if (o == nullptr) return -EBADF;
  if (offset < 0) return -EINVAL;
  return o->position = offset;
}

std::int64_t MemoryFileSystem::seekToEnd(int h) {
  Open* o = handle(h);
  if (o == nullptr) return -EBADF;
  return o->position = static_cast<std::int64_t>(o->node->bytes.size());
}

int MemoryFileSystem::closeFile(int h) { return handles_.erase(h) == 1 ? 0 : -EBADF; }

int MemoryFileSystem::visitDirectory(const std::string& hostPath, dos::EntryVisitor& visitor) {
  int error = 0;
  const auto node = find(hostPath, error);
  if (node == nullptr) return -error;
  if (!node->directory) return -ENOTDIR;
  const std::string p = normalized(hostPath);
  const std::string prefix = p == "/" ? "/" : p + "/";
  // Entries sharing the prefix lie together in the ordered map. Listing "/a" walks "/a/b" and
  // "/a/b/c" and skips the second, as its rest "b/c" holds a slash. The iterator rests on the
  // entry being visited, so a visitor must not remove that entry.
  for (auto it = nodes_.lower_bound(prefix); it != nodes_.end() && it->first.compare(0, prefix.size(), prefix) == 0;
       ++it) {
    const std::string_view name = std::string_view(it->first).substr(prefix.size());
    // The name is empty only when the root is listed, whose own key equals the prefix.
    if (name.empty() || name.find('/') != std::string_view::npos || !visitor.wants(name)) continue;
    visitor.visit({std::string(name), it->second->directory ? dos::HostEntry::Type::directory : dos::HostEntry::Type::regular});
  }
  return 0;
}

int MemoryFileSystem::entryType(const std::string& hostPath, dos::HostEntry::Type& type) {
  dos::EntryStatus status;
  const int r = entryStatus(hostPath, status);
  if (r == 0) type = status.type;
  return r;
}

int MemoryFileSystem::entryStatus(const std::string& hostPath, dos::EntryStatus& status) {
  int error = 0;
  const auto node = find(hostPath, error);
  if (node == nullptr) return -error;
  describe(*node, status);
  return 0;
}

int MemoryFileSystem::openFileStatus(int h, dos::EntryStatus& status) {
  const Open* open = handle(h);
  if (open == nullptr) return -EBADF;
  describe(*open->node, status);
  return 0;
}

void MemoryFileSystem::describe(const Node& node, dos::EntryStatus& status) {
  status.type = node.directory ? dos::HostEntry::Type::directory : dos::HostEntry::Type::regular;
  status.kind = node.directory ? "a directory" : "a regular file";
  status.mode = node.mode;
  status.owner = node.owner;
  status.group = node.group;
  // One device for all nodes, so the inode number alone tells them apart.
  status.device = 1;
  status.inode = node.inode;
  status.size = node.bytes.size();
  status.modified = node.modified;
}

int MemoryFileSystem::checkExecutable(const std::string& hostPath) {
  int error = 0;
  const auto node = find(hostPath, error);
  if (node == nullptr) return -error;
  // The flag set by write decides here, not the mode bits.
  return node->directory || node->executable ? 0 : -EACCES;
}

int MemoryFileSystem::resolvePath(const std::string& hostPath, std::string& resolved) {
  int error = 0;
  if (find(hostPath, error) == nullptr) return -error;
  resolved = normalized(hostPath);
  return 0;
}

int MemoryFileSystem::removeFile(const std::string& hostPath) {
  int error = 0;
  const auto node = find(hostPath, error);
  if (node == nullptr) return -error;
  if (node->directory) return -EISDIR;
  // Only the name goes; handles already open still read and write the node.
  nodes_.erase(normalized(hostPath));
  return 0;
}

int MemoryFileSystem::createDirectory(const std::string& hostPath) {
  const std::string p = normalized(hostPath);
  if (const int r = parentCheck(p); r < 0) return r;
  if (nodes_.count(p) != 0) return -EEXIST;
  nodes_[p] = newNode(true);
  return 0;
}

int MemoryFileSystem::removeDirectory(const std::string& hostPath) {
  int error = 0;
  const auto node = find(hostPath, error);
  if (node == nullptr) return -error;
  if (!node->directory) return -ENOTDIR;
  const std::string p = normalized(hostPath);
  if (p == "/") return -EBUSY;
  const auto next = nodes_.upper_bound(p);
  if (next != nodes_.end() && next->first.compare(0, p.size() + 1, p + "/") == 0) return -ENOTEMPTY;
  nodes_.erase(p);
  return 0;
}

int MemoryFileSystem::freeSpace(const std::string& hostPath, std::uint64_t& bytes) {
  int error = 0;
  if (find(hostPath, error) == nullptr) return -error;
  bytes = 0;
  return 0;
}

int MemoryFileSystem::renameFile(const std::string& from, const std::string& to) {
  // Tested before the source, so an existing target gives -EEXIST even when the source is missing,
  // and so does renaming an entry to itself.
  if (exists(to)) return -EEXIST;
  return replaceFile(from, to);
}

int MemoryFileSystem::renameNoReplace(const std::string& from, const std::string& to) {
  if (exists(to)) return -EEXIST;
  return replaceFile(from, to);
}

// Moves the node itself, so inode, owner, mode and open handles stay with it. All checks come
// before the first change, so a refused move leaves the tree as it was.
int MemoryFileSystem::replaceFile(const std::string& from, const std::string& to) {
  int error = 0;
  auto node = find(from, error);
  if (node == nullptr) return -error;
  if (const int r = parentCheck(to); r < 0) return r;
  const std::string target = normalized(to);
  const auto existing = nodes_.find(target);
  if (existing != nodes_.end() && existing->second->directory != node->directory) {
    // A file cannot replace a directory (-EISDIR), nor a directory a file (-ENOTDIR).
    return existing->second->directory ? -EISDIR : -ENOTDIR;
  }
  if (node->directory) {
    // A directory moves with everything below it, to a name no entry has.
    const std::string source = normalized(from);
    if (existing != nodes_.end()) return -EEXIST;
    // Refuses to move a directory into itself. The added slash matters: "/a" may move to "/ab" but
    // not to "/a/b".
    if (target.compare(0, source.size() + 1, source + "/") == 0) return -EINVAL;
    std::vector<std::pair<std::string, std::shared_ptr<Node>>> moved;
    moved.emplace_back(target, std::move(node));
    nodes_.erase(source);
    const std::string below = source + "/";
    for (auto it = nodes_.lower_bound(below); it != nodes_.end() && it->first.starts_with(below);
         it = nodes_.erase(it)) {
      // Moving "/a" to "/n" turns "/a/x/y" into "/n" + "/x/y".
      moved.emplace_back(target + it->first.substr(source.size()), std::move(it->second));
    }
    for (auto& [path, moving] : moved) nodes_[path] = std::move(moving);
    return 0;
  }
  nodes_.erase(normalized(from));
  // A file already at the target loses its name here, but lives on for handles still open on it.
  nodes_[target] = std::move(node);
  return 0;
}

int MemoryFileSystem::setPermissions(const std::string& hostPath, std::uint32_t mode) {
  int error = 0;
  const std::shared_ptr<Node> node = find(hostPath, error);
  if (node == nullptr) return -error;
  // Keeps the permission, set-id and sticky bits and drops any file type bits.
  node->mode = mode & 07777;
  return 0;
}

}  // namespace corvelan::testsupport
