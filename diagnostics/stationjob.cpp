/*
 * Finds out whether this machine starts corvelan by itself, through a systemd timer or cron, and
 * whether such starts carry --once. thisMachinesJob gathers the facts by running systemctl and
 * crontab and by reading the system's cron files; jobRunsOnce then judges them without looking at
 * the machine again. Both rest on a simple splitting of command text into words, which finds
 * corvelan by the last part of its path. A tool that is missing or fails gives empty text, which
 * counts as no timer or no cron lines.
 */
#include "diagnostics/stationjob.h"

#include <time.h>

#include <algorithm>
#include <utility>

#include "base/environmentsettings.h"
#include "diagnostics/scratch.h"
#include "dos/process.h"

namespace corvelan {

namespace {

// Each command of the text: its words, quotes taken away; a command ends at
// ; & | ( ) { } and a line end.
std::vector<std::vector<std::string>> commandsOf(std::string_view text) {
  // The last element is the command being filled, so back() is valid from the start; it may still
  // be empty on return.
  std::vector<std::vector<std::string>> commands(1);
  std::string word;
  const auto endWord = [&] {
    if (!word.empty()) commands.back().push_back(std::exchange(word, std::string()));
  };
  for (const char c : text) {
    // Separators count inside quotes too. For "cd /x && corvelan --once" the second & finds an
    // empty command and adds none, leaving {cd, /x} and {corvelan, --once}.
    if (c == ';' || c == '&' || c == '|' || c == '(' || c == ')' || c == '{' || c == '}' || c == '\n') {
      endWord();
      if (!commands.back().empty()) commands.emplace_back();
    } else if (c == ' ' || c == '\t' || c == '\r' || c == '<' || c == '>') {
      endWord();
    } else if (c != '\'' && c != '"') {
      word.push_back(c);
    }
  }
  endWord();
  return commands;
}

bool isCorvelan(std::string_view word) {
  const std::size_t slash = word.rfind('/');
  return (slash == std::string_view::npos ? word : word.substr(slash + 1)) == "corvelan";
}

// The arguments of every corvelan a command text runs.
std::vector<std::vector<std::string>> corvelanArguments(std::string_view text) {
  std::vector<std::vector<std::string>> found;
  for (const std::vector<std::string>& words : commandsOf(text)) {
    // The program need not be the first word: in "0 3 * * * /usr/bin/corvelan --once" the five
    // time fields are passed over and {--once} is kept.
    const auto program = std::find_if(words.begin(), words.end(), isCorvelan);
    if (program != words.end()) found.emplace_back(program + 1, words.end());
  }
  return found;
}

// The host path of a program on the environment's PATH; empty: not found.
std::string onPath(dos::FileSystem& fs, const std::vector<std::string>& environment, std::string_view name) {
  std::string_view path;
  const std::string variable = std::string(settings::kHostPath) + "=";
  for (const std::string& e : environment) {
    // No break here: if the variable is set twice, the later entry counts.
    if (e.starts_with(variable)) path = std::string_view(e).substr(variable.size());
  }
  while (!path.empty()) {
    const std::size_t colon = path.find(':');
    const std::string_view directory = path.substr(0, colon);
    path.remove_prefix(colon == std::string_view::npos ? path.size() : colon + 1);
    // Empty and relative entries are skipped, so nothing is looked up from the current directory.
    if (directory.empty() || directory.front() != '/') continue;
    const std::string candidate = std::string(directory) + "/" + std::string(name);
    dos::EntryStatus status;
    if (fs.entryStatus(candidate, status) == 0 && status.type == dos::HostEntry::Type::regular &&
        fs.checkExecutable(candidate) == 0) {
      return candidate;
    }
  }
  return std::string();
}

// What the program writes on standard output; empty when it cannot be run
// or fails.
std::string outputOf(const std::string& program, std::vector<std::string> arguments,
                     const std::vector<std::string>& environment) {
  // Lets callers hand over onPath's result unchecked.
  if (program.empty()) return std::string();
  dos::ProgramStart start;
  start.path = program;
  start.arguments = std::move(arguments);
  start.environment = environment;
  std::string output;
  dos::ProgramEnd end;
  if (dos::runProgramForOutput(start, output, end) != 0 || end.exitStatus != 0) return std::string();
  return output;
}

// The value of "Name=value" in systemctl show's output.
std::string property(std::string_view output, std::string_view name) {
  for (std::size_t at = 0; at < output.size();) {
    std::size_t end = output.find('\n', at);
    if (end == std::string_view::npos) end = output.size();
    const std::string_view line = output.substr(at, end - at);
    // The length test keeps the index below in range, and the '=' keeps a longer name with the
    // same beginning from matching.
    if (line.size() > name.size() && line.starts_with(name) && line[name.size()] == '=') {
      return std::string(line.substr(name.size() + 1));
    }
    at = end + 1;
  }
  return std::string();
}

void addCronLines(std::string_view crontab, std::vector<std::string>& lines) {
  for (std::size_t at = 0; at < crontab.size();) {
    std::size_t end = crontab.find('\n', at);
    if (end == std::string_view::npos) end = crontab.size();
    const std::string_view line = crontab.substr(at, end - at);
    const std::size_t first = line.find_first_not_of(" \t");
    if (first != std::string_view::npos && line[first] != '#' && runsCorvelan(line)) lines.emplace_back(line);
    at = end + 1;
  }
}

}  // namespace

// In "Sun 2024-03-10 03:00:00 UTC" the match is at offset 4, just after a blank; text without a
// valid date, such as "n/a", gives nullopt.
std::optional<logreport::Date> dayOfSystemdTime(std::string_view text) {
  for (std::size_t at = 0; at + 10 <= text.size(); ++at) {
    const std::string_view s = text.substr(at, 10);
    if (s[4] != '-' || s[7] != '-' || (at > 0 && text[at - 1] != ' ')) continue;
    logreport::Date d{0, 0, 0};
    bool digits = true;
    for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u}) {
      if (s[i] < '0' || s[i] > '9') digits = false;
    }
    // Past this point std::stoi sees nothing but digits, so it cannot throw.
    if (!digits) continue;
    d.year = std::stoi(std::string(s.substr(0, 4)));
    d.month = std::stoi(std::string(s.substr(5, 2)));
    d.day = std::stoi(std::string(s.substr(8, 2)));
    if (logreport::isValidDate(d)) return d;
  }
  return std::nullopt;
}

logreport::Date localToday() {
  const time_t now = ::time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  // tm counts years from 1900 and months from 0: 124 and 2 stand for March 2024.
  return logreport::Date{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

bool runsCorvelan(std::string_view command) { return !corvelanArguments(command).empty(); }

bool runsCorvelanOnce(std::string_view command) {
  const auto runs = corvelanArguments(command);
  // Any of them: a unit's text also names /etc/default/corvelan.
  return std::any_of(runs.begin(), runs.end(), [](const std::vector<std::string>& arguments) {
    return std::find(arguments.begin(), arguments.end(), "--once") != arguments.end();
  });
}

bool jobRunsOnce(const StationJob& job) {
  const bool timer = !job.timerNextElapse.empty();
  // Needed because all_of below is true for an empty list: without it, a machine with neither
  // timer nor cron line would pass.
  if (!timer && job.cronLines.empty()) return false;
  if (timer && !job.serviceRunsOnce) return false;
  // One cron line without --once makes the answer false, even beside a timer whose service has it.
  return std::all_of(job.cronLines.begin(), job.cronLines.end(), [](const std::string& l) { return runsCorvelanOnce(l); });
}

StationJob thisMachinesJob(dos::FileSystem& fs, const std::vector<std::string>& environment) {
  StationJob job;
  job.today = localToday();
  const std::string systemctl = onPath(fs, environment, "systemctl");
  const std::string timer =
      outputOf(systemctl, {"systemctl", "show", "corvelan.timer", "-p", "NextElapseUSecRealtime"}, environment);
  job.timerNextDay = dayOfSystemdTime(property(timer, "NextElapseUSecRealtime"));
  if (job.timerNextDay) {
    // Filled only once a day was read from it, since jobRunsOnce takes a non-empty text as a sign
    // that the timer is set.
    job.timerNextElapse = property(timer, "NextElapseUSecRealtime");
    const std::string service = outputOf(systemctl, {"systemctl", "show", "corvelan.service", "-p", "ExecStart"}, environment);
    // ExecStart shows the program twice, as "path=/usr/bin/corvelan ; argv[]=/usr/bin/corvelan
    // --once ;". The first gives no arguments, the second gives --once.
    job.serviceRunsOnce = runsCorvelanOnce(property(service, "ExecStart"));
  }
  addCronLines(outputOf(onPath(fs, environment, "crontab"), {"crontab", "-l"}, environment), job.cronLines);
  std::string text;
  if (readHostFile(fs, "/etc/crontab", text)) addCronLines(text, job.cronLines);
  std::vector<dos::HostEntry> entries;
  if (fs.listDirectory("/etc/cron.d", entries) == 0) {
    // Sorted by name so that the order of cronLines does not hang on the order of the listing.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    for (const dos::HostEntry& e : entries) {
      if (e.type == dos::HostEntry::Type::regular && readHostFile(fs, "/etc/cron.d/" + e.name, text)) {
        addCronLines(text, job.cronLines);
      }
    }
  }
  return job;
}

}  // namespace corvelan
