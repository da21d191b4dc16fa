#include "logreport/logfiles.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

namespace corvelan::logreport {

namespace fs = std::filesystem;

namespace {

bool hasWildcard(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

// Log files of a directory whose names match `pattern`.
std::vector<LogFile> logFilesIn(const fs::path& directory, std::string_view pattern) {
  std::vector<LogFile> found;
  std::error_code ec;
  fs::directory_iterator it(directory, ec);
  if (ec) throw InputError(directory.string() + ": " + ec.message());
  for (const fs::directory_entry& entry : it) {
    const std::string name = entry.path().filename().string();
    if (!matchesWildcard(pattern, name)) continue;
    const std::optional<LogFileName> log = parseLogFileName(name);
    if (!log || !entry.is_regular_file(ec)) continue;
    found.push_back(LogFile{entry.path().string(), *log});
  }
  return found;
}

std::vector<LogFile> filesOfArgument(const std::string& argument, std::vector<std::string>& notes) {
  std::error_code ec;
  const fs::path path(argument);
  const fs::file_status status = fs::status(path, ec);
  if (fs::is_directory(status)) {
    std::vector<LogFile> found = logFilesIn(path, "*");
    if (found.empty()) notes.push_back(argument + ": no fbblogYY.WW file in this directory");
    return found;
  }
  if (fs::exists(status)) {
    const std::optional<LogFileName> log = parseLogFileName(path.filename().string());
    if (!log) throw InputError(argument + ": not a weekly log file (fbblogYY.WW), so its lines have no year");
    return {LogFile{argument, *log}};
  }
  // A pattern, or the name of a file written in another case.
  const fs::path directory = path.has_parent_path() ? path.parent_path() : fs::path(".");
  const std::string pattern = path.filename().string();
  std::vector<LogFile> found = fs::is_directory(directory, ec) ? logFilesIn(directory, pattern) : std::vector<LogFile>{};
  if (found.empty()) {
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
      std::error_code ec;
      std::string key = fs::weakly_canonical(file.path, ec).string();
      if (ec) key = file.path;
      keyed.emplace_back(std::move(key), std::move(file));
    }
  }
  std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    if (a.second.name != b.second.name) return a.second.name < b.second.name;
    return a.first < b.first;
  });
  std::vector<LogFile> files;
  for (std::size_t i = 0; i < keyed.size(); ++i) {
    if (i > 0 && keyed[i].first == keyed[i - 1].first) continue;
    files.push_back(std::move(keyed[i].second));
  }
  return files;
}

void readLogFile(const LogFile& file, ForwardingTally& tally) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(file.path.c_str(), "rb"), &std::fclose);
  if (!in) throw InputError(file.path + ": " + std::strerror(errno));
  tally.beginFile(file.name);
  std::vector<char> buffer(64 * 1024);
  std::string pending;  // the start of a line that continues in the next block
  auto emit = [&tally](std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    tally.addLine(line);
  };
  for (;;) {
    const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), in.get());
    if (got == 0) break;
    std::string_view block(buffer.data(), got);
    for (std::size_t lf = block.find('\n'); lf != std::string_view::npos; lf = block.find('\n')) {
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
  if (std::ferror(in.get())) throw InputError(file.path + ": read error");
  if (!pending.empty()) emit(pending);
}

}  // namespace corvelan::logreport
