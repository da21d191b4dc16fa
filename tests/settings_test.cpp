// The table of environment settings against what the sysop reads of them:
// each program's --help, the ENVIRONMENT section of its manual page, and
// the table in doc/running.md.
#include "base/environmentsettings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/station.h"

namespace corvelan {
namespace {

using settings::Program;
using testsupport::Station;
using settings::Setting;

const char* programName(Program p) {
  switch (p) {
    case Program::corvelan: return "corvelan";
    case Program::command: return "corvelan-command";
    case Program::logreport: return "corvelan-logreport";
  }
  return "";
}

constexpr Program kPrograms[] = {Program::corvelan, Program::command, Program::logreport};

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Blanks, tabs and line ends of a text as single blanks.
std::string joinedBlanks(std::string_view text) {
  std::string out;
  for (char c : text) {
    const bool blank = c == ' ' || c == '\n' || c == '\t';
    if (blank && (out.empty() || out.back() == ' ')) continue;
    out += blank ? ' ' : c;
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// A line of a manual page as it reads: the font changes taken out, \e as
// "\" and \- as "-"; of a request (".B word", ".BR a b") the words, run
// together where the request alternates fonts.
std::string manualText(const std::string& line) {
  std::string text = line;
  bool alternating = false;
  if (line.starts_with(".")) {
    const std::size_t blank = line.find(' ');
    if (blank == std::string::npos) return std::string();
    const std::string request = line.substr(1, blank - 1);
    alternating = request.size() == 2;
    text = line.substr(blank + 1);
  }
  std::string out;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\' && i + 1 < text.size()) {
      const char next = text[++i];
      if (next == 'f') {
        ++i;  // \fB, \fR, \fI
      } else {
        out += next == 'e' ? '\\' : next;
      }
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == ' ' && alternating && !quoted) {
      continue;
    } else {
      out += c;
    }
  }
  return out;
}

// The entries of a manual page's ENVIRONMENT section: tag to text.
std::map<std::string, std::string> manualEntries(Program program) {
  std::istringstream page(readFile(std::string(CORVELAN_SOURCE_DIR) + "/man/" + programName(program) + ".1"));
  std::map<std::string, std::string> entries;
  bool inSection = false, tagNext = false;
  std::string tag;
  for (std::string line; std::getline(page, line);) {
    if (line.starts_with(".SH")) inSection = line == ".SH ENVIRONMENT";
    if (!inSection) continue;
    if (line == ".TP") {
      tagNext = true;
    } else if (line == ".PP" || line.starts_with(".SH")) {
      tag.clear();
    } else if (tagNext) {
      tagNext = false;
      tag = manualText(line);
      EXPECT_FALSE(entries.contains(tag)) << programName(program) << "(1) has two entries " << tag;
      entries[tag];
    } else if (!tag.empty()) {
      entries[tag] += " " + manualText(line);
    }
  }
  for (auto& [name, text] : entries) text = joinedBlanks(text);
  return entries;
}

// A setting as a manual page tags it: "CORVELAN_DRIVE_L".
std::string manualTag(const Setting& s) {
  std::string member(s.member);
  if (member.size() > 2) member = member.substr(1, member.size() - 2);
  return std::string(s.name) + member;
}

TEST(EnvironmentSettings, OneRowPerSettingAndProgramAndTheSecondsWithinTheirBounds) {
  std::set<std::string> rows;
  for (const Setting& s : settings::environmentSettings()) {
    EXPECT_TRUE(rows.insert(std::string(programName(s.program)) + " " + std::string(s.name)).second)
        << "twice: " << s.name;
    EXPECT_FALSE(s.use.empty()) << s.name;
    EXPECT_FALSE(s.whenUnset.empty()) << s.name;
    EXPECT_EQ(s.name.ends_with('_'), !s.member.empty()) << s.name;  // a family names its member
    EXPECT_EQ(&settings::settingOf(s.name, s.program), &s) << s.name;
  }
  // The texts say the bounds the code holds.
  const struct {
    std::string_view name;
    settings::Seconds seconds;
  } secondsSettings[] = {{settings::kHandoffWait, settings::kHandoffWaitSeconds},
                         {settings::kCommandTimeout, settings::kCommandTimeoutSeconds}};
  for (const auto& [name, seconds] : secondsSettings) {
    const Setting& s = settings::settingOf(name, Program::corvelan);
    EXPECT_EQ(s.whenUnset, std::to_string(seconds.fallback)) << name;
    EXPECT_TRUE(s.values.starts_with(std::to_string(seconds.least) + " to " + std::to_string(seconds.most))) << name;
    EXPECT_GE(seconds.fallback, seconds.least) << name;
    EXPECT_LE(seconds.fallback, seconds.most) << name;
  }
  EXPECT_EQ(settings::settingOf(settings::kBbsConfig, Program::corvelan).whenUnset, settings::kSystemBbsConfig);
  EXPECT_EQ(settings::settingOf(settings::kBbsConfig, Program::logreport).whenUnset, settings::kSystemBbsConfig);
  EXPECT_EQ(settings::settingOf(settings::kTemporaryDirectory, Program::command).whenUnset,
            settings::kDefaultTemporaryDirectory);
  EXPECT_TRUE(settings::settingOf(settings::kComspec, Program::corvelan)
                  .whenUnset.starts_with(settings::kDefaultInterpreter));
  EXPECT_TRUE(settings::settingOf(settings::kComspec, Program::command)
                  .whenUnset.ends_with(std::string("else ") + std::string(settings::kDefaultOwnComspec)));
}

// Each program's --help lists the settings it reads, but the internal
// ones, in the table's order.
TEST(EnvironmentSettings, TheHelpOfEachProgramListsItsSettings) {
  for (Program p : kPrograms) {
    const Station::Result r =
        testsupport::runProgram({testsupport::buildDirectory() + "/" + programName(p), "--help"}, {}, "/");
    ASSERT_EQ(r.status, 0) << programName(p);
    const std::size_t section = r.output.find("\nEnvironment:\n");
    ASSERT_NE(section, std::string::npos) << r.output;
    std::vector<std::string> listed, expected;
    std::istringstream lines(r.output.substr(section + 14));
    for (std::string line; std::getline(lines, line);) {
      if (line.size() > 2 && line[2] != ' ') listed.push_back(line.substr(2, line.find(' ', 2) - 2));
    }
    for (const Setting& s : settings::environmentSettings()) {
      if (s.program == p && !s.internal) expected.push_back(settings::shownName(s));
    }
    EXPECT_EQ(listed, expected) << programName(p);
  }
}

// The ENVIRONMENT section of each manual page has an entry for each
// setting the program reads and no other; each entry says its default and
// its values as the table does, and whether it is internal.
TEST(EnvironmentSettings, TheManualPagesSayTheTable) {
  for (Program p : kPrograms) {
    std::map<std::string, std::string> entries = manualEntries(p);
    for (const Setting& s : settings::environmentSettings()) {
      if (s.program != p) continue;
      const auto entry = entries.find(manualTag(s));
      if (entry == entries.end()) {
        ADD_FAILURE() << programName(p) << "(1) has no entry " << manualTag(s);
        continue;
      }
      const std::string& text = entry->second;
      EXPECT_NE(text.find("default: " + std::string(s.whenUnset)), std::string::npos)
          << programName(p) << " " << s.name << ": " << text;
      EXPECT_NE(text.find(s.values), std::string::npos) << programName(p) << " " << s.name << ": " << text;
      EXPECT_EQ(text.starts_with("Internal,"), s.internal) << programName(p) << " " << s.name << ": " << text;
      entries.erase(entry);
    }
    for (const auto& [tag, text] : entries) ADD_FAILURE() << programName(p) << "(1) lists " << tag << ", no row";
  }
}

// doc/running.md's table of settings is the table, row for row.
TEST(EnvironmentSettings, TheDocumentHoldsTheTable) {
  std::istringstream doc(readFile(std::string(CORVELAN_SOURCE_DIR) + "/doc/running.md"));
  std::vector<std::string> rows;
  bool inTable = false;
  for (std::string line; std::getline(doc, line);) {
    if (line.starts_with("| Setting | Program |")) {
      inTable = true;
    } else if (inTable && !line.starts_with("|")) {
      break;
    } else if (inTable && !line.starts_with("| ---")) {
      rows.push_back(line);
    }
  }
  std::vector<std::string> expected;
  for (const Setting& s : settings::environmentSettings()) {
    std::string row = "| `" + settings::shownName(s) + "` | " + programName(s.program) +
                      (s.internal ? " (internal)" : "") + " | " + std::string(s.use) + " | " +
                      std::string(s.whenUnset) + " | " + std::string(s.values);
    expected.push_back(row + " |");
  }
  EXPECT_EQ(rows, expected);
}

}  // namespace
}  // namespace corvelan
