/*
 * Sets up a DOS drive on the real disk for a test and gives access to the files on it. The
 * constructor makes the tree; after that, names given relative to C: pass through path(), which
 * puts them below root_, and the helpers for whole files do the reading and writing. readDos()
 * looks a name up as DOS would, ignoring case, by way of find() and list(), and then reads the
 * entry under the spelling the disk has.
 */
#include "testsupport/station_tree.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>

namespace corvelan::testsupport {

namespace fs = std::filesystem;

std::string buildDirectory() {
  const char* dir = std::getenv("CORVELAN_BUILD_DIR");
  return dir != nullptr ? dir : "build";
}

std::vector<std::string> withOwnBbsConfig(std::vector<std::string> environment, const std::string& directory) {
  const bool named = std::any_of(environment.begin(), environment.end(),
                                 [](const std::string& e) { return e.rfind("FBBCONF=", 0) == 0; });
  // An empty directory and "/" both give "/fbb.conf", without a doubled slash; "/tmp/x" gives
  // "/tmp/x/fbb.conf".
  if (!named) environment.push_back("FBBCONF=" + (directory.empty() || directory == "/" ? "" : directory) + "/fbb.conf");
  return environment;
}

std::string dosText(std::string_view text) {
  std::string out;
  for (char c : text) {
    // "a\nb" becomes "a\r\nb". A 0x0D already in the text is kept, so "\r\n" would come out as
    // "\r\r\n".
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

StationTree::StationTree() : top_("corvelan-station"), root_(top_.path("C")) {
  fs::create_directories(root_ + "/FBB/STATS");
  fs::create_directories(root_ + "/FBB/SYSTEM/LOG");
  // The link's target must be absolute: a relative one would be looked up from the link's own
  // directory, not from the working directory.
  fs::create_symlink(fs::absolute(buildDirectory() + "/corvelan-command"), root_ + "/COMMAND.COM");
}

std::string StationTree::path(std::string_view relative) const { return root_ + "/" + std::string(relative); }

void StationTree::write(std::string_view relative, std::string_view bytes) const { writeFile(path(relative), bytes); }

std::string StationTree::read(std::string_view relative) const { return readFile(path(relative)); }

bool StationTree::exists(std::string_view relative) const { return pathExists(path(relative)); }

std::string StationTree::find(std::string_view dir, std::string_view name) const {
  auto lower = [](std::string_view t) {
    std::string out(t);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
  };
  // list() is sorted, so of two names that differ only in case the first in byte order is found:
  // "A.TXT" before "a.txt".
  for (const std::string& entry : list(dir)) {
    if (lower(entry) == lower(name)) return entry;
  }
  return std::string();
}

std::string StationTree::readDos(std::string_view dir, std::string_view name) const {
  const std::string entry = find(dir, name);
  if (entry.empty()) return "<missing>";
  return read(std::string(dir) + "/" + entry);
}

void StationTree::remove(std::string_view relative) const {
  std::error_code ignored;
  fs::remove_all(path(relative), ignored);
}

void StationTree::makeDirectory(std::string_view relative) const { fs::create_directories(path(relative)); }

std::vector<std::string> StationTree::list(std::string_view relative) const {
  std::vector<std::string> names;
  std::error_code ec;
  // A directory that cannot be opened sets ec and gives an empty list instead of throwing, which
  // readDos() turns into "<missing>".
  for (const auto& e : fs::directory_iterator(path(relative), ec)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::map<std::string, std::string> StationTree::snapshot() const {
  std::map<std::string, std::string> files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root_, ec); it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    // is_regular_file() follows links, so links are ruled out first; this keeps COMMAND.COM out of
    // the snapshot.
    if (it->is_symlink(ec) || !it->is_regular_file(ec)) continue;
    const std::string rel = fs::relative(it->path(), root_).string();
    files[rel] = read(rel);
  }
  return files;
}

}  // namespace corvelan::testsupport
