/*
 * Adds findings to the caller's list about the log folder, the lines of STATUS.BAT and the places
 * that can start a run as root. The three checks share no state and may be called in any order;
 * they lean on small helpers that split a line into words and fold it to upper case. Batch and
 * crontab lines are matched word by word or by substring, not parsed as a shell would. The root
 * check works in two stages: it looks for one reason to expect a root run, and asks what other
 * users can change only when it has found one.
 */
#include "diagnostics/upgrade.h"

#include <unistd.h>

#include <algorithm>

#include "diagnostics/scratch.h"
#include "safeguards/rootrun.h"
#include "safeguards/safeguards.h"

namespace corvelan {

namespace {

void add(Findings& out, Level level, std::string text) { out.push_back(Finding{level, std::move(text)}); }

// Folds ASCII letters and leaves other bytes alone, whatever the locale. Labels and commands both
// pass through it, which is how "goto again" finds ":AGAIN".
std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// The words of a line, blanks and tabs between them.
std::vector<std::string> wordsOf(std::string_view line) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < line.size()) {
    const std::size_t start = line.find_first_not_of(" \t", at);
    if (start == std::string_view::npos) break;
    const std::size_t end = line.find_first_of(" \t", start);
    words.emplace_back(line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    at = end == std::string_view::npos ? line.size() : end;
  }
  return words;
}

// A word of a shell command that is the corvelan program: its name is
// "corvelan" after the last slash.
bool isCorvelan(std::string_view word) {
  const std::size_t slash = word.rfind('/');
  return word.substr(slash == std::string_view::npos ? 0 : slash + 1) == "corvelan";
}

// `from` lets the caller pass over the time fields and the user name. A whole word must match:
// /usr/bin/corvelan does, corvelans does not.
bool runsCorvelan(const std::vector<std::string>& words, std::size_t from) {
  for (std::size_t i = from; i < words.size(); ++i) {
    if (isCorvelan(words[i])) return true;
  }
  return false;
}

}  // namespace

void checkLogFolderGuard(dos::FileSystem& fs, const dos::Drives& drives, Findings& out) {
  const std::string names = refusedInLogFolder(fs, drives);
  if (!names.empty()) add(out, Level::problem, "C:\\FBB\\SYSTEM\\LOG holds " + names + ": " + std::string(kLogFolderRefusal));
}

void checkTimeLimit(const BatchFile& batch, const std::vector<std::string>& environment, Findings& out) {
  const int limit = commandTimeoutSeconds(environment);
  const std::string limitText = std::to_string(limit) + " s (CORVELAN_COMMAND_TIMEOUT)";
  std::vector<std::string> labels;  // upper case, by line index
  for (const std::string& line : batch.lines) {
    const std::vector<std::string> words = wordsOf(line);
    // Lines that are no label get an empty entry, which keeps the indexes here equal to those of
    // batch.lines.
    labels.push_back(!words.empty() && words[0].starts_with(":") ? upper(words[0].substr(1)) : std::string());
  }
  for (std::size_t i = 0; i < batch.lines.size(); ++i) {
    const std::vector<std::string> words = wordsOf(batch.lines[i]);
    if (words.size() < 2 || upper(words[0]) != "GOTO") continue;
    const std::string target = upper(words[1].starts_with(":") ? words[1].substr(1) : words[1]);
    // i + 1 stands for "no label at or above this line", so a forward jump or an unknown label is
    // passed over below. Of several equal labels the last one before the GOTO wins.
    std::size_t label = i + 1;
    for (std::size_t j = 0; j <= i; ++j) {
      if (labels[j] == target) label = j;
    }
    if (label > i) continue;
    // A way out between the label and this line: a GOTO elsewhere (IF ...
    // GOTO included) or an EXIT.
    bool wayOut = false;
    // The jump itself at line i is left out of the search, as its own GOTO would otherwise count
    // as the way out.
    for (std::size_t j = label; j < i && !wayOut; ++j) {
      const std::string text = upper(batch.lines[j]);
      wayOut = text.find("GOTO") != std::string::npos || text.find("EXIT") != std::string::npos;
    }
    if (wayOut) continue;
    add(out, Level::problem,
        "STATUS.BAT line " + std::to_string(i + 1) + " (" + batch.lines[i] + ") jumps back to :" + target +
            " at line " + std::to_string(label + 1) + " with no way out: it never ends, and a run stops when its "
            "time limit of " + limitText + " is past");
    return;
  }
  add(out, Level::ok, "each command line may take " + limitText);
}

// A system-wide line "30 0 1 * * root cd /srv/C && corvelan" has its user at word 5 and its
// command from word 6; with "@monthly root corvelan" these are words 1 and 2. In root's own
// crontab the command starts where the user would stand.
std::vector<int> rootCronLines(std::string_view crontab, bool systemWide) {
  std::vector<int> lines;
  int number = 0;
  for (std::size_t at = 0; at <= crontab.size();) {
    std::size_t end = crontab.find('\n', at);
    if (end == std::string_view::npos) end = crontab.size();
    const std::string_view line = crontab.substr(at, end - at);
    // Moved on before the line is judged, so that the `continue` below cannot read the same line
    // again. The number counts blank and comment lines too, to match what an editor shows.
    at = end + 1;
    ++number;
    const std::vector<std::string> words = wordsOf(line);
    if (words.empty() || words[0].starts_with("#") || words[0].find('=') != std::string::npos) continue;
    // "@monthly" stands for the five time fields.
    const std::size_t fields = words[0].starts_with("@") ? 1 : 5;
    const std::size_t user = fields;
    if (systemWide) {
      if (words.size() > user + 1 && words[user] == "root" && runsCorvelan(words, user + 1)) lines.push_back(number);
    } else if (words.size() > fields && runsCorvelan(words, fields)) {
      lines.push_back(number);
    }
    if (end == crontab.size()) break;
  }
  return lines;
}

void checkRootRun(dos::FileSystem& fs, const dos::Drives& drives, const std::vector<std::string>& environment,
                  Findings& out) {
  // Who runs it as root: this --check, a crontab, the service.
  std::string asRoot = ::geteuid() == 0 ? "a run as root (as this check is)" : std::string();
  // The first reason found is kept: once asRoot is set, later files are not even read. A file that
  // cannot be read is passed over like one without such a line.
  const auto look = [&](const std::string& path, bool systemWide) {
    std::string text;
    if (!asRoot.empty() || !readHostFile(fs, path, text)) return;
    const std::vector<int> lines = rootCronLines(text, systemWide);
    if (!lines.empty()) asRoot = path + " line " + std::to_string(lines.front()) + ", which runs corvelan as root,";
  };
  look("/etc/crontab", true);
  std::vector<dos::HostEntry> entries;
  if (fs.listDirectory("/etc/cron.d", entries) == 0) {
    // Sorted so that the file named in the finding does not depend on the order of the listing.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    for (const dos::HostEntry& e : entries) look("/etc/cron.d/" + e.name, true);
  }
  look("/var/spool/cron/crontabs/root", false);
  std::string settings;
  if (asRoot.empty() && readHostFile(fs, "/etc/default/corvelan", settings)) {
    // The line feeds around the key and the settings make it match whole lines, the first and last
    // included; a line "#CORVELAN_USER=root" does not match.
    for (const std::string_view key : {"\nCORVELAN_USER=root\n", "\nCORVELAN_USER=0\n"}) {
      if (("\n" + settings + "\n").find(key) != std::string::npos) {
        asRoot = "corvelan.service, whose /etc/default/corvelan says CORVELAN_USER=root,";
      }
    }
  }
  // With no sign of a root run nothing is added, not even an ok.
  if (asRoot.empty()) return;
  const std::vector<ChangeableEntry> found = changeableByOthers(fs, drives, environment);
  if (found.empty()) {
    add(out, Level::ok, "a run as root: nobody but root can change what it executes or trusts");
    return;
  }
  RunAs runAs;
  // The advice names the program that is running now, by its resolved path; the bare name is the
  // fallback when that cannot be resolved.
  if (fs.resolvePath("/proc/self/exe", runAs.program) != 0) runAs.program = "corvelan";
  runAs.workingDirectory = drives.root('C');
  runAs.arguments = {"--once"};  // as the station's job runs it
  add(out, Level::problem,
      "a run as root would refuse this station: " + asRoot + " and another user can change what it executes or "
      "trusts: " + changeableList(found) + "; " + runAsOwnerAdvice(fs, drives, environment, found, runAs));
}

}  // namespace corvelan
