/*
 * Turns the arguments of a run into a list of weekly logs and streams the lines of one log into a
 * tally. Each argument is resolved on its own, then the results are sorted together and repeats
 * dropped, so that files can be read in the order of their weeks. Arguments that cannot be used
 * end in an InputError, while a directory or pattern without logs only adds a note.
 */
#include "logreport/logfiles.h"

#include <algorithm>
#include <cstring>

#include "logreport/hostfiles.h"

namespace corvelan::logreport {

namespace {

bool hasWildcard(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

// Log files of a directory whose names match `pattern`.
std::vector<LogFile> logFilesIn(const std::string& directory, std::string_view pattern) {
  std::vector<DirectoryFile> files;
  std::string error;
  // Only names that parse get through, which is why the result of the second parse below can be
  // dereferenced unchecked.
  const auto wanted = [&](const std::string& name) {
    return matchesWildcard(pattern, name) && parseLogFileName(name).has_value();
  };
  if (!regularFilesIn(directory, wanted, files, error)) throw InputError(error);
  std::vector<LogFile> found;
  for (DirectoryFile& file : files) found.push_back(LogFile{std::move(file.path), *parseLogFileName(file.name)});
  return found;
}

std::vector<LogFile> filesOfArgument(const std::string& argument, std::vector<std::string>& notes) {
  const PathKind kind = kindOf(argument);
  if (kind == PathKind::directory) {
    std::vector<LogFile> found = logFilesIn(argument, "*");
    if (found.empty()) notes.push_back(argument + ": no fbblogYY.WW file in this directory");
    return found;
  }
  if (kind == PathKind::other) {
    const std::optional<LogFileName> log = parseLogFileName(fileNameOf(argument));
    if (!log) throw InputError(argument + ": not a weekly log file (fbblogYY.WW), so its lines have no year");
    return {LogFile{argument, *log}};
  }
  // A pattern, or the name of a file written in another case.
  const std::string directory = directoryOf(argument);
  const std::string pattern = fileNameOf(argument);
  // A missing directory counts as no match here, so the caller hears about its argument and not
  // about a failed listing.
  std::vector<LogFile> found =
      kindOf(directory) == PathKind::directory ? logFilesIn(directory, pattern) : std::vector<LogFile>{};
  if (found.empty()) {
    // A plain name that finds nothing is an error; a pattern may match nothing and earns only a
    // note.
    if (!hasWildcard(pattern)) throw InputError(argument + ": no such log file");
    notes.push_back(argument + ": no log file matches");
  }
  return found;
}

}  // namespace

std::vector<LogFile> collectLogFiles(const std::vector<std::string>& arguments, std::vector<std::string>& notes) {
  std::vector<std::pair<std::string, LogFile>> keyed;  // canonical path, file
  for (const std::string& argument : arguments) {
    for (LogFile& file : filesOfArgument(argument, notes)) {
      // The key is taken before the file is moved from, since it needs the path.
      std::string key = canonicalPath(file.path);
      keyed.emplace_back(std::move(key), std::move(file));
    }
  }
  // Year and week decide first. The path breaks ties, which puts two entries for one file side by
  // side for the loop below.
  std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    if (a.second.name != b.second.name) return a.second.name < b.second.name;
    return a.first < b.first;
  });
  std::vector<LogFile> files;
  for (std::size_t i = 0; i < keyed.size(); ++i) {
    // Only the file of an entry is moved out, so the previous key is still whole.
    if (i > 0 && keyed[i].first == keyed[i - 1].first) continue;
    files.push_back(std::move(keyed[i].second));
  }
  return files;
}

void readLogFile(const LogFile& file, ForwardingTally& tally) {
  InputFile in(file.path);
  if (!in.opened()) throw InputError(file.path + ": " + std::strerror(in.openError()));
  tally.beginFile(file.name);
  std::vector<char> buffer(64 * 1024);
  std::string pending;  // the start of a line that continues in the next block
  auto emit = [&tally](std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    tally.addLine(line);
  };
  for (;;) {
    const std::size_t got = in.read(buffer.data(), buffer.size());
    if (got == 0) break;
    std::string_view block(buffer.data(), got);
    for (std::size_t lf = block.find('\n'); lf != std::string_view::npos; lf = block.find('\n')) {
      // A line that lies within one block goes out as a view into the buffer, without a copy.
      if (pending.empty()) {
        emit(block.substr(0, lf));
      } else {
        pending.append(block.substr(0, lf));
        emit(pending);
        pending.clear();
      }
      block.remove_prefix(lf + 1);
    }
    pending.append(block);
  }
  // Checked before the rest is emitted, so that a line cut off by a read error is not counted as a
  // last line.
  if (in.failed()) throw InputError(file.path + ": read error");
  if (!pending.empty()) emit(pending);
}

}  // namespace corvelan::logreport
