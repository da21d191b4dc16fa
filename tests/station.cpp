#include "tests/station.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace corvelan::testsupport {

namespace fs = std::filesystem;

std::string buildDirectory() {
  const char* dir = std::getenv("CORVELAN_BUILD_DIR");
  return dir != nullptr ? dir : "build";
}

std::string dosText(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

Station::Station() : top_("corvelan-station"), root_(top_.path("C")) {
  fs::create_directories(root_ + "/FBB/STATS");
  fs::create_directories(root_ + "/FBB/SYSTEM/LOG");
  fs::create_symlink(fs::absolute(buildDirectory() + "/corvelan-command"), root_ + "/COMMAND.COM");
}

std::string Station::path(std::string_view relative) const { return root_ + "/" + std::string(relative); }

void Station::write(std::string_view relative, std::string_view bytes) const { writeFile(path(relative), bytes); }

std::string Station::read(std::string_view relative) const { return readFile(path(relative)); }

bool Station::exists(std::string_view relative) const { return pathExists(path(relative)); }

std::string Station::find(std::string_view dir, std::string_view name) const {
  auto lower = [](std::string_view t) {
    std::string out(t);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
  };
  for (const std::string& entry : list(dir)) {
    if (lower(entry) == lower(name)) return entry;
  }
  return std::string();
}

std::string Station::readDos(std::string_view dir, std::string_view name) const {
  const std::string entry = find(dir, name);
  if (entry.empty()) return "<missing>";
  return read(std::string(dir) + "/" + entry);
}

void Station::remove(std::string_view relative) const {
  std::error_code ignored;
  fs::remove_all(path(relative), ignored);
}

void Station::makeDirectory(std::string_view relative) const { fs::create_directories(path(relative)); }

std::vector<std::string> Station::list(std::string_view relative) const {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(path(relative), ec)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::map<std::string, std::string> Station::snapshot() const {
  std::map<std::string, std::string> files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root_, ec); it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->is_symlink(ec) || !it->is_regular_file(ec)) continue;
    const std::string rel = fs::relative(it->path(), root_).string();
    files[rel] = read(rel);
  }
  return files;
}

void Station::writeStandardBatch(std::string_view reportNumberLine) const {
  write("FBB/STATS/STATUS.BAT", dosText("@ECHO OFF\nCOPY FBBLOG.REP LOG.T\n" + std::string(reportNumberLine) + "\n"));
}

Station::Result Station::run(const std::vector<std::string>& environment, std::string_view workingDirectory,
                             const std::vector<std::string>& arguments) const {
  std::vector<std::string> env = {"CORVELAN_DRIVE_C=" + root_, "PATH=" + fs::absolute(buildDirectory()).string() +
                                                                   ":/usr/local/bin:/usr/bin:/bin"};
  for (const std::string& e : environment) {
    const std::string key = e.substr(0, e.find('=') + 1);
    auto same = std::find_if(env.begin(), env.end(), [&](const std::string& s) { return s.rfind(key, 0) == 0; });
    if (same != env.end()) {
      *same = e;
    } else {
      env.push_back(e);
    }
  }
  const std::string cwd = workingDirectory.empty() ? root_ : std::string(workingDirectory);
  std::vector<std::string> argv = {fs::absolute(buildDirectory() + "/corvelan").string()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return runProgram(argv, env, cwd);
}

Station::Result runProgram(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                           const std::string& workingDirectory) {
  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe");
  // Standard error goes to an unlinked scratch file, read when the program
  // has ended (two pipes would need polling).
  char errorsName[] = "/tmp/corvelan-stderr-XXXXXX";
  const int errorsFd = mkstemp(errorsName);
  if (errorsFd < 0) throw std::runtime_error("mkstemp");
  unlink(errorsName);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(errorsFd, 2);
    close(errorsFd);
    close(out[0]);
    close(out[1]);
    const int devnull = open("/dev/null", O_RDONLY);
    if (devnull >= 0) dup2(devnull, 0);
    if (chdir(workingDirectory.c_str()) != 0) _exit(126);
    execve(args[0], args.data(), envp.data());
    _exit(127);
  }
  close(out[1]);
  Station::Result result;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n > 0) {
      result.output.append(buffer, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  close(out[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  for (off_t at = 0;;) {
    const ssize_t n = pread(errorsFd, buffer, sizeof buffer, at);
    if (n <= 0) break;
    result.errors.append(buffer, static_cast<std::size_t>(n));
    at += n;
  }
  close(errorsFd);
  return result;
}

}  // namespace corvelan::testsupport
